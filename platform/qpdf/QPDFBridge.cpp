// The bridge to libqpdf; see QPDFBridge.h. Compiled alone as C++17, into the module the programs
// load on first use (see QPDFBridgeTable.h), whose table is at the end.
#include "platform/coregraphics/QPDFBridge.h"
#include "platform/coregraphics/QPDFBridgeTable.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <deque>
#include <exception>
#include <map>
#include <set>
#include <stdexcept>

#include <zlib.h>

// qpdf 11 asks its users to say they no longer need its old PointerHolder type.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Buffer.hh>
#include <qpdf/Pl_Function.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

namespace hxt::coregraphics::qpdf {

// ---- The page tree ----

namespace {

// pageTreeFault over a parsed document: the nodes below the catalog's /Pages, depth first on a
// stack of our own. A node is internal when it has /Kids (as qpdf takes it), a page otherwise;
// kids that are not dictionaries are left to qpdf, which skips them.
std::string pageTreeFaultOf(QPDF& pdf) {
  // The first node is the value of the catalog's /Pages entry. If that is not a dictionary there
  // is no tree to walk, and the empty string means "no fault found", as it does at every other
  // return without a message.
  QPDFObjectHandle root = pdf.getRoot().getKey("/Pages");
  if (!root.isDictionary()) {
    return std::string();
  }
  // Only indirect nodes are remembered, by object and generation number. A direct dictionary has
  // no number and sits inside its parent, so it cannot be its own ancestor. The test refuses any
  // node met a second time, so one shared by two parents is reported as well as a true loop.
  std::set<QPDFObjGen> seen;
  std::vector<std::pair<QPDFObjectHandle, int>> stack{{root, 0}};
  while (!stack.empty()) {
    // The entry is moved out before the pop because the pushes below may reallocate the stack, and
    // a reference into it would then dangle.
    auto [node, depth] = std::move(stack.back());
    stack.pop_back();
    if (node.isIndirect() && !seen.insert(node.getObjGen()).second) {
      return "a node of the page tree is reached twice (the tree loops)";
    }
    QPDFObjectHandle kids = node.getKey("/Kids");
    if (!kids.isArray()) {
      continue;
    }
    // The depth is tested only for nodes that have /Kids. The root is at depth 0, so a page lying
    // at exactly kDeepestPageTree still passes, while an internal node there is a fault.
    if (depth >= kDeepestPageTree) {
      return "the page tree is more than " + std::to_string(kDeepestPageTree) + " levels deep";
    }
    // Kids are pushed last to first so that they are popped in document order: of three kids, 2, 1
    // and 0 are pushed, and 0 is visited next.
    for (int at = kids.getArrayNItems(); at-- > 0;) {
      QPDFObjectHandle kid = kids.getArrayItem(at);
      if (kid.isDictionary()) {
        stack.emplace_back(std::move(kid), depth + 1);
      }
    }
  }
  return std::string();
}

// qpdf's exceptions out of the walk: a document it cannot read has no fault of the tree's.
std::string guardedPageTreeFault(QPDF& pdf) {
  try {
    return pageTreeFaultOf(pdf);
  } catch (std::exception const&) {
    return std::string();
  }
}

} // namespace

// Parses the bytes only for this check and lets the parser go again. An empty answer covers both a
// sound tree and bytes qpdf cannot parse, so a caller must not take it as proof that the document
// opens.
std::string pageTreeFault(char const* bytes, size_t size) {
  try {
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processMemoryFile("PDF document", bytes, size);
    return pageTreeFaultOf(pdf);
  } catch (std::exception const&) {
    return std::string();
  }
}

// ---- Rewriting what cairo wrote ----

namespace {

// cairo maps a ligature glyph to its presentation form (the glyph "fi" to U+FB01) in a font's
// ToUnicode map; copied or searched text then holds a character no word is typed with. The map
// is rewritten to give the letters instead ("fi"), as the text of a ligature glyph reads in
// other writers' files. cairo writes its maps with bfchar entries of one destination each, a
// code followed by 4 hexadecimal digits.
std::string withLigatureLetters(std::string const& map) {
  // The keys are lower case and six characters long, which is what the comparison below relies on.
  // The values are UTF-16 code units in hexadecimal: <fb01> becomes <00660069>, that is U+0066 "f"
  // and U+0069 "i".
  static std::pair<char const*, char const*> const kLigatures[] = {{"<fb00>", "<00660066>"},
                                                                   {"<fb01>", "<00660069>"},
                                                                   {"<fb02>", "<0066006c>"},
                                                                   {"<fb03>", "<006600660069>"},
                                                                   {"<fb04>", "<00660066006c>"}};
  std::string result;
  result.reserve(map.size());
  size_t start = 0;
  for (size_t at = map.find('<'); at != std::string::npos; at = map.find('<', at + 1)) {
    // Fewer than six characters are left, so no further token can match. What remains is still
    // copied by the append after the loop.
    if (at + 6 > map.size()) {
      break;
    }
    std::string token = map.substr(at, 6);
    // The lower-cased token serves the comparison only. Text that is not replaced is copied from
    // the map itself and keeps its case, so a map without ligatures comes back byte for byte
    // equal, which the caller uses to tell whether anything changed.
    for (char& c : token) {
      c = char(std::tolower(static_cast<unsigned char>(c)));
    }
    for (auto const& [ligature, letters] : kLigatures) {
      if (token == ligature) {
        // Copies the unchanged text up to the token, then the letters, and moves the start past
        // the six characters replaced. The start marks the first character of the map not yet in
        // the result.
        result.append(map, start, at - start);
        result += letters;
        start = at + 6;
        break;
      }
    }
  }
  result.append(map, start, std::string::npos);
  return result;
}

// Goes through all objects rather than the pages' resources, so a font is found wherever it is
// used from, and once however many pages share it. The change is made to the stream object in the
// parsed document, so it has to happen before the pages are copied out of it.
void spellLigaturesWithLetters(QPDF& pdf) {
  for (QPDFObjectHandle object : pdf.getAllObjects()) {
    if (!object.isDictionary() || !object.getKey("/Type").isNameAndEquals("/Font")) {
      continue;
    }
    QPDFObjectHandle map = object.getKey("/ToUnicode");
    if (!map.isStream()) {
      continue;
    }
    std::shared_ptr<Buffer> const data = map.getStreamData(qpdf_dl_generalized);
    std::string const text(reinterpret_cast<char const*>(data->getBuffer()), data->getSize());
    std::string const rewritten = withLigatureLetters(text);
    if (rewritten != text) {
      // The new bytes are plain text, so the nulls take the place of the old /Filter and
      // /DecodeParms. Left as they were, those would tell a reader to decode text that is not
      // encoded.
      map.replaceStreamData(rewritten, QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
    }
  }
}

// Every embedded Type 1 font's map goes through the rewriter: its glyph names, not cairo's list,
// decide what each code reads as.
void nameTexGlyphs(QPDF& pdf, ToUnicodeMapRewriter const& mapRewriter) {
  for (QPDFObjectHandle object : pdf.getAllObjects()) {
    if (!object.isDictionary() || !object.getKey("/Type").isNameAndEquals("/Font")) {
      continue;
    }
    QPDFObjectHandle map = object.getKey("/ToUnicode");
    QPDFObjectHandle descriptor = object.getKey("/FontDescriptor");
    // /FontFile is the descriptor's key for a Type 1 program; TrueType programs are under
    // /FontFile2. Fonts without a map, a descriptor or such a program keep the map they have.
    if (!map.isStream() || !descriptor.isDictionary() || !descriptor.getKey("/FontFile").isStream()) {
      continue;
    }
    std::shared_ptr<Buffer> const data = map.getStreamData(qpdf_dl_generalized);
    std::string const text(reinterpret_cast<char const*>(data->getBuffer()), data->getSize());
    std::shared_ptr<Buffer> const program = descriptor.getKey("/FontFile").getStreamData(qpdf_dl_generalized);
    std::string const programText(reinterpret_cast<char const*>(program->getBuffer()), program->getSize());
    QPDFObjectHandle baseFont = object.getKey("/BaseFont");
    std::string fontName = baseFont.isName() ? baseFont.getName() : std::string();
    // The rewriter gets the bare font name: "/ABCDEF+Name" loses everything through the plus sign,
    // its slash included, and "/Name" loses only the slash. A font without a /BaseFont name gives
    // an empty string.
    if (size_t const plus = fontName.find('+'); plus != std::string::npos) {
      fontName.erase(0, plus + 1);
    } else if (!fontName.empty() && fontName[0] == '/') {
      fontName.erase(0, 1);
    }
    std::string const rewritten = mapRewriter(text, programText, fontName);
    if (rewritten != text) {
      map.replaceStreamData(rewritten, QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
    }
  }
}

} // namespace

// Puts the drawings of cairo's pages into the document's own pages: each pair names a target page
// and the cairo page whose content it takes, both counted from 0. Returns an empty string on
// success and a reason otherwise. The output receives bytes only during the final write, so a
// refusal before that sends nothing, but a failure while writing may come after part of the file
// has gone out.
std::string mergeCairoPages(std::string const& document, std::string const& cairo,
                            std::vector<std::pair<int32_t, int32_t>> const& pages,
                            ToUnicodeMapRewriter const& mapRewriter, PDFOutputSink const& output) {
  try {
    QPDF target;
    target.setSuppressWarnings(true);
    target.processMemoryFile("document", document.data(), document.size());
    QPDF drawn;
    // cairo's damaged cross-reference table is expected: qpdf rebuilds it without a word.
    drawn.setSuppressWarnings(true);
    drawn.processMemoryFile("cairo output", cairo.data(), cairo.size());
    // Both trees are checked before getAllPages, which walks them itself. A fault in either ends
    // the merge with its text as the reason.
    for (QPDF* pdf : {&target, &drawn}) {
      if (std::string fault = pageTreeFaultOf(*pdf); !fault.empty()) {
        return fault;
      }
    }
    // The fonts are changed while they still belong to the drawn document, since the copies below
    // take the streams as they are then. Ligatures come first, so the caller's rewriter sees a map
    // that already holds letters.
    spellLigaturesWithLetters(drawn);
    if (mapRewriter) {
      nameTexGlyphs(drawn, mapRewriter);
    }
    std::vector<QPDFObjectHandle> const& targetPages = target.getAllPages();
    std::vector<QPDFObjectHandle> const& drawnPages = drawn.getAllPages();
    for (auto const& [to, from] : pages) {
      // The signs are tested before the casts, because -1 turned into size_t would be a huge
      // number. With 3 target pages, 0 to 2 are accepted and 3 is refused.
      if (to < 0 || from < 0 || size_t(to) >= targetPages.size() || size_t(from) >= drawnPages.size()) {
        return "a page cairo drew is missing";
      }
      // These handles refer to the objects inside the two documents and do not copy them, so
      // replacing a key here changes the page that the writer will write.
      QPDFObjectHandle page = targetPages[size_t(to)];
      QPDFObjectHandle source = drawnPages[size_t(from)];
      // A transparency group only where cairo wrote one: it changes how a page blends.
      for (char const* key : {"/Contents", "/Resources", "/Group"}) {
        QPDFObjectHandle value = source.getKey(key);
        // An entry cairo's page lacks is removed from the target page too. Otherwise the page's
        // former entry would stay and be combined with cairo's content.
        if (value.isNull()) {
          page.removeKey(key);
        } else {
          // qpdf copies indirect objects only: a direct one is made indirect first.
          if (!value.isIndirect()) {
            value = drawn.makeIndirectObject(value);
          }
          page.replaceKey(key, target.copyForeignObject(value));
        }
      }
    }
    Pl_Function sink("PDF output", nullptr, [&output](unsigned char const* data, size_t length) {
      output(data, length);
    });
    // The writer reads stream data as it goes, so both parsed documents, the strings they were
    // parsed from and the sink must stay alive until write returns. All of them do, as locals or
    // the caller's arguments.
    QPDFWriter writer(target);
    writer.setOutputPipeline(&sink);
    // The /ID's new half from the bytes written, not from the clock, as our writer makes the
    // first: the same document gives the same file (a reproducible build's SOURCE_DATE_EPOCH).
    writer.setDeterministicID(true);
    // Objects that are not streams packed into compressed object streams, as our writer packs
    // them, cairo's among them.
    writer.setObjectStreamMode(qpdf_o_generate);
    writer.write();
    return std::string();
  } catch (std::exception const& exception) {
    std::string reason = exception.what();
    return reason.empty() ? std::string("qpdf failed") : reason;
  }
}

// ---- Objects ----

struct Object::Impl {
  std::shared_ptr<QPDF> owner; // keeps the parsed file alive; null for content-stream operands
  QPDFObjectHandle handle;
};

namespace {

// Makes each Object this bridge hands out. Values reached from another Object are given the same
// owner, so a caller may keep a nested value after dropping the document it came from.
Object bridgedObject(std::shared_ptr<QPDF> const& owner, QPDFObjectHandle handle) {
  auto impl = std::make_shared<Object::Impl>();
  impl->owner = owner;
  impl->handle = std::move(handle);
  return Object(std::move(impl));
}

// Gives the corners as left, bottom, right, top. Anything that is not an array of four numbers,
// and any exception from qpdf, gives no value.
std::optional<std::array<double, 4>> bridgedRectangle(QPDFObjectHandle box) {
  try {
    if (!box.isRectangle()) {
      return std::nullopt;
    }
    QPDFObjectHandle::Rectangle const r = box.getArrayAsRectangle();
    return std::array<double, 4>{r.llx, r.lly, r.urx, r.ury};
  } catch (std::exception const&) {
    return std::nullopt;
  }
}

} // namespace

Object::Object() = default;
Object::~Object() = default;
Object::Object(Object const&) = default;
Object& Object::operator=(Object const&) = default;
Object::Object(std::shared_ptr<Impl> impl) : _impl(std::move(impl)) {}

// The other accessors ask this first and read the value only when the type fits. Looking at the
// type can make qpdf read an indirect object from the file, which may fail; such an object counts
// as null. Operators and inline image data come out as "other".
Object::Kind Object::kind() const {
  if (!_impl) {
    return Kind::null;
  }
  try {
    switch (_impl->handle.getTypeCode()) {
    case ::ot_null:
    case ::ot_uninitialized:
      return Kind::null;
    case ::ot_boolean:
      return Kind::boolean;
    case ::ot_integer:
      return Kind::integer;
    case ::ot_real:
      return Kind::real;
    case ::ot_name:
      return Kind::name;
    case ::ot_string:
      return Kind::string;
    case ::ot_array:
      return Kind::array;
    case ::ot_dictionary:
      return Kind::dictionary;
    case ::ot_stream:
      return Kind::stream;
    default:
      return Kind::other;
    }
  } catch (std::exception const&) {
    return Kind::null;
  }
}

bool Object::isOperator() const {
  try {
    return _impl && _impl->handle.isOperator();
  } catch (std::exception const&) {
    return false;
  }
}

// Takes integers only: a real such as 2.0 gives no value here, though numberValue accepts it.
std::optional<int64_t> Object::integerValue() const {
  if (kind() != Kind::integer) {
    return std::nullopt;
  }
  try {
    return int64_t(_impl->handle.getIntValue());
  } catch (std::exception const&) {
    return std::nullopt;
  }
}

std::optional<double> Object::numberValue() const {
  Kind const k = kind();
  if (k != Kind::integer && k != Kind::real) {
    return std::nullopt;
  }
  try {
    double const value = _impl->handle.getNumericValue();
    // Infinities and NaN are held back, so callers can calculate with any value they get.
    return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
  } catch (std::exception const&) {
    return std::nullopt;
  }
}

std::optional<bool> Object::booleanValue() const {
  if (kind() != Kind::boolean) {
    return std::nullopt;
  }
  try {
    return _impl->handle.getBoolValue();
  } catch (std::exception const&) {
    return std::nullopt;
  }
}

// The name comes with its leading slash, as in "/DeviceRGB", so comparisons must include it.
std::optional<std::string> Object::name() const {
  if (kind() != Kind::name) {
    return std::nullopt;
  }
  try {
    return _impl->handle.getName();
  } catch (std::exception const&) {
    return std::nullopt;
  }
}

// The string's bytes as the file means them, with escapes, hexadecimal notation and encryption
// undone but no change of character encoding. stringUTF8 is the one to use for text.
std::optional<std::string> Object::stringBytes() const {
  if (kind() != Kind::string) {
    return std::nullopt;
  }
  try {
    return _impl->handle.getStringValue();
  } catch (std::exception const&) {
    return std::nullopt;
  }
}

std::optional<std::string> Object::stringUTF8() const {
  if (kind() != Kind::string) {
    return std::nullopt;
  }
  try {
    return _impl->handle.getUTF8Value();
  } catch (std::exception const&) {
    return std::nullopt;
  }
}

// Empty for everything that is not an operator, so a caller need not ask isOperator first.
std::string Object::operatorName() const {
  try {
    return isOperator() ? _impl->handle.getOperatorValue() : std::string();
  } catch (std::exception const&) {
    return std::string();
  }
}

// Works on a stream as on a dictionary by looking in the stream's own dictionary. Every other
// kind, and any failure in qpdf, ends at the empty Object, so lookups can be chained without a
// test at each step.
Object Object::valueForKey(std::string const& key) const {
  try {
    Kind const k = kind();
    if (k == Kind::dictionary) {
      return bridgedObject(_impl->owner, _impl->handle.getKey(key));
    }
    if (k == Kind::stream) {
      return bridgedObject(_impl->owner, _impl->handle.getDict().getKey(key));
    }
  } catch (std::exception const&) {
  }
  return Object();
}

std::vector<std::string> Object::keys() const {
  std::vector<std::string> result;
  try {
    Kind const k = kind();
    if (k != Kind::dictionary && k != Kind::stream) {
      return result;
    }
    QPDFObjectHandle dictionary = k == Kind::stream ? _impl->handle.getDict() : _impl->handle;
    for (std::string const& key : dictionary.getKeys()) {
      result.push_back(key);
    }
  } catch (std::exception const&) {
    // A failure part of the way through gives no keys rather than some of them.
    result.clear();
  }
  return result;
}

// Zero for everything but an array. The method at depends on this: its range test then also
// refuses objects that are not arrays.
size_t Object::count() const {
  if (kind() != Kind::array) {
    return 0;
  }
  try {
    int const items = _impl->handle.getArrayNItems();
    return items > 0 ? size_t(items) : 0;
  } catch (std::exception const&) {
    return 0;
  }
}

Object Object::at(size_t index) const {
  if (index >= count()) {
    return Object();
  }
  try {
    // The index is below count, which came from an int, so the cast back to int cannot overflow.
    return bridgedObject(_impl->owner, _impl->handle.getArrayItem(int(index)));
  } catch (std::exception const&) {
    return Object();
  }
}

std::optional<std::string> Object::streamData() const {
  if (kind() != Kind::stream) {
    return std::nullopt;
  }
  try {
    // This level also decodes lossy filters such as /DCTDecode, so an image may come back as
    // samples rather than as its compressed file. A stream with a filter qpdf cannot undo makes
    // the call throw and gives no value, which differs from the empty string of an empty stream.
    std::shared_ptr<Buffer> const data = _impl->handle.getStreamData(qpdf_dl_all);
    if (!data) {
      return std::string();
    }
    return std::string(reinterpret_cast<char const*>(data->getBuffer()), data->getSize());
  } catch (std::exception const&) {
    return std::nullopt;
  }
}

std::optional<std::array<double, 4>> Object::rectangle() const {
  return _impl ? bridgedRectangle(_impl->handle) : std::nullopt;
}

// Object and generation number, for indirect objects only. The pair identifies an object within
// one document; two documents may use the same numbers for different things.
std::optional<std::pair<int32_t, int32_t>> Object::objectKey() const {
  if (!_impl) {
    return std::nullopt;
  }
  QPDFObjGen const key = _impl->handle.getObjGen();
  if (!key.isIndirect()) {
    return std::nullopt;
  }
  return std::make_pair(int32_t(key.getObj()), int32_t(key.getGen()));
}

// Numbers are compared only when both objects come from the same parser. Direct objects have no
// number to compare, so two handles to one direct value, or an Object and itself, answer false.
bool Object::isSameObject(Object const& other) const {
  if (!_impl || !other._impl || _impl->owner != other._impl->owner) {
    return false;
  }
  QPDFObjGen const mine = _impl->handle.getObjGen();
  return mine.isIndirect() && mine == other._impl->handle.getObjGen();
}

Object inheritedPageAttribute(Object const& page, std::string const& key) {
  Object::Impl const* impl = page.impl();
  if (impl == nullptr) {
    return Object();
  }
  try {
    QPDFPageObjectHelper helper(impl->handle);
    // The helper looks in the page and then in its ancestors for the attributes PDF lets a page
    // inherit. The false asks it not to copy a shared value into the page, so that reading leaves
    // the document unchanged.
    return bridgedObject(impl->owner, helper.getAttribute(key, false));
  } catch (std::exception const&) {
    return Object();
  }
}

// ---- Copying a page ----

namespace {

// Deflates what it is given onto the end of a string, a block at a time (zlib's fastest level:
// a page's content is copied once, and its size is what takes the time).
class ContentDeflater {
public:
  explicit ContentDeflater(std::string& out) : _out(out) {
    // The stream member is zeroed, which makes zlib use its own allocator. When this throws, the
    // destructor does not run, so there is no deflateEnd for a stream that was never set up.
    if (deflateInit(&_stream, 1) != Z_OK) {
      throw std::runtime_error("cannot deflate the page's content");
    }
  }
  ~ContentDeflater() { deflateEnd(&_stream); }
  ContentDeflater(ContentDeflater const&) = delete;
  ContentDeflater& operator=(ContentDeflater const&) = delete;

  void add(unsigned char const* bytes, size_t count) {
    while (count > 0) {
      // zlib counts its input in a uInt, which may be narrower than size_t, so larger input goes
      // in pieces of at most 1 GiB: 2.5 GiB is taken as 1, 1 and 0.5.
      uInt const piece = uInt(std::min<size_t>(count, size_t(1) << 30));
      _stream.next_in = const_cast<Bytef*>(bytes);
      _stream.avail_in = piece;
      run(Z_NO_FLUSH);
      bytes += piece;
      count -= piece;
    }
  }
  // Has to be called once, after the last add. Until then zlib may hold back data, and the
  // compressed stream has no end mark.
  void finish() { run(Z_FINISH); }

private:
  void run(int flush) {
    unsigned char block[64 * 1024];
    int status = Z_OK;
    // A block filled to its last byte may mean more output is waiting, so deflate is called again
    // until it leaves room. If nothing was waiting, that extra call reports Z_BUF_ERROR, which is
    // harmless and deliberately not treated as a failure. When finishing, the loop goes on until
    // zlib reports the end of the stream.
    do {
      _stream.next_out = block;
      _stream.avail_out = sizeof block;
      status = deflate(&_stream, flush);
      if (status == Z_STREAM_ERROR) {
        throw std::runtime_error("cannot deflate the page's content");
      }
      _out.append(reinterpret_cast<char const*>(block), sizeof block - _stream.avail_out);
    } while (_stream.avail_out == 0 || (flush == Z_FINISH && status != Z_STREAM_END));
  }

  std::string& _out;
  z_stream _stream{};
};

// Writes the values of a page's objects as PDF text, following indirect references breadth first
// and numbering what they reach in the copy's list.
class PageCopier {
public:
  // Both arguments are kept as references and must outlive the copier. One copier serves one page,
  // since its table of indexes belongs to that copy's list of objects.
  PageCopier(std::function<bool(std::pair<int32_t, int32_t>)> const& known, CopiedPage& copy)
      : _known(known), _copy(copy) {}

  void copy(QPDFObjectHandle page) {
    CopiedObject& form = _copy.form;
    // The resources may be inherited from a node above the page, and a form has no such parent to
    // ask, so they are written into the form itself.
    QPDFObjectHandle resources = QPDFPageObjectHelper(page).getAttribute("/Resources", false);
    form.text += " /Resources ";
    if (resources.isDictionary()) {
      value(resources, form, 0);
    } else {
      form.text += "<< >>";
    }
    // A page that blends as a transparency group is drawn as one.
    QPDFObjectHandle group = page.getKey("/Group");
    if (group.isDictionary()) {
      form.text += " /Group ";
      value(group, form, 0);
    }
    // The content comes before the queue is emptied, because an indirect /Filter or /DecodeParms
    // adds objects to that queue.
    content(page.getKey("/Contents"));
    // Writing one object can queue others, so the loop ends when everything reachable has been
    // written. Objects wait in a queue instead of being written by recursion, so a long chain of
    // references costs no call stack.
    while (!_queue.empty()) {
      auto [index, handle] = _queue.front();
      _queue.pop_front();
      // The list grows while the object is written: it is written aside, then put in its place.
      CopiedObject object;
      // The entry is replaced as a whole below, so the source recorded when it was listed has to
      // be carried over.
      object.source = _copy.objects[index].source;
      if (handle.isStream()) {
        object.isStream = true;
        // A stream's text holds only its dictionary's entries, without "<<" and ">>", whereas body
        // writes those marks for a plain dictionary. The data is taken still encoded, which is
        // right because /Filter and /DecodeParms are among the entries.
        entries(handle.getDict(), object, 1, true);
        std::shared_ptr<Buffer> const raw = handle.getRawStreamData();
        if (raw) {
          object.data.assign(reinterpret_cast<char const*>(raw->getBuffer()), raw->getSize());
        }
      } else {
        body(handle, object, 0);
      }
      _copy.objects[index] = std::move(object);
    }
  }

private:
  // Marks an object that was met and refused. It can never be a real index, and remembering it
  // saves testing the same object at every reference.
  static constexpr size_t kNotCopied = SIZE_MAX;
  // Deeper than any real file nests arrays and dictionaries (qpdf's parser stops before).
  static constexpr int kDeepest = 600;

  // The filters whose data qpdf decodes (qpdf_dl_specialized): a content stream of these alone
  // is copied as its document holds it; one that needs any other (or none qpdf knows) is decoded
  // first, so that it fails here rather than in the reader of the copy.
  static bool copiedAsItIs(QPDFObjectHandle stream) {
    // The filter may be one name or an array of names applied in turn; every one must be in the
    // list. A stream with no filter passes as well, since there is nothing to decode.
    QPDFObjectHandle filters = stream.getDict().getKey("/Filter");
    std::vector<QPDFObjectHandle> names;
    if (filters.isArray()) {
      for (int at = 0, n = filters.getArrayNItems(); at < n; ++at) {
        names.push_back(filters.getArrayItem(at));
      }
    } else if (!filters.isNull()) {
      names.push_back(filters);
    }
    for (QPDFObjectHandle& name : names) {
      static char const* const kDecoded[] = {"/FlateDecode",   "/Fl",  "/LZWDecode",       "/LZW",
                                             "/ASCII85Decode", "/A85", "/ASCIIHexDecode",  "/AHx",
                                             "/RunLengthDecode", "/RL"};
      if (!name.isName() ||
          std::none_of(std::begin(kDecoded), std::end(kDecoded), [&name](char const* known) {
            return name.getName() == known;
          })) {
        return false;
      }
    }
    return true;
  }

  // Fills the form's data from /Contents, which may be a stream, an array of streams or absent.
  // Null items are passed over, and a page with no streams leaves the data empty. Anything else
  // throws, and copyPage turns that into its reason.
  void content(QPDFObjectHandle contents) {
    std::vector<QPDFObjectHandle> streams;
    if (contents.isStream()) {
      streams.push_back(contents);
    } else if (contents.isArray()) {
      for (int at = 0, n = contents.getArrayNItems(); at < n; ++at) {
        QPDFObjectHandle item = contents.getArrayItem(at);
        if (item.isStream()) {
          streams.push_back(item);
        } else if (!item.isNull()) {
          throw std::runtime_error("the page's contents are not streams");
        }
      }
    } else if (!contents.isNull()) {
      throw std::runtime_error("the page's contents are not streams");
    }
    CopiedObject& form = _copy.form;
    if (streams.empty()) {
      return;
    }
    if (streams.size() == 1 && copiedAsItIs(streams.front())) {
      // Decoded once to nowhere first: a stream that does not decode is not copied (the page is
      // left to be drawn another way), and the copy is never held inflated.
      bool filtered = false;
      Pl_Function nowhere("content check", nullptr, [](unsigned char const*, size_t) {});
      // When qpdf cannot apply a filter it may pass the bytes on undecoded and say so through the
      // flag. That counts as a failure if the stream names a filter; without one, undecoded bytes
      // are the content.
      if (!streams.front().pipeStreamData(&nowhere, &filtered, 0, qpdf_dl_specialized, true) ||
          (!filtered && !streams.front().getDict().getKey("/Filter").isNull())) {
        throw std::runtime_error("the page's content cannot be decoded");
      }
      QPDFObjectHandle dictionary = streams.front().getDict();
      // The filter and its parameters go into the form's text because the data below stays encoded
      // with them.
      for (char const* key : {"/Filter", "/DecodeParms"}) {
        if (QPDFObjectHandle item = dictionary.getKey(key); !item.isNull()) {
          form.text += ' ';
          form.text += key;
          form.text += ' ';
          value(item, form, 0);
          _copy.contentFiltered = true;
        }
      }
      if (std::shared_ptr<Buffer> const raw = streams.front().getRawStreamData()) {
        form.data.assign(reinterpret_cast<char const*>(raw->getBuffer()), raw->getSize());
      }
      return;
    }
    // The streams joined, each decoded and deflated into the form's data block by block: the
    // content is never held inflated, whatever it inflates to.
    ContentDeflater deflater(form.data);
    Pl_Function sink("page content", nullptr, [&deflater](unsigned char const* bytes, size_t count) {
      deflater.add(bytes, count);
    });
    // Each stream passes through its own filters, but all feed one deflater, so the form ends with
    // a single /FlateDecode whatever the streams used.
    for (QPDFObjectHandle& stream : streams) {
      if (&stream != &streams.front()) {
        unsigned char const newline = '\n'; // a token never runs on from one stream into the next
        deflater.add(&newline, 1);
      }
      bool filtered = false;
      if (!stream.pipeStreamData(&sink, &filtered, 0, qpdf_dl_specialized, true) ||
          (!filtered && !stream.getDict().getKey("/Filter").isNull())) {
        throw std::runtime_error("the page's content cannot be decoded");
      }
    }
    deflater.finish();
    form.text += " /Filter /FlateDecode";
    _copy.contentFiltered = true;
  }

  // Decides between the two ways of writing a value: an indirect one becomes a reference to an
  // entry of the list, a direct one is written out in place. Depth grows only along direct values,
  // as queued objects start again from 0.
  void value(QPDFObjectHandle handle, CopiedObject& into, int depth) {
    if (handle.isIndirect()) {
      reference(handle, into);
    } else {
      body(handle, into, depth);
    }
  }

  // Writes a direct value, or the content of an object taken from the queue. Arrays and
  // dictionaries come back here through value, one level deeper each time, and the limit stops
  // that recursion before it can exhaust the stack.
  void body(QPDFObjectHandle handle, CopiedObject& into, int depth) {
    if (depth > kDeepest) {
      throw std::runtime_error("objects nested too deep");
    }
    switch (handle.getTypeCode()) {
    case ::ot_null:
    case ::ot_uninitialized:
      into.text += "null";
      return;
    case ::ot_boolean:
    case ::ot_integer:
    case ::ot_real:
    case ::ot_name:
    case ::ot_string:
      into.text += handle.unparse();
      return;
    case ::ot_array: {
      into.text += '[';
      for (int at = 0, n = handle.getArrayNItems(); at < n; ++at) {
        if (at > 0) {
          into.text += ' ';
        }
        // Null elements of an array are written as "null" and not left out as in a dictionary,
        // because leaving one out would shift the elements after it.
        value(handle.getArrayItem(at), into, depth + 1);
      }
      into.text += ']';
      return;
    }
    case ::ot_dictionary:
      into.text += "<<";
      entries(handle, into, depth + 1, false);
      into.text += " >>";
      return;
    default:
      // A stream inside another object, or what only content streams hold.
      throw std::runtime_error("an object that cannot be copied");
    }
  }

  void entries(QPDFObjectHandle dictionary, CopiedObject& into, int depth, bool ofStream) {
    for (std::string const& key : dictionary.getKeys()) {
      if (ofStream && key == "/Length") {
        continue; // the writer gives its own
      }
      if (ofStream && (key == "/F" || key == "/FFilter" || key == "/FDecodeParms")) {
        throw std::runtime_error("a stream whose data is in another file");
      }
      QPDFObjectHandle item = dictionary.getKey(key);
      if (item.isNull()) {
        continue; // a null entry is an absent one
      }
      into.text += ' ';
      // Unparsing the key writes it with the escapes PDF needs: a key holding a space, "/A B",
      // becomes "/A#20B". Appended as it is, it would be read as two tokens.
      into.text += QPDFObjectHandle::newName(key).unparse();
      into.text += ' ';
      value(item, into, depth);
    }
  }

  // Notes that an indirect object belongs at this point of the text, listing the object on its
  // first use. Later uses find the same index, so a shared font appears once.
  void reference(QPDFObjectHandle handle, CopiedObject& into) {
    QPDFObjGen const key = handle.getObjGen();
    auto found = _indexes.find(key);
    if (found == _indexes.end()) {
      size_t index = kNotCopied;
      // References to pages and page tree nodes are written as null. Following them would draw the
      // rest of the document into the copy of one page, for instance through an annotation's link
      // to its page.
      bool const pageNode = handle.isDictionary() && (handle.getKey("/Type").isNameAndEquals("/Page") ||
                                                      handle.getKey("/Type").isNameAndEquals("/Pages"));
      if (!pageNode) {
        index = _copy.objects.size();
        CopiedObject object;
        object.source = {int32_t(key.getObj()), int32_t(key.getGen())};
        // The caller can say it already has an object. It still gets an entry, so that references
        // have an index to point to, but it is not queued: its content and whatever only it refers
        // to stay out of the copy.
        object.known = _known && _known(object.source);
        if (!object.known) {
          _queue.emplace_back(index, handle);
        }
        _copy.objects.push_back(std::move(object));
      }
      // The index is stored before the object itself is written, which is what ends cycles: if A
      // refers to B and B back to A, the second meeting with A finds its index and queues nothing.
      found = _indexes.emplace(key, index).first;
    }
    if (found->second == kNotCopied) {
      into.text += "null";
      return;
    }
    // The text gets no characters for the reference, only a position and an index kept beside it;
    // whoever writes the copy puts its own object number there. If the form's text was empty and
    // /Resources is indirect, the position is 12, the length of " /Resources ", and the index is
    // 0.
    into.references.emplace_back(into.text.size(), found->second);
  }

  std::function<bool(std::pair<int32_t, int32_t>)> const& _known;
  CopiedPage& _copy;
  std::map<QPDFObjGen, size_t> _indexes;
  std::deque<std::pair<size_t, QPDFObjectHandle>> _queue;
};

} // namespace

// Tells whether the page's decoded content exceeds the limit, without holding it in memory and
// stopping once the answer is known. False means only that what was counted stayed within the
// limit, since content that cannot be read adds nothing beyond the bytes that arrived.
bool pageContentLongerThan(Object const& page, size_t limit) {
  Object::Impl const* impl = page.impl();
  if (impl == nullptr) {
    return false;
  }
  size_t counted = 0;
  bool longer = false;
  Pl_Function counter("content length", nullptr, [&](unsigned char const*, size_t count) {
    // Written as a subtraction so that the sum cannot overflow. With a limit of 100 and 90
    // counted, 10 more bytes still fit, as 10 is not above 10; one further byte is above 0 and
    // sets the flag. The flag is set before the throw, so the answer holds wherever the exception
    // is caught.
    if (count > limit - std::min(counted, limit)) {
      longer = true;
      throw std::runtime_error("longer than the limit"); // stops the decoding
    }
    counted += count;
  });
  // The page's content streams, then those of the forms and tiling patterns its resources name
  // (and theirs), each once; deeper than this, or past this many, they are left uncounted.
  constexpr int kDeepestResources = 32;
  constexpr size_t kMostStreams = 100000;
  std::set<QPDFObjGen> seen;
  size_t streamsCounted = 0;
  try {
    QPDFObjectHandle handle = impl->handle;
    std::vector<std::pair<QPDFObjectHandle, int>> resources{
        {QPDFPageObjectHelper(handle).getAttribute("/Resources", false), 0}};
    std::vector<QPDFObjectHandle> streams;
    QPDFObjectHandle contents = handle.getKey("/Contents");
    if (contents.isStream()) {
      streams.push_back(contents);
    } else if (contents.isArray()) {
      for (int at = 0, n = contents.getArrayNItems(); at < n; ++at) {
        streams.push_back(contents.getArrayItem(at));
      }
    }
    auto count = [&](QPDFObjectHandle stream) {
      // The order of the tests matters: what is not a stream is not counted towards the maximum,
      // and nothing more is decoded once the limit has been passed.
      if (!stream.isStream() || longer || ++streamsCounted > kMostStreams) {
        return;
      }
      bool filtered = false;
      (void)stream.pipeStreamData(&counter, &filtered, 0, qpdf_dl_specialized, true);
    };
    for (QPDFObjectHandle& stream : streams) {
      count(stream);
    }
    while (!resources.empty() && !longer && streamsCounted <= kMostStreams) {
      // A copy of the entry, because the pop and the additions further down would invalidate a
      // reference into the vector.
      auto [dictionary, depth] = resources.back();
      resources.pop_back();
      if (!dictionary.isDictionary() || depth > kDeepestResources) {
        continue;
      }
      for (char const* kind : {"/XObject", "/Pattern"}) {
        QPDFObjectHandle named = dictionary.getKey(kind);
        if (!named.isDictionary()) {
          continue;
        }
        for (std::string const& key : named.getKeys()) {
          QPDFObjectHandle item = named.getKey(key);
          // Shading patterns are plain dictionaries and are passed over here. The set of seen
          // objects also ends the walk when a form names itself in its own resources.
          if (!item.isStream() || (item.isIndirect() && !seen.insert(item.getObjGen()).second)) {
            continue;
          }
          QPDFObjectHandle itemDictionary = item.getDict();
          // Forms have the subtype /Form, and a pattern that is a stream has a /PatternType.
          // Images have neither, so their data does not count.
          bool const drawn = itemDictionary.getKey("/Subtype").isNameAndEquals("/Form") ||
                             itemDictionary.getKey("/PatternType").isInteger();
          if (drawn) {
            count(item);
            resources.emplace_back(itemDictionary.getKey("/Resources"), depth + 1);
          }
        }
      }
    }
  } catch (std::exception const&) {
  }
  return longer;
}

// Returns an empty string on success and a reason otherwise. The copy is emptied first and again
// after a failure, so a caller never sees half a page. An Object without an owner, such as a
// content operand, is refused because it belongs to no document.
std::string copyPage(Object const& page, std::function<bool(std::pair<int32_t, int32_t>)> const& known,
                     CopiedPage& copy) {
  copy = CopiedPage();
  Object::Impl const* impl = page.impl();
  if (impl == nullptr || !impl->owner) {
    return "no page";
  }
  try {
    PageCopier(known, copy).copy(impl->handle);
  } catch (std::exception const& failure) {
    copy = CopiedPage();
    std::string reason = failure.what();
    return reason.empty() ? std::string("the page cannot be copied") : reason;
  }
  return std::string();
}

// ---- Content streams ----

namespace {

// Passes qpdf's parser events to the caller's two functions. PDF writes operands before their
// operator, so "1 0 0 rg" gives three calls of operand and then one of op with "rg". The functions
// are held by reference and must outlive the parsing.
struct BridgedContentCallbacks : QPDFObjectHandle::ParserCallbacks {
  std::function<void(Object const&)> const& operand;
  std::function<bool(std::string const&)> const& op;

  BridgedContentCallbacks(std::function<void(Object const&)> const& operandCallback,
                          std::function<bool(std::string const&)> const& operatorCallback)
      : operand(operandCallback), op(operatorCallback) {}

  void handleObject(QPDFObjectHandle object) override {
    if (!object.isOperator()) {
      // Operands are made by the parser and belong to no file, so they carry no owner.
      operand(bridgedObject(nullptr, object));
      return;
    }
    if (!op(object.getOperatorValue())) {
      // Ends the parsing by an exception that qpdf's parser catches itself. A stop asked for by op
      // is therefore no failure, and parsePageContents returns an empty string for it.
      terminateParsing();
    }
  }

  void handleEOF() override {}
};

} // namespace

std::string parsePageContents(Object const& page, std::function<void(Object const&)> const& operand,
                              std::function<bool(std::string const&)> const& op) {
  Object::Impl const* impl = page.impl();
  if (impl == nullptr) {
    return "no page";
  }
  BridgedContentCallbacks callbacks(operand, op);
  try {
    QPDFPageObjectHelper(impl->handle).parseContents(&callbacks);
  } catch (std::exception const& failure) {
    std::string reason = failure.what();
    return reason.empty() ? std::string("the content cannot be read") : reason;
  }
  return std::string();
}

// ---- Documents ----

struct Document::Impl {
  std::shared_ptr<QPDF> pdf;
  std::vector<Object> pages;
};

namespace {

// qpdf reads the memory it is given lazily, as objects are asked for: the bytes live as long as
// the parser, which every object of the document holds.
struct ParsedBytes {
  std::string bytes;
  QPDF pdf;
};

std::shared_ptr<QPDF> parseBytes(char const* bytes, size_t size, std::string const& description) {
  auto parsed = std::make_shared<ParsedBytes>();
  // The copy is made in its final place and must not be changed afterwards, since the parser keeps
  // a pointer into it.
  parsed->bytes.assign(bytes, size);
  parsed->pdf.setSuppressWarnings(true);
  parsed->pdf.processMemoryFile(description.c_str(), parsed->bytes.data(), parsed->bytes.size());
  // The pointer returned leads to the parser but shares ownership of the whole ParsedBytes, so the
  // bytes live as long as any Object made with it.
  return std::shared_ptr<QPDF>(parsed, &parsed->pdf);
}

} // namespace

Document::Document(std::unique_ptr<Impl> impl) : _impl(std::move(impl)) {}
Document::~Document() = default;

// Gives either a document and an empty string, or null and the reason. The caller's bytes are
// copied, so they may be freed once this returns.
std::pair<std::shared_ptr<Document>, std::string> Document::open(char const* bytes, size_t size,
                                                                 std::string const& description) {
  auto impl = std::make_unique<Impl>();
  try {
    impl->pdf = parseBytes(bytes, size, description);
    // The check has to come before getAllPages, which walks the same tree. An exception during the
    // check counts as no fault here; if the document really cannot be read, getAllPages throws
    // next and supplies the reason.
    if (std::string fault = guardedPageTreeFault(*impl->pdf); !fault.empty()) {
      return {nullptr, fault};
    }
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(*impl->pdf).getAllPages()) {
      impl->pages.push_back(bridgedObject(impl->pdf, page.getObjectHandle()));
    }
  } catch (std::exception const& failure) {
    std::string reason = failure.what();
    return {nullptr, reason.empty() ? std::string("qpdf cannot read it") : reason};
  }
  return {std::make_shared<Document>(std::move(impl)), std::string()};
}

std::vector<Object> const& Document::pages() const { return _impl->pages; }

Object Document::catalog() const {
  try {
    return bridgedObject(_impl->pdf, _impl->pdf->getRoot());
  } catch (std::exception const&) {
    return Object();
  }
}

// Returns one entry per page in document order, so an index is a page number counted from 0. A
// page without a usable box keeps its entry with that box unset. Any failure gives an empty list
// rather than a short one, and treeFault is written only for a fault of the page tree.
std::vector<PageGeometry> readPageGeometry(char const* bytes, size_t size, std::string* treeFault) {
  std::vector<PageGeometry> result;
  try {
    // This parser reads the caller's bytes in place, without the copy parseBytes makes. That holds
    // because nothing that refers to them leaves the function.
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processMemoryFile("included PDF", bytes, size);
    if (std::string fault = guardedPageTreeFault(pdf); !fault.empty()) {
      if (treeFault != nullptr) {
        *treeFault = std::move(fault);
      }
      return result;
    }
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
      PageGeometry geometry;
      geometry.mediaBox = bridgedRectangle(page.getMediaBox());
      // Only a crop box the page has or inherits is reported; the media box is not put in its
      // place, so the caller can tell the two cases apart.
      geometry.cropBox = bridgedRectangle(page.getAttribute("/CropBox", false));
      QPDFObjectHandle rotate = page.getAttribute("/Rotate", false);
      if (rotate.isNumber()) {
        // The number is passed on as the file gives it, so it may be negative or above 360.
        geometry.rotate = rotate.getNumericValue();
      }
      result.push_back(std::move(geometry));
    }
  } catch (std::exception const&) {
    result.clear();
  }
  return result;
}

} // namespace hxt::coregraphics::qpdf

