// zdw::Cache of Cache.h.
#include "web/Cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

#include "common/core/Streams.h"
#include "common/system/ConnectivityProvider.h"
#include "common/system/FileUtilities.h"
#include "common/system/HTTPError.h"
#include "common/system/Queue.h"
#include "common/system/QueueManager.h"
#include "web/APIClient.h"
#include "web/APIError.h"
#include "web/APIRequest.h"
#include "web/APIResponse.h"
#include "web/Credentials.h"
#include "web/Mutation.h"
#include "web/MutationQueue.h"
#include "web/NotificationClient.h"
#include "web/RecordJSON.h"

namespace zdw {

namespace {

// Flushed line by line, so that a message is out even if the process ends right after it.
void cacheLogLine(hxc::String const& text) {
  hxc::cerr << text << '\n';
  hxc::cerr.flush();
}

// Writes every byte, retrying after interruptions; false with errno set on failure.
bool cacheJournalWriteAll(int descriptor, std::string const& bytes) {
  // A write may take only part of what it is offered, so the loop continues from here: if 60 of
  // 100 bytes were taken, the next call offers the 40 that start at offset 60.
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t const written = ::write(descriptor, bytes.data() + done, bytes.size() - done);
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      // A write that returns 0 sets no errno, and the caller builds its message from errno, so a
      // value is supplied.
      if (written == 0) {
        errno = EIO;
      }
      return false;
    }
    done += static_cast<size_t>(written);
  }
  return true;
}

// Flushes the folder holding a new file, so that its name survives a power loss too.
bool cacheJournalSyncFolder(std::string const& file) {
  size_t const slash = file.rfind('/');
  // The path "/a/b.journal" gives the folder "/a/", and a bare file name gives the current folder.
  std::string const folder =
      slash == std::string::npos ? std::string(".") : file.substr(0, slash + 1);
  int const descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) {
    return false;
  }
  bool const synced = ::fsync(descriptor) == 0;
  ::close(descriptor);
  return synced;
}

// Gives the value as a single line ending in a line break, because _replayJournal splits the file
// at line breaks. A value that cannot be printed gives an empty string.
std::string cacheJournalLine(std::shared_ptr<hxc::JSONObject> const& value) {
  auto [text, error] = hxc::jsonObjectToString(value);
  if (error) {
    return std::string();
  }
  // A record stays on one line: the printer's line breaks go, with the indentation after them
  // (a line break inside a string is always escaped, so these are all layout).
  std::string const printed = text.getStdString();
  std::string line;
  line.reserve(printed.size() + 1);
  // Set by a line break and cleared by the next character that is not a space, so spaces inside a
  // line survive: an object printed over three lines with the member "a": 1 indented becomes {"a":
  // 1}.
  bool indentation = false;
  for (char const character : printed) {
    if (character == '\n' || character == '\r') {
      indentation = true;
      continue;
    }
    if (indentation && character == ' ') {
      continue;
    }
    indentation = false;
    line.push_back(character);
  }
  return line + "\n";
}

// A factor between 1.0 and 1.25 that spreads out retries which would otherwise fall at the same
// moment. Each thread has its own generator, so no lock is needed.
double cacheJitterFactor() {
  thread_local std::mt19937 generator(std::random_device{}());
  return std::uniform_real_distribution<double>(1.0, 1.25)(generator);
}

} // namespace

// The queue exists from construction, so methods that ask it for its count work before init.
// Reading an index replaces it with another queue.
Cache::Cache()
    : observable(std::make_shared<MutationObservable>()),
      newMutationObservable(std::make_shared<MutationObservable>()),
      _mutationQueue(std::make_shared<MutationQueue>()) {
  _mutationQueue->safeInit();
}

Cache::~Cache() = default;

std::shared_ptr<hxc::Queue> Cache::workQueue() {
  // Process-wide and never destroyed: a cache may be released on it.
  static auto* const queue = new std::shared_ptr<hxc::Queue>(hxc::QueueManager::createQueue());
  return *queue;
}

// Reads the index, replays the journal over it and starts to watch connectivity. The cache must
// already be owned by a shared pointer, or the weak reference taken below is empty and changes of
// connectivity are ignored.
std::shared_ptr<hxc::BaseError<>> Cache::init(hxc::String const& path,
                                              hxc::Serialiser::Behaviour behaviour,
                                              std::shared_ptr<APIClient> apiClient) {
  if (!apiClient) {
    return hxc::makeError("Webapp client is nil.");
  }
  auto const connectivity = apiClient->connectivityProvider();
  if (!connectivity) {
    return hxc::makeError("Connectivity provider is nil.");
  }
  {
    std::lock_guard<std::mutex> lock(_cacheMutex);
    _apiClient = apiClient;
  }
  // The serialiser refers to the cache without owning it: the cache owns the serialiser.
  std::shared_ptr<hxc::JSONSerialisable> const unowned(std::shared_ptr<void>(),
                                                       static_cast<hxc::JSONSerialisable*>(this));
  {
    std::lock_guard<std::mutex> lock(_cacheMutex);
    // Set before the serialiser is made, because initWithJSONRepresentation replays the journal
    // from this path while the index is being read.
    _journalPath = path + ".journal";
    _journalReady = false;
    _erased = false;
    // Reset here and raised by the replay, so that after the read it tells whether the journal
    // held anything to fold in.
    _journalReplayed = 0;
  }
  auto serialiser = std::make_shared<hxc::Serialiser>();
  if (auto error = serialiser->init(path, unowned, nullptr, behaviour)) {
    return hxc::makeError("Failed to create a serialiser for the cache (behaviour: '" +
                          hxc::Serialiser::BehaviourString(behaviour) + "') " + error->message);
  }
  std::weak_ptr<Cache> weakSelf = weak_from_this();
  // The block holds a weak reference, so the observer does not keep the cache alive and does
  // nothing once the cache is gone.
  auto token = connectivity->connectivityObservable()->addObserverBlock([weakSelf] {
    if (auto self = weakSelf.lock()) {
      self->connectivityStatusChanged();
    }
  });
  std::lock_guard<std::mutex> lock(_cacheMutex);
  // Must be in place before the fold below, since _serialise refuses to write without a
  // serialiser.
  _serialiser = serialiser;
  _connectivityObserverToken = token;
  _syncDelay = 0;
  if (_journalReplayed > 0 || _unstoredClientIds) {
    // Folded in at once, so the journal starts afresh (and client ids given at reading are
    // stored); when that fails it is kept as it is (appending waits for the next whole write,
    // sending for the ids to be stored).
    if (auto error = _serialise()) {
      cacheLogLine("Failed to fold the cache's journal into its index: " + error->message);
    }
  }
  return nullptr;
}

