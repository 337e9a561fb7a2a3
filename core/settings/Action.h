// zd::Action and zd::ActionWithInput: a titled button or menu entry with an icon name and the
// function it runs, and the text field variant that hands the entered text to its function.
//
// Always held by shared pointers; immutable once made, so any thread may read them. The
// functions run where the alert or menu runs them (the application queue).
#pragma once

#include <functional>
#include <memory>

#include "common/core/String.h"

namespace zd {

class Image;

class Action : public std::enable_shared_from_this<Action> {
public:
  Action() = default;

  [[nodiscard]] static std::shared_ptr<Action> actionWithTitleIconBlock(hxc::String const& title,
                                                                        hxc::String const& iconName,
                                                                        std::function<void()> block);
  // The icon is made from a non-empty name (and loaded only when first drawn).
  void safeInit(hxc::String const& title, hxc::String const& iconName, std::function<void()> block);

  [[nodiscard]] hxc::String title() const { return _title; }
  [[nodiscard]] hxc::String iconName() const { return _iconName; }
  // Possibly empty: choosing the action then does nothing.
  [[nodiscard]] std::function<void()> block() const { return _block; }
  [[nodiscard]] std::shared_ptr<Image> icon() const { return _icon; }

private:
  hxc::String _title;
  hxc::String _iconName;
  std::function<void()> _block;
  std::shared_ptr<Image> _icon;
};

class ActionWithInput : public std::enable_shared_from_this<ActionWithInput> {
public:
  ActionWithInput() = default;

  [[nodiscard]] static std::shared_ptr<ActionWithInput> adapterWithPlaceholderStringAndAction(
      hxc::String const& placeholder, std::function<void(hxc::String)> action);

  [[nodiscard]] hxc::String placeholderString() const { return _placeholder; }
  [[nodiscard]] std::function<void(hxc::String)> action() const { return _action; }

private:
  hxc::String _placeholder;
  std::function<void(hxc::String)> _action;
};

} // namespace zd
