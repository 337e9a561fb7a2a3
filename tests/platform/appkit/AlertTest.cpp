// Tests of zdui::appkit::Alert and the core's alerts through QtAlertPresenter: the code of each
// button and of Escape, the accessory field's text, and the action each answer runs, from the
// main thread and from a worker.
#include "platform/appkit/Alert.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/settings/Action.h"
#include "core/settings/AlertInstance.h"
#include "platform/appkit/QtAlertPresenter.h"

namespace {

using zdui::appkit::Alert;

void pressEscape(QWidget* widget) {
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(widget, &press);
}

// Answers the alert once it runs: Escape first when asked (a press that may be ignored), then
// the button, if any.
void answerWhenShown(Alert& alert, bool escapeFirst, std::optional<size_t> button) {
  QTimer::singleShot(0, alert.window(), [&alert, escapeFirst, button] {
    if (escapeFirst) {
      pressEscape(alert.window());
    }
    if (button && alert.window()->isVisible()) {
      alert.buttons().at(*button)->click();
    }
  });
}

TEST(Alert, EachButtonAndEscapeAnswerTheirCode) {
  struct Case {
    char const* name;
    size_t buttons;
    std::optional<size_t> escapeButton;
    bool escape;
    std::optional<size_t> press;
    int64_t expected;
  };
  Case const cases[] = {
      {"first of three", 3, std::nullopt, false, 0, 1000},
      {"second of three", 3, std::nullopt, false, 1, 1001},
      {"third of three", 3, std::nullopt, false, 2, 1002},
      {"escape on the cancel button", 3, 2, true, std::nullopt, 1002},
      {"escape on a one-button alert", 1, std::nullopt, true, std::nullopt, 1000},
      {"escape ignored without an escape button", 2, std::nullopt, true, 1, 1001},
      {"escape button out of range is none", 2, 5, true, 0, 1000},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    Alert alert;
    alert.setMessageText("Save the changes?");
    alert.setInformativeText("They are lost otherwise.");
    for (size_t i = 0; i < c.buttons; ++i) {
      alert.addButton(QString("Button %1").arg(i + 1));
    }
    alert.setEscapeButton(c.escapeButton);
    answerWhenShown(alert, c.escape, c.press);
    EXPECT_EQ(alert.runModal(), c.expected);
    EXPECT_FALSE(alert.window()->isVisible());
  }
}

TEST(Alert, TheFirstButtonIsTheDefaultAndStandsRightmost) {
  Alert alert;
  QPushButton* ok = alert.addButton("OK");
  QPushButton* cancel = alert.addButton("Cancel");
  alert.window()->adjustSize();
  alert.window()->show();
  QApplication::processEvents();
  EXPECT_TRUE(ok->isDefault());
  EXPECT_FALSE(cancel->isDefault());
  EXPECT_GT(ok->x(), cancel->x());
  alert.window()->hide();
}

// Regression: an alert of the core ("File changed outside of Zendri") came while the user typed,
// and the next space or return answered it with its default button, writing over another
// program's text. Keys that would answer wait until the typing has paused; a click answers.
TEST(Alert, KeysOfTheTypingAnswerNothingUntilTheyPause) {
  Alert alert;
  alert.setMessageText("File changed outside of Zendri");
  QPushButton* keep = alert.addButton("Version in editor");
  alert.addButton("Version on disc");
  alert.setEscapeButton(1);
  alert.setTypedKeysQuietTime(zdui::appkit::QtAlertPresenter::kTypedKeysQuietTime);
  std::vector<Qt::Key> typed;
  QTimer::singleShot(0, alert.window(), [&] {
    for (Qt::Key const key : {Qt::Key_A, Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape, Qt::Key_Space}) {
      QWidget* focused = QApplication::focusWidget() ? QApplication::focusWidget() : alert.window();
      QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, key == Qt::Key_Space ? QStringLiteral(" ") : QString());
      QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, key == Qt::Key_Space ? QStringLiteral(" ") : QString());
      QApplication::sendEvent(focused, &press);
      QApplication::sendEvent(focused, &release);
      typed.push_back(key);
    }
    EXPECT_TRUE(alert.window()->isVisible()) << "a typed key answered";
    EXPECT_FALSE(alert.acceptsTypedKeys());
    // Once the keys have paused, Return answers with the default button.
    EXPECT_TRUE(QTest::qWaitFor([&] { return alert.acceptsTypedKeys(); }, 5000));
    QWidget* focused = QApplication::focusWidget() ? QApplication::focusWidget() : alert.window();
    QTest::keyClick(focused, Qt::Key_Return);
    if (alert.window()->isVisible()) {
      ADD_FAILURE() << "Return after the pause answered nothing";
      keep->click();
    }
  });
  EXPECT_EQ(alert.runModal(), Alert::kFirstButtonReturn);
  EXPECT_EQ(typed.size(), 6u);
}

