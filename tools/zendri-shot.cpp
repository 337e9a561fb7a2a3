// zendri-shot: opens a window of the interface, saves a PNG of it and ends, so a person can
// look at what the window system draws. For now the window is a demonstration built from the
// window-system stand-in: a toolbar, an outline, a text view and a page drawn through our
// graphics layer. Without a display it starts a private Xvfb for the run and ends it by its
// process id. The scene "alert" shows an alert with a text field as accessory view over the
// window, "sheet" a sheet begun on it; both pictures hold the window and what stands on it.
// The scenes "kit-tables" (a filtered outline, a tab view, a placeholder and a status line),
// "kit-slideshow", "kit-sheet" (a blocking message sheet over the first), "kit-multipane" (a
// window of toolbar-switched panes) and "kit-popover" (a message popover over a list of
// double-icon cells, one of them ringed by its open context menu) show the table kit and containers.
// The scenes "prefs-..." show the preferences window over private stores on one pane or tab;
// "prefs-switched" the screen around it after five pane switches back to General. The scene "kit" shows a gallery of the interface kit's views (tiles at several widths,
// truncated labels, badges, fields in each state, the filter field, a utility bar); "kit-dark"
// the same in the dark appearance. The scenes "viewer" (pages at 80 % with a text selection and
// the sync indicator), "viewer-zoom" (250 %) and "viewer-grid" show the output pane with a
// document pdflatex typesets for the run. The scene "editor" shows the editor pane on a LaTeX
// document with its syntax colours and the issues of a pdflatex run marked in the line-number
// ruler, "editor-completion" the same with the completion list open, "editor-issue" with the popover of
// a marker clicked, "editor-palette" with the symbol palette open and "editor-find" with the find
// bar's search and replace rows over the matches of a search. The scene "files" shows the
// sidebar's file browser over a small temporary project, "merge" the same with a merge-conflict
// sheet over it; "cloud" the sidebar's cloud-project pane of a shared project against a loopback
// web service, "cloud-import" its offer to import a local project, "cloud-unshared" a project
// shared with nobody yet. "typeset-bar" stacks the project
// toolbar's typeset bar in each of its states, "export-popover" shows the export popover open and
// "live-off-notice" the notice that live typesetting was turned off, "live-off-notice-top" the same
// with the window at the top of the screen, "live-off-notice-moved" after the window has moved
// (tools/ShotProjectWindowBarScenes.h). QT_SCALE_FACTOR=2 takes them at scale 2.
//
//   zendri-shot [--output FILE.png] [--width POINTS] [--height POINTS]
//               [--scene window|alert|sheet|kit|kit-dark|kit-tables|kit-slideshow|kit-sheet|kit-multipane|kit-popover|
//                        files|merge|viewer|viewer-zoom|viewer-grid|editor|editor-completion|editor-issue|editor-palette|editor-find|
//                        prefs-...|organiser...]
//               [--offscreen] [--artwork]
//
// --offscreen draws through Qt's offscreen platform instead of an X server (no Xvfb needed).
// --artwork shows a sheet of every named image of the artwork manager instead.
#include <stdlib.h>
#include <sys/stat.h>

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStyle>
#include <QTemporaryDir>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/core/Data.h"
#include "common/core/Geometry.h"
#include "common/platform/Dispatch.h"
#include "common/platform/UserDefaults.h"
#include "common/system/FileUtilities.h"
#include "core/display/DisplayOutput.h"
#include "core/display/Displayable.h"
#include "core/libraries/BundleListChoices.h"
#include "core/settings/AlertInstance.h"
#include "core/settings/Image.h"
#include "core/settings/Settings.h"
#include "platform/appkit/Alert.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/ImageSupport.h"
#include "platform/appkit/Sheet.h"
#include "platform/appkit/Toolbar.h"
#include "platform/appkit/SystemAppearance.h"
#include "platform/appkit/View.h"
#include "platform/appkit/Window.h"
#include "platform/appkit/XvfbServer.h"
#include "platform/coregraphics/BitmapContext.h"
#include "platform/coregraphics/FontFace.h"
#include "platform/coretext/CoreText.h"
#include "platform/images/PlatformImage.h"
#include "tools/ShotCloudScenes.h"
#include "tools/ShotGuideScenes.h"
#include "tools/ShotOrganiserScenes.h"
#include "tools/ShotProjectOpenScene.h"
#include "tools/ShotProjectWindowBarScenes.h"
#include "tools/ShotProjectWindowScenes.h"
#include "tools/ShotSaveScenes.h"
#include "tools/ShotShellScenes.h"
#include "tools/ShotTypesetConfigScene.h"
#include "tools/ZendriShotCloudPane.h"
#include "tools/ZendriShotFileBrowser.h"
#include "tools/ZendriShotSidebar.h"
#include "tools/zendri-shot-editor.h"
#include "ui/kit/bars/ZDOSXUtilityBar.h"
#include "ui/kit/fields/ZDOSXFilterField.h"
#include "ui/kit/labels/ZDOSXLabel.h"
#include "ui/kit/labels/ZDOSXLabelWithIcon.h"
#include "ui/kit/multipane/ZDOSXMultipaneView.h"
#include "ui/kit/placeholders/ZDOSXPlaceholderView.h"
#include "ui/kit/popovers/ZDOSXPopover.h"
#include "ui/kit/slideshow/ZDOSXSlideshow.h"
#include "ui/kit/status/ZDOSXStatusView.h"
#include "ui/kit/tables/ZDOSXTableCellView.h"
#include "ui/kit/tables/ZDOSXTableView.h"
#include "ui/kit/tabs/ZDOSXTabView.h"
#include "ui/preferences/ZDOSXPreferences.h"
#include "ui/preferences/ZDOSXPreferencesEditorPane.h"
#include "ui/preferences/ZDOSXPreferencesTypesettingPane.h"
#include "ui/resources/ArtworkManager.h"
#include "ui/shared/ZDOSXGlobals.h"
#include "ui/viewer/ZDOSXDisplayableView.h"
#include "ui/viewer/ZDOSXPDFView.h"
#include "ui/viewer/ZDOSXPDFViewManager.h"
#include "ui/viewer/ZDOutputViewerRenderPool.h"

namespace {

using namespace zdui::appkit;

constexpr double kToolbarHeight = 38;
constexpr double kOutlineWidth = 200;
constexpr char kPageFont[] = "/usr/share/texmf/fonts/opentype/public/lm/lmroman10-regular.otf";

// A view whose single Qt widget fills it.
class HostView : public View {
public:
  HostView(hxc::Rect const& frame, QWidget* widget) : View(frame) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(widget);
  }
};

// Draws one line of text into the page through the graphics layer.
void drawLine(hxt::coregraphics::BitmapContext& page, hxt::coretext::Font const& font, double size,
              double x, double y, std::u32string const& text) {
  auto const placed = font.shape(text, 1);
  std::vector<hxt::coregraphics::GlyphId> glyphs;
  std::vector<hxc::Point> positions;
  for (auto const& glyph : placed) {
    glyphs.push_back(static_cast<hxt::coregraphics::GlyphId>(glyph.glyph));
    positions.push_back(glyph.position);
  }
  page.setFontSize(size);
  page.setTextPosition(x, y);
  page.showGlyphsAtPositions(glyphs, positions);
}

