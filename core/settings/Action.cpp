// zd::Action and zd::ActionWithInput.
#include "core/settings/Action.h"

#include "core/settings/Image.h"

namespace zd {

// Builds the title, icon and closure bundles that alerts carry; both factories fill a
// default-constructed object before handing it out, and nothing here changes it afterwards.
std::shared_ptr<Action> Action::actionWithTitleIconBlock(hxc::String const& title, hxc::String const& iconName,
                                                         std::function<void()> block) {
  auto action = std::make_shared<Action>();
  action->safeInit(title, iconName, std::move(block));
  return action;
}

void Action::safeInit(hxc::String const& title, hxc::String const& iconName, std::function<void()> block) {
  _title = title;
  _iconName = iconName;
  // An empty name leaves the icon null, so a caller of icon() has to allow for that.
  _icon = iconName.length() != 0 ? Image::imageNamed(iconName) : nullptr;
  _block = std::move(block);
}

std::shared_ptr<ActionWithInput> ActionWithInput::adapterWithPlaceholderStringAndAction(
    hxc::String const& placeholder, std::function<void(hxc::String)> action) {
  auto adapter = std::make_shared<ActionWithInput>();
  adapter->_placeholder = placeholder;
  adapter->_action = std::move(action);
  return adapter;
}

} // namespace zd
