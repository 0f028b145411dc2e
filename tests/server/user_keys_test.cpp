/*
 * Checks that new user keys are well formed and do not repeat, and that hashing ignores letter
 * case.
 */
#include "user_keys.h"

#include <gtest/gtest.h>

#include <set>

#include "validation.h"

namespace {

TEST(UserKeys, NewKeysAreUpperCaseGuidsAndDistinct) {
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        std::string key = scores::NewUserKey();
        ASSERT_TRUE(scores::IsGuidForm(key, true)) << key;
        EXPECT_TRUE(seen.insert(key).second);
    }
}

TEST(UserKeys, HashIsSha256OfTheUpperCaseKey) {
    // SHA-256 of "ABC" begins b5 d4 04 5c.
    scores::KeyHash h = scores::HashUserKey("abc");
    EXPECT_EQ(h, scores::HashUserKey("ABC"));
    const uint8_t expected[4] = {0xb5, 0xd4, 0x04, 0x5c};
    // Two equal hashes alone would not show which algorithm or letter case was used; the known
    // leading bytes do.
    EXPECT_EQ(std::vector<uint8_t>(h.begin(), h.begin() + 4),
              std::vector<uint8_t>(expected, expected + 4));
    EXPECT_NE(scores::HashUserKey("ABD"), h);
}

}  // namespace
