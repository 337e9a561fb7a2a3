// Hand-written expected binary forms of nodes, field by field: each field's bytes and the exact
// messages that reading and writing give when the input or the sink ends inside that field.
// Built from the stored format's field order, independently of the code under test.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace hxt::test {

// littleEndian() copies the host's own bytes, so the expected forms match the stored ones only
// where both orders agree. On any other host the build stops here.
static_assert(std::endian::native == std::endian::little, "the expected bytes are written little-endian");

// `readError` is expected when the input ends before the last of `bytes`, `writeError` when the
// sink takes fewer than all of them. Tests compare the texts exactly, so spelling and punctuation
// count.
struct FormField {
  std::vector<uint8_t> bytes;
  std::string readError;
  std::string writeError;
};

using FormLayout = std::vector<FormField>;

// The width of T is the width of the stored field, so integer callers name T outright:
// littleEndian<uint32_t>(9) gives 9, 0, 0, 0, while uint64_t would give eight bytes. memcpy needs
// T to be trivially copyable.
template <typename T>
std::vector<uint8_t> littleEndian(T value) {
  std::vector<uint8_t> bytes(sizeof(T));
  std::memcpy(bytes.data(), &value, sizeof(T));
  return bytes;
}

// Takes `first` by value so that it can grow and be returned. Code outside this namespace finds
// the operator through FormField, the vector's element type. The left operand's bytes come first.
inline FormLayout operator+(FormLayout first, FormLayout const& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

inline std::vector<uint8_t> bytesOf(FormLayout const& layout) {
  std::vector<uint8_t> bytes;
  for (auto const& field : layout) {
    bytes.insert(bytes.end(), field.bytes.begin(), field.bytes.end());
  }
  return bytes;
}

// The field that holds byte `offset`; empty fields hold none.
inline FormField const& fieldAtOffset(FormLayout const& layout, size_t offset) {
  // Each step makes `offset` relative to the next field. With a 4-byte id and an 8-byte width,
  // offset 5 passes the id, becomes 1 and lands in the width. An empty field fails `offset < 0`
  // and takes nothing off.
  for (auto const& field : layout) {
    if (offset < field.bytes.size()) {
      return field;
    }
    offset -= field.bytes.size();
  }
  // Static because a reference to it is returned. The other returned references point into
  // `layout`, which must therefore outlive them.
  static FormField const kPastTheEnd{{}, "(past the end)", "(past the end)"};
  return kPastTheEnd;
}

template <typename T>
FormLayout primitive(T value, std::string readError, std::string writeError) {
  return {FormField{littleEndian(value), std::move(readError), std::move(writeError)}};
}

// How an outer field reports a failure inside a nested form: the text over the nested message
// (chained), or the text alone (plain).
struct Wrap {
  std::string text;
  bool chained;
};

inline FormLayout wrapped(FormLayout inner, Wrap const& read, Wrap const& write) {
  // Only the texts change, so offsets into the layout stay the same. Wrapping from the inside out
  // puts the outermost text first, as in "Rect::initWithReader: unable to read size:
  // Size::initWithReader: unable to read width". A plain wrap drops whatever chain was built below
  // it.
  for (auto& field : inner) {
    field.readError = read.chained ? read.text + ": " + field.readError : read.text;
    field.writeError = write.chained ? write.text + ": " + field.writeError : write.text;
  }
  return inner;
}

inline FormLayout chained(FormLayout inner, std::string const& read, std::string const& write) {
  return wrapped(std::move(inner), {read, true}, {write, true});
}

// ---- Forms of the common library ----

inline FormLayout colourForm(double red, double green, double blue, double alpha) {
  // One flag byte and four doubles, 33 bytes in all; BadGotoTypeFailsTheWholePage counts on that
  // size.
  return primitive<uint8_t>(0, "Colour::initWithReader: failed to read draw from semantic",
                            "Colour::serialiseTo: failed to write drawFromSemantic") +
         primitive(red, "Colour::initWithReader: failed to read red",
                   "Colour::serialiseTo: failed to write red") +
         primitive(green, "Colour::initWithReader: failed to read green",
                   "Colour::serialiseTo: failed to write green") +
         primitive(blue, "Colour::initWithReader: failed to read blue",
                   "Colour::serialiseTo: failed to write blue") +
         primitive(alpha, "Colour::initWithReader: failed to read alpha",
                   "Colour::serialiseTo: failed to write alpha");
}

inline FormLayout pairForm(std::string const& type, char const* first, double a, char const* second,
                           double b) {
  return primitive(a, type + "::initWithReader: unable to read " + first,
                   type + "::serialiseTo: unable to write " + first) +
         primitive(b, type + "::initWithReader: unable to read " + second,
                   type + "::serialiseTo: unable to write " + second);
}

inline FormLayout sizeForm(double width, double height) {
  return pairForm("Size", "width", width, "height", height);
}

inline FormLayout pointForm(double x, double y) { return pairForm("Point", "x", x, "y", y); }

// Size first, then origin.
inline FormLayout rectForm(double x, double y, double width, double height) {
  // The arguments come origin first, the reverse of the bytes: rectForm(1, 2, 10, 6) stores 10, 6,
  // 1, 2.
  return chained(sizeForm(width, height), "Rect::initWithReader: unable to read size",
                 "Rect::serialiseTo: unable to write size") +
         chained(pointForm(x, y), "Rect::initWithReader: unable to read point",
                 "Rect::serialiseTo: unable to write point");
}

inline FormLayout dataForm(std::string const& bytes) {
  FormLayout layout = primitive<uint64_t>(bytes.size(), "Data::initWithReader: unable to read length",
                                          "Data::serialiseTo: unable to write length");
  // The bytes follow with no terminator, so "sec:1" takes 8 + 5 bytes. For an empty string this
  // field is empty, and fieldAtOffset() can never pick its texts.
  layout.push_back(FormField{std::vector<uint8_t>(bytes.begin(), bytes.end()),
                             "Data::initWithReader: unable to read data",
                             "Data::serialiseTo: unable to write data"});
  return layout;
}

// ---- Font identities ----

inline FormLayout backendFontForm(std::string const& name, std::string const& path, double size,
                                  int32_t variant) {
  // The stored order starts with the size, not the name, and the 32-bit variant is widened to
  // eight bytes.
  return primitive(size, "BackendFontIdentifier::restoreFrom: unable to read pointSize",
                   "BackendFontIdentifier::serialiseTo: unable to write pointSize") +
         chained(dataForm(name), "BackendFontIdentifier::restoreFrom: unable to read font name",
                 "BackendFontIdentifier::serialiseTo: unable to write font name") +
         chained(dataForm(path), "BackendFontIdentifier::restoreFrom: unable to read font path",
                 "BackendFontIdentifier::serialiseTo: unable to write font path") +
         primitive<int64_t>(variant,
                            "BackendFontIdentifier::restoreFrom: unable to sdeerialise the font variant",
                            "BackendFontIdentifier::serialiseTo: unable to serialise the font variant");
}

// Fixes an empty path and variant 0, so a node compared with this form must be given the same.
inline FormLayout outputFontIdForm(uint32_t fontNamespace, std::string const& name, double size) {
  return primitive(fontNamespace, "OutputFontId::initWithReader: unable to read font namespace",
                   "OutputFontId::serialiseTo: unable to write font namespace") +
         chained(backendFontForm(name, "", size, 0),
                 "OutputFontId::restoreFrom: unable to read the font id",
                 "OutputFontId::serialiseTo: unable to write the font id");
}

// ---- Nodes ----

inline FormLayout nodeForm(uint32_t id, FormLayout body) {
  return primitive(id, "Could not read serialisationid", "unable to write serialisation id to writer") +
         body;
}

// A box body: the count, then each child, whose failures the box reports as its own.
inline FormLayout boxBody(std::vector<FormLayout> const& children) {
  FormLayout layout = primitive<uint64_t>(children.size(), "VBox::initWithReader: unable to read node count",
                                          "VBox::serialiseNodeTo: unable to write node count");
  for (auto const& child : children) {
    // Reading chains the child's text, writing does not: a sink that fails inside a grandchild
    // yields just the outer box's text, while the read text names each level.
    layout = layout + wrapped(child, {"VBox::initWithReader: unable to read node", true},
                              {"VBox::serialiseNodeTo: unable to write node", false});
  }
  return layout;
}

} // namespace hxt::test
