/*
 * Pulls the text out of a reply in one forward pass, without building a tree. ReadStringElement
 * makes a Reader for a single call, and Document drives it in a fixed order: skip what may precede
 * the root, read the start tag, gather the text, then check that only skippable markup follows.
 * The helpers share one cursor, p_, and on success leave it just past what they consumed. A
 * failing step leaves its reason in why_, which Fail wraps into the caller's message. Parsing
 * stops at the first failure, so half-read text never reaches the caller.
 */
#include "scores/ReplyXml.h"

#include <cstdint>

namespace reply_xml {
namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Bytes from 0x80 up all count, so names in other alphabets pass as UTF-8 without being decoded.
// The cast matters: where char is signed, such bytes are negative and the comparison would miss
// them.
bool IsNameChar(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           (c >= '0' && c <= '9') || c == '_' || c == ':' || c == '-' || c == '.';
}

// Expects a code point already checked by Reference: at most 0x10FFFF and no surrogate. For
// example 233 (0xE9) takes the two-byte branch: 0xE9 >> 6 is 3, giving 0xC3, and the low six bits,
// 0x29, give 0xA9.
void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

class Reader {
  public:
    explicit Reader(std::string_view t) : t_(t) {}

    std::optional<std::string> Document(std::string& error) {
        // A UTF-8 byte order mark is skipped only at the very start; anywhere else its bytes count
        // as text.
        if (t_.substr(0, 3) == "\xEF\xBB\xBF") p_ = 3;
        if (!Misc()) return Fail(error);
        if (!StartsWith("<") || StartsWith("</")) return Root(error);
        ++p_;
        const size_t nameStart = p_;
        while (p_ < t_.size() && IsNameChar(t_[p_])) ++p_;
        if (t_.substr(nameStart, p_ - nameStart) != "string") return Root(error);
        bool empty = false;
        if (!Attributes(empty)) return Fail(error);
        std::string text;
        // A root closed by "/>" has no end tag to look for, so Content is skipped and the result
        // is an empty string, not nullopt. Content fills in `error` itself, hence no Fail here.
        if (!empty && !Content(text, error)) return std::nullopt;
        if (!Misc()) return Fail(error);
        if (p_ != t_.size()) {
            if (StartsWith("<")) return Root(error);  // a second root
            why_ = "text after the root element";
            return Fail(error);
        }
        return text;
    }

  private:
    std::optional<std::string> Fail(std::string& error) {
        error = "the reply is not well-formed XML (" + why_ + ")";
        return std::nullopt;
    }
    std::optional<std::string> Root(std::string& error) {
        // Something other than markup where the root belongs is no XML at all.
        if (p_ < t_.size() && t_[p_] != '<') {
            why_ = "text where the root element belongs";
            return Fail(error);
        }
        error = "the reply's root element is not \"string\"";
        return std::nullopt;
    }

    // p_ may equal the text's size, where substr gives an empty view and the answer is false. It
    // must never go beyond, because substr would throw.
    bool StartsWith(std::string_view s) const { return t_.substr(p_, s.size()) == s; }

    // Skips to just past `end`; false when the document ends first.
    bool SkipPast(std::string_view end, const char* what) {
        size_t at = t_.find(end, p_);
        if (at == std::string_view::npos) {
            why_ = std::string(what) + " not closed";
            return false;
        }
        p_ = at + end.size();
        return true;
    }

    // White space, comments and processing instructions, outside the root.
    bool Misc() {
        for (;;) {
            while (p_ < t_.size() && IsSpace(t_[p_])) ++p_;
            if (StartsWith("<!--")) {
                if (!SkipPast("-->", "a comment")) return false;
            } else if (StartsWith("<?")) {
                if (!SkipPast("?>", "a processing instruction")) return false;
            } else if (StartsWith("<!")) {
                // Tested after "<!--", since a comment begins with "<!" too.
                why_ = "a document type declaration";
                return false;
            } else {
                return true;
            }
        }
    }

    // The root's attributes, read and dropped, up to '>' or "/>".
    bool Attributes(bool& empty) {
        for (;;) {
            const size_t before = p_;
            while (p_ < t_.size() && IsSpace(t_[p_])) ++p_;
            if (StartsWith("/>")) {
                p_ += 2;
                empty = true;
                return true;
            }
            if (StartsWith(">")) {
                ++p_;
                return true;
            }
            const size_t name = p_;
            while (p_ < t_.size() && IsNameChar(t_[p_])) ++p_;
            // Fails when no name stands here, or when no white space came before it. So a="1"b="2"
            // is refused at b: the cursor has not moved since the first value's closing quote.
            if (p_ == name || before == name) {
                why_ = "a bad start tag";
                return false;
            }
            while (p_ < t_.size() && IsSpace(t_[p_])) ++p_;
            if (!StartsWith("=")) {
                why_ = "an attribute without a value";
                return false;
            }
            ++p_;
            while (p_ < t_.size() && IsSpace(t_[p_])) ++p_;
            if (p_ >= t_.size() || (t_[p_] != '"' && t_[p_] != '\'')) {
                why_ = "an attribute value without quotes";
                return false;
            }
            const char quote = t_[p_++];
            const size_t close = t_.find(quote, p_);
            // The value ends at the same kind of quote that opened it, so the other kind may
            // appear inside. A raw '<' is not allowed in a value.
            if (close == std::string_view::npos ||
                t_.substr(p_, close - p_).find('<') != std::string_view::npos) {
                why_ = "a bad attribute value";
                return false;
            }
            p_ = close + 1;
        }
    }

