// hxt::HyperlinkManager: the hyperref specials' begin/end pairing and what they record on the
// page. Runs on the engine's run thread.
#include "tex/engine/HyperlinkManager.h"

#include <utility>

#include "common/core/CharacterSet.h"
#include "common/core/Geometry.h"
#include "tex/nodes/BoxCreator.h"

namespace hxt {

namespace {

constexpr char const* kErrorPrefix = "HyperlinkManager::interpretHyperrefCommand: ";

std::shared_ptr<hxc::BaseError<>> commandError(char const* what, hxc::String const& text) {
  return hxc::makeError(hxc::String(kErrorPrefix) + hxc::String(what) + text + hxc::String("'"));
}

} // namespace

void HyperlinkManager::safeInit(std::shared_ptr<BoxCreator> boxCreator) {
  _boxCreator = std::move(boxCreator);
}

void HyperlinkManager::resetForRun() {
  _destinations.clear();
  _urls.clear();
  _links.clear();
  _border = GotoRect{};
  _lines.clear();
}

void HyperlinkManager::beginLine(HyperlinkLine const& line) {
  _lines.push_back(line);
  int const depth = static_cast<int>(_lines.size()) - 1;
  for (std::vector<HyperlinkAnchor>* stack : {&_links, &_urls}) {
    for (HyperlinkAnchor& anchor : *stack) {
      if (anchor.awaitingLine && anchor.lineDepth == depth) {
        anchor.awaitingLine = false;
        anchor.x = line.left;
        anchor.y = line.baseline + anchor.belowBaseline;
      }
    }
  }
}

void HyperlinkManager::endLine() {
  if (_lines.empty()) {
    return;
  }
  HyperlinkLine const line = _lines.back();
  _lines.pop_back();
  int const depth = static_cast<int>(_lines.size());
  for (std::vector<HyperlinkAnchor>* stack : {&_links, &_urls}) {
    for (HyperlinkAnchor& anchor : *stack) {
      if (anchor.awaitingLine || anchor.lineDepth != depth) {
        continue;
      }
      // The link goes on past this line: its part here reaches the line's right edge.
      double const right = line.left + line.width;
      if (_boxCreator && right > anchor.x) {
        hxc::Rect const rect(anchor.x, anchor.y - anchor.height, right - anchor.x, anchor.height);
        if (stack == &_links) {
          _boxCreator->addGotoDestination(anchor.target, rect, anchor.border);
        } else {
          _boxCreator->addGotoHref(anchor.target, rect, anchor.border);
        }
      }
      anchor.awaitingLine = true;
    }
  }
}

std::shared_ptr<hxc::BaseError<>> HyperlinkManager::interpretHyperrefCommand(hxc::String const& text,
                                                                            double x, double y,
                                                                            double height) {
  hxc::CharacterSet const& trimSet = hxc::CharacterSet::whitespaceNewlineSet();
  hxc::String const command = text.stringByTrimming(trimSet);
  hxc::String name = command;
  hxc::String argument;
  if (int64_t const blank = command.findCharacter(U' '); blank >= 0) {
    name = command.substringToIndex(static_cast<unsigned long>(blank));
    argument = command.substringFromIndex(static_cast<unsigned long>(blank) + 1).stringByTrimming(trimSet);
  }

  struct EndCommand {
    char const* name;
    std::vector<HyperlinkAnchor>* stack;
    char const* exhausted;
  };
  EndCommand const ends[] = {
      {"endlink", &_links, "link stack exhausted"},
      {"endurl", &_urls, "href stack exhausted"},
      {"enddestination", &_destinations, "destination stack exhausted"},
  };
  for (EndCommand const& end : ends) {
    if (name != end.name) {
      continue;
    }
    if (end.stack->empty()) {
      return hxc::makeError(hxc::String(kErrorPrefix) + hxc::String(end.exhausted));
    }
    HyperlinkAnchor anchor = std::move(end.stack->back());
    end.stack->pop_back();
    if (anchor.awaitingLine) {
      // Its line ended and no line at its depth followed (the end stands in another box): the
      // last part starts at the left edge of the end's own line.
      if (_lines.empty()) {
        return nullptr;
      }
      anchor.x = _lines.back().left;
      anchor.y = y;
    }
    if (_boxCreator) {
      // The area of the text marked: from the begin position along the baseline to the end
      // position, and up from the baseline by the height of the box shipped at the end (page
      // rectangles run downwards from their origin, so the origin is that height above).
      hxc::Rect const rect(anchor.x, anchor.y - height, x - anchor.x, height);
      if (end.stack == &_links) {
        _boxCreator->addGotoDestination(anchor.target, rect, anchor.border);
      } else if (end.stack == &_urls) {
        _boxCreator->addGotoHref(anchor.target, rect, anchor.border);
      } else {
        _boxCreator->addHyperlinkDestination(anchor.target, hxc::Point(anchor.x, anchor.y));
      }
    }
    return nullptr;
  }

  if (argument.length() < 3 || !argument.hasPrefix("\"") || !argument.hasSuffix("\"")) {
    return commandError("did not understand single param command: '", text);
  }
  if (name == "linkborder") {
    // The parts stay text here; the PDF writer takes only the numbers and the name it knows.
    std::vector<hxc::String> const parts = argument.substring(1, argument.length() - 2).splitOnSeparator(";");
    _border = GotoRect{};
    _border.borderArray = parts.size() > 0 ? parts[0].stringByTrimming(trimSet) : hxc::String();
    _border.borderColour = parts.size() > 1 ? parts[1].stringByTrimming(trimSet) : hxc::String();
    _border.highlight = parts.size() > 2 ? parts[2].stringByTrimming(trimSet) : hxc::String();
    return nullptr;
  }
  std::vector<HyperlinkAnchor>* stack = nullptr;
  if (name == "beginlink") {
    stack = &_links;
  } else if (name == "beginurl") {
    stack = &_urls;
  } else if (name == "begindestination") {
    stack = &_destinations;
  } else {
    return commandError("did not two param command: '", text);
  }
  HyperlinkAnchor anchor{x, y, height, argument.substring(1, argument.length() - 2),
                         stack == &_destinations ? GotoRect{} : _border};
  if (!_lines.empty()) {
    anchor.lineDepth = static_cast<int>(_lines.size()) - 1;
    anchor.belowBaseline = y - _lines.back().baseline;
  }
  stack->push_back(std::move(anchor));
  return nullptr;
}

} // namespace hxt
