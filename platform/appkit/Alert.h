// zdui::appkit::Alert: a modal alert with a message, an informative text, buttons in order (the
// first at the right and the default one), an optional accessory view below the texts, and the
// platform's return codes: 1000 for the first button, 1001 for the second, 1002 for the third
// and so on.
//
// Escape answers the code of the escape button: the only button of a one-button alert, else the
// button set with setEscapeButton; with none, Escape is ignored (the alert has no close button,
// so it always ends with a button's code).
//
// An alert that comes by itself, while the user may be typing in another window, can hold back
// the keys that answer it (Return, Enter, Escape, and Space on a button) until the keys have
// paused: a key meant for the text then never chooses for the user, and goes on to the widget
// that had the keys when the alert opened, so that nothing typed is lost. A click always answers.
//
// Threads: the main thread only. Ownership: the alert owns its dialog, its buttons and the
// accessory view once given.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QVBoxLayout;
class QHBoxLayout;

namespace zdui::appkit {

class AlertDialog;

class Alert {
public:
  static constexpr int64_t kFirstButtonReturn = 1000;

  Alert();
  ~Alert();
  Alert(Alert const&) = delete;
  Alert& operator=(Alert const&) = delete;

  void setMessageText(QString const& text);
  void setInformativeText(QString const& text);
  // Adds a button after the others; answers it.
  QPushButton* addButton(QString const& title);
  [[nodiscard]] std::vector<QPushButton*> const& buttons() const { return _buttons; }
  // The index of the button that Escape presses, or none.
  void setEscapeButton(std::optional<size_t> index);
  // Shows the view between the texts and the buttons; the alert takes it over. Null removes it.
  void setAccessoryView(QWidget* view);
  [[nodiscard]] QWidget* accessoryView() const { return _accessory; }
  // The widget that has the keyboard when the alert opens (a field of the accessory view the
  // user is expected to type into); by default the first button.
  void setInitialFirstResponder(QWidget* widget) { _initialFirstResponder = widget; }

  // Keys typed within this time of the alert's showing, or of the last key typed into it, answer
  // nothing and go to the widget that had the keys before (a field of the alert's own that has
  // the focus keeps its keys); 0 (the default) turns the hold off.
  void setTypedKeysQuietTime(std::chrono::milliseconds quiet);
  // Whether a key may answer the alert now.
  [[nodiscard]] bool acceptsTypedKeys() const;

  // Shows the alert modally and answers the code of the button pressed.
  int64_t runModal();
  // The dialog, for placing focus and for pictures of the alert.
  [[nodiscard]] QDialog* window() const;
  // The code Escape answers now, or none.
  [[nodiscard]] std::optional<int64_t> escapeCode() const;

private:
  std::unique_ptr<AlertDialog> _dialog;
  QLabel* _message = nullptr;
  QLabel* _informative = nullptr;
  QVBoxLayout* _accessoryArea = nullptr;
  QHBoxLayout* _buttonRow = nullptr;
  QWidget* _accessory = nullptr;
  QPointer<QWidget> _initialFirstResponder;
  std::vector<QPushButton*> _buttons;
  std::optional<size_t> _escapeButton;
};

// The dialog of an alert: ends with a button's code; Escape and closing go through the escape
// button.
class AlertDialog : public QDialog {
public:
  explicit AlertDialog(Alert& alert);
  void reject() override;
  void setTypedKeysQuietTime(std::chrono::milliseconds quiet) { _quiet = quiet; }
  [[nodiscard]] bool acceptsTypedKeys() const;
  // Holds back the answering keys that reach the widget while they are not accepted.
  void watchKeysOf(QWidget* widget);
  // The widget the keys went to before the alert came (the text being typed into): keys that
  // reach the alert before it accepts them go on to it.
  void setTypingTarget(QWidget* widget) { _typingTarget = widget; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

private:
  Alert& _alert;
  std::chrono::milliseconds _quiet{0};
  std::chrono::steady_clock::time_point _lastKeyOrShow{};
  QPointer<QWidget> _typingTarget;
};

} // namespace zdui::appkit
