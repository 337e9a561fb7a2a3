// Benchmarks of hxc::String: construction from UTF-8, indexed and callback iteration in UTF-32
// form, appending, and substring search, each beside the same work on std::u32string.
//
// Typical figures (Release, g++ 12, 2.1 GHz x86-64 VM), per code point at 64K code points:
// construction from UTF-8 0.62 ns (validate + count + copy; mbrtoc32 into u32string 12 ns);
// iterateOverCodepoints in UTF-32 form 0.17 ns, the same as a u32string range-for; the same
// over UTF-8 form 3.2 ns; an at() loop after RandomAccess 0.55 ns against 0.16 ns for
// u32string (at() tests the storage kind and the bound on every call, which keeps the loop
// from being vectorised); appendCharacter 1.1 ns against 0.85 ns for push_back; appending
// 8-code-point UTF-8 words 2.3 ns against 0.42 ns for u32string::append (per-call overhead);
// findSubstring 0.15 ns against 0.67 ns for u32string::find.
// On virtual machines with costly page faults, glibc's heap trimming can dominate the large
// append sizes; run with GLIBC_TUNABLES=glibc.malloc.trim_threshold=2000000000:
// glibc.malloc.mmap_threshold=2000000000 to measure the code rather than the allocator.
#include <benchmark/benchmark.h>

#include <clocale>
#include <cuchar>
#include <string>

#include "common/core/String.h"

