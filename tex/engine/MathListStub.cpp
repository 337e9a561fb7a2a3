// TEMPORARY stand-in for the conversion of math lists into horizontal lists, until the real
// mlist_to_hlist arrives with its own sources; delete this file then. An empty list converts
// to nothing; anything else is reported as not supported and dropped.
//
// Runs on the run thread.
#include "tex/host/HXTexCore.h"

namespace hxt {

void HXTexCore::mlist_to_hlist() {
  ntexstate& s = st();
  link(temp_head) = null;
  if (s.cur_mlist == null) {
    return;
  }
  reportNotYet("converting math lists");
  flush_node_list(s.cur_mlist);
  s.cur_mlist = null;
}

} // namespace hxt
