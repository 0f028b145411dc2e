/*
 * Checks how score records become JSON text and come back: Dump writes a content, and ParseContent
 * reads it or returns nothing with a reason. The reader is expected to be lenient about single
 * members and strict about the shape around them.
 */
#include "scores/WS_Score.h"

#include <gtest/gtest.h>

namespace {

TEST(WS_ScoreTest, JsonRoundTripKeepsEveryFieldAndTheMemberOrder) {
    WS_Score s{637000000000000000, "PL", 1250, 75.5299987792969, 3, "HARD", "WAVES", "a", "b", "c",
               "Tom & Jerry",      true};
    WS_Content c{{s, WS_Score{}}};
    std::string text = records::Dump(c);
    // Searching backwards from position 0 can match nowhere but at the start, so 0 means the text
    // begins with this prefix. A whole double keeps its point: 1250 is written as 1250.0.
    EXPECT_EQ(text.rfind("{\"scores\":[{\"createdDate\":637000000000000000,\"language\":\"PL\","
                         "\"value1\":1250.0,",
                         0),
              0u)
        << text;
    auto back = records::ParseContent(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, c);
}

TEST(WS_ScoreTest, MissingOrMistypedMembersReadAsDefaultsAndUnknownOnesAreIgnored) {
    // Kinds are not converted: the quoted 1234 leaves value1 at 0 and the number 1 leaves myScore
    // false, but 5.0 still gives createdDate 5.
    auto c = records::ParseContent(
        R"({"scores":[{"value1":"1234","userNick":7,"value2":12.5,"extra":{"x":1},"myScore":1,"createdDate":5.0}]})");
    ASSERT_TRUE(c);
    ASSERT_EQ(c->scores.size(), 1u);
    const WS_Score& s = c->scores[0];
    EXPECT_EQ(s.value1, 0);
    EXPECT_EQ(s.value2, 12.5);
    EXPECT_EQ(s.userNick, "");
    EXPECT_FALSE(s.myScore);
    EXPECT_EQ(s.createdDate, 5);
}

TEST(WS_ScoreTest, WhatIsNotAContentIsRefusedWithAReason) {
    struct Row {
        const char* name;
        const char* text;
        bool ok;
    };
    const Row rows[] = {
        {"empty", "", false},
        {"truncated", R"({"scores":[{"value1":1)", false},
        {"array root", "[]", false},
        {"scores not array", R"({"scores":{}})", false},
        {"record not object", R"({"scores":[1]})", false},
        {"no scores member", R"({})", true},
        {"null scores", R"({"scores":null})", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string why;
        auto c = records::ParseContent(row.text, &why);
        EXPECT_EQ(c.has_value(), row.ok);
        if (!row.ok) {
            EXPECT_FALSE(why.empty());
        }
    }
}

TEST(WS_ScoreTest, InvalidUtf8IsReplacedNotThrown) {
    WS_Content c{{WS_Score{}}};
    // Three letters and two bytes that cannot occur in UTF-8. What replaces them is left open, so
    // the check covers just the letters.
    c.scores[0].userNick = std::string("Ann\xff\xfe", 5);
    std::string text;
    EXPECT_NO_THROW(text = records::Dump(c));
    auto back = records::ParseContent(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->scores[0].userNick.substr(0, 3), "Ann");
}

}  // namespace