// An A5-sized sample page drawn by our graphics layer (cairo), at the screen's scale.
QImage renderSamplePage(double scale) {
  hxc::Size const size(420, 595);
  auto [page, error] = hxt::coregraphics::BitmapContext::create(size, scale);
  if (error) {
    std::cerr << "zendri-shot: " << error << "\n";
    return QImage();
  }
  page->setFillColour(hxc::Colour(1, 1, 1));
  page->fillRect(hxc::Rect(hxc::Point(0, 0), size));
  auto [face, faceError] = hxt::coregraphics::FontFace::createWithFile(kPageFont);
  auto graphicsFont = hxt::coretext::GraphicsFont::createWithFile(kPageFont);
  page->setFillColour(hxc::Colour(0, 0, 0));
  if (face && graphicsFont) {
    page->setFont(face);
    auto title = hxt::coretext::Font::createWithGraphicsFont(graphicsFont, 17.28);
    auto heading = hxt::coretext::Font::createWithGraphicsFont(graphicsFont, 12);
    auto body = hxt::coretext::Font::createWithGraphicsFont(graphicsFont, 10);
    drawLine(*page, *title, 17.28, 60, 520, U"A Note on the Window System");
    drawLine(*page, *body, 10, 150, 495, U"Zendri, December 2026");
    drawLine(*page, *heading, 12, 60, 455, U"1  Introduction");
    std::u32string const lines[] = {
        U"The interface runs inside Qt's event loop. The main queue,",
        U"the folder watchers and every nested wait are served there,",
        U"so blocks sent from a worker reach the screen while a modal",
        U"dialog is open. This page was drawn by our graphics layer",
        U"into a bitmap at the screen's scale and shown in a view",
        U"whose coordinates start at the bottom-left corner.",
    };
    double y = 430;
    for (auto const& line : lines) {
      drawLine(*page, *body, 10, 60, y, line);
      y -= 13;
    }
  } else {
    std::cerr << "zendri-shot: no page font at " << kPageFont << "; the page shows no text\n";
  }
  // A small figure: a framed plot of a parabola.
  page->setStrokeColour(hxc::Colour(0.1, 0.4, 0.66));
  page->setLineWidth(1.2);
  page->strokeRect(hxc::Rect(110, 180, 200, 120));
  page->beginPath();
  page->moveTo(120, 290);
  page->curveTo(170, 150, 250, 150, 300, 290);
  page->strokePath();
  page->setFillColour(hxc::Colour(0.86, 0.2, 0.17, 0.7));
  page->addEllipseInRect(hxc::Rect(206, 181, 8, 8));
  page->fillPath();
  return imageFromBitmap(*page);
}

// Shows the page image centred on a grey desk.
class PageView : public View {
public:
  PageView(hxc::Rect const& frame, QImage page) : View(frame), _page(std::move(page)) {}

protected:
  void drawRect(QPainter& painter, hxc::Rect const&) override {
    painter.fillRect(QRectF(0, 0, bounds().size.width, bounds().size.height),
                     QColor(0x80, 0x84, 0x8a));
    hxc::Size const pagePoints = pointSize(_page);
    double const fit = std::min(1.0, std::min((bounds().size.width - 24) / pagePoints.width,
                                              (bounds().size.height - 24) / pagePoints.height));
    hxc::Size const shown(pagePoints.width * fit, pagePoints.height * fit);
    hxc::Rect const target = hxc::CentredRectWithinRect(shown, bounds());
    // The image is top-down: draw it unflipped into its rectangle.
    painter.save();
    painter.translate(target.origin.x, target.origin.y + target.size.height);
    painter.scale(1, -1);
    painter.drawImage(QRectF(0, 0, target.size.width, target.size.height), _page);
    painter.restore();
  }

private:
  QImage _page;
};

QToolBar* makeToolbar() {
  auto* toolbar = new QToolBar;
  toolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);
  for (char const* title : {"Typeset", "Stop", "Live", "Bibliography", "Index", "Export PDF"}) {
    toolbar->addAction(title);
  }
  return toolbar;
}

QTreeWidget* makeOutline() {
  auto* outline = new QTreeWidget;
  outline->setHeaderLabel("Outline");
  auto* document = new QTreeWidgetItem(outline, QStringList("note.tex"));
  auto* introduction = new QTreeWidgetItem(document, QStringList("1 Introduction"));
  new QTreeWidgetItem(introduction, QStringList("1.1 The main loop"));
  new QTreeWidgetItem(introduction, QStringList("1.2 Nested waits"));
  new QTreeWidgetItem(document, QStringList("2 Views and windows"));
  new QTreeWidgetItem(document, QStringList("3 Screenshots"));
  outline->expandAll();
  return outline;
}

QPlainTextEdit* makeTextView() {
  auto* text = new QPlainTextEdit;
  QFont mono("DejaVu Sans Mono");
  mono.setPointSizeF(10);
  text->setFont(mono);
  text->setLineWrapMode(QPlainTextEdit::NoWrap);
  text->setPlainText("\\documentclass{article}\n"
                     "\\title{A Note on the Window System}\n"
                     "\\author{Zendri}\n"
                     "\\begin{document}\n"
                     "\\maketitle\n\n"
                     "\\section{Introduction}\n"
                     "The interface runs inside Qt's event loop. The main queue,\n"
                     "the folder watchers and every nested wait are served there,\n"
                     "so blocks sent from a worker reach the screen while a modal\n"
                     "dialog is open.\n\n"
                     "\\subsection{The main loop}\n"
                     "% TODO: measure the wake-up latency\n"
                     "\\end{document}\n");
  return text;
}

// A sheet of every named image, as the artwork manager loads it for this screen: each in a cell
// of its own at its size in points (at most 40), with its name below.
class ArtworkSheet : public QWidget {
public:
  ArtworkSheet() {
    zd::ArtworkManager* manager = zd::ArtworkManager::globalManager();
#define ZD_ARTWORK(name, folder) _images.push_back({#name, manager->name()});
#include "ui/resources/ArtworkNames.def"
#undef ZD_ARTWORK
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0xf4, 0xf4, 0xf4));
    QFont font = painter.font();
    font.setPixelSize(9);
    painter.setFont(font);
    int const columns = std::max(1, width() / kCellWidth);
    for (size_t i = 0; i < _images.size(); ++i) {
      QRect const cell(static_cast<int>(i % columns) * kCellWidth,
                       static_cast<int>(i / columns) * kCellHeight, kCellWidth, kCellHeight);
      auto const& [name, image] = _images[i];
      if (image && image->platformImage()) {
        auto const& picture = *image->platformImage();
        QImage bitmap(picture.rgba().data(), static_cast<int>(picture.pixelWidth()),
                      static_cast<int>(picture.pixelHeight()),
                      static_cast<int>(picture.pixelWidth() * 4), QImage::Format_RGBA8888);
        double const side = std::min(40.0, picture.width());
        painter.drawImage(
            QRectF(cell.center().x() - side / 2, cell.top() + 4 + (40 - side) / 2, side, side),
            bitmap);
      } else {
        painter.setPen(Qt::red);
        painter.drawText(QRect(cell.left(), cell.top() + 4, cell.width(), 40), Qt::AlignCenter,
                         "missing");
      }
      painter.setPen(Qt::black);
      painter.drawText(QRect(cell.left() + 2, cell.top() + 46, cell.width() - 4, 14),
                       Qt::AlignCenter,
                       QFontMetrics(font).elidedText(QString::fromLatin1(name), Qt::ElideMiddle,
                                                     cell.width() - 4));
    }
  }

private:
  static constexpr int kCellWidth = 126;
  static constexpr int kCellHeight = 62;
  std::vector<std::pair<char const*, std::shared_ptr<zd::Image>>> _images;
};

std::unique_ptr<Window> makeArtworkWindow(double width, double height) {
  auto window = std::make_unique<Window>(hxc::Rect(0, 0, width, height),
                                         ZDOSXGlobals::styleMaskForModernWindow());
  window->setWindowTitle("Artwork - Zendri");
  auto* sheet = new HostView(hxc::Rect(0, 0, width, height), new ArtworkSheet);
  sheet->setAutoresizingMask(kViewWidthSizable | kViewHeightSizable);
  window->contentView()->addSubview(sheet);
  return window;
}

// Builds the demonstration window inside the content view: the toolbar along the top, the
// outline on the left, the text view and the page sharing the rest.
std::unique_ptr<Window> makeWindow(double width, double height, double scale) {
  auto window = std::make_unique<Window>(hxc::Rect(0, 0, width, height),
                                         ZDOSXGlobals::styleMaskForModernWindow());
  window->setWindowTitle("note.tex - Zendri");
  View* content = window->contentView();
  double const body = height - kToolbarHeight;
  auto* toolbar = new HostView(hxc::Rect(0, body, width, kToolbarHeight), makeToolbar());
  toolbar->setAutoresizingMask(kViewWidthSizable | kViewMinYMargin);
  content->addSubview(toolbar);
  auto* outline = new HostView(hxc::Rect(0, 0, kOutlineWidth, body), makeOutline());
  outline->setAutoresizingMask(kViewHeightSizable);
  content->addSubview(outline);
  double const rest = width - kOutlineWidth;
  auto* text = new HostView(hxc::Rect(kOutlineWidth, 0, rest / 2, body), makeTextView());
  text->setAutoresizingMask(kViewWidthSizable | kViewHeightSizable | kViewMaxXMargin);
  content->addSubview(text);
  auto* page =
      new PageView(hxc::Rect(kOutlineWidth + rest / 2, 0, rest / 2, body), renderSamplePage(scale));
  page->setAutoresizingMask(kViewWidthSizable | kViewHeightSizable | kViewMinXMargin);
  content->addSubview(page);
  return window;
}

