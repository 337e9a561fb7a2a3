// hxc::Point, hxc::Size and hxc::Rect in doubles, with their binary and JSON forms, the
// border-edge flags and the fitting helpers of the interface.
//
// Plain values without virtual operations or shared state: copy them freely, any thread may
// use its own copies. Units are the caller's (PostScript points for pages, screen points in
// the interface). Geometry never fails: divisions by zero follow IEEE 754.
#pragma once

#include <cstdint>
#include <memory>

#include "common/core/BaseError.h"

namespace hxc {

class JSONObject;
class Reader;
class String;
class Writer;

// Edges of a rectangle along which the interface draws a view's border.
enum class EBorderComponents : uint32_t {
  None = 0,
  MaxYEdge = 2,  // the edge at the largest y
  MinYEdge = 4,  // the edge at the smallest y
  MinXEdge = 8,  // the edge at the smallest x
  MaxXEdge = 16, // the edge at the largest x
  All = 30,
};

constexpr EBorderComponents operator|(EBorderComponents a, EBorderComponents b) {
  return static_cast<EBorderComponents>(static_cast<uint32_t>(a) | static_cast<uint32_t>(b));
}
constexpr EBorderComponents operator&(EBorderComponents a, EBorderComponents b) {
  return static_cast<EBorderComponents>(static_cast<uint32_t>(a) & static_cast<uint32_t>(b));
}

// Binary form: x then y, 16 bytes. JSON form: {"x", "y"} as Double numbers.
class Point {
public:
  constexpr Point() = default;
  constexpr Point(double xValue, double yValue) : x(xValue), y(yValue) {}

  constexpr bool operator==(Point const&) const = default;

  [[nodiscard]] double distanceTo(Point const& other) const;

  [[nodiscard]] std::shared_ptr<BaseError<>> serialiseTo(Writer& writer) const;
  // Reads straight into the fields: a failure leaves the fields before it read.
  [[nodiscard]] std::shared_ptr<BaseError<>> initWithReader(Reader& reader);
  [[nodiscard]] std::shared_ptr<JSONObject> jsonRepresentation() const;
  // Reads "x", then "y" (integers accepted), each stored right after its look-up, a failed one
  // as 0; fields after a failure keep their values.
  [[nodiscard]] std::shared_ptr<BaseError<>> initWithJSONRepresentation(std::shared_ptr<JSONObject> const& json);

  double x = 0.0;
  double y = 0.0;
};

// Binary form: width then height, 16 bytes. No JSON form.
class Size {
public:
  constexpr Size() = default;
  constexpr Size(double widthValue, double heightValue) : width(widthValue), height(heightValue) {}

  constexpr bool operator==(Size const&) const = default;

  [[nodiscard]] std::shared_ptr<BaseError<>> serialiseTo(Writer& writer) const;
  [[nodiscard]] std::shared_ptr<BaseError<>> initWithReader(Reader& reader);

  double width = 0.0;
  double height = 0.0;
};

// Width and height may be negative; the extremes then come from both corners. Binary form: the
// size, then the origin (the reverse of the fields), 32 bytes. JSON form: {"x", "y", "w", "h"}.
class Rect {
public:
  constexpr Rect() = default;
  constexpr Rect(Point originValue, Size sizeValue) : origin(originValue), size(sizeValue) {}
  constexpr Rect(double x, double y, double width, double height) : origin(x, y), size(width, height) {}

  // An A4 page in PostScript points at the origin: 595.276 by 841.89.
  static constexpr Rect a4MediaBox() { return Rect(0.0, 0.0, 595.276, 841.89); }

  [[nodiscard]] double minx() const;
  [[nodiscard]] double maxx() const;
  [[nodiscard]] double miny() const;
  [[nodiscard]] double maxy() const;
  [[nodiscard]] Point centre() const;
  // The edges belong to the rectangle.
  [[nodiscard]] bool containsPoint(Point const& point) const;
  // All four fields multiplied by the factor.
  [[nodiscard]] Rect scaled(double factor) const;

  // Field by field as doubles, so a NaN field makes two rectangles unequal.
  bool operator==(Rect const& other) const;
  bool operator!=(Rect const& other) const { return !(*this == other); }

  [[nodiscard]] std::shared_ptr<BaseError<>> serialiseTo(Writer& writer) const;
  [[nodiscard]] std::shared_ptr<BaseError<>> initWithReader(Reader& reader);
  [[nodiscard]] std::shared_ptr<JSONObject> jsonRepresentation() const;
  // Reads "x" and "y" and stores the origin once both are read, then "w" and "h" and stores the
  // size once both are read; a failure leaves the pair it belongs to unchanged.
  [[nodiscard]] std::shared_ptr<BaseError<>> initWithJSONRepresentation(std::shared_ptr<JSONObject> const& json);

  Point origin;
  Size size;
};

// The size scaled down (never up) to fit the bounds, keeping its aspect ratio.
[[nodiscard]] Size SizeForProportionalScalingInto(Size const& size, Size const& bounds);
// A rectangle of the given size centred on the given rectangle.
[[nodiscard]] Rect CentredRectWithinRect(Size const& size, Rect const& rect);
// The rectangle that the platform's text form "{{x, y}, {w, h}}" describes, read as the platform
// reads it: the first four numbers in order are x, y, width and height; missing ones are 0.
// Used to migrate window frames that older workspace files stored in that form.
[[nodiscard]] Rect RectFromString(String const& text);

} // namespace hxc
