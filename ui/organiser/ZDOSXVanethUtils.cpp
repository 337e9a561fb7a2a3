#include "ui/organiser/ZDOSXVanethUtils.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "common/core/Streams.h"
#include "core/libraries/TemplateManager.h"
#include "platform/appkit/StringBridge.h"
#include "web/AccountManager.h"
#include "web/ProjectManager.h"

ZDOSXCreateVanethProjectSheet::ZDOSXCreateVanethProjectSheet() : Sheet(hxc::Size(420, 170)) {
  QWidget* content = contentView();
  auto* heading = new QLabel(QStringLiteral("Create a new Zendri Vaneth project"), content);
  QFont bold = heading->font();
  bold.setBold(true);
  heading->setFont(bold);
  heading->setGeometry(20, 14, 380, 20);
  auto* titleLabel = new QLabel(QStringLiteral("Title:"), content);
  titleLabel->setGeometry(20, 48, 90, 24);
  _titleField = new QLineEdit(content);
  _titleField->setPlaceholderText(QStringLiteral("Project title"));
  _titleField->setAccessibleName(QStringLiteral("Project Title"));
  _titleField->setGeometry(110, 48, 290, 24);
  auto* descriptionLabel = new QLabel(QStringLiteral("Description:"), content);
  descriptionLabel->setGeometry(20, 82, 90, 24);
  _descriptionField = new QLineEdit(content);
  _descriptionField->setPlaceholderText(QStringLiteral("Optional"));
  _descriptionField->setAccessibleName(QStringLiteral("Project Description"));
  _descriptionField->setGeometry(110, 82, 290, 24);
  _cancelButton = new QPushButton(QStringLiteral("Cancel"), content);
  _cancelButton->setGeometry(210, 126, 90, 28);
  _createButton = new QPushButton(QStringLiteral("Create"), content);
  _createButton->setDefault(true);
  _createButton->setGeometry(310, 126, 90, 28);
  QObject::connect(_createButton, &QPushButton::clicked, [this] { closeSheetAsDone(); });
  QObject::connect(_cancelButton, &QPushButton::clicked, [this] { closeSheetAsCancelled(); });
  QObject::connect(_titleField, &QLineEdit::returnPressed, [this] { closeSheetAsDone(); });
  QObject::connect(_descriptionField, &QLineEdit::returnPressed, [this] { closeSheetAsDone(); });
  setAccessibleName(QStringLiteral("Create Vaneth Project Sheet"));
}

QString ZDOSXCreateVanethProjectSheet::currentTitle() const { return _titleField->text(); }
QString ZDOSXCreateVanethProjectSheet::currentDescription() const { return _descriptionField->text(); }

hxc::String ZDOSXVanethUtils::rootFileNameForTemplate(std::shared_ptr<zd::Template> const& templ) {
  if (!templ || templ->fileExtension().length() == 0) return hxc::String("root.tex");
  return hxc::String("root.") + templ->fileExtension();
}

QPointer<ZDOSXCreateVanethProjectSheet> ZDOSXVanethUtils::attemptToCreateNewProject(QWidget* window, ZDOSXOrganiserContext const& context,
                                                                                    std::shared_ptr<zd::Template> const& templ,
                                                                                    CreateCompletion completion) {
  auto report = [completion](bool cancelled, hxc::String const& pubId, std::shared_ptr<hxc::BaseError<>> error) {
    if (completion) completion(cancelled, pubId, std::move(error));
  };
  auto* sheet = new ZDOSXCreateVanethProjectSheet();
  QPointer<ZDOSXCreateVanethProjectSheet> weakSheet(sheet);
  bool const shown = sheet->beginOn(window, [weakSheet, context, templ, report](int64_t code) {
    QString const title = weakSheet ? weakSheet->currentTitle() : QString();
    QString const description = weakSheet ? weakSheet->currentDescription() : QString();
    if (weakSheet) weakSheet->deleteLater();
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
    auto const manager = context.accountManager;
    auto const projects = manager && manager->signedIn() ? manager->projectManagerSnapshot() : nullptr;
    if (!projects) {
      hxc::cerr << "Project create request cannot be processed when the user is not logged in." << std::endl;
      QString const alertTitle = QStringLiteral("Failed to create the project");
      QString const alertText = QStringLiteral("Project create request cannot be processed. You appear not be signed in.");
      context.alert(alertTitle, alertText);
      report(false, hxc::String(), hxc::makeError(zdui::appkit::toHXString(alertTitle + QStringLiteral(" - ") + alertText)));
      return;
    }
    projects->createProject(zdui::appkit::toHXString(title), zdui::appkit::toHXString(description), false, rootFileNameForTemplate(templ),
                            [context, report](hxc::String pubId, std::shared_ptr<hxc::BaseError<>> error) {
                              QString const message = error ? zdui::appkit::toQString(error->message) : QString();
                              if (error) hxc::cout << " Failed to create the project: " << error->message << std::endl;
                              QMetaObject::invokeMethod(
                                  qApp,
                                  [context, report, pubId, message, failed = error != nullptr] {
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
  if (!shown) {
    delete sheet;
    report(false, hxc::String(), hxc::makeError(hxc::String("The project sheet could not be shown.")));
    return nullptr;
  }
  return weakSheet;
}

bool ZDOSXVanethUtils::openProject(ZDOSXOrganiserContext const& context, hxc::String const& pubId) {
  auto const opener = context.currentCloudProjectOpener();
  if (!opener) {
    // Signed out meanwhile: there is no cloud-project file system to open it from.
    context.alert(QStringLiteral("Cannot open the project"),
                  QStringLiteral("No Zendri Vaneth account is signed in. Please sign in and try again."));
    return false;
  }
  if (auto error = opener->openProject(pubId)) {
    hxc::cerr << "Vaneth project with id '" << pubId << "' not found :" << error->message << std::endl;
    context.alert(QStringLiteral("Project not found on disk"), QStringLiteral("Project files do not seem to exit."));
    return false;
  }
  if (context.closeOrganiser) context.closeOrganiser();
  return true;
}
