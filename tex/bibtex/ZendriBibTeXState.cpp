// hxt::ZendriBibTeXState: putting the record back to the start of a run.
//
// Ownership: as the record's (see ZendriBibTeXState.h); thread perf-engine.
#include "tex/bibtex/ZendriBibTeXState.h"

#include <cstring>
#include <type_traits>

namespace hxt {

namespace {

// A table at its first size, all zeros. A table that is already that size is cleared in place;
// one that grew in a large run is replaced, so its memory goes back.
template <class T>
void restart(std::vector<T>& table, std::size_t firstSize) {
  if (table.size() == firstSize && table.capacity() == firstSize) {
    std::fill(table.begin(), table.end(), T{});
  } else {
    std::vector<T>(firstSize).swap(table);
  }
}

} // namespace

void ZendriBibTeXState::reset() {
  static_assert(std::is_trivially_copyable_v<ZendriBibTeXScalars>, "the plain part is plain data");
  std::memset(static_cast<void*>(static_cast<ZendriBibTeXScalars*>(this)), 0, sizeof(ZendriBibTeXScalars));
  restart(nameOfFile, bibtex::kFileNameSize + 1);
  bufSize = bibtex::kFirstBufSize;
  for (std::vector<uint8_t>* line : {&buffer, &svBuffer, &exBuf, &outBuf, &keyBuf}) {
    restart(*line, bibtex::kFirstBufSize + 2);
  }
  restart(nameBuf, bibtex::kFirstBufSize + 2);
  restart(nameTok, bibtex::kFirstBufSize + 2);
  restart(nameSepChar, bibtex::kFirstBufSize + 2);
  restart(strPool, std::size_t{1} << 17);
  restart(strStart, std::size_t{1} << 13);
  restart(hashNext, bibtex::kHashMax + 2);
  restart(hashText, bibtex::kHashMax + 2);
  restart(hashIlk, bibtex::kHashMax + 2);
  restart(ilkInfo, bibtex::kHashMax + 2);
  restart(fnType, bibtex::kHashMax + 2);
  restart(citeList, std::size_t{1} << 10);
  restart(citeInfo, std::size_t{1} << 10);
  restart(entryExists, std::size_t{1} << 10);
  restart(typeList, std::size_t{1} << 10);
  restart(bibList, 32);
  restart(bibFile, 32);
  restart(sPreamble, 32);
  restart(wizFunctions, std::size_t{1} << 14);
  restart(fieldInfo, std::size_t{1} << 14);
  restart(entryInts, std::size_t{1} << 12);
  restart(entryStrs, (std::size_t{1} << 10) * (bibtex::kEntStrSize + 1));
  restart(litStack, 256);
  restart(litStkType, 256);
  restart(frames, 0);
  restart(glbStrPtr, 0);
  restart(globalStrs, 0);
}

void ZendriBibTeXState::release() {
  auto const empty = [](auto&... tables) { ((std::decay_t<decltype(tables)>().swap(tables)), ...); };
  empty(nameOfFile, buffer, svBuffer, exBuf, outBuf, keyBuf, nameBuf, nameTok, nameSepChar, strPool, strStart,
        hashNext, hashText, hashIlk, ilkInfo, fnType, citeList, citeInfo, entryExists, typeList, bibList, bibFile,
        sPreamble, wizFunctions, fieldInfo, entryInts, entryStrs, litStack, litStkType, frames, glbStrPtr, globalStrs);
}

void ZendriBibTeXState::resizeBuffers(int32_t size) {
  for (std::vector<uint8_t>* line : {&buffer, &svBuffer, &exBuf, &outBuf, &keyBuf}) {
    line->resize(static_cast<std::size_t>(size) + 2);
  }
  bufSize = size;
}

} // namespace hxt
