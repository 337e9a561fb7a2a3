// Tests of HXTexCore's dynamic memory over the memory layout an initialisation run sets up:
// where get_node takes its blocks, how the low region grows, merging and sorting of the free
// ring, the one-word list, the statistics gate and the fatal guards of the two free procedures.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/common/TestSupport.h"
#include "tests/tex/engine/EngineRunSupport.h"
#include "tests/tex/engine/MemoryTestSupport.h"
#include "tests/tex/engine/PrintingTestSupport.h"
#include "tex/host/HXTexCore.h"

namespace {

using hxt::HXTexCore;
using hxt::test::setUpInitexMemory;

class Memory : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(core->initStateBlocks(), nullptr);
    initexMemory();
  }

  void initexMemory() { setUpInitexMemory(*core); }

  // The free blocks of the ring in ring order, from rover.
  std::vector<std::pair<int32_t, int32_t>> ring() {
    std::vector<std::pair<int32_t, int32_t>> blocks;
    int32_t p = core->st().rover;
    do {
      blocks.emplace_back(p, core->node_size(p));
      p = core->rlink(p);
    } while (p != core->st().rover && blocks.size() < 10000);
    return blocks;
  }

  std::shared_ptr<HXTexCore> core = std::make_shared<HXTexCore>();
};

TEST_F(Memory, InitexMemoryHoldsTheStaticGlueHeadsAndBounds) {
  struct Glue {
    int32_t spec;
    int32_t stretch, stretchOrder, shrink, shrinkOrder;
  } const glues[] = {
      {hxt::zero_glue, 0, hxt::normal, 0, hxt::normal},
      {hxt::fil_glue, 65536, hxt::fil, 0, hxt::normal},
      {hxt::fill_glue, 65536, hxt::fill, 0, hxt::normal},
      {hxt::ss_glue, 65536, hxt::fil, 65536, hxt::fil},
      {hxt::fil_neg_glue, -65536, hxt::fil, 0, hxt::normal},
  };
  for (auto const& g : glues) {
    EXPECT_EQ(core->glue_ref_count(g.spec), hxt::null + 1) << g.spec;
    EXPECT_EQ(core->width(g.spec), 0) << g.spec;
    EXPECT_EQ(core->stretch(g.spec), g.stretch) << g.spec;
    EXPECT_EQ(core->stretch_order(g.spec), g.stretchOrder) << g.spec;
    EXPECT_EQ(core->shrink(g.spec), g.shrink) << g.spec;
    EXPECT_EQ(core->shrink_order(g.spec), g.shrinkOrder) << g.spec;
  }
  auto const& st = core->st();
  EXPECT_EQ(st.rover, 20);
  EXPECT_EQ(ring(), (std::vector<std::pair<int32_t, int32_t>>{{20, 1000}}));
  EXPECT_EQ(st.lo_mem_max, 1020);
  EXPECT_EQ(st.hi_mem_min, 67108845);
  EXPECT_EQ(st.mem_end, hxt::mem_top);
  EXPECT_EQ(st.avail, hxt::null);
  EXPECT_EQ(st.var_used, 20);
  EXPECT_EQ(st.dyn_used, 14);
  EXPECT_EQ(core->info(hxt::omit_template), hxt::end_template_token);
  EXPECT_EQ(core->link(hxt::end_span), 1024);
  EXPECT_EQ(core->line_number(hxt::active), hxt::max_halfword);
  EXPECT_EQ(core->link(hxt::page_ins_head), hxt::page_ins_head);
  EXPECT_EQ(core->type(hxt::page_head), hxt::glue_node);
  EXPECT_EQ(core->link(hxt::contrib_head), hxt::null);
}

TEST_F(Memory, CheckerBoundsAreResetOnlyInDebugMode) {
  auto& g = core->st();
  g.was_mem_end = g.was_lo_max = g.was_hi_min = 7;
  g.panicking = true;
  g.debugMode = false;
  core->initMemoryChecker();
  EXPECT_EQ(g.was_hi_min, 7);
  EXPECT_TRUE(g.panicking);
  g.debugMode = true;
  core->initMemoryChecker();
  EXPECT_EQ(g.was_mem_end, 0);
  EXPECT_EQ(g.was_lo_max, 0);
  EXPECT_EQ(g.was_hi_min, hxt::mem_max);
  EXPECT_FALSE(g.panicking);
}

