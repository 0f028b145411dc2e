/*
 * Runs CheckNick over a table of nicknames and length limits and expects one exact verdict for
 * each. The limit counts code points, not bytes: twenty characters of three UTF-8 bytes each still
 * pass a limit of 20, and a four-byte emoji passes a limit of 1.
 */
#include "scores/NickRule.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using records::CheckNick;
using records::NickVerdict;

struct Case {
    const char* name;
    std::string nick;
    size_t max;
    NickVerdict want;
};

TEST(NickRule, JudgesEachForm) {
    // A nick made up of blanks or invisible characters is Blank, while spaces around visible text
    // are fine. One direction control is enough to refuse a nick that also has readable letters.
    const Case cases[] = {
        {"plain", "Hunter", 20, NickVerdict::Ok},
        {"cjk at the limit",
         "\u732b\u732b\u732b\u732b\u732b\u732b\u732b\u732b\u732b\u732b"
         "\u732b\u732b\u732b\u732b\u732b\u732b\u732b\u732b\u732b\u732b",
         20, NickVerdict::Ok},
        {"one past the limit", std::string(21, 'a'), 20, NickVerdict::TooLong},
        {"service length", std::string(32, 'a'), 32, NickVerdict::Ok},
        {"empty", "", 20, NickVerdict::Blank},
        {"spaces", "   ", 20, NickVerdict::Blank},
        {"only zero-width space", "\u200b", 20, NickVerdict::Blank},
        {"zero-width joiners and a BOM", "\u200d\u200c\ufeff", 20, NickVerdict::Blank},
        {"Hangul filler", "\u3164\u3164", 20, NickVerdict::Blank},
        {"inner spaces kept", " Ann Lee ", 20, NickVerdict::Ok},
        {"right-to-left override", "abc\u202e", 20, NickVerdict::BidiControl},
        {"isolate", "\u2066x\u2069", 20, NickVerdict::BidiControl},
        {"line break", "a\nb", 20, NickVerdict::Control},
        {"truncated sequence", "a\xe3\x81", 20, NickVerdict::InvalidUtf8},
        {"overlong slash", "\xc0\xaf", 20, NickVerdict::InvalidUtf8},
        {"surrogate", "\xed\xa0\x80", 20, NickVerdict::InvalidUtf8},
        {"emoji counts as one", "\U0001F986", 1, NickVerdict::Ok},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CheckNick(c.nick, c.max), c.want);
    }
}

TEST(NickRule, EveryVerdictHasAName) {
    // The list is written out by hand: a verdict added to the enum must be added here too, or its
    // missing name goes unnoticed.
    for (NickVerdict v :
         {NickVerdict::Ok, NickVerdict::Blank, NickVerdict::TooLong, NickVerdict::InvalidUtf8,
          NickVerdict::Control, NickVerdict::BidiControl}) {
        EXPECT_STRNE(records::NickVerdictName(v), "unknown");
    }
}

}  // namespace
