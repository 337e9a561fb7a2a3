// zdw::NotificationClient: one plain TCP connection to the notification server, on a listener
// thread of its own, that subscribes to the signed-in user's channel and to one channel per
// cloud project and turns each notification line into the firing of an observable.
//
// Protocol (UTF-8 lines, each command ended by a line feed; no greeting, no replies):
//   client: "subscribe zdc.v1.user.<user id>" first after every connection, then
//           "subscribe zdc.v1.project.<id>" per stored project id, and on updateProjectIds the
//           subscribe lines of the added ids followed by "unsubscribe zdc.v1.project.<id>" of
//           the dropped ones;
//   server: "notified <channel>" lines ended by CR or LF; white space around a line is
//           ignored; any other line is logged and dropped.
//
// Listener states:
//   started -> connected: blockingListen (doConnect succeeded, subscriptions written)
//   started -> ended: the first connection failed ("Failed to connect: " on hxc::cerr); no retry
//   connected -> waiting: the server closed the connection, a read failed, or a line grew past
//                         kMaxLineLength without an end (the connection is dropped)
//   waiting -> connected: the reconnect delay passed (it doubles on each loss, up to the maximum,
//                         and starts again at the initial delay once a notification arrived)
//   any -> stopped: stopListening; the listener ends promptly, also from a blocked read, a
//                   connect in progress or a delay.
// The listener thread holds the client until it ends.
//
// Threads: observers of both observables run on the listener thread, with the queue mutex held.
// updateProjectIds and stopListening from any thread. Lock order: socket mutex, then project-ids
// mutex. The descriptor is written to and closed only under the socket mutex (the listener's own
// reads excepted, as only the listener closes it), so no command goes to a closed descriptor
// whose number the system may already have given to another connection.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "common/core/BaseError.h"
#include "common/core/Observable.h"
#include "common/core/String.h"

namespace zdw {

class NotificationClient : public std::enable_shared_from_this<NotificationClient> {
public:
  // A line without an end is refused past this many bytes.
  static constexpr size_t kMaxLineLength = 64 * 1024;
  static constexpr std::chrono::milliseconds kDefaultInitialReconnectDelay{500};
  static constexpr std::chrono::milliseconds kDefaultMaximumReconnectDelay{120000};
  static constexpr std::chrono::seconds kConnectTimeout{30};

  // One notification: the channel after "notified ".
  class Message {
  public:
    // Trims white space and line breaks; "Message does not have a notified prefix." unless the
    // line is "notified " followed by a channel.
    [[nodiscard]] std::shared_ptr<hxc::BaseError<>> init(hxc::String const& line);
    // "NotificationClient::Message::{<address>}(<channel>)", for diagnostics.
    [[nodiscard]] hxc::String identifier() const;

    hxc::String channel;
  };

  NotificationClient() = default;
  ~NotificationClient();
  NotificationClient(NotificationClient const&) = delete;
  NotificationClient& operator=(NotificationClient const&) = delete;

  // Stores the ids, makes the observables and starts the listener on the server of the table
  // (hxc::NotificationServerHost, port 3200), or on the given host and port. The client must be
  // owned by a shared pointer. Errors: "Failed to create an account observable: ", "Failed to
  // create a project observable: " + cause, and a failure to make the wake-up channel.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> init(int64_t userId, std::vector<int64_t> const& projectIds);
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> init(int64_t userId, std::vector<int64_t> const& projectIds,
                                                      hxc::String const& host, int32_t port);

  // The reconnect delays; call before init.
  void setReconnectDelays(std::chrono::milliseconds initial, std::chrono::milliseconds maximum);

  // Subscribes the new ids, then unsubscribes the dropped ones; stores the list only when both
  // succeed. Errors: "Error subscribing for projects: " / "Error unsubscribing for projects: " +
  // cause.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> updateProjectIds(std::vector<int64_t> const& projectIds);

  // Clears listening and shuts the connection down; the listener ends on its own, promptly.
  void stopListening();

  [[nodiscard]] std::shared_ptr<hxc::BaseObservable<>> accountObservable() const { return _accountObservable; }
  [[nodiscard]] std::shared_ptr<hxc::BaseObservable<long long>> projectObservable() const {
    return _projectObservable;
  }
  [[nodiscard]] std::vector<int64_t> projectIds();
  [[nodiscard]] bool isListening() const { return _listening.load(); }
  // How many times the listener has connected (and subscribed) so far.
  [[nodiscard]] int connectionCount() const { return _connectionCount.load(); }

  // The protocol's steps, used by the listener thread; the commands expect the socket mutex held
  // when another thread could close the descriptor (updateProjectIds takes it).
  // Connects (without the socket mutex), then under it publishes the descriptor and writes the
  // subscriptions; a failure leaves no descriptor open.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> doConnect();
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> subscribeForUserNotifications(int64_t userId);
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> subscribeForProjectNotifications(std::vector<int64_t> const& ids);
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> unsubscribeForProjectNotifications(std::vector<int64_t> const& ids);
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> writeCommand(hxc::String const& line);
  // The next notification, or null when the connection ended (end of stream, a failed read, a
  // line too long, or a stop). A complete line already buffered is handed out before reading.
  [[nodiscard]] std::shared_ptr<Message> pop();
  void flushMessageQueue();
  void blockingListen();

private:
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> _initCommon(int64_t userId, std::vector<int64_t> const& projectIds);
  // The next complete line of the buffer, removed from it; false when there is none.
  [[nodiscard]] bool _cutLine(std::string& line);
  // Waits until the socket is readable, the stop is signalled or the time passes; true when
  // the socket is readable.
  [[nodiscard]] bool _waitForSocket(int socket, int timeoutMilliseconds);
  // Sleeps for the time unless stopped first.
  void _pause(std::chrono::milliseconds duration);
  void _closeSocket();

  int64_t _userId = 0;
  std::vector<int64_t> _projectIds; // guarded by _projectIdsMutex
  std::atomic<int> _socket{-1};
  std::atomic<bool> _listening{false};
  std::atomic<int> _connectionCount{0};
  int _wakeDescriptor = -1; // an eventfd written once by stopListening
  std::string _readBuffer;  // the listener's own
  std::vector<std::shared_ptr<Message>> _messageQueue; // guarded by _queueMutex
  std::mutex _socketMutex;
  std::mutex _queueMutex;
  std::mutex _projectIdsMutex;
  hxc::String _host;
  int32_t _port = 0;
  std::chrono::milliseconds _initialDelay = kDefaultInitialReconnectDelay;
  std::chrono::milliseconds _maximumDelay = kDefaultMaximumReconnectDelay;
  std::shared_ptr<hxc::BaseObservable<>> _accountObservable;
  std::shared_ptr<hxc::BaseObservable<long long>> _projectObservable;
};

} // namespace zdw
