#pragma once
// A fast reader for the score book's JSON: one pass over the text, without
// building a document, that checks the text is a book and reads its records
// (by the same rules as records::ScoreFromJson). A 10,000-play book is read
// several times faster than through a general JSON document.
#include <cstddef>
#include <string>
#include <string_view>

#include "scores/WS_Score.h"

namespace book_scanner {

enum class Result {
    Book,       // a book: `records` filled when asked, `appendAt` known when `appendable`
    NotABook,   // the text is not a book; `why` says why
    Undecided,  // beyond what this reader handles (very deep nesting, a number out of
                // range, a repeated member): read it with the general parser instead
};

struct Scan {
    std::string why;
    // "scores" is the root's last member and an array: a record can be spliced
    // in before the byte at appendAt (its closing bracket).
    bool appendable = false;
    size_t appendAt = 0;
    size_t count = 0;  // records in "scores"
    size_t end = 0;    // where the text ends for a JSON reader (a NUL byte ends it early)
};

Result Read(std::string_view text, Scan& scan, WS_Content* records = nullptr);

}  // namespace book_scanner
