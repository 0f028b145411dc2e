/*
 * Runs a table of host strings through engine::IsLoopbackHost and compares each answer with the
 * expected one.
 */
#include "engine/http.h"

#include <gtest/gtest.h>

namespace {

TEST(LoopbackHost, OnlyHostsThatCannotLeaveThisMachine) {
    struct Row {
        const char* host;
        bool loopback;
    };
    // The refused rows include near misses: a name that merely begins with 127 or localhost is not
    // loopback, nor is an empty host or an empty pair of brackets.
    const Row rows[] = {
        {"localhost", true},
        {"LocalHost", true},
        {"127.0.0.1", true},
        {"127.255.0.9", true},
        {"[::1]", true},
        {"::1", true},
        {"[0:0:0:0:0:0:0:1]", true},
        {"128.0.0.1", false},
        {"10.0.0.1", false},
        {"127.example.org", false},
        {"127.0.0.1.example.org", false},
        {"localhost.example.org", false},
        {"[::2]", false},
        {"", false},
        {"[]", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.host);
        EXPECT_EQ(engine::IsLoopbackHost(row.host), row.loopback);
    }
}

}  // namespace