// ---- The kit gallery (--scene kit, --scene kit-dark) ----

// A caption over a row of the gallery.
ZDOSXLabel* galleryCaption(double x, double y, QString const& text) {
  auto const font = zd::ui::AppAppearance::defaultAppearance().normalFont()->boldVersion();
  // Its top where a 16-point caption's is, its height its font's line.
  double const height = font->oneLineHeightAtLeast(16);
  auto* label = new ZDOSXLabel(hxc::Rect(x, y + 16 - height, 680, height));
  label->setFont(font);
  label->setTextColour(zd::ui::AppAppearance::defaultAppearance().heavyForegroundColour());
  label->setVerticalAlignment(2);
  label->setText(text);
  return label;
}

// A bar of tiles at one width: head tiles A to C, a main tile, tail tiles Y and Z; B and Y have
// low priorities, so narrow bars hide them first.
ZDOSXTessellation* galleryTileBar(hxc::Rect const& frame) {
  auto& appearance = zd::ui::AppAppearance::defaultAppearance();
  auto* bar = new ZDOSXTessellation(frame, ZDOSXTessellationOrientationHorizontal);
  bar->setBorderColour(appearance.borderColour());
  struct Spec {
    char const* name;
    double width;
    int64_t priority;
    double hue;
  };
  Spec const heads[] = {{"A", 50, 100, 0.58}, {"B p1", 70, 1, 0.08}, {"main", 60, 90, 0.33}, {"C", 40, 50, 0.75}};
  Spec const tails[] = {{"Z", 40, 80, 0.95}, {"Y p2", 60, 2, 0.15}};
  auto makeTile = [&](Spec const& spec) {
    auto* label = new ZDOSXLabel(hxc::Rect(0, 0, 10, 10));
    label->setText(QString::fromLatin1(spec.name));
    label->setHorizontalAlignment(2);
    label->setTruncateWithEllipsis(true);
    label->setMultiline(false);
    label->setTextColour(zd::ZDColour::blackColour());
    auto tile = std::make_shared<ZDOSXTileWithBackingView>(hxc::Size(spec.width, 0), ZDEdgeInsets{3, 3, 3, 3}, label);
    QColor const colour = QColor::fromHsvF(static_cast<float>(spec.hue), 0.35f, 0.95f);
    tile->backingView()->setBackgroundColour(zd::ZDColour::colourWithPlatformColour(colour));
    tile->backingView()->setOutlineShape(ZDOSXView::kOutlineShapeRoundedRectangle);
    tile->addBorder(hxc::EBorderComponents::All);
    tile->setPriority(spec.priority);
    return tile;
  };
  std::vector<ZDOSXTilePtr> head, tail;
  for (auto const& spec : heads) {
    head.push_back(makeTile(spec));
  }
  for (auto const& spec : tails) {
    tail.push_back(makeTile(spec));
  }
  bar->setHeadTiles(head);
  bar->setTailTiles(tail);
  bar->designateTileAsMainTile(head[2], hxc::Size(60, 0));
  return bar;
}

QImage galleryFilterIcon() {
  auto const image = zd::ArtworkManager::globalManager()->tableFilter();
  if (image && image->platformImage()) {
    return zdui::appkit::imageFromPlatformImage(*image->platformImage());
  }
  QImage fallback(12, 12, QImage::Format_ARGB32_Premultiplied);
  fallback.fill(Qt::black);
  return fallback;
}

// Types the text into the filter field as a user would (the edit signal included).
void galleryType(QLineEdit* edit, QString const& text) {
  edit->setText(text);
  Q_EMIT edit->textEdited(text);
}

// The gallery: tiles at several widths, truncated labels, badges, the label with an icon, input
// fields and filter fields in each state, and a utility bar with a filter field.
std::unique_ptr<Window> makeKitWindow(double width, double height) {
  auto& appearance = zd::ui::AppAppearance::defaultAppearance();
  auto window = std::make_unique<Window>(hxc::Rect(0, 0, width, height), ZDOSXGlobals::styleMaskForModernWindow());
  window->setWindowTitle("Kit gallery - Zendri");
  auto* root = new ZDOSXView(hxc::Rect(0, 0, width, height));
  root->setBackgroundColour(appearance.basicBackgroundColour());
  root->setAutoresizingMask(kViewWidthSizable | kViewHeightSizable);
  window->contentView()->addSubview(root);
  double y = height - 26;
  double const left = 16;

  root->addSubview(galleryCaption(left, y, "Tiles at 520, 340, 230 and 150 points (B and Y go first)"));
  for (double barWidth : {520.0, 340.0, 230.0, 150.0}) {
    y -= 30;
    root->addSubview(galleryTileBar(hxc::Rect(left, y, barWidth, 26)));
  }

  y -= 34;
  root->addSubview(galleryCaption(left, y, "Truncated labels (left, centred, right) and a surrogate pair"));
  QString const path = QStringLiteral("/home/ada/Projects/thesis/chapters/02-related-work/figures/overview.tikz");
  double x = left;
  for (double labelWidth : {330.0, 200.0, 110.0, 40.0}) {
    auto* label = new ZDOSXLabel(hxc::Rect(x, y - 22, labelWidth, 18));
    label->setMultiline(false);
    label->setTruncateWithEllipsis(true);
    label->setBackgroundColour(appearance.lightBackgroundColour());
    label->setHorizontalPadding(2);
    label->setText(path);
    root->addSubview(label);
    x += labelWidth + 8;
  }
  y -= 44;
  x = left;
  int32_t const alignments[] = {1, 2, 0};
  for (int32_t alignment : alignments) {
    auto* label = new ZDOSXLabel(hxc::Rect(x, y, 150, 18));
    label->setHorizontalAlignment(alignment);
    label->setBackgroundColour(appearance.lightBackgroundColour());
    label->setBorderColour(appearance.weakerBorderColour());
    label->setText(alignment == 1 ? QStringLiteral("Left") : alignment == 2 ? QStringLiteral("Centred") : QStringLiteral("Right"));
    root->addSubview(label);
    x += 158;
  }
  auto* clef = new ZDOSXLabel(hxc::Rect(x, y, 80, 18));
  clef->setMultiline(false);
  clef->setTruncateWithEllipsis(true);
  clef->setFont(appearance.largeFont());
  clef->setText(QString::fromUcs4(U"Bold \U0001D400\U0001D401\U0001D402\U0001D403\U0001D404\U0001D405\U0001D406"));
  root->addSubview(clef);

  y -= 30;
  root->addSubview(galleryCaption(left, y, "Badges and a label with an icon"));
  x = left;
  for (auto const& [text, badgeWidth] : std::vector<std::pair<QString, double>>{
           {QStringLiteral("3"), 20}, {QStringLiteral("42"), 26}, {QStringLiteral("1234"), 40}, {QStringLiteral("123456789"), 40}}) {
    root->addSubview(new ZDOSXBadge(hxc::Rect(x, y - 22, badgeWidth, 16), text));
    x += badgeWidth + 10;
  }
  auto* withIcon = new ZDOSXLabelWithIcon(hxc::Rect(x + 10, y - 24, 160, 20), QStringLiteral("Show in File Manager"), galleryFilterIcon());
  withIcon->titleLabel()->setBackgroundColour(nullptr); // readable on the dark appearance too
  root->addSubview(withIcon);

  y -= 58;
  root->addSubview(galleryCaption(left, y, "Input fields: placeholder, filled with clear button, secure, disabled"));
  y -= 26;
  x = left;
  auto* placeholder = new ZDOSXInputField(hxc::Rect(x, y, 170, 22), QStringLiteral("Collaborator e-mail"), false, true);
  root->addSubview(placeholder);
  auto* filled = new ZDOSXInputField(hxc::Rect(x + 180, y, 170, 22), QString(), false, true);
  root->addSubview(filled);
  galleryType(filled->underlyingTextField(), QStringLiteral("Thesis draft"));
  auto* secure = new ZDOSXInputField(hxc::Rect(x + 360, y, 130, 22), QStringLiteral("Password"), true, false);
  secure->setText(QStringLiteral("secret"));
  root->addSubview(secure);
  auto* disabled = new ZDOSXInputField(hxc::Rect(x + 500, y, 130, 22), QStringLiteral("Disabled"), false, false);
  disabled->setEnabled(false);
  root->addSubview(disabled);

  y -= 32;
  root->addSubview(galleryCaption(left, y, "Filter fields: empty, matching (12), none matching (0)"));
  y -= 26;
  QImage const icon = galleryFilterIcon();
  auto* emptyFilter = new ZDOSXFilterField(hxc::Rect(left, y, 170, 22), icon);
  root->addSubview(emptyFilter);
  auto* matching = new ZDOSXFilterField(hxc::Rect(left + 180, y, 170, 22), icon);
  root->addSubview(matching);
  matching->setTextChangeHandler([matching](QString const&) { matching->updateFilterResultCount(12); });
  galleryType(matching->underlyingTextField(), QStringLiteral("chap"));
  auto* none = new ZDOSXFilterField(hxc::Rect(left + 360, y, 170, 22), icon);
  root->addSubview(none);
  none->setTextChangeHandler([none](QString const&) { none->updateFilterResultCount(0); });
  galleryType(none->underlyingTextField(), QStringLiteral("zzz"));

  y -= 34;
  root->addSubview(galleryCaption(left, y, "Utility bar with a filter field"));
  y -= 4;
  auto* bar = new ZDOSXUtilityBar(hxc::Rect(left, y - 29, 520, 29));
  bar->setBackgroundColour(appearance.lightBackgroundColour());
  bar->setBorderColour(appearance.borderColour());
  bar->setBorderComponents(hxc::EBorderComponents::MaxYEdge);
  auto* barIcon = new ZDOSXLabelWithIcon(hxc::Rect(0, 0, 10, 10), QString(), icon);
  (void)bar->addLeftItem(barIcon, ZDOSXUtilityBar::standardIconWidth(), ZDEdgeInsets{4, 4, 4, 2}, false);
  auto* barFilter = ZDOSXUtilityBar::standardFilterFieldWithIcon(icon);
  (void)bar->addLeftItem(barFilter, ZDOSXUtilityBar::minimumFilterFieldWidth(), ZDEdgeInsets{4, 4, 3, 4}, true);
  auto* count = new ZDOSXLabel(hxc::Rect(0, 0, 10, 10));
  count->setText(QStringLiteral("24 files"));
  count->setTextColour(appearance.mediumForegroundColour());
  count->setHorizontalAlignment(0);
  (void)bar->addRightItem(count, 70, ZDEdgeInsets{0, 4, 0, 8}, false);
  root->addSubview(bar);
  return window;
}