TEST_F(Memory, FirstRequestTakesTheTopOfTheInitialBlock) {
  int32_t const p = core->get_node(9);
  EXPECT_EQ(p, 1020 - 9);
  EXPECT_EQ(core->link(p), hxt::null);
  EXPECT_EQ(core->st().rover, 20);
  EXPECT_EQ(core->node_size(20), 1000 - 9);
}

TEST_F(Memory, OneWordRequestIsWarnedAboutAndServed) {
  hxc::test::CerrCapture cerr;
  int32_t const p = core->get_node(1);
  EXPECT_EQ(cerr.text(), "warning: allocing a 1 size node\n");
  EXPECT_LT(p, core->st().lo_mem_max);
  EXPECT_GE(p, 20);
}

TEST_F(Memory, MergeRequestJoinsAdjacentBlocksAndTakesNothing) {
  int32_t const a = core->get_node(100);
  int32_t const b = core->get_node(100);
  core->free_node(a, 100);
  core->free_node(b, 100);
  EXPECT_EQ(ring().size(), 3u);
  EXPECT_EQ(core->get_node(hxt::kMergeFreeRingRequest), hxt::max_halfword);
  auto const blocks = ring();
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0], std::make_pair(20, 1000));
}

TEST_F(Memory, LowRegionGrowsByAThousandWordsOrHalfTheGap) {
  struct Case {
    int32_t gap;    // hi_mem_min - lo_mem_max before the request
    int32_t growth; // of lo_mem_max
  } const cases[] = {{1998, 1000}, {5000, 1000}, {1997, 999}, {100, 51}};
  for (auto const& c : cases) {
    auto fresh = std::make_shared<HXTexCore>();
    core = fresh;
    ASSERT_EQ(core->initStateBlocks(), nullptr);
    initexMemory();
    // The gap a run may use: the one-word region counts as beginning kMemoryBeyondCapacity lower.
    core->st().hi_mem_min = core->st().lo_mem_max + c.gap + hxt::kMemoryBeyondCapacity;
    int32_t const before = core->st().lo_mem_max;
    (void)core->get_node(1000); // the ring holds 1000 words, so a 1000-word block needs growth
    EXPECT_EQ(core->st().lo_mem_max - before, c.growth) << c.gap;
    EXPECT_EQ(core->link(core->st().lo_mem_max), hxt::null) << c.gap;
    EXPECT_EQ(core->info(core->st().lo_mem_max), hxt::null) << c.gap;
  }
}

TEST_F(Memory, SortAvailOrdersTheRingByAddress) {
  std::vector<int32_t> nodes;
  for (int i = 0; i < 6; ++i) {
    nodes.push_back(core->get_node(10));
  }
  // Free every other node, in an order unrelated to their addresses.
  for (int i : {4, 0, 2}) {
    core->free_node(nodes[static_cast<size_t>(i)], 10);
  }
  core->sort_avail();
  auto const blocks = ring();
  ASSERT_GE(blocks.size(), 4u);
  for (size_t i = 1; i < blocks.size(); ++i) {
    EXPECT_LT(blocks[i - 1].first, blocks[i].first);
  }
  EXPECT_EQ(core->st().rover, blocks.front().first);
  // The ring is closed both ways.
  EXPECT_EQ(core->llink(core->st().rover), blocks.back().first);
}

// Every free block of the lists by size, as (address, size), in list order from each entry.
std::vector<std::pair<int32_t, int32_t>> smallFreeBlocks(HXTexCore& core) {
  std::vector<std::pair<int32_t, int32_t>> blocks;
  for (int32_t size = 2; size <= hxt::kSmallNodeMax; ++size) {
    int32_t const entry = core.st().freeNodeLists[size];
    if (entry == hxt::null) {
      continue;
    }
    int32_t p = entry;
    do {
      blocks.emplace_back(p, core.node_size(p));
      p = core.rlink(p);
    } while (p != entry && blocks.size() < 100000);
  }
  return blocks;
}

TEST_F(Memory, SmallBlocksAreReusedFromTheirSizesListLastFreedFirst) {
  int32_t const a = core->get_node(4);
  int32_t const b = core->get_node(4);
  int32_t const c = core->get_node(9);
  core->free_node(a, 4);
  core->free_node(c, 9);
  core->free_node(b, 4);
  EXPECT_EQ(ring().size(), 1u); // small blocks never enter the ring when freed
  EXPECT_EQ(smallFreeBlocks(*core),
            (std::vector<std::pair<int32_t, int32_t>>{{b, 4}, {a, 4}, {c, 9}}));
  EXPECT_EQ(core->get_node(4), b);
  EXPECT_EQ(core->link(b), hxt::null);
  EXPECT_EQ(core->get_node(9), c);
  EXPECT_EQ(core->get_node(4), a);
  EXPECT_TRUE(smallFreeBlocks(*core).empty());
  // A block larger than the lists' goes back to the ring, as published.
  int32_t const big = core->get_node(hxt::kSmallNodeMax + 1);
  core->free_node(big, hxt::kSmallNodeMax + 1);
  EXPECT_EQ(ring().size(), 2u);
}

