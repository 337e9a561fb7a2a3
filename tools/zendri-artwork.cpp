// zendri-artwork: draws the interface's named images (ui/resources/ArtworkNames.def) as PNG
// files at 1x and 2x into an artwork folder, "modules/<folder>/osx-<name>.png" and
// "...@2x.png". Every picture is our own: simple shapes and short labels in the colour of its
// module, drawn in points so that both scales show the same picture. Run by the build.
//
//   zendri-artwork OUTPUT-FOLDER
#include <QColor>
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <map>
#include <string>

namespace {

// Turns a compiled-in list of name and folder pairs into square PNG files, two for each pair. main
// takes each entry, gets a side length from pointSize, and for each scale hands a scaled painter
// to drawPicture, which picks a shape from the name and folder. The tests there run in order and
// the first match draws and returns, so a broad test placed earlier hides a narrower one below it.
// The helpers share no state but the painter, whose pen and brush stay as the last helper left
// them. The first folder or file that cannot be written ends the run.
struct Artwork {
  // Both the middle of the file name and the key to the picture: the drawing code compares it
  // whole or by prefix, suffix or substring, so renaming an entry can change its shape.
  char const* name;
  // Serves as the directory under modules/ and also as the key to the colour, to some sizes and to
  // some shapes.
  char const* folder;
};

// Each ZD_ARTWORK line of the list becomes one row. The # operator quotes the name, so it is
// written there as a bare word, while the folder is passed through as it stands.
Artwork const kArtwork[] = {
#define ZD_ARTWORK(name, folder) {#name, folder},
#include "ui/resources/ArtworkNames.def"
#undef ZD_ARTWORK
};

QColor folderColour(QString const& folder) {
  // Built once, on the first call. A folder with no entry here still gets its pictures, in dark
  // grey.
  static std::map<QString, QColor> const colours = {
      {"citations-markers", QColor(0x8e, 0x44, 0xad)},
      {"common-controls", QColor(0x5d, 0x6d, 0x7e)},
      {"vaneth", QColor(0x1f, 0x7a, 0xc4)},
      {"edit", QColor(0x7f, 0x8c, 0x8d)},
      {"editor-toolbar", QColor(0x4a, 0x55, 0x68)},
      {"errors", QColor(0xc0, 0x39, 0x2b)},
      {"files", QColor(0x2e, 0x86, 0xc1)},
      {"help-centre", QColor(0x16, 0xa0, 0x85)},
      {"icon", QColor(0x1b, 0x4f, 0x72)},
      {"ios-file-storages", QColor(0x27, 0xae, 0x60)},
      {"jumpto", QColor(0xd3, 0x54, 0x00)},
      {"mac-preferences", QColor(0x34, 0x49, 0x5e)},
      {"navigation", QColor(0x4a, 0x55, 0x68)},
      {"pdfview", QColor(0xb0, 0x3a, 0x2e)},
      {"project-files-markers", QColor(0x11, 0x7a, 0x65)},
      {"project-toolbar", QColor(0x4a, 0x55, 0x68)},
      {"sidebar-tabs", QColor(0x5b, 0x2c, 0x6f)},
      {"slideshow", QColor(0x4a, 0x55, 0x68)},
      {"structure-marker-sets", QColor(0x0e, 0x66, 0x55)},
      {"table", QColor(0x56, 0x65, 0x73)},
      {"toc-markers", QColor(0x2c, 0x3e, 0x50)},
      {"todos", QColor(0xf3, 0x9c, 0x12)},
      {"typeset-bar", QColor(0x4a, 0x55, 0x68)},
  };
  auto it = colours.find(folder);
  return it == colours.end() ? QColor(Qt::darkGray) : it->second;
}

// Gives the side of the square in points, not pixels; main multiplies it by the scale, so 16
// becomes files of 16 and 32 pixels. The name tests come before the folder test, so a large logo
// keeps its size whatever folder it is in.
double pointSize(QString const& name, QString const& folder) {
  if (name == "macOrganiserLogoLarge" || name == "aboutZendriWindowLogo") {
    return 128;
  }
  if (name == "macOrganiserLogoSmall" || name == "vanethIconLarge") {
    return 64;
  }
  if (folder == "files" || folder == "mac-preferences" || name == "contactUs") {
    return 32;
  }
  return 16;
}

// Short labels of the pictures drawn as a badge with text.
QString labelFor(QString const& name) {
  // Keys must match the whole name. An empty result also steers drawPicture: a projectToolbar name
  // without a label is drawn as a framed window, so adding a label here takes it out of that
  // branch, and a badge without a label falls back to capitals from its name.
  static std::map<QString, QString> const labels = {
      {"texIcon", "TeX"},
      {"bibIcon", "BIB"},
      {"pdfIcon", "PDF"},
      {"markdownIcon", "MD"},
      {"rnwIcon", "Rnw"},
      {"textFileIcon", "TXT"},
      {"unknownFileIcon", "?"},
      {"imageIcon", ""},
      {"citationsMarkerGeneric", "[1]"},
      {"jumptoSection", "\u00a7"},
      {"jumptoFigure", "Fig"},
      {"jumptoTable", "Tab"},
      {"jumptoLabel", "L"},
      {"jumptoFile", "F"},
      {"jumptoBibliography", "B"},
      {"tocMarkerGeneric", "\u2022"},
      {"tocMarkerAbstract", "A"},
      {"tocMarkerAddBibliography", "B"},
      {"tocMarkerPart", "P"},
      {"tocMarkerChapter", "C"},
      {"tocMarkerSection", "S"},
      {"tocMarkerSubSection", "S2"},
      {"tocMarkerSubSubSection", "S3"},
      {"tocMarkerParagraph", "\u00b6"},
      {"structureMarkerTex", "T"},
      {"structureMarkerBibtex", "B"},
      {"structureMarkerMarkdown", "M"},
      {"structureMarkerRnw", "R"},
      {"structureMarkerUnknownDocument", "?"},
      {"structureMarkerSetContents", "\u2261"},
      {"structureMarkerSetCitations", "[]"},
      {"structureMarkerSetFigures", "Fig"},
      {"structureMarkerSetTables", "Tab"},
      {"structureMarkerSetLabels", "L"},
      {"editorToolbarPalettePi", "\u03c0"},
      {"editorToolbarRootFile", "R"},
      {"showTypesetIssueInLog", "Log"},
      {"outlineMissingBundle", "?"},
      {"prefsGeneralPane", "G"},
      {"prefsEditorPane", "Ed"},
      {"prefsSidebarPane", "Sb"},
      {"prefsPDFViewerPane", "PDF"},
      {"prefsTypesetPane", "TeX"},
      {"contactUs", "@"},
      {"sharedDocumentsIcon", "Sh"},
      {"vanethIcon", "V"},
      {"vanethIconLarge", "V"},
      {"vanethProjectSortByTitleAscending", "A\u2193"},
      {"vanethProjectSortByTitleDescending", "Z\u2193"},
      {"vanethProjectSortByDateAscending", "1\u2193"},
      {"vanethProjectSortByDateDescending", "9\u2193"},
      {"outlineTabVaneth", "V"},
      {"outlineTabHeaderStructure", "\u2261"},
      {"outlineTabHeaderTodoListRound", "\u2713"},
      {"outlineTabHeaderSearch", "Q"},
      {"outlineTabHeaderTypesetIssues", "!"},
      {"outlineTabHeaderFileBrowser", "F"},
      {"pdfToolbarGridMode", "#"},
      {"pdfToolbarZoomOut", "\u2212"},
      {"pdfToolbarZoomIn", "+"},
      {"pdfViewOpenFolderContainingPDF", "F"},
      {"projectToolbarImport", "\u2193"},
      {"projectToolbarExport", "\u2191"},
      {"projectToolbarCreateNewTab", "+"},
      {"macOrganiserLogoLarge", "Z"},
      {"macOrganiserLogoSmall", "Z"},
      {"aboutZendriWindowLogo", "Z"},
      {"typesetBarTypesetterChainSeparator", "\u203a"},
      {"vanethEventTimelineEllipsis", "\u22ee"},
  };
  auto it = labels.find(name);
  return it == labels.end() ? QString() : it->second;
}

void drawText(QPainter& p, QRectF const& box, QString const& text, QColor const& colour,
              double size) {
  QFont font(QStringLiteral("DejaVu Sans"));
  // Rounds to the nearest whole size, so 16 * 0.42 = 6.72 gives 7. The lower bound of 1 is there
  // because Qt accepts only pixel sizes above zero.
  font.setPixelSize(std::max(1, static_cast<int>(size + 0.5))); // in the painter's points
  font.setBold(true);
  p.setFont(font);
  p.setPen(colour);
  p.drawText(box, Qt::AlignCenter, text);
}

// The tip sits halfway down the right or left edge of r and the opposite edge is the base. The
// painter is left with no pen and with this colour as its brush, which callers must expect if they
// draw afterwards.
void drawTriangle(QPainter& p, QRectF const& r, bool right, QColor const& colour) {
  QPolygonF tri;
  if (right) {
    tri << QPointF(r.left(), r.top()) << QPointF(r.right(), r.center().y())
        << QPointF(r.left(), r.bottom());
  } else {
    tri << QPointF(r.right(), r.top()) << QPointF(r.left(), r.center().y())
        << QPointF(r.right(), r.bottom());
  }
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  p.drawPolygon(tri);
}

// Arrow heads: Next and Right point right; First and Last add a bar at their end.
bool drawArrow(QPainter& p, QString const& name, double s, QColor const& c) {
  bool const first = name.endsWith("First"),
             previous = name.endsWith("Previous") || name.endsWith("Left");
  bool const next = name.endsWith("Next") || name.endsWith("Right"), last = name.endsWith("Last");
  // The suffix alone is not enough: the name must contain "Arrow" too. downRevealArrow contains it
  // but has none of the suffixes, so it is refused here and drawn later by drawPicture. Nothing
  // has been painted or set on the painter when false is returned.
  if (!(first || previous || next || last) || !(name.contains("Arrow"))) {
    return false;
  }
  bool const right = next || last;
  QRectF tri(s * 0.3, s * 0.2, s * 0.45, s * 0.6);
  drawTriangle(p, tri, right, c);
  if (first || last) {
    p.setBrush(c);
    // The bar has no outline because drawTriangle has switched the pen off. At s = 16 the triangle
    // spans x 4.8 to 12; the bar for Last starts at 12 and touches the tip, while the one for
    // First runs from 2.88 to 4.48, just left of the tip.
    p.drawRect(QRectF(right ? s * 0.75 : s * 0.18, s * 0.2, s * 0.1, s * 0.6));
  }
  return true;
}

void drawBug(QPainter& p, double s, QColor const& c) {
  p.setPen(QPen(c.darker(140), s / 16));
  // The legs are full-width lines at 0.4, 0.55 and 0.7 of the height. They go first so that the
  // filled body painted next hides their middles.
  for (int i = 0; i < 3; ++i) {
    double y = s * (0.4 + 0.15 * i);
    p.drawLine(QPointF(s * 0.15, y), QPointF(s * 0.85, y));
  }
  p.setBrush(c);
  p.drawEllipse(QRectF(s * 0.28, s * 0.25, s * 0.44, s * 0.6));
  p.drawEllipse(QRectF(s * 0.38, s * 0.1, s * 0.24, s * 0.22));
}

void drawFile(QPainter& p, QString const& name, double s, QColor const& c) {
  QPainterPath page;
  double const fold = s * 0.25;
  page.moveTo(s * 0.18, s * 0.05);
  // The outline cuts the top right corner off diagonally. With s = 32 the fold is 8, so the top
  // edge stops at x = 18.24 and the slope meets the right edge, x = 26.24, at y = 9.6.
  page.lineTo(s * 0.82 - fold, s * 0.05);
  page.lineTo(s * 0.82, s * 0.05 + fold);
  page.lineTo(s * 0.82, s * 0.95);
  page.lineTo(s * 0.18, s * 0.95);
  page.closeSubpath();
  p.setPen(QPen(QColor(0x88, 0x88, 0x88), s / 32));
  p.setBrush(Qt::white);
  p.drawPath(page);
  // This one shows a sun and a hill on the page and returns before the coloured band, so its label
  // is not read.
  if (name == "imageIcon") {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xf1, 0xc4, 0x0f));
    p.drawEllipse(QRectF(s * 0.55, s * 0.35, s * 0.14, s * 0.14));
    p.setBrush(QColor(0x27, 0xae, 0x60));
    p.drawPolygon(QPolygonF() << QPointF(s * 0.22, s * 0.85) << QPointF(s * 0.42, s * 0.5)
                              << QPointF(s * 0.62, s * 0.85));
    return;
  }
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  p.drawRect(QRectF(s * 0.18, s * 0.55, s * 0.64, s * 0.28));
  // A file name missing from the label table gets the band with no text; there is no fallback to
  // capitals here as there is for badges.
  drawText(p, QRectF(s * 0.18, s * 0.55, s * 0.64, s * 0.28), labelFor(name), Qt::white, s * 0.16);
}