// A dark palette for the gallery's dark appearance.
QPalette galleryDarkPalette() {
  QPalette palette;
  palette.setColor(QPalette::Window, QColor(40, 40, 42));
  palette.setColor(QPalette::WindowText, QColor(232, 232, 232));
  palette.setColor(QPalette::Base, QColor(30, 30, 32));
  palette.setColor(QPalette::AlternateBase, QColor(46, 46, 48));
  palette.setColor(QPalette::Text, QColor(232, 232, 232));
  palette.setColor(QPalette::Button, QColor(52, 52, 54));
  palette.setColor(QPalette::ButtonText, QColor(232, 232, 232));
  palette.setColor(QPalette::PlaceholderText, QColor(140, 140, 140));
  palette.setColor(QPalette::Highlight, QColor(38, 110, 220));
  palette.setColor(QPalette::HighlightedText, Qt::white);
  palette.setColor(QPalette::Disabled, QPalette::Text, QColor(120, 120, 120));
  return palette;
}

// ---- The table kit and containers (--scene kit-tables, kit-slideshow, kit-sheet) ----

// A filtered outline of a few hundred rows, a tab view, a placeholder and a status line.
std::unique_ptr<Window> makeKitTablesWindow(double width, double height) {
  auto window = std::make_unique<Window>(hxc::Rect(0, 0, width, height), kWindowStyleMaskTitled | kWindowStyleMaskClosable);
  window->setWindowTitle("Zendri table kit");
  View* const content = window->contentView();
  auto& appearance = zd::ui::AppAppearance::defaultAppearance();
  auto parameters = std::make_shared<ZDOSXTableDisplayParameters>();
  parameters->setNonTransparentWithBackgroundColour(appearance.lightBackgroundColour());
  auto* table = new ZDOSXTableView(hxc::Rect(0, 0, width * 0.45, height), parameters);
  std::vector<ZDOSXTableRowDataPtr> chapters;
  for (int c = 0; c < 30; ++c) {
    std::vector<ZDOSXTableRowDataPtr> sections;
    for (int s = 0; s < 10; ++s) {
      auto row = std::make_shared<ZDOSXTableRowData>();
      QString const title = s % 3 == 0 ? QStringLiteral("Figure %1.%2: results").arg(c + 1).arg(s + 1)
                                       : QStringLiteral("Section %1.%2").arg(c + 1).arg(s + 1);
      row->setCells({std::make_shared<ZDOSXTableDetailCellData>(title, QStringLiteral("chapter-%1.tex, line %2").arg(c + 1).arg(40 * s + 12), QImage())});
      row->setRowHeight({false, 36});
      sections.push_back(row);
    }
    auto chapter = std::make_shared<ZDOSXTableRowData>();
    chapter->setCells({std::make_shared<ZDOSXTableDetailCellData>(QStringLiteral("Chapter %1").arg(c + 1), QString(), QImage())});
    chapter->setChildRows(std::move(sections));
    chapters.push_back(chapter);
  }
  auto root = std::make_shared<ZDOSXTableRowData>();
  root->setChildRows(std::move(chapters));
  table->setRootRow(root);
  table->applyFilterText("figure");
  table->underlyingOutlineView()->selectRowIndexes({2}, false);
  content->addSubview(table);

  auto* tabs = new ZDOSXTabView(hxc::Rect(width * 0.45, height * 0.45, width * 0.55, height * 0.55), true, 0);
  std::vector<ZDOSXTabViewTab*> list;
  for (auto const* title : {"Outline", "Files", "Issues"}) {
    auto* pane = new ZDOSXPlaceholderView(hxc::Rect(0, 0, 300, 200));
    auto message = zd::PlaceholderMessageAppearance::defaultAppearance();
    message.scale = 2;
    pane->setMessages({ZDPlaceholderMessage::withTitle(QStringLiteral("No %1 yet").arg(QString::fromLatin1(title).toLower()), message)});
    list.push_back(new ZDOSXTabViewTab(pane, QString::fromLatin1(title), QImage(), QString()));
  }
  tabs->setTabs(list);
  tabs->setCurrentTabIndex(1);
  content->addSubview(tabs);

  auto* placeholder = new ZDOSXPlaceholderView(hxc::Rect(width * 0.45, 40, width * 0.55, height * 0.45 - 40));
  placeholder->setMessages({ZDPlaceholderMessage::withProgressIndicatorAndTitle("Parsing the document structure…", zd::PlaceholderMessageAppearance::defaultAppearance())});
  content->addSubview(placeholder);
  auto status = std::make_shared<hxc::StatusMessage>();
  status->safeInit(hxc::StatusMessage::Severity::Good, hxc::String("Signed in as ada@example.org"));
  content->addSubview(new ZDOSXStatusView(hxc::Rect(width * 0.45 + 10, 8, width * 0.55 - 20, 24), status));
  return window;
}

std::unique_ptr<Window> makeKitSlideshowWindow() {
  auto slides = ZDOSXSlideshowDefaultSlideContainer::create(
      {{"Welcome to Zendri", "Zendri typesets your documents as you write. This short guide shows the main windows."},
       {"The project window", "Sources on the left, the typeset PDF on the right, and the sidebar for structure, files and issues."},
       {"Typesetting", "Press Ctrl+R to typeset; errors and warnings appear in the issues pane of the sidebar."}},
      nullptr);
  auto window = std::make_unique<ZDOSXSlideshowWindow>("Getting started", std::move(slides), nullptr);
  window->showNextSlide();
  return window;
}

// ---- The output viewer (--scene viewer, viewer-zoom, viewer-grid) ----