// Takes no lock: _serialise calls it with _cacheMutex held, and locking a std::mutex twice on one
// thread is undefined.
std::shared_ptr<hxc::JSONObject> Cache::jsonRepresentation() {
  auto dictionary = std::make_shared<hxc::JSONDictionary>();
  dictionary->members[hxc::String("mutations")] = _mutationQueue->jsonRepresentation();
  auto letters = std::make_shared<hxc::JSONArray>();
  for (auto const& letter : _deadLetters) {
    auto entry = std::make_shared<hxc::JSONDictionary>();
    entry->members[hxc::String("mutation")] = letter.mutation->jsonRepresentation();
    recordjson::putText(*entry, "reason", letter.reason);
    letters->elements.push_back(entry);
  }
  dictionary->members[hxc::String("dead_letters")] = letters;
  // A journal is replayed over this index only when its first line carries the same number.
  recordjson::putInteger(*dictionary, "journal_generation", _journalGeneration);
  return dictionary;
}

// Reads the queue and the dead letters into locals and puts them in place once both are complete,
// so an unreadable index leaves the present ones untouched. The journal is then replayed on top.
// It takes no lock itself.
std::shared_ptr<hxc::BaseError<>>
Cache::initWithJSONRepresentation(std::shared_ptr<hxc::JSONObject> const& json) {
  std::shared_ptr<hxc::BaseError<>> error;
  auto const value = objectForKey(json, hxc::String("mutations"), error);
  if (error) {
    return error;
  }
  auto queue = std::make_shared<MutationQueue>();
  queue->safeInit();
  if (auto readError = queue->initWithJSONRepresentation(value)) {
    return hxc::makeError("Mutations data could not be read", readError);
  }
  std::vector<DeadLetter> letters;
  // The list of dead letters may be absent, which leaves it empty. An entry that is there but
  // cannot be read fails the whole index, so that parked work is not dropped unnoticed.
  std::shared_ptr<hxc::BaseError<>> optional;
  auto const letterValue = objectForKey(json, hxc::String("dead_letters"), optional);
  if (!optional && recordjson::isArray(letterValue)) {
    for (auto const& element : std::static_pointer_cast<hxc::JSONArray>(letterValue)->elements) {
      std::shared_ptr<hxc::BaseError<>> entryError;
      auto const mutationValue = objectForKey(element, hxc::String("mutation"), entryError);
      hxc::String const reason = stringForKey(element, hxc::String("reason"), entryError);
      auto mutation = std::make_shared<Mutation>();
      if (entryError || mutation->initWithJSONRepresentation(mutationValue)) {
        return hxc::makeError(hxc::String("Dead-letter data could not be read."));
      }
      letters.push_back({mutation, reason});
    }
  }
  std::shared_ptr<hxc::BaseError<>> noGeneration;
  int64_t const generation = integerForKey(json, hxc::String("journal_generation"), noGeneration);
  _mutationQueue = queue;
  _deadLetters = std::move(letters);
  // An index without a generation counts as generation 0.
  _journalGeneration = noGeneration ? 0 : generation;
  _unstoredClientIds = false;
  for (auto const& mutation : _mutationQueue->mutations()) {
    _giveClientIdIfMissing(mutation);
  }
  for (auto const& letter : _deadLetters) {
    _giveClientIdIfMissing(letter.mutation);
  }
  // Comes last, because the replay compares its header with the generation and changes the queue
  // and dead letters set above.
  _replayJournal();
  return nullptr;
}

// Every queued or parked change needs an id, since journal records name changes by it. The flag
// set here holds back sending until _serialise has stored the new id.
void Cache::_giveClientIdIfMissing(std::shared_ptr<Mutation> const& mutation) {
  if (mutation && mutation->clientMutationId.length() == 0) {
    mutation->clientMutationId = Mutation::newClientMutationId();
    _unstoredClientIds = true;
  }
}

// Expects one JSON record a line: first a header with the generation, then "add" and "answer"
// records in the order they happened. They are applied one by one to the queue read from the
// index. The first record that does not fit ends the replay, because later ones build on it.
void Cache::_replayJournal() {
  _journalReplayed = 0;
  if (_journalPath.length() == 0) {
    return;
  }
  // A missing journal is the normal state after a whole write, which removes the file.
  std::ifstream stream(_journalPath.getStdString(), std::ios::binary);
  if (!stream) {
    return;
  }
  std::stringstream contents;
  contents << stream.rdbuf();
  std::string const text = contents.str();
  size_t position = 0;
  bool header = true;
  while (position < text.size()) {
    size_t const end = text.find('\n', position);
    if (end == std::string::npos) {
      break; // cut short by a crash: never acknowledged
    }
    auto const record =
        hxc::parseJSONObjectFromString(hxc::String(text.substr(position, end - position)));
    position = end + 1;
    if (header) {
      std::shared_ptr<hxc::BaseError<>> error;
      // With the index at generation 8, a journal headed 7 is ignored as a whole and one headed 8
      // is replayed.
      int64_t const generation = integerForKey(record, hxc::String("journal_generation"), error);
      if (error || generation != _journalGeneration) {
        return; // left over from before the last whole write, which holds all of it
      }
      header = false;
      continue;
    }
    std::shared_ptr<hxc::BaseError<>> error;
    // A record without an "answer" is read as an "add" below, where the error of this lookup is
    // cleared first.
    auto const answer = objectForKey(record, hxc::String("answer"), error);
    if (!error) {
      if (!_replayAnswer(answer)) {
        cacheLogLine("The cache's journal holds an answer that does not fit its queue; what "
                     "follows it is dropped.");
        return;
      }
      // A count above zero makes init write the index whole and begin a new journal.
      ++_journalReplayed;
      continue;
    }
    error = nullptr;
    auto const value = objectForKey(record, hxc::String("add"), error);
    auto mutation = std::make_shared<Mutation>();
    if (error || mutation->initWithJSONRepresentation(value)) {
      cacheLogLine("The cache's journal ends in an unreadable record; what follows it is dropped.");
      return;
    }
    // A change without a client id is never taken for one already queued.
    bool known = false;
    // Adding a change under an id that is already queued would send it twice, so the queue is
    // searched first.
    for (auto const& queued : _mutationQueue->mutations()) {
      known = known || (mutation->clientMutationId.length() > 0 &&
                        queued->clientMutationId == mutation->clientMutationId);
    }
    _giveClientIdIfMissing(mutation);
    _didReplayAddedMutation(mutation);
    if (!known) {
      _mutationQueue->addMutation(mutation);
      ++_journalReplayed;
    }
  }
}

