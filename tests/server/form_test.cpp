/*
 * Runs the form and number parsers over tables of inputs, each row pairing a text with the result
 * it must give. A refused text is an empty optional, so a row can tell a parsed zero or an empty
 * form from a failure. The trace added for each row names it when a check fails.
 */
#include "form.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(ParseForm, Cases) {
    struct Row {
        const char* name;
        std::string body;
        bool ok;
        scores::Fields fields;
    } rows[] = {
        {"plain", "a=1&b=two", true, {{"a", "1"}, {"b", "two"}}},
        {"plus_and_escapes",
         "nick=Ann+%26+Bob%21&x=%e5%bd%b1",
         true,
         {{"nick", "Ann & Bob!"}, {"x", "\xe5\xbd\xb1"}}},
        {"empty_values_and_no_equals", "a=&b", true, {{"a", ""}, {"b", ""}}},
        {"stray_ampersands", "&a=1&&b=2&", true, {{"a", "1"}, {"b", "2"}}},
        {"empty_body", "", true, {}},
        {"equals_in_value", "a=b=c", true, {{"a", "b=c"}}},
        {"nul_byte_escaped", "a=%00", true, {{"a", std::string(1, '\0')}}},
        {"truncated_escape", "a=%4", false, {}},
        {"escape_at_end", "a=%", false, {}},
        {"bad_hex", "a=%zz", false, {}},
        {"duplicate", "a=1&a=2", false, {}},
        {"duplicate_after_decoding", "a=1&%61=2", false, {}},
        {"empty_name", "=1", false, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string why;
        std::optional<scores::Fields> got = scores::ParseForm(row.body, &why);
        // Fatal on a mismatch, since the next check would otherwise read an optional that holds
        // nothing.
        ASSERT_EQ(got.has_value(), row.ok);
        if (row.ok) {
            EXPECT_EQ(*got, row.fields);
        } else {
            EXPECT_FALSE(why.empty());
        }
    }
}

TEST(ParseNumber, Cases) {
    // A comma counts as the decimal sign, so "75,5" is 75.5, but only one separator is allowed:
    // "1,000.5" is refused rather than read as a thousand.
    struct Row {
        const char* text;
        std::optional<double> value;
    } rows[] = {
        {"1250", 1250},
        {"75.5", 75.5},
        {"75,5", 75.5},
        {"0", 0},
        {"1E+15", 1e15},
        {"1e-3", 0.001},
        {"2.5E3", 2500},
        {"75.5299987792969", 75.5299987792969},
        {".5", 0.5},
        {"5.", 5},
        {"007", 7},
        {"-1", std::nullopt},
        {"+1", std::nullopt},
        {"0x1A", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"1e", std::nullopt},
        {"1e+", std::nullopt},
        {"1,000.5", std::nullopt},
        {"1,2,3", std::nullopt},
        {"", std::nullopt},
        {".", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"1E+400", std::nullopt},
        {"1..2", std::nullopt},
        {"١٢", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(scores::ParseNumber(row.text), row.value);
    }
    // Sixty-five ones would still fit a double, at about 1.1e64, so this is refused for its length
    // and not for overflow.
    EXPECT_EQ(scores::ParseNumber(std::string(65, '1')), std::nullopt);
}

TEST(ParseInteger, Cases) {
    // Digits beyond the range are clamped, not refused. The lower end is -INT64_MAX, one above
    // INT64_MIN, so a result can be negated without overflow.
    struct Row {
        const char* text;
        std::optional<int64_t> value;
    } rows[] = {
        {"100", 100},
        {"-1", -1},
        {"0", 0},
        {"99999999999999999999999", INT64_MAX},
        {"-99999999999999999999999", -INT64_MAX},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"+3", std::nullopt},
        {"1.0", std::nullopt},
        {"1e2", std::nullopt},
        {" 7", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(scores::ParseInteger(row.text), row.value);
    }
}

}  // namespace
