// hxt::HyperlinkManager: pairs the begin and end commands of the "hxtexhyperref::" specials
// (links to named destinations, links to URLs, named destinations) and records each finished
// mark on the page being shipped through the box creator.
//
// Ownership: one per engine, made and given the engine's box creator when the engine is built;
// held by shared pointer. Threads: used only on the engine's run thread, during ship-out and
// when a run is prepared; no lock.
// State: three independent stacks of open begin commands, innermost last, and the stack of lines
// being shipped. They are emptied when a run is prepared and are not part of the engine
// snapshot, so a run resumed from a snapshot starts with none open.
#pragma once

#include <memory>
#include <vector>

#include "common/core/BaseError.h"
#include "common/core/String.h"
#include "tex/nodes/PageNode.h"

namespace hxt {

class BoxCreator;

// What a begin command leaves on its stack. Positions are PDF points from the page's top-left
// corner (x to the right, y downwards); height is that of the box shipped at the begin command.
struct HyperlinkAnchor {
  double x = 0.0;
  double y = 0.0;
  double height = 0.0;
  hxc::String target; // the destination name or URL, without its enclosing double quotes
  GotoRect border;    // the border asked for when the link began (links only)
  // The line the link runs in: its index among the lines being shipped (-1 outside any), and
  // the anchor's distance below that line's baseline. A link whose line ends before it does
  // waits for the next line at the same depth (`awaitingLine`) and goes on from its left edge.
  int lineDepth = -1;
  double belowBaseline = 0.0;
  bool awaitingLine = false;
};

// A line being shipped: an hlist set in a vlist (a paragraph's line, a display, a table row),
// in the same coordinates as the anchors.
struct HyperlinkLine {
  double left = 0.0;
  double baseline = 0.0;
  double width = 0.0;
};

class HyperlinkManager {
public:
  // Stores the box creator (releasing an earlier one).
  void safeInit(std::shared_ptr<BoxCreator> boxCreator);

  // One command: "beginlink", "beginurl" or "begindestination" with a double-quoted argument of
  // at least one character pushes an anchor; "endlink", "endurl" or "enddestination" (any
  // argument ignored) pops the innermost anchor of its kind and records a goto rectangle (from
  // the anchor's baseline position, as wide as the distance to x, reaching height above the
  // baseline) or, for a destination, a named destination at the anchor's point. "linkborder" with the quoted argument
  // "array;colour;highlight" (hyperref's pdfborder, the kind's border colour and pdfhighlight,
  // "0 0 1;1 0 0;/I") sets the border of the links begun after it. Name and argument are
  // separated by the first blank (a tab does not count). Errors leave the stacks as they were:
  //   "HyperlinkManager::interpretHyperrefCommand: link stack exhausted" (also "href",
  //   "destination"), "... did not understand single param command: '<text>'" (argument not
  //   quoted, shorter than 3 characters or missing), "... did not two param command: '<text>'"
  //   (an unknown name).
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> interpretHyperrefCommand(hxc::String const& text,
                                                                          double x, double y,
                                                                          double height);
  // The ship-out of a line begins or ends (nested lines, such as a minipage's within a line,
  // begin and end inside their line). A link broken across lines gets one area per line, as
  // pdfTeX's do: from its start to the right edge of its line, across every whole line after
  // it, and from the left edge of its last line to its end. An area is recorded when its line
  // ends, so one broken across pages has its parts on both.
  void beginLine(HyperlinkLine const& line);
  void endLine();
  // Empties the three stacks and the lines.
  void resetForRun();

  // For inspection.
  [[nodiscard]] std::vector<HyperlinkAnchor> const& openDestinations() const { return _destinations; }
  [[nodiscard]] std::vector<HyperlinkAnchor> const& openUrls() const { return _urls; }
  [[nodiscard]] std::vector<HyperlinkAnchor> const& openLinks() const { return _links; }

private:
  std::shared_ptr<BoxCreator> _boxCreator;
  std::vector<HyperlinkAnchor> _destinations;
  std::vector<HyperlinkAnchor> _urls;
  std::vector<HyperlinkAnchor> _links;
  GotoRect _border; // the border of the next link begun
  std::vector<HyperlinkLine> _lines; // the lines being shipped, outermost first
};

} // namespace hxt