// Repeats on the queue what _persistAnswer recorded, in a fixed order: resolve, park, failed
// attempts, then the absorbed objects. False means that the record and the queue disagree, and the
// caller then drops the rest of the journal.
bool Cache::_replayAnswer(std::shared_ptr<hxc::JSONObject> const& answer) {
  if (!recordjson::isDictionary(answer)) {
    return false;
  }
  auto queued = [this](hxc::String const& clientMutationId) -> std::shared_ptr<Mutation> {
    for (auto const& mutation : _mutationQueue->mutations()) {
      if (mutation->clientMutationId == clientMutationId) {
        return mutation;
      }
    }
    return nullptr;
  };
  // Each step is skipped when the index already holds it (its mutation is gone from the queue),
  // so replaying an answer twice changes nothing.
  std::shared_ptr<hxc::BaseError<>> missing;
  // Declared out here because the objects at the end are absorbed together with the echo of the
  // resolved change, as in the live answer.
  std::shared_ptr<Mutation> echo;
  hxc::String const resolved = stringForKey(answer, hxc::String("resolve"), missing);
  if (!missing) {
    std::shared_ptr<hxc::BaseError<>> noEcho;
    auto const echoValue = objectForKey(answer, hxc::String("echo"), noEcho);
    if (!noEcho) {
      echo = std::make_shared<Mutation>();
      if (echo->initWithJSONRepresentation(echoValue)) {
        return false;
      }
    }
    if (auto const mutation = queued(resolved)) {
      if (_mutationQueue->resolveMutation(mutation, echo)) {
        return false;
      }
    }
  }
  missing = nullptr;
  hxc::String const parked = stringForKey(answer, hxc::String("park"), missing);
  if (!missing) {
    std::shared_ptr<hxc::BaseError<>> noReason;
    hxc::String const reason = stringForKey(answer, hxc::String("reason"), noReason);
    if (auto const mutation = queued(parked)) {
      // Changes are sent from the head of the queue and an answer parks only the head, so a queued
      // change further back shows that the journal belongs to another state.
      if (_mutationQueue->head() != mutation) {
        return false;
      }
      _parkWithDependants(mutation, reason);
    }
  }
  missing = nullptr;
  hxc::String const failed = stringForKey(answer, hxc::String("failed"), missing);
  if (!missing) {
    int64_t const attempts = integerForKey(answer, hxc::String("attempts"), missing);
    if (missing) {
      return false;
    }
    if (auto const mutation = queued(failed)) {
      // The record holds the total and not a step, so applying it twice leaves the same number.
      mutation->failedAttempts = attempts;
    }
  }
  missing = nullptr;
  auto const objects = objectForKey(answer, hxc::String("objects"), missing);
  if (!missing) {
    if (!recordjson::isDictionary(objects)) {
      return false;
    }
    auto data = std::make_shared<APIResponseData>();
    data->objects = std::static_pointer_cast<hxc::JSONDictionary>(objects)->members;
    data->mutation = echo;
    // Only logged, as in the live case: the queue steps above stand, and the records that follow
    // are still replayed.
    if (auto error = _absorbResponseData(data)) {
      cacheLogLine("Failed to absorb a journalled answer: " + error->message);
    }
  }
  return true;
}

hxc::String Cache::journalPath() {
  std::lock_guard<std::mutex> lock(_cacheMutex);
  return _journalPath;
}

// Stores one added change by appending a line, or writes the whole index once the journal has
// grown as large as the index or the minimum, whichever is greater. With an index of 1,000,000
// above that minimum, about as much is appended before the next whole write. The caller holds
// _cacheMutex and has already queued the change, because a whole write takes it from the queue.
std::shared_ptr<hxc::BaseError<>>
Cache::_persistAddedMutation(std::shared_ptr<Mutation> const& mutation) {
  if (!_journalReady || _journalBytes >= std::max(_indexBytes, kJournalMinimumFoldSize)) {
    return _serialise();
  }
  auto record = std::make_shared<hxc::JSONDictionary>();
  record->members[hxc::String("add")] = mutation->jsonRepresentation();
  return _appendJournalRecord(record);
}

// Stores what an answer changed. The change must already be made in memory, since a whole write
// saves the queue and dead letters as they stand and does not look at the record. Failures are
// logged and not returned. The caller holds _cacheMutex and read generationBefore before it
// changed anything.
void Cache::_persistAnswer(std::shared_ptr<hxc::JSONDictionary> const& answer,
                           int64_t generationBefore) {
  // A whole write: when the journal may not be used or is long enough to fold, when the queue
  // has drained (the index is small then, and the journal need not outlive a quiet cache), and
  // when something already wrote the index whole while the answer was absorbed (that write may
  // hold only part of the answer).
  bool const whole = !_journalReady || !_journalsAnswers() || _mutationQueue->count() == 0 ||
                     _journalGeneration != generationBefore ||
                     _journalBytes >= std::max(_indexBytes, kJournalMinimumFoldSize);
  std::shared_ptr<hxc::BaseError<>> error;
  if (!whole) {
    auto record = std::make_shared<hxc::JSONDictionary>();
    record->members[hxc::String("answer")] = answer;
    error = _appendJournalRecord(record);
    if (error) {
      cacheLogLine(error->message);
    }
  }
  // A record that could not be appended is not lost: the whole write that follows holds the same
  // change from memory.
  if (whole || error) {
    if (auto saveError = _serialise()) {
      cacheLogLine("Failed to save the cache to disk after an answer of the service: " +
                   saveError->message);
    }
  }
}

