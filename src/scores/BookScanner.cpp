/*
 * Checks a score book's JSON in one forward pass and copies its records out. Read clears the
 * outputs and runs Scan1, which walks the root object, hands the objects in "scores" to Record and
 * skips other values. Scan1 and Record share one Scanner, whose cursor steps back only to decode a
 * string with escapes. Bad syntax comes up as false and ends the scan; a structural fault is noted
 * and the scan goes on, so bad syntax further on still outranks it. What the scanner cannot settle
 * is thrown as Undecided, which Read turns into a result.
 */
#include "scores/BookScanner.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/number_text.h"

namespace book_scanner {
namespace {

// Skip calls itself once per nesting level, so this bounds the stack a hostile or broken text can
// use. A member's value starts at depth 1: 64 nested arrays pass if the innermost is empty, while
// any value inside that one is at 65 and throws.
constexpr int kMaxDepth = 64;

struct Undecided {};  // thrown inside the scanner only, caught in Read

class Scanner {
  public:
    // Keeps pointers into the caller's text, not a copy, so the text must outlive the scanner and
    // the views it gives out. No terminating NUL is needed.
    explicit Scanner(std::string_view t) : b_(t.data()), p_(t.data()), e_(t.data() + t.size()) {}

    const char* fail = nullptr;  // set on a syntax error

