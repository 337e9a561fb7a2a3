// Display frames: places where output can be shown apart from the project window. The only kind
// is a screen: ZDOSXDisplayFrameManager keeps one ZDOSXDisplayFrameScreen per screen of the
// system, in step with the screens as Qt adds and removes them; the view manager lists the
// frames of screens other than the project window's for its external-displays menu and attaches
// a PDF pane to the frame it opens a window on. When a screen goes away its frame tells the
// attached pane (frameDidDie), which closes.
//
// Threads: the main thread only (Qt's screen signals come there).
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>
#include <vector>

class QScreen;
class QWidget;
class ZDOSXPDFView;
class ZDOSXDisplayFrameManager;

class ZDOSXDisplayFrame {
public:
  virtual ~ZDOSXDisplayFrame() = default;
  [[nodiscard]] bool inUse() const { return _inUse; }
  void setInUse(bool inUse) { _inUse = inUse; }
  [[nodiscard]] ZDOSXDisplayFrameManager* manager() const;
  void setManager(ZDOSXDisplayFrameManager* manager);
  [[nodiscard]] virtual QString name() const { return QStringLiteral("Unknown Display"); }
  virtual void didRemoveFrame() {}
  [[nodiscard]] QString description() const;

private:
  bool _inUse = false;
  QPointer<QObject> _manager;
};

class ZDOSXDisplayFrameScreen : public ZDOSXDisplayFrame {
public:
  explicit ZDOSXDisplayFrameScreen(QScreen* screen) : _screen(screen) {}
  // "External Screen (W x H)" with the screen's size in points, cut to whole numbers.
  [[nodiscard]] QString name() const override;
  void didRemoveFrame() override;
  // The screen of the attached pane's window, else the screen the frame was made for.
  [[nodiscard]] QScreen* screen() const;
  [[nodiscard]] QScreen* storedScreen() const { return _screen.data(); }
  [[nodiscard]] ZDOSXPDFView* pdfView() const;
  void setPdfView(ZDOSXPDFView* view);

private:
  QPointer<QScreen> _screen;
  QPointer<QWidget> _pdfView;
};

class ZDOSXDisplayFrameManager : public QObject {
public:
  [[nodiscard]] static ZDOSXDisplayFrameManager* displayManager();
  ZDOSXDisplayFrameManager();

  void foundNewFrame(ZDOSXDisplayFrameScreen& frame) { frame.setManager(this); }
  [[nodiscard]] std::shared_ptr<ZDOSXDisplayFrameScreen> zdScreenForScreen(QScreen const* screen) const;
  // Brings the list in step with Qt's screens, less one being removed.
  void updateScreenList(QScreen const* removing = nullptr);
  // The frames, in list order, whose screen is not the window's (all of them for no window).
  [[nodiscard]] std::vector<std::shared_ptr<ZDOSXDisplayFrameScreen>> screensForWindow(QWidget const* window) const;
  [[nodiscard]] std::vector<std::shared_ptr<ZDOSXDisplayFrameScreen>> const& screenList() const { return _screenList; }

private:
  std::vector<std::shared_ptr<ZDOSXDisplayFrameScreen>> _screenList;
};