// A few pages typeset by pdflatex in a private folder; the PDF's path, or empty when pdflatex
// is missing or fails.
std::string typesetViewerDocument(std::string const& folder) {
  std::string const tex = folder + "/sample.tex";
  FILE* file = std::fopen(tex.c_str(), "w");
  if (file == nullptr) {
    return {};
  }
  std::fputs("\\documentclass{article}\n\\usepackage[margin=2.5cm]{geometry}\n\\usepackage{hyperref}\n"
             "\\title{The Output Viewer}\\author{Zendri}\\date{}\n\\begin{document}\n\\maketitle\n"
             "\\tableofcontents\n",
             file);
  for (int section = 1; section <= 6; ++section) {
    std::fprintf(file, "\\section{Section %d}\\label{s%d}\n", section, section);
    for (int paragraph = 0; paragraph < 5; ++paragraph) {
      std::fprintf(file,
                   "Typeset output shows page by page beside the source. The viewer renders each page in the "
                   "background, keeps the images it made, and draws the page directly when that is quick. "
                   "See Section~\\ref{s%d} for more, and the formula $e^{i\\pi} + 1 = 0$ for beauty.\n\n"
                   "\\begin{equation} \\int_0^\\infty e^{-x^2}\\,dx = \\frac{\\sqrt{\\pi}}{2} \\end{equation}\n\n",
                   (section % 6) + 1);
    }
  }
  std::fputs("\\end{document}\n", file);
  std::fclose(file);
  std::string const command = "cd '" + folder + "' && pdflatex -interaction=nonstopmode sample.tex >/dev/null 2>&1 && "
                              "pdflatex -interaction=nonstopmode sample.tex >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) {
    return {};
  }
  return folder + "/sample.pdf";
}

// A window of three panes switched by its toolbar, showing the second.
class GalleryMultipaneOwner : public ZDOSXMultipaneViewDelegate {
public:
  GalleryMultipaneOwner() {
    _window = std::make_unique<Window>(hxc::Rect(0, 0, 520, 300), kWindowStyleMaskTitled | kWindowStyleMaskClosable);
    struct PaneText {
      char const* identifier;
      char const* title;
      char const* message;
      double height;
    } const texts[] = {
        {"general", "General", "Settings of the whole application", 220},
        {"editor", "Editor", "Fonts, colours and editing aids", 300},
        {"typesetting", "Typesetting", "Engines and TeX distributions", 260},
    };
    int64_t tag = 0;
    for (auto const& text : texts) {
      auto* pane = new ZDOSXMultipaneViewPane(hxc::Rect(0, 0, 520, text.height));
      pane->setTag(tag++);
      pane->setPaneIdentifier(QString::fromLatin1(text.identifier));
      pane->setTitle(QString::fromLatin1(text.title));
      pane->setName(pane->title());
      pane->setTooltip(pane->title());
      auto* placeholder = new ZDOSXPlaceholderView(pane->bounds());
      placeholder->setAutoresizingMask(zdui::appkit::kViewWidthSizable | zdui::appkit::kViewHeightSizable);
      auto appearance = zd::PlaceholderMessageAppearance::defaultAppearance();
      appearance.scale = 2;
      placeholder->setMessages({ZDPlaceholderMessage::withTitle(QString::fromLatin1(text.message), appearance)});
      pane->addSubview(placeholder);
      _panes.emplace_back(pane);
    }
    _multipane = ZDOSXMultipaneView::create(this);
    _multipane->setupToolbar("gallery-multipane");
    _multipane->showPane(_panes[1]);
    (void)_multipane->selectPaneInToolbar(_panes[1]);
  }
  zdui::appkit::Window* window() override { return _window.get(); }
  zdui::appkit::View* contentView() override { return _window->contentView(); }
  QStringList paneIdentifiers() override { return {"general", "editor", "typesetting"}; }
  ZDOSXMultipaneViewPane* getPaneByTag(int64_t tag) override {
    return tag >= 0 && tag < static_cast<int64_t>(_panes.size()) ? _panes[static_cast<size_t>(tag)].data() : nullptr;
  }
  ZDOSXMultipaneViewPane* getPaneByIdentifier(QString const& identifier) override {
    for (auto const& pane : _panes)
      if (pane && pane->paneIdentifier() == identifier) return pane;
    return nullptr;
  }
  ZDOSXMultipaneViewPane* getMainPane() override { return _panes[0]; }
  void selectedPaneWithIdentifier(QString const&) override {}
  std::unique_ptr<Window> takeWindow() { return std::move(_window); }

private:
  std::unique_ptr<Window> _window;
  std::vector<QPointer<ZDOSXMultipaneViewPane>> _panes;
  std::unique_ptr<ZDOSXMultipaneView> _multipane;
};

QImage galleryIcon(QColor colour, bool round) {
  QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(colour);
  painter.setPen(Qt::NoPen);
  if (round) {
    painter.drawEllipse(QRectF(1, 1, 14, 14));
  } else {
    painter.drawRoundedRect(QRectF(2, 1, 12, 14), 2, 2);
  }
  return image;
}

// A list of double-icon cells (one ringed by its open context menu) and a message popover.
std::unique_ptr<Window> makeKitPopoverWindow(double width, double height, QMenu** menuOut, std::unique_ptr<zdui::appkit::Popover>* popoverOut) {
  auto window = std::make_unique<Window>(hxc::Rect(0, 0, width, height), kWindowStyleMaskTitled | kWindowStyleMaskClosable);
  window->setWindowTitle("Zendri popover");
  auto parameters = std::make_shared<ZDOSXTableDisplayParameters>();
  parameters->setNonTransparentWithBackgroundColour(zd::ui::AppAppearance::defaultAppearance().lightBackgroundColour());
  auto* table = new ZDOSXTableView(hxc::Rect(0, 0, width * 0.5, height), parameters);
  auto* menu = new QMenu(window.get());
  menu->addAction("Open");
  menu->addAction("Show in File Manager");
  table->setCellViewGenerator([menu](ZDOSXTableRowDataPtr, ZDOSXTableCellDataPtr) -> ZDOSXTableCellView* {
    auto* view = new ZDOSXTableDoubleIconCellView(hxc::Rect(0, 0, 10, 10));
    view->setContextMenu(menu);
    return view;
  });
  std::vector<ZDOSXTableRowDataPtr> rows;
  struct Entry {
    char const* title;
    char const* detail;
    bool shared;
  } const entries[] = {
      {"Thesis", "Last typeset today at 14:02; 212 pages, 3 warnings", true},
      {"Lecture notes", "Edited yesterday", false},
      {"Letter to the committee", "Edited on 2 December; shared with two collaborators who may edit", true},
      {"Poster", "", false},
  };
  for (auto const& entry : entries) {
    auto row = std::make_shared<ZDOSXTableRowData>();
    row->setCells({std::make_shared<ZDOSXTableCellDataWithSecondaryIcon>(
        QString::fromUtf8(entry.title), QString::fromUtf8(entry.detail), galleryIcon(QColor(0x3b, 0x7d, 0xd8), false),
        entry.shared ? galleryIcon(QColor(0x4c, 0xaf, 0x50), true) : QImage())});
    row->setRowHeight({false, 56});
    rows.push_back(row);
  }
  auto root = std::make_shared<ZDOSXTableRowData>();
  root->setChildRows(std::move(rows));
  table->setRootRow(root);
  window->contentView()->addSubview(table);
  *menuOut = menu;

  auto* anchor = new ZDOSXLabel(hxc::Rect(width * 0.5 + 40, height - 80, 180, 24));
  anchor->setText("Why is this greyed out?");
  window->contentView()->addSubview(anchor);
  auto* popover = new ZDOSXPopover();
  auto* content = new ZDOSXMessageViewController(
      "Typesetting is paused while the project is being converted. It resumes by itself when the conversion ends.", 240);
  (void)content->view();
  popover->setContentWidget(content);
  popoverOut->reset(popover);
  return window;
}

