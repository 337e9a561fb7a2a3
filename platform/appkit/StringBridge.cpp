// zdui::appkit::toQString and toHXString: through the storage the text already has, without an
// intermediate std::string.
#include "platform/appkit/StringBridge.h"

#include <QByteArray>

#include "common/core/Latin1StringStorage.h"
#include "common/core/UTF32StringStorage.h"
#include "common/core/UTF8StringStorage.h"

namespace zdui::appkit {

QString toQString(hxc::String const& text) {
  auto const& storage = text.getStorage();
  if (!storage || storage->length() == 0) {
    return {};
  }
  // The UTF-32 and Latin-1 storages are recognised by their concrete type, because each has a
  // direct Qt conversion that takes its length as a count of elements.
  if (auto const* codepoints = dynamic_cast<hxc::UTF32StringStorage const*>(storage.get())) {
    return QString::fromUcs4(codepoints->data(), static_cast<qsizetype>(codepoints->length()));
  }
  if (auto const* narrow = dynamic_cast<hxc::Latin1StringStorage const*>(storage.get())) {
    return QString::fromLatin1(reinterpret_cast<char const*>(narrow->data()),
                               static_cast<qsizetype>(narrow->length()));
  }
  // The shared pointer keeps the bytes alive during the conversion. fromUtf8 needs a size in
  // bytes, which differs from the number of characters: "é" is one character but two bytes.
  std::shared_ptr<hxc::UTF8StringStorage> const bytes = text.getU8Storage();
  return QString::fromUtf8(bytes->ptr(), static_cast<qsizetype>(bytes->storageSize()));
}

hxc::String toHXString(QString const& text) {
  if (text.isEmpty()) {
    return {};
  }
  // The size is passed explicitly, so the text's length does not depend on a terminating zero.
  QByteArray const bytes = text.toUtf8();
  return hxc::String(bytes.constData(), static_cast<uint64_t>(bytes.size()));
}

} // namespace zdui::appkit
