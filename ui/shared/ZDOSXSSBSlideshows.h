// The two folder-access slideshows of the sandbox, and the host that shows them:
//   ZDOSXSSBGeneralInfoSlideshow ("Using Zendri under Sandboxing"): five slides on what the
//     sandbox means for opening and typesetting files; the last offers the web article.
//   ZDOSXSSBSolicitationSlideshow ("Allow Zendri access to files"): one slide that says why access
//     to a suggested path is needed (the purpose) with "Do not seek further access" and "Grant
//     file/folder access..." (Return); for the purposes SubfileInclusion and TypesetPDFWrite a
//     check box silences that request for good (user defaults "IgnoreFurtherDialoguesOnSSB
//     SolicitationForPurpose-" and the purpose's name); a silenced request is not made.
//   ZDOSXSSBSlideshowHost: what a view that asks for access holds: at most one slideshow of each
//     kind; requests made while one shows wait and are asked in turn, one at a time. Each request
//     is answered exactly once: 0 when declined, by the button or by Escape (closing it), and
//     after the grant-seeking panel 1 when the user granted access there, 0 when the panel was
//     cancelled.
//
// Threads: the main thread.
#pragma once

#include <QPointer>
#include <QString>
#include <deque>
#include <functional>
#include <memory>

#include "core/workspace/WorkspaceControllerDisplay.h"
#include "ui/kit/slideshow/ZDOSXSlideshow.h"

class QCheckBox;
class QPushButton;
class QWidget;
class ZDOSXLabel;

class ZDOSXSSBGeneralInfoSlideshowContainer : public ZDOSXSlideshowDefaultSlideContainer {
public:
  [[nodiscard]] static std::unique_ptr<ZDOSXSSBGeneralInfoSlideshowContainer> create();
  ~ZDOSXSSBGeneralInfoSlideshowContainer() override;
  [[nodiscard]] zdui::appkit::View* slideViewAtIndex(uint64_t index) override;
  void cancelButtonPressed();
  void learnMoreButtonPressed();
  std::function<void()> cancellationHandler;
  // Opens the article (null: the desktop's browser).
  std::function<void(QString const&)> openURL;
  [[nodiscard]] QPushButton* learnMoreButton() const { return _learnMoreButton; }
  [[nodiscard]] static QString sandboxingArticleAddress();

private:
  ZDOSXSSBGeneralInfoSlideshowContainer(std::vector<ZDOSXSlideshowDefaultSlide> slides, std::shared_ptr<zd::ZDOSXSlideshowDefaultSlideAppearance> appearance);
  QPointer<ZDOSXView> _lastSlide;
  QPushButton* _learnMoreButton = nullptr;
};

class ZDOSXSSBGeneralInfoSlideshow : public ZDOSXSlideshow {
public:
  explicit ZDOSXSSBGeneralInfoSlideshow(std::function<void()> cancellationHandler);
  [[nodiscard]] ZDOSXSSBGeneralInfoSlideshowContainer* container() const;
};

class ZDOSXSSBSolicitationSlideshowContainer : public ZDOSXSlideshowDefaultSlideContainer {
public:
  [[nodiscard]] static std::unique_ptr<ZDOSXSSBSolicitationSlideshowContainer> create(
      zd::SSBSolicitationPurpose purpose, std::function<void(zd::SSBSolicitationUserChoice)> clientCompletion);
  ~ZDOSXSSBSolicitationSlideshowContainer() override;
  [[nodiscard]] zdui::appkit::View* slideViewAtIndex(uint64_t index) override;

  [[nodiscard]] static QString purposeName(zd::SSBSolicitationPurpose purpose);
  [[nodiscard]] static QString ignoreKeyForPurpose(zd::SSBSolicitationPurpose purpose);
  [[nodiscard]] static bool shouldIgnoreAttemptsToShowForPurpose(zd::SSBSolicitationPurpose purpose);
  static void ignoreFutureAttemptToShowForPurpose(zd::SSBSolicitationPurpose purpose);
  [[nodiscard]] static QString textForPurpose(zd::SSBSolicitationPurpose purpose);

  // "Do not seek further access": the cancellation handler, the check box's choice, then 0.
  void cancelButtonPressed();
  // "Grant file/folder access...": the confirmation handler (the answer comes after the panel).
  void attemptSSBButtonPressed();