// Success means that the record is flushed to the disk, which _addMutation relies on before a
// change is shown or sent. The first record of a generation also creates the file and puts the
// header line before itself. The caller holds _cacheMutex.
std::shared_ptr<hxc::BaseError<>>
Cache::_appendJournalRecord(std::shared_ptr<hxc::JSONObject> const& record) {
  std::string bytes = cacheJournalLine(record);
  // _serialise sets the count back to 0 after each successful whole write, so 0 marks the first
  // record of a generation.
  bool const starting = _journalBytes == 0;
  if (starting) {
    auto head = std::make_shared<hxc::JSONDictionary>();
    recordjson::putInteger(*head, "journal_generation", _journalGeneration);
    bytes = cacheJournalLine(head) + bytes;
  }
  if (bytes.size() < 4) {
    return hxc::makeError(
        hxc::String("Failed to append to the cache's journal: the record cannot be printed."));
  }
  std::string const path = _journalPath.getStdString();
  // A new generation's journal replaces whatever an earlier one left behind.
  int const descriptor = ::open(
      path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | (starting ? O_TRUNC : 0), 0644);
  if (descriptor < 0) {
    int const failure = errno;
    // With the journal out of use, the next change is stored by a whole write, which makes the
    // journal usable again if it succeeds.
    _journalReady = false;
    return hxc::makeError("Failed to append to the cache's journal: " +
                          hxc::String(std::strerror(failure)));
  }
  bool written = cacheJournalWriteAll(descriptor, bytes) && ::fdatasync(descriptor) == 0;
  // Read at once, because the truncation and the close below may change errno.
  int failure = written ? 0 : errno;
  // Needed only when the file may just have been created; later appends do not change the folder.
  if (written && starting && !cacheJournalSyncFolder(path)) {
    written = false;
    failure = errno;
  }
  if (!written) {
    // Cut back to the acknowledged records; the next change writes the index whole, which
    // drops the journal, so a partial line can never be followed by a good one.
    [[maybe_unused]] int const cut = ::ftruncate(descriptor, static_cast<off_t>(_journalBytes));
    ::close(descriptor);
    _journalReady = false;
    return hxc::makeError("Failed to append to the cache's journal: " +
                          hxc::String(std::strerror(failure)));
  }
  ::close(descriptor);
  // Counts only bytes known to be on the disk, so a later failed append can be cut back to exactly
  // this length.
  _journalBytes += bytes.size();
  return nullptr;
}

// Ends the waiting after a failure, so a change that was backing off is tried at once when the
// network returns. The higher generation makes a timer armed earlier do nothing. While offline,
// the attempt stops at _isOnline.
void Cache::connectivityStatusChanged() {
  {
    std::lock_guard<std::mutex> lock(_cacheMutex);
    _notBefore = {};
    ++_retryGeneration;
  }
  // Made after the lock is released, because this method takes _cacheMutex itself.
  submitRequestForNextMutation();
}

// Must be called without _cacheMutex, which the submission takes. Observers hear of the change
// before its request can go out.
void Cache::mutationAdded(std::shared_ptr<Mutation> const& mutation) {
  newMutationObservable->notify(nullptr, mutation);
  submitRequestForNextMutation();
}

// Does nothing here. processRequestResponse calls it with _cacheMutex held, after the resolved
// answer has been through _persistAnswer.
std::shared_ptr<hxc::BaseError<>>
Cache::_didMarkMutationResolved(std::shared_ptr<Mutation> const&) {
  return nullptr;
}

std::shared_ptr<NotificationClient> Cache::notificationClient() {
  std::lock_guard<std::mutex> lock(_cacheMutex);
  return _notificationClient;
}

void Cache::notificationClient(std::shared_ptr<NotificationClient> client) {
  {
    std::lock_guard<std::mutex> lock(_cacheMutex);
    _notificationClient = std::move(client);
  }
  // Outside the lock, so that this call may use methods that take _cacheMutex.
  notificationClientUpdated();
}

// Queues, stores and announces a change, in that order; it is refused without credentials. The
// caller holds _cacheMutex and starts the sending after releasing it.
std::shared_ptr<hxc::BaseError<>> Cache::_addMutation(std::shared_ptr<Mutation> const& mutation) {
  if (!_apiClient || !_apiClient->credentials()) {
    return hxc::makeError("You're not currently logged in.");
  }
  // Queued before it is stored, because a whole write takes its list from the queue.
  _mutationQueue->addMutation(mutation);
  if (auto error = _persistAddedMutation(mutation)) {
    // Nothing was stored: the change must not be sent or shown either.
    _mutationQueue->removeMutation(mutation);
    return hxc::makeError("Failed to serialise index after adding mutation", error);
  }
  _mutationDidAdd(mutation);
  return nullptr;
}

bool Cache::_isOnline() {
  if (!_apiClient) {
    return false;
  }
  auto const connectivity = _apiClient->connectivityProvider();
  // Any state but kOffline counts as online, so an uncertain connection is tried and a failure is
  // left to the back-off.
  return connectivity && connectivity->connectionStatus() != hxc::ConnectivityProvider::kOffline;
}

