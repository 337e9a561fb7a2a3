// HarfBuzz, loaded on first use rather than linked: the functions the native fonts' shaping
// calls, each defined here under HarfBuzz's own name and passed on to the library, which is
// opened by its run-time name the first time one of them is called and stays loaded for the
// rest of the process.
//
// Only documents in OpenType or TrueType fonts are shaped, and HarfBuzz brings GLib, Graphite
// and PCRE2 into every process that links it, whose mapping, relocation and start-up code each
// start of the command-line tools would otherwise pay. Programs that also link HarfBuzz (the
// tests and benchmarks) get the same functions either way: the library opened here is then the
// one already loaded.
//
// Without the library nothing is made (no blob, face, font or buffer: a font then has no glyphs
// to shape with and is measured without shaping), and the calls on nothing do nothing.
//
// Threads: any thread; each function is looked up once (a function-local static).
#include <cstdint>

#include <dlfcn.h>

#include <hb-ot.h>
#include <hb.h>

namespace {

void* harfBuzzLibraryHandle() {
  static void* const handle = ::dlopen("libharfbuzz.so.0", RTLD_NOW | RTLD_LOCAL);
  return handle;
}

template <typename Function> Function harfBuzzLibraryFunction(char const* name) {
  void* const handle = harfBuzzLibraryHandle();
  return handle ? reinterpret_cast<Function>(::dlsym(handle, name)) : nullptr;
}

} // namespace

