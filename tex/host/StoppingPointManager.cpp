// hxt::StoppingPointManager: binding stopping points to files, checking positions, and the
// file-id table's binary form.
#include "tex/host/StoppingPointManager.h"

#include "common/core/Data.h"
#include "common/core/Serialise.h"

namespace hxt {

std::shared_ptr<hxc::BaseError<>> StoppingPointManager::safeInit() {
  _stoppingPoints.clear();
  _internalStopPoints.clear();
  _alternativeStopPoints.clear();
  _shouldServiceStopPoint = false;
  _haveLastPosition = false;
  return nullptr;
}

void StoppingPointManager::resetForStopPoints(std::set<StoppingPoint> const& stoppingPoints) {
  _stoppingPoints = stoppingPoints;
  _internalStopPoints.clear();
  _alternativeStopPoints.clear();
  _shouldServiceStopPoint = false;
  _haveLastPosition = false;
  _fileIds.clear();
}

void StoppingPointManager::registerFileId(hxc::String const& path, uint32_t fileId) {
  _fileIds[path.lastPathComponent()] = fileId;
  updateIsp();
}

void StoppingPointManager::updateIsp() {
  _internalStopPoints.clear();
  for (auto const& point : _stoppingPoints) {
    if (point.type == StoppingPoint::kPage) {
      _internalStopPoints.push_back({point.line, 0, StoppingPoint::kPage, point});
    } else if (point.type == StoppingPoint::kLine) {
      // Names are unique keys, so at most one file binds; the point stays unbound (no entry)
      // until a file of its name is registered.
      auto found = _fileIds.find(point.path.lastPathComponent());
      if (found != _fileIds.end()) {
        _internalStopPoints.push_back({point.line, found->second, StoppingPoint::kLine, point});
      }
    }
  }
}

void StoppingPointManager::checkStopPoint(uint32_t fileId, uint64_t line, StoppingPoint::Type type) {
  // Backwards, so that erasing keeps the indices still to visit valid, and so that of several
  // hits the first entry (the smallest point) is the one left to service.
  for (size_t index = _internalStopPoints.size(); index-- > 0;) {
    InternalStopPoint const& entry = _internalStopPoints[index];
    bool const sameFile = type != StoppingPoint::kLine || entry.fileId == fileId;
    if (entry.type == type && entry.line == line && sameFile) {
      _shouldServiceStopPoint = true;
      _nextStoppingPoint = entry.point;
      _stoppingPoints.erase(entry.point);
      _internalStopPoints.erase(_internalStopPoints.begin() + static_cast<std::ptrdiff_t>(index));
    } else if (type == StoppingPoint::kLine && entry.type == StoppingPoint::kLine &&
               entry.fileId == fileId && entry.line < line) {
      // The run went past the requested line without a check there; the last line checked in
      // this file is the nearest position before it at which a snapshot could have been taken.
      if (_haveLastPosition && _lastFileId == fileId) {
        StoppingPoint const& passed = entry.point;
        _alternativeStopPoints[passed] = StoppingPoint(_lastLine, passed.path, passed.type, passed.action);
      }
      _internalStopPoints.erase(_internalStopPoints.begin() + static_cast<std::ptrdiff_t>(index));
    }
  }
  if (type == StoppingPoint::kLine) {
    _haveLastPosition = true;
    _lastFileId = fileId;
    _lastLine = static_cast<uint32_t>(line);
  }
}

StoppingPoint StoppingPointManager::getNextStoppingPoint() {
  _shouldServiceStopPoint = false;
  return _nextStoppingPoint;
}

std::shared_ptr<hxc::BaseError<>> StoppingPointManager::serialiseTo(hxc::Writer& writer) const {
  if (hxc::writeBinary<uint64_t>(_fileIds.size(), writer)) {
    return hxc::makeError("StoppingPointManager::serialiseTo: unable to write file id table size");
  }
  for (auto const& [name, fileId] : _fileIds) {
    if (auto error = name.utf8Data()->serialiseTo(writer)) {
      return hxc::makeError("StoppingPointManager::serialiseTo: unable to write file id name", error);
    }
    if (hxc::writeBinary<uint32_t>(fileId, writer)) {
      return hxc::makeError("StoppingPointManager::serialiseTo: unable to write file id number");
    }
  }
  return nullptr;
}

std::shared_ptr<hxc::BaseError<>> StoppingPointManager::restoreFrom(hxc::Reader& reader) {
  _fileIds.clear();
  auto [count, countError] = hxc::readBinary<uint64_t>(reader);
  if (countError) {
    return hxc::makeError("StoppingPointManager::restoreFrom: unable to read file id table size");
  }
  // Each entry must arrive as bytes, so a damaged count fails when the reader runs out.
  for (uint64_t index = 0; index < count; ++index) {
    hxc::Data name;
    if (auto error = name.initWithReader(reader)) {
      return hxc::makeError("StoppingPointManager::restoreFrom: unable to read file id name", error);
    }
    auto [fileId, idError] = hxc::readBinary<uint32_t>(reader);
    if (idError) {
      return hxc::makeError("StoppingPointManager::restoreFrom: unable to read file id number");
    }
    _fileIds[hxc::String(name)] = fileId;
  }
  updateIsp();
  return nullptr;
}

} // namespace hxt
