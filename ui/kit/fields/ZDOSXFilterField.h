// ZDOSXTextField: a kit view around a read-only, selectable line of text.
// ZDOSXFilterTextField: the editable line of the filter field, with its text vertically centred,
// telling a focus delegate when it gains and loses the focus.
// ZDOSXFilterField: the filter field of utility bars and other bars: a rounded box holding a
// filter icon, the editable text, a clear button and the count of matching results. It filters
// nothing itself: its owner sets the text-change handler, filters with the text and reports how
// many results match with updateFilterResultCount; the field shows the count, tints its icon
// (blue for matches, red for none) and rearranges its tiles. States:
//   empty and unfocused: lighter background, icon in the no-search-text colour, no button, no count;
//   focused or holding text: light background;
//   holding text: clear button shown, and the count once the owner reported one.
// Its texts are fixed English strings of the kit.
//
// Threads: the main thread only.
#pragma once

#include <QImage>
#include <QLineEdit>
#include <functional>
#include <memory>

#include "ui/kit/labels/ZDOSXInputField.h"

class QToolButton;
class ZDOSXImageView;
class ZDOSXLabel;

class ZDOSXTextField : public ZDOSXView {
public:
  explicit ZDOSXTextField(hxc::Rect const& frame = hxc::Rect(0, 0, 10, 10));
  [[nodiscard]] QString text() const;
  void setText(QString const& text);
  void setTextColour(zd::ui::ColourPtr const& colour);
  void setFont(zd::ui::FontPtr const& font);
  [[nodiscard]] QLineEdit* underlyingTextField() const { return _textField; }

private:
  QLineEdit* _textField;
};

class ZDOSXFilterTextFieldFocusDelegate {
public:
  virtual ~ZDOSXFilterTextFieldFocusDelegate() = default;
  virtual void textFieldDidBecomeFirstResponder(QLineEdit* field) = 0;
  virtual void textFieldDidResignFirstResponder(QLineEdit* field) = 0;
};

class ZDOSXFilterTextField : public QLineEdit {
public:
  explicit ZDOSXFilterTextField(ZDOSXFilterTextFieldFocusDelegate* delegate) : _focusDelegate(delegate) {}
  void forgetFocusDelegate() { _focusDelegate = nullptr; }

protected:
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

private:
  ZDOSXFilterTextFieldFocusDelegate* _focusDelegate;
};

class ZDOSXFilterField : public ZDOSXView, private ZDOSXFilterTextFieldFocusDelegate {
public:
  using TextChangeHandler = std::function<void(QString const& text)>;

  ZDOSXFilterField(hxc::Rect const& frame, QImage const& icon);
  explicit ZDOSXFilterField(hxc::Rect const& frame = hxc::Rect(0, 0, 10, 10)) : ZDOSXFilterField(frame, QImage()) {}
  ~ZDOSXFilterField() override;

  [[nodiscard]] QLineEdit* underlyingTextField() const { return _textField; }
  void setTextFieldPlaceholderString(QString const& placeholder);
  [[nodiscard]] TextChangeHandler const& textChangeHandler() const { return _textChangeHandler; }
  void setTextChangeHandler(TextChangeHandler handler) { _textChangeHandler = std::move(handler); }

  // Empties a filled field and reports the change; an empty field is left alone.
  void clear() { clearButtonPressed(); }
  void clearButtonPressed();
  void filterTextChanged();
  void updateFilterResultCount(uint64_t count);
  [[nodiscard]] uint64_t filterCount() const { return _filterCount; }
  void setFilterCount(uint64_t count);
  [[nodiscard]] static constexpr double minimumTextFieldWidth() { return 60; }

  // A tile before every head tile, or after every tail tile; both answer null (no error).
  std::shared_ptr<hxc::BaseError<>> addLeftItem(zdui::appkit::View* view, double width, ZDEdgeInsets insets);
  std::shared_ptr<hxc::BaseError<>> addRightItem(zdui::appkit::View* view, double width, ZDEdgeInsets insets);
  void recomputeTessellation();

  // For tests and owners that look at the state.
  [[nodiscard]] bool clearButtonShown() const { return _clearButtonTile->active(); }
  [[nodiscard]] bool countShown() const { return _resultCountLabelTile->active(); }
  [[nodiscard]] ZDOSXLabel* resultCountLabel() const { return _resultCountLabel; }
  [[nodiscard]] ZDOSXTilePtr const& resultCountLabelTile() const { return _resultCountLabelTile; }
  [[nodiscard]] ZDOSXImageView* filterIconView() const { return _filterIconView; }
  [[nodiscard]] ZDOSXTessellation* tessellation() const { return _tessellation; }
  [[nodiscard]] QToolButton* clearButton() const { return _clearButton; }
  [[nodiscard]] zd::ui::ColourPtr filterIconColourWhenNoSearchText() const { return _filterIconColourWhenNoSearchText; }
  [[nodiscard]] zd::ui::ColourPtr filterIconColourForEmptyResultSet() const { return _filterIconColourForEmptyResultSet; }
  [[nodiscard]] zd::ui::ColourPtr filterIconColourForNonEmptyResultSet() const { return _filterIconColourForNonEmptyResultSet; }
  [[nodiscard]] zd::ui::ColourPtr backgroundColourWhenInFocus() const { return _backgroundColourWhenInFocus; }
  [[nodiscard]] zd::ui::ColourPtr backgroundColourWhenNotInFocus() const { return _backgroundColourWhenNotInFocus; }

protected:
  void frameSizeChanged(hxc::Size const& oldSize) override;

private:
  void textFieldDidBecomeFirstResponder(QLineEdit* field) override;
  void textFieldDidResignFirstResponder(QLineEdit* field) override;
  void textFieldGainedFocus();
  void textFieldLostFocus();

  uint64_t _filterCount = 0;
  ZDOSXTessellation* _tessellation;
  ZDOSXFilterTextField* _textField;
  ZDOSXImageView* _filterIconView;
  QToolButton* _clearButton;
  ZDOSXLabel* _resultCountLabel;
  ZDOSXTilePtr _clearButtonTile;
  ZDOSXTilePtr _resultCountLabelTile;
  zd::ui::ColourPtr _backgroundColourWhenNotInFocus;
  zd::ui::ColourPtr _backgroundColourWhenInFocus;
  zd::ui::ColourPtr _filterIconColourWhenNoSearchText;
  zd::ui::ColourPtr _filterIconColourForEmptyResultSet;
  zd::ui::ColourPtr _filterIconColourForNonEmptyResultSet;
  TextChangeHandler _textChangeHandler;
};
