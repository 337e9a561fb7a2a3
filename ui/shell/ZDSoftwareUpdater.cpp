// ZDSoftwareUpdater: the feed read over the common HTTP client, and installing through the
// desktop's browser or the package manager.
#include "ui/shell/ZDSoftwareUpdater.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QMetaObject>
#include <QUrl>
#include <memory>

#include "common/core/Data.h"
#include "common/system/AppFolders.h"
#include "common/system/HTTPClient.h"
#include "common/system/HTTPRequest.h"
#include "common/system/Log.h"
#include "common/system/ServerTable.h"
#include "core/settings/AlertInstanceManager.h"
#include "platform/appkit/StringBridge.h"
#include "ui/kit/utilities/ZDOpenWithDesktop.h"

namespace {

// The feed is a few lines; anything much larger is not one.
constexpr qsizetype kUpdateFeedLimit = 64 * 1024;

// A build number: decimal digits alone, as a text or a whole JSON number; -1 otherwise.
int64_t zdUpdateFeedVersion(QJsonValue const& value) {
  if (value.isString()) {
    QString const text = value.toString();
    // Eighteen digits always fit in an int64_t, whose maximum has nineteen, so the conversion
    // below cannot overflow. An empty text is refused here because the loop would let it through.
    if (text.isEmpty() || text.size() > 18) return -1;
    for (QChar c : text) {
      // toLongLong would also take a sign or surrounding spaces; this test refuses them, so "3200"
      // gives 3200 while "-5", " 3200" and "3.2" give -1.
      if (c < u'0' || c > u'9') return -1;
    }
    return text.toLongLong();
  }
  if (value.isDouble()) {
    double const number = value.toDouble();
    // The range is tested before the cast, since converting an out-of-range double to an integer
    // is undefined. Up to 9e15, below 2^53, a double holds every whole number exactly. The round
    // trip finds fractions: 3200.5 truncates to 3200, differs and gives -1.
    if (number < 0 || number > 9e15 || number != static_cast<double>(static_cast<int64_t>(number))) return -1;
    return static_cast<int64_t>(number);
  }
  return -1;
}

void zdUpdateLog(QString const& text) {
  ZDErr("ZDSoftwareUpdater::checkForUpdateInformation: %@", zdui::appkit::toHXString(text));
}

} // namespace

// Checks size, JSON, title, version and download page in that order and stops at the first
// failure. Either item is set and problem is empty, or problem is set and item is empty, so
// callers need to test only item.
ZDSoftwareUpdateFeedReading readSoftwareUpdateFeed(QByteArray const& bytes) {
  ZDSoftwareUpdateFeedReading reading;
  // Tested before parsing, so an oversized answer costs no parse. Exactly 65536 bytes still pass.
  if (bytes.size() > kUpdateFeedLimit) {
    reading.problem = QStringLiteral("the feed is larger than %1 bytes").arg(kUpdateFeedLimit);
    return reading;
  }
  QJsonParseError error;
  QJsonDocument const document = QJsonDocument::fromJson(bytes, &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) {
    reading.problem = QStringLiteral("the feed is not a JSON object");
    return reading;
  }
  QJsonObject const feed = document.object();
  QJsonValue const title = feed.value(QStringLiteral("title"));
  // A missing member reads as undefined, which is not a string, so it fails here like a title of
  // spaces alone.
  if (!title.isString() || title.toString().trimmed().isEmpty()) {
    reading.problem = QStringLiteral("the feed has no title");
    return reading;
  }
  int64_t const version = zdUpdateFeedVersion(feed.value(QStringLiteral("version")));
  if (version < 0) {
    reading.problem = QStringLiteral("the feed's version is not a build number");
    return reading;
  }
  ZDSoftwareUpdateItem item;
  item.title = title.toString().trimmed();
  item.version = version;
  QJsonValue const download = feed.value(QStringLiteral("download_url"));
  // An absent or null member leaves downloadURL empty, which installUpdatesIfAvailable takes as no
  // page. Any other unusable value rejects the whole feed, not just the address.
  if (!download.isUndefined() && !download.isNull()) {
    // The page goes to the desktop's browser: an https address with a host, nothing else.
    QUrl const url(download.toString(), QUrl::StrictMode);
    if (!download.isString() || !url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty() ||
        !url.userInfo().isEmpty()) {
      reading.problem = QStringLiteral("the feed's download_url is not an https address");
      return reading;
    }
    item.downloadURL = url.toString();
  }
  reading.item = item;
  return reading;
}

ZDSoftwareUpdater& ZDSoftwareUpdater::sharedUpdater() {
  // Never destroyed: an answer may come back while the process ends.
  static auto* const updater = new ZDSoftwareUpdater();
  return *updater;
}

// Raising the generation makes _finishCheck ignore the answer of a check still under way. A
// waiting user check is dropped without an alert or a call to its callback.
void ZDSoftwareUpdater::setFeed(std::optional<Feed> feed) {
  _feed = std::move(feed);
  _available.reset();
  _userCheck.reset();
  ++_generation;
}

ZDSoftwareUpdater::Feed ZDSoftwareUpdater::feed() const {
  // A replacement wins even when its address is empty, which turns checking off.
  if (_feed) return *_feed;
  return Feed{zdui::appkit::toQString(hxc::SoftwareUpdateFeedURL()), QString()};
}

