// Creating and opening cloud projects from the interface.
//   ZDOSXCreateVanethProjectSheet: the sheet that collects a new project's title and its
//     description, which may run over several lines; it checks nothing and hands both back as
//     typed. "Create" (and Return in the title) ends it as done (-1002), "Cancel" and Escape as
//     cancelled. Made taller, only the description's area grows.
//   ZDOSXVanethUtils::attemptToCreateNewProject: shows the sheet on a window; on done it refuses
//     a blank title (alert, no request), needs a signed-in account with a project manager, and
//     asks the project manager to create a private project whose root file is "root." plus the
//     template's extension ("root.tex" without a template). The completion (cancelled flag,
//     published id, error) runs at most once, on the main thread, after any alert is queued.
//   ZDOSXVanethUtils::openProject: opens a cloud project by its published id through the
//     cloud-project opener and closes the Organiser; with no opener (signed out meanwhile) or
//     an unknown id it alerts and leaves the Organiser open.
//
// Threads: the main thread; the project manager's callback only hops to the main queue.
#pragma once

#include <QPointer>
#include <functional>
#include <memory>

#include "platform/appkit/Sheet.h"
#include "ui/shared/ZDOSXOrganiserContext.h"

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class ZDOSXCreateVanethProjectSheet : public zdui::appkit::Sheet {
public:
  // The cloud pane's action sheets' proportions: a 30-point title, two rules, padding and a
  // 45-point footer around the controls.
  static constexpr double kWidth = 500;
  static constexpr double kRequiredHeightMinusCustomControls = 89;
  static constexpr double kVerticalPadding = 5;
  static constexpr double kSubTitleHeight = 20;
  static constexpr double kProjectTitleLabelHeight = 30;
  static constexpr double kProjectDescriptionLabelHeight = 150;
  static constexpr double kCustomControlsHeight =
      3 * kVerticalPadding + 2 * kSubTitleHeight + kProjectTitleLabelHeight + kProjectDescriptionLabelHeight + 2 * kVerticalPadding;

  ZDOSXCreateVanethProjectSheet();
  [[nodiscard]] QString currentTitle() const;
  [[nodiscard]] QString currentDescription() const;
  [[nodiscard]] QLineEdit* titleField() const { return _titleField; }
  [[nodiscard]] QPlainTextEdit* descriptionField() const { return _descriptionField; }
  [[nodiscard]] QPushButton* createButton() const { return _createButton; }
  [[nodiscard]] QPushButton* cancelButton() const { return _cancelButton; }

private:
  QLineEdit* _titleField;
  QPlainTextEdit* _descriptionField;
  QPushButton* _createButton;
  QPushButton* _cancelButton;
};

class ZDOSXVanethUtils {
public:
  using CreateCompletion = std::function<void(bool cancelled, hxc::String const& pubId, std::shared_ptr<hxc::BaseError<>> error)>;

  // The sheet shown (null when the window could not show it; the completion then reports an
  // error).
  static QPointer<ZDOSXCreateVanethProjectSheet> attemptToCreateNewProject(QWidget* window, ZDOSXOrganiserContext const& context,
                                                                           std::shared_ptr<zd::Template> const& templ,
                                                                           CreateCompletion completion);
  // True when the open was started (the Organiser is then closed).
  static bool openProject(ZDOSXOrganiserContext const& context, hxc::String const& pubId);
  // "root." plus the template's extension, "root.tex" without one.
  [[nodiscard]] static hxc::String rootFileNameForTemplate(std::shared_ptr<zd::Template> const& templ);
};
