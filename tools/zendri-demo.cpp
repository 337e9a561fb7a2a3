// zendri-demo: runs the common library end to end over the bundled examples.
//
// It reads settings.json and prints it in the fixed style of every stored file, decodes a letter
// written in ISO Latin 1, and shows a text in its composed and decomposed Unicode forms. Each
// step goes through the library's own types: files become hxc::Data, bytes become hxc::String
// through the encoding tables, JSON text becomes an hxc::JSONObject tree and back.
#include <cstdio>
#include <memory>

#include "common/core/Data.h"
#include "common/core/JSONObject.h"
#include "common/core/Reader.h"
#include "common/core/Streams.h"
#include "common/core/String.h"
#include "common/platform/PlatformEncodings.h"

namespace {

// The whole file, or null with a line on the error stream.
std::shared_ptr<hxc::Data> readFile(hxc::String const& path) {
  hxc::FileReader reader;
  if (!reader.initWithPath(path)) {
    hxc::cerr << "zendri-demo: cannot open " << path << std::endl;
    return nullptr;
  }
  return std::make_shared<hxc::Data>(reader);
}

bool showJSON(hxc::String const& folder) {
  auto path = folder + "/settings.json";
  auto bytes = readFile(path);
  if (!bytes)
    return false;
  auto tree = hxc::parseJSONObjectFromString(hxc::String(*bytes));
  if (!tree) {
    hxc::cerr << "zendri-demo: " << path << " is not JSON" << std::endl;
    return false;
  }
  auto [text, error] = hxc::jsonObjectToString(tree);
  if (error) {
    hxc::cerr << "zendri-demo: " << error << std::endl;
    return false;
  }
  hxc::cout << "== " << path << ", as the library stores it:\n" << text << std::endl;
  return true;
}

bool showLegacyText(hxc::String const& folder) {
  auto path = folder + "/latin1-letter.txt";
  auto bytes = readFile(path);
  if (!bytes)
    return false;
  auto [text, ok] = hxc::String::stringFromDataWithEncoding(*bytes, hxc::Encoding::ISOLatin1);
  if (!ok) {
    hxc::cerr << "zendri-demo: " << path << " does not decode as ISO Latin 1" << std::endl;
    return false;
  }
  hxc::cout << "== " << path << ", decoded from ISO Latin 1 (" << text.length()
            << " code points from " << bytes->size() << " bytes):\n"
            << text << std::endl;
  return true;
}

bool showNormalForms(hxc::String const& folder) {
  auto path = folder + "/decomposed.txt";
  auto bytes = readFile(path);
  if (!bytes)
    return false;
  hxc::String text(*bytes);
  auto composed = hxc::normaliseUnicode(text, hxc::UnicodeNormalisationForm::NFC);
  auto decomposed = hxc::normaliseUnicode(text, hxc::UnicodeNormalisationForm::NFD);
  hxc::cout << "== " << path << ": " << text.length() << " code points as written, "
            << composed.length() << " composed (NFC), " << decomposed.length()
            << " decomposed (NFD)\n"
            << composed << std::endl;
  return true;
}

} // namespace

int main(int argc, char** argv) {
  hxc::String folder(argc > 1 ? argv[1] : "examples");
  bool ok = showJSON(folder);
  ok = showLegacyText(folder) && ok;
  ok = showNormalForms(folder) && ok;
  return ok ? 0 : 1;
}
