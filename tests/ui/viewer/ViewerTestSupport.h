// Helpers of the output viewer's tests: a displayable document of plain pages whose sizes,
// links, text and drawing time a test chooses, and render queues on a manual clock.
#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <atomic>
#include <chrono>
#include <functional>
#include <iterator>
#include <set>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/Geometry.h"
#include "core/display/Displayable.h"
#include "platform/coregraphics/GraphicsContext.h"
#include "ui/viewer/ZDOutputViewerRenderer.h"

namespace zdui::viewertest {

// The renderer's queues on a manual clock: nothing runs until the test says so. What is still
// waiting when a test ends is dropped then (ManualQueuesReleaser): the waiting blocks hold their
// renderers, which hold these queues.
class ManualQueues final : public ZDOutputViewerRendererQueues {
public:
  ManualQueues() { live().insert(this); }
  ~ManualQueues() override { live().erase(this); }
  ManualQueues(ManualQueues const&) = delete;
  ManualQueues& operator=(ManualQueues const&) = delete;

  static std::set<ManualQueues*>& live() {
    static std::set<ManualQueues*> queues;
    return queues;
  }
  // Drops every block still waiting on every live queue.
  static void dropAllWaiting() {
    std::vector<std::function<void()>> dropped;
    std::vector<Timed> droppedTimers;
    for (ManualQueues* queues : std::set<ManualQueues*>(live())) {
      std::move(queues->main.begin(), queues->main.end(), std::back_inserter(dropped));
      std::move(queues->jobs.begin(), queues->jobs.end(), std::back_inserter(dropped));
      std::move(queues->timers.begin(), queues->timers.end(), std::back_inserter(droppedTimers));
      queues->main.clear();
      queues->jobs.clear();
      queues->timers.clear();
    }
    // The blocks go here, after the loop: their renderers may take their queues with them.
  }

  struct Timed {
    double due;
    std::function<void()> block;
  };
  void onMain(std::function<void()> block) override { main.push_back(std::move(block)); }
  void afterOnMain(std::chrono::milliseconds delay, std::function<void()> block) override {
    timers.push_back({clock + std::chrono::duration<double>(delay).count(), std::move(block)});
  }
  void render(uint64_t docId, uint64_t pageNumber, std::function<void()> job) override {
    (void)docId;
    (void)pageNumber;
    jobs.push_back(std::move(job));
  }
  double now() override { return clock; }

  // Moves the clock and runs the timers that came due, earliest first.
  void advance(double seconds) {
    double const target = clock + seconds;
    for (;;) {
      auto next = timers.end();
      for (auto it = timers.begin(); it != timers.end(); ++it) {
        if (it->due <= target && (next == timers.end() || it->due < next->due)) {
          next = it;
        }
      }
      if (next == timers.end()) {
        break;
      }
      clock = std::max(clock, next->due);
      auto block = std::move(next->block);
      timers.erase(next);
      block();
    }
    clock = target;
  }
  // Runs the render jobs waiting (their results queue on main), then the main blocks.
  size_t runJobs() {
    auto waiting = std::move(jobs);
    jobs.clear();
    for (auto& job : waiting) {
      job();
    }
    return waiting.size();
  }
  void runMain() {
    while (!main.empty()) {
      auto blocks = std::move(main);
      main.clear();
      for (auto& block : blocks) {
        block();
      }
    }
  }
  // Stops the loading animation's ticks from piling up: drops timers (a test's end).
  void dropTimers() { timers.clear(); }

