// zdui::appkit::FileVersion: the version of its file that a document last read or wrote (the
// file's stamp, and the length and SHA-256 digest of its bytes, not the bytes themselves: a
// document of 16 MB kept a copy of that size beside its text), shared between the document and
// the write thread. A guarded write compares the file with it just before replacing the file,
// and every write of the document's file that lands becomes it there and then, so that a write
// queued behind another is compared with what the one before it left, not with what was known
// when it was queued.
//
// Threads: any; every operation locks the version's mutex.
#pragma once

#include <QByteArray>
#include <cstdint>
#include <mutex>
#include <vector>

#include "common/system/FileStamp.h"

namespace zdui::appkit {

class FileVersion {
public:
  struct Held {
    hxc::FileStamp stamp; // does not exist until the file has been read or written
    int64_t length = -1;  // -1 until the file has been read or written
    std::vector<uint8_t> digest;

    // Whether the bytes are this version's (the same length and digest).
    [[nodiscard]] bool holds(QByteArray const& bytes) const;
  };

  [[nodiscard]] Held held() const {
    std::lock_guard lock(_mutex);
    return _held;
  }
  // The file has the stamp and the bytes.
  void set(hxc::FileStamp const& stamp, QByteArray const& bytes);
  // The file has the version (one held before).
  void set(Held held) {
    std::lock_guard lock(_mutex);
    _held = std::move(held);
  }
  // The file has the same bytes under another stamp.
  void setStamp(hxc::FileStamp const& stamp) {
    std::lock_guard lock(_mutex);
    _held.stamp = stamp;
  }

private:
  mutable std::mutex _mutex;
  Held _held;
};

} // namespace zdui::appkit