namespace {

// Mostly ASCII with a sprinkling of 2-, 3- and 4-byte sequences, like real LaTeX sources.
std::string sampleUTF8(std::size_t codepoints) {
  static char const* const pieces[] = {"\\section{", "Caf\xC3\xA9", "} ", "\xE2\x82\xAC", "x^2 ",
                                       "\xF0\x9D\x94\xB8", "text ", "na\xC3\xAFve ", "% c\n"};
  std::string text;
  std::size_t count = 0;
  for (std::size_t i = 0; count < codepoints; ++i) {
    std::string const piece = pieces[i % (sizeof(pieces) / sizeof(pieces[0]))];
    for (std::size_t p = 0; p < piece.size() && count < codepoints;) {
      auto lead = static_cast<unsigned char>(piece[p]);
      std::size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
      text.append(piece, p, n);
      p += n;
      ++count;
    }
  }
  return text;
}

std::u32string sampleUTF32(std::size_t codepoints) {
  hxc::String text(sampleUTF8(codepoints));
  std::u32string result;
  text.iterateOverCodepoints(hxc::Range(0, text.length()), [&](uint64_t, char32_t c) {
    result.push_back(c);
    return true;
  });
  return result;
}

void sizes(benchmark::internal::Benchmark* bench) {
  bench->RangeMultiplier(16)->Range(16, 1 << 20);
}

// ---- Construction from UTF-8 ----

void BM_StringFromUTF8(benchmark::State& state) {
  std::string const bytes = sampleUTF8(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    hxc::String text(bytes);
    benchmark::DoNotOptimize(text);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_StringFromUTF8)->Apply(sizes);

// Yardstick: the standard library's UTF-8 decoding (mbrtoc32) into a std::u32string.
void BM_U32StringFromUTF8(benchmark::State& state) {
  std::setlocale(LC_CTYPE, "C.UTF-8");
  std::string const bytes = sampleUTF8(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    std::u32string text;
    text.reserve(bytes.size());
    std::mbstate_t mb{};
    char const* p = bytes.data();
    char const* const end = p + bytes.size();
    while (p < end) {
      char32_t c = 0;
      std::size_t n = std::mbrtoc32(&c, p, static_cast<std::size_t>(end - p), &mb);
      if (n == 0 || n > 4) {
        n = 1;
      }
      text.push_back(c);
      p += n;
    }
    benchmark::DoNotOptimize(text);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_U32StringFromUTF8)->Apply(sizes);

// Lower bound: a plain copy of the bytes.
void BM_StdStringCopy(benchmark::State& state) {
  std::string const bytes = sampleUTF8(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    std::string text(bytes);
    benchmark::DoNotOptimize(text);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_StdStringCopy)->Apply(sizes);

// ---- Iteration in UTF-32 form ----

// at() over every code point of the UTF-8 text once it is held for random access.
void stringAtLoop(benchmark::State& state, std::string const& utf8) {
  hxc::String text(utf8);
  text.hint(hxc::String::RandomAccess);
  for (auto _ : state) {
    uint64_t sum = 0;
    uint64_t const length = text.length();
    for (uint64_t i = 0; i < length; ++i) {
      sum += text.at(i);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// iterateOverCodepoints over the UTF-8 text once it is held for random access (or as it stays,
// in UTF-8 form).
void stringIterateLoop(benchmark::State& state, std::string const& utf8, bool randomAccess = true) {
  hxc::String text(utf8);
  if (randomAccess) {
    text.hint(hxc::String::RandomAccess);
  }
  for (auto _ : state) {
    uint64_t sum = 0;
    text.iterateOverCodepoints(hxc::Range(0, text.length()), [&](uint64_t, char32_t c) {
      sum += c;
      return true;
    });
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_StringAtLoop(benchmark::State& state) {
  stringAtLoop(state, sampleUTF8(static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_StringAtLoop)->Apply(sizes);

// The same loops over a text whose code points all fit in a byte (a TeX source without a
// character beyond Latin-1), which RandomAccess holds one byte per code point.
std::string sampleLatin1UTF8(std::size_t codepoints) {
  static char const* const pieces[] = {"\\section{", "Caf\xC3\xA9", "} ", "x^2 ", "text ", "na\xC3\xAFve ", "% c\n"};
  std::string text;
  std::size_t count = 0;
  for (std::size_t i = 0; count < codepoints; ++i) {
    std::string const piece = pieces[i % (sizeof(pieces) / sizeof(pieces[0]))];
    for (std::size_t p = 0; p < piece.size() && count < codepoints;) {
      std::size_t const n = static_cast<unsigned char>(piece[p]) < 0x80 ? 1 : 2;
      text.append(piece, p, n);
      p += n;
      ++count;
    }
  }
  return text;
}

void BM_StringAtLoopOneByteForm(benchmark::State& state) {
  stringAtLoop(state, sampleLatin1UTF8(static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_StringAtLoopOneByteForm)->Apply(sizes);

void BM_StringIterateOverCodepointsOneByteForm(benchmark::State& state) {
  stringIterateLoop(state, sampleLatin1UTF8(static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_StringIterateOverCodepointsOneByteForm)->Apply(sizes);

// The same loop over the text as it arrives, in UTF-8 form: each read starts from the previous
// one (or from an indexed code point), not from the start: about 7 ns per code point from 4K code
// points on, the index's making included, where the cost grew with the square of the length
// while each read walked from the start.
void BM_StringAtLoopUTF8Form(benchmark::State& state) {
  std::string const bytes = sampleUTF8(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    hxc::String const text(bytes); // a fresh storage: the index is made within the loop
    state.ResumeTiming();
    uint64_t sum = 0;
    uint64_t const length = text.length();
    for (uint64_t i = 0; i < length; ++i) {
      sum += text.at(i);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StringAtLoopUTF8Form)->RangeMultiplier(16)->Range(16, 1 << 16);

void BM_U32StringIndexLoop(benchmark::State& state) {
  std::u32string const text = sampleUTF32(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    uint64_t sum = 0;
    std::size_t const length = text.size();
    for (std::size_t i = 0; i < length; ++i) {
      sum += text[i];
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_U32StringIndexLoop)->Apply(sizes);

// The bounds-checked form, closer to what String::at promises (a defined answer past the end).
void BM_U32StringAtLoop(benchmark::State& state) {
  std::u32string const text = sampleUTF32(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    uint64_t sum = 0;
    std::size_t const length = text.size();
    for (std::size_t i = 0; i < length; ++i) {
      sum += text.at(i);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_U32StringAtLoop)->Apply(sizes);

void BM_StringIterateOverCodepoints(benchmark::State& state) {
  stringIterateLoop(state, sampleUTF8(static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_StringIterateOverCodepoints)->Apply(sizes);

void BM_U32StringRangeFor(benchmark::State& state) {
  std::u32string const text = sampleUTF32(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    uint64_t sum = 0;
    for (char32_t c : text) {
      sum += c;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_U32StringRangeFor)->Apply(sizes);

// The same iteration when the text stayed in UTF-8 form (walks the bytes through the storage).
void BM_StringIterateUTF8Form(benchmark::State& state) {
  stringIterateLoop(state, sampleUTF8(static_cast<std::size_t>(state.range(0))), false);
}
BENCHMARK(BM_StringIterateUTF8Form)->Apply(sizes);

// ---- Appending ----

void BM_StringAppendCharacter(benchmark::State& state) {
  std::u32string const source = sampleUTF32(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    hxc::String text;
    for (char32_t c : source) {
      text.appendCharacter(c);
    }
    benchmark::DoNotOptimize(text);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StringAppendCharacter)->Apply(sizes);

void BM_U32StringPushBack(benchmark::State& state) {
  std::u32string const source = sampleUTF32(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    std::u32string text;
    for (char32_t c : source) {
      text.push_back(c);
    }
    benchmark::DoNotOptimize(text);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_U32StringPushBack)->Apply(sizes);

// Appending short words (8 code points each) held in UTF-8 form.
void BM_StringAppendString(benchmark::State& state) {
  hxc::String const word("w\xC3\xB6rd_xy ");
  int64_t const words = state.range(0) / 8;
  for (auto _ : state) {
    hxc::String text("start");
    for (int64_t i = 0; i < words; ++i) {
      text.appendString(word);
    }
    benchmark::DoNotOptimize(text);
  }
  state.SetItemsProcessed(state.iterations() * words * 8);
}
BENCHMARK(BM_StringAppendString)->Apply(sizes);

void BM_U32StringAppend(benchmark::State& state) {
  std::u32string const word = U"w\u00F6rd_xy ";
  int64_t const words = state.range(0) / 8;
  for (auto _ : state) {
    std::u32string text = U"start";
    for (int64_t i = 0; i < words; ++i) {
      text.append(word);
    }
    benchmark::DoNotOptimize(text);
  }
  state.SetItemsProcessed(state.iterations() * words * 8);
}
BENCHMARK(BM_U32StringAppend)->Apply(sizes);

// ---- Substring search (needle at the very end) ----

void BM_StringFindSubstring(benchmark::State& state) {
  std::string bytes = sampleUTF8(static_cast<std::size_t>(state.range(0)));
  bytes += "\\label{needle}";
  hxc::String text(bytes);
  text.hint(hxc::String::RandomAccess);
  hxc::String const needle("\\label{needle}");
  for (auto _ : state) {
    benchmark::DoNotOptimize(text.findSubstring(needle));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StringFindSubstring)->Apply(sizes);

void BM_U32StringFind(benchmark::State& state) {
  std::u32string text = sampleUTF32(static_cast<std::size_t>(state.range(0)));
  text += U"\\label{needle}";
  std::u32string const needle = U"\\label{needle}";
  for (auto _ : state) {
    benchmark::DoNotOptimize(text.find(needle));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_U32StringFind)->Apply(sizes);

} // namespace
