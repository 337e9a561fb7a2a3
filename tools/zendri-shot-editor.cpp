// The editor scenes of zendri-shot.
#include "tools/zendri-shot-editor.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "common/system/FileUtilities.h"
#include "core/documents/DocumentCommon.h"
#include "core/documents/FileDocumentBackend.h"
#include "core/editor/AutocompleteItemContainer.h"
#include "core/editor/AutocompleteLookup.h"
#include "core/editor/AutocompleteManager.h"
#include "core/editor/EditorController.h"
#include "core/filesystems/FileSystemItem.h"
#include "core/typeset/LatexLogParser.h"
#include "core/typeset/ZendriTypesetIssue.h"
#include "core/workspace/Workspace.h"
#include "platform/appkit/WidgetHostView.h"
#include "platform/appkit/Responder.h"
#include "ui/editor/ZDOSXEditor.h"
#include "ui/editor/ZDOSXEditorFindBar.h"
#include "ui/projectwindow/ZDOSXDisplayAdaptors.h"
#include "ui/editor/ZDOSXEditorToolbar.h"
#include "ui/editor/ZDOSXLineNumberView.h"
#include "ui/editor/ZDOSXPalette.h"
#include "ui/kit/labels/ZDOSXLabel.h"
#include "ui/kit/popovers/ZDOSXPopover.h"

#include <QAction>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QLineEdit>
#include <QTest>

