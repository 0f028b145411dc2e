/*
 * Answers loopback HTTP requests with what a test's script returns, one request to a connection.
 * An acceptor thread gives each connection a thread of its own, which reads the request, runs the
 * script, records the request and sends the reply. The record and the release flag share one mutex
 * and one condition variable, used both to announce requests and to free held replies. The script
 * runs outside that lock, perhaps on several threads at once, so state it shares needs its own
 * guard.
 */
#pragma once
// A small HTTP server on 127.0.0.1 for tests, on plain sockets: each request
// is answered by the test's script, which may also hold its reply back until
// released (a slow service) or never send one (a service that hangs).
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

class ScriptedServer {
  public:
    struct Request {
        std::string path;
        std::string contentType;
        std::string body;
    };
    struct Reply {
        int status = 200;
        std::string body;
        bool hold = false;  // wait for Release() before answering
    };
    using Script = std::function<Reply(const Request&)>;

    explicit ScriptedServer(Script script) : script_(std::move(script)) {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ok_ = ::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
              ::listen(listen_, 64) == 0;
        // The port was left at zero for the system to choose; this reads back the one it chose.
        socklen_t len = sizeof addr;
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        ok_ = ok_ && ::pipe(stopPipe_) == 0;
        // Started in the body because handlers_, m_ and cv_ are declared after acceptor_ and must
        // exist before the loop runs.
        acceptor_ = std::thread([this] { AcceptLoop(); });
    }
    // The order matters. Release() frees handlers that hold a reply, or joining them would wait
    // for ever; the byte in the pipe wakes the acceptor; it is joined before handlers_ is walked,
    // since it appends there; the descriptors close once no thread uses them.
    ~ScriptedServer() {
        Release();
        ::write(stopPipe_[1], "x", 1);
        acceptor_.join();
        for (auto& t : handlers_) t.join();
        ::close(listen_);
        ::close(stopPipe_[0]);
        ::close(stopPipe_[1]);
    }
    bool ok() const { return ok_; }
    std::string Base() const { return "http://127.0.0.1:" + std::to_string(port_); }

    std::vector<Request> requests() {
        std::lock_guard lock(m_);
        return requests_;
    }
    // Counts a request as soon as it is recorded, before its reply is sent, so held ones count.
    // Gives false after ten seconds.
    bool WaitForRequests(size_t n) {
        std::unique_lock lock(m_);
        return cv_.wait_for(lock, std::chrono::seconds(10), [&] { return requests_.size() >= n; });
    }
    // The flag stays set, so later replies marked hold go out at once.
    void Release() {
        {
            std::lock_guard lock(m_);
            released_ = true;
        }
        cv_.notify_all();
    }

  private:
    void AcceptLoop() {
        for (;;) {
            pollfd fds[2] = {{listen_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) continue;
            // Looked at before accepting, so a stop wins over a waiting connection.
            if (fds[1].revents) return;
            int conn = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (conn >= 0) handlers_.emplace_back([this, conn] { Serve(conn); });
        }
    }

    static std::string Header(const std::string& head, std::string name) {
        auto lower = [](std::string s) {
            std::transform(s.begin(), s.end(), s.begin(),
                           [](unsigned char c) { return char(std::tolower(c)); });
            return s;
        };
        const std::string l = lower(head);
        // The leading line break and the colon keep a name from matching inside a value or a
        // longer name. They are the 3 characters skipped below.
        size_t at = l.find("\r\n" + lower(name) + ":");
        if (at == std::string::npos) return {};
        at += name.size() + 3;
        while (at < head.size() && head[at] == ' ') ++at;
        return head.substr(at, head.find("\r\n", at) - at);
    }

    void Serve(int conn) {
        std::string data;
        char buf[4096];
        size_t headEnd;
        while ((headEnd = data.find("\r\n\r\n")) == std::string::npos) {
            ssize_t n = ::recv(conn, buf, sizeof buf, 0);
            if (n <= 0) return (void)::close(conn);
            data.append(buf, size_t(n));
        }
        const std::string head = data.substr(0, headEnd);
        // The added zero turns a missing header into 0, while "12" becomes "012" and still reads
        // as 12.
        const size_t length = std::stoul("0" + Header(head, "Content-Length"));
        Request req;
        req.body = data.substr(headEnd + 4);
        while (req.body.size() < length) {
            ssize_t n = ::recv(conn, buf, sizeof buf, 0);
            if (n <= 0) return (void)::close(conn);
            req.body.append(buf, size_t(n));
        }
        const size_t p1 = head.find(' '), p2 = head.find(' ', p1 + 1);
        // For "POST /a HTTP/1.1" the spaces are at 4 and 7, which gives "/a".
        req.path = head.substr(p1 + 1, p2 - p1 - 1);
        req.contentType = Header(head, "Content-Type");
        Reply reply = script_(req);
        {
            std::unique_lock lock(m_);
            requests_.push_back(req);
            cv_.notify_all();
            // Waiting lets go of the mutex, so other requests are still recorded meanwhile.
            if (reply.hold) cv_.wait(lock, [this] { return released_; });
        }
        const std::string response =
            "HTTP/1.1 " + std::to_string(reply.status) +
            " X\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: " +
            std::to_string(reply.body.size()) + "\r\nConnection: close\r\n\r\n" + reply.body;
        ::send(conn, response.data(), response.size(), MSG_NOSIGNAL);
        ::close(conn);
    }

    Script script_;
    int listen_ = -1;
    int port_ = 0;
    bool ok_ = false;
    int stopPipe_[2] = {-1, -1};
    std::thread acceptor_;
    std::vector<std::thread> handlers_;  // touched by the acceptor only, until it is joined
    std::mutex m_;
    std::condition_variable cv_;
    std::vector<Request> requests_;
    bool released_ = false;
};

}  // namespace testing_support
