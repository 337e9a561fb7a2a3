// hxt::coregraphics::FontFace over the shared FreeType faces and cairo-ft: what a face answers,
// read from the font file's one parsed face; cairo's own face, made on the first drawing through
// cairo; and the two caches of faces.
#include "platform/coregraphics/FontFace.h"

#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include "platform/coregraphics/CairoInternals.h"

namespace hxt::coregraphics {

namespace {

namespace freetype = coretext::freetype;

// What cairo's font face keeps alive: the FreeType face of its own and the bytes it reads.
struct FaceHolder {
  FT_Face face = nullptr;
  std::shared_ptr<hxc::Data const> bytes;
};

// Cairo finds user data by the address of its key, so the contents of this object are never read;
// it only has to exist once and outlive the faces.
cairo_user_data_key_t const kFaceHolderKey{};

// Runs when cairo drops the last reference to its face, or by hand when cairoFace fails part way.
// The FreeType face must be closed before the holder is deleted, because it reads from the bytes
// the holder keeps alive.
void releaseFaceHolder(void* pointer) {
  auto* holder = static_cast<FaceHolder*>(pointer);
  freetype::closeFace(holder->face);
  delete holder;
}

// The whole file, or null when it cannot be read.
std::shared_ptr<hxc::Data const> readFontFile(std::string const& path) {
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  // The file was opened at its end, so the position is its size. A file that did not open gives -1
  // and an empty one 0, and both are answered with null.
  std::streamoff const size = file ? std::streamoff(file.tellg()) : std::streamoff(-1);
  if (size <= 0) {
    return nullptr;
  }
  auto bytes = std::make_shared<hxc::Data>(nullptr, uint64_t(size));
  file.seekg(0);
  if (!file.read(reinterpret_cast<char*>(bytes->ptr()), size)) {
    return nullptr;
  }
  return bytes;
}

// Copies the face's facts into the Impl once, so that the getters later read plain fields and
// never touch the shared FreeType face or its lock.
std::shared_ptr<FontFace> makeFontFace(std::shared_ptr<hxc::Data const> const& bytes, std::string const& path,
                                       uint32_t faceIndex) {
  std::shared_ptr<freetype::SharedFace> shared = freetype::SharedFace::of(bytes, faceIndex);
  if (!shared) {
    return nullptr;
  }
  auto impl = std::make_unique<FontFace::Impl>();
  impl->glyphCount = shared->glyphCount();
  impl->unitsPerEm = shared->unitsPerEm();
  impl->postScriptName = shared->postScriptName();
  impl->bytes = shared->bytes();
  impl->path = path;
  impl->faceIndex = faceIndex;
  std::string const& kind = shared->format();
  // Any other combination, such as CFF outlines outside an sfnt wrapper, keeps the default value
  // of outlines.
  if (kind == "Type 1") {
    impl->outlines = FontFace::Impl::Outlines::type1;
  } else if (shared->isSfnt() && (kind == "TrueType" || kind == "CFF")) {
    impl->outlines = FontFace::Impl::Outlines::sfnt;
  }
  impl->shared = std::move(shared);
  return std::make_shared<FontFace>(std::move(impl));
}

struct FaceCaches {
  // Held during the whole load as well as the lookup, so two threads asking for the same face
  // cannot both make one.
  std::mutex mutex;
  std::map<std::pair<std::string, uint32_t>, std::shared_ptr<FontFace>> byPath;
  // Both pointers are weak, so this cache keeps neither the bytes nor the face alive; byPath, in
  // contrast, owns its faces.
  struct BytesEntry {
    std::weak_ptr<hxc::Data const> bytes;
    std::weak_ptr<FontFace> face;
  };
  std::map<std::pair<hxc::Data const*, uint32_t>, BytesEntry> byBytes;
};

FaceCaches& caches() {
  // Never deleted, so faces can still be used while other static objects are destroyed at exit.
  static FaceCaches* shared = new FaceCaches;
  return *shared;
}

std::string indexText(uint32_t faceIndex) { return std::to_string(faceIndex); }

} // namespace

cairo_font_face_t* FontFace::Impl::cairoFace() const {
  // A failure is final: the lambda returns normally, call_once counts it as done, and later calls
  // answer null without trying again. The pointer returned is borrowed from this Impl.
  std::call_once(_cairoMade, [this] {
    auto* holder = new FaceHolder{freetype::openFace(*bytes, faceIndex), bytes};
    if (holder->face == nullptr) {
      delete holder;
      return;
    }
    // Outlines only: the platform never draws a font's embedded bitmap strikes.
    cairo_font_face_t* face = cairo_ft_font_face_create_for_ft_face(holder->face, FT_LOAD_NO_BITMAP);
    // Until the user data is attached cairo does not know the holder, so on either failure it is
    // released here, after the cairo face that draws on it.
    if (cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS ||
        cairo_font_face_set_user_data(face, &kFaceHolderKey, holder, releaseFaceHolder) != CAIRO_STATUS_SUCCESS) {
      cairo_font_face_destroy(face);
      releaseFaceHolder(holder);
      return;
    }
    _cairoFace = face;
  });
  return _cairoFace;
}

FontFace::Impl::~Impl() {
  // Gives up this Impl's own reference; a PDF surface may hold others, and the holder goes with
  // the last.
  if (_cairoFace != nullptr) {
    cairo_font_face_destroy(_cairoFace);
  }
}

FontFace::FontFace(std::unique_ptr<Impl> impl) : _impl(std::move(impl)) {}
FontFace::~FontFace() = default;

std::pair<std::shared_ptr<FontFace>, std::shared_ptr<hxc::BaseError<>>> FontFace::createWithFile(
    std::string const& path, uint32_t faceIndex) {
  FaceCaches& shared = caches();
  std::lock_guard<std::mutex> lock(shared.mutex);
  auto const key = std::make_pair(path, faceIndex);
  auto found = shared.byPath.find(key);
  if (found != shared.byPath.end()) {
    return {found->second, nullptr};
  }
  // A failed load is not remembered, so a file that appears later can still be loaded by a new
  // call.
  auto face = path.empty() ? nullptr : makeFontFace(readFontFile(path), path, faceIndex);
  if (!face) {
    return {nullptr, hxc::makeError(hxc::String("FontFace::createWithFile: cannot load face ") +
                                    hxc::String(indexText(faceIndex)) + hxc::String(" of ") +
                                    hxc::String(path))};
  }
  shared.byPath.emplace(key, face);
  return {face, nullptr};
}

std::pair<std::shared_ptr<FontFace>, std::shared_ptr<hxc::BaseError<>>> FontFace::createWithData(
    std::shared_ptr<hxc::Data const> bytes, uint32_t faceIndex) {
  auto failure = [faceIndex]() {
    return hxc::makeError(hxc::String("FontFace::createWithData: cannot load face ") +
                          hxc::String(indexText(faceIndex)) + hxc::String(" of the bytes"));
  };
  if (!bytes || bytes->size() == 0) {
    return {nullptr, failure()};
  }
  FaceCaches& shared = caches();
  std::lock_guard<std::mutex> lock(shared.mutex);
  auto const key = std::make_pair(bytes.get(), faceIndex);
  auto found = shared.byBytes.find(key);
  if (found != shared.byBytes.end()) {
    // The address alone could belong to a new bytes object made after the old one died.
    auto face = found->second.face.lock();
    if (face && found->second.bytes.lock() == bytes) {
      return {face, nullptr};
    }
  }
  // Entries with dead faces are swept on a miss, which keeps the map from growing with every bytes
  // object ever used.
  std::erase_if(shared.byBytes, [](auto const& entry) { return entry.second.face.expired(); });
  auto face = makeFontFace(bytes, std::string(), faceIndex);
  if (!face) {
    return {nullptr, failure()};
  }
  // Assignment rather than emplace, since an entry for a reused address may still be there and has
  // to be replaced.
  shared.byBytes[key] = FaceCaches::BytesEntry{bytes, face};
  return {face, nullptr};
}

uint32_t FontFace::glyphCount() const { return _impl->glyphCount; }
uint32_t FontFace::unitsPerEm() const { return _impl->unitsPerEm; }
std::string const& FontFace::postScriptName() const { return _impl->postScriptName; }

} // namespace hxt::coregraphics
