/*
 * Pins down which nicknames, languages, groups, device fields and GUID strings the validators
 * accept, often with inputs on either side of a limit. Nicknames come from a table of named rows;
 * the other fields are checked one by one.
 */
#include "validation.h"

#include <gtest/gtest.h>

namespace {

TEST(Validation, Nicknames) {
    // Nicks outside ASCII are spelled as UTF-8 bytes. A literal is split where the next letter,
    // such as A, would be read as part of the hex escape.
    struct Row {
        const char* name;
        std::string nick;
        bool ok;
    } rows[] = {
        {"plain", "Ann", true},
        {"spaces_kept", " Ann ", true},
        {"one_char", "A", true},
        {"polish", "\xc5\x81ukasz", true},
        {"emoji_is_one_code_point", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\xf0\x9f\x90\xa6", true},
        {"33_code_points", std::string(33, 'a'), false},
        {"empty", "", false},
        {"only_spaces", "  ", false},
        {"only_no_break_space", "\xc2\xa0", false},
        {"tab", "a\tb", false},
        {"del", "a\x7f", false},
        {"c1_control", "a\xc2\x85", false},
        {"surrogate", "\xed\xa0\x80", false},
        {"truncated", "\xe5\xbd", false},
        {"beyond_unicode", "\xf4\x90\x80\x80", false},
        // Names that show blank in a public list, or turn what follows around.
        {"only_zero_width_space", "\xe2\x80\x8b", false},
        {"zero_width_and_spaces", " \xe2\x80\x8b \xe2\x80\x8c", false},
        {"only_word_joiner", "\xe2\x81\xa0", false},
        {"right_to_left_override", "Ann\xe2\x80\xae", false},
        {"left_to_right_embedding",
         "\xe2\x80\xaa"
         "Ann",
         false},
        {"first_strong_isolate", "A\xe2\x81\xa8nn", false},
        {"pop_directional_isolate", "Ann\xe2\x81\xa9", false},
        {"zero_width_joiner_inside_a_name", "A\xe2\x80\x8dnn", true},
    };
    for (const Row& row : rows) {
        // Names the row in a failure, since the nick itself may be invisible or not valid UTF-8.
        SCOPED_TRACE(row.name);
        EXPECT_EQ(scores::IsValidNick(row.nick), row.ok);
    }
}

TEST(Validation, OtherFields) {
    EXPECT_TRUE(scores::IsValidLanguage(""));
    EXPECT_TRUE(scores::IsValidLanguage("zh-Hans_CN"));
    EXPECT_FALSE(scores::IsValidLanguage("en.US"));
    EXPECT_FALSE(scores::IsValidLanguage(std::string(17, 'a')));
    EXPECT_TRUE(scores::IsValidGroup(std::string(64, 'g')));
    EXPECT_FALSE(scores::IsValidGroup(std::string(65, 'g')));
    EXPECT_FALSE(scores::IsValidGroup("a\nb"));
    EXPECT_TRUE(scores::IsValidDeviceField(std::string(128, 'd')));
    EXPECT_FALSE(scores::IsValidDeviceField(std::string(129, 'd')));
    // The explicit length keeps the zero byte and the b; without it the string would end after the
    // a.
    EXPECT_FALSE(scores::IsValidDeviceField(std::string("a\0b", 3)));
    EXPECT_TRUE(scores::IsGuidForm("4D586409-2F3E-4AC5-84B2-FC51831AD233", true));
    EXPECT_FALSE(scores::IsGuidForm("4d586409-2f3e-4ac5-84b2-fc51831ad233", true));
    EXPECT_TRUE(scores::IsGuidForm("4d586409-2f3e-4ac5-84b2-fc51831ad233", false));
    // Has the right length of 36, but the first hyphen has moved to the end, so only a check of
    // positions refuses it.
    EXPECT_FALSE(scores::IsGuidForm("4D5864092F3E-4AC5-84B2-FC51831AD233-", false));
    EXPECT_FALSE(scores::IsGuidForm("{4D586409-2F3E-4AC5-84B2-FC51831AD23}", false));
}

}  // namespace
