// The app guide's pictures, staged in the real project window.
#include "tools/ShotGuideScenes.h"
#include "tools/ShotSceneEnvironment.h"
#include "tools/TypesetRouteChoice.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <iostream>

#include "common/platform/UserDefaults.h"
#include "core/typeset/TypesetController.h"
#include "core/typeset/TypesetRoute.h"
#include "core/typeset/TypesetSettings.h"
#include "core/workspace/WorkspaceController.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/XvfbServer.h"
#include "ui/document/ZDOSXDocumentController.h"
#include "ui/editor/ZDOSXAutocompletePopover.h"
#include "ui/editor/ZDOSXEditor.h"
#include "ui/editor/ZDOSXTextView.h"
#include "ui/projectwindow/ZDOSXProjectWindow.h"
#include "ui/projectwindow/ZDOSXProjectWindowController.h"
#include "ui/projectwindow/ZDOSXProjectWindowLoadCallbacks.h"
#include "ui/projectwindow/ZDOSXProjectWindowToolbar.h"
#include "ui/projectwindow/ZDOSXTypesetBar.h"
#include "ui/projectwindow/ZDOSXTypesetConfigSheet.h"
#include "ui/shared/ZDOSXHelpCentre.h"
#include "ui/shell/ZDOSXAppDelegate.h"
#include "ui/kit/tables/ZDOSXOutlineView.h"
#include "ui/kit/tables/ZDOSXTableView.h"
#include "ui/sidebar/ZDOSXProjectSidebar.h"
#include "ui/sidebar/ZDOSXProjectSidebarContentsView.h"
#include "ui/sidebar/ZDOSXProjectSidebarStructureCells.h"
#include "ui/sidebar/ZDOSXProjectSidebarStructureView.h"
#include "ui/sidebar/ZDOSXProjectSidebarSearchView.h"
#include "ui/sidebar/ZDOSXProjectTextSearchView.h"
#include "core/display/DisplayableLayout.h"
#include "ui/viewer/ZDOSXDisplayableView.h"
#include "ui/viewer/ZDOSXPDFView.h"
#include "ui/viewer/ZDOSXPDFViewManager.h"

namespace zdshot {

namespace {

// The largest picture a guide page holds below its title and text.
constexpr int kPictureWidth = 720;
constexpr int kPictureHeight = 390;
// The project window while the pictures are taken.
constexpr double kWindowWidth = 1180;
constexpr double kWindowHeight = 660;
// The window in the help centre's Welcome article.
constexpr double kHelpWindowWidth = 1200;
constexpr double kHelpWindowHeight = 760;

QRect globalRect(QWidget const* widget) { return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()); }

// What the screen shows in the area (global coordinates), popups and sheets included; without
// an X server, the window's own drawing of the part of the area it covers.
QImage grabArea(QWidget* window, QRect const& area) {
  QPixmap picture;
  if (QScreen* screen = window->screen(); screen && QGuiApplication::platformName() == "xcb") {
    picture = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height());
  }
  if (picture.isNull()) {
    picture = window->grab(QRect(window->mapFromGlobal(area.topLeft()), area.size()));
  }
  return picture.toImage();
}

// The band of the area `height` high that holds `keep` (as far as the area allows), from the top
// of the area when `keep` is empty.
QRect bandOf(QRect const& area, int height, QRect const& keep = QRect()) {
  if (area.height() <= height) {
    return area;
  }
  int top = area.top();
  if (!keep.isEmpty()) {
    top = std::clamp(keep.center().y() - height / 2, area.top(), area.bottom() + 1 - height);
  }
  return QRect(area.left(), top, area.width(), height);
}

