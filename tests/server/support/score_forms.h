#pragma once
// The AddScore form as the game sends it, for tests and benchmarks that post
// plays of their own.
#include <string>

#include "options.h"
#include "support/http_client.h"

namespace testsupport {

inline FormFields AddScoreFields(const std::string& key, const std::string& v1,
                                 const std::string& v2, const std::string& v3,
                                 const std::string& difficult = "EASY",
                                 const std::string& mode = "WAVES",
                                 const std::string& group1 = "") {
    return {{"gameKey", scores::kSkarnelGameKey},
            {"version", "1"},
            {"value1", v1},
            {"value2", v2},
            {"value3", v3},
            {"difficult", difficult},
            {"gameMode", mode},
            {"userKey", key},
            {"group1", group1},
            {"group2", ""},
            {"group3", ""}};
}

}  // namespace testsupport
