// zdui::appkit::FileVersion: the version of its file that a document last read or wrote (the
// file's stamp and bytes), shared between the document and the write thread. A guarded write
// compares the file with it just before replacing the file, and every write of the document's
// file that lands becomes it there and then, so that a write queued behind another is compared
// with what the one before it left, not with what was known when it was queued.
//
// Threads: any; every operation locks the version's mutex.
#pragma once

#include <QByteArray>
#include <mutex>

#include "common/system/FileStamp.h"

namespace zdui::appkit {

class FileVersion {
public:
  struct Held {
    hxc::FileStamp stamp; // does not exist until the file has been read or written
    QByteArray bytes;
  };

  [[nodiscard]] Held held() const {
    std::lock_guard lock(_mutex);
    return _held;
  }
  void set(hxc::FileStamp const& stamp, QByteArray const& bytes) {
    std::lock_guard lock(_mutex);
    _held = Held{stamp, bytes};
  }

private:
  mutable std::mutex _mutex;
  Held _held;
};

} // namespace zdui::appkit
