#pragma once
// Several copies of the game at once on one folder: each copy is a child
// process running `copy(c)` with its log silenced. Call it inside
// ASSERT_NO_FATAL_FAILURE so that a copy that cannot start stops the test.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string_view>
#include <vector>

#include "engine/log.h"

namespace testing_support {

inline void RunCopiesAtOnce(int copies, const std::function<void(int)>& copy) {
    std::vector<pid_t> children;
    for (int c = 0; c < copies; ++c) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            engine::Log::SetSink([](engine::LogLevel, std::string_view) {});
            copy(c);
            ::_exit(0);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
}

}  // namespace testing_support
