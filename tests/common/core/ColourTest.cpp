// Tests of hxc::Colour: construction, hex parsing, packing, ordering, semantic resolution,
// the binary form and the thread-safe installation of the resolver.
#include "common/core/Colour.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/core/Reader.h"
#include "common/core/String.h"
#include "common/core/Writer.h"
#include "tests/common/TestSupport.h"

namespace {

using hxc::test::LimitedWriter;

using Components = std::array<double, 4>;

// Reads through the accessors rather than stored fields, so a semantic colour yields its resolved
// components. The arrays compare with exact double equality, so a NaN component would never match.
Components componentsOf(hxc::Colour const& colour) {
  return {colour.red(), colour.green(), colour.blue(), colour.alpha()};
}

// Answers with settable colours and tracks calls that are still running.
class FakeResolver : public hxc::SemanticColourResolver {
public:
  FakeResolver(hxc::Colour background, hxc::Colour foreground)
      : background(background), foreground(foreground) {}
  // The two colour fields are read without a lock, so a test may change them only while no other
  // thread is resolving.
  hxc::Colour resolveSemanticColour(hxc::SemanticColour colour) const override {
    // Raised before the answer is built and lowered after the copy is made, so a count of zero
    // means no thread is reading this object's colours.
    ++active;
    ++calls;
    // Every role except BasicBackground gets the foreground, including values outside the
    // enumeration.
    hxc::Colour answer =
        colour == hxc::SemanticColour::BasicBackground ? background : foreground;
    --active;
    return answer;
  }
  hxc::Colour background;
  hxc::Colour foreground;
  // Mutable because the resolving method is const, and atomic because several reader threads enter
  // it at once.
  mutable std::atomic<int> active{0};
  mutable std::atomic<long> calls{0};
};

// Installs a resolver for the scope of one test and always uninstalls it.
class ResolverScope {
public:
  // Only a raw pointer is handed over. Declare the resolver before its scope, so that reverse
  // destruction order uninstalls it while it still exists.
  explicit ResolverScope(hxc::SemanticColourResolver* resolver) {
    hxc::Colour::setSemanticResolver(resolver);
  }
  // Goes back to having no resolver, not to one that was installed earlier, so these scopes do not
  // nest.
  ~ResolverScope() { hxc::Colour::setSemanticResolver(nullptr); }
};

TEST(Colour, HasDocumentedComponentsWhenConstructed) {
  struct Case {
    hxc::Colour colour;
    Components expected;
  };
  // A single argument is a grey level. Alpha is 1 unless given, except for the default
  // constructor, which gives transparent black.
  Case const cases[] = {
      {hxc::Colour(), {0, 0, 0, 0}},
      {hxc::Colour(0.5), {0.5, 0.5, 0.5, 1}},
      {hxc::Colour(0.1, 0.2, 0.3), {0.1, 0.2, 0.3, 1}},
      {hxc::Colour(0.1, 0.2, 0.3, 0.4), {0.1, 0.2, 0.3, 0.4}},
      {hxc::Colour::black(), {0, 0, 0, 1}},
      // Stored unchanged outside 0..1.
      {hxc::Colour(-1, 2, 0, 3), {-1, 2, 0, 3}},
  };
  for (auto const& c : cases) {
    EXPECT_EQ(componentsOf(c.colour), c.expected);
    EXPECT_FALSE(c.colour.drawFromSemantic());
  }
}

TEST(Colour, ParsesHexDigitsOrReportsWhyNot) {
  struct Case {
    char const* text;
    Components expected; // transparent black on failure
    char const* error;   // null on success
  };
  // The pair 80 in hex is 128, and a pair is scaled by 255, so it lands slightly above one half.
  double const half = 128.0 / 255.0;
  // Six digits imply alpha 1, while eight take the last pair as alpha. Outer whitespace is
  // dropped, Unicode separators included, but inner spaces count: "ff 80 00" has 8 characters,
  // passes the length check and fails on its characters. Length is counted in characters, not
  // UTF-8 bytes: the row with the accented letter has 6 characters in 7 bytes and is still
  // reported for bad characters.
  Case const cases[] = {
      {"FF8000", {1, half, 0, 1}, nullptr},
      {" ff800080\n", {1, half, 0, half}, nullptr},
      {"\u2029\t00Ff0a\u0085", {0, 1, 10.0 / 255.0, 1}, nullptr},
      {"#FF8000", {0, 0, 0, 0}, "Colour::parseHexColour: wrong length string"},
      {"0xFF8000", {0, 0, 0, 0}, "Colour::parseHexColour: bad chars in hex string"},
      {"ff80zz", {0, 0, 0, 0}, "Colour::parseHexColour: bad chars in hex string"},
      {"ff80\u00e90", {0, 0, 0, 0}, "Colour::parseHexColour: bad chars in hex string"},
      {"fff", {0, 0, 0, 0}, "Colour::parseHexColour: wrong length string"},
      {"", {0, 0, 0, 0}, "Colour::parseHexColour: wrong length string"},
      {"ff 80 00", {0, 0, 0, 0}, "Colour::parseHexColour: bad chars in hex string"},
  };
  for (auto const& c : cases) {
    auto [colour, error] = hxc::Colour::parseHexColour(hxc::String(c.text));
    EXPECT_EQ(componentsOf(colour), c.expected) << c.text;
    EXPECT_FALSE(colour.drawFromSemantic());
    if (c.error == nullptr) {
      EXPECT_EQ(error, nullptr) << c.text;
    } else {
      // Must be an assertion that stops the test, because the next line dereferences the error.
      ASSERT_NE(error, nullptr) << c.text;
      EXPECT_EQ(error->message.getStdString(), c.error) << c.text;
    }
  }
}

TEST(Colour, PacksRgbaRoundingHalvesAwayFromZeroAndKeepingLowBits) {
  struct Case {
    hxc::Colour colour;
    uint32_t expected;
  };
  double const nan = std::numeric_limits<double>::quiet_NaN();
  double const inf = std::numeric_limits<double>::infinity();
  // Red fills the top byte and alpha the lowest. In the second row 0.2 * 255 = 51, which is 0x33.
  // An out-of-range component wraps within its own byte and does not spill into its neighbour.
  // NaN, the infinities and 1e300 each give a zero byte.
  Case const cases[] = {
      {hxc::Colour(1, 0.5, 0, 1), 0xFF8000FFu},        // 127.5 rounds up
      {hxc::Colour(0.2, 0.4, 0.6, 0.8), 0x336699CCu},  // exact
      {hxc::Colour(2, -1.0 / 255.0, 0, 0), 0xFEFF0000u}, // 510 -> 0xFE, -1 -> 0xFF
      {hxc::Colour(nan, inf, -inf, 1e300), 0x00000000u},
  };
  for (auto const& c : cases) {
    EXPECT_EQ(c.colour.rgba(), c.expected) << std::hex << c.expected;
  }
}

TEST(Colour, OrdersByComponentsWhenOnlyAlphaDiffers) {
  hxc::Colour const faint(0.3, 0.3, 0.3, 0.2);
  hxc::Colour const solid(0.3, 0.3, 0.3, 0.9);
  EXPECT_NE(faint, solid);
  // Red, green and blue tie here, so alpha decides the order.
  EXPECT_LT(faint, solid);
  EXPECT_FALSE(solid < faint);
  EXPECT_FALSE(solid < solid);
  EXPECT_EQ(hxc::Colour(0.3, 0.3, 0.3, 0.2), faint);
  // Components compare in order with red first: 0.1 against 0.2 settles it, although the left
  // colour is larger in all the others.
  EXPECT_LT(hxc::Colour(0.1, 0.9, 0.9, 1), hxc::Colour(0.2, 0, 0, 0));
}

TEST(Colour, KeepsStrictWeakOrderWhenComponentIsNaN) {
  // Guards against NaN breaking the order of the font and glyph caches keyed by colour: with
  // plain less-than a NaN colour is "equivalent" to everything and corrupts the map.
  double const nan = std::numeric_limits<double>::quiet_NaN();
  hxc::Colour const odd(nan, 0, 0, 1);
  EXPECT_NE(odd, odd);
  // The NaN colour goes in before two ordinary ones, so later insertions may have to compare
  // against it.
  std::set<hxc::Colour> keys = {hxc::Colour(0.1), odd, hxc::Colour(0.9), hxc::Colour(0.5)};
  EXPECT_EQ(keys.size(), 4u);
  EXPECT_EQ(keys.count(hxc::Colour(0.5)), 1u);
  // Lookup succeeds although the colour is unequal to itself: the ordering treats two NaNs as
  // equivalent, while operator== does not.
  EXPECT_EQ(keys.count(hxc::Colour(nan, 0, 0, 1)), 1u);
  // NaN sorts after every number, so it is the last key.
  EXPECT_TRUE(std::isnan(keys.rbegin()->red()));
}

TEST(Colour, ConvertsCMYKByComplementFormulaWhenClampingInputs) {
  struct Case {
    Components cmyk;
    Components expected;
  };
  double const nan = std::numeric_limits<double>::quiet_NaN();
  // Each component is (1 - ink) * (1 - black). In the fourth row red is 0.5 * 0.5 = 0.25 and green
  // is 0.75 * 0.5 = 0.375. In the last row cyan 2 becomes 1, while magenta -1 and the NaN yellow
  // become 0. Alpha is 1 throughout.
  Case const cases[] = {
      {{0, 1, 1, 0}, {1, 0, 0, 1}},        // dvips Red
      {{0, 0, 0, 1}, {0, 0, 0, 1}},        // black ink
      {{0, 0, 0, 0}, {1, 1, 1, 1}},        // paper
      {{0.5, 0.25, 0, 0.5}, {0.25, 0.375, 0.5, 1}},
      {{2, -1, nan, 0}, {0, 1, 1, 1}},     // out of range and NaN are clamped
  };
  for (auto const& c : cases) {
    hxc::Colour const colour = hxc::Colour::CMYK(c.cmyk[0], c.cmyk[1], c.cmyk[2], c.cmyk[3]);
    EXPECT_EQ(componentsOf(colour), c.expected);
  }
}

TEST(Colour, ResolvesSemanticColourThroughResolverOnEachAccess) {
  hxc::Colour const foreground = hxc::Colour::semantic(hxc::SemanticColour::PrimaryForeground);
  hxc::Colour const background = hxc::Colour::semantic(hxc::SemanticColour::BasicBackground);
  EXPECT_TRUE(foreground.drawFromSemantic());
  // With no resolver installed the foreground falls back to opaque black and the background to
  // opaque white. Equality compares resolved components, so a semantic colour can equal a concrete
  // one.
  EXPECT_EQ(foreground, hxc::Colour::black());
  EXPECT_EQ(foreground.red(), 0.0);
  EXPECT_EQ(componentsOf(background), (Components{1, 1, 1, 1}));

  FakeResolver resolver(hxc::Colour(0.1, 0.1, 0.1), hxc::Colour(0.9, 0.8, 0.7));
  ResolverScope scope(&resolver);
  EXPECT_EQ(componentsOf(foreground), (Components{0.9, 0.8, 0.7, 1}));
  EXPECT_EQ(foreground.rgba(), hxc::Colour(0.9, 0.8, 0.7).rgba());
  EXPECT_EQ(background, hxc::Colour(0.1, 0.1, 0.1));
  EXPECT_LT(background, foreground);

  // Changing the alpha resolves the colour at that moment and yields a concrete copy, which later
  // resolver changes cannot reach.
  hxc::Colour const frozen = foreground.colourWithAlpha(0.5);
  EXPECT_FALSE(frozen.drawFromSemantic());
  resolver.foreground = hxc::Colour(0.2, 0.3, 0.4); // an appearance change: nothing cached
  EXPECT_EQ(foreground.green(), 0.3);
  EXPECT_EQ(componentsOf(frozen), (Components{0.9, 0.8, 0.7, 0.5}));
}

TEST(Colour, ResolvesUnknownRoleAsForegroundWhenValueIsOutsideEnumeration) {
  hxc::Colour const stray = hxc::Colour::semantic(static_cast<hxc::SemanticColour>(7));
  // The fallback path and the resolver path are checked separately, since each has to cope with a
  // role it does not know.
  EXPECT_EQ(stray, hxc::Colour::black());
  FakeResolver resolver(hxc::Colour(1.0), hxc::Colour(0.25));
  ResolverScope scope(&resolver);
  EXPECT_EQ(stray, hxc::Colour(0.25));
}

TEST(Colour, FallsBackToDefaultWhenResolverAnswersWithSemanticColour) {
  // Guards against endless resolution when a resolver hands back a semantic colour.
  FakeResolver resolver(hxc::Colour::semantic(hxc::SemanticColour::BasicBackground),
                        hxc::Colour::semantic(hxc::SemanticColour::PrimaryForeground));
  ResolverScope scope(&resolver);
  // The semantic answers are discarded in favour of the defaults used with no resolver: white for
  // the background, black for the foreground.
  EXPECT_EQ(hxc::Colour::semantic(hxc::SemanticColour::BasicBackground), hxc::Colour(1.0));
  EXPECT_EQ(hxc::Colour::semantic(hxc::SemanticColour::PrimaryForeground), hxc::Colour(0.0));
}

std::vector<uint8_t> binaryForm(hxc::Colour const& colour) {
  LimitedWriter writer;
  // A non-fatal expectation, because the fatal form can't be used in a function that returns a
  // value.
  EXPECT_EQ(colour.serialiseTo(writer), nullptr);
  return writer.bytes;
}

TEST(Colour, WritesBinaryFormLittleEndianWithSemanticShortcut) {
  // A leading zero byte marks a concrete colour. Four doubles of 8 bytes follow, which makes 33
  // bytes in all.
  std::vector<uint8_t> expected = {0x00};
  for (double component : {1.0, 0.0, 0.0, 1.0}) {
    uint64_t bits;
    // Copies the bit pattern of the double, as a cast would convert its value instead.
    std::memcpy(&bits, &component, 8);
    for (int i = 0; i < 8; ++i) {
      // Shifting takes the low byte first whatever the host's byte order, so the expectation holds
      // on any machine.
      expected.push_back(static_cast<uint8_t>(bits >> (8 * i)));
    }
  }
  EXPECT_EQ(binaryForm(hxc::Colour(1, 0, 0, 1)), expected);
  EXPECT_EQ(binaryForm(hxc::Colour(1, 0, 0, 1)).size(), 33u);
  // A semantic colour is the marker 1 and an 8-byte role, 9 bytes in all. Its resolved components
  // are not written.
  EXPECT_EQ(binaryForm(hxc::Colour::semantic(hxc::SemanticColour::BasicBackground)),
            (std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 0, 0, 0}));
  // Sign-extended from 32 bits.
  EXPECT_EQ(binaryForm(hxc::Colour::semantic(static_cast<hxc::SemanticColour>(-2))),
            (std::vector<uint8_t>{1, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
}

// Returns the colour even when reading fails, so that callers can inspect the fields filled before
// the error.
hxc::Colour readBack(std::vector<uint8_t> const& bytes, std::shared_ptr<hxc::BaseError<>>& error) {
  hxc::BytesReader reader;
  (void)reader.safeInit(bytes.data(), bytes.size());
  hxc::Colour colour;
  error = colour.initWithReader(reader);
  return colour;
}

TEST(Colour, ReadsBackWhatItWrote) {
  hxc::Colour const colours[] = {
      hxc::Colour(0.1, 0.2, 0.3, 0.4), hxc::Colour(-5, 1e300, 0, 1),
      hxc::Colour::semantic(hxc::SemanticColour::PrimaryForeground),
      hxc::Colour::semantic(static_cast<hxc::SemanticColour>(-2))};
  for (auto const& colour : colours) {
    std::shared_ptr<hxc::BaseError<>> error;
    hxc::Colour const copy = readBack(binaryForm(colour), error);
    EXPECT_EQ(error, nullptr);
    EXPECT_EQ(copy.drawFromSemantic(), colour.drawFromSemantic());
    // Compares the role itself, because resolved components would not reveal a lost one: an
    // unknown role such as -2 resolves just like the foreground.
    if (colour.drawFromSemantic()) {
      EXPECT_EQ(copy.semanticColour(), colour.semanticColour());
    } else {
      EXPECT_EQ(componentsOf(copy), componentsOf(colour));
    }
  }
  // Only the low 32 bits of the stored value are kept.
  std::shared_ptr<hxc::BaseError<>> error;
  // After the marker the stored value is 0x7F00000001, whose low 32 bits are 1, the foreground
  // role.
  hxc::Colour const wide = readBack({1, 1, 0, 0, 0, 0x7F, 0, 0, 0}, error);
  EXPECT_EQ(error, nullptr);
  EXPECT_EQ(wide.semanticColour(), hxc::SemanticColour::PrimaryForeground);
}

TEST(Colour, NamesFailedFieldWhenInputEndsEarly) {
  std::vector<uint8_t> const concrete = binaryForm(hxc::Colour(0.1, 0.2, 0.3, 0.4));
  struct Case {
    std::vector<uint8_t> bytes;
    char const* message;
  };
  // The marker is byte 0, red takes bytes 1 to 8, green 9 to 16, blue 17 to 24 and alpha 25 to 32.
  // A cut at 8 leaves red one byte short, 9 leaves nothing for green, and 20 leaves blue 3 of its
  // 8 bytes.
  Case const cases[] = {
      {{}, "Colour::initWithReader: failed to read draw from semantic"},
      {{1}, "Colour::initWithReader: failed to read semantic enum"},
      {{1, 0, 0, 0, 0, 0, 0, 0}, "Colour::initWithReader: failed to read semantic enum"},
      {{concrete.begin(), concrete.begin() + 8}, "Colour::initWithReader: failed to read red"},
      {{concrete.begin(), concrete.begin() + 9}, "Colour::initWithReader: failed to read green"},
      {{concrete.begin(), concrete.begin() + 20}, "Colour::initWithReader: failed to read blue"},
      {{concrete.begin(), concrete.begin() + 32}, "Colour::initWithReader: failed to read alpha"},
  };
  for (auto const& c : cases) {
    std::shared_ptr<hxc::BaseError<>> error;
    (void)readBack(c.bytes, error);
    ASSERT_NE(error, nullptr) << c.message;
    EXPECT_EQ(error->message.getStdString(), c.message);
  }
  // Fields read before the failure keep their new values.
  std::shared_ptr<hxc::BaseError<>> error;
  hxc::Colour const partial = readBack({concrete.begin(), concrete.begin() + 20}, error);
  EXPECT_EQ(partial.red(), 0.1);
  EXPECT_EQ(partial.green(), 0.2);
}

TEST(Colour, NamesFailedFieldWhenWriterRefuses) {
  struct Case {
    hxc::Colour colour;
    size_t capacity;
    char const* message;
  };
  hxc::Colour const concrete(0.1, 0.2, 0.3, 0.4);
  hxc::Colour const semantic = hxc::Colour::semantic(hxc::SemanticColour::BasicBackground);
  // Capacities follow the same layout as reading. Capacity 16 holds the marker, red and 7 bytes of
  // green, so green fails; at 17 green fits and blue is refused.
  Case const cases[] = {
      {concrete, 0, "Colour::serialiseTo: failed to write drawFromSemantic"},
      {semantic, 5, "Colour::serialiseTo: failed to write semantic colour"},
      {concrete, 1, "Colour::serialiseTo: failed to write red"},
      {concrete, 16, "Colour::serialiseTo: failed to write green"},
      {concrete, 17, "Colour::serialiseTo: failed to write blue"},
      {concrete, 32, "Colour::serialiseTo: failed to write alpha"},
  };
  for (auto const& c : cases) {
    LimitedWriter writer(c.capacity);
    auto error = c.colour.serialiseTo(writer);
    ASSERT_NE(error, nullptr) << c.message;
    EXPECT_EQ(error->message.getStdString(), c.message);
  }
}

// Installing a resolver has to wait for calls already inside the previous one. Four threads
// resolve constantly while the main thread swaps resolvers and checks that the replaced one is
// idle.
TEST(Colour, LeavesNoCallRunningInOldResolverWhenAnotherIsInstalled) {
  // Guards against a use after free: a resolver destroyed right after being replaced while
  // other threads were still inside it.
  auto first = std::make_unique<FakeResolver>(hxc::Colour(0.0), hxc::Colour(0.25));
  auto second = std::make_unique<FakeResolver>(hxc::Colour(0.0), hxc::Colour(0.75));
  std::atomic<bool> stop{false};
  std::atomic<long> unexpected{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < 4; ++i) {
    readers.emplace_back([&]() {
      hxc::Colour const colour = hxc::Colour::semantic(hxc::SemanticColour::PrimaryForeground);
      while (!stop.load()) {
        double const red = colour.red();
        // Red is 0.25 from the first resolver, 0.75 from the second and 0 from the black fallback.
        // All three are exact in binary, so direct comparison is sound.
        if (red != 0.0 && red != 0.25 && red != 0.75) {
          ++unexpected;
        }
      }
    });
  }
  for (int round = 0; round < 200; ++round) {
    hxc::Colour::setSemanticResolver(first.get());
    // Waits until readers have really used this resolver, so the swap below is likely to catch one
    // inside. The target is cumulative, 10 in the first round and 2000 in the last, so surplus
    // calls from earlier rounds count towards it.
    while (first->calls.load() < 10 * (round + 1)) {
      std::this_thread::yield();
    }
    hxc::Colour::setSemanticResolver(second.get());
    // One look is enough: once the setter has returned, no new call may enter the replaced
    // resolver.
    ASSERT_EQ(first->active.load(), 0) << "round " << round;
    hxc::Colour::setSemanticResolver(nullptr);
    ASSERT_EQ(second->active.load(), 0) << "round " << round;
  }
  long const callsAfterUninstall = first->calls.load() + second->calls.load();
  // Both resolvers are destroyed while the readers still run. They must now be on the fallback, as
  // a late call would touch freed memory.
  first.reset();
  second.reset();
  stop.store(true);
  // The threads hold references to locals of this test, so they must be joined before it returns.
  for (auto& thread : readers) {
    thread.join();
  }
  EXPECT_EQ(unexpected.load(), 0);
  EXPECT_GT(callsAfterUninstall, 0);
}

} // namespace
