/*
 * Creates and runs one private PostgreSQL server for the test program and hands out empty
 * databases in it. The first Shared call builds the cluster: the constructor runs initdb and then
 * pg_ctl through RunAsPostgres. NewDatabase then connects over the Unix socket to add a database.
 * A failed start leaves running_ false, so Shared throws on that call and on later ones.
 * SetDurable has an effect only before the first Shared call, because the flag is read while the
 * server's options are put together.
 */
#include "support/pg_cluster.h"

#include <fcntl.h>
#include <libpq-fe.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#ifndef PG_BIN_DIR
#define PG_BIN_DIR "/usr/lib/postgresql/15/bin"
#endif

namespace testsupport {
namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Makes the socket folder fit for the host parameter of a URL: /tmp/x becomes %2Ftmp%2Fx.
std::string Escape(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '/')
            out += "%2F";
        else
            out.push_back(c);
    }
    return out;
}

// Not deleted by StopShared, so a Shared call after it throws rather than starting a second
// cluster.
PgCluster* g_shared = nullptr;
bool g_durable = false;

}  // namespace

int RunAsPostgres(const std::vector<std::string>& args, bool quiet) {
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        if (geteuid() == 0) {
            passwd* pw = getpwnam("postgres");
            // The group goes first, because after setuid the process may no longer change it. The
            // child leaves by _exit so that it does not run the parent's exit handlers or flush
            // its copied buffers.
            if (!pw || setgid(pw->pw_gid) != 0 || setuid(pw->pw_uid) != 0) _exit(126);
        }
        if (quiet) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
        }
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal gives -1, as a failed fork does.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void PgCluster::SetDurable(bool durable) {
    g_durable = durable;
}

PgCluster& PgCluster::Shared() {
    if (!g_shared) g_shared = new PgCluster();
    if (!g_shared->running_)
        throw std::runtime_error("the PostgreSQL test cluster did not start: " + g_shared->why_);
    return *g_shared;
}

void PgCluster::StopShared() {
    if (g_shared) g_shared->Stop();
}

PgCluster::PgCluster() {
    char tmpl[] = "/tmp/skarnel-pg-XXXXXX";
    if (!mkdtemp(tmpl)) return;
    dir_ = tmpl;
    socketDir_ = dir_;
    // mkdtemp opens the folder to its creator only, so root must hand it over before initdb runs
    // as postgres.
    if (geteuid() == 0) {
        passwd* pw = getpwnam("postgres");
        if (!pw || chown(dir_.c_str(), pw->pw_uid, pw->pw_gid) != 0) {
            why_ = "no postgres user to run the cluster as";
            return;
        }
    }
    std::string data = dir_ + "/data";
    std::string log = dir_ + "/server.log";
    if (RunAsPostgres({PG_BIN_DIR "/initdb", "-D", data, "-A", "trust", "-U", "postgres", "-E",
                       "UTF8", "--locale=C", "--no-sync", "--no-instructions"}) != 0) {
        why_ = "initdb failed";
        return;
    }
    // No TCP: the socket in the temporary folder is the only way in.
    std::string opts = "-c listen_addresses='' -c unix_socket_directories=" + socketDir_ +
                       (g_durable ? "" : " -c fsync=off") +
                       " -c max_connections=200 -c shared_buffers=64MB";
    // With -w, pg_ctl returns once the server accepts connections or the 60 seconds are up, so
    // after a zero exit NewDatabase can connect at once.
    if (RunAsPostgres({PG_BIN_DIR "/pg_ctl", "-D", data, "-l", log, "-o", opts, "-w", "-t", "60",
                       "start"}) != 0) {
        why_ = "pg_ctl start failed:\n" + ReadFile(log);
        return;
    }
    running_ = true;
}

void PgCluster::Stop() {
    if (running_) {
        RunAsPostgres(
            {PG_BIN_DIR "/pg_ctl", "-D", dir_ + "/data", "-m", "immediate", "-w", "stop"});
        running_ = false;
    }
    // Also reached after a failed start, to remove a half-built folder. Clearing dir_ makes a
    // second Stop do nothing.
    if (!dir_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
        dir_.clear();
    }
}

std::string PgCluster::NewDatabase() {
    static std::atomic<int> counter{0};
    // Process 4711 gets t4711_0, then t4711_1. Lower-case letters, digits and underscores let the
    // name stand unquoted in SQL.
    std::string name = "t" + std::to_string(getpid()) + "_" + std::to_string(counter++);
    std::string admin = "postgresql://postgres@/postgres?host=" + Escape(socketDir_);
    Query(admin, "CREATE DATABASE " + name);
    return "postgresql://postgres@/" + name + "?host=" + Escape(socketDir_);
}

std::vector<std::string> PgCluster::Query(const std::string& url, const std::string& sql) {
    // Even a failed connection needs PQfinish, and the error text must be copied before that call
    // frees it.
    PGconn* c = PQconnectdb(url.c_str());
    if (PQstatus(c) != CONNECTION_OK) {
        std::string why = PQerrorMessage(c);
        PQfinish(c);
        throw std::runtime_error("cannot reach the test cluster: " + why);
    }
    PGresult* r = PQexec(c, sql.c_str());
    ExecStatusType st = PQresultStatus(r);
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
        std::string why = PQresultErrorMessage(r);
        PQclear(r);
        PQfinish(c);
        throw std::runtime_error("query failed: " + why);
    }
    std::vector<std::string> rows;
    // A NULL arrives as an empty string, and a statement without a result set gives no rows.
    for (int i = 0; i < PQntuples(r); ++i) rows.emplace_back(PQgetvalue(r, i, 0));
    PQclear(r);
    PQfinish(c);
    return rows;
}

}  // namespace testsupport
