/*
 * Gathers a new project's title and description on a sheet, turns them into a request to the
 * project manager, and opens existing projects by id. Creation is a chain of callbacks: the sheet
 * ends with a code, its handler copies the words out, checks title and account, and sends the
 * request. The answer is queued back to the main thread, where an alert or the new id follows.
 * Outcomes of creation leave through one small reporting function, so the caller hears of cancel,
 * refusal and failure the same way. Opening is direct and answers with a bool.
 */
#include "ui/organiser/ZDOSXVanethUtils.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QVBoxLayout>

#include "common/core/Streams.h"
#include "core/libraries/TemplateManager.h"
#include "platform/appkit/StringBridge.h"
#include "web/AccountManager.h"
#include "web/ProjectManager.h"

// The size works out as 500 by 334: 89 for title, rules and footer, plus 245 for the controls (15
// + 40 + 30 + 150 + 10). The widgets are children of contentView(), which owns them; the member
// pointers are plain references and are not deleted here.
ZDOSXCreateVanethProjectSheet::ZDOSXCreateVanethProjectSheet()
    : Sheet(hxc::Size(kWidth, kRequiredHeightMinusCustomControls + kCustomControlsHeight)) {
  // From the top: the sheet's title and a rule, the "Title" caption over the title's field, the
  // "Description" caption over the description's area (which takes any height the sheet gains),
  // a rule and the buttons, Create at the right end.
  auto* layout = new QVBoxLayout(contentView());
  // Margins and spacing are zeroed here and in the controls' layout because a style's default gaps
  // would add to the heights the sheet's size was summed from.
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto bold = [](QLabel* label) {
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
  };
  auto rule = [this] {
    auto* line = new QFrame(contentView());
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(2);
    return line;
  };
  auto* heading = bold(new QLabel(QStringLiteral("Create a new project..."), contentView()));
  heading->setFixedHeight(30);
  heading->setContentsMargins(10, 0, 10, 0);
  layout->addWidget(heading);
  layout->addWidget(rule());
  auto* controls = new QVBoxLayout();
  controls->setContentsMargins(10, 5, 10, 5);
  controls->setSpacing(0);
  auto* titleLabel = bold(new QLabel(QStringLiteral("Title"), contentView()));
  titleLabel->setMinimumHeight(kSubTitleHeight);
  controls->addWidget(titleLabel);
  _titleField = new QLineEdit(contentView());
  _titleField->setPlaceholderText(QStringLiteral("Enter project title..."));
  _titleField->setAccessibleName(QStringLiteral("Project Title"));
  _titleField->setMinimumHeight(kProjectTitleLabelHeight - 6);
  controls->addWidget(_titleField);
  controls->addSpacing(kVerticalPadding);
  auto* descriptionLabel = bold(new QLabel(QStringLiteral("Description"), contentView()));
  descriptionLabel->setMinimumHeight(kSubTitleHeight);
  controls->addWidget(descriptionLabel);
  _descriptionField = new QPlainTextEdit(contentView());
  _descriptionField->setAccessibleName(QStringLiteral("Project Description"));
  // Tab moves on to the buttons instead of typing a tab character, so the form can be walked
  // through by keyboard.
  _descriptionField->setTabChangesFocus(true);
  // The stretch of 1 here and the one on the controls' layout below work together: without either,
  // spare height would not be steered to the description.
  controls->addWidget(_descriptionField, 1);
  layout->addLayout(controls, 1);
  layout->addWidget(rule());
  auto* footer = new QHBoxLayout();
  footer->setContentsMargins(0, 8, 0, 8);
  // The leading stretch takes the free width and pushes the buttons right. Each button is followed
  // by a gap of 10, so Create stops 10 short of the edge.
  footer->addStretch(1);
  _cancelButton = new QPushButton(QStringLiteral("Cancel"), contentView());
  _createButton = new QPushButton(QStringLiteral("Create"), contentView());
  _createButton->setDefault(true);
  for (auto* button : {_cancelButton, _createButton}) {
    button->setFixedWidth(90);
    footer->addWidget(button);
    footer->addSpacing(10);
  }
  layout->addLayout(footer);
  // Capturing this is sound because the buttons and the field are the sheet's own descendants: the
  // connections end with their senders, which go with the sheet.
  QObject::connect(_createButton, &QPushButton::clicked, [this] { closeSheetAsDone(); });
  QObject::connect(_cancelButton, &QPushButton::clicked, [this] { closeSheetAsCancelled(); });
  // Return in the title creates; in the description it starts a new line.
  QObject::connect(_titleField, &QLineEdit::returnPressed, [this] { closeSheetAsDone(); });
  setAccessibleName(QStringLiteral("Create Vaneth Project Sheet"));
}

QString ZDOSXCreateVanethProjectSheet::currentTitle() const { return _titleField->text(); }

QString ZDOSXCreateVanethProjectSheet::currentDescription() const {
  // The raw text keeps no-break spaces (the plain text would make them blanks); each paragraph
  // break is a line break.
  QString text = _descriptionField->document()->toRawText();
  // Enter between "a" and "b" is held as a paragraph separator, so the result is "a\nb". A soft
  // break, as from Shift+Enter, is a line separator and is handled by the next line.
  text.replace(QChar(QChar::ParagraphSeparator), QLatin1Char('\n'));
  text.replace(QChar(QChar::LineSeparator), QLatin1Char('\n'));
  return text;
}

// An extension "ltx" gives "root.ltx". The dot is added here, so the extension must come without
// one.
hxc::String ZDOSXVanethUtils::rootFileNameForTemplate(std::shared_ptr<zd::Template> const& templ) {
  if (!templ || templ->fileExtension().length() == 0) return hxc::String("root.tex");
  return hxc::String("root.") + templ->fileExtension();
}