// The preferences window over private stores in a scratch folder, on the pane (and tab) the
// scene names: prefs-general, prefs-sidebar, prefs-editor, prefs-editor-look, prefs-pdf,
// prefs-typesetting, prefs-bundles, prefs-distribution, prefs-locations.
class GalleryPreferences {
public:
  explicit GalleryPreferences(std::string const& scene) {
    _settings = zd::Settings::createFromPath(hxc::String(_folder.filePath("zendri.settings.json").toStdString()));
    _defaults = std::make_unique<hxc::UserDefaults>(hxc::String(_folder.filePath("user-defaults.json").toStdString()));
    _settings->setTexinputsPath("/home/ada/texmf/tex:/srv/shared/latex");
    _settings->setBibinputsPath("/home/ada/bibliography");
    _settings->replaceIgnoredDocumentExtensionsWith({hxc::String("log"), hxc::String("bak")});
    std::string const hash(40, 'a');
    auto record = [](std::string const& id, std::string const& name, char const* optional, std::string const& about, int size,
                     std::string const& dependencies) {
      return id + "\n" + name + "\n" + about + "\n" + std::string(40, 'b') + "\n" + optional + "\n" + std::to_string(size) + "\n" +
             dependencies + "\n";
    };
    std::string const text =
        hash + "\n" + record("base", "LaTeX base", "0", "The LaTeX kernel, its classes and the standard fonts.", 9400000, "") +
        record("ams", "AMS maths", "1", "amsmath, amssymb and the AMS fonts.", 3100000, "") +
        record("beamer", "Beamer", "1", "Presentations with beamer and its themes.", 5200000, "tikz") +
        record("tikz", "TikZ and PGF", "1", "Graphics drawn in the document with TikZ.", 7800000, "") +
        record("music", "Music", "1", "Scores typeset with MusiXTeX.", 2600000, "") +
        record("chem", "Chemistry", "1", "Molecules and reactions with chemfig and mhchem.", 1900000, "tikz");
    auto data = std::make_shared<hxc::Data>(reinterpret_cast<uint8_t const*>(text.data()), text.size());
    hxc::DataReader reader;
    reader.initWithData(data);
    zd::BundleList list;
    (void)list.initWithReader(reader);
    auto choices = std::make_shared<zd::BundleListChoices>(list);
    choices->replaceChosenBundleIds({hxc::String("beamer")});
    _settings->internalSetBundleChoices(choices);
    ZDOSXPreferencesContext context = ZDOSXPreferencesContext::standard();
    context.settings = _settings;
    context.userDefaults = _defaults.get();
    context.queueAlert = [](zd::AlertInstance const&) {};
    context.applicationSupportFolder = hxc::String(_folder.path().toStdString());
    context.workspacesFolder = hxc::String(_folder.filePath("Workspaces").toStdString());
    _preferences = std::make_unique<ZDOSXPreferences>(context);
    std::map<std::string, std::pair<char const*, int>> const panes{
        {"prefs-general", {"ZDOSXPreferencesGeneralPane", -1}},     {"prefs-sidebar", {"ZDOSXPreferencesSidebarPane", -1}},
        {"prefs-editor", {"ZDOSXPreferencesEditorPane", 0}},        {"prefs-editor-look", {"ZDOSXPreferencesEditorPane", 1}},
        {"prefs-pdf", {"ZDOSXPreferencesPDFViewerPane", -1}},       {"prefs-typesetting", {"ZDOSXPreferencesTypesettingPane", 0}},
        {"prefs-bundles", {"ZDOSXPreferencesTypesettingPane", 1}},  {"prefs-distribution", {"ZDOSXPreferencesTypesettingPane", 2}},
        {"prefs-locations", {"ZDOSXPreferencesTypesettingPane", 3}},
    };
    auto const found = panes.find(scene);
    auto const [identifier, tab] = found != panes.end() ? found->second : std::pair<char const*, int>{"ZDOSXPreferencesGeneralPane", -1};
    (void)_preferences->multipaneView()->selectPaneInToolbar(_preferences->getPaneByIdentifier(QString::fromLatin1(identifier)));
    if (tab >= 0 && std::string(identifier) == "ZDOSXPreferencesEditorPane") _preferences->editorPane()->tabView()->setCurrentTabIndex(tab);
    if (tab >= 0 && std::string(identifier) == "ZDOSXPreferencesTypesettingPane") _preferences->typesettingPane()->tabView()->setCurrentTabIndex(tab);
  }
  ~GalleryPreferences() { _preferences.reset(); }
  [[nodiscard]] Window* window() const { return _preferences->preferencesWindow(); }
  // Five switches through the toolbar, ending on General where it began; each frame printed.
  void switchFiveTimes() {
    auto* toolbar = zdui::appkit::Toolbar::toolbarOfWindow(window());
    auto print = [this](char const* pane) {
      QRect const frame = window()->frameGeometry();
      std::cout << pane << ": frame " << frame.x() << "," << frame.y() << " " << frame.width() << " x " << frame.height() << "\n";
    };
    print("ZDOSXPreferencesGeneralPane");
    for (char const* pane : {"ZDOSXPreferencesSidebarPane", "ZDOSXPreferencesEditorPane", "ZDOSXPreferencesPDFViewerPane",
                             "ZDOSXPreferencesTypesettingPane", "ZDOSXPreferencesGeneralPane"}) {
      if (toolbar != nullptr) (void)toolbar->performItemClick(pane);
      QApplication::processEvents();
      print(pane);
    }
  }
  [[nodiscard]] static bool isScene(std::string const& scene) {
    for (char const* name : {"prefs-general", "prefs-sidebar", "prefs-editor", "prefs-editor-look", "prefs-pdf", "prefs-typesetting",
                             "prefs-bundles", "prefs-distribution", "prefs-locations", "prefs-switched"})
      if (scene == name) return true;
    return false;
  }

private:
  QTemporaryDir _folder;
  std::shared_ptr<zd::Settings> _settings;
  std::unique_ptr<hxc::UserDefaults> _defaults;
  std::unique_ptr<ZDOSXPreferences> _preferences;
};

// Opens the window, waits for it to be drawn, saves the picture and ends the application.
class ShotDelegate : public ApplicationDelegate {
public:
  ShotDelegate(std::string output, double width, double height, std::string scene, bool artwork)
      : _output(std::move(output)), _width(width), _height(height), _scene(std::move(scene)), _artwork(artwork) {}

  void applicationDidFinishLaunching(Application& app) override {
    double const scale =
        qApp->primaryScreen() != nullptr ? qApp->primaryScreen()->devicePixelRatio() : 1.0;
    if (_scene == "kit" || _scene == "kit-dark") {
      QApplication::setStyle(QStringLiteral("Fusion"));
      if (_scene == "kit-dark") {
        QApplication::setPalette(galleryDarkPalette());
      } else {
        QApplication::setPalette(QApplication::style()->standardPalette());
      }
      _window = makeKitWindow(_width, _height);
    } else if (_scene == "kit-tables" || _scene == "kit-sheet") {
      QApplication::setStyle(QStringLiteral("Fusion"));
      _window = makeKitTablesWindow(_width, _height);
    } else if (_scene == "kit-slideshow") {
      QApplication::setStyle(QStringLiteral("Fusion"));
      _window = makeKitSlideshowWindow();
    } else if (_scene.rfind("viewer", 0) == 0) {
      QApplication::setStyle(QStringLiteral("Fusion"));
      _window = makeViewerWindow();
    } else if (_scene == "kit-multipane") {
      QApplication::setStyle(QStringLiteral("Fusion"));
      _multipaneOwner = std::make_unique<GalleryMultipaneOwner>();
      _window = _multipaneOwner->takeWindow();
    } else if (_scene == "kit-popover") {
      QApplication::setStyle(QStringLiteral("Fusion"));
      _window = makeKitPopoverWindow(_width, _height, &_menu, &_popover);
    } else if (zdshot::EditorShotScene::isScene(_scene)) {
      QApplication::setStyle(QStringLiteral("Fusion"));
      _editorScene = std::make_unique<zdshot::EditorShotScene>(_scene, _width, _height);
    } else if (isSidebarShotScene(_scene)) {
      QApplication::setStyle(QStringLiteral("Fusion"));
      _window = makeSidebarShotWindow(_scene, _width, _height);
    } else if (isCloudPaneShotScene(_scene)) {
      QApplication::setStyle(QStringLiteral("Fusion"));
      _window = makeCloudPaneShotWindow(_scene, _width, _height);
    } else if (_scene == "files" || _scene == "merge") {
      QApplication::setStyle(QStringLiteral("Fusion"));
      _window = makeFileBrowserShotWindow(_width, _height);
    } else if (_scene.rfind("prefs-", 0) == 0) {
      QApplication::setStyle(QStringLiteral("Fusion"));
      _preferences = std::make_unique<GalleryPreferences>(_scene);
    } else if (GalleryOrganiser::isScene(_scene)) {
      QApplication::setStyle(QStringLiteral("Fusion"));
      _organiser = std::make_unique<GalleryOrganiser>(_scene);
    } else {
      _window = _artwork ? makeArtworkWindow(_width, _height) : makeWindow(_width, _height, scale);
    }
    shown()->show();
    shown()->centre();
    if (_scene == "alert") {
      showAlert();
    } else if (_scene == "sheet") {
      showSheet();
    } else if (_scene == "kit-sheet") {
      auto sheet = std::make_unique<ZDOSXBlockingMessageSheet>(shown());
      sheet->setMessage("Converting the project to the new format…");
      sheet->show();
      _overlay = sheet.get();
      _sheet = std::move(sheet);
    } else if (_scene == "kit-popover") {
      showPopoverAndMenu();
    } else if (_organiser) {
      _overlay = _organiser->showOverlay();
    } else if (_editorScene) {
      _editorScene->finish();
      _overlay = _editorScene->overlay();
    } else if (_scene == "merge") {
      _mergeSheet = beginMergeShotSheet(shown(), &_overlay);
    }
    // The picture is taken from the main queue, which Qt's loop serves; the viewer's pages
    // render in the background first, and tab views slide to the chosen tab.
    bool const viewer = _scene.rfind("viewer", 0) == 0;
    if (_scene == "prefs-switched") {
      // The picture is of the screen around the window's first frame, so that a window that
      // moved shows against it.
      hxc::DispatchQueue::main()->after(std::chrono::milliseconds(1500), [this] {
        _fixedArea = shown()->frameGeometry().adjusted(-24, -24, 24, 24);
        _preferences->switchFiveTimes();
      });
    }
    auto const settle = std::chrono::milliseconds(viewer ? 2500 : _scene == "prefs-switched" ? 3000 : (_preferences || _organiser) ? 1500 : 500);
    hxc::DispatchQueue::main()->after(settle, [this, &app] {
      finishViewerScene();
      // The selection and the sync mark reach the screen on the loop's next turns; the mark
      // goes again half a second after the jump, so the picture is taken well before that.
      hxc::DispatchQueue::main()->after(std::chrono::milliseconds(_scene == "viewer" ? 150 : 0), [this, &app] {
        _saved = save();
        app.terminate();
      });
    });
  }

