#pragma once
// The two store backends, for suites that run against both.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/pg_cluster.h"

namespace testsupport {

enum class Backend { kSqlite, kPostgres };

inline std::string BackendName(const ::testing::TestParamInfo<Backend>& info) {
    return info.param == Backend::kSqlite ? "Sqlite" : "Postgres";
}

// A temporary folder, removed with everything in it.
class TempDir {
  public:
    TempDir() {
        char tmpl[] = "/tmp/skarnel-scores-test-XXXXXX";
        path_ = mkdtemp(tmpl) ? tmpl : "";
    }
    ~TempDir() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// The address of a new, empty store of `backend`.
inline std::string FreshStoreUrl(Backend backend, const TempDir& dir) {
    if (backend == Backend::kSqlite) return "sqlite:" + dir.path() + "/scores.db";
    return PgCluster::Shared().NewDatabase();
}

}  // namespace testsupport
