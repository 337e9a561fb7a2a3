// ZDOSXInputField: the kit's single-line text entry: a rounded, bordered box holding a borderless
// line edit, optionally followed by a small clear button shown only while the field holds text.
// It reports to its owner through three handlers: every user edit, the Return key, and the end of
// editing when the focus leaves; it can mask its text for secret entry. Setting the text from
// code calls no handler and leaves the clear button alone.
//
// Threads: the main thread only.
#pragma once

#include <QLineEdit>
#include <QString>
#include <functional>
#include <memory>

#include "ui/kit/tiles/ZDOSXTessellation.h"

class QToolButton;

// A line edit that reports losing the focus.
class ZDOSXFocusReportingLineEdit : public QLineEdit {
public:
  using FocusHandler = std::function<void(bool gained)>;
  explicit ZDOSXFocusReportingLineEdit(QWidget* parent = nullptr) : QLineEdit(parent) {}
  void setFocusHandler(FocusHandler handler) { _focusHandler = std::move(handler); }

protected:
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

private:
  FocusHandler _focusHandler;
};

class ZDOSXInputField : public ZDOSXView {
public:
  using TextHandler = std::function<void(QString const& text)>;

  ZDOSXInputField(hxc::Rect const& frame, QString const& placeholder, bool secure, bool showClearButtonWhenFilled);
  explicit ZDOSXInputField(hxc::Rect const& frame = hxc::Rect(0, 0, 10, 10)) : ZDOSXInputField(frame, QString(), false, false) {}
  ~ZDOSXInputField() override;

  [[nodiscard]] QString text() const;
  void setText(QString const& text);
  [[nodiscard]] bool enabled() const;
  void setEnabled(bool enabled);
  [[nodiscard]] Qt::Alignment alignment() const;
  void setAlignment(Qt::Alignment alignment);
  [[nodiscard]] zd::ui::FontPtr font() const { return _font; }
  void setFont(zd::ui::FontPtr font);
  [[nodiscard]] QLineEdit* underlyingTextField() const { return _textField; }
  void setAccessibilityTitle(QString const& title);
  [[nodiscard]] static constexpr double minimumTextFieldWidth() { return 60; }

  void setTextChangeHandler(TextHandler handler) { _textChangeHandler = std::move(handler); }
  void setEditingCompletionHandler(TextHandler handler) { _editingCompletionHandler = std::move(handler); }
  void setFocusMovedAwayHandler(TextHandler handler) { _focusMovedAwayHandler = std::move(handler); }

  // The clear button's action: empties a filled field and reports the change.
  void clearButtonPressed();
  [[nodiscard]] bool clearButtonShown() const;
  [[nodiscard]] QToolButton* clearButton() const { return _clearButton; }
  void recomputeTessellation();

protected:
  void frameSizeChanged(hxc::Size const& oldSize) override;

private:
  void textChanged();

  bool _showClearButtonWhenFilled;
  ZDOSXTessellation* _tessellation;
  ZDOSXFocusReportingLineEdit* _textField;
  QToolButton* _clearButton = nullptr;
  ZDOSXTilePtr _textFieldTile;
  ZDOSXTilePtr _clearButtonTile;
  zd::ui::FontPtr _font;
  TextHandler _textChangeHandler;
  TextHandler _editingCompletionHandler;
  TextHandler _focusMovedAwayHandler;
};

// The clear button of the kit's fields: an image-only, borderless button with the platform's
// stop-progress image in the given colour, 11 points square.
[[nodiscard]] QToolButton* makeZDOSXClearButton(QString const& tooltip, zd::ui::ColourPtr const& colour);
