// libzendri-driver: drives the real application from outside, as a person at the keyboard
// would, for end-to-end tests and scene pictures. Preloaded into `zendri` (LD_PRELOAD) with
// ZENDRI_DRIVER=1, it starts when the program makes its Qt application and then reads commands
// from standard input, one a line, fields separated by tabs, and answers each on standard
// output with one line "zendri-driver: ok ..." or "zendri-driver: fail ...", in order. It sees
// only what the windows show: widgets are found by their accessible names, button titles and
// placeholders, texts read as a screen reader reads them; input is synthesised keys and clicks.
//
// Commands (SCOPE: part of a window's title or its accessible name, "*" the front window; PATH:
// names separated by "/", each found among the visible descendants of the one before; TEXT:
// the rest of the line, with \n, \t and \\ escapes):
//   ping                              ok
//   windows                           the visible windows' titles
//   wait-window TITLE SECONDS         until a window with that title part is visible
//   wait-gone TITLE SECONDS           until none is
//   mark SCOPE NAME                   remembers the window found now as NAME
//   wait-closed NAME SECONDS          until the window remembered as NAME is hidden or deleted,
//                                     whatever windows of the same title come and go meanwhile
//   click SCOPE PATH | double-click SCOPE PATH
//   type SCOPE PATH TEXT              the widget takes the keyboard focus, then the keys
//   key SCOPE PATH SEQUENCE           a key sequence such as "Return" or "Ctrl+End"
//   text SCOPE PATH                   the widget's text
//   find SCOPE PATH                   whether the widget is shown
//   wait-text SCOPE PATH PART SECONDS until the widget's text holds the part
//   labels SCOPE PATH                 the texts shown below the widget, in tree order
//   wait-label SCOPE PATH PART SECONDS until a text shown below the widget holds the part
//   wait-no-label SCOPE PATH PART SECONDS until none does
//   alerts                            the alerts shown, as "title: text"
//   answer BUTTON                     clicks the button of the front alert
//   grab SCOPE FILE                   a picture of the window ("screen": the whole screen)
//   place SCOPE X Y WIDTH HEIGHT      moves and sizes the window
//   close SCOPE                       closes the window as its close button would
//   menu SCOPE PATH                   chooses the item of the window's menu bar ("Window/Organiser")
//   menu-items SCOPE PATH             the texts of the items of that menu bar's menu ("File/Open Recent")
//
// Nothing here runs unless ZENDRI_DRIVER is set: a preloaded library that is not asked to
// drive does nothing at all.
#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QSocketNotifier>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <unistd.h>

namespace {

QString driverUnescape(QString const& text) {
  QString out;
  for (int i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      QChar const next = text[++i];
      out += next == 'n' ? QChar('\n') : next == 't' ? QChar('\t') : next;
    } else {
      out += text[i];
    }
  }
  return out;
}

QString driverEscape(QString text) {
  text.replace('\\', QStringLiteral("\\\\"));
  text.replace('\n', QStringLiteral("\\n"));
  text.replace('\t', QStringLiteral("\\t"));
  return text;
}

void driverReply(bool ok, QString const& detail) {
  QByteArray const line = QByteArray("zendri-driver: ") + (ok ? "ok" : "fail") +
                          (detail.isEmpty() ? QByteArray() : " " + detail.toUtf8()) + "\n";
  std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
  std::fflush(stdout);
}

std::vector<QWidget*> driverWindows() {
  std::vector<QWidget*> windows;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->isWindow() && widget->isVisible() && widget->windowType() != Qt::Popup &&
        widget->windowType() != Qt::ToolTip) {
      windows.push_back(widget);
    }
  }
  return windows;
}

QWidget* driverWindow(QString const& scope) {
  if (scope == "*") {
    if (QWidget* active = QApplication::activeWindow()) return active;
  }
  for (QWidget* window : driverWindows()) {
    if (scope == "*" || window->windowTitle().contains(scope) || window->accessibleName() == scope) return window;
  }
  return nullptr;
}

QString driverButtonTitle(QAbstractButton const* button) { return button->text().remove('&'); }