namespace zdshot {

namespace {

// Builds an editor window over a sample LaTeX file in a temporary folder and brings it to the
// state a scene name asks for. The constructor does what works before the window is shown: it
// writes and opens the file, runs pdflatex and passes the issues of its log to the editor. The
// caller then shows the window, calls finish(), which sends real mouse and key events, and last
// asks overlay() for what those events opened. The methods share one Parts object. Carets are
// placed by searching this sample for literal pieces, so an edit must keep "\exp" and the blank
// line before "\section{A solution}".
char const* const kEditorShotDocument =
    "\\documentclass[11pt]{article}\n"
    "\\usepackage{amsmath}\n"
    "\\usepackage{graphicx}\n"
    "\n"
    "% The editor shows the source with its syntax colours.\n"
    "\\title{Notes on the Heat Equation}\n"
    "\\author{Zendri}\n"
    "\n"
    "\\begin{document}\n"
    "\\maketitle\n"
    "\n"
    "\\section{Introduction}\\label{sec:intro}\n"
    "The heat equation $u_t = \\alpha \\Delta u$ describes how heat spreads through a body over\n"
    "time; see Section~\\ref{sec:solution} for a closed form on the whole line.\n"
    "\n"
    "\\section{A solution}\\label{sec:solution}\n"
    "On the real line the fundamental solution is\n"
    "\\begin{equation}\n"
    "  \\Phi(x, t) = \\frac{1}{\\sqrt{4\\pi \\alpha t}} \\exp\\left(-\\frac{x^2}{4 \\alpha t}\\right).\n"
    "\\end{equation}\n"
    "It integrates to one for every $t > 0$, as \\emph{any} heat kernel must.\n"
    "\\undefinedcommand{a typo the log will name}\n"
    "\n"
    "\\begin{itemize}\n"
    "  \\item the maximum principle holds; % remember the boundary\n"
    "  \\item solutions are smooth for $t > 0$.\n"
    "\\end{itemize}\n"
    "\n"
    "\\end{document}\n";

} // namespace

struct EditorShotScene::Parts {
  std::string scene;
  // Stays empty when mkdtemp fails, which tells the destructor that there is no folder to delete.
  std::string folder;
  std::unique_ptr<zdui::appkit::Window> window;
  // A bare pointer that this class never deletes; it goes into the window's view tree, so it must
  // not be used once the window is reset.
  zd::ZDOSXEditor* editor = nullptr;
  std::shared_ptr<zd::EditorDisplayProtocolCocoaAdaptor> adaptor;
  std::shared_ptr<zd::EditorController> controller;
  std::shared_ptr<zd::DocumentCommon> document;
};

// Blocks until pdflatex has ended. Failures to open the sample or to get a log are printed, not
// thrown, and construction goes on.
EditorShotScene::EditorShotScene(std::string const& scene, double width, double height)
    : _parts(std::make_unique<Parts>()) {
  Parts& p = *_parts;
  p.scene = scene;
  p.window = std::make_unique<zdui::appkit::Window>(hxc::Rect(0, 0, width, height),
                                                    zdui::appkit::kWindowStyleMaskTitled |
                                                        zdui::appkit::kWindowStyleMaskClosable);
  p.window->setWindowTitle("main.tex — Zendri editor");
  // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
  // pointer to a literal.
  char folder[] = "/tmp/zendri-shot-editor-XXXXXX";
  if (::mkdtemp(folder) != nullptr) {
    p.folder = folder;
  }
  std::string const path = p.folder + "/main.tex";
  {
    // The inner block closes the stream, and so flushes it, before the backend and pdflatex read
    // the file.
    std::ofstream out(path);
    out << kEditorShotDocument;
  }
  auto rootItem = std::make_shared<zd::FileSystemItem>();
  rootItem->safeInit(hxc::String(path.c_str()), hxc::String("local"));
  auto workspace = std::make_shared<zd::Workspace>();
  workspace->safeInit(rootItem);
  p.editor = new zd::ZDOSXEditor(nullptr, workspace);
  auto* host = new zdui::appkit::WidgetHostView(p.window->contentView()->bounds(), p.editor);
  p.window->contentView()->addSubview(host);
  p.adaptor = std::make_shared<zd::EditorDisplayProtocolCocoaAdaptor>(p.editor);
  p.controller = std::make_shared<zd::EditorController>();
  p.controller->safeInit(p.adaptor);
  // A few commands of LaTeX for the completion list, with priorities in a private store.
  auto store = zd::AutocompleteLookup::lookupForPath(hxc::String((p.folder + "/priority.db").c_str()));
  auto container = std::make_shared<zd::AutocompleteItemContainer>();
  container->safeInit();
  (void)container->loadFileContents(
      hxc::String("section\nsection*\nsectionmark\nsubsection\nsubsubsection\nsetlength\nsetcounter\n"
                  "sqrt\nsum\nsmallskip\nscriptsize\nselectfont\n"),
      store, nullptr);
  container->rebuildAll();
  auto manager = std::make_shared<zd::AutocompleteManager>();
  manager->safeInit(nullptr, container, store);
  p.controller->setAutocompleteManager(manager);
  auto [document, error] = zd::FileDocumentBackend::open(hxc::String(path.c_str()));
  if (error) {
    std::cerr << "zendri-shot: cannot open the editor's sample\n";
  }
  p.document = document;
  p.controller->setCurrentDocument(document);
  p.editor->setCurrentBarDocument(document);

  // The issues of a real run mark the ruler.
  std::string const command =
      "cd '" + p.folder + "' && pdflatex -interaction=nonstopmode main.tex >/dev/null 2>&1";
  (void)std::system(command.c_str());
  // The exit status of the run is ignored because the sample holds an undefined command, so even a
  // good run ends with an error. The log decides instead: a missing or empty one gives an empty
  // text.
  std::ifstream log(p.folder + "/main.log", std::ios::binary);
  std::stringstream bytes;
  bytes << log.rdbuf();
  std::string const text = bytes.str();
  if (text.empty()) {
    std::cerr << "zendri-shot: pdflatex wrote no log; the ruler shows no markers\n";
  } else {
    zd::LatexLogParser parser;
    parser.logText = zd::LatexLogParser::decodeLogBytes(text.data(), text.size());
    // The parser puts its issues into this state, so it is set before parse() and read after it.
    parser.state = std::make_shared<zd::LatexLogParserState>();
    parser.state->safeInit();
    parser.parse();
    p.adaptor->pushErrors(parser.state->issues);
  }
  // The caret inside the equation, its line current in the ruler.
  int64_t const at = static_cast<int64_t>(std::string(kEditorShotDocument).find("\\exp"));
  p.adaptor->setSelectedRange(hxc::Range(at, 0));
}

EditorShotScene::~EditorShotScene() {
  // The controller and the adaptor outlive the window, as Parts is freed only after this body. The
  // document is therefore detached while the editor still exists.
  if (_parts->controller) {
    _parts->controller->setCurrentDocument(nullptr);
  }
  _parts->window.reset();
  if (!_parts->folder.empty()) {
    (void)hxc::deletePath(hxc::String(_parts->folder));
  }
}

// Call it once the window is shown. Each scene has its own branch; plain "editor" matches none and
// is left as constructed.
void EditorShotScene::finish() {
  Parts& p = *_parts;
  if (p.scene == "editor-issue") {
    // A click on the first marker of the ruler.
    zd::ZDOSXLineNumberView* ruler = p.editor->lineNumberView();
    (void)QTest::qWaitForWindowExposed(p.window.get());
    // repaint() paints at once, where update() would only queue it, so the markers are read after
    // a paint.
    ruler->repaint();
    if (ruler->markersByYCoordinate().empty()) {
      std::cerr << "zendri-shot: the ruler has no marker to click\n";
      return;
    }
    // The marker of an error, when there is one.
    double markerY = ruler->markersByYCoordinate().begin()->first;
    // Severity 0 counts as an error. With markers at 40 (warnings only) and 95 (one error) the
    // click goes to 95; without an error it stays at the first, 40.
    for (auto const& [centre, issues] : ruler->markersByYCoordinate()) {
      if (std::any_of(issues.begin(), issues.end(), [](auto const& issue) { return issue->severity() == 0; })) {
        markerY = centre;
        break;
      }
    }
    int const y = static_cast<int>(markerY);
    QTest::mouseClick(ruler, Qt::LeftButton, Qt::NoModifier, QPoint(4, y));
    return;
  }
  if (p.scene == "editor-palette" || p.scene == "editor-palette-arrows") {
    QTest::mouseClick(p.editor->toolbar()->paletteButton(), Qt::LeftButton);
    if (p.scene == "editor-palette-arrows") {
      // The Arrows section as a click on its header shows it: its first row (\iff among the
      // short arrows, the long arrows below) just under the headers stacked above it.
      zd::ZDOSXPaletteViewController* palette = p.editor->toolbar()->paletteButton()->paletteController();
      auto const& headers = palette->backingView()->headers();
      for (size_t i = 0; i < headers.size(); ++i) {
        if (headers[i]->label()->text() == QStringLiteral("Arrows")) {
          // One header height is left for each header above this one. For index 3, a height of 20
          // and a top of 500, the bar is set to 500 - 60 = 440.
          double const stacked = static_cast<double>(i) * zd::ZDOSXPaletteHeaderView::requiredHeight();
          palette->scrollView()->verticalScrollBar()->setValue(static_cast<int>(headers[i]->originalFrame().top() - stacked));
        }
      }
      // Jumps a running scroll to its end, so the picture does not catch it midway.
      if (palette->scrollAnimation() != nullptr) palette->scrollAnimation()->setCurrentTime(palette->scrollAnimation()->duration());
    }
    return;
  }
  if (p.scene == "editor-find") {
    // Find and Replace as its menu item sends it, then a search typed as a person types it.
    (void)QTest::qWaitForWindowExposed(p.window.get());
    QAction findAndReplace(QStringLiteral("Find and Replace..."));
    findAndReplace.setData(zd::ZDOSXEditorFindBar::kShowReplaceInterface);
    p.editor->textView()->setFocus();
    (void)zdui::appkit::ResponderChain::shared().sendAction("performFindPanelAction:", &findAndReplace,
                                                            p.editor->textView());
    zd::ZDOSXEditorFindBar* bar = p.editor->findBar();
    QTest::keyClicks(bar->findField(), "heat");
    QTest::keyClick(bar->findField(), Qt::Key_Return);
    // No Return follows here, so the replacement is only shown in its field.
    QTest::keyClicks(bar->replaceField(), "warmth");
    return;
  }
  if (p.scene != "editor-completion") {
    return;
  }
  // A new line after the introduction's paragraph, where a section command is being typed.
  std::string const text(kEditorShotDocument);
  // The match starts at the newline ending the paragraph; adding 1 puts the caret on the blank
  // line below. Return then keeps that line blank and opens a new one directly above the heading.
  int64_t const at = static_cast<int64_t>(text.find("\n\n\\section{A solution}")) + 1;
  p.adaptor->setSelectedRange(hxc::Range(at, 0));
  zd::ZDOSXTextView* view = p.editor->textView();
  view->setFocus();
  QTest::keyClick(view, Qt::Key_Return);
  // Six of the twelve commands loaded in the constructor begin with "se".
  QTest::keyClicks(view, "\\se");
}

// Gives a borrowed pointer, or null when nothing is open. Scenes without a popover of their own,
// "editor" and "editor-find" included, end at the completion check.
QWidget* EditorShotScene::overlay() const {
  if (_parts->scene == "editor-issue") {
    ZDOSXPopover* popover = _parts->editor->lineNumberView()->issuePopover();
    return popover != nullptr && popover->isShown() ? popover : nullptr;
  }
  if (_parts->scene == "editor-palette" || _parts->scene == "editor-palette-arrows") {
    ZDOSXPopover* popover = _parts->editor->toolbar()->paletteButton()->popover();
    return popover != nullptr && popover->isShown() ? popover : nullptr;
  }
  zd::ZDOSXTextView* view = _parts->editor->textView();
  return view->autocompleteWindowShowing() ? view->autocompletePopover().window() : nullptr;
}

// Parts keeps ownership, so the pointer is good only as long as the scene object lives.
zdui::appkit::Window* EditorShotScene::window() const { return _parts->window.get(); }

} // namespace zdshot