  [[nodiscard]] bool saved() const { return _saved; }

private:
  [[nodiscard]] Window* shown() const {
    if (_window) return _window.get();
    if (_editorScene) return _editorScene->window();
    return _organiser ? _organiser->window() : _preferences->window();
  }

  // An alert asking for a name, with a text field as its accessory view, over the window.
  void showAlert() {
    _alert = std::make_unique<Alert>();
    _alert->setMessageText("Rename the file");
    _alert->setInformativeText("The new name is used for the file in the project and on the disk.");
    _alert->addButton("Rename");
    _alert->addButton("Cancel");
    _alert->setEscapeButton(1);
    auto* field = new QLineEdit();
    field->setFixedSize(200, 24);
    field->setPlaceholderText("File name");
    field->setText("chapter-two.tex");
    _alert->setAccessoryView(field);
    QDialog* const dialog = _alert->window();
    dialog->adjustSize();
    QRect const frame = shown()->geometry();
    dialog->move(frame.x() + (frame.width() - dialog->width()) / 2, frame.y() + frame.height() / 4);
    dialog->show();
    _overlay = dialog;
  }

  // A typeset configuration sheet begun on the window.
  void showSheet() {
    _sheet = std::make_unique<Sheet>(hxc::Size(420, 200));
    auto* layout = new QVBoxLayout(_sheet->contentView());
    layout->setContentsMargins(20, 16, 20, 16);
    auto* title = new QLabel("<b>Typeset configuration</b>");
    layout->addWidget(title);
    layout->addWidget(new QLabel("Engine: pdfTeX, then BibTeX when the bibliography changed."));
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto* cancel = new QPushButton("Cancel");
    auto* done = new QPushButton("Done");
    done->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(done);
    layout->addStretch(1);
    layout->addLayout(buttons);
    Sheet* const sheet = _sheet.get();
    QObject::connect(cancel, &QPushButton::clicked, sheet, [sheet] { sheet->closeSheetAsCancelled(); });
    QObject::connect(done, &QPushButton::clicked, sheet, [sheet] { sheet->closeSheetAsDone(); });
    (void)_sheet->beginOn(shown(), {});
    _overlay = _sheet.get();
  }

  // The project window's output pane alone, with a typeset document.
  std::unique_ptr<Window> makeViewerWindow() {
    auto window = std::make_unique<Window>(hxc::Rect(0, 0, _width, _height), kWindowStyleMaskTitled | kWindowStyleMaskClosable);
    window->setWindowTitle("Zendri output viewer");
    _viewerFolder = "/tmp/zendri-shot-viewer-XXXXXX";
    if (::mkdtemp(_viewerFolder.data()) == nullptr) {
      _viewerFolder.clear();
    }
    _manager = std::make_unique<ZDOSXPDFViewManager>();
    ZDOSXPDFView* pane = _manager->primaryPDFView();
    pane->setFrame(window->contentView()->bounds());
    window->contentView()->addSubview(pane);
    std::string const pdf = _viewerFolder.empty() ? std::string() : typesetViewerDocument(_viewerFolder);
    if (pdf.empty()) {
      std::cerr << "zendri-shot: pdflatex could not typeset the sample; the viewer shows its notice\n";
    } else {
      (void)_manager->showDisplayable(zd::DisplayOutput::outputWithPdfPath(hxc::String(pdf)));
    }
    zd::WorkspaceDisplayTypesetState state;
    state.pdfDirty = true;
    _manager->updateFromTypesetControllerState(state);
    ZDOSXDisplayableView* view = pane->displayView();
    if (_scene == "viewer-zoom") {
      pane->setZoomScale(2.5);
      view->scrollToPageTopLeft(2, hxc::Point(60, 80), false);
    } else if (_scene == "viewer-grid") {
      view->setGridMode(true);
    } else {
      pane->setZoomScale(0.8);
      view->setLayoutType(zd::kDisplayablePageModeSingleContinuousSeparated);
      view->scrollToPageTopLeft(2, hxc::Point(0, 40), false);
    }
    return window;
  }

  // Things that show for a moment only: a selection and the sync indicator, just before the picture.
  void finishViewerScene() {
    if (!_manager || _scene != "viewer") {
      return;
    }
    ZDOSXDisplayableView* view = _manager->primaryPDFView()->displayView();
    if (!view->showingSomething()) {
      return;
    }
    auto const found = view->pageViews().find(2);
    if (found != view->pageViews().end()) {
      ZDOSXDisplayablePageView* page = found->second;
      // From the first character of the page's second line of text to a few lines on.
      if (auto characters = page->page()->characterInformation(); characters && characters->numberOfCharacters() > 400) {
        page->pageMouseDown(nullptr, page->pagePointOnView(characters->rectForCharacterAtIndex(120).centre()), 1, false);
        page->pageMouseDragged(page->pagePointOnView(characters->rectForCharacterAtIndex(330).centre()));
        page->pageMouseUp();
      }
    }
    zd::ViewerPosition exact;
    exact.interpolated = false;
    exact.page = 1;
    exact.rect = hxc::Rect(90, 420, 430, 14);
    view->synctexJumpToViewerPosition(exact);
  }

  // The context menu of the second cell opened by a right click, and the popover at the label.
  void showPopoverAndMenu() {
    auto* table = dynamic_cast<ZDOSXTableView*>(shown()->contentView()->subviews().front());
    auto* cell = table->underlyingOutlineView()->rowViewAtRow(1)->cellViews().at(0);
    QPoint const at(60, cell->height() / 2);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, cell->mapToGlobal(at));
    QApplication::sendEvent(cell, &event);
    auto* anchor = shown()->contentView()->subviews().back();
    (void)_popover->tryShowRelativeToRect(anchor->bounds(), anchor, zdui::appkit::PopoverEdge::minY);
    _overlay = _popover.get();
  }

  bool save() {
    QPixmap picture;
    QScreen* const screen = shown()->screen();
    if (screen != nullptr && QGuiApplication::platformName() == "xcb") {
      // What the X server shows: the window's frame, with what stands on it.
      QRect const frame = _fixedArea.isEmpty() ? shown()->frameGeometry() : _fixedArea;
      picture = _overlay != nullptr || !_fixedArea.isEmpty()
                    ? screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
                    : screen->grabWindow(shown()->winId());
    }
    if (picture.isNull()) {
      picture = shown()->grab();
      if (_overlay != nullptr) {
        QPainter painter(&picture);
        QPoint const at = _overlay->geometry().topLeft() - shown()->geometry().topLeft();
        painter.drawPixmap(at, _overlay->grab());
      }
    }
    if (!picture.save(QString::fromStdString(_output), "PNG")) {
      std::cerr << "zendri-shot: cannot write " << _output << "\n";
      return false;
    }
    std::cout << _output << " (" << picture.width() << " x " << picture.height() << " pixels, "
              << QGuiApplication::platformName().toStdString() << ")\n";
    return true;
  }

  std::string _output;
  double _width;
  double _height;
  std::string _scene;
  std::shared_ptr<void> _mergeSheet;
  bool _artwork;
  std::unique_ptr<Window> _window;
  std::unique_ptr<Alert> _alert;
  std::unique_ptr<Sheet> _sheet;
  std::unique_ptr<GalleryMultipaneOwner> _multipaneOwner;
  std::unique_ptr<GalleryPreferences> _preferences;
  QRect _fixedArea;
  std::unique_ptr<GalleryOrganiser> _organiser;
  std::unique_ptr<zdshot::EditorShotScene> _editorScene;
  QMenu* _menu = nullptr;
  std::unique_ptr<zdui::appkit::Popover> _popover;
  QWidget* _overlay = nullptr;
  bool _saved = false;
  std::unique_ptr<ZDOSXPDFViewManager> _manager;
  std::string _viewerFolder;