  [[nodiscard]] zd::SSBSolicitationPurpose purpose() const { return _purpose; }
  [[nodiscard]] std::function<void(zd::SSBSolicitationUserChoice)> const& clientCompletion() const { return _clientCompletion; }
  [[nodiscard]] QCheckBox* ignoreCheckbox() const { return _ignoreCheckbox; }
  [[nodiscard]] QPushButton* declineButton() const { return _declineButton; }
  [[nodiscard]] QPushButton* grantButton() const { return _grantButton; }
  [[nodiscard]] ZDOSXLabel* textLabel() const { return _textLabel; }
  std::function<void()> cancellationHandler;
  std::function<void()> confirmationHandler;

private:
  ZDOSXSSBSolicitationSlideshowContainer(zd::SSBSolicitationPurpose purpose, std::function<void(zd::SSBSolicitationUserChoice)> clientCompletion,
                                         std::shared_ptr<zd::ZDOSXSlideshowDefaultSlideAppearance> appearance);
  zd::SSBSolicitationPurpose _purpose;
  std::function<void(zd::SSBSolicitationUserChoice)> _clientCompletion;
  QPointer<ZDOSXView> _mainSlide;
  ZDOSXLabel* _textLabel = nullptr;
  QCheckBox* _ignoreCheckbox = nullptr;
  QPushButton* _declineButton = nullptr;
  QPushButton* _grantButton = nullptr;
};

class ZDOSXSSBSolicitationSlideshow : public ZDOSXSlideshow {
public:
  // Null when the request is silenced for its purpose (its completion is then never called).
  [[nodiscard]] static std::unique_ptr<ZDOSXSSBSolicitationSlideshow> create(QString const& suggestedPath, zd::SSBSolicitationPurpose purpose,
                                                                             std::function<void(zd::SSBSolicitationUserChoice)> clientCompletion,
                                                                             std::function<void()> cancellationHandler,
                                                                             std::function<void()> confirmationHandler);
  [[nodiscard]] ZDOSXSSBSolicitationSlideshowContainer* container() const;
  [[nodiscard]] QString const& suggestedPath() const { return _suggestedPath; }
  [[nodiscard]] zd::SSBSolicitationPurpose purpose() const { return container()->purpose(); }

private:
  ZDOSXSSBSolicitationSlideshow(QString suggestedPath, std::unique_ptr<ZDOSXSSBSolicitationSlideshowContainer> container);
  QString _suggestedPath;
};

class ZDOSXSSBSlideshowHost {
public:
  // The window the slideshows stand on (may be null).
  explicit ZDOSXSSBSlideshowHost(QWidget* hostWindow);
  ~ZDOSXSSBSlideshowHost();
  ZDOSXSSBSlideshowHost(ZDOSXSSBSlideshowHost const&) = delete;
  ZDOSXSSBSlideshowHost& operator=(ZDOSXSSBSlideshowHost const&) = delete;

  void showSSBGeneralInfoSlideshow();
  // Asks now, or after the requests before it have been answered.
  void showSSBSolicitationSlideshowWithSuggestedPath(QString const& path, zd::SSBSolicitationPurpose purpose,
                                                     std::function<void(zd::SSBSolicitationUserChoice)> clientCompletion);
  [[nodiscard]] ZDOSXSSBGeneralInfoSlideshow* generalInfoSlideshow() const { return _generalInfo.get(); }
  [[nodiscard]] ZDOSXSSBSolicitationSlideshow* solicitationSlideshow() const { return _solicitation.get(); }
  [[nodiscard]] size_t waitingRequests() const { return _waiting.size(); }
  // Opens the article of the explanation (null: the desktop's browser).
  std::function<void(QString const&)> openURL;

private:
  struct Request {
    QString path;
    zd::SSBSolicitationPurpose purpose;
    std::function<void(zd::SSBSolicitationUserChoice)> completion;
  };
  void _askNext();
  void _answer(uint64_t request, zd::SSBSolicitationUserChoice choice);
  void _solicitationClosed(uint64_t request);
  void _confirmed(uint64_t request);
  void _showOnHost(ZDOSXSlideshow& slideshow);

  QPointer<QWidget> _hostWindow;
  std::unique_ptr<ZDOSXSSBGeneralInfoSlideshow> _generalInfo;
  std::unique_ptr<ZDOSXSSBSolicitationSlideshow> _solicitation;
  // The request being asked (its completion not yet called), and those waiting.
  std::function<void(zd::SSBSolicitationUserChoice)> _pending;
  uint64_t _currentRequest = 0;
  uint64_t _nextRequest = 1;
  bool _awaitingPanel = false;
  std::deque<Request> _waiting;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};
