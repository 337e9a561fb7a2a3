// hxt::StringPool: growth with ceilings, element access and the snapshot form of the engine's
// string pool. Used by one engine thread at a time; no lock.
#include "tex/engine/StringPool.h"

#include <algorithm>
#include <cassert>
#include <stdexcept>

#include "common/core/Reader.h"
#include "common/core/Serialise.h"
#include "common/core/Writer.h"
#include "tex/engine/generated/BuiltinStrings.h"

namespace hxt {

namespace {

// The largest array an image or a format may ask for: the ceiling plus the growth slack, plus
// the 65535 unused leading str_start entries of Unicode mode. Anything larger is corrupt data,
// and honouring it would mean a multi-gigabyte allocation.
constexpr uint64_t kLargestArray =
    uint64_t{StringPool::kCeiling} + StringPool::kGrowthSlack + 65536;

std::shared_ptr<hxc::BaseError<>> readFailure(char const* item) {
  return hxc::makeError(hxc::String("StringPool::restoreFrom: unable to read ") + hxc::String(item));
}

template <typename Element>
[[nodiscard]] bool writeArray(std::vector<Element> const& array, hxc::Writer& writer) {
  return writer.writeData(array.data(), array.size() * sizeof(Element));
}

} // namespace

std::shared_ptr<hxc::BaseError<>> StringPool::safeInit(OutOfSpaceHandler handler) {
  _handler = std::move(handler);
  return nullptr;
}

void StringPool::_outOfSpace(char const* message) {
  if (_handler) {
    _handler(hxc::String(message));
  }
  // Growing anyway would either pass the ceiling or, for a wrapped request, try to allocate
  // gigabytes; the caller would then write past the array. Refuse loudly instead.
  throw std::length_error(message);
}

void StringPool::_growFor(int32_t n) {
  uint32_t const needed = static_cast<uint32_t>(pool_ptr) + static_cast<uint32_t>(n);
  if (needed >= kCeiling) {
    _outOfSpace("String pool characters out of space");
  }
  if (_strPool.size() < needed) {
    _strPool.resize(uint64_t{needed} + kGrowthSlack, 0);
  }
}

void StringPool::ensureAllocatedString(int32_t n) {
  uint32_t const needed = static_cast<uint32_t>(str_ptr) + static_cast<uint32_t>(n) + 1;
  if (needed >= kCeiling) {
    _outOfSpace("String pool starts out of space");
  }
  if (_strStart.size() < needed) {
    _strStart.resize(uint64_t{needed} + kGrowthSlack, 0);
  }
}

bool StringPool::prepareForFormatLoad(uint64_t poolSize, uint64_t startCount) {
  if (poolSize > kLargestArray || startCount > kLargestArray) {
    return false;
  }
  // Room for what a run adds after the format's strings, so that its first new string does not
  // double the format's megabytes of pool (as growing a full vector would).
  _strPool.reserve(poolSize + std::max<uint64_t>(poolSize / 8, kGrowthSlack));
  _strStart.reserve(startCount + std::max<uint64_t>(startCount / 8, kGrowthSlack));
  if (_strPool.size() < poolSize) {
    _strPool.resize(poolSize, 0);
  }
  if (_strStart.size() < startCount) {
    _strStart.resize(startCount, 0);
  }
  return true;
}

void StringPool::release() {
  std::vector<uint32_t>().swap(_strPool);
  std::vector<int32_t>().swap(_strStart);
  pool_ptr = 0;
  str_ptr = 0;
}

std::pair<uint32_t*, int32_t*> StringPool::basePointers() {
  return {_strPool.data(), _strStart.data()};
}

std::shared_ptr<hxc::BaseError<>> StringPool::serialiseTo(hxc::Writer& writer) const {
  if (hxc::writeBinary<uint64_t>(_strPool.size(), writer)) {
    return hxc::makeError("StringPool::serialiseTo: unable to write string pool size");
  }
  if (!writeArray(_strPool, writer)) {
    return hxc::makeError("StringPool::serialiseTo: unable to write string pool data");
  }
  if (hxc::writeBinary<uint64_t>(_strStart.size(), writer)) {
    return hxc::makeError("StringPool::serialiseTo: unable to write string start size");
  }
  if (!writeArray(_strStart, writer)) {
    return hxc::makeError("StringPool::serialiseTo: unable to write string start data");
  }
  if (hxc::writeBinary<int32_t>(pool_ptr, writer)) {
    return hxc::makeError("StringPool::serialiseTo: unable to write string pool end");
  }
  if (hxc::writeBinary<int32_t>(str_ptr, writer)) {
    return hxc::makeError("StringPool::serialiseTo: unable to write string starts end");
  }
  return nullptr;
}

std::shared_ptr<hxc::BaseError<>> StringPool::restoreFrom(hxc::Reader& reader) {
  auto const [poolCount, poolCountError] = hxc::readBinary<uint64_t>(reader);
  if (poolCountError || poolCount > kLargestArray) {
    return readFailure("string pool size");
  }
  _strPool.resize(poolCount, 0);
  if (!reader.readData(_strPool.data(), poolCount * sizeof(uint32_t))) {
    return readFailure("string pool data");
  }
  auto const [startCount, startCountError] = hxc::readBinary<uint64_t>(reader);
  if (startCountError || startCount > kLargestArray) {
    return readFailure("string start size");
  }
  _strStart.resize(startCount, 0);
  if (!reader.readData(_strStart.data(), startCount * sizeof(int32_t))) {
    return readFailure("string start data");
  }
  auto const [poolEnd, poolEndError] = hxc::readBinary<int32_t>(reader);
  if (poolEndError) {
    return readFailure("string pool end");
  }
  if (poolEnd < 0 || static_cast<uint64_t>(poolEnd) > poolCount) {
    // Appending at a pool end beyond the array would write outside it.
    return readFailure("string pool end (outside the pool)");
  }
  pool_ptr = poolEnd;
  auto const [startsEnd, startsEndError] = hxc::readBinary<int32_t>(reader);
  if (startsEndError) {
    return readFailure("string starts end");
  }
  if (startsEnd < 0 || static_cast<uint64_t>(startsEnd) > startCount) {
    return readFailure("string starts end (outside the table)");
  }
  str_ptr = startsEnd;
  return nullptr;
}

std::vector<hxc::String> const& getStringPoolFixtures() {
  // Built on first use (thread-safe static initialisation) and never changed afterwards.
  static std::vector<hxc::String> const fixtures = [] {
    std::vector<hxc::String> strings;
    strings.reserve(kBuiltinStringCount);
    for (int32_t index = 0; index < kBuiltinStringCount; ++index) {
      std::string_view const text = builtinStringText(index);
      strings.emplace_back(text.data(), static_cast<uint64_t>(text.size()));
    }
    return strings;
  }();
  return fixtures;
}

} // namespace hxt
