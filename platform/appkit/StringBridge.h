// zdui::appkit::toQString and zdui::appkit::toHXString: the one crossing between the core's text
// (hxc::String, code points over shared storages) and Qt's (QString, UTF-16), each way in a
// single conversion of the text.
//
// Threads: any; both are pure functions of their argument.
#pragma once

#include <QString>

#include "common/core/String.h"

namespace zdui::appkit {

// The same text as UTF-16: a UTF-32 storage is converted directly, a UTF-8 one read in place,
// any other kind through its UTF-8 form.
[[nodiscard]] QString toQString(hxc::String const& text);
// The same text, held as UTF-8. A lone surrogate of the QString becomes "?", as Qt encodes it.
[[nodiscard]] hxc::String toHXString(QString const& text);

} // namespace zdui::appkit
