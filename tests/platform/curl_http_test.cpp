#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/log.h"
#include "platform/curl/curl_http.h"

namespace {
using engine::FormFields;
using engine::HttpResult;
using engine::Pending;

// A small HTTP server on 127.0.0.1 with a form echo, a failing address and one
// that holds its reply until the test lets it go. Written on plain sockets so
// that the test needs no library of its own.
class LocalServer {
public:
    LocalServer() {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(listen_, 16);
        socklen_t len = sizeof addr;
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        ::pipe(stopPipe_);
        acceptor_ = std::thread([this] { AcceptLoop(); });
    }
    ~LocalServer() {
        Release();
        ::write(stopPipe_[1], "x", 1);
        acceptor_.join();
        for (auto& t : handlers_) t.join();
        ::close(listen_);
        ::close(stopPipe_[0]);
        ::close(stopPipe_[1]);
    }

    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    bool WaitForHits(int n) {
        std::unique_lock lock(m_);
        return cv_.wait_for(lock, std::chrono::seconds(10), [&] { return hits_ >= n; });
    }
    void Release() {
        {
            std::lock_guard lock(m_);
            released_ = true;
        }
        cv_.notify_all();
    }
    std::string body() {
        std::lock_guard lock(m_);
        return body_;
    }
    std::string contentType() {
        std::lock_guard lock(m_);
        return contentType_;
    }

private:
    void AcceptLoop() {
        for (;;) {
            pollfd fds[2] = {{listen_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) continue;
            if (fds[1].revents) return;
            int conn = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (conn >= 0) handlers_.emplace_back([this, conn] { Serve(conn); });
        }
    }

    static std::string Header(const std::string& head, std::string name) {
        std::string lower = head;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        size_t at = lower.find("\r\n" + name + ":");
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
        const size_t length = std::stoul("0" + Header(head, "Content-Length"));
        std::string body = data.substr(headEnd + 4);
        while (body.size() < length) {
            ssize_t n = ::recv(conn, buf, sizeof buf, 0);
            if (n <= 0) return (void)::close(conn);
            body.append(buf, size_t(n));
        }
        const std::string path = head.substr(head.find(' ') + 1, head.find(' ', head.find(' ') + 1) - head.find(' ') - 1);

        int status = 404;
        std::string reply;
        {
            std::unique_lock lock(m_);
            if (path == "/echo") {
                body_ = body;
                contentType_ = Header(head, "Content-Type");
                status = 200;
                reply = "<string>reply</string>";
            } else if (path == "/fail") {
                status = 500;
                reply = "broken";
            } else if (path == "/hold") {
                ++hits_;
                cv_.notify_all();
                cv_.wait(lock, [this] { return released_; });
                status = 200;
                reply = "late";
            }
            if (path != "/hold") ++hits_;
        }
        cv_.notify_all();
        const std::string response = "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " +
                                     std::to_string(reply.size()) + "\r\nConnection: close\r\n\r\n" + reply;
        ::send(conn, response.data(), response.size(), MSG_NOSIGNAL);
        ::close(conn);
    }

    int listen_ = -1;
    int port_ = 0;
    int stopPipe_[2] = {-1, -1};
    std::thread acceptor_;
    std::vector<std::thread> handlers_;  // touched by the acceptor only, until it is joined
    std::mutex m_;
    std::condition_variable cv_;
    std::string body_, contentType_;
    int hits_ = 0;
    bool released_ = false;
};

// A port that nothing listens on: bound, read and closed again.
int FreePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

// The frame loop's part: poll until the request is done or the budget is spent.
bool PollUntilDone(engine::IHttp& http, const Pending<HttpResult>& p) {
    for (int i = 0; i < 1000 && !p.state->done; ++i) {
        http.Poll();
        if (!p.state->done) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return p.state->done;
}

class CurlHttp : public ::testing::Test {
protected:
    engine::LogCapture log;
    LocalServer server;
    std::unique_ptr<engine::IHttp> http = curlhttp::CreateHttp();
};

TEST_F(CurlHttp, FieldsArriveInOrderAndEscaped) {
    const FormFields fields = {
        {"nick", "Ann & Bob=1+1"},
        {"language", "zażółć 日本"},
        {"empty", ""},
        {"user key", "secret/?#%"},
    };
    auto p = http->PostForm(server.Url("/echo"), fields);
    ASSERT_TRUE(PollUntilDone(*http, p));

    EXPECT_TRUE(p.state->value.ok) << p.state->value.error;
    EXPECT_EQ(p.state->value.status, 200);
    EXPECT_EQ(p.state->value.text, "<string>reply</string>");
    EXPECT_EQ(p.state->value.error, "");
    EXPECT_EQ(server.body(),
              "nick=Ann%20%26%20Bob%3D1%2B1"
              "&language=za%C5%BC%C3%B3%C5%82%C4%87%20%E6%97%A5%E6%9C%AC"
              "&empty="
              "&user%20key=secret%2F%3F%23%25");
    EXPECT_EQ(server.contentType(), "application/x-www-form-urlencoded");
}

TEST_F(CurlHttp, FormValuesNeverReachTheLog) {
    auto ok = http->PostForm(server.Url("/echo"), {{"userKey", "K-SECRET-1"}, {"gameKey", "G-SECRET-2"}});
    auto bad = http->PostForm(server.Url("/fail"), {{"userKey", "K-SECRET-1"}});
    ASSERT_TRUE(PollUntilDone(*http, ok));
    ASSERT_TRUE(PollUntilDone(*http, bad));
    EXPECT_FALSE(log.Contains("SECRET")) << log.All();
}

TEST_F(CurlHttp, ServerErrorIsNotOk) {
    auto p = http->PostForm(server.Url("/fail"), {{"a", "b"}});
    ASSERT_TRUE(PollUntilDone(*http, p));
    EXPECT_FALSE(p.state->value.ok);
    EXPECT_EQ(p.state->value.status, 500);
    EXPECT_EQ(p.state->value.error, "HTTP 500");
}

TEST_F(CurlHttp, UnreachablePortGivesAnErrorText) {
    auto p = http->PostForm("http://127.0.0.1:" + std::to_string(FreePort()) + "/echo", {{"a", "b"}});
    ASSERT_TRUE(PollUntilDone(*http, p));
    EXPECT_FALSE(p.state->value.ok);
    EXPECT_FALSE(p.state->value.error.empty());
}

TEST_F(CurlHttp, UnsupportedSchemeGivesAnErrorText) {
    auto p = http->PostForm("file:///etc/passwd", {{"a", "b"}});
    ASSERT_TRUE(PollUntilDone(*http, p));
    EXPECT_FALSE(p.state->value.ok);
    EXPECT_FALSE(p.state->value.error.empty());
    EXPECT_TRUE(p.state->value.text.empty());
}

TEST_F(CurlHttp, CompletesOnlyInsidePoll) {
    auto p = http->PostForm(server.Url("/echo"), {{"a", "b"}});
    ASSERT_TRUE(server.WaitForHits(1));
    // Give the reply every chance to arrive; it still must not complete by itself.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(p.state->done);
    ASSERT_TRUE(PollUntilDone(*http, p));
    EXPECT_TRUE(p.state->value.ok);
}

TEST_F(CurlHttp, SeveralRequestsInFlightEachGetTheirOwnReply) {
    auto held = http->PostForm(server.Url("/hold"), {});
    ASSERT_TRUE(server.WaitForHits(1));
    auto failed = http->PostForm(server.Url("/fail"), {});
    ASSERT_TRUE(PollUntilDone(*http, failed));
    EXPECT_FALSE(held.state->done) << "one reply must not complete another request";
    server.Release();
    ASSERT_TRUE(PollUntilDone(*http, held));
    EXPECT_EQ(held.state->value.text, "late");
    EXPECT_EQ(failed.state->value.error, "HTTP 500");
}

TEST_F(CurlHttp, DestroyingTheClientWithARequestInFlightIsSafe) {
    auto p = http->PostForm(server.Url("/hold"), {{"a", "b"}});
    ASSERT_TRUE(server.WaitForHits(1));
    http.reset();
    EXPECT_FALSE(p.state->done);
    server.Release();
}

TEST_F(CurlHttp, DestroyingTheClientRightAfterPostingIsSafe) {
    for (int i = 0; i < 20; ++i) {
        auto client = curlhttp::CreateHttp();
        auto p = client->PostForm(server.Url("/echo"), {{"i", std::to_string(i)}});
        client.reset();
        EXPECT_FALSE(p.state->done);
    }
}

}  // namespace
