// zd::StringTextSource: a code-point text source over a string.
#include "core/editor/CodepointTextSource.h"

#include <utility>

namespace zd {

// Prepares a string once for reads by index and cuts requested ranges to its bounds.
StringTextSource::StringTextSource(hxc::String text) : _text(std::move(text)) {
  _text.hint(hxc::String::RandomAccess);
}

hxc::String StringTextSource::substringWithRange(hxc::Range const& range) const {
  int64_t const length = contentsLength();
  // The end comes from the uncut location: in a text of 5, (-2, 5) gives the first 3 code points.
  int64_t const start = range.location < 0 ? 0 : (range.location > length ? length : range.location);
  int64_t end = range.rangeEnd();
  end = end > length ? length : (end < start ? start : end);
  return _text.substring(static_cast<unsigned long>(start), static_cast<unsigned long>(end - start));
}

} // namespace zd
