// Tests of the engine image (HXTexCore::serialiseTo / restoreFrom) over a core assembled by hand
// from real components: every host-side piece survives a round trip, the restore replaces the
// stacked native characters and adds the download-warning names, and failures name their piece
// with the cause after it.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "common/core/Data.h"
#include "tests/tex/fonts/TypesetFontTestSupport.h"
#include "tex/host/HXTexCore.h"
#include "tex/host/LineInput.h"
#include "tex/host/MissingFileTracker.h"
#include "tex/host/StoppingPointManager.h"
#include "tex/nodes/BoxCreator.h"
#include "tex/pgf/PGFInterpreter.h"

namespace {

using hxt::HXTexCore;

// A core with its state blocks and every component the image touches, as init would build them.
struct AssembledCore {
  // The tree is declared before the core, so the core is destroyed first while the search paths
  // and the font manager it was given still have the tree as an owner.
  hxt::test::ManagerTree tree{false};
  std::shared_ptr<HXTexCore> core = std::make_shared<HXTexCore>();

  // The checks here are EXPECT and not ASSERT, because a fatal gtest assertion returns and cannot
  // stand in a constructor; a failed step is reported and the assembly goes on.
  AssembledCore() {
    EXPECT_EQ(core->initStateBlocks(), nullptr);
    core->_searchPaths = tree.searchPaths;
    core->_typesetFontManager = tree.manager;
    core->_missingFileTracker = std::make_shared<hxt::MissingFileTracker>();
    EXPECT_EQ(core->_missingFileTracker->safeInit(), nullptr);
    core->_stopPointManager = std::make_shared<hxt::StoppingPointManager>();
    EXPECT_EQ(core->_stopPointManager->safeInit(), nullptr);
    core->_boxCreator = std::make_shared<hxt::BoxCreator>();
    // The box creator must be initialised before the pgf interpreter, whose init takes it two
    // lines below.
    EXPECT_TRUE(core->_boxCreator->init([](hxc::String const&) {}));
    core->_pgfInterpreter = std::make_shared<hxt::PGFInterpreter>();
    EXPECT_TRUE(core->_pgfInterpreter->init(core->_boxCreator));
    core->_lineInput = std::make_shared<hxt::LineInput>();
    EXPECT_EQ(core->_lineInput->safeInit(tree.searchPaths->fsProxy(), false), nullptr);
  }
};

// Expects success, so it suits only cores that can be written whole. The check is not fatal, since
// the function returns a value: after a failure the caller still gets the bytes written so far.
std::shared_ptr<hxc::Data> imageOf(HXTexCore const& core) {
  auto data = std::make_shared<hxc::Data>();
  hxc::DataWriter writer;
  writer.initWithData(data);
  auto error = core.serialiseTo(writer);
  EXPECT_EQ(error, nullptr) << (error ? error->message.getStdString() : "");
  return data;
}

// Hands the error back unchecked, so that a test can expect success or a given failure.
std::shared_ptr<hxc::BaseError<>> restore(HXTexCore& core, std::shared_ptr<hxc::Data> const& data) {
  hxc::DataReader reader;
  reader.initWithData(data);
  return core.restoreFrom(reader);
}

TEST(EngineSnapshot, RoundTripCarriesStateAndHostPieces) {
  AssembledCore source;
  source.core->st().cur_cmd = 12;
  source.core->st().eqtb[hxt::int_base + hxt::tolerance_code].cint = 500;
  source.core->mem(1000).hh.rh = 77;
  source.core->_epsIssueAdded = true;
  source.core->_haveGivenDownloadWarningForFile = {hxc::String("a.sty"), hxc::String("b é.cls")};
  // U+1F600 needs more than 16 bits, so a list narrowed to 16-bit units would not come back equal.
  source.core->_stackedNativeChars = {U'A', U'\U0001F600'};
  auto data = imageOf(*source.core);

  AssembledCore target;
  // Three characters stand where the image brings two: appending would leave five and overwriting
  // in place would leave the z, so only a true replacement gives the expected list.
  target.core->_stackedNativeChars = {U'x', U'y', U'z'};
  auto error = restore(*target.core, data);
  // gtest evaluates the streamed text only when the assertion fails, and then error is not null,
  // so the dereference is sound.
  ASSERT_EQ(error, nullptr) << error->message.getStdString();
  EXPECT_EQ(target.core->st().cur_cmd, 12);
  EXPECT_EQ(target.core->int_par(hxt::tolerance_code), 500);
  EXPECT_EQ(target.core->mem(1000).hh.rh, 77);
  EXPECT_TRUE(target.core->_epsIssueAdded);
  EXPECT_EQ(target.core->_haveGivenDownloadWarningForFile,
            (std::set<hxc::String>{hxc::String("a.sty"), hxc::String("b é.cls")}));
  EXPECT_EQ(target.core->_stackedNativeChars, (std::vector<char32_t>{U'A', U'\U0001F600'}));

  // The restored engine writes the same image again.
  auto again = imageOf(*target.core);
  // The sizes must agree before memcmp runs, or it could read past the end of the shorter image.
  // The byte comparison also covers the pieces not checked one by one above.
  ASSERT_EQ(again->size(), data->size());
  EXPECT_EQ(std::memcmp(again->ptr(), data->ptr(), data->size()), 0);
}

// An empty list still has to act on restore: if it were taken as nothing to do, the target would
// keep its q.
TEST(EngineSnapshot, ImageWithoutStackedCharactersEmptiesTheEnginesList) {
  AssembledCore source;
  auto data = imageOf(*source.core);
  AssembledCore target;
  target.core->_stackedNativeChars = {U'q'};
  ASSERT_EQ(restore(*target.core, data), nullptr);
  EXPECT_TRUE(target.core->_stackedNativeChars.empty());
}

TEST(EngineSnapshot, ReaderEndingInsideTheParameterStackNamesStateAndStack) {
  AssembledCore source;
  source.core->mutableState()->param_stack = {1, 2, 3, 4};
  auto full = imageOf(*source.core);
  // The state piece alone, to find where its stacks begin: the parameter stack (8 + 16 bytes)
  // and four empty stacks (8 bytes each) end it.
  auto statePiece = std::make_shared<hxc::Data>();
  hxc::DataWriter writer;
  writer.initWithData(statePiece);
  ASSERT_EQ(source.core->mutableState()->serialiseTo(writer), nullptr);
  uint64_t const parameterStackStart = statePiece->size() - (8 + 16) - 4 * 8;

  auto truncated = std::make_shared<hxc::Data>();
  // The offset was measured in the state piece alone and is used in the full image, which works
  // because the state comes first there. The cut keeps the 8-byte count and 5 of the 16 data
  // bytes, one whole entry and a byte of the next, so the read fails in the stack's data and not
  // in its count.
  truncated->appendBytes(full->ptr(), parameterStackStart + 8 + 5);
  AssembledCore target;
  auto error = restore(*target.core, truncated);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->message, "HXTexCore::restoreFrom: Failed to deserialise the state: "
                            "Unable to deserialise parameter stack data");
}

TEST(EngineSnapshot, MissingComponentFailsWithThePiecesMessage) {
  AssembledCore source;
  source.core->_pgfInterpreter.reset();
  auto data = std::make_shared<hxc::Data>();
  hxc::DataWriter writer;
  writer.initWithData(data);
  // Calls serialiseTo directly, because imageOf would report the wanted error as a test failure.
  auto error = source.core->serialiseTo(writer);
  ASSERT_NE(error, nullptr);
  // Only the prefix that names the piece is compared; the cause that follows it may change freely.
  EXPECT_TRUE(error->message.hasPrefix(
      hxc::String("HXTexCore::serialiseTo: Failed to serialise the pgf interepreter: ")));
}

} // namespace
