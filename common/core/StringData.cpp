// The hxc::String constructor from hxc::Data (the "Byte data" section of String.h).
#include "common/core/String.h"

#include "common/core/Data.h"

namespace hxc {

String::String(Data const& data) : String(reinterpret_cast<char const*>(data.ptr()), data.size()) {}

} // namespace hxc