// Picks the head of the queue and builds its request, or returns an empty pair when nothing may go
// out now. Changes are sent one at a time, so the service sees them in the order of the queue. The
// caller holds _cacheMutex and must set _requestInFlight before releasing it.
std::pair<std::shared_ptr<Mutation>, std::shared_ptr<APIRequest>>
Cache::_getNextMutationAndItsRequest() {
  if (_requestInFlight || !_isOnline() || std::chrono::steady_clock::now() < _notBefore) {
    return {};
  }
  // A change goes out only under a client id that is on the disk: sent under an id given at
  // reading and lost in a crash, its replay would come under another id the service has not
  // seen, and be applied again.
  if (_unstoredClientIds) {
    if (auto error = _serialise()) {
      cacheLogLine("Failed to store the client ids of the cache's changes: " + error->message);
      // Both are needed: the time stops other callers from trying earlier, and the timer makes
      // sure that somebody tries again.
      _notBefore = std::chrono::steady_clock::now() +
                   std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                       std::chrono::duration<double>(_retryPolicy.initialDelay));
      _armRetryTimer(_retryPolicy.initialDelay);
      return {};
    }
  }
  // A head whose request cannot be built can never be sent: it is parked so the rest can go.
  for (size_t guard = _mutationQueue->count(); guard > 0; --guard) {
    auto const head = _mutationQueue->head();
    auto [request, error] = head->request();
    if (!error) {
      return {head, request};
    }
    cacheLogLine("Failed to create a request from mutation: " + error->message);
    _parkWithDependants(head, "The change cannot be sent: " + error->message);
    // A failed save does not stop the loop: the change is parked in memory, and a later whole
    // write stores that too.
    if (auto saveError = _serialise()) {
      cacheLogLine("Failed to save the cache after parking a mutation: " + saveError->message);
    }
    _mutationDidAddOrResolve();
  }
  return {};
}

void Cache::submitRequestForNextMutation() {
  std::shared_ptr<Mutation> mutation;
  std::shared_ptr<APIRequest> request;
  {
    std::lock_guard<std::mutex> lock(_cacheMutex);
    std::tie(mutation, request) = _getNextMutationAndItsRequest();
    if (request) {
      // Set under the same lock as the choice, so two threads cannot pick the same change and send
      // it twice.
      _requestInFlight = true;
    }
  }
  if (request) {
    // Sent after the lock is released, because _submitRequest takes _cacheMutex itself.
    _submitRequest(request, mutation);
  }
}

// Without a mutation the request is a fetch: it does not occupy the single place for changes, and
// a failed submission is logged but not retried.
void Cache::submitNonMutatingRequest(std::shared_ptr<APIRequest> const& request) {
  _submitRequest(request, nullptr);
}

// Registers the callback and hands the request to the client. A failed exchange goes to
// _headFailed when it carried a change, and an answer goes to processRequestResponse. Must be
// called without _cacheMutex.
void Cache::_submitRequest(std::shared_ptr<APIRequest> const& request,
                           std::shared_ptr<Mutation> const& mutation) {
  std::weak_ptr<Cache> weakSelf = weak_from_this();
  uint64_t changesAnsweredWhenSent = 0;
  if (!mutation) {
    std::lock_guard<std::mutex> lock(_cacheMutex);
    // Remembered for a fetch, so that its answer can be recognised as older than a change answered
    // in the meantime.
    changesAnsweredWhenSent = _changesAnswered;
  }
  // Registered before the request is handed over, so that no answer can arrive without a receiver.
  auto const registered = request->registerVanethCallback(
      [weakSelf, mutation, changesAnsweredWhenSent](std::shared_ptr<APIResponse> response,
                                                    std::shared_ptr<hxc::HTTPError> httpError) {
        auto self = weakSelf.lock();
        if (!self) {
          return;
        }
        if (!httpError) {
          self->processRequestResponse(response, mutation, changesAnsweredWhenSent);
          return;
        }
        cacheLogLine(
            "Request submission failed: " +
            hxc::String(static_cast<int64_t>(httpError->statusCode)) + " -- " + httpError->message +
            " (mutation = " + (mutation ? mutation->identifier() : hxc::String("none")) + ")");
        if (!mutation) {
          return;
        }
        bool parked = false;
        {
          std::lock_guard<std::mutex> lock(self->_cacheMutex);
          self->_requestInFlight = false;
          // _headFailed returns nothing, so a longer list of dead letters is the sign that the
          // change was parked and not left for a retry.
          size_t const before = self->_deadLetters.size();
          self->_headFailed(mutation, "Request submission failed: " + httpError->message);
          parked = self->_deadLetters.size() != before;
        }
        // Observers are told outside the lock, so they may call the cache. The next change can go
        // at once after a parking; otherwise the timer armed by _headFailed makes the next
        // attempt.
        if (parked) {
          self->observable->notify(
              hxc::makeError("The change was set aside after repeated failures: " +
                             httpError->message),
              mutation);
          self->submitRequestForNextMutation();
        }
      });
  (void)registered;
  std::shared_ptr<APIClient> client;
  {
    std::lock_guard<std::mutex> lock(_cacheMutex);
    client = _apiClient;
  }
  std::shared_ptr<hxc::BaseError<>> refused =
      client ? client->submit(request) : hxc::makeError("No API client.");
  // A request the client refuses does not count as a failed attempt. The change stays in the
  // queue, and the flag must be cleared or no later change could be sent.
  if (refused && mutation) {
    std::lock_guard<std::mutex> lock(_cacheMutex);
    _requestInFlight = false;
  }
}

// Null means that the response is there, reports no error and has data, so callers may use the
// data without testing again.
std::shared_ptr<hxc::BaseError<>>
Cache::checkResponseForErrors(std::shared_ptr<APIResponse> const& response) {
  if (!response) {
    return hxc::makeError("Response is nil without an error code.");
  }
  if (auto apiError = response->error()) {
    return hxc::makeError("Response failed: " + apiError->displayableString());
  }
  if (!response->data) {
    return hxc::makeError("No data object.");
  }
  return nullptr;
}

