// hxt::HXTexConfig: the description of one engine (file access, extension primitives, format,
// character mode) that hxt::Tex::create builds an engine from; and the names of the engine's
// own dynamic parameters.
//
// A plain record passed by constant reference; every receiver copies what it keeps. Copies
// share the command objects and the format bytes, so copying is cheap. No thread affinity.
#pragma once

#include <chrono>
#include <memory>
#include <vector>

#include "common/core/String.h"

namespace hxc {
class Data;
} // namespace hxc

namespace hxt {

class ExpandingCommand;
class FileAccessSet;
class ReadonlyCommand;

// Names of the dynamic parameters every engine defines after the configuration's own (so that,
// with empty configuration lists, they get dimension codes 21 and 22 and integer codes 55 to 57,
// which format files record). Plain texts rather than String objects, so that they can be used
// during static initialisation.
inline constexpr char kPageWidthDimension[] = "pdfpagewidth";
inline constexpr char kPageHeightDimension[] = "pdfpageheight";
inline constexpr char kSynctexParameter[] = "synctex";
inline constexpr char kZdtReadEncoding[] = "ZendriTeXFileEncoding";
inline constexpr char kSuppressFontNotFoundError[] = "suppressfontnotfounderror";

struct HXTexConfig {
  // Extra primitives. The engine joins each list with its built-in entries and numbers the
  // result; a joined list longer than its limit (19 convert commands, 20 read-only commands,
  // 19 dimension names, 19 integer names) makes the engine's creation fail. The application
  // leaves all four empty.
  struct Extensions {
    // Expandable commands that read general texts and expand to text (TeX's convert codes).
    std::vector<std::shared_ptr<ExpandingCommand>> convertCommands;
    // Read-only integer or dimension commands (TeX's last_item codes).
    std::vector<std::shared_ptr<ReadonlyCommand>> readonlyCommands;
    // New primitives that behave like \hsize.
    std::vector<hxc::String> dimensionNames;
    // New primitives that behave like \tolerance.
    std::vector<hxc::String> integerParameterNames;
  };

  // Search paths, font managers and drawing context; handed on to every result.
  std::shared_ptr<FileAccessSet> fileAccessSet;
  Extensions extensions;
  // The whole format file, loaded at the start of every run without a starting state. Null: the
  // engine runs in initex mode, starting from the primitives alone, and can \dump.
  std::shared_ptr<hxc::Data> format;
  // Character codes 0 to 65535 instead of 0 to 255; fixed for the engine's life.
  bool unicodeMode = false;
  // After a run, the engine releases its idle memory (Tex::releaseIdleMemory) once no other run
  // has begun for this long, so that an engine whose window nobody types in holds little; zero:
  // only when asked.
  std::chrono::milliseconds releaseIdleMemoryAfter{0};
  // What the refusal of an EPS image tells the user to do instead: the way of typesetting that
  // reads them where this engine runs ("Please typeset with ..."). Empty: the Cloud Typesetters.
  hxc::String epsAdvice;
};

} // namespace hxt