bool driverNameMatches(QWidget* widget, QString const& name) {
  if (widget->accessibleName() == name || widget->objectName() == name) return true;
  if (auto* button = qobject_cast<QAbstractButton*>(widget); button && driverButtonTitle(button) == name) return true;
  if (auto* line = qobject_cast<QLineEdit*>(widget); line && line->placeholderText() == name) return true;
  return false;
}

// Breadth first: the nearest visible widget of that name.
QWidget* driverFindBelow(QWidget* root, QString const& name) {
  std::deque<QWidget*> pending{root};
  while (!pending.empty()) {
    QWidget* widget = pending.front();
    pending.pop_front();
    for (QObject* child : widget->children()) {
      auto* candidate = qobject_cast<QWidget*>(child);
      if (!candidate || !candidate->isVisible()) continue;
      if (driverNameMatches(candidate, name)) return candidate;
      pending.push_back(candidate);
    }
  }
  return nullptr;
}

// Every visible widget of that name below the root.
void driverFindAllBelow(QWidget* root, QString const& name, std::vector<QWidget*>& found) {
  for (QObject* child : root->children()) {
    auto* candidate = qobject_cast<QWidget*>(child);
    if (!candidate || !candidate->isVisible()) continue;
    if (driverNameMatches(candidate, name)) found.push_back(candidate);
    driverFindAllBelow(candidate, name, found);
  }
}

// The last name of the path may name a tab and its header both: a click wants the header, the
// smallest of them.
QWidget* driverFind(QString const& scope, QString const& path, bool forClick = false) {
  QWidget* current = driverWindow(scope);
  if (!current || path.isEmpty()) return current;
  QStringList const names = path.split('/');
  for (qsizetype i = 0; i < names.size(); ++i) {
    if (forClick && i + 1 == names.size()) {
      std::vector<QWidget*> found;
      driverFindAllBelow(current, names[i], found);
      if (found.empty()) return nullptr;
      auto const area = [](QWidget* w) { return static_cast<int64_t>(w->width()) * w->height(); };
      return *std::min_element(found.begin(), found.end(), [&](QWidget* a, QWidget* b) { return area(a) < area(b); });
    }
    current = driverFindBelow(current, names[i]);
    if (!current) return nullptr;
  }
  return current;
}

QString driverText(QWidget* widget) {
  if (auto* line = qobject_cast<QLineEdit*>(widget)) return line->text();
  if (auto* plain = qobject_cast<QPlainTextEdit*>(widget)) return plain->toPlainText();
  if (auto* rich = qobject_cast<QTextEdit*>(widget)) return rich->toPlainText();
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) return driverButtonTitle(button);
  if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
  // Our own views say what they show in their accessible description.
  if (!widget->accessibleDescription().isEmpty()) return widget->accessibleDescription();
  // A view that hosts a text field: the field's text.
  if (auto* inner = widget->findChild<QLineEdit*>()) return inner->text();
  if (auto* inner = widget->findChild<QPlainTextEdit*>()) return inner->toPlainText();
  return widget->accessibleName();
}

void driverCollectLabels(QWidget* widget, QStringList& texts) {
  for (QObject* child : widget->children()) {
    auto* candidate = qobject_cast<QWidget*>(child);
    if (!candidate || !candidate->isVisible()) continue;
    QString text;
    if (auto* label = qobject_cast<QLabel*>(candidate)) text = label->text();
    else if (auto* button = qobject_cast<QAbstractButton*>(candidate)) text = driverButtonTitle(button);
    else if (!qobject_cast<QLineEdit*>(candidate) && !qobject_cast<QPlainTextEdit*>(candidate)) text = candidate->accessibleDescription();
    if (!text.isEmpty() && text != "0" && text != "1") texts << text;
    driverCollectLabels(candidate, texts);
  }
}

QWidget* driverTextTarget(QWidget* widget) {
  if (qobject_cast<QLineEdit*>(widget) || qobject_cast<QPlainTextEdit*>(widget) || qobject_cast<QTextEdit*>(widget)) {
    return widget;
  }
  if (auto* line = widget->findChild<QLineEdit*>()) return line;
  if (auto* plain = widget->findChild<QPlainTextEdit*>()) return plain;
  if (auto* rich = widget->findChild<QTextEdit*>()) return rich;
  return widget;
}