// Counts a failed attempt of the head, then either parks it at the limit or sets the time of the
// next attempt, and stores the outcome. The caller holds _cacheMutex.
void Cache::_headFailed(std::shared_ptr<Mutation> const& mutation, hxc::String const& reason) {
  // discardUnsyncedWork may have replaced the queue while the request was under way; a late
  // failure then changes nothing.
  if (_mutationQueue->head() != mutation) {
    return;
  }
  int64_t const generationBefore = _journalGeneration;
  size_t const lettersBefore = _deadLetters.size();
  mutation->failedAttempts += 1;
  if (mutation->failedAttempts >= _retryPolicy.failuresBeforeParking) {
    _parkWithDependants(mutation, "Set aside after " + hxc::String(mutation->failedAttempts) +
                                      " failed attempts; the last: " + reason);
    // The wait belonged to the parked change, so the next one may go at once.
    _notBefore = {};
  } else {
    // The delay doubles with each failure: with an initial delay of 2 seconds, the third failure
    // gives 2 * 4 = 8 seconds, or up to 10 with the jitter. The exponent stops at 30, and the
    // maximum is applied after the jitter, so no delay exceeds it.
    double const exponent =
        static_cast<double>(std::min<int64_t>(mutation->failedAttempts - 1, 30));
    double const delay =
        std::min(_retryPolicy.maximumDelay,
                 _retryPolicy.initialDelay * std::pow(2.0, exponent) * cacheJitterFactor());
    _notBefore = std::chrono::steady_clock::now() +
                 std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                     std::chrono::duration<double>(delay));
    _armRetryTimer(delay);
  }
  auto answer = std::make_shared<hxc::JSONDictionary>();
  // Names just the failed change. Changes parked along with it need no record, because the replay
  // finds them again through _parkWithDependants.
  if (_deadLetters.size() != lettersBefore) {
    recordjson::putText(*answer, "park", mutation->clientMutationId);
    recordjson::putText(*answer, "reason", _deadLetters[lettersBefore].reason);
  } else {
    recordjson::putText(*answer, "failed", mutation->clientMutationId);
    recordjson::putInteger(*answer, "attempts", mutation->failedAttempts);
  }
  _persistAnswer(answer, generationBefore);
  _mutationDidAddOrResolve();
}

// Moves a change from the queue to the dead letters. When the head creates an object under an
// offline id, the changes affected by resolving that id go too, since they refer to an object the
// service does not have: a failed create followed by an edit of the same object parks both, the
// edit with a reason that names the create.
void Cache::_parkWithDependants(std::shared_ptr<Mutation> const& mutation,
                                hxc::String const& reason) {
  std::vector<std::shared_ptr<Mutation>> group{mutation};
  if (mutation->type == Mutation::kCreate && Mutation::isStringOfflineId(mutation->objectPubId) &&
      _mutationQueue->head() == mutation) {
    group = _mutationQueue->mutationsAffectedByResolvingOfflineId(mutation->objectPubId);
  }
  for (auto const& member : group) {
    // A change that is no longer queued gets no dead letter, so none is listed twice.
    if (!_mutationQueue->removeMutation(member)) {
      continue;
    }
    _deadLetters.push_back({member, member == mutation ? reason
                                                       : "Depends on " + mutation->identifier() +
                                                             ", which failed: " + reason});
  }
}

void Cache::_armRetryTimer(double seconds) {
  // A timer is not cancelled but outdated: one armed as 5 does nothing if the number has reached 6
  // when it fires. The caller holds _cacheMutex, which guards the number.
  uint64_t const generation = ++_retryGeneration;
  std::weak_ptr<Cache> weakSelf = weak_from_this();
  workQueue()->dispatchAfter(seconds, [weakSelf, generation] {
    auto self = weakSelf.lock();
    if (!self) {
      return;
    }
    bool current = false;
    {
      std::lock_guard<std::mutex> lock(self->_cacheMutex);
      current = generation == self->_retryGeneration;
      if (current) {
        // Without this, a timer that fires a moment before _notBefore would find the way still
        // closed, and nothing would try again.
        self->_notBefore = {};
      }
    }
    if (current) {
      self->submitRequestForNextMutation();
    }
  });
}