void ZDSoftwareUpdater::checkForUpdates(std::function<void(bool found)> done) {
  // Stored before the check starts, because a check that fails at once reports before
  // checkForUpdateInformation returns. An empty done still marks a user as waiting, so alerts
  // appear. A second call replaces the callback of the first.
  _userCheck = std::move(done);
  if (feed().url.isEmpty()) {
    _tellUser(false, QStringLiteral("Zendri cannot check for updates"),
              QStringLiteral("This installation names no update feed, so Zendri does not look for new releases itself. "
                             "Your system's package manager installs and updates Zendri."));
    return;
  }
  checkForUpdateInformation();
}

void ZDSoftwareUpdater::_tellUser(bool found, QString const& title, QString const& text) {
  // This is what keeps background checks silent: with no user waiting, neither alert nor callback
  // follows.
  if (!_userCheck) return;
  // Taken out and cleared before the alert and the callback, so a new check started from either
  // keeps its own callback.
  std::function<void(bool)> const done = std::move(*_userCheck);
  _userCheck.reset();
  if (!found) {
    (void)zd::UserAlert::alertWithTitleText(zdui::appkit::toHXString(title), zdui::appkit::toHXString(text));
  }
  if (done) done(found);
}

void ZDSoftwareUpdater::checkForUpdateInformation() {
  Feed const source = feed();
  // No feed: the deployment did not ask for update checks; nothing is contacted.
  if (source.url.isEmpty()) return;
  ++_startedChecks;
  // Each check takes a new number, and only the latest may report. If check 1 is waiting when
  // check 2 starts, the answer to 1 is ignored and 2 tells the outcome.
  uint64_t const generation = ++_generation;
  // Setup and submission errors end the check directly, within this call, through the same
  // function as a network answer.
  auto failed = [this, generation](hxc::String const& why) {
    _finishCheck(generation, QByteArray(), zdui::appkit::toQString(why));
  };
  auto client = std::make_shared<hxc::HTTPClient>();
  if (auto error = client->init(zdui::appkit::toHXString(source.url))) return failed(error->message);
  if (!source.testCertificateAuthorityFile.isEmpty()) {
    if (auto error = client->setTestCertificateAuthorityFile(zdui::appkit::toHXString(source.testCertificateAuthorityFile))) {
      return failed(error->message);
    }
  }
  auto request = client->createRequest(hxc::String(), hxc::HTTPMethodGET, hxc::HTTPResponseFormatJSON, hxc::HTTPPostFormatForm);
  request->addHeaderField(hxc::String("Accept"), hxc::String("application/json"));
  request->timeoutInterval(30.0);
  (void)request->registerCallback([this, generation](hxc::HTTPRequest::Response response) {
    // On the client's thread: copy what came and go back to the main loop.
    QByteArray body;
    // A deep copy, so the bytes no longer depend on the response when the queued call reads them.
    if (response.data) body = QByteArray(reinterpret_cast<char const*>(response.data->ptr()), static_cast<qsizetype>(response.data->size()));
    QString const failure = response.error ? zdui::appkit::toQString(response.error->message) : QString();
    // Without an application object there is no main loop to return to, and the answer is dropped.
    if (QCoreApplication* application = QCoreApplication::instance()) {
      QMetaObject::invokeMethod(
          application, [this, generation, body, failure] { _finishCheck(generation, body, failure); }, Qt::QueuedConnection);
    }
  });
  if (auto error = client->submitRequest(request)) failed(error->message);
}

void ZDSoftwareUpdater::_finishCheck(uint64_t generation, QByteArray const& body, QString const& failure) {
  if (generation != _generation) return; // the feed changed meanwhile
  // Superseded checks have already returned, so this count can stay below _startedChecks.
  ++_finishedChecks;
  QString const unread = QStringLiteral("Zendri could not check for updates");
  if (!failure.isEmpty()) {
    zdUpdateLog(QStringLiteral("the feed could not be read: %1").arg(failure));
    _tellUser(false, unread, QStringLiteral("The update feed could not be read: %1").arg(failure));
    return;
  }
  ZDSoftwareUpdateFeedReading const reading = readSoftwareUpdateFeed(body);
  if (!reading.item) {
    zdUpdateLog(reading.problem);
    _tellUser(false, unread, QStringLiteral("The update feed is not one Zendri can read: %1.").arg(reading.problem));
    return;
  }
  // An equal number is not an update: on build 3200, a feed with 3200 is up to date and 3201 is
  // newer.
  if (reading.item->version <= hxc::zendriBuildNumber()) {
    _tellUser(false, QStringLiteral("Zendri is up to date"), QStringLiteral("No newer release of Zendri is available."));
    return;
  }
  // Stored before the delegate is told, so installUpdatesIfAvailable already works from inside
  // that call. The user's callback comes last and can rely on the delegate having acted.
  _available = reading.item;
  if (_delegate) _delegate->updaterDidFindValidUpdate(*_available);
  _tellUser(true, QString(), QString());
}

void ZDSoftwareUpdater::installUpdatesIfAvailable() {
  if (!_available) return;
  if (!_available->downloadURL.isEmpty()) {
    // The download page tells which package to take; the desktop reports a failure to open it.
    (void)zd::ui::openLinkWithDesktop(QUrl(_available->downloadURL));
    return;
  }
  QString const title = QStringLiteral("%1 is available").arg(_available->title);
  QString const text = QStringLiteral("Zendri is installed and updated by your system's package manager. "
                                      "Update Zendri there to install %1.")
                           .arg(_available->title);
  (void)zd::UserAlert::alertWithTitleText(zdui::appkit::toHXString(title), zdui::appkit::toHXString(text));
}
