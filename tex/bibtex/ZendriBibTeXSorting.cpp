// hxt::ZendriBibTeX: the order of entries and the sort behind SORT, white-space compression in
// field values, and the brace-balance warnings of the text built-ins.
#include <utility>
#include <vector>

#include "tex/bibtex/ZendriBibTeX.h"
#include "tex/bibtex/ZendriBibTeXRuntime.h"

namespace hxt {

using namespace bibtex;

bool ZendriBibTeX::less_than(int32_t a, int32_t b) {
  uint8_t const* keyA = _s.entryStr(static_cast<int64_t>(a) * _s.numEntStrs + _s.sortKeyNum);
  uint8_t const* keyB = _s.entryStr(static_cast<int64_t>(b) * _s.numEntStrs + _s.sortKeyNum);
  for (int32_t k = 0; k <= kEntStrSize; ++k) {
    uint8_t const ca = keyA[k];
    uint8_t const cb = keyB[k];
    if (ca == kEndOfString) {
      if (cb == kEndOfString) {
        if (a == b) {
          confusion("Duplicate sort key");
        }
        return a < b;
      }
      return true;
    }
    if (cb == kEndOfString) {
      return false;
    }
    if (ca != cb) {
      return ca < cb;
    }
  }
  return a < b; // unreachable: every slot ends within its size
}

// The ranges still to sort wait on a stack of our own, the left part of each partition on top, so
// the ranges are sorted (and traced) in the order of bibtex's recursion while keys made to defeat
// the median of three cost heap, not call stack.
void ZendriBibTeX::quick_sort(int32_t first, int32_t last) {
  int32_t* const cites = _s.citeInfo.data();
  std::vector<std::pair<int32_t, int32_t>> pending{{first, last}};
  while (!pending.empty()) {
    auto const [left, right] = pending.back();
    pending.pop_back();
    if (_s.traceFlag) {
      print("Sorting ");
      print_int(left);
      print(" through ");
      print_int(right);
      print_newline();
    }
    if (right - left < 10) {
      for (int32_t p = left + 1; p <= right; ++p) {
        for (int32_t q = p; q > left; --q) {
          if (less_than(cites[q - 1], cites[q])) {
            break;
          }
          std::swap(cites[q - 1], cites[q]);
        }
      }
      continue;
    }
    int32_t const low = left + 4;
    int32_t const middle = (left + right) / 2;
    int32_t const high = right - 4;
    int32_t median;
    if (less_than(cites[low], cites[middle])) {
      if (less_than(cites[middle], cites[high])) {
        median = middle;
      } else if (less_than(cites[low], cites[high])) {
        median = high;
      } else {
        median = low;
      }
    } else if (less_than(cites[high], cites[middle])) {
      median = middle;
    } else if (less_than(cites[high], cites[low])) {
      median = high;
    } else {
      median = low;
    }
    std::swap(cites[left], cites[median]);
    int32_t const partition = cites[left];
    int32_t i = left + 1;
    int32_t j = right;
    do {
      while (less_than(cites[i], partition)) {
        ++i;
      }
      while (less_than(partition, cites[j])) {
        --j;
      }
      if (i < j) {
        std::swap(cites[i], cites[j]);
        ++i;
        --j;
      }
    } while (i <= j);
    std::swap(cites[left], cites[j]);
    pending.emplace_back(i, right);
    pending.emplace_back(left, j - 1);
  }
}

bool ZendriBibTeX::compress_bib_white() {
  if (!copy_char(' ')) {
    return false;
  }
  while (!scan_white_space()) {
    if (!input_ln(cur_bib_file())) {
      eat_bib_print();
      return false;
    }
    ++_s.bibLineNum;
    _s.bufPtr2 = 0;
  }
  return true;
}

void ZendriBibTeX::decr_brace_level(int32_t str) {
  if (_s.braceLevel == 0) {
    braces_unbalanced_complaint(str);
  } else {
    --_s.braceLevel;
  }
}

void ZendriBibTeX::check_brace_level(int32_t str) {
  if (_s.braceLevel > 0) {
    braces_unbalanced_complaint(str);
  }
}

} // namespace hxt
