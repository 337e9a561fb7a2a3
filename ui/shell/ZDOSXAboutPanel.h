// ZDOSXAboutPanel: the About window: the logo, the name, the version and the notice line, with
// buttons that open the terms and the acknowledgements in the browser: pages of the deployment's
// web site, so they show only when the deployment sets one. It cannot be resized,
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
  // The pages below the web site.
  static constexpr char const* kAcknowledgementsPage = "acknowledgements";
  static constexpr char const* kTermsPage = "terms";

  // webSite: the deployment's web application ("https://host/"), empty for none.
  explicit ZDOSXAboutPanel(QString webSite = defaultWebSite());
  [[nodiscard]] static QString defaultWebSite();
  ~ZDOSXAboutPanel();
  void showWindow();
  [[nodiscard]] ZDOSXAboutWindow* window() const { return _window.get(); }
  std::function<void()> closeHandler;
  std::function<void(QString const&)> openURL;

private:
  QString _webSite;
  std::unique_ptr<ZDOSXAboutWindow> _window;
};