    void Ws() {
        while (p_ < e_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
    }
    // A NUL byte ends the text, as it does for the general JSON reader.
    bool AtEnd() const { return p_ == e_ || *p_ == '\0'; }
    // The end of the text reads as NUL, so callers can switch on the result without a bounds
    // check. No JSON value starts with NUL, so both cases end as errors.
    char Peek() const { return p_ < e_ ? *p_ : '\0'; }
    // Moves only on a match, so a caller can try one character after another.
    bool Eat(char c) {
        if (p_ < e_ && *p_ == c) {
            ++p_;
            return true;
        }
        return false;
    }
    size_t Offset() const { return size_t(p_ - b_); }
    // Returns false so that callers can fail with "return Error()". The first position is kept
    // when errors follow one another.
    bool Error() {
        if (!fail) fail = p_;
        return false;
    }

    // A string; decoded into out when given.
    bool String(std::string* out) {
        if (!Eat('"')) return Error();
        if (out) out->clear();
        // Each turn takes a run of plain ASCII in one piece, then deals with the byte that stopped
        // it: the closing quote, an escape, a multi-byte character or an error.
        for (;;) {
            const char* start = p_;
            while (p_ < e_ && *p_ != '"' && *p_ != '\\' &&
                   static_cast<unsigned char>(*p_) >= 0x20 &&
                   static_cast<unsigned char>(*p_) < 0x80)
                ++p_;
            if (out) out->append(start, p_);
            if (p_ >= e_) return Error();
            const unsigned char c = static_cast<unsigned char>(*p_);
            if (c == '"') {
                ++p_;
                return true;
            }
            // JSON does not allow raw control characters in a string; a line break has to be
            // written as an escape.
            if (c < 0x20) return Error();
            if (c == '\\') {
                if (!Escape(out)) return false;
                continue;
            }
            if (!Utf8(out)) return false;
        }
    }

    // A string as a view: into the text when it has no escapes, else decoded into scratch.
    bool View(std::string_view& view, std::string& scratch) {
        // The first pass only checks the string and finds its end. The cursor is then past the
        // closing quote, so the body is two bytes shorter than the distance moved: "value1" with
        // its quotes spans 8 bytes and gives a view of 6.
        const char* start = p_;
        if (!String(nullptr)) return false;
        const std::string_view raw(start + 1, size_t(p_ - start - 2));
        if (raw.find('\\') == std::string_view::npos) {
            view = raw;
            return true;
        }
        // Escapes are rare, so only a string that has one is read a second time. The view then
        // points into scratch and holds until scratch is next changed.
        p_ = start;
        if (!String(&scratch)) return false;
        view = scratch;
        return true;
    }

    // A whole number fills both i and d. One with a fraction or an exponent fills d alone: 1e2
    // gives d = 100, integer = false and i = 0.
    struct Number {
        bool integer = false;
        int64_t i = 0;
        double d = 0;
    };
    bool Num(Number& n) {
        const char* start = p_;
        Eat('-');
        // A leading zero stands alone, as JSON demands. For 012 the number ends after the 0, and
        // the caller then finds 1 where it needs a comma or a closing bracket.
        if (Eat('0')) {
        } else if (p_ < e_ && *p_ >= '1' && *p_ <= '9') {
            while (p_ < e_ && *p_ >= '0' && *p_ <= '9') ++p_;
        } else {
            return Error();
        }
        bool fraction = false;
        if (Eat('.')) {
            fraction = true;
            if (!Digits()) return Error();
        }
        if (p_ < e_ && (*p_ == 'e' || *p_ == 'E')) {
            fraction = true;
            ++p_;
            if (!Eat('+')) Eat('-');
            if (!Digits()) return Error();
        }
        n.integer = !fraction;
        if (n.integer) {
            // The grammar is already checked, so only the range can fail here: 9223372036854775807
            // fits, and one more throws.
            auto r = std::from_chars(start, p_, n.i);
            if (r.ec != std::errc()) throw Undecided{};  // beyond a 64-bit integer
            n.d = double(n.i);
        } else {
            if (!engine::ParseDouble(std::string_view(start, size_t(p_ - start)), n.d))
                throw Undecided{};
        }
        return true;
    }

    // Any value, checked and skipped.
    bool Skip(int depth) {
        // Thrown rather than reported as an error, since deep nesting is still valid JSON.
        if (depth > kMaxDepth) throw Undecided{};
        Ws();
        switch (Peek()) {
            case '"':
                return String(nullptr);
            case '{': {
                ++p_;
                Ws();
                // The empty object is settled before the loop. Inside it a comma must be followed
                // by another name, so {"a":1,} fails at the brace.
                if (Eat('}')) return true;
                for (;;) {
                    Ws();
                    if (!String(nullptr)) return false;
                    Ws();
                    if (!Eat(':')) return Error();
                    if (!Skip(depth + 1)) return false;
                    Ws();
                    if (Eat('}')) return true;
                    if (!Eat(',')) return Error();
                }
            }
            case '[': {
                ++p_;
                Ws();
                // As with objects, a closing bracket straight after a comma reaches Num through
                // Skip and is an error.
                if (Eat(']')) return true;
                for (;;) {
                    if (!Skip(depth + 1)) return false;
                    Ws();
                    if (Eat(']')) return true;
                    if (!Eat(',')) return Error();
                }
            }
            case 't':
                return Word("true");
            case 'f':
                return Word("false");
            case 'n':
                return Word("null");
            // Anything else has to be a number. Num reports the error for a stray character and
            // for the end of the text.
            default: {
                Number n;
                return Num(n);
            }
        }
    }

    // Compares just the letters of the word. In "trueX" the X is left for the caller, which fails
    // on it when it looks for a separator.
    bool Word(const char* w) {
        const size_t n = std::strlen(w);
        if (size_t(e_ - p_) < n || std::memcmp(p_, w, n) != 0) return Error();
        p_ += n;
        return true;
    }

  private:
    // False when there is no digit at all, which is how "1." and "1e" are refused.
    bool Digits() {
        const char* s = p_;
        while (p_ < e_ && *p_ >= '0' && *p_ <= '9') ++p_;
        return p_ > s;
    }
    // Reads four hex digits, or gives -1 if there are too few or one is not hex. Results reach at
    // most 0xFFFF, so -1 cannot be mistaken for a value.
    int Hex4() {
        if (e_ - p_ < 4) return -1;
        int v = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = *p_++;
            v <<= 4;
            if (c >= '0' && c <= '9')
                v |= c - '0';
            else if (c >= 'a' && c <= 'f')
                v |= c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                v |= c - 'A' + 10;
            else
                return -1;
        }
        return v;
    }
    // Encodes a code point as UTF-8, or does nothing when the string is only being checked. U+00E9
    // becomes 0xC3 0xA9: the top bits 3 go into the lead byte and the low six bits 0x29 into the
    // next.
    static void Put(std::string* out, uint32_t cp) {
        if (!out) return;
        if (cp < 0x80) {
            *out += char(cp);
        } else if (cp < 0x800) {
            *out += char(0xC0 | (cp >> 6));
            *out += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            *out += char(0xE0 | (cp >> 12));
            *out += char(0x80 | ((cp >> 6) & 0x3F));
            *out += char(0x80 | (cp & 0x3F));
        } else {
            *out += char(0xF0 | (cp >> 18));
            *out += char(0x80 | ((cp >> 12) & 0x3F));
            *out += char(0x80 | ((cp >> 6) & 0x3F));
            *out += char(0x80 | (cp & 0x3F));
        }
    }
    bool Escape(std::string* out) {
        ++p_;  // the backslash
        if (p_ >= e_) return Error();
        const char c = *p_++;
        switch (c) {
            case '"':
                Put(out, '"');
                return true;
            case '\\':
                Put(out, '\\');
                return true;
            case '/':
                Put(out, '/');
                return true;
            case 'b':
                Put(out, '\b');
                return true;
            case 'f':
                Put(out, '\f');
                return true;
            case 'n':
                Put(out, '\n');
                return true;
            case 'r':
                Put(out, '\r');
                return true;
            case 't':
                Put(out, '\t');
                return true;
            case 'u': {
                int cp = Hex4();
                if (cp < 0) return Error();
                if (cp >= 0xDC00 && cp <= 0xDFFF) return Error();  // a low surrogate alone
                // Characters past U+FFFF come as two escapes, and the first is valid only with its
                // partner right behind it. D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 =
                // 0x1F600.
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    if (!Eat('\\') || !Eat('u')) return Error();
                    const int lo = Hex4();
                    // This also catches the -1 of a malformed second escape.
                    if (lo < 0xDC00 || lo > 0xDFFF) return Error();
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                }
                Put(out, uint32_t(cp));
                return true;
            }
            default:
                return Error();
        }
    }
    // One multi-byte UTF-8 character, checked as strictly as JSON readers do.
    bool Utf8(std::string* out) {
        const auto* s = reinterpret_cast<const unsigned char*>(p_);
        const auto* end = reinterpret_cast<const unsigned char*>(e_);
        int len;
        // The lead byte sets the length and may narrow the second byte's range. 0xE0 and 0xF0
        // raise the low bound to shut out overlong forms, 0xED lowers the high one to shut out
        // surrogates, and 0xF4 does so to stop at U+10FFFF.
        unsigned char lo = 0x80, hi = 0xBF;
        if (s[0] >= 0xC2 && s[0] <= 0xDF)
            len = 2;
        else if (s[0] == 0xE0)
            len = 3, lo = 0xA0;
        else if (s[0] >= 0xE1 && s[0] <= 0xEC)
            len = 3;
        else if (s[0] == 0xED)
            len = 3, hi = 0x9F;
        else if (s[0] >= 0xEE && s[0] <= 0xEF)
            len = 3;
        else if (s[0] == 0xF0)
            len = 4, lo = 0x90;
        else if (s[0] >= 0xF1 && s[0] <= 0xF3)
            len = 4;
        else if (s[0] == 0xF4)
            len = 4, hi = 0x8F;
        else
            return Error();
        // Has to come before the bytes after the lead are read, as the text may end inside a
        // character.
        if (end - s < len) return Error();
        if (s[1] < lo || s[1] > hi) return Error();
        for (int k = 2; k < len; ++k)
            if (s[k] < 0x80 || s[k] > 0xBF) return Error();
        if (out) out->append(p_, size_t(len));
        p_ += len;
        return true;
    }