// Settles an answer under the lock, then runs waiting blocks, tells observers and sends the next
// change without it. A change is parked at once when the service refuses it, retried when the
// answer cannot be used, and otherwise resolved. A fetch is absorbed unless a later change has
// been answered since it was sent.
void Cache::processRequestResponse(std::shared_ptr<APIResponse> const& response,
                                   std::shared_ptr<Mutation> const& mutation,
                                   uint64_t changesAnsweredWhenSent) {
  std::shared_ptr<hxc::BaseError<>> observersError;
  bool tellObservers = true;
  bool fetchAgain = false;
  std::vector<std::function<void()>> blocks;
  {
    std::lock_guard<std::mutex> lock(_cacheMutex);
    auto const check = checkResponseForErrors(response);
    bool const refused = response && !response->success;
    auto const data = response ? response->data : nullptr;
    // Taken before anything is changed, so that _persistAnswer notices a whole write made while
    // the answer was absorbed.
    int64_t const generationBefore = _journalGeneration;
    // What the answer changed, for the journal: the mutation resolved (with its echo) or parked,
    // and the objects absorbed.
    auto answer = std::make_shared<hxc::JSONDictionary>();
    auto absorbAndSave = [&] {
      if (mutation) {
        // Makes the answers of fetches sent before this point count as overtaken. A fetch itself
        // does not raise the number.
        ++_changesAnswered;
      }
      if (data) {
        // A failure is logged and the steps go on, so the resolved or parked change is still
        // stored.
        if (auto error = _absorbResponseData(data)) {
          cacheLogLine(
              "Failed to absorb successful response: Failed to absord the response data: " +
              error->message);
        }
        // The objects go into the record because the replay has no other source for them: they are
        // not part of the index written by jsonRepresentation.
        auto objects = std::make_shared<hxc::JSONDictionary>();
        objects->members = data->objects;
        answer->members[hxc::String("objects")] = objects;
      }
      _persistAnswer(answer, generationBefore);
      _mutationDidAddOrResolve();
    };
    if (mutation) {
      // Cleared in every outcome of a change, or the submission at the end would find the place
      // taken.
      _requestInFlight = false;
      if (refused) {
        cacheLogLine("API response for mutation " + mutation->identifier() +
                     " contains an error: " + check->message);
        observersError =
            hxc::makeError("Failed to absorb successful response '" + mutation->identifier() +
                           "' contains an error: " + check->message);
        // After discardUnsyncedWork the change is no longer at the head, and there is nothing left
        // to park.
        if (_mutationQueue->head() == mutation) {
          hxc::String const reason = "Refused by the service: " + check->message;
          _parkWithDependants(mutation, reason);
          recordjson::putText(*answer, "park", mutation->clientMutationId);
          recordjson::putText(*answer, "reason", reason);
        }
        // A refusal may carry objects too, and they are absorbed like those of a success.
        absorbAndSave();
      } else if (check || !data->mutation) {
        // Without an error from the check, the response and its data are known to exist, so only
        // the echo can be missing here.
        hxc::String const reason =
            check ? check->message
                  : hxc::String("Response data does not contain a completed mutation.");
        cacheLogLine("API response for mutation " + mutation->identifier() +
                     " cannot be used: " + reason);
        size_t const before = _deadLetters.size();
        _headFailed(mutation, reason);
        // Observers hear nothing while attempts remain; they are told once the change has been
        // parked.
        tellObservers = _deadLetters.size() != before;
        if (tellObservers) {
          observersError =
              hxc::makeError("The change was set aside after repeated failures: " + reason);
        }
      } else if (auto resolveError = _mutationQueue->resolveMutation(mutation, data->mutation)) {
        // An echo that the queue cannot match counts as a failed attempt, with the same back-off
        // and limit as a failed submission.
        hxc::String const reason =
            "Mutation could not be marked as resolved: " + resolveError->message;
        cacheLogLine("Failed to absorb successful response: " + reason);
        size_t const before = _deadLetters.size();
        _headFailed(mutation, reason);
        tellObservers = _deadLetters.size() != before;
        if (tellObservers) {
          observersError =
              hxc::makeError("The change was set aside after repeated failures: " + reason);
        }
      } else {
        _notBefore = {};
        // The id and the echo are what _replayAnswer needs to resolve the same change again after
        // a crash.
        recordjson::putText(*answer, "resolve", mutation->clientMutationId);
        answer->members[hxc::String("echo")] = data->mutation->jsonRepresentation();
        absorbAndSave();
        // A failure here is only logged, as the change is already resolved and out of the queue.
        if (auto error = _didMarkMutationResolved(mutation)) {
          cacheLogLine("Failed to absorb successful response: Failed to handle post-resolution of "
                       "marked mutation: " +
                       error->message);
        }
      }
    } else if (!check && data && _changesAnswered != changesAnsweredWhenSent) {
      // The service may have read this list before a change answered since was made: absorbed,
      // it would take that change back out of the view (a project just created, a file just
      // imported) until some later fetch.
      cacheLogLine("A fetch overtaken by the answer to a later change is dropped and sent again.");
      // For example, sent when 3 changes had been answered and received when there were 4.
      fetchAgain = true;
      tellObservers = false;
    } else {
      if (check) {
        cacheLogLine("API response contains an error: " + check->message);
        observersError = hxc::makeError("API response contains an error: " + check->message);
      }
      // Data that comes along with an error is absorbed as well, while observers still get the
      // error.
      if (data) {
        absorbAndSave();
      }
    }
    // Parked changes are no longer in the queue, so they do not hold back the blocks waiting for
    // it to drain.
    if (_mutationQueue->count() == 0) {
      blocks = std::move(_blocksWaitingForSync);
      _blocksWaitingForSync.clear();
    }
  }
  // Run after the lock is released, so a block may call the cache, even to add a change.
  for (auto const& block : blocks) {
    block();
  }
  if (fetchAgain) {
    // Not counted as handled: the fetch sent again is.
    _fetchAgainAfterStaleAnswer();
  } else {
    _handledAnswers.fetch_add(1);
  }
  if (tellObservers) {
    observable->notify(observersError, mutation);
  }
  // Sends the next change after a success or a parking. After a failure that will be retried,
  // _notBefore holds this call back and the timer makes the attempt.
  submitRequestForNextMutation();
}

size_t Cache::unsyncedMutations() {
  std::lock_guard<std::mutex> lock(_cacheMutex);
  return _mutationQueue->count();
}

// Gives copies, so a caller cannot alter queued changes without the lock. A change that cannot be
// copied is logged and left out, so the list may be shorter than the queue. The caller holds
// _cacheMutex.
std::vector<std::shared_ptr<Mutation>> Cache::_allMutations() const {
  std::vector<std::shared_ptr<Mutation>> copies;
  for (auto const& mutation : _mutationQueue->mutations()) {
    auto [copied, error] = mutation->copy();
    if (error) {
      cacheLogLine("Failed to create a copy of the mutation: " + error->message);
      continue;
    }
    copies.push_back(copied);
  }
  return copies;
}

std::vector<std::shared_ptr<Mutation>> Cache::allMutations() {
  std::lock_guard<std::mutex> lock(_cacheMutex);
  return _allMutations();
}

std::vector<Cache::DeadLetter> Cache::deadLetters() {
  std::lock_guard<std::mutex> lock(_cacheMutex);
  std::vector<DeadLetter> copies;
  for (auto const& letter : _deadLetters) {
    // A letter whose change cannot be copied is left out of the result but stays parked.
    if (auto copied = letter.mutation->copy().first) {
      copies.push_back({copied, letter.reason});
    }
  }
  return copies;
}

// Puts parked changes back behind those already queued, in the order they were parked, and stores
// the result before sending. With nothing parked it succeeds without a write.
std::shared_ptr<hxc::BaseError<>> Cache::requeueDeadLetters() {
  {
    std::lock_guard<std::mutex> lock(_cacheMutex);
    if (_deadLetters.empty()) {
      return nullptr;
    }
    // Kept so that a failed save can restore the list and take the same changes out of the queue
    // again.
    std::vector<DeadLetter> const parked = _deadLetters;
    for (auto const& letter : parked) {
      // Without the reset, a change parked at the limit would be parked again at its first
      // failure.
      letter.mutation->failedAttempts = 0;
      _mutationQueue->addMutation(letter.mutation);
    }
    _deadLetters.clear();
    if (auto error = _serialise()) {
      for (auto const& letter : parked) {
        _mutationQueue->removeMutation(letter.mutation);
      }
      _deadLetters = parked;
      return hxc::makeError("Failed to save the cache after requeueing", error);
    }
    _notBefore = {};
    _mutationDidAddOrResolve();
  }
  submitRequestForNextMutation();
  return nullptr;
}