// The fault the lists mend: blocks too small for the requests stayed in the ring and every
// search that ran out of the current block walked past all of them again, so the cost of a
// request grew with memory. A search now moves each such block to its list once; the ring
// keeps a bounded number of blocks however many nodes are freed in between.
TEST_F(Memory, TooSmallBlocksLeaveTheRingOnceInsteadOfBeingWalkedAgain) {
  // A ring entered at 3000 three-word blocks between busy nodes, as a format made before the
  // lists, or a merge when memory was full, leaves it.
  std::vector<int32_t> small;
  for (int i = 0; i < 3000; ++i) {
    small.push_back(core->get_node(3));
    (void)core->get_node(7);
  }
  for (int32_t p : small) {
    core->free_node(p, 3);
  }
  EXPECT_TRUE(core->returnSmallFreeBlocks());
  EXPECT_GT(ring().size(), 3000u);
  // Entered at the last block freed, the ring runs through all the small ones to the block
  // the region grew by last.
  core->st().rover = small.back();
  (void)core->get_node(9);
  EXPECT_LE(ring().size(), 2u);
  // Each small block waits in a list, on its own or merged with a free neighbour (the old
  // barrier words the region grew from).
  std::map<int32_t, int32_t> freeBlocks;
  for (auto const& [q, size] : smallFreeBlocks(*core)) {
    EXPECT_TRUE(core->is_empty(q)) << q;
    freeBlocks[q] = size;
  }
  for (int32_t q : small) {
    auto after = freeBlocks.upper_bound(q);
    ASSERT_NE(after, freeBlocks.begin()) << q;
    --after;
    EXPECT_LT(q, after->first + after->second) << q;
  }
  core->check_mem(0);
}

// When memory is full, the lists go back into the ring and neighbours merge, so a request the
// published allocator would serve from merged small blocks is served here too.
TEST_F(Memory, FullMemoryMergesTheListsBeforeOverflowing) {
  std::vector<int32_t> nodes;
  for (int i = 0; i < 600; ++i) {
    nodes.push_back(core->get_node(4)); // 2400 words: the initial block and two growths
  }
  auto& g = core->st();
  g.hi_mem_min = g.lo_mem_max + 2 + hxt::kMemoryBeyondCapacity; // no room left to grow
  int32_t const loMax = g.lo_mem_max;
  for (int32_t p : nodes) {
    core->free_node(p, 4);
  }
  int32_t const big = core->get_node(2000);
  EXPECT_GE(big, 20);
  EXPECT_LE(big + 2000, loMax);
  EXPECT_EQ(g.lo_mem_max, loMax);
  core->check_mem(0);
}

// Nodes of one size freed in bulk serve requests of another size once the lists are merged
// before the region grows again: it grows by one step of 1000 words, not by all it holds free.
TEST_F(Memory, NodesFreedInBulkServeOtherSizesBeforeTheRegionGrowsMuch) {
  std::vector<int32_t> nodes;
  for (int i = 0; i < 600; ++i) {
    nodes.push_back(core->get_node(4));
  }
  for (int32_t p : nodes) {
    core->free_node(p, 4);
  }
  int32_t const before = core->st().lo_mem_max;
  for (int i = 0; i < 250; ++i) {
    (void)core->get_node(9);
  }
  EXPECT_LE(core->st().lo_mem_max - before, 1000);
  core->check_mem(0);
}

TEST_F(Memory, SortAvailGathersTheListsIntoOneMergedRing) {
  std::vector<int32_t> nodes;
  for (int i = 0; i < 40; ++i) {
    nodes.push_back(core->get_node(2 + i % 8));
  }
  for (size_t i = 0; i < nodes.size(); i += 2) {
    core->free_node(nodes[i], 2 + static_cast<int32_t>(i) % 8);
  }
  core->sort_avail();
  EXPECT_TRUE(smallFreeBlocks(*core).empty());
  auto const blocks = ring();
  EXPECT_EQ(blocks.size(), 21u); // the top block and the twenty freed nodes (no two adjacent)
  for (size_t i = 1; i < blocks.size(); ++i) {
    EXPECT_LT(blocks[i - 1].first, blocks[i].first);
  }
}