// The returned pointer tells only whether the sheet is up; the outcome comes through the
// completion.
QPointer<ZDOSXCreateVanethProjectSheet> ZDOSXVanethUtils::attemptToCreateNewProject(QWidget* window, ZDOSXOrganiserContext const& context,
                                                                                    std::shared_ptr<zd::Template> const& templ,
                                                                                    CreateCompletion completion) {
  // The completion is held by value since copies of this function outlive the call, up to the
  // project manager's answer. An empty completion is allowed and is skipped.
  auto report = [completion](bool cancelled, hxc::String const& pubId, std::shared_ptr<hxc::BaseError<>> error) {
    if (completion) completion(cancelled, pubId, std::move(error));
  };
  // The sheet is made without a parent, so this function has to see to its end: the handler does
  // so once the sheet closes, the failure branch below if it was not shown.
  auto* sheet = new ZDOSXCreateVanethProjectSheet();
  QPointer<ZDOSXCreateVanethProjectSheet> weakSheet(sheet);
  // Everything is captured by value, as the references passed in may be gone when the user
  // finishes. The weak pointer turns null if the sheet is destroyed first, and the words then read
  // as empty.
  bool const shown = sheet->beginOn(window, [weakSheet, context, templ, report](int64_t code) {
    QString const title = weakSheet ? weakSheet->currentTitle() : QString();
    QString const description = weakSheet ? weakSheet->currentDescription() : QString();
    // The words are copied before this. Deletion is deferred because the handler may be running
    // inside a call on the sheet itself, such as a button's click.
    if (weakSheet) weakSheet->deleteLater();
    // Any code other than done counts as a cancel, the one outcome reported with the flag true and
    // without an error.
    if (code != zdui::appkit::Sheet::kDoneReturn) {
      report(true, hxc::String(), nullptr);
      return;
    }
    if (title.isEmpty()) {
      QString const alertTitle = QStringLiteral("Cannot create a project with blank title");
      QString const alertText = QStringLiteral("Please enter a title.");
      context.alert(alertTitle, alertText);
      report(false, hxc::String(), hxc::makeError(zdui::appkit::toHXString(alertTitle + QStringLiteral(" - ") + alertText)));
      return;
    }
    // The account is looked up now, not when the sheet opened, since the user may have signed out
    // while typing.
    auto const manager = context.accountManager;
    auto const projects = manager && manager->signedIn() ? manager->projectManagerSnapshot() : nullptr;
    if (!projects) {
      hxc::cerr << "Project create request cannot be processed when the user is not logged in. Serious error as we should not be "
                   "displaying the project pane unless signed in. Inspect user's account & project indices."
                << std::endl;
      QString const alertTitle = QStringLiteral("Failed to create the project");
      QString const alertText = QStringLiteral("Project create request cannot be processed. You appear not be signed in.");
      context.alert(alertTitle, alertText);
      report(false, hxc::String(), hxc::makeError(zdui::appkit::toHXString(alertTitle + QStringLiteral(" - ") + alertText)));
      return;
    }
    projects->createProject(zdui::appkit::toHXString(title), zdui::appkit::toHXString(description), false, rootFileNameForTemplate(templ),
                            [context, report](hxc::String pubId, std::shared_ptr<hxc::BaseError<>> error) {
                              // The message is copied out as a QString so that the main-thread
                              // step needs nothing from the error object.
                              QString const message = error ? zdui::appkit::toQString(error->message) : QString();
                              if (error) hxc::cout << " Failed to create the project: " << error->message << std::endl;
                              // The queued call runs on the application object's thread from its
                              // event loop, even if the answer arrives on that thread already. The
                              // completion therefore does not run inside createProject.
                              QMetaObject::invokeMethod(
                                  qApp,
                                  [context, report, pubId, message, failed = error != nullptr] {
                                    // The flag is carried apart from the message, so an error with
                                    // an empty text still counts as a failure.
                                    if (failed) {
                                      context.alert(QStringLiteral("Failed to create the project"), message);
                                      report(false, hxc::String(),
                                             hxc::makeError(zdui::appkit::toHXString(QStringLiteral("Failed to create the project - ") + message)));
                                      return;
                                    }
                                    report(false, pubId, nullptr);
                                  },
                                  Qt::QueuedConnection);
                            });
  });
  // This branch frees the sheet at once and reports the error before returning null.
  if (!shown) {
    delete sheet;
    report(false, hxc::String(), hxc::makeError(hxc::String("The project sheet could not be shown.")));
    return nullptr;
  }
  return weakSheet;
}

// The result is true even when the context has no closeOrganiser function to call.
bool ZDOSXVanethUtils::openProject(ZDOSXOrganiserContext const& context, hxc::String const& pubId) {
  auto const opener = context.currentCloudProjectOpener();
  if (!opener) {
    // Signed out meanwhile: there is no cloud-project file system to open it from.
    context.alert(QStringLiteral("Cannot open the project"),
                  QStringLiteral("No Zendri Vaneth account is signed in. Please sign in and try again."));
    return false;
  }
  // The opener returns an error object on failure and a null one on success, so entering this
  // branch means the open failed. The Organiser is closed after this check, leaving the user's
  // list in place to choose again.
  if (auto error = opener->openProject(pubId)) {
    hxc::cerr << "Vaneth project with id '" << pubId << "' not found :" << error->message << std::endl;
    context.alert(QStringLiteral("Project not found on disk"), QStringLiteral("Project files do not seem to exit."));
    return false;
  }
  if (context.closeOrganiser) context.closeOrganiser();
  return true;
}
