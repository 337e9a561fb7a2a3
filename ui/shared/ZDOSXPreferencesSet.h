// Preference sets: objects that keep a group of controls in step with the settings for as long
// as they live. A set observes the settings' change observable and reloads its controls after
// every change (on the main thread: a change made on another thread is handed to it).
//   ZDOSXPreferencesSetPane: a set owning a view shown as one toolbar pane of the window.
//   ZDOSXPreferencesSetTab: a set owning a view shown as one tab inside a pane.
//   ZDOSXPreferencesPaneView: the view of a pane or tab: rows stacked top to bottom in a
//     vertical tessellation.
//
// Two-phase: a subclass's constructor builds its view, then calls initWithTag, which observes
// the settings and loads the controls (so the view must exist by then).
//
// Threads: the main thread.
#pragma once

#include <QImage>
#include <QString>
#include <memory>

#include "ui/kit/multipane/ZDOSXMultipaneView.h"
#include "ui/kit/tiles/ZDOSXTessellation.h"
#include "ui/shared/ZDOSXPreferenceControls.h"
#include "ui/shared/ZDOSXPreferencesContext.h"

namespace hxc {
class Deferred;
}
namespace zd {
class Image;
class Settings;
} // namespace zd

class ZDOSXPreferencesPaneView : public ZDOSXMultipaneViewPane {
public:
  explicit ZDOSXPreferencesPaneView(hxc::Rect const& frame);
  [[nodiscard]] ZDOSXTessellation* contentView() const { return _contentView; }
  virtual void updateFromSettings() {}

protected:
  // A field being edited commits when it loses focus. A pane whose fields' actions call back
  // into it calls this from its own destructor, so that the commit reaches the whole pane rather
  // than a half-destroyed one (the base's destructor takes the focus away last).
  void commitFieldBeingEdited();
  // Rows: a spacer, or a view in a tile of that height and insets; then setRows.
  void addSpacer(double height);
  void addRow(double height, zdui::appkit::View* view, ZDEdgeInsets insets = {});
  void addTile(ZDOSXTilePtr tile) { _rows.push_back(std::move(tile)); }
  void finishRows();

private:
  ZDOSXTessellation* _contentView;
  std::vector<ZDOSXTilePtr> _rows;
};

// A pane view whose controls are bound to settings: each binding writes its setting on the
// user's click and is reloaded by updateFromSettings.
class ZDOSXPreferencesBoundView : public ZDOSXPreferencesPaneView {
public:
  ZDOSXPreferencesBoundView(hxc::Rect const& frame, ZDOSXPreferencesContext context);
  void updateFromSettings() override;
  [[nodiscard]] ZDOSXPreferencesContext const& context() const { return _context; }

protected:
  // A check box showing get(); a click stores its state (or the opposite when inverted).
  ZDOSXPreferenceCheckbox* bindCheckbox(QString const& title, std::function<bool(zd::Settings const&)> get,
                                        std::function<void(zd::Settings&, bool)> set, bool inverted = false);
  // A pop-up of the choices in order, each shown by describe; the entry at index i stores choices[i].
  template <typename Value>
  ZDOSXPreferencePopUpButton* bindChoices(std::vector<Value> const& choices, std::function<QString(Value)> const& describe,
                                          std::function<Value(zd::Settings const&)> get, std::function<void(zd::Settings&, Value)> set) {
    auto* popup = new ZDOSXPreferencePopUpButton();
    QStringList titles;
    for (auto const& value : choices) titles.append(describe(value));
    popup->setChoices(titles);
    QPointer<ZDOSXPreferencesBoundView> weak(this);
    popup->setAction([weak, popup, choices, set] {
      int const index = popup->selectedIndex();
      if (weak && index >= 0 && static_cast<size_t>(index) < choices.size()) set(*weak->_context.settings, choices[static_cast<size_t>(index)]);
    });
    _reloads.push_back([this, popup, choices, get] {
      Value const current = get(*_context.settings);
      for (size_t i = 0; i < choices.size(); ++i)
        if (choices[i] == current) popup->selectIndex(static_cast<int>(i));
    });
    return popup;
  }
  void addReload(std::function<void()> reload) { _reloads.push_back(std::move(reload)); }
  [[nodiscard]] ZDOSXPreferenceItemView* item(zdui::appkit::View* control, QString const& title, QString const& description,
                                              double controlHeight = 25);

  ZDOSXPreferencesContext _context;

private:
  std::vector<std::function<void()>> _reloads;
};

class ZDOSXPreferencesSet {
public:
  explicit ZDOSXPreferencesSet(ZDOSXPreferencesContext context);
  virtual ~ZDOSXPreferencesSet();
  ZDOSXPreferencesSet(ZDOSXPreferencesSet const&) = delete;
  ZDOSXPreferencesSet& operator=(ZDOSXPreferencesSet const&) = delete;

  [[nodiscard]] static double width() { return 700; }
  [[nodiscard]] virtual QString title() const { return QStringLiteral("PREFS"); }
  virtual void updateFromSettings() {}
  [[nodiscard]] ZDOSXPreferencesContext const& context() const { return _context; }

protected:
  virtual void initWithTag(int64_t tag);

  ZDOSXPreferencesContext _context;

private:
  std::shared_ptr<hxc::Deferred> _token;
  std::shared_ptr<ZDOSXPreferencesSet*> _self; // the observer's weak handle on this set
};

class ZDOSXPreferencesSetPane : public ZDOSXPreferencesSet {
public:
  using ZDOSXPreferencesSet::ZDOSXPreferencesSet;
  [[nodiscard]] QString title() const override { return QStringLiteral("Prefs Pane"); }
  // The toolbar image; the base logs that it is missing and answers none.
  [[nodiscard]] virtual QImage paneIcon() const;
  // The pane's identifier: stored in the user defaults as the last pane shown.
  [[nodiscard]] virtual QString identifier() const = 0;
  [[nodiscard]] virtual ZDOSXMultipaneViewPane* pane() const = 0;

protected:
  // As the set's, then gives the view its identity (tag, identifier, label, window title, icon).
  void initWithTag(int64_t tag) override;
};

class ZDOSXPreferencesSetTab : public ZDOSXPreferencesSet {
public:
  using ZDOSXPreferencesSet::ZDOSXPreferencesSet;
  [[nodiscard]] virtual zdui::appkit::View* view() const { return nullptr; }
};

// A pane icon from the artwork, or a null image when the artwork has none.
[[nodiscard]] QImage zdPrefsArtworkIcon(std::shared_ptr<zd::Image> const& image);