// Drops queued and parked changes alike, and restores both if the empty state cannot be stored. A
// request already under way is not called back: its flag stays set until its answer arrives, which
// then finds a different queue.
std::shared_ptr<hxc::BaseError<>> Cache::discardUnsyncedWork() {
  std::vector<std::function<void()>> blocks;
  {
    std::lock_guard<std::mutex> lock(_cacheMutex);
    auto const queue = _mutationQueue;
    auto const letters = _deadLetters;
    // A new queue rather than an emptied one, so that the old object can simply be put back after
    // a failed save.
    _mutationQueue = std::make_shared<MutationQueue>();
    _mutationQueue->safeInit();
    _deadLetters.clear();
    if (auto error = _serialise()) {
      _mutationQueue = queue;
      _deadLetters = letters;
      return hxc::makeError("Failed to save the cache after discarding changes", error);
    }
    ++_retryGeneration;
    _mutationDidAddOrResolve();
    // The queue is empty now, which is what these blocks were waiting for.
    blocks = std::move(_blocksWaitingForSync);
    _blocksWaitingForSync.clear();
  }
  for (auto const& block : blocks) {
    block();
  }
  return nullptr;
}

// Writes the queue, dead letters and generation as one file, then removes the journal they
// replace. The index is written first, so a crash in between leaves at worst a journal of an older
// generation, which the replay ignores. The caller holds _cacheMutex.
std::shared_ptr<hxc::BaseError<>> Cache::_serialise() {
  if (!_serialiser) {
    return hxc::makeError("Serialiser is nil. Cannot save the cache to disk.");
  }
  // Keeps a late answer or a timer from creating the deleted file again after erase.
  if (_erased) {
    return hxc::makeError(hxc::String("The cache has been erased."));
  }
  // Written here rather than through the serialiser's own write, so that a failure reaches the
  // caller instead of only the log.
  // A new generation, so that a journal of the one before is never replayed over this write
  // (it stays advanced when the write fails: the file may or may not have been replaced).
  ++_journalGeneration;
  auto [text, error] = hxc::jsonObjectToString(jsonRepresentation());
  if (!error) {
    error = hxc::writeStringAtomicallyToPath(text, _serialiser->path());
  }
  if (error) {
    // The generation in memory is ahead of the file if the old index still stands, so a journal
    // begun now would be ignored at the next start. Appending therefore waits for a whole write
    // that succeeds.
    _journalReady = false;
    return error;
  }
  // Held in full by the index now; should the removal be lost, the old generation keeps the
  // journal from being read.
  if (_journalPath.length() > 0) {
    ::unlink(_journalPath.getStdString().c_str());
  }
  _indexBytes = text.length(); // in characters: near enough for choosing when to fold
  // Makes the next append begin a new file with a header of this generation.
  _journalBytes = 0;
  // The index just written holds every id given so far, so sending may go on.
  _unstoredClientIds = false;
  _journalReady = _journalPath.length() > 0;
  return nullptr;
}

std::shared_ptr<hxc::BaseError<>> Cache::serialise() {
  std::lock_guard<std::mutex> lock(_cacheMutex);
  return _serialise();
}

// Stops use of the cache and deletes its files. If a file cannot be deleted, the error is returned
// and observers are not told, but the cache stays closed for sending and writing.
std::shared_ptr<hxc::BaseError<>> Cache::erase() {
  // Called before the lock is taken, because this setter locks _cacheMutex itself.
  notificationClient(nullptr);
  {
    std::lock_guard<std::mutex> lock(_cacheMutex);
    // Without a client _isOnline is false, so no further change is picked for sending.
    _apiClient = nullptr;
    // Set before the files are deleted, so that no write under this lock can follow the deletion.
    _erased = true;
    ++_retryGeneration;
    hxc::String const file = _serialiser ? _serialiser->path() : hxc::String();
    if (file.length() > 0 && hxc::fileExistsAtPath(file) && !hxc::deletePath(file)) {
      return hxc::makeError("Failed to delete the cache: " + file);
    }
    if (_journalPath.length() > 0 && hxc::fileExistsAtPath(_journalPath) &&
        !hxc::deletePath(_journalPath)) {
      return hxc::makeError("Failed to delete the cache: " + _journalPath);
    }
    _journalReady = false;
  }
  observable->notify(nullptr, nullptr);
  return nullptr;
}

// Stored by a whole write, as there is no answer of the queue to record here. Data that fails to
// be absorbed is reported and nothing is written.
std::shared_ptr<hxc::BaseError<>>
Cache::absorbResponseData(std::shared_ptr<APIResponseData> const& data) {
  std::lock_guard<std::mutex> lock(_cacheMutex);
  if (auto error = _absorbResponseData(data)) {
    return error;
  }
  return _serialise();
}

// Runs the block at once on the caller's thread when the queue is empty. Otherwise the block runs
// later, on the thread that empties or discards the queue. An empty function is ignored.
void Cache::runBlockWhenMutationsSynced(std::function<void()> block) {
  if (!block) {
    return;
  }
  {
    std::lock_guard<std::mutex> lock(_cacheMutex);
    if (_mutationQueue->count() > 0) {
      _blocksWaitingForSync.push_back(std::move(block));
      return;
    }
  }
  // Outside the lock, so the block may call the cache.
  block();
}

// Takes effect from the next failure on; a timer already armed keeps its delay.
void Cache::setRetryPolicy(RetryPolicy const& policy) {
  std::lock_guard<std::mutex> lock(_cacheMutex);
  _retryPolicy = policy;
}

std::shared_ptr<APIClient> Cache::apiClient() {
  std::lock_guard<std::mutex> lock(_cacheMutex);
  return _apiClient;
}

// Empty until init has made the serialiser.
hxc::String Cache::path() {
  std::lock_guard<std::mutex> lock(_cacheMutex);
  return _serialiser ? _serialiser->path() : hxc::String();
}

bool Cache::requestInFlight() {
  std::lock_guard<std::mutex> lock(_cacheMutex);
  return _requestInFlight;
}

} // namespace zdw