// The picture scaled down (never up) to fit the guide's page.
QImage fitted(QImage const& picture) {
  if (picture.width() <= kPictureWidth && picture.height() <= kPictureHeight) {
    return picture;
  }
  return picture.scaled(kPictureWidth, kPictureHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// Copies the project's folder (the root's) into `into`; answers the copied root.
QString copyProject(QString const& root, QString const& into) {
  QFileInfo const info(root);
  QDir const source = info.absoluteDir();
  QDirIterator files(source.absolutePath(), QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (files.hasNext()) {
    QString const path = files.next();
    QString const relative = source.relativeFilePath(path);
    QDir().mkpath(QFileInfo(into + "/" + relative).absolutePath());
    if (!QFile::copy(path, into + "/" + relative)) {
      return {};
    }
  }
  return into + "/" + info.fileName();
}

class GuideShotDelegate final : public ZDOSXAppDelegate {
public:
  GuideShotDelegate(Options options, QString project, QString output)
      : ZDOSXAppDelegate(options), _project(std::move(project)), _output(std::move(output)) {}

  void applicationDidFinishLaunching(zdui::appkit::Application& application) override {
    ZDOSXAppDelegate::applicationDidFinishLaunching(application);
    _application = &application;
    QTimer::singleShot(0, qApp, [this] {
      _saved = runScene();
      _application->terminate();
    });
  }
  [[nodiscard]] bool saved() const { return _saved; }

private:
  bool save(QString const& page, QImage const& picture) {
    QImage const shown = fitted(picture);
    QString const path = _output + "/" + page + ".png";
    if (shown.isNull() || !shown.save(path, "PNG")) {
      std::cerr << "zendri-shot: cannot write " << path.toStdString() << "\n";
      return false;
    }
    std::cout << path.toStdString() << " (" << shown.width() << " x " << shown.height() << " pixels)\n";
    return true;
  }

  // The window's own drawing at its scale, as help/<name>.png (help/<name>@2x.png at twice the
  // scale: QT_SCALE_FACTOR=2).
  bool saveHelpPicture(QString const& name, QWidget& window) {
    QDir().mkpath(_output + "/help");
    QPixmap const picture = window.grab();
    int const scale = int(std::lround(picture.devicePixelRatio()));
    QString const path = _output + "/help/" + name + (scale > 1 ? QStringLiteral("@%1x").arg(scale) : QString()) + ".png";
    if (picture.isNull() || !picture.save(path, "PNG")) {
      std::cerr << "zendri-shot: cannot write " << path.toStdString() << "\n";
      return false;
    }
    std::cout << path.toStdString() << " (" << picture.width() << " x " << picture.height() << " pixels)\n";
    return true;
  }

  // Places the caret at the start of the first line holding the text; false when none does.
  static bool placeCaret(zd::ZDOSXTextView* view, QString const& text, bool atLineEnd = false) {
    int const at = static_cast<int>(view->toPlainText().indexOf(text));
    if (at < 0) {
      std::cerr << "zendri-shot: the root holds no \"" << text.toStdString() << "\"\n";
      return false;
    }
    QTextCursor cursor = view->textCursor();
    cursor.setPosition(at);
    cursor.movePosition(atLineEnd ? QTextCursor::EndOfBlock : QTextCursor::StartOfBlock);
    view->setTextCursor(cursor);
    view->ensureCursorVisible();
    return true;
  }

  // Clicks the outline's entry whose title ends with the text, as a person clicks it.
  static bool clickOutlineEntry(ZDOSXProjectSidebar& sidebar, QString const& title) {
    auto* outline = sidebar.contentsView()->structureView()->table()->underlyingOutlineView();
    for (size_t i = 0; i < outline->numberOfRows(); ++i) {
      auto entry = std::dynamic_pointer_cast<ZDOSXProjectSidebarDocumentStructureCellData>(outline->itemAtRow(i)->primaryCell());
      QWidget* row = outline->rowViewAtRow(i);
      if (entry && row && entry->rowDescription().endsWith(title)) {
        QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
        return true;
      }
    }
    return false;
  }

  bool runScene() {
    std::shared_ptr<ZDOSXProjectWindowController> controller;
    ZDOSXProjectWindowController::setWindowCreatedObserver(
        [&controller](ZDOSXProjectWindowController& made) { controller = made.shared_from_this(); });
    auto documents = documentController();
    if (!documents) {
      std::cerr << "zendri-shot: no document controller\n";
      return false;
    }
    bool answered = false;
    documents->openDocumentWithContentsOfPath(_project, [&answered](auto, auto, auto error) {
      answered = true;
      if (error) {
        std::cerr << "zendri-shot: the project did not open: " << error->message.getStdString() << "\n";
      }
    });
    if (!QTest::qWaitFor([&] { return controller != nullptr || answered; }, 60000) || !controller) {
      std::cerr << "zendri-shot: no project window opened\n";
      return false;
    }
    ZDOSXProjectWindowController::setWindowCreatedObserver({});
    auto workspace = controller->workspaceController();
    auto* window = controller->zdWindow();
    zd::ZDOSXTextView* text = window->editor() ? window->editor()->textView() : nullptr;
    auto settings = workspace ? workspace->typesetSettings() : nullptr;
    if (!text || !settings || !window->sidebar()) {
      std::cerr << "zendri-shot: the project window has no editor, sidebar or typesetting settings\n";
      return false;
    }
    window->setWindowFrame(hxc::Rect(40, 40, kWindowWidth, kWindowHeight));
    window->setCurrentMainViewLayout(hxc::kProjectDisplayPaneLayoutSideBySide);
    window->setOutlineVisible(true);
    window->show();
    window->raise();
    window->activateWindow();
    (void)QTest::qWaitForWindowExposed(window, 5000);

    // The route the first parse sensed, as a new user's window has it (live typesetting with our
    // own engine for the example), and a full typeset as the Typeset command gives it.
    (void)QTest::qWaitFor([&] { return zdtools::sensedRunsOfRoot(workspace->rootDocumentCommon()) != nullptr; }, 120000);
    controller->typesetMenuItemSelected();
    auto* views = window->pdfViews();
    if (!QTest::qWaitFor(
            [&] {
              auto typesetter = workspace->typesetController();
              return typesetter && !typesetter->typesetInProgress() && views->primaryPDFView() &&
                     views->primaryPDFView()->displayingDocument();
            },
            300000)) {
      std::cerr << "zendri-shot: the project was not typeset in time\n";
      return false;
    }
    QTest::qWait(1500); // the pages are drawn in the background

    QRect const frame = window->frameGeometry();
    QWidget* sidebar = window->sidebar();
    QWidget* editor = window->editorContainer();
    QWidget* output = window->pdfViewContainer();
    QRect const sourceSide = globalRect(sidebar).united(globalRect(editor));
    hxc::String const rootPath = workspace->rootDocumentCommon()->filePath();
    bool ok = true;

    // The whole window.
    ok &= save("welcome", grabArea(window, frame));

    // The help centre's Welcome article shows the window as it is now, at its own size, once at
    // the screen's scale and once at twice it.
    window->setWindowFrame(hxc::Rect(40, 40, kHelpWindowWidth, kHelpWindowHeight));
    QTest::qWait(1500); // the pages are drawn again, in the background
    ok &= saveHelpPicture("project-window", *window);
    window->setWindowFrame(hxc::Rect(40, 40, kWindowWidth, kWindowHeight));
    QTest::qWait(1500);

    // The typeset button and bar at the toolbar's start, over the start of the source and of the
    // pages the typesetting made.
    int const typesetWidth = std::min(frame.width(), globalRect(output).left() + 300 - frame.left());
    ok &= save("typesetting", grabArea(window, QRect(frame.left(), frame.top(), typesetWidth,
                                                     typesetWidth * kPictureHeight / kPictureWidth)));

    // The project's files, the root's source beside them.
    window->sidebar()->showFileBrowserPane();
    QTest::qWait(600);
    ok &= save("basics", grabArea(window, bandOf(sourceSide, kPictureHeight + 60)));

    // From the source to the PDF: the line goes to the caret's, and the indicator shows for a
    // moment where that line is in the pages.
    workspace->jumpToLineOfFile(13, rootPath);
    QTest::qWait(400);
    controller->syncPDFWithEditor();
    QTest::qWait(250);
    QRect const sides = globalRect(editor).united(globalRect(output));
    ok &= save("jumpto", grabArea(window, bandOf(sides, sides.width() * kPictureHeight / kPictureWidth)));

    // A search through every file of the project.
    controller->bringGlobalSearchToFocus();
    auto* search = window->sidebar()->searchView() ? window->sidebar()->searchView()->textSearchView() : nullptr;
    if (search) {
      QTest::keyClicks(search->searchField(), QStringLiteral("paragraph"));
      QTest::keyClick(search->searchField(), Qt::Key_Return);
      if (!QTest::qWaitFor([search] { return search->outcome() != nullptr; }, 20000)) {
        std::cerr << "zendri-shot: the project search found nothing\n";
      }
      QTest::qWait(600);
      ok &= save("search", grabArea(window, bandOf(sourceSide, kPictureHeight + 60)));
    } else {
      ok = false;
    }

    // The typeset configuration sheet, opened as a click on the typeset bar opens it.
    auto* bar = window->projectToolbar() ? window->projectToolbar()->typesetBar() : nullptr;
    auto presenter = controller->typesetConfigSheetPresenter();
    if (auto handler = bar ? bar->sheetHandler().lock() : nullptr; handler && presenter) {
      handler->typesetBarWantsConfigurationSheet(bar);
      if (QTest::qWaitFor([&] { return presenter->sheet() != nullptr && presenter->sheet()->isVisible(); }, 10000)) {
        QTest::qWait(800);
        QRect const sheet = globalRect(presenter->sheet());
        ok &= save("typesetconfiguration", grabArea(window, sheet.intersected(frame)));
        presenter->sheet()->closeSheetAsDone();
        (void)QTest::qWaitFor([&] { return presenter->sheet() == nullptr || !presenter->sheet()->isVisible(); }, 10000);
      } else {
        std::cerr << "zendri-shot: the typeset configuration sheet did not show\n";
        ok = false;
      }
    } else {
      ok = false;
    }

    // The editor with the introduction's first lines commented, still selected.
    window->sidebar()->showContentsPane();
    text->setFocus();
    if (placeCaret(text, QStringLiteral("This small project shows"))) {
      QTextCursor cursor = text->textCursor();
      cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, 2);
      cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
      text->setTextCursor(cursor);
      window->editor()->toggleBlockComment();
      QTest::qWait(600);
      ok &= save("editor", grabArea(window, bandOf(globalRect(editor), kPictureHeight)));
    } else {
      ok = false;
    }

    // The completion list for a command begun on a new line.
    if (placeCaret(text, QStringLiteral("\\maketitle"), true)) {
      QTest::keyClick(text, Qt::Key_Return);
      QTest::keyClicks(text, QStringLiteral("\\sub"));
      if (QTest::qWaitFor([text] { return text->autocompleteWindowShowing(); }, 10000)) {
        QTest::qWait(500);
        QRect const list = text->autocompletePopover().window()->frameGeometry();
        QRect const area = globalRect(editor).united(list);
        ok &= save("autocomplete", grabArea(window, bandOf(area, kPictureHeight, list)));
        QTest::keyClick(text, Qt::Key_Escape);
      } else {
        std::cerr << "zendri-shot: no completion list came for \\sub\n";
        ok = false;
      }
    } else {
      ok = false;
    }

    // The outline, its entry of a subsection clicked: the editor shows the subsection's file there.
    QTest::qWait(600);
    if (clickOutlineEntry(*window->sidebar(), QStringLiteral("Mathematics"))) {
      QTest::qWait(1000);
      ok &= save("outline", grabArea(window, bandOf(sourceSide, kPictureHeight + 60)));
    } else {
      std::cerr << "zendri-shot: the outline has no entry \"Mathematics\"\n";
      ok = false;
    }

    // The output pane alone, the two pages side by side.
    window->setOutlineVisible(false);
    window->setCurrentMainViewLayout(hxc::kProjectDisplayPaneLayoutOutputOnly);
    if (auto* pdf = views->primaryPDFView()) {
      pdf->displayView()->setLayoutType(zd::kDisplayablePageModeTwo);
      pdf->setZoomScale(0.7);
    }
    QTest::qWait(2000);
    ok &= save("pdfviewer", grabArea(window, globalRect(output)));

    // The help centre, where the guide's last page leads.
    auto& help = ZDOSXHelpCentre::defaulHelpCentre();
    help.showHelpAtArticle(QStringLiteral("osx-quick-start"));
    help.raise();
    (void)QTest::qWaitForWindowExposed(&help, 5000);
    QTest::qWait(800);
    ok &= save("next", grabArea(&help, help.frameGeometry()));
    help.close();
    return ok;
  }

  QString _project;
  QString _output;
  zdui::appkit::Application* _application = nullptr;
  bool _saved = false;
};

} // namespace

bool isGuideShotScene(std::string const& scene) { return scene == "guide-pictures"; }

int runGuideShotScene(std::string const& project, std::string const& outputFolder, bool offscreen, int argc,
                      char** argv) {
  if (project.empty() || !QFileInfo(QString::fromStdString(project)).isFile()) {
    std::cerr << "zendri-shot: the guide-pictures scene needs --project <root file>\n";
    return 2;
  }
  QString const output = QFileInfo(QString::fromStdString(outputFolder)).absoluteFilePath();
  if (!QDir().mkpath(output)) {
    std::cerr << "zendri-shot: cannot make the folder " << outputFolder << "\n";
    return 1;
  }
  QTemporaryDir home;
  if (!prepareShotHome(home)) {
    return 1;
  }
  // The project is typeset and edited in a copy: the original stays as it is.
  QString const root = copyProject(QString::fromStdString(project), home.filePath("project"));
  if (root.isEmpty()) {
    std::cerr << "zendri-shot: cannot copy the project\n";
    return 1;
  }
  zdui::appkit::XvfbServer xvfb;
  if (!prepareShotDisplay(xvfb, offscreen, 1280, 800)) {
    return 1;
  }
  bool const saved = runShotApplication(argc, argv, home, [&](ZDOSXAppDelegate::Options const& appOptions) {
    return std::make_shared<GuideShotDelegate>(appOptions, root, output);
  });
  xvfb.stop();
  return saved ? 0 : 1;
}

} // namespace zdshot
