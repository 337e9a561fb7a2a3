// ZDSoftwareUpdater: the software-update framework of the Linux build, the small stand-in under
// the update glue (ZDUpdater.h). It checks one feed, reports an update newer than this build to
// its delegate, and "installs" it the way Linux installs software.
//
// The feed is one JSON document at the address the deployment sets ("software_update" in
// endpoints.json, hxc::SoftwareUpdateFeedURL). With none set nothing is checked and no host is
// contacted. The document is an object:
//   {"title": "Zendri 3.2", "version": "3200", "download_url": "https://zendri.example/download"}
//   title         what the menus and the Organiser offer: a text, not empty (required);
//   version       the release's build number, decimal digits as a text or a whole number
//                 (required); greater than this build's (hxc::zendriBuildNumber) is an update;
//   download_url  the page the release is downloaded from: https (optional).
// Other members are ignored. It is fetched with the common HTTP client (https; redirects are
// followed only to https). An answer over 64 KiB, one that is not such an object, or no answer
// at all is logged with one line on the error stream, and nothing is shown.
//
// Checking at the user's request (Help > Check for Updates...) is the same check, and its outcome
// is told: a newer release reaches the delegate as at launch; with no feed set, with this build
// the newest, or with a feed that cannot be read, an alert says so.
//
// Installing: on Linux the system's package manager installs and updates the application, so
// this stand-in downloads, verifies and replaces nothing itself. Installing opens the update's
// download page with the desktop's browser or, when the feed names none, tells the user in an
// alert to update Zendri through their package manager.
//
// Threads: the main thread. The exchange runs on the HTTP client's threads; its outcome comes
// back on the main loop, where the delegate is called. One for the process, never destroyed.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

// One release the feed announces.
struct ZDSoftwareUpdateItem {
  QString title;
  int64_t version = 0;
  QString downloadURL; // empty: the feed names no download page
};

// The feed's bytes read: the item, or why the feed is malformed.
struct ZDSoftwareUpdateFeedReading {
  std::optional<ZDSoftwareUpdateItem> item;
  QString problem;
};
[[nodiscard]] ZDSoftwareUpdateFeedReading readSoftwareUpdateFeed(QByteArray const& bytes);

class ZDSoftwareUpdaterDelegate {
public:
  virtual ~ZDSoftwareUpdaterDelegate() = default;
  // A release newer than this build was found.
  virtual void updaterDidFindValidUpdate(ZDSoftwareUpdateItem const& item) = 0;
};

class ZDSoftwareUpdater {
public:
  // Where the feed is read from: its address and, in the test build mode only, a certificate
  // authority file trusted instead of the system's (HTTPClient::setTestCertificateAuthorityFile).
  struct Feed {
    QString url;
    QString testCertificateAuthorityFile;
  };

  [[nodiscard]] static ZDSoftwareUpdater& sharedUpdater();

  // Not owned; it must outlive the updater's use of it (the glue's is never destroyed).
  void setDelegate(ZDSoftwareUpdaterDelegate* delegate) { _delegate = delegate; }
  [[nodiscard]] ZDSoftwareUpdaterDelegate* delegate() const { return _delegate; }

  // Fetches the feed without showing anything; a newer release reaches the delegate. Without a
  // feed address it does nothing (and counts no check).
  void checkForUpdateInformation();
  // The user's check: as above, then done(true) after a newer release reached the delegate, or an
  // alert telling that there is no feed, no newer release or why the feed could not be read, and
  // done(false). A check already under way reports to the user too.
  void checkForUpdates(std::function<void(bool found)> done = {});
  // Opens the found update's download page, or tells the user to update through the package
  // manager; nothing when no update was found.
  void installUpdatesIfAvailable();

  [[nodiscard]] std::optional<ZDSoftwareUpdateItem> const& availableUpdate() const { return _available; }
  // How many checks have set out for the feed, and how many have come to an end (found, not
  // found, malformed or failed).
  [[nodiscard]] int startedChecks() const { return _startedChecks; }
  [[nodiscard]] int finishedChecks() const { return _finishedChecks; }

  // The deployment's feed, unless replaced; nullopt goes back to the deployment's. What the old
  // feed found, and a check of it still under way, are forgotten.
  void setFeed(std::optional<Feed> feed);
  [[nodiscard]] Feed feed() const;

private:
  ZDSoftwareUpdater() = default;
  void _finishCheck(uint64_t generation, QByteArray const& body, QString const& failure);
  // Tells the user's check its outcome (an alert unless found), once.
  void _tellUser(bool found, QString const& title, QString const& text);

  ZDSoftwareUpdaterDelegate* _delegate = nullptr;
  std::optional<Feed> _feed;
  std::optional<ZDSoftwareUpdateItem> _available;
  uint64_t _generation = 0;
  // The user's check waiting for the next check to end.
  std::optional<std::function<void(bool found)>> _userCheck;
  int _startedChecks = 0;
  int _finishedChecks = 0;
};