public:
  ~ShotDelegate() override {
    _manager.reset();
    if (!_viewerFolder.empty()) {
      (void)hxc::deletePath(hxc::String(_viewerFolder));
    }
  }
};

} // namespace

int main(int argc, char** argv) {
  std::string output = "zendri-shot.png";
  double width = 1100;
  double height = 700;
  bool offscreen = false;
  std::string scene = "window";
  bool artwork = false;
  zdshot::ProjectOpenShotOptions project;
  for (int i = 1; i < argc; ++i) {
    std::string const arg = argv[i];
    if (arg == "--output" && i + 1 < argc) {
      output = argv[++i];
    } else if (arg == "--width" && i + 1 < argc) {
      width = std::atof(argv[++i]);
    } else if (arg == "--height" && i + 1 < argc) {
      height = std::atof(argv[++i]);
    } else if (arg == "--scene" && i + 1 < argc) {
      scene = argv[++i];
    } else if (arg == "--offscreen") {
      offscreen = true;
    } else if (arg == "--artwork") {
      artwork = true;
    } else if (arg == "--project" && i + 1 < argc) {
      project.project = argv[++i];
    } else if (arg == "--scale" && i + 1 < argc) {
      project.scale = std::atof(argv[++i]);
    } else if (arg == "--timeout" && i + 1 < argc) {
      project.timeoutSeconds = std::atoi(argv[++i]);
    } else if (arg == "--sidebar" && i + 1 < argc) {
      project.sidebarTab = argv[++i];
    } else {
      std::cerr << "usage: zendri-shot [--output FILE.png] [--width POINTS] [--height POINTS]"
                   " [--scene window|alert|sheet|kit|kit-dark|kit-tables|kit-slideshow|kit-sheet|kit-multipane|kit-popover|"
                   "files|merge|cloud|cloud-import|cloud-unshared|cloud-projects|cloud-sidebar|cloud-live-edit|cloud-offline-close|cloud-included-file|sidebar-outline|sidebar-search|sidebar-typeset|sidebar-typeset-log|viewer|viewer-zoom|viewer-grid|editor|editor-completion|editor-issue|editor-palette|editor-find|prefs-...|organiser...]"
                   " [--offscreen] [--artwork]\n"
                   "       zendri-shot --scene project-window|project-window-live|project-ref-completion|project-fatal-stop|project-held-after-crash"
                   " --project ROOT.tex [--output FILE.png] [--scale 2]"
                   " [--timeout SECONDS] [--sidebar files] [--offscreen]\n"
                   "       zendri-shot --scene guide-pictures --project ROOT.tex --output FOLDER [--offscreen]\n";
      return 2;
    }
  }
  // The app guide's pictures run the application on a copy of a project, into a folder.
  if (zdshot::isGuideShotScene(scene)) {
    return zdshot::runGuideShotScene(project.project, output, offscreen, argc, argv);
  }
  // The project window's scene runs the application on a project of its own.
  if (zdshot::isProjectOpenShotScene(scene)) {
    project.output = output;
    project.offscreen = offscreen;
    project.refCompletion = scene == "project-ref-completion";
    project.live = scene == "project-window-live";
    project.waitForNotice = scene == "project-fatal-stop" || scene == "project-held-after-crash";
    project.heldAfterCrash = scene == "project-held-after-crash";
    bool const sized = std::any_of(argv + 1, argv + argc, [](char const* a) { return std::string(a) == "--width"; });
    if (sized) {
      project.width = width;
      project.height = height;
    }
    return zdshot::runProjectOpenShotScene(project, argc, argv);
  }
  // The cloud scenes run the application itself, over the loopback services.
  if (zdshot::isCloudShotScene(scene)) {
    return zdshot::runCloudShotScene(scene, output, argc, argv);
  }
  // The application shell's scenes run on their own.
  if (zdshot::isShellShotScene(scene)) {
    return zdshot::runShellShotScene(scene, output, offscreen, argc, argv);
  }
  if (zdshot::isSaveShotScene(scene)) {
    return zdshot::runSaveShotScene(scene, output, offscreen, argc, argv);
  }
  // So do the typeset configuration sheet's.
  if (zdshot::isTypesetConfigShotScene(scene)) {
    return zdshot::runTypesetConfigShotScene(scene, output, offscreen, argc, argv);
  }
  // So does the project window's panes scene (--scene project-window-panes).
  if (zdshot::isProjectWindowShotScene(scene)) {
    return zdshot::runProjectWindowShotScene(scene, output, width, height, offscreen, argc, argv);
  }
  // The project window toolbar's scenes too.
  if (zdshot::isProjectToolbarShotScene(scene)) {
    return zdshot::runProjectToolbarShotScene(scene, output, offscreen, argc, argv);
  }
  if (scene != "window" && scene != "alert" && scene != "sheet" && scene != "kit" && scene != "kit-dark" &&
      scene != "kit-tables" && scene != "kit-slideshow" && scene != "kit-sheet" && scene != "kit-multipane" &&
      scene != "kit-popover" && scene != "files" && scene != "merge" && scene != "viewer" &&
      scene != "viewer-zoom" && scene != "viewer-grid" && !zdshot::EditorShotScene::isScene(scene) && !isSidebarShotScene(scene) && !isCloudPaneShotScene(scene) &&
      !GalleryPreferences::isScene(scene) && !GalleryOrganiser::isScene(scene)) {
    std::cerr << "zendri-shot: the scene is window, alert, sheet, kit, kit-dark, kit-tables, kit-slideshow, kit-sheet,"
                 " kit-multipane, kit-popover, files, merge, cloud, cloud-import, cloud-unshared, sidebar-outline, sidebar-search, sidebar-typeset, sidebar-typeset-log, viewer, viewer-zoom, viewer-grid, editor, editor-completion, editor-issue, editor-palette, editor-find or prefs-general, prefs-sidebar,"
                 " prefs-editor, prefs-editor-look, prefs-pdf, prefs-typesetting, prefs-bundles, prefs-distribution,"
                 " prefs-locations, prefs-switched, or organiser, organiser-signed-out, organiser-signed-in, organiser-create-sheet, organiser-files, organiser-update\n";
    return 2;
  }
  if (!(width >= 200 && width <= 4000 && height >= 150 && height <= 4000)) {
    std::cerr << "zendri-shot: the window must be 200 to 4000 points wide and 150 to 4000 high\n";
    return 2;
  }
  char runtime[] = "/tmp/zendri-shot-XXXXXX";
  if (::mkdtemp(runtime) == nullptr || ::chmod(runtime, 0700) != 0) {
    std::cerr << "zendri-shot: cannot make a private runtime folder\n";
    return 1;
  }
  ::setenv("XDG_RUNTIME_DIR", runtime, 1);
  XvfbServer xvfb;
  if (offscreen) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  } else if (::getenv("DISPLAY") == nullptr || *::getenv("DISPLAY") == '\0') {
    if (auto error = xvfb.start(1280, 800)) {
      std::cerr << "zendri-shot: " << error << "\n";
      (void)hxc::deletePath(hxc::String(runtime));
      return 1;
    }
    ::setenv("DISPLAY", xvfb.display().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  }
  bool saved = false;
  {
    QApplication qtApplication(argc, argv);
    // Whatever the scene's windows and controllers leave posted goes before the application does.
    zdui::appkit::PostedEventsDeliveryAtExit const deliveryAtExit;
    Application app;
    auto delegate = std::make_shared<ShotDelegate>(output, width, height, scene, artwork);
    app.setDelegate(delegate);
    (void)app.run();
    saved = delegate->saved();
    // No page is still being drawn while the libraries it is drawn with are torn down.
    ZDOutputViewerRenderPool::stopSharedForExit();
  }
  xvfb.stop();
  (void)hxc::deletePath(hxc::String(runtime));
  return saved ? 0 : 1;
}