    // Line ends become '\n', as XML's end-of-line handling asks.
    static void AppendText(std::string& out, std::string_view s) {
        // "a\r\nb\rc" comes out as "a\nb\nc". A pair is never split between two calls, because the
        // runs passed in are broken only by markup or a reference.
        for (size_t i = 0; i < s.size(); ++i) {
            if (s[i] == '\r') {
                out += '\n';
                if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
            } else {
                out += s[i];
            }
        }
    }

    // Called with p_ on the '&'; appends the one character meant and moves past the ';'. The
    // character bypasses AppendText, so a carriage return written as a reference stays one.
    bool Reference(std::string& out) {
        const size_t semi = t_.find(';', p_);
        // The distance limit keeps a stray '&' from pairing with a ';' far off in the text. The
        // longest hexadecimal form needed, #x10FFFF, puts the ';' 9 places after the '&', well
        // within 12.
        if (semi == std::string_view::npos || semi - p_ > 12) {
            why_ = "a bare '&'";
            return false;
        }
        const std::string_view ref = t_.substr(p_ + 1, semi - p_ - 1);
        p_ = semi + 1;
        static constexpr struct {
            std::string_view name;
            char c;
        } kNamed[] = {{"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
        for (const auto& n : kNamed)
            if (ref == n.name) {
                out += n.c;
                return true;
            }
        if (ref.size() < 2 || ref[0] != '#') {
            why_ = "an unknown entity";
            return false;
        }
        const bool hex = ref[1] == 'x';
        const std::string_view digits = ref.substr(hex ? 2 : 1);
        uint32_t cp = 0;
        for (char c : digits) {
            int d = c >= '0' && c <= '9'          ? c - '0'
                    : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                  : -1;
            // Checking cp before each multiplication keeps it within 32 bits: at most 0x10FFFF
            // times 16 plus 15. A value that passes the limit on its last digit is caught after
            // the loop.
            if (d < 0 || cp > 0x10FFFF) {
                why_ = "a bad character reference";
                return false;
            }
            cp = cp * (hex ? 16 : 10) + uint32_t(d);
        }
        // No digits at all, zero, and the surrogate range, which has no valid UTF-8 form, are
        // refused as well.
        if (digits.empty() || cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            why_ = "a bad character reference";
            return false;
        }
        AppendUtf8(out, cp);
        return true;
    }

    // Gathers text up to the root's end tag, one run at a time: plain text to the next '<' or '&',
    // then whatever that character opens. Comments and processing instructions add nothing, so the
    // text on either side of them joins up.
    bool Content(std::string& text, std::string& error) {
        for (;;) {
            const size_t next = t_.find_first_of("<&", p_);
            if (next == std::string_view::npos) {
                why_ = "the \"string\" element is not closed";
                return bool(Fail(error));
            }
            AppendText(text, t_.substr(p_, next - p_));
            p_ = next;
            if (t_[p_] == '&') {
                if (!Reference(text)) return bool(Fail(error));
            } else if (StartsWith("<![CDATA[")) {
                // Inside CDATA '&' and '<' are plain characters, so the section is copied without
                // Reference; only its line ends are changed.
                p_ += 9;
                const size_t end = t_.find("]]>", p_);
                if (end == std::string_view::npos) {
                    why_ = "a CDATA section not closed";
                    return bool(Fail(error));
                }
                AppendText(text, t_.substr(p_, end - p_));
                p_ = end + 3;
            } else if (StartsWith("<!--")) {
                if (!SkipPast("-->", "a comment")) return bool(Fail(error));
            } else if (StartsWith("<?")) {
                if (!SkipPast("?>", "a processing instruction")) return bool(Fail(error));
            } else if (StartsWith("</")) {
                p_ += 2;
                if (!StartsWith("string")) {
                    why_ = "a mismatched end tag";
                    return bool(Fail(error));
                }
                p_ += 6;
                while (p_ < t_.size() && IsSpace(t_[p_])) ++p_;
                // Only white space may stand between the name and '>', which also refuses longer
                // names that merely begin with "string".
                if (!StartsWith(">")) {
                    why_ = "a mismatched end tag";
                    return bool(Fail(error));
                }
                ++p_;
                return true;
            } else {
                error = "the reply's \"string\" element holds markup, not text";
                return false;
            }
        }
    }

    // A view, not a copy: the body must outlive the Reader. The text handed back is a string of
    // its own.
    std::string_view t_;
    size_t p_ = 0;
    std::string why_;
};

}  // namespace

std::optional<std::string> ReadStringElement(std::string_view body, std::string& error) {
    return Reader(body).Document(error);
}

}  // namespace reply_xml
