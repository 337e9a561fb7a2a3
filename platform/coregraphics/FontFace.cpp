// hxt::coregraphics::FontFace over FreeType and cairo-ft: loading faces under the library
// mutex, handing them to cairo with a release callback, and the two caches of faces.
#include "platform/coregraphics/FontFace.h"

#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_FONT_FORMATS_H

#include "platform/coregraphics/CairoInternals.h"

namespace hxt::coregraphics {

namespace {

// Guards the FreeType library object and every face's creation and destruction.
std::mutex& libraryMutex() {
  static std::mutex* mutex = new std::mutex;
  return *mutex;
}

// Made on first use under libraryMutex and never destroyed: faces may outlive any owner.
FT_Library _library() {
  static FT_Library library = nullptr;
  if (library == nullptr && FT_Init_FreeType(&library) != 0) {
    library = nullptr;
  }
  return library;
}

// What cairo's font face keeps alive: the FreeType face and the bytes it reads from.
struct FaceHolder {
  FT_Face face = nullptr;
  std::shared_ptr<hxc::Data const> bytes;
};

cairo_user_data_key_t const kFaceHolderKey{};

void releaseFaceHolder(void* pointer) {
  auto* holder = static_cast<FaceHolder*>(pointer);
  {
    std::lock_guard<std::mutex> lock(libraryMutex());
    FT_Done_Face(holder->face);
  }
  delete holder;
}

struct FaceSource {
  std::string path;                          // empty for bytes
  std::shared_ptr<hxc::Data const> bytes;    // null for a path
  uint32_t faceIndex = 0;
};

// Loads the face and reads what FontFace answers, all under the library mutex (the face is
// not shared yet).
FaceHolder* loadFace(FaceSource const& source, FontFace::Impl& impl) {
  std::lock_guard<std::mutex> lock(libraryMutex());
  FT_Library library = _library();
  if (library == nullptr) {
    return nullptr;
  }
  FT_Face face = nullptr;
  FT_Error status = 0;
  if (source.bytes) {
    status = FT_New_Memory_Face(library, source.bytes->ptr(), FT_Long(source.bytes->size()),
                                FT_Long(source.faceIndex), &face);
  } else {
    status = FT_New_Face(library, source.path.c_str(), FT_Long(source.faceIndex), &face);
  }
  if (status != 0 || face == nullptr) {
    return nullptr;
  }
  impl.glyphCount = face->num_glyphs > 0 ? uint32_t(face->num_glyphs) : 0;
  impl.unitsPerEm = face->units_per_EM;
  char const* name = FT_Get_Postscript_Name(face);
  impl.postScriptName = name != nullptr ? name : "";
  impl.bytes = source.bytes;
  impl.path = source.bytes ? std::string() : source.path;
  impl.faceIndex = source.faceIndex;
  char const* format = FT_Get_Font_Format(face);
  std::string_view const kind = format != nullptr ? format : "";
  if (kind == "Type 1") {
    impl.outlines = FontFace::Impl::Outlines::type1;
  } else if (FT_IS_SFNT(face) && (kind == "TrueType" || kind == "CFF")) {
    impl.outlines = FontFace::Impl::Outlines::sfnt;
  }
  return new FaceHolder{face, source.bytes};
}

std::shared_ptr<FontFace> makeFontFace(FaceSource const& source) {
  auto impl = std::make_unique<FontFace::Impl>();
  FaceHolder* holder = loadFace(source, *impl);
  if (holder == nullptr) {
    return nullptr;
  }
  // Outlines only: the platform never draws a font's embedded bitmap strikes.
  cairo_font_face_t* face = cairo_ft_font_face_create_for_ft_face(holder->face, FT_LOAD_NO_BITMAP);
  if (cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS ||
      cairo_font_face_set_user_data(face, &kFaceHolderKey, holder, releaseFaceHolder) !=
          CAIRO_STATUS_SUCCESS) {
    cairo_font_face_destroy(face);
    releaseFaceHolder(holder);
    return nullptr;
  }
  impl->face = face;
  return std::make_shared<FontFace>(std::move(impl));
}

struct FaceCaches {
  std::mutex mutex;
  std::map<std::pair<std::string, uint32_t>, std::shared_ptr<FontFace>> byPath;
  struct BytesEntry {
    std::weak_ptr<hxc::Data const> bytes;
    std::weak_ptr<FontFace> face;
  };
  std::map<std::pair<hxc::Data const*, uint32_t>, BytesEntry> byBytes;
};

FaceCaches& caches() {
  static FaceCaches* shared = new FaceCaches;
  return *shared;
}

std::string indexText(uint32_t faceIndex) { return std::to_string(faceIndex); }

} // namespace

FontFace::Impl::~Impl() {
  if (face != nullptr) {
    cairo_font_face_destroy(face);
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
  auto face = path.empty() ? nullptr : makeFontFace(FaceSource{path, nullptr, faceIndex});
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
  std::erase_if(shared.byBytes, [](auto const& entry) { return entry.second.face.expired(); });
  auto face = makeFontFace(FaceSource{std::string(), bytes, faceIndex});
  if (!face) {
    return {nullptr, failure()};
  }
  shared.byBytes[key] = FaceCaches::BytesEntry{bytes, face};
  return {face, nullptr};
}

uint32_t FontFace::glyphCount() const { return _impl->glyphCount; }
uint32_t FontFace::unitsPerEm() const { return _impl->unitsPerEm; }
std::string const& FontFace::postScriptName() const { return _impl->postScriptName; }

} // namespace hxt::coregraphics
