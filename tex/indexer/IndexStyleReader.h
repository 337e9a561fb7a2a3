// The reading of an index style file into an hxt::IndexerStyle, token by token as makeindex
// reads it: specifiers and their attributes may stand anywhere (several on a line, a string over
// several lines, "%" starting a comment wherever a specifier or an attribute could begin).
//
// A free function over plain values; no state survives a call.
#pragma once

#include <string_view>
#include <vector>

#include "tex/indexer/IndexError.h"
#include "tex/indexer/IndexerStyle.h"

namespace hxt {

// Reads the style file's text into the style and returns its problems as code-3 records, each
// with the number of the line its specifier stands on (lines counted from 1, every line). A
// specifier makeindex does not know is passed over with the rest of its line, without a record.
[[nodiscard]] std::vector<IndexError> readIndexStyle(std::u32string_view text, IndexerStyle& style);

} // namespace hxt
