#include "platform/appkit/Toolbar.h"

namespace zdui::appkit {

Toolbar* Toolbar::toolbarOfWindow(QObject* window) {
  if (!window) return nullptr;
  for (QObject* child : window->children()) {
    if (auto* toolbar = dynamic_cast<Toolbar*>(child)) return toolbar;
  }
  return nullptr;
}

void Toolbar::setToolbarOfWindow(QObject* window, Toolbar* toolbar) {
  if (!window) return;
  Toolbar* const old = toolbarOfWindow(window);
  if (old == toolbar) return;
  delete old;
  if (toolbar) toolbar->setParent(window);
}

void Toolbar::setDelegate(ToolbarDelegate* delegate) {
  _delegate = delegate;
  _items.clear();
}

std::vector<ToolbarItem*> Toolbar::items() {
  std::vector<ToolbarItem*> result;
  if (!_delegate) return result;
  for (auto const& identifier : _delegate->toolbarDefaultItemIdentifiers()) {
    auto found = _items.find(identifier);
    if (found == _items.end() || !found->second) {
      _items[identifier] = _delegate->toolbarItemForIdentifier(identifier, true);
    }
    result.push_back(_items[identifier]);
  }
  return result;
}

bool Toolbar::performItemClick(QString const& identifier) {
  for (auto* item : items()) {
    if (!item || item->itemIdentifier() != identifier) continue;
    if (_delegate->toolbarSelectableItemIdentifiers().contains(identifier)) _selected = identifier;
    if (item->action) item->action(item);
    return true;
  }
  return false;
}

} // namespace zdui::appkit
