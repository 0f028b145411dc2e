#pragma once
// The real scores service, skarnel-scores, started for a test on a free
// loopback port over a fresh SQLite store, and stopped with the test. When it
// cannot start, ok() is false and the test must fail.
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/free_port.h"
#include "support/temp_dir.h"

namespace testing_support {

class ScoresService {
  public:
    ScoresService() {
        for (int attempt = 0; attempt < 5 && !ok_; ++attempt) {
            port_ = FreePort();
            const std::string listen = "127.0.0.1:" + std::to_string(port_);
            const std::string db = "sqlite:" + dir_.File("scores.db");
            pid_ = ::fork();
            if (pid_ == 0) {
                const std::string log = dir_.File("service.log");
                FILE* f = std::freopen(log.c_str(), "a", stderr);
                (void)f;
                std::freopen(log.c_str(), "a", stdout);
                // No metrics listener: tests running side by side would
                // contend for its one fixed port.
                ::execl(SKARNEL_SCORES_BINARY, SKARNEL_SCORES_BINARY, "--listen", listen.c_str(),
                        "--db", db.c_str(), "--metrics-listen", "none",
                        static_cast<char*>(nullptr));
                ::_exit(127);
            }
            ok_ = pid_ > 0 && WaitUntilItAnswers();
            if (!ok_) Stop();
        }
    }
    ~ScoresService() { Stop(); }

    bool ok() const { return ok_; }
    std::string Base() const { return "http://127.0.0.1:" + std::to_string(port_); }
    const TempDir& dir() const { return dir_; }

  private:
    bool WaitUntilItAnswers() {
        for (int i = 0; i < 200; ++i) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return false;
            }
            int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in addr{};
            addr.sin_family = AF_INET;
            addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            addr.sin_port = htons(uint16_t(port_));
            const bool up = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
            ::close(fd);
            if (up) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return false;
    }
    void Stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }

    TempDir dir_;
    int port_ = 0;
    pid_t pid_ = -1;
    bool ok_ = false;
};

}  // namespace testing_support