// The C linkage keeps the name unmangled, so that it can be looked up as a plain string, and the
// attribute exports it even from a module built with hidden symbols.
extern "C" __attribute__((visibility("default"))) hxt::coregraphics::qpdf::BridgeTable const*
zendri_qpdf_bridge_table() {
  using namespace hxt::coregraphics::qpdf;
  // The entries are matched to the table's members by position, so their order must follow
  // BridgeTable's declaration. The lambdas without captures convert to plain function pointers and
  // wrap member functions, which have no such pointer; static and free functions go in directly.
  // Being static, the table stays valid after the return.
  static BridgeTable const table{
      kBridgeTableVersion,
      [](Object const& o) { return o.kind(); },
      [](Object const& o) { return o.isOperator(); },
      [](Object const& o) { return o.integerValue(); },
      [](Object const& o) { return o.numberValue(); },
      [](Object const& o) { return o.booleanValue(); },
      [](Object const& o) { return o.name(); },
      [](Object const& o) { return o.stringBytes(); },
      [](Object const& o) { return o.stringUTF8(); },
      [](Object const& o) { return o.operatorName(); },
      [](Object const& o, std::string const& key) { return o.valueForKey(key); },
      [](Object const& o) { return o.keys(); },
      [](Object const& o) { return o.count(); },
      [](Object const& o, size_t index) { return o.at(index); },
      [](Object const& o) { return o.streamData(); },
      [](Object const& o) { return o.rectangle(); },
      [](Object const& o) { return o.objectKey(); },
      [](Object const& o, Object const& other) { return o.isSameObject(other); },
      &inheritedPageAttribute,
      &parsePageContents,
      &pageContentLongerThan,
      &copyPage,
      &pageTreeFault,
      &readPageGeometry,
      &mergeCairoPages,
      &Document::open,
      [](Document const& d) -> std::vector<Object> const& { return d.pages(); },
      [](Document const& d) { return d.catalog(); },
  };
  return &table;
}
