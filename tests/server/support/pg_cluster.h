#pragma once
// A throw-away PostgreSQL cluster for this test program: initdb into a
// temporary folder (as the postgres user when we are root, since the server
// refuses to run as root), a Unix socket in that folder and no TCP at all.
// Started on first use, stopped and removed when the program ends. When it
// cannot start, the test that asked for it fails.
#include <string>
#include <vector>

namespace testsupport {

// Runs a PostgreSQL tool and returns its exit code, as the postgres user when
// we are root (the server refuses to run as root); `quiet` sends its output away.
int RunAsPostgres(const std::vector<std::string>& args, bool quiet = false);

class PgCluster {
  public:
    // The shared cluster, started on the first call. Throws
    // std::runtime_error (with the server's log) when it cannot start.
    static PgCluster& Shared();
    static void StopShared();
    // Before the first Shared(): keep fsync on (benchmarks), rather than
    // the tests' quicker fsync=off.
    static void SetDurable(bool durable);

    // A new empty database; its libpq URL.
    std::string NewDatabase();

    // Runs one statement in `database` and returns the first column of every
    // row, as text.
    std::vector<std::string> Query(const std::string& url, const std::string& sql);

    void Stop();

  private:
    PgCluster();
    std::string dir_;
    std::string socketDir_;
    std::string why_;
    bool running_ = false;
};

}  // namespace testsupport