QWidget* driverFrontAlert() {
  for (QWidget* window : driverWindows()) {
    if (qobject_cast<QMessageBox*>(window) || window->inherits("QDialog")) return window;
  }
  return nullptr;
}

// One command at a time; a waiting command polls until it is answered or its time is up.
class ZendriDriver : public QObject {
public:
  ZendriDriver() {
    _input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
    connect(_input, &QSocketNotifier::activated, this, [this] { _read(); });
    _poll.setInterval(50);
    connect(&_poll, &QTimer::timeout, this, [this] { _step(); });
  }

private:
  void _read() {
    char buffer[4096];
    ssize_t const count = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (count <= 0) {
      _input->setEnabled(false);
      return;
    }
    _pending.append(buffer, static_cast<qsizetype>(count));
    for (qsizetype end; (end = _pending.indexOf('\n')) >= 0; _pending.remove(0, end + 1)) {
      _queue.push_back(QString::fromUtf8(_pending.left(end)));
    }
    if (!_poll.isActive()) _next();
  }

  void _next() {
    if (_queue.empty()) return;
    QStringList const fields = _queue.front().split('\t');
    _queue.pop_front();
    _waitUntil = {};
    _condition = nullptr;
    _run(fields);
  }

  // Answers now, or sets a condition that _step checks until the deadline.
  void _run(QStringList const& f) {
    QString const command = f.value(0);
    auto need = [&f](int count) { return f.size() >= count; };
    if (command == "ping") return _done(true, QString());
    if (command == "windows") {
      QStringList titles;
      for (QWidget* window : driverWindows()) {
        titles << (window->windowTitle().isEmpty() ? "[" + window->accessibleName() + "]" : window->windowTitle());
      }
      return _done(true, titles.join('\t'));
    }
    if ((command == "wait-window" || command == "wait-gone") && need(3)) {
      QString const title = f[1];
      bool const gone = command == "wait-gone";
      return _wait(f[2].toDouble(), [title, gone]() -> std::optional<QString> {
        bool const shown = driverWindow(title) != nullptr;
        return shown != gone ? std::optional<QString>(QString()) : std::nullopt;
      });
    }
    if (command == "mark" && need(3)) {
      QWidget* window = driverWindow(f[1]);
      if (!window) return _done(false, "no window " + f[1]);
      _marked[f[2]] = window;
      return _done(true, QString());
    }
    if (command == "wait-closed" && need(3)) {
      auto const found = _marked.find(f[1]);
      if (found == _marked.end()) return _done(false, "no window marked " + f[1]);
      // A window that has closed stays closed: unlike the absence of a title, which lasts only
      // until the next window of that title shows, no poll can miss it.
      QPointer<QWidget> const window = found->second;
      return _wait(f[2].toDouble(), [window]() -> std::optional<QString> {
        return window.isNull() || !window->isVisible() ? std::optional<QString>(QString()) : std::nullopt;
      });
    }
    if ((command == "click" || command == "double-click") && need(3)) {
      QWidget* widget = driverFind(f[1], f[2], true);
      if (!widget) return _done(false, "no " + f[2] + " in " + f[1]);
      QPoint const centre = widget->rect().center();
      // Answered before the click: a click that opens a modal dialog returns only once the
      // dialog is gone, and the next commands (reading or answering it) run inside its loop.
      _done(true, QString());
      if (command == "click") {
        QTest::mouseClick(widget, Qt::LeftButton, {}, centre);
      } else {
        // As a mouse sends it: the first click (which selects), then the second, a double click.
        QPointer<QWidget> const target(widget);
        QTest::mouseClick(widget, Qt::LeftButton, {}, centre);
        if (target) QTest::mouseDClick(target, Qt::LeftButton, {}, centre);
      }
      return;
    }
    if (command == "type" && need(4)) {
      QWidget* widget = driverFind(f[1], f[2]);
      if (!widget) return _done(false, "no " + f[2] + " in " + f[1]);
      QWidget* target = driverTextTarget(widget);
      target->window()->activateWindow();
      target->setFocus(Qt::OtherFocusReason);
      QString const text = driverUnescape(f.mid(3).join('\t'));
      for (QChar const c : text) {
        if (c == '\n') {
          QTest::keyClick(target, Qt::Key_Return);
        } else if (c.unicode() < 0x80) {
          QTest::keyClicks(target, QString(c));
        } else {
          // A letter beyond ASCII comes as a keyboard that has it sends it: its key (a Latin 1
          // letter's own code, unknown for the rest) and its text.
          char16_t const upper = QChar(c).toUpper().unicode();
          auto const key = upper <= 0xff ? static_cast<Qt::Key>(upper) : Qt::Key_unknown;
          QTest::sendKeyEvent(QTest::Click, target, key, QString(c), Qt::NoModifier);
        }
      }
      return _done(true, QString());
    }
    if (command == "key" && need(4)) {
      QWidget* widget = driverFind(f[1], f[2]);
      if (!widget) return _done(false, "no " + f[2] + " in " + f[1]);
      QWidget* target = driverTextTarget(widget);
      target->setFocus(Qt::OtherFocusReason);
      QKeySequence const sequence(f[3]);
      if (sequence.isEmpty()) return _done(false, "no key " + f[3]);
      QKeyCombination const combination = sequence[0];
      QTest::keyClick(target, combination.key(), combination.keyboardModifiers());
      return _done(true, QString());
    }
    if (command == "find" && need(3)) {
      return driverFind(f[1], f[2]) ? _done(true, QString()) : _done(false, "no " + f[2] + " in " + f[1]);
    }
    if (command == "text" && need(3)) {
      QWidget* widget = driverFind(f[1], f[2]);
      return widget ? _done(true, driverEscape(driverText(widget))) : _done(false, "no " + f[2] + " in " + f[1]);
    }
    if (command == "wait-text" && need(5)) {
      QString const scope = f[1];
      QString const path = f[2];
      QString const part = driverUnescape(f[3]);
      return _wait(f[4].toDouble(), [scope, path, part]() -> std::optional<QString> {
        QWidget* widget = driverFind(scope, path);
        if (widget && driverText(widget).contains(part)) return driverEscape(driverText(widget));
        return std::nullopt;
      });
    }
    if (command == "labels" && need(3)) {
      QWidget* widget = driverFind(f[1], f[2]);
      if (!widget) return _done(false, "no " + f[2] + " in " + f[1]);
      QStringList texts;
      driverCollectLabels(widget, texts);
      for (QString& text : texts) text = driverEscape(text);
      return _done(true, texts.join('\t'));
    }
    if ((command == "wait-label" || command == "wait-no-label") && need(5)) {
      QString const scope = f[1];
      QString const path = f[2];
      QString const part = driverUnescape(f[3]);
      bool const absent = command == "wait-no-label";
      return _wait(f[4].toDouble(), [scope, path, part, absent]() -> std::optional<QString> {
        QWidget* widget = driverFind(scope, path);
        if (!widget) return std::nullopt;
        QStringList texts;
        driverCollectLabels(widget, texts);
        for (QString const& text : texts) {
          if (text.contains(part)) return absent ? std::nullopt : std::optional<QString>(driverEscape(text));
        }
        return absent ? std::optional<QString>(QString()) : std::nullopt;
      });
    }
    if (command == "alerts") {
      QStringList alerts;
      for (QWidget* window : driverWindows()) {
        if (auto* box = qobject_cast<QMessageBox*>(window)) {
          alerts << driverEscape(box->text() + ": " + box->informativeText());
        } else if (window->inherits("QDialog")) {
          QStringList texts;
          for (QLabel* label : window->findChildren<QLabel*>()) {
            if (label->isVisible() && !label->text().isEmpty()) texts << label->text();
          }
          alerts << driverEscape(texts.join(": "));
        }
      }
      return _done(true, alerts.join('\t'));
    }
    if (command == "answer" && need(2)) {
      // An alert the program is about to show is waited for a moment, as a person waits to see
      // it (a question comes up only once the keys have paused). Polled from the loop: the
      // alert runs a loop of its own, in which the polls go on.
      QString const wanted = f[1];
      if (QWidget* alert = driverFrontAlert(); alert && driverFindBelow(alert, wanted)) {
        QWidget* button = driverFindBelow(alert, wanted);
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        return _done(true, QString());
      }
      return _wait(3.0, [wanted]() -> std::optional<QString> {
        QWidget* alert = driverFrontAlert();
        QWidget* button = alert ? driverFindBelow(alert, wanted) : nullptr;
        if (!button) return std::nullopt;
        QPointer<QWidget> held = button;
        // Clicked once this poll has ended: the click ends the alert's loop.
        QTimer::singleShot(0, [held] {
          if (held) QTest::mouseClick(held, Qt::LeftButton, {}, held->rect().center());
        });
        return QString();
      });
    }
    if (command == "grab" && need(3)) {
      QPixmap picture;
      if (f[1] == "screen") {
        if (QScreen* screen = QGuiApplication::primaryScreen()) picture = screen->grabWindow(0);
      } else if (QWidget* window = driverWindow(f[1])) {
        picture = window->grab();
      }
      return _done(!picture.isNull() && picture.save(f[2]), f[2]);
    }
    if (command == "place" && need(6)) {
      QWidget* window = driverWindow(f[1]);
      if (!window) return _done(false, "no window " + f[1]);
      window->setGeometry(f[2].toInt(), f[3].toInt(), f[4].toInt(), f[5].toInt());
      return _done(true, QString());
    }
    if ((command == "menu" || command == "menu-items") && need(3)) {
      QWidget* window = driverWindow(f[1]);
      auto* bar = window ? window->findChild<QMenuBar*>() : nullptr;
      if (!bar) return _done(false, "no menu bar in " + f[1]);
      QList<QAction*> actions = bar->actions();
      QAction* chosen = nullptr;
      for (QString const& title : f[2].split('/')) {
        chosen = nullptr;
        for (QAction* action : actions) {
          if (action->text().remove('&') == title) chosen = action;
        }
        if (!chosen) return _done(false, "no menu item " + title);
        if (chosen->menu()) {
          emit chosen->menu()->aboutToShow(); // the menu validates its items as it opens
          actions = chosen->menu()->actions();
        }
      }
      if (command == "menu-items") {
        if (!chosen->menu()) return _done(false, f[2] + " is no menu");
        QStringList texts;
        for (QAction* action : actions) {
          if (!action->isSeparator()) texts << driverEscape(action->text().remove('&'));
        }
        return _done(true, texts.join('\t'));
      }
      if (!chosen->isEnabled()) return _done(false, f[2] + " is disabled");
      chosen->trigger();
      return _done(true, QString());
    }
    if (command == "close" && need(2)) {
      QWidget* window = driverWindow(f[1]);
      if (!window) return _done(false, "no window " + f[1]);
      window->close();
      return _done(true, QString());
    }
    _done(false, "unknown command " + command);
  }

