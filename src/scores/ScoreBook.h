#pragma once
// The score book's text: reading it and appending one play to it. Plain C++
// and JSON, no engine, so a fuzzer can drive it.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scores/WS_Score.h"

namespace score_book {

// The book as parsed, when it is one: a JSON object whose "scores" (if any) is
// a list of objects. Kept as parsed, so that rewriting it keeps every member
// and value exactly as it was, whether the game knows it or not. Otherwise
// nullopt, with why in `why`.
std::optional<records::Json> Parse(const std::string& text, std::string& why);

// The book with `play` appended: `current` extended when it is a book, else
// a new book holding `play` alone, with why the old one was not in `damage`.
// Text that is not valid UTF-8 is written with the bad bytes replaced. From
// a damaged book, the records that still read are carried into the new one
// before `play`; `carried` gets how many.
std::string Append(const std::optional<std::string>& current, const WS_Score& play,
                   std::string& damage, size_t* carried = nullptr);

// The book's records, read as records::ParseContent reads them, only faster.
// A book with a repeated root member ("scores" twice) is not a book.
std::optional<WS_Content> Read(const std::string& text, std::string& why);

// The records of a damaged book that still read on their own, in their order:
// each object in a root "scores" list (in every such list) that parses alone.
std::vector<records::Json> Salvage(std::string_view text);
WS_Content ReadableRecords(const std::string& text);

}  // namespace score_book