TEST_F(Memory, OneWordNodesComeFromBelowTheStaticHeadsAndAreReused) {
  int32_t const a = core->get_avail();
  EXPECT_EQ(a, hxt::hi_mem_stat_min - 1);
  EXPECT_EQ(core->st().hi_mem_min, a);
  int32_t b = 0;
  core->fast_get_avail(b);
  EXPECT_EQ(b, a - 1);
  core->free_avail(a);
  int32_t c = 0;
  core->fast_get_avail(c);
  EXPECT_EQ(c, a);
  core->link(b) = c;
  core->flush_list(b);
  EXPECT_EQ(core->st().avail, b);
  EXPECT_EQ(core->link(b), c);
  core->flush_list(hxt::null);
  EXPECT_EQ(core->st().avail, b);
}

TEST_F(Memory, StatisticsMoveOnlyInStatsMode) {
  auto& g = core->st();
  g.statsMode = false;
  int32_t const p = core->get_node(5);
  int32_t const q = core->get_avail();
  EXPECT_EQ(g.var_used, 20);
  EXPECT_EQ(g.dyn_used, 14);
  core->free_node(p, 5);
  core->free_avail(q);
  EXPECT_EQ(g.var_used, 20);
  EXPECT_EQ(g.dyn_used, 14);

  g.statsMode = true;
  int32_t const r = core->get_node(5);
  int32_t const s = core->get_avail();
  EXPECT_EQ(g.var_used, 25);
  EXPECT_EQ(g.dyn_used, 15);
  core->free_node(r, 5);
  core->free_avail(s);
  EXPECT_EQ(g.var_used, 20);
  EXPECT_EQ(g.dyn_used, 14);
}

TEST_F(Memory, FreeingIntoTheWrongRegionEndsTheRun) {
  enum class Call { FreeNode, FreeAvail, GetEmptyNode, GetNegativeNode };
  struct Case {
    Call call;
    char const* message;
  } const cases[] = {
      {Call::FreeNode, "ZendriTeX: fatal error: 'free_node: freeing node from avail area'"},
      {Call::FreeAvail, "ZendriTeX: fatal error: 'free_avail: freeing node from multiword area'"},
      // Guards against handing out a word of the next block (size 0) or words past the free
      // block (negative size) as if they were free.
      {Call::GetEmptyNode, "ZendriTeX: fatal error: 'get_node: allocing a node of size 0'"},
      {Call::GetNegativeNode, "ZendriTeX: fatal error: 'get_node: allocing a node of size -3'"},
  };
  for (auto const& c : cases) {
    core->_exitPointArmed = true; // stands for a run's exit point
    hxc::test::CerrCapture cerr;
    switch (c.call) {
    case Call::FreeNode:
      EXPECT_THROW(core->free_node(core->st().lo_mem_max + 1, 2), hxt::TexExitSignal);
      break;
    case Call::FreeAvail:
      EXPECT_THROW(core->free_avail(core->st().hi_mem_min - 1), hxt::TexExitSignal);
      break;
    case Call::GetEmptyNode:
      EXPECT_THROW((void)core->get_node(0), hxt::TexExitSignal);
      break;
    case Call::GetNegativeNode:
      EXPECT_THROW((void)core->get_node(-3), hxt::TexExitSignal);
      break;
    }
    EXPECT_NE(cerr.text().find(c.message), std::string::npos) << cerr.text();
    core->_exitPointArmed = false;
  }
}

TEST_F(Memory, CheckMemRecordsTheBoundsAndFlagsOfThisCheck) {
  int32_t const p = core->get_node(10);
  int32_t const q = core->get_avail();
  core->free_avail(q);
  core->check_mem(0);
  auto& g = core->st();
  EXPECT_EQ(g.was_lo_max, g.lo_mem_max);
  EXPECT_EQ(g.was_hi_min, g.hi_mem_min);
  EXPECT_EQ(g.was_mem_end, g.mem_end);
  EXPECT_EQ(core->mutableState()->was_free[p], 0);  // busy
  EXPECT_EQ(core->mutableState()->was_free[20], 1); // in the free block
  EXPECT_EQ(core->mutableState()->was_free[q], 1);  // on the avail list
  EXPECT_EQ(core->mutableState()->was_free[hxt::mem_top], 0);
}