  void _wait(double seconds, std::function<std::optional<QString>()> condition) {
    _condition = std::move(condition);
    _waitUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000));
    _poll.start();
    _step();
  }

  void _step() {
    if (!_condition) return;
    if (auto const answer = _condition()) {
      _poll.stop();
      _condition = nullptr;
      return _done(true, *answer);
    }
    if (std::chrono::steady_clock::now() >= _waitUntil) {
      _poll.stop();
      _condition = nullptr;
      _done(false, QStringLiteral("timed out"));
    }
  }

  void _done(bool ok, QString const& detail) {
    driverReply(ok, detail);
    // The next command starts on a later turn of the loop, after what this one caused.
    QTimer::singleShot(0, this, [this] { _next(); });
  }

  QSocketNotifier* _input = nullptr;
  QByteArray _pending;
  std::deque<QString> _queue;
  std::map<QString, QPointer<QWidget>> _marked; // by the name given in "mark"
  QTimer _poll;
  std::function<std::optional<QString>()> _condition;
  std::chrono::steady_clock::time_point _waitUntil;
};

void startZendriDriver() {
  char const* const wanted = std::getenv("ZENDRI_DRIVER");
  if (wanted == nullptr || wanted[0] == '\0') return;
  // Made once the event loop runs, owned by the application and gone with it.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [] { (new ZendriDriver())->setParent(QCoreApplication::instance()); },
      Qt::QueuedConnection);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(startZendriDriver)