  double clock = 1000.0;
  std::vector<std::function<void()>> main;
  std::vector<Timed> timers;
  std::vector<std::function<void()>> jobs;
};

class ManualQueuesReleaser final : public testing::EmptyTestEventListener {
  void OnTestEnd(testing::TestInfo const&) override { ManualQueues::dropAllWaiting(); }
};

inline bool const kManualQueuesReleaserInstalled = [] {
  testing::UnitTest::GetInstance()->listeners().Append(new ManualQueuesReleaser);
  return true;
}();

// Characters on a line for the selection: one per glyph box.
class FakeCharacters final : public zd::DisplayableCharacterInformation {
public:
  FakeCharacters(std::u32string text, hxc::Point origin, double advance, double height)
      : _text(std::move(text)), _origin(origin), _advance(advance), _height(height) {}
  uint64_t numberOfCharacters() override { return _text.size(); }
  uint32_t characterAtIndex(uint64_t index) override { return _text[index]; }
  hxc::Rect rectForCharacterAtIndex(uint64_t index) override {
    return hxc::Rect(_origin.x + _advance * double(index), _origin.y, _advance, _height);
  }

private:
  std::u32string _text;
  hxc::Point _origin;
  double _advance;
  double _height;
};

class FakePage final : public zd::DisplayablePage {
public:
  FakePage(uint64_t number, hxc::Size size, bool slow = true) : _number(number), _size(size), _slow(slow) {}
  hxc::Rect pageRect() override { return hxc::Rect(hxc::Point(0, 0), _size); }
  double pageAngle() override { return 0; }
  uint64_t pageNumber() override { return _number; }
  bool pageDrawCanRunSlowly() override { return _slow; }
  void drawInContext(hxt::coregraphics::GraphicsContext& context, hxc::Rect const& rect) override {
    draws += 1;
    if (drawLog != nullptr) {
      drawLog->push_back(_number);
    }
    if (clock != nullptr) {
      clock->clock += drawSeconds;
    }
    context.saveGState();
    context.setFillColour(hxc::Colour(0.2, 0.3, 0.8, 1.0));
    // A bar across the page's top quarter, so pictures show where the page is.
    context.fillRect(hxc::Rect(rect.origin.x, rect.origin.y + rect.size.height * 0.75, rect.size.width, rect.size.height * 0.25));
    context.restoreGState();
  }
  std::shared_ptr<zd::DisplayableCharacterInformation> characterInformation() override { return characters; }
  std::vector<zd::DisplayableHyperlink> hyperlinks() override { return links; }

  std::atomic<int> draws{0};
  std::vector<uint64_t>* drawLog = nullptr; // when set, each drawing adds the page number (main thread)
  ManualQueues* clock = nullptr; // when set, each drawing takes drawSeconds on its clock
  double drawSeconds = 0.2;
  std::shared_ptr<zd::DisplayableCharacterInformation> characters;
  std::vector<zd::DisplayableHyperlink> links;

private:
  uint64_t _number;
  hxc::Size _size;
  bool _slow;
};

class FakeDocument final : public zd::DisplayableDocument {
public:
  explicit FakeDocument(std::vector<hxc::Size> sizes, bool slow = true) : _sizes(std::move(sizes)), _slow(slow) {}
  static std::shared_ptr<FakeDocument> letterPages(size_t count, bool slow = true) {
    return std::make_shared<FakeDocument>(std::vector<hxc::Size>(count, hxc::Size(612, 792)), slow);
  }
  uint64_t numberOfPages() override { return _sizes.size(); }
  hxc::String displayName() override { return hxc::String("fake.pdf"); }
  std::shared_ptr<FakePage> fakePage(uint64_t number) {
    return std::static_pointer_cast<FakePage>(pageAtIndex(number));
  }
  std::function<void(FakePage&)> setUp; // applied to each page when made

protected:
  std::shared_ptr<zd::DisplayablePage> createPageAtIndex(uint64_t index) override {
    if (index < 1 || index > _sizes.size()) {
      return nullptr;
    }
    auto page = std::make_shared<FakePage>(index, _sizes[index - 1], _slow);
    if (setUp) {
      setUp(*page);
    }
    return page;
  }

private:
  std::vector<hxc::Size> _sizes;
  bool _slow;
};

// Lets Qt and the main queue run for a moment (the posted blocks, not a timing).
inline void pumpEvents() {
  for (int i = 0; i < 5; ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
}

} // namespace zdui::viewertest