TEST(MemoryChecks, CheckMemReportsClobberedListsAndNewlyBusyWords) {
  hxt::test::LoggingCore logging(false);
  HXTexCore& core = *logging.core;
  setUpInitexMemory(core);
  core.check_mem(0);
  int32_t const busy = core.get_node(10);
  int32_t const node = core.get_avail();
  core.free_avail(node);
  core.link(node) = node; // the avail list now meets the same node twice
  core.check_mem(1);
  std::string const log = logging.log();
  EXPECT_NE(log.find("AVAIL list clobbered at " + std::to_string(node)), std::string::npos) << log;
  EXPECT_NE(log.find("New busy locs:"), std::string::npos) << log;
  EXPECT_NE(log.find(" " + std::to_string(busy)), std::string::npos) << log;
}

TEST(MemoryChecks, CheckMemWalksTheListsBySize) {
  hxt::test::LoggingCore logging(false);
  HXTexCore& core = *logging.core;
  setUpInitexMemory(core);
  int32_t const a = core.get_node(5);
  int32_t const b = core.get_node(5);
  (void)core.get_node(5);
  core.free_node(a, 5);
  core.free_node(b, 5);
  core.check_mem(0);
  EXPECT_EQ(logging.log(), "") << logging.log();
  EXPECT_EQ(core.mutableState()->was_free[a + 4], 1);
  core.node_size(a) = 6; // no longer the list's size
  core.check_mem(0);
  EXPECT_NE(logging.log().find("Double-AVAIL list clobbered at " + std::to_string(b)),
            std::string::npos)
      << logging.log();
}

TEST(MemoryChecks, SearchMemNamesEveryPlaceThatPointsToANode) {
  hxt::test::LoggingCore logging(false);
  HXTexCore& core = *logging.core;
  setUpInitexMemory(core);
  int32_t const target = core.get_node(4);
  int32_t const holder = core.get_node(2);
  core.link(holder) = target;
  core.equiv(hxt::box_base + 3) = target;
  core.st().hyph_list[7] = target;
  core.search_mem(target);
  std::string const log = logging.log();
  EXPECT_NE(log.find("LINK(" + std::to_string(holder) + ")"), std::string::npos) << log;
  EXPECT_NE(log.find("EQUIV(" + std::to_string(hxt::box_base + 3) + ")"), std::string::npos) << log;
  EXPECT_NE(log.find("HYPH(7)"), std::string::npos) << log;
}

TEST(MemoryChecks, LowRegionWithoutRoomToGrowOverflowsMainMemory) {
  hxt::test::LoggingCore logging(false);
  HXTexCore& core = *logging.core;
  setUpInitexMemory(core);
  // No gap left between the regions.
  core.st().hi_mem_min = core.st().lo_mem_max + 2 + hxt::kMemoryBeyondCapacity;
  EXPECT_EQ(logging.exitCodeOf([&] { (void)core.get_node(1001); }), 1);
  EXPECT_NE(logging.log().find("TeX capacity exceeded, sorry [main memory size=" +
                                   std::to_string(hxt::kMainMemoryCapacity) + "]"),
            std::string::npos)
      << logging.log();
}

TEST(MemoryChecks, OneWordRegionMeetingTheLowRegionOverflowsMainMemory) {
  hxt::test::LoggingCore logging(false);
  HXTexCore& core = *logging.core;
  setUpInitexMemory(core);
  core.st().hi_mem_min = core.st().lo_mem_max + 1 + hxt::kMemoryBeyondCapacity;
  EXPECT_EQ(logging.exitCodeOf([&] { (void)core.get_avail(); }), 1);
  EXPECT_NE(logging.log().find("TeX capacity exceeded, sorry [main memory size=" +
                                   std::to_string(hxt::kMainMemoryCapacity) + "]"),
            std::string::npos)
      << logging.log();
}

// Boxes made and dropped again: their glue, kern and box nodes go to the lists by size, and the
// next boxes take them back. \tracingstats=2 reports the memory at every \shipout, "still
// untouched" included, which moves whenever the low region grows.
constexpr char kChurnDefinitions[] =
    "\\catcode`\\{=1 \\catcode`\\}=2 \\tracingstats=2 \\font\\f=cmr10 \\f\n"
    "\\def\\churn{\\count1=0 \\step}\n"
    "\\def\\step{\\setbox0\\hbox{a b\\kern1pt c \\hbox{d e}}\\setbox0\\hbox{}"
    "\\advance\\count1 1 \\ifnum\\count1<40 \\expandafter\\step\\fi}\n";