// Installs a Qt presenter whose alerts press the given button (or Escape), after typing the text
// into the field when there is one.
struct ScriptedPresenter {
  explicit ScriptedPresenter(std::optional<size_t> button, QString text = {}) {
    presenter->setWillRunHandler([this, button, text](Alert& alert) {
      // Answered at once, as keys after a pause answer (the hold is a case of its own).
      alert.setTypedKeysQuietTime(std::chrono::milliseconds(0));
      titles.clear();
      for (auto* b : alert.buttons()) {
        titles.push_back(b->text().toStdString());
      }
      hadField = alert.accessoryView() != nullptr;
      answerWhenShown(alert, !button, button);
      if (auto* field = qobject_cast<QLineEdit*>(alert.accessoryView())) {
        placeholder = field->placeholderText().toStdString();
        field->setText(text);
      }
    });
    zd::AlertInstance::setPresenter(presenter);
  }
  ~ScriptedPresenter() { zd::AlertInstance::setPresenter(nullptr); }
  ScriptedPresenter(ScriptedPresenter const&) = delete;
  ScriptedPresenter& operator=(ScriptedPresenter const&) = delete;

  std::shared_ptr<zdui::appkit::QtAlertPresenter> presenter = std::make_shared<zdui::appkit::QtAlertPresenter>();
  std::vector<std::string> titles;
  bool hadField = false;
  std::string placeholder;
};

struct CoreAlert {
  std::vector<std::string> ran;
  zd::AlertInstance alert;

  CoreAlert(bool withOther, bool withCancel) {
    alert.title = "Delete the file?";
    alert.text = "It cannot be undone.";
    alert.firstAction = zd::Action::actionWithTitleIconBlock("Delete", "", [this] { ran.push_back("accept"); });
    if (withCancel) {
      alert.secondAction = zd::Action::actionWithTitleIconBlock("Cancel", "", [this] { ran.push_back("cancel"); });
    }
    if (withOther) {
      alert.thirdAction = zd::Action::actionWithTitleIconBlock("Keep a copy", "", [this] { ran.push_back("other"); });
    }
  }
};

TEST(QtAlertPresenter, CoreAlertsRunTheActionOfEachButtonAndOfEscape) {
  struct Case {
    char const* name;
    bool withOther;
    bool withCancel;
    std::optional<size_t> press; // none presses Escape
    std::vector<std::string> expected;
  };
  Case const cases[] = {
      {"accept", true, true, 0, {"accept"}},
      {"other", true, true, 1, {"other"}},
      {"cancel", true, true, 2, {"cancel"}},
      {"escape cancels", true, true, std::nullopt, {"cancel"}},
      {"cancel of two", false, true, 1, {"cancel"}},
      {"escape cancels two", false, true, std::nullopt, {"cancel"}},
      {"escape on a lone button accepts", false, false, std::nullopt, {"accept"}},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedPresenter script(c.press);
    CoreAlert core(c.withOther, c.withCancel);
    int completions = 0;
    core.alert.execute([&] { ++completions; });
    EXPECT_EQ(core.ran, c.expected);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(script.titles.size(), 1u + (c.withOther ? 1 : 0) + (c.withCancel ? 1 : 0));
  }
}

TEST(QtAlertPresenter, AnInputAlertHandsTheFieldsTextToItsInputAction) {
  for (QString const& text : {QString("chapter two"), QString()}) {
    ScriptedPresenter script(0, text);
    CoreAlert core(false, true);
    std::optional<std::string> entered;
    core.alert.inputAction = zd::ActionWithInput::adapterWithPlaceholderStringAndAction(
        "File name", [&](hxc::String value) { entered = value.getStdString(); });
    core.alert.execute({});
    EXPECT_TRUE(script.hadField);
    EXPECT_EQ(script.placeholder, "File name");
    EXPECT_EQ(entered, text.toStdString());
    EXPECT_TRUE(core.ran.empty()); // the accept action does not run as well
  }
}

TEST(QtAlertPresenter, AWorkerWaitsForTheAnswerOfTheMainThread) {
  ScriptedPresenter script(1);
  CoreAlert core(false, true);
  std::atomic<bool> done{false};
  std::thread worker([&] {
    core.alert.execute({});
    done = true;
  });
  // The main thread turns its loop until the worker has its answer (the alert runs in here).
  auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done && std::chrono::steady_clock::now() < deadline) {
    QApplication::processEvents(QEventLoop::AllEvents);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  worker.join();
  EXPECT_TRUE(done);
  EXPECT_EQ(core.ran, std::vector<std::string>{"cancel"});
}

} // namespace