extern "C" {

hb_blob_t* hb_blob_create(char const* data, unsigned int length, hb_memory_mode_t mode, void* userData,
                          hb_destroy_func_t destroy) {
  static auto const real = harfBuzzLibraryFunction<decltype(&hb_blob_create)>("hb_blob_create");
  if (!real) {
    if (destroy) {
      destroy(userData); // as HarfBuzz does when it cannot make the blob
    }
    return nullptr;
  }
  return real(data, length, mode, userData, destroy);
}

void hb_blob_destroy(hb_blob_t* blob) {
  static auto const real = harfBuzzLibraryFunction<decltype(&hb_blob_destroy)>("hb_blob_destroy");
  if (real) {
    real(blob);
  }
}

hb_face_t* hb_face_create(hb_blob_t* blob, unsigned int index) {
  static auto const real = harfBuzzLibraryFunction<decltype(&hb_face_create)>("hb_face_create");
  return real ? real(blob, index) : nullptr;
}

void hb_face_destroy(hb_face_t* face) {
  static auto const real = harfBuzzLibraryFunction<decltype(&hb_face_destroy)>("hb_face_destroy");
  if (real) {
    real(face);
  }
}

unsigned int hb_face_get_glyph_count(hb_face_t const* face) {
  static auto const real = harfBuzzLibraryFunction<decltype(&hb_face_get_glyph_count)>("hb_face_get_glyph_count");
  return real ? real(face) : 0;
}

hb_font_t* hb_font_create(hb_face_t* face) {
  static auto const real = harfBuzzLibraryFunction<decltype(&hb_font_create)>("hb_font_create");
  return real ? real(face) : nullptr;
}

void hb_font_destroy(hb_font_t* font) {
  static auto const real = harfBuzzLibraryFunction<decltype(&hb_font_destroy)>("hb_font_destroy");
  if (real) {
    real(font);
  }
}

void hb_font_make_immutable(hb_font_t* font) {
  static auto const real = harfBuzzLibraryFunction<decltype(&hb_font_make_immutable)>("hb_font_make_immutable");
  if (real) {
    real(font);
  }
}

void hb_font_set_scale(hb_font_t* font, int xScale, int yScale) {
  static auto const real = harfBuzzLibraryFunction<decltype(&hb_font_set_scale)>("hb_font_set_scale");
  if (real) {
    real(font, xScale, yScale);
  }
}

hb_bool_t hb_feature_from_string(char const* text, int length, hb_feature_t* feature) {
  static auto const real = harfBuzzLibraryFunction<decltype(&hb_feature_from_string)>("hb_feature_from_string");
  return real ? real(text, length, feature) : 0;
}

hb_buffer_t* hb_buffer_create(void) {
  static auto const real = harfBuzzLibraryFunction<decltype(&hb_buffer_create)>("hb_buffer_create");
  return real ? real() : nullptr;
}

void hb_buffer_destroy(hb_buffer_t* buffer) {
  static auto const real = harfBuzzLibraryFunction<decltype(&hb_buffer_destroy)>("hb_buffer_destroy");
  if (real) {
    real(buffer);
  }
}

void hb_buffer_add_utf32(hb_buffer_t* buffer, uint32_t const* text, int textLength, unsigned int itemOffset,
                         int itemLength) {
  static auto const real = harfBuzzLibraryFunction<decltype(&hb_buffer_add_utf32)>("hb_buffer_add_utf32");
  if (real) {
    real(buffer, text, textLength, itemOffset, itemLength);
  }
}

void hb_buffer_guess_segment_properties(hb_buffer_t* buffer) {
  static auto const real =
      harfBuzzLibraryFunction<decltype(&hb_buffer_guess_segment_properties)>("hb_buffer_guess_segment_properties");
  if (real) {
    real(buffer);
  }
}

hb_glyph_info_t* hb_buffer_get_glyph_infos(hb_buffer_t* buffer, unsigned int* length) {
  static auto const real =
      harfBuzzLibraryFunction<decltype(&hb_buffer_get_glyph_infos)>("hb_buffer_get_glyph_infos");
  if (!real) {
    if (length) {
      *length = 0;
    }
    return nullptr;
  }
  return real(buffer, length);
}

hb_glyph_position_t* hb_buffer_get_glyph_positions(hb_buffer_t* buffer, unsigned int* length) {
  static auto const real =
      harfBuzzLibraryFunction<decltype(&hb_buffer_get_glyph_positions)>("hb_buffer_get_glyph_positions");
  if (!real) {
    if (length) {
      *length = 0;
    }
    return nullptr;
  }
  return real(buffer, length);
}

void hb_shape(hb_font_t* font, hb_buffer_t* buffer, hb_feature_t const* features, unsigned int featureCount) {
  static auto const real = harfBuzzLibraryFunction<decltype(&hb_shape)>("hb_shape");
  if (real) {
    real(font, buffer, features, featureCount);
  }
}

hb_face_t* hb_font_get_face(hb_font_t* font) {
  static auto const real = harfBuzzLibraryFunction<decltype(&hb_font_get_face)>("hb_font_get_face");
  return real ? real(font) : nullptr;
}

// The layout lists' getters answer an empty list without the library.
unsigned int hb_ot_layout_table_get_script_tags(hb_face_t* face, hb_tag_t table, unsigned int start,
                                                unsigned int* count, hb_tag_t* tags) {
  static auto const real =
      harfBuzzLibraryFunction<decltype(&hb_ot_layout_table_get_script_tags)>("hb_ot_layout_table_get_script_tags");
  if (!real) {
    if (count) {
      *count = 0;
    }
    return 0;
  }
  return real(face, table, start, count, tags);
}

unsigned int hb_ot_layout_script_get_language_tags(hb_face_t* face, hb_tag_t table, unsigned int script,
                                                   unsigned int start, unsigned int* count, hb_tag_t* tags) {
  static auto const real = harfBuzzLibraryFunction<decltype(&hb_ot_layout_script_get_language_tags)>(
      "hb_ot_layout_script_get_language_tags");
  if (!real) {
    if (count) {
      *count = 0;
    }
    return 0;
  }
  return real(face, table, script, start, count, tags);
}

unsigned int hb_ot_layout_language_get_feature_tags(hb_face_t* face, hb_tag_t table, unsigned int script,
                                                    unsigned int language, unsigned int start,
                                                    unsigned int* count, hb_tag_t* tags) {
  static auto const real = harfBuzzLibraryFunction<decltype(&hb_ot_layout_language_get_feature_tags)>(
      "hb_ot_layout_language_get_feature_tags");
  if (!real) {
    if (count) {
      *count = 0;
    }
    return 0;
  }
  return real(face, table, script, language, start, count, tags);
}

} // extern "C"
