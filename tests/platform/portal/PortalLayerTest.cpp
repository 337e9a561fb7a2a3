// Tests of the portal layer (zdui::portal::FileChooserPortal, DocumentPortal) against a fake portal
// service on a private D-Bus session: the chooser's request and its three outcomes, the document
// portal's mount, host paths and revocation, and a bus without the portals.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

#include "platform/portal/DocumentPortal.h"
#include "platform/portal/FileChooserPortal.h"
#include "tests/platform/appkit/PrivateBusSupport.h"
#include "tests/platform/portal/FakePortalService.h"

namespace {

using zdui::appkit::test::PrivateBus;
using zdui::portal::DocumentPortal;
using zdui::portal::FileChooserPortal;
using zdui::portal::test::FakePortalService;

// Turns the callback of openFile into a return value by running the event loop until the answer
// arrives. After ten seconds without one the result is empty, so callers assert on it before
// reading the outcome.
std::optional<FileChooserPortal::Answer> askAndWait(QDBusConnection const& bus, FileChooserPortal::Request const& request) {
  std::optional<FileChooserPortal::Answer> answer;
  FileChooserPortal::openFile(bus, request, [&](FileChooserPortal::Answer given) { answer = std::move(given); });
  (void)QTest::qWaitFor([&] { return answer.has_value(); }, 10000);
  return answer;
}

// The steps depend on their order: the chooser's grant creates doc1, which hostPaths then resolves
// and revoke removes.
TEST(PortalLayer, TheChooserGrantsThroughTheDocumentPortalWhichResolvesAndRevokes) {
  PrivateBus bus;
  ASSERT_FALSE(bus.address().isEmpty());
  QTemporaryDir folder;
  // The fake copies this folder under the mount when it grants it.
  QDir().mkpath(folder.filePath("host/paper"));
  QString const mount = folder.filePath("doc");
  {
    FakePortalService fake(bus.address(), mount);
    ASSERT_TRUE(fake.connected());
    QDBusConnection client = QDBusConnection::connectToBus(bus.address(), "zdui-test-portal-client");
    ASSERT_TRUE(client.isConnected());

    auto const portal = DocumentPortal::connect(client, QStringLiteral("app.zendri.Zendri"));
    ASSERT_NE(portal, nullptr);
    EXPECT_EQ(portal->mountPoint().getStdString(), mount.toStdString()); // the closing NUL dropped

    FileChooserPortal::Request request;
    request.title = QStringLiteral("Grant");
    request.acceptLabel = QStringLiteral("Grant Access");
    request.directory = true;
    request.currentFolder = folder.filePath("host");
    // The answer must be queued before the request, because the fake answers an unprepared chooser
    // as cancelled.
    fake.answerNextOpenFile({false, {folder.filePath("host/paper")}});
    auto const chosen = askAndWait(client, request);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->outcome, FileChooserPortal::Answer::Outcome::chosen) << chosen->problem.toStdString();
    // The fake numbers its grants from 1 and keeps the folder's own name, so host/paper comes back
    // as doc1/paper under the mount.
    EXPECT_EQ(chosen->paths, QStringList{mount + QStringLiteral("/doc1/paper")});
    // The fake records a call before replying to it, so the record is complete once the answer is
    // here.
    auto const calls = fake.openFileCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].title, QStringLiteral("Grant"));
    EXPECT_TRUE(calls[0].options.value("directory").toBool());
    EXPECT_EQ(calls[0].options.value("accept_label").toString(), QStringLiteral("Grant Access"));
    // The option travels as bytes with a closing NUL, hence the added QChar(0).
    EXPECT_EQ(calls[0].options.value("current_folder").toByteArray(), (folder.filePath("host") + QChar(0)).toUtf8());

    auto const [hosts, error] = portal->hostPaths({"doc1", "doc9"});
    ASSERT_EQ(error, nullptr);
    ASSERT_EQ(hosts.size(), 1u); // an unknown document is left out
    EXPECT_EQ(hosts.at(hxc::String("doc1")).getStdString(), folder.filePath("host/paper").toStdString());

    // A null result means success; the fake erases the grant, so the second revoke below gets its
    // NotFound error.
    EXPECT_EQ(portal->revoke("doc1"), nullptr);
    EXPECT_TRUE(fake.grants().empty());
    EXPECT_TRUE(fake.calls().contains("org.freedesktop.portal.Documents.RevokePermissions"));
    EXPECT_NE(portal->revoke("doc1"), nullptr); // nothing left to revoke: said, not hidden

    // The fake sends response code 1 with no uris, which must come out as cancelled and not as
    // failed.
    fake.answerNextOpenFile({true, {}});
    auto const cancelled = askAndWait(client, request);
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(cancelled->outcome, FileChooserPortal::Answer::Outcome::cancelled);
    EXPECT_TRUE(cancelled->paths.isEmpty());
  }
  // The block has released its handles by now, so dropping the name leaves none of them holding
  // the connection.
  QDBusConnection::disconnectFromBus("zdui-test-portal-client");
}

// No fake is started here, so nobody owns the portal names on the bus. DocumentPortal reports that
// with a null result, the chooser through its callback with a problem text.
TEST(PortalLayer, ABusWithoutThePortalsFailsAndSaysSo) {
  PrivateBus bus;
  ASSERT_FALSE(bus.address().isEmpty());
  {
    QDBusConnection client = QDBusConnection::connectToBus(bus.address(), "zdui-test-portal-lonely");
    ASSERT_TRUE(client.isConnected());
    EXPECT_EQ(DocumentPortal::connect(client, QString()), nullptr);
    auto const answer = askAndWait(client, {});
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->outcome, FileChooserPortal::Answer::Outcome::failed);
    EXPECT_FALSE(answer->problem.isEmpty());
    // No connection was made under this name, so the handle is unconnected; the callback must
    // still run, or the wait would end empty.
    auto const unconnected = askAndWait(QDBusConnection(QStringLiteral("no-such-connection")), {});
    ASSERT_TRUE(unconnected);
    EXPECT_EQ(unconnected->outcome, FileChooserPortal::Answer::Outcome::failed);
  }
  QDBusConnection::disconnectFromBus("zdui-test-portal-lonely");
}

} // namespace
