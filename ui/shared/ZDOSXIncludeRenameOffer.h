// zdosx::offerToRenameIncludes: after a file or folder of a project was renamed or moved (from
// the Files pane or with File > Rename and File > Move To), the include lines of the project
// that name it would be stale. When there are any, a window-modal question lists them and offers
// to update them; "Update" renames them, as one step of undo in each file.
//
// Threads: the main thread.
#pragma once

#include <memory>

#include "common/core/String.h"

class QWidget;
namespace zd {
class WorkspaceController;
}

namespace zdosx {

// From and to are local disk paths; folder tells whether a folder moved. Nothing is asked when
// no include names what moved.
void offerToRenameIncludes(QWidget* window, std::shared_ptr<zd::WorkspaceController> const& controller,
                           hxc::String const& from, hxc::String const& to, bool folder);

} // namespace zdosx