void drawPicture(QPainter& p, QString const& name, QString const& folder, double s) {
  QColor const c = folderColour(folder);
  if (folder == "files") {
    drawFile(p, name, s, c);
    return;
  }
  // Must come before the badge code at the end, and draws nothing when it declines, so the later
  // tests start with a clean square.
  if (drawArrow(p, name, s, c)) {
    return;
  }
  if (name.contains("Bug")) {
    drawBug(p, s,
            name.contains("Amber")   ? QColor(0xf3, 0x9c, 0x12)
            : name.contains("Green") ? QColor(0x27, 0xae, 0x60)
                                     : QColor(0xc0, 0x39, 0x2b));
    return;
  }
  if (name.startsWith("tableDisclosure") || name == "downRevealArrow") {
    bool const open = name.endsWith("Open") || name == "downRevealArrow";
    QPolygonF tri;
    if (open) {
      tri << QPointF(s * 0.2, s * 0.35) << QPointF(s * 0.8, s * 0.35) << QPointF(s * 0.5, s * 0.75);
    } else {
      tri << QPointF(s * 0.35, s * 0.2) << QPointF(s * 0.75, s * 0.5) << QPointF(s * 0.35, s * 0.8);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPolygon(tri);
    return;
  }
  if (folder == "todos" || name == "structureMarkerTarget" || name == "tocMarkerDocumentBegin" ||
      name == "tocMarkerDocumentEnd") {
    // The border is 1.33 points wide at s = 16 and is centred on the edge of the shape, so it
    // reaches about 0.67 beyond it.
    p.setPen(name.endsWith("NoBorder") ? Qt::NoPen : QPen(c.darker(150), s / 12));
    p.setBrush(c);
    QRectF const r(s * 0.2, s * 0.2, s * 0.6, s * 0.6);
    if (name.endsWith("Square") || name == "tocMarkerDocumentEnd") {
      p.drawRect(r);
    } else if (name == "structureMarkerTarget") {
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(r);
      // The inner ring is inset by 0.15 on each side: at s = 16 the rings are 9.6 and 4.8 across.
      // The brush was cleared just before so that both stay hollow.
      p.drawEllipse(r.adjusted(s * 0.15, s * 0.15, -s * 0.15, -s * 0.15));
    } else if (name == "tocMarkerDocumentBegin") {
      // drawTriangle turns the pen off, so this marker has no border, unlike the square for the
      // document's end.
      drawTriangle(p, r, true, c);
    } else {
      p.drawEllipse(r);
    }
    return;
  }
  // This list and the chain of branches inside belong together. A name admitted here without a
  // matching branch ends up as the gear, and a name with a branch but not admitted here never
  // reaches it. Grid, zoom and open-folder names have labels in the table, yet are drawn as shapes
  // because this test comes before the labelled pictures.
  if (name == "editorTabbarClose" || name == "trashCan" || name == "addIconCircled" ||
      name == "tableFilter" || name.endsWith("Settings") ||
      name == "pdfViewPlaceholderViewGearIcon" || name == "prefsDistributionTick" ||
      name.contains("Monitor") || name.contains("LiveTypeset") || name == "pdfToolbarSyncLock" ||
      name == "pdfToolbarGridMode" || name.startsWith("pdfToolbarZoom") || name == "pdfViewOpenFolderContainingPDF" ||
      (name.startsWith("projectToolbar") && labelFor(name).isEmpty()) ||
      name == "vanethEventTimeline") {
    QPen pen(c, s / 10, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    if (name == "editorTabbarClose") {
      p.drawLine(QPointF(s * 0.25, s * 0.25), QPointF(s * 0.75, s * 0.75));
      p.drawLine(QPointF(s * 0.75, s * 0.25), QPointF(s * 0.25, s * 0.75));
    } else if (name == "trashCan") {
      p.drawRect(QRectF(s * 0.28, s * 0.32, s * 0.44, s * 0.55));
      p.drawLine(QPointF(s * 0.18, s * 0.25), QPointF(s * 0.82, s * 0.25));
    } else if (name == "addIconCircled") {
      p.drawEllipse(QRectF(s * 0.1, s * 0.1, s * 0.8, s * 0.8));
      p.drawLine(QPointF(s * 0.5, s * 0.3), QPointF(s * 0.5, s * 0.7));
      p.drawLine(QPointF(s * 0.3, s * 0.5), QPointF(s * 0.7, s * 0.5));
    } else if (name == "tableFilter") {
      p.drawPolygon(QPolygonF() << QPointF(s * 0.15, s * 0.2) << QPointF(s * 0.85, s * 0.2)
                                << QPointF(s * 0.55, s * 0.55) << QPointF(s * 0.55, s * 0.85)
                                << QPointF(s * 0.45, s * 0.8) << QPointF(s * 0.45, s * 0.55));
    } else if (name == "prefsDistributionTick") {
      p.drawPolyline(QPolygonF() << QPointF(s * 0.2, s * 0.55) << QPointF(s * 0.42, s * 0.78)
                                 << QPointF(s * 0.82, s * 0.25));
    } else if (name.contains("Monitor")) {
      p.drawRect(QRectF(s * 0.12, s * 0.18, s * 0.76, s * 0.5));
      p.drawLine(QPointF(s * 0.35, s * 0.85), QPointF(s * 0.65, s * 0.85));
      if (name.contains("NoExternal")) {
        p.drawLine(QPointF(s * 0.1, s * 0.9), QPointF(s * 0.9, s * 0.1));
      }
    } else if (name.endsWith("LiveTypesetPause")) {
      p.drawLine(QPointF(s * 0.38, s * 0.25), QPointF(s * 0.38, s * 0.75));
      p.drawLine(QPointF(s * 0.62, s * 0.25), QPointF(s * 0.62, s * 0.75));
    } else if (name.endsWith("LiveTypesetUnpause")) {
      drawTriangle(p, QRectF(s * 0.3, s * 0.22, s * 0.45, s * 0.56), true, c);
    } else if (name == "pdfToolbarGridMode") {
      for (double x : {0.15, 0.55}) {
        for (double y : {0.15, 0.55}) {
          p.drawRect(QRectF(s * x, s * y, s * 0.3, s * 0.3));
        }
      }
    } else if (name.startsWith("pdfToolbarZoom")) {
      p.drawEllipse(QRectF(s * 0.12, s * 0.12, s * 0.56, s * 0.56));
      p.drawLine(QPointF(s * 0.62, s * 0.62), QPointF(s * 0.88, s * 0.88));
      p.drawLine(QPointF(s * 0.28, s * 0.4), QPointF(s * 0.52, s * 0.4));
      if (name.endsWith("In")) {
        p.drawLine(QPointF(s * 0.4, s * 0.28), QPointF(s * 0.4, s * 0.52));
      }
    } else if (name == "pdfViewOpenFolderContainingPDF") {
      p.drawPolygon(QPolygonF() << QPointF(s * 0.1, s * 0.25) << QPointF(s * 0.4, s * 0.25) << QPointF(s * 0.48, s * 0.35)
                                << QPointF(s * 0.9, s * 0.35) << QPointF(s * 0.9, s * 0.82) << QPointF(s * 0.1, s * 0.82));
    } else if (name == "pdfToolbarSyncLock") {
      p.drawRect(QRectF(s * 0.25, s * 0.45, s * 0.5, s * 0.4));
      // Qt counts arc angles in sixteenths of a degree, starting at three o'clock and going
      // anticlockwise, so 180 * 16 is the upper half of the ellipse. Its ends lie at 0.4 of the
      // height, and the thick pen closes the small gap to the body at 0.45.
      p.drawArc(QRectF(s * 0.33, s * 0.15, s * 0.34, s * 0.5), 0, 180 * 16);
    } else if (name == "vanethEventTimeline") {
      p.drawLine(QPointF(s * 0.5, 0), QPointF(s * 0.5, s));
      p.setBrush(c);
      p.drawEllipse(QPointF(s * 0.5, s * 0.5), s * 0.15, s * 0.15);
    } else if (name.startsWith("projectToolbar")) {
      QRectF const frame(s * 0.1, s * 0.2, s * 0.8, s * 0.6);
      p.drawRect(frame);
      if (name.endsWith("Sidebar")) {
        p.drawLine(QPointF(s * 0.35, s * 0.2), QPointF(s * 0.35, s * 0.8));
      } else if (name.endsWith("EditorPreview")) {
        p.drawLine(QPointF(s * 0.5, s * 0.2), QPointF(s * 0.5, s * 0.8));
      } else {
        // PreviewOnly fills the inner pane with the module's colour; other names reaching this
        // branch get a white pane with a coloured outline.
        p.setBrush(name.endsWith("PreviewOnly") ? c : QColor(Qt::white));
        p.drawRect(frame.adjusted(s * 0.1, s * 0.1, -s * 0.1, -s * 0.1));
      }
    } else { // settings gears
      p.drawEllipse(QPointF(s * 0.5, s * 0.5), s * 0.28, s * 0.28);
      for (int i = 0; i < 8; ++i) {
        // Each tooth is drawn from the unrotated state. Without save and restore the move to the
        // centre and the turn would add up from one tooth to the next.
        p.save();
        p.translate(s * 0.5, s * 0.5);
        p.rotate(45.0 * i);
        p.drawLine(QPointF(0, s * 0.3), QPointF(0, s * 0.42));
        p.restore();
      }
    }
    return;
  }
  // Template pictures that stand for a glyph (recoloured by the interface): the label alone.
  // The sidebar's tab headers recolour theirs too (selected and not), so a badge would come out
  // as a plain square.
  if (name == "projectToolbarExport" || name == "projectToolbarImport" || name == "projectToolbarCreateNewTab" ||
      name == "typesetBarTypesetterChainSeparator" || folder == "sidebar-tabs") {
    // There is no fallback here: a sidebar-tabs name that reaches this point without a label gives
    // a fully transparent picture, so a new one needs an entry in labelFor.
    drawText(p, QRectF(0, 0, s, s), labelFor(name), c, s * 0.8);
    return;
  }
  // A badge in the module's colour with the picture's label.
  bool const round =
      folder == "toc-markers" || folder == "jumpto" || folder == "vaneth" || folder == "icon";
  QRectF const r(s * 0.06, s * 0.06, s * 0.88, s * 0.88);
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  if (round) {
    p.drawEllipse(r);
  } else {
    p.drawRoundedRect(r, s * 0.18, s * 0.18);
  }
  QString label = labelFor(name);
  // Takes the first two capitals of the name, so fooBarBazQux would show BB. A name without
  // capitals leaves the badge blank.
  if (label.isEmpty()) {
    for (QChar ch : name) {
      if (ch.isUpper() && label.size() < 2) {
        label += ch;
      }
    }
  }
  // Labels of three or more characters get smaller type to fit: at s = 32, "TeX" is set at 9 and
  // "Ed" at 13.
  drawText(p, r, label, Qt::white, s * (label.size() > 2 ? 0.28 : 0.42));
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: zendri-artwork OUTPUT-FOLDER\n";
    return 2;
  }
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // The platform plugin is chosen while this object is constructed, so the variable has to be set
  // before it. The 0 passed to setenv keeps a value already in the environment. The object must
  // also exist before text is drawn, since Qt's fonts depend on it.
  QGuiApplication application(argc, argv);
  QDir const output(QString::fromLocal8Bit(argv[1]));
  for (Artwork const& artwork : kArtwork) {
    QString const name = QString::fromLatin1(artwork.name);
    QString const folder = QString::fromLatin1(artwork.folder);
    // Creates missing parents as well and succeeds if the folder is already there, so entries may
    // share a folder.
    if (!output.mkpath(QStringLiteral("modules/") + folder)) {
      std::cerr << "zendri-artwork: cannot make the folder for " << artwork.name << "\n";
      return 1;
    }
    double const points = pointSize(name, folder);
    for (int scale : {1, 2}) {
      int const pixels = static_cast<int>(points * scale);
      QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
      // A new QImage holds uninitialised pixels, so without this the area around the shape would
      // be garbage.
      image.fill(Qt::transparent);
      {
        // The inner block ends the painter before the image is saved; painting has to be finished
        // by then.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        // Lets drawPicture work in points from 0 to its side length at either scale, so shapes,
        // pen widths and text all grow together.
        painter.scale(scale, scale);
        drawPicture(painter, name, folder, points);
      }
      QString const file =
          QStringLiteral("modules/%1/osx-%2%3.png")
              .arg(folder, name, scale == 1 ? QString() : QStringLiteral("@%1x").arg(scale));
      // A failure stops the run with status 1, and the pictures written before it stay on disk.
      if (!image.save(output.filePath(file), "PNG")) {
        std::cerr << "zendri-artwork: cannot write " << file.toStdString() << "\n";
        return 1;
      }
    }
  }
  return 0;
}
