// Cell data: what one cell of a table row shows (a title, an icon and, in the subclasses, a badge,
// a detail text or a second icon), whether it survives the table's filter text, and an observable
// fired after its contents change. Rows hold their cells; cell views show them.
//
// Filtering: an empty filter keeps every cell; otherwise the lower-cased filter must occur as one
// contiguous piece of the lower-cased title (detail cells also try their detail), compared in
// canonical composition so that a precomposed letter equals its decomposed form.
//
// Threads: the main thread; the observable takes its own lock only while notifying.
#pragma once

#include <QImage>
#include <QString>
#include <memory>

#include "common/core/Observable.h"
#include "ui/kit/appearance/KitAppearance.h"

// An owner-chosen colour: set or not, and when set possibly null.
struct ZDOptionalColour {
  bool isSet = false;
  zd::ui::ColourPtr colour;
};

class ZDOSXTableCellData {
public:
  using ObservablePtr = std::shared_ptr<hxc::BaseObservable<>>;

  ZDOSXTableCellData();
  ZDOSXTableCellData(QString const& title, QImage const& icon);
  virtual ~ZDOSXTableCellData();

  [[nodiscard]] QString const& title() const { return _title; }
  void setTitle(QString const& title);
  [[nodiscard]] QImage const& icon() const { return _icon; }
  void setIcon(QImage const& icon);
  [[nodiscard]] ZDOptionalColour foregroundColour() const { return _foregroundColour; }
  void setForegroundColour(ZDOptionalColour colour);
  [[nodiscard]] ZDOptionalColour foregroundColourComplement() const { return _foregroundColourComplement; }
  void setForegroundColourComplement(ZDOptionalColour colour);
  [[nodiscard]] ZDOptionalColour backgroundColour() const { return _backgroundColour; }
  void setBackgroundColour(ZDOptionalColour colour);

  [[nodiscard]] ObservablePtr contentsObservable() const { return _observable; }
  [[nodiscard]] virtual bool survivesFilter(QString const& filter) const;
  // "com.zendri.macos.tables." followed by the most derived class's name.
  [[nodiscard]] QString cellType() const;
  [[nodiscard]] virtual QString className() const { return QStringLiteral("ZDOSXTableCellData"); }
  [[nodiscard]] QString description() const;

  // Whether `filter` (non-empty) occurs in `text`, case-insensitively and in canonical composition.
  [[nodiscard]] static bool textContainsFilter(QString const& text, QString const& filter);

protected:
  void fireContentsChanged();

private:
  QString _title;
  QImage _icon;
  ZDOptionalColour _foregroundColour;
  ZDOptionalColour _foregroundColourComplement;
  ZDOptionalColour _backgroundColour;
  ObservablePtr _observable;
};

using ZDOSXTableCellDataPtr = std::shared_ptr<ZDOSXTableCellData>;

class ZDOSXTableBadgedCellData : public ZDOSXTableCellData {
public:
  ZDOSXTableBadgedCellData(QString const& title, QImage const& icon, QString const& badge)
      : ZDOSXTableCellData(title, icon), _badge(badge) {}
  [[nodiscard]] QString const& badge() const { return _badge; }
  void setBadge(QString const& badge) { _badge = badge; }
  [[nodiscard]] QString className() const override { return QStringLiteral("ZDOSXTableBadgedCellData"); }

private:
  QString _badge;
};

class ZDOSXTableHeaderCellData : public ZDOSXTableBadgedCellData {
public:
  using ZDOSXTableBadgedCellData::ZDOSXTableBadgedCellData;
  [[nodiscard]] QString className() const override { return QStringLiteral("ZDOSXTableHeaderCellData"); }
};

class ZDOSXTableDetailCellData : public ZDOSXTableCellData {
public:
  // Note the order: title, detail, icon.
  ZDOSXTableDetailCellData(QString const& title, QString const& detail, QImage const& icon)
      : ZDOSXTableCellData(title, icon), _detail(detail) {}
  [[nodiscard]] QString const& detail() const { return _detail; }
  void setDetail(QString const& detail);
  [[nodiscard]] bool survivesFilter(QString const& filter) const override;
  [[nodiscard]] QString className() const override { return QStringLiteral("ZDOSXTableDetailCellData"); }

private:
  QString _detail;
};

class ZDOSXTableCellDataWithSecondaryIcon : public ZDOSXTableCellData {
public:
  ZDOSXTableCellDataWithSecondaryIcon(QString const& title, QString const& detail, QImage const& icon,
                                      QImage const& secondaryIcon)
      : ZDOSXTableCellData(title, icon), _detail(detail), _secondaryIcon(secondaryIcon) {}
  [[nodiscard]] QString const& detail() const { return _detail; }
  void setDetail(QString const& detail) { _detail = detail; }
  [[nodiscard]] QImage const& secondaryIcon() const { return _secondaryIcon; }
  void setSecondaryIcon(QImage const& icon) { _secondaryIcon = icon; }
  [[nodiscard]] bool survivesFilter(QString const& filter) const override;
  [[nodiscard]] QString className() const override { return QStringLiteral("ZDOSXTableCellDataWithSecondaryIcon"); }

private:
  QString _detail;
  QImage _secondaryIcon;
};