std::vector<std::string> memoryUsageLines(std::string const& log) {
  std::vector<std::string> lines;
  for (size_t at = log.find("Memory usage"); at != std::string::npos;
       at = log.find("Memory usage", at + 1)) {
    lines.push_back(log.substr(at, log.find('\n', at) - at));
  }
  return lines;
}

// The lists by size are part of the engine's state: a run resumed from a snapshot taken after
// 3000 kerns were freed (each between two kerns still in use, so no neighbour merges them) builds
// its next box of kerns from those nodes as the first run did, so the low region does not grow
// and "still untouched" is the same.
TEST(MemoryState, SnapshotCarriesTheListsBySize) {
  std::string const input =
      "\\catcode`\\{=1 \\catcode`\\}=2 \\tracingstats=2 \\font\\f=cmr10 \\f\n"
      "\\def\\pairs{\\setbox1\\hbox{\\unhbox1\\kern1pt}\\setbox2\\hbox{\\unhbox2\\kern2pt}"
      "\\advance\\count1 1 \\ifnum\\count1<3000 \\expandafter\\pairs\\fi}"
      "\\def\\kerns{\\kern3pt \\advance\\count1 1 \\ifnum\\count1<3000 \\expandafter\\kerns\\fi}\n"
      "\\count1=0 \\pairs \\setbox1\\hbox{}\\shipout\\hbox{x}\n"
      "\\relax\n"
      "\\count1=0 \\setbox1\\hbox{\\kerns}\\shipout\\hbox{y}\n"
      "\\end\n";
  hxt::test::EngineRunner runner;
  ASSERT_EQ(runner.setupError, nullptr) << runner.setupError->message.getStdString();
  hxt::test::EngineRunner::Options options;
  options.statistics = true;
  options.stoppingPoints = {hxt::StoppingPoint(3, hxc::String("job.tex"), hxt::StoppingPoint::kLine,
                                               hxt::StoppingPoint::kSnapshot)};
  auto const first = runner.run(input, options);
  ASSERT_EQ(first.result->savedStates.size(), 1u) << first.log;
  std::vector<std::string> const usage = memoryUsageLines(first.log);
  ASSERT_EQ(usage.size(), 2u) << first.log;
  auto const untouched = [](std::string const& line) { return line.substr(line.find("untouched")); };
  EXPECT_EQ(untouched(usage[0]), untouched(usage[1])); // the second box took the first's nodes
  hxt::test::EngineRunner::Options resumedOptions;
  resumedOptions.statistics = true;
  resumedOptions.startingState = first.result->savedStates.begin()->second;
  auto const resumed = runner.run(input, resumedOptions);
  EXPECT_EQ(memoryUsageLines(resumed.log), usage) << resumed.log;
  EXPECT_EQ(resumed.log, first.log);
}

// A format holds its free memory as one merged ring: the dump gathers the lists into it, and a
// run from the format starts with empty lists, also on an engine whose previous run left some.
TEST(MemoryState, FormatGathersTheListsAndRunsStartWithoutThem) {
  hxt::test::EngineRunner initex;
  hxt::test::EngineRunner::Options dumpOptions;
  dumpOptions.jobName = "churned";
  auto const dumped = initex.run(std::string(kChurnDefinitions) + "\\churn \\dump\n", dumpOptions);
  ASSERT_EQ(dumped.result->resultCode, 0) << dumped.log;
  for (int32_t const head : initex.core->st().freeNodeLists) {
    EXPECT_EQ(head, hxt::null);
  }
  auto format = initex.layer->fileAtPath(hxc::String("churned.dgst"));
  ASSERT_NE(format, nullptr);

  hxt::test::EngineRunner runner(false, format);
  hxt::test::EngineRunner::Options options;
  options.statistics = true;
  std::vector<std::string> usage[2];
  for (auto& lines : usage) {
    auto const outcome =
        runner.run("\\churn \\shipout\\hbox{x}\\churn \\shipout\\hbox{y}\\end\n", options);
    EXPECT_EQ(outcome.result->resultCode, 0) << outcome.log;
    lines = memoryUsageLines(outcome.log);
    EXPECT_EQ(lines.size(), 2u) << outcome.log;
  }
  EXPECT_EQ(usage[0], usage[1]);
}

} // namespace
