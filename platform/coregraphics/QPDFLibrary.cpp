// The bridge to libqpdf (QPDFBridge.h) as the programs hold it: each function passes the call on
// to the module that links libqpdf (libzendri-qpdf.so, see QPDFBridgeTable.h), loaded the first
// time a function needs it and kept for the rest of the process.
//
// The module is looked for beside the program (where the build and the package put it), then by
// its bare name on the loader's path. Without it no PDF can be read: a document does not open
// (the reason says why), a page's geometry is empty, a rewrite fails with that reason; an
// object is never made then, and a default one is null without the module being asked.
//
// Threads: any thread; the module is loaded once (a function-local static).
#include "platform/coregraphics/QPDFBridgeTable.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

namespace hxt::coregraphics::qpdf {

namespace {

constexpr char const* kModuleName = "libzendri-qpdf.so";

struct LoadedModule {
  BridgeTable const* table = nullptr;
  std::string problem; // why there is no table
};

LoadedModule loadModule() {
  LoadedModule loaded;
  std::error_code ec;
  std::filesystem::path const self = std::filesystem::read_symlink("/proc/self/exe", ec);
  void* handle = nullptr;
  if (!ec) {
    handle = ::dlopen((self.parent_path() / kModuleName).c_str(), RTLD_NOW | RTLD_LOCAL);
  }
  if (handle == nullptr) {
    handle = ::dlopen(kModuleName, RTLD_NOW | RTLD_LOCAL);
  }
  if (handle == nullptr) {
    char const* reason = ::dlerror();
    loaded.problem = std::string("the PDF reader cannot be loaded: ") + (reason != nullptr ? reason : kModuleName);
    return loaded;
  }
  using TableFunction = BridgeTable const* (*)();
  auto const function = reinterpret_cast<TableFunction>(::dlsym(handle, "zendri_qpdf_bridge_table"));
  BridgeTable const* table = function != nullptr ? function() : nullptr;
  if (table == nullptr || table->version != kBridgeTableVersion) {
    loaded.problem = std::string("the PDF reader ") + kModuleName + " is of another build";
    return loaded; // the handle stays open: the module may have started libraries of its own
  }
  loaded.table = table;
  return loaded;
}

LoadedModule const& module() {
  static LoadedModule const loaded = loadModule();
  return loaded;
}

BridgeTable const* table() { return module().table; }

} // namespace

Object::Object() = default;
Object::~Object() = default;
Object::Object(Object const&) = default;
Object& Object::operator=(Object const&) = default;

// An object with an implementation was made by the module, which is therefore loaded.
Object::Kind Object::kind() const { return _impl ? table()->kind(*this) : Kind::null; }
bool Object::isOperator() const { return _impl && table()->isOperator(*this); }
std::optional<int64_t> Object::integerValue() const {
  return _impl ? table()->integerValue(*this) : std::nullopt;
}
std::optional<double> Object::numberValue() const { return _impl ? table()->numberValue(*this) : std::nullopt; }
std::optional<bool> Object::booleanValue() const { return _impl ? table()->booleanValue(*this) : std::nullopt; }
std::optional<std::string> Object::name() const { return _impl ? table()->name(*this) : std::nullopt; }
std::optional<std::string> Object::stringBytes() const { return _impl ? table()->stringBytes(*this) : std::nullopt; }
std::optional<std::string> Object::stringUTF8() const { return _impl ? table()->stringUTF8(*this) : std::nullopt; }
std::string Object::operatorName() const { return _impl ? table()->operatorName(*this) : std::string(); }
Object Object::valueForKey(std::string const& key) const { return _impl ? table()->valueForKey(*this, key) : Object(); }
std::vector<std::string> Object::keys() const { return _impl ? table()->keys(*this) : std::vector<std::string>(); }
size_t Object::count() const { return _impl ? table()->count(*this) : 0; }
Object Object::at(size_t index) const { return _impl ? table()->at(*this, index) : Object(); }
std::optional<std::string> Object::streamData() const { return _impl ? table()->streamData(*this) : std::nullopt; }
std::optional<std::array<double, 4>> Object::rectangle() const {
  return _impl ? table()->rectangle(*this) : std::nullopt;
}
std::optional<std::pair<int32_t, int32_t>> Object::objectKey() const {
  return _impl ? table()->objectKey(*this) : std::nullopt;
}
bool Object::isSameObject(Object const& other) const { return _impl && table()->isSameObject(*this, other); }

Object inheritedPageAttribute(Object const& page, std::string const& key) {
  return page.impl() ? table()->inheritedPageAttribute(page, key) : Object();
}

std::string parsePageContents(Object const& page, std::function<void(Object const&)> const& operand,
                              std::function<bool(std::string const&)> const& op) {
  if (BridgeTable const* loaded = table()) {
    return loaded->parsePageContents(page, operand, op);
  }
  return module().problem;
}

bool pageContentLongerThan(Object const& page, size_t limit) {
  return page.impl() && table()->pageContentLongerThan(page, limit);
}

std::string copyPage(Object const& page, std::function<bool(std::pair<int32_t, int32_t>)> const& known,
                     CopiedPage& copy) {
  if (BridgeTable const* loaded = table()) {
    return loaded->copyPage(page, known, copy);
  }
  return module().problem;
}

std::string pageTreeFault(char const* bytes, size_t size) {
  BridgeTable const* loaded = table();
  return loaded ? loaded->pageTreeFault(bytes, size) : std::string();
}

std::vector<PageGeometry> readPageGeometry(char const* bytes, size_t size, std::string* treeFault) {
  BridgeTable const* loaded = table();
  return loaded ? loaded->readPageGeometry(bytes, size, treeFault) : std::vector<PageGeometry>();
}

std::string mergeCairoPages(std::string const& document, std::string const& cairo,
                            std::vector<std::pair<int32_t, int32_t>> const& pages,
                            ToUnicodeMapRewriter const& mapRewriter, PDFOutputSink const& output) {
  if (BridgeTable const* loaded = table()) {
    return loaded->mergeCairoPages(document, cairo, pages, mapRewriter, output);
  }
  return module().problem;
}

std::pair<std::shared_ptr<Document>, std::string> Document::open(char const* bytes, size_t size,
                                                                 std::string const& description) {
  if (BridgeTable const* loaded = table()) {
    return loaded->openDocument(bytes, size, description);
  }
  return {nullptr, module().problem};
}

// A document is made by the module, in a shared pointer whose deleter is the module's: its
// destructor and its implementation are the module's alone.
std::vector<Object> const& Document::pages() const { return table()->documentPages(*this); }
Object Document::catalog() const { return table()->documentCatalog(*this); }

} // namespace hxt::coregraphics::qpdf
