// libFuzzer target for the text the game reads from outside: the scores
// service's replies and the score book. Whatever the bytes, nothing crashes,
// and appending a play always leaves a readable book that ends with it.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "scores/BookScanner.h"
#include "scores/ScoreBook.h"
#include "scores/ServiceReply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    std::string error;
    if (auto reply = service_reply::ReadText(text, error)) {
        std::string why;
        records::ParseContent(*reply, &why);
    }
    service_reply::ReadContent(text, error);
    service_reply::ReasonOf(text);

    WS_Score play;
    play.value1 = 1250;
    play.userNick = text.substr(0, 16);  // possibly not UTF-8
    std::string damage, why;
    const std::optional<records::Json> before = score_book::Parse(text, why);
    const std::string after = score_book::Append(text, play, damage);
    std::optional<records::Json> book = score_book::Parse(after, why);
    if (!book) std::abort();
    const records::Json& list = (*book)["scores"];
    const size_t had = before && before->contains("scores") && (*before)["scores"].is_array()
                           ? (*before)["scores"].size()
                           : 0;
    // A damaged book carries the records that still read into the new one.
    const size_t carried = damage.empty() ? had : score_book::Salvage(text).size();
    if (list.size() != carried + 1) std::abort();
    if (records::ScoreFromJson(list.back()).value1 != 1250) std::abort();
    if (before.has_value() != damage.empty()) std::abort();

    // The fast reader agrees with the general one wherever it decides.
    book_scanner::Scan scan;
    WS_Content fast;
    const book_scanner::Result r = book_scanner::Read(text, scan, &fast);
    if (r != book_scanner::Result::Undecided) {
        // The general reader, with the book's own rule against a repeated member.
        std::optional<WS_Content> slow;
        if (std::optional<records::Json> doc = score_book::Parse(text, why))
            slow = records::ContentFromJson(*doc, &why);
        if ((r == book_scanner::Result::Book) != slow.has_value()) std::abort();
        if (slow) {
            if (slow->scores.size() != fast.scores.size()) std::abort();
            for (size_t i = 0; i < fast.scores.size(); ++i) {
                const WS_Score &a = fast.scores[i], &b = slow->scores[i];
                auto same = [](double x, double y) { return x == y || (x != x && y != y); };
                if (a.createdDate != b.createdDate || a.language != b.language ||
                    !same(a.value1, b.value1) || !same(a.value2, b.value2) ||
                    !same(a.value3, b.value3) || a.difficult != b.difficult ||
                    a.gameMode != b.gameMode || a.group1 != b.group1 || a.group2 != b.group2 ||
                    a.group3 != b.group3 || a.userNick != b.userNick || a.myScore != b.myScore)
                    std::abort();
            }
        }
    }
    return 0;
}
