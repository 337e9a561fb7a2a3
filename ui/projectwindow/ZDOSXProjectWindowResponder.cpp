// ZDOSXProjectWindow: the window's place in the responder chain. The window answers the menu
// commands that are about its panes and its output: PDF zoom, the pane shortcuts, the sidebar's
// panes and the project search; and, as the window whose undo history is its editor's, Undo and
// Redo while the focus is elsewhere in the window (in the outline or the viewer: the editor's
// text view answers them first when it has the focus). A lightweight window (a document outside
// any project) has no sidebar and no output of a project: it answers none of the pane commands.
// The viewer's pages take part too: they answer Copy with a selection.
#include <QAction>
#include <QTextEdit>
#include <QPointer>
#include <QTextDocument>
#include <set>

#include "platform/appkit/Responder.h"
#include "ui/editor/ZDOSXEditor.h"
#include "ui/editor/ZDOSXTextView.h"
#include "ui/projectwindow/ZDOSXProjectWindow.h"
#include "ui/viewer/ZDOSXDisplayableView.h"
#include "ui/viewer/ZDOSXPDFView.h"
#include "ui/viewer/ZDOSXPDFViewManager.h"

namespace {

int64_t zdProjectWindowItemTag(QObject const* item) {
  auto const* action = qobject_cast<QAction const*>(item);
  return action != nullptr ? action->data().toLongLong() : 0;
}

// The responder of the window, over its public operations.
class ZDProjectWindowResponder final : public zdui::appkit::ActionTableResponder {
public:
  explicit ZDProjectWindowResponder(ZDOSXProjectWindow* window) : _window(window) {
    auto full = [this] { return _window && !_window->lightweightMode(); };
    addAction("performPDFZoomIn:", [this](QObject*) { if (_window) _window->performPDFZoomIn(); },
              [this, full] { return full() && _window->mostResponsivePdfView() != nullptr; });
    addAction("performPDFZoomOut:", [this](QObject*) { if (_window) _window->performPDFZoomOut(); },
              [this, full] { return full() && _window->mostResponsivePdfView() != nullptr; });
    addAction("paneHotkey:", [this](QObject* sender) { if (_window) _window->paneHotkey(zdProjectWindowItemTag(sender)); }, full);
    addAction("selectProjectMetadataPane:",
              [this](QObject* sender) { if (_window) _window->selectProjectMetadataPane(zdProjectWindowItemTag(sender)); }, full);
    addAction("bringGlobalSearchToFocus:", [this](QObject*) { if (_window) _window->bringGlobalSearchToFocus(); }, full);
    addAction("undo:", [this](QObject*) { if (auto* text = editorText()) (void)text->undo(); },
              [this] { auto* text = editorText(); return text && !text->isReadOnly() && text->canUndo(); });
    addAction("redo:", [this](QObject*) { if (auto* text = editorText()) (void)text->redo(); },
              [this] { auto* text = editorText(); return text && !text->isReadOnly() && text->canRedo(); });
  }

  [[nodiscard]] bool validateItem(std::string_view action, QObject const* item) const override {
    if (!ActionTableResponder::validateItem(action, item)) return false;
    // The pane shortcuts and the sidebar's panes each know a few tags; a menu item with another
    // tag would do nothing.
    static std::set<int64_t> const paneTags{1, 2, 3, 4, 8, 9};
    static std::set<int64_t> const sidebarTags{1, 2, 3, 4, 5, 6};
    if (item != nullptr && action == "paneHotkey:") return paneTags.count(zdProjectWindowItemTag(item)) != 0;
    if (item != nullptr && action == "selectProjectMetadataPane:") return sidebarTags.count(zdProjectWindowItemTag(item)) != 0;
    return true;
  }

private:
  [[nodiscard]] zd::ZDOSXTextView* editorText() const {
    auto* editor = _window ? _window->editor() : nullptr;
    return editor != nullptr ? editor->textView() : nullptr;
  }

  QPointer<ZDOSXProjectWindow> _window;
};

// The viewer's pages: Copy with a selection, as the page viewer answers it.
std::shared_ptr<zdui::appkit::Responder> zdMakeViewerResponder(QWidget* widget) {
  auto* view = dynamic_cast<ZDOSXDisplayableView*>(widget);
  if (view == nullptr) return nullptr;
  auto responder = std::make_shared<zdui::appkit::ActionTableResponder>();
  QPointer<ZDOSXDisplayableView> weak(view);
  responder->addAction("copy:", [weak](QObject*) { if (weak) weak->copy(); },
                       [weak] { return weak && !weak->selectedText().isEmpty(); });
  return responder;
}

} // namespace

void ZDOSXProjectWindow::_installResponder() {
  static bool const viewerTakesPart = [] {
    zdui::appkit::ResponderChain::shared().addResponderFactory(zdMakeViewerResponder);
    return true;
  }();
  (void)viewerTakesPart;
  zdui::appkit::ResponderChain::shared().setViewResponder(this, std::make_shared<ZDProjectWindowResponder>(this));
}
