#pragma once
// The score book's text: reading it and appending one play to it. Plain C++
// and JSON, no engine, so a fuzzer can drive it.
#include <optional>
#include <string>

#include "scores/WS_Score.h"

namespace score_book {

// The book as parsed, when it is one: a JSON object whose "scores" (if any) is
// a list of objects. Kept as parsed, so that rewriting it keeps every member
// and value exactly as it was, whether the game knows it or not. Otherwise
// nullopt, with why in `why`.
std::optional<records::Json> Parse(const std::string& text, std::string& why);

// The book with `play` appended: `current` extended when it is a book, else
// a new book holding `play` alone, with why the old one was not in `damage`.
// Text that is not valid UTF-8 is written with the bad bytes replaced.
std::string Append(const std::optional<std::string>& current, const WS_Score& play,
                   std::string& damage);

// The book's records, read as records::ParseContent reads them, only faster.
std::optional<WS_Content> Read(const std::string& text, std::string& why);

}  // namespace score_book