    // Start, cursor and one past the last byte of the text; the cursor stays between the other
    // two.
    const char* b_;
    const char* p_;
    const char* e_;
};

// One record's members, read as records::ScoreFromJson reads them: by name,
// a value of another kind leaves the field at its default.
bool Record(Scanner& s, WS_Score* out) {
    s.Ws();
    if (!s.Eat('{')) return s.Error();
    s.Ws();
    if (s.Eat('}')) return true;
    std::string keyScratch, textScratch;
    std::string_view key, text;
    for (;;) {
        s.Ws();
        if (!s.View(key, keyScratch)) return false;
        s.Ws();
        if (!s.Eat(':')) return s.Error();
        s.Ws();
        // At most one of these is set for a member and names where its value goes. An unknown
        // name, or a call without out, leaves them all null, and the value is only checked.
        std::string* textField = nullptr;
        double* number = nullptr;
        int64_t* ticks = nullptr;
        bool* flag = nullptr;
        if (out) {
            if (key == "createdDate")
                ticks = &out->createdDate;
            else if (key == "language")
                textField = &out->language;
            else if (key == "value1")
                number = &out->value1;
            else if (key == "value2")
                number = &out->value2;
            else if (key == "value3")
                number = &out->value3;
            else if (key == "difficult")
                textField = &out->difficult;
            else if (key == "gameMode")
                textField = &out->gameMode;
            else if (key == "group1")
                textField = &out->group1;
            else if (key == "group2")
                textField = &out->group2;
            else if (key == "group3")
                textField = &out->group3;
            else if (key == "userNick")
                textField = &out->userNick;
            else if (key == "myScore")
                flag = &out->myScore;
        }
        // The first byte tells the kind of the value, so a mismatch with the field is known before
        // anything is read.
        const char c = s.Peek();
        if (textField && c == '"') {
            if (!s.View(text, textScratch)) return false;
            textField->assign(text);
        } else if ((number || ticks) && (c == '-' || (c >= '0' && c <= '9'))) {
            Scanner::Number n;
            if (!s.Num(n)) return false;
            if (number) *number = n.d;
            // A tick count written as a float still names its moment; one out of range names none.
            if (ticks) {
                // The integer is taken directly because a double cannot hold every tick count
                // above 2^53. The bounds for a float lie just inside the 64-bit range, which keeps
                // the cast defined: 6.3e17 converts, 1e19 gives 0.
                if (n.integer)
                    *ticks = n.i;
                else
                    *ticks = n.d >= -9.2e18 && n.d <= 9.2e18 ? static_cast<int64_t>(n.d) : 0;
            }
        } else if (flag && (c == 't' || c == 'f')) {
            if (!s.Word(c == 't' ? "true" : "false")) return false;
            *flag = c == 't';
        } else {
            if (!s.Skip(1)) return false;
            // A repeated member counts as its last value, here one of another
            // kind: the field reads as its default.
            if (textField) textField->clear();
            // For example, "value1":5 followed by "value1":"x" ends as 0, and so does
            // "value1":null.
            if (number) *number = 0;
            if (ticks) *ticks = 0;
            if (flag) *flag = false;
        }
        s.Ws();
        if (s.Eat('}')) return true;
        if (!s.Eat(',')) return s.Error();
    }
}

Result Scan1(std::string_view text, Scan& scan, WS_Content* records) {
    Scanner s(text);
    auto syntax = [&] {
        scan.why = text.empty() ? "it is empty" : "it is not well-formed JSON";
        return Result::NotABook;
    };
    s.Ws();
    if (s.AtEnd()) return syntax();
    if (s.Peek() != '{') {
        // The whole value is still checked, so [1] is reported as not an object but [1 as not
        // well-formed.
        if (!s.Skip(0)) return syntax();
        s.Ws();
        if (!s.AtEnd()) return syntax();
        scan.why = "the document is not a JSON object";
        return Result::NotABook;
    }
    s.Eat('{');
    bool seenScores = false, scoresLast = false;
    std::string structure;  // why it is not a book, once the syntax is known to be fine
    std::string key;
    std::vector<std::string> otherKeys;  // the root's members besides "scores"
    s.Ws();
    if (!s.Eat('}')) {
        for (;;) {
            s.Ws();
            if (!s.String(&key)) return syntax();
            s.Ws();
            if (!s.Eat(':')) return syntax();
            s.Ws();
            // Cleared for each member, so it is true after the loop only if the last member was
            // the "scores" array.
            scoresLast = false;
            // Any member twice would be read as its last value alone, as the
            // general reader says: the book is damaged, whatever the name.
            if (key != "scores") {
                if (std::find(otherKeys.begin(), otherKeys.end(), key) != otherKeys.end()) {
                    if (structure.empty())
                        structure = "a member of the book appears more than once";
                } else {
                    otherKeys.push_back(key);
                }
            }
            if (key == "scores") {
                // Readers differ on which of two lists counts, and a rewrite
                // would keep one: the book is damaged, not quietly halved.
                if (seenScores) {
                    // The second list is checked for syntax but not read; count and appendAt stay
                    // those of the first.
                    if (!s.Skip(1)) return syntax();
                    if (structure.empty()) structure = "\"scores\" appears more than once";
                    scoresLast = false;
                    s.Ws();
                    if (s.Eat('}')) break;
                    if (!s.Eat(',')) return syntax();
                    continue;
                }
                seenScores = true;
                if (s.Peek() == '[') {
                    s.Eat('[');
                    s.Ws();
                    if (!s.Eat(']')) {
                        for (;;) {
                            s.Ws();
                            if (s.Peek() == '{') {
                                // Once a structural fault is known the records will be thrown
                                // away, so later ones are only checked. The pointer is done with
                                // before the next emplace_back can move the elements.
                                WS_Score* r = nullptr;
                                if (records && structure.empty())
                                    r = &records->scores.emplace_back();
                                if (!Record(s, r)) return syntax();
                                ++scan.count;
                            } else {
                                if (!s.Skip(1)) return syntax();
                                if (structure.empty())
                                    structure = "a record of \"scores\" is not an object";
                            }
                            s.Ws();
                            if (s.Peek() == ']') {
                                // Taken before the bracket is eaten, so it is the bracket's own
                                // offset: 13 in {"scores":[{}]}.
                                scan.appendAt = s.Offset();
                                s.Eat(']');
                                break;
                            }
                            if (!s.Eat(',')) return syntax();
                        }
                    } else {
                        // Here the bracket is already eaten, hence the step back: in {"scores":[]}
                        // the cursor is at 12 and appendAt is 11.
                        scan.appendAt = s.Offset() - 1;
                    }
                    scoresLast = true;
                } else if (s.Peek() == 'n') {
                    // A null list counts as a book without records, as does a missing one, but
                    // there is no array to splice into, so appendable stays false.
                    if (!s.Word("null")) return syntax();
                } else {
                    if (!s.Skip(1)) return syntax();
                    if (structure.empty()) structure = "\"scores\" is not an array";
                }
            } else if (!s.Skip(1)) {
                return syntax();
            }
            s.Ws();
            if (s.Eat('}')) break;
            if (!s.Eat(',')) return syntax();
        }
    }
    s.Ws();
    if (!s.AtEnd()) return syntax();
    // The offset of the NUL that ended the text, or the text's size if there was none.
    scan.end = s.Offset();
    if (!structure.empty()) {
        scan.why = structure;
        return Result::NotABook;
    }
    scan.appendable = scoresLast;
    return Result::Book;
}

}  // namespace

Result Read(std::string_view text, Scan& scan, WS_Content* records) {
    // Clears what an earlier call left, so a caller may reuse both objects.
    scan = Scan{};
    if (records) records->scores.clear();
    // A byte-order mark is legal before JSON for some readers and not others.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") return Result::Undecided;
    try {
        Result r = Scan1(text, scan, records);
        // Records are filled in place during the scan, so a failure can leave some behind; the
        // caller gets them all or none.
        if (r != Result::Book && records) records->scores.clear();
        return r;
    } catch (const Undecided&) {
        scan = Scan{};
        if (records) records->scores.clear();
        return Result::Undecided;
    }
}

}  // namespace book_scanner
