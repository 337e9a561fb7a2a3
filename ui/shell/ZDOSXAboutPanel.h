// ZDOSXAboutPanel: the About window: the logo, the name, the version and the notice line, with
// buttons that open the terms and the acknowledgements in the browser. It cannot be resized,
// minimised or zoomed; only its close button shows. The close handler runs when it closes.
//
// Threads: the main thread. Ownership: the main menu manager, from the About item until closed.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

class QPushButton;

class ZDOSXAboutWindow : public QWidget {
public:
  ZDOSXAboutWindow();
  std::function<void()> willClose;
  QPushButton* licenceButton = nullptr;
  QPushButton* acknowledgementsButton = nullptr;

protected:
  void closeEvent(QCloseEvent* event) override;
};

class ZDOSXAboutPanel {
public:
  static constexpr char const* kAcknowledgementsURL = "https://zendri.app/acknowledgements";
  static constexpr char const* kTermsURL = "https://zendri.app/terms";

  ZDOSXAboutPanel();
  ~ZDOSXAboutPanel();
  void showWindow();
  [[nodiscard]] ZDOSXAboutWindow* window() const { return _window.get(); }
  std::function<void()> closeHandler;
  std::function<void(QString const&)> openURL;

private:
  std::unique_ptr<ZDOSXAboutWindow> _window;
};
