/*
 * Tests the curl-based HTTP client against a scripted server on the local machine. PostForm
 * returns a pending result at once; the test then calls Poll until the shared state is done and
 * reads status, text and error from it. The server chooses its reply by path and can hold one
 * back, which lets tests fix the order of events. Further tests cover form encoding, the reply
 * size cap, failures, and destroying the client while a request is open.
 */
#include "platform/curl/curl_http.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "engine/log.h"
#include "support/free_port.h"
#include "support/scripted_server.h"

namespace {
using engine::FormFields;
using engine::HttpResult;
using engine::Pending;

using testing_support::FreePort;
using testing_support::ScriptedServer;

// The scripted loopback server with a form echo, a failing address and one
// that holds its reply until the test lets it go.
class LocalServer {
  public:
    std::string Url(const std::string& path) const { return server_.Base() + path; }
    bool WaitForHits(int n) { return server_.WaitForRequests(size_t(n)); }
    void Release() { server_.Release(); }
    std::string body() { return LastEcho().body; }
    std::string contentType() { return LastEcho().contentType; }

  private:
    // The path alone selects the reply. The third value on /hold keeps the answer back until
    // Release(). /exact and /over differ by one byte, to sit on either side of a cap of 1000.
    static ScriptedServer::Reply Answer(const ScriptedServer::Request& req) {
        if (req.path == "/echo") return {200, "<string>reply</string>"};
        if (req.path == "/fail") return {500, "broken"};
        if (req.path == "/hold") return {200, "late", true};
        if (req.path == "/exact") return {200, std::string(1000, 'k')};
        if (req.path == "/over") return {200, std::string(1001, 'k')};
        if (req.path == "/huge") return {200, std::string(3 * 1024 * 1024, 'k')};
        return {404, ""};
    }
    // Searches a copy of the request list from the newest entry back, so requests to other paths
    // do not disturb body() and contentType(). Without an echo request both are empty.
    ScriptedServer::Request LastEcho() {
        const auto all = server_.requests();
        for (auto it = all.rbegin(); it != all.rend(); ++it)
            if (it->path == "/echo") return *it;
        return {};
    }

    ScriptedServer server_{Answer};
};

// The frame loop's part: poll until the request is done or the budget is spent.
bool PollUntilDone(engine::IHttp& http, const Pending<HttpResult>& p) {
    // At most 1000 rounds with a 10 ms pause, so a reply that never comes fails the test after
    // roughly ten seconds instead of hanging it.
    for (int i = 0; i < 1000 && !p.state->done; ++i) {
        http.Poll();
        if (!p.state->done) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // False means the budget ran out. Callers assert on it, because the value has no meaning
    // before done is set.
    return p.state->done;
}

class CurlHttp : public ::testing::Test {
  protected:
    // Members are built from top to bottom and destroyed in reverse: the log already listens when
    // the client is created, and the client is gone before the server stops.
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
    // Names and values are both escaped. A blank becomes %20 and a plus sign %2B, so neither can
    // be mistaken for the other; "ż" is two bytes in UTF-8 and becomes %C5%BC. An empty value
    // still sends its name.
    EXPECT_EQ(server.body(),
              "nick=Ann%20%26%20Bob%3D1%2B1"
              "&language=za%C5%BC%C3%B3%C5%82%C4%87%20%E6%97%A5%E6%9C%AC"
              "&empty="
              "&user%20key=secret%2F%3F%23%25");
    EXPECT_EQ(server.contentType(), "application/x-www-form-urlencoded");
}

// Covers a successful and a failed request, as an error path could log the form too. Both values
// contain "SECRET", so one search finds either.
TEST_F(CurlHttp, FormValuesNeverReachTheLog) {
    auto ok =
        http->PostForm(server.Url("/echo"), {{"userKey", "K-SECRET-1"}, {"gameKey", "G-SECRET-2"}});
    auto bad = http->PostForm(server.Url("/fail"), {{"userKey", "K-SECRET-1"}});
    ASSERT_TRUE(PollUntilDone(*http, ok));
    ASSERT_TRUE(PollUntilDone(*http, bad));
    EXPECT_FALSE(log.Contains("SECRET")) << log.All();
}

TEST_F(CurlHttp, ServerErrorIsNotOk) {
    auto p = http->PostForm(server.Url("/fail"), {{"a", "b"}});
    ASSERT_TRUE(PollUntilDone(*http, p));
    // The exchange itself worked, yet status 500 makes the result not ok, and the error text is
    // built from the status.
    EXPECT_FALSE(p.state->value.ok);
    EXPECT_EQ(p.state->value.status, 500);
    EXPECT_EQ(p.state->value.error, "HTTP 500");
}

// A hostile server must not fill the memory, the preferences or the log: a
// reply over the cap is an error with no text, whatever its status.
TEST_F(CurlHttp, RepliesOverTheCapAreRefused) {
    auto small = curlhttp::CreateHttp({.caFile = "", .maxReplyBytes = 1000});
    struct Row {
        const char* name;
        engine::IHttp* client;
        const char* path;
        bool ok;
    };
    // 1000 bytes against a cap of 1000 pass and 1001 do not, so the cap is inclusive. The 3 MiB
    // reply goes to the fixture's client to show that a cap applies without being set.
    const Row rows[] = {
        {"exactly the cap", small.get(), "/exact", true},
        {"one byte over", small.get(), "/over", false},
        {"megabytes against the default cap", http.get(), "/huge", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto p = row.client->PostForm(server.Url(row.path), {{"a", "b"}});
        ASSERT_TRUE(PollUntilDone(*row.client, p));
        EXPECT_EQ(p.state->value.ok, row.ok);
        if (row.ok) {
            EXPECT_EQ(p.state->value.text.size(), 1000u);
        } else {
            // The text must be empty rather than cut off at the cap, so a caller cannot take part
            // of a reply for the whole.
            EXPECT_TRUE(p.state->value.text.empty());
            EXPECT_NE(p.state->value.error.find("larger than"), std::string::npos)
                << p.state->value.error;
        }
    }
}

TEST_F(CurlHttp, UnreachablePortGivesAnErrorText) {
    auto p =
        http->PostForm("http://127.0.0.1:" + std::to_string(FreePort()) + "/echo", {{"a", "b"}});
    ASSERT_TRUE(PollUntilDone(*http, p));
    EXPECT_FALSE(p.state->value.ok);
    // Only the presence of an error text is checked, not its wording.
    EXPECT_FALSE(p.state->value.error.empty());
}

TEST_F(CurlHttp, UnsupportedSchemeGivesAnErrorText) {
    // A file address must fail like any bad request, and no file content may come back as the
    // reply text.
    auto p = http->PostForm("file:///etc/passwd", {{"a", "b"}});
    ASSERT_TRUE(PollUntilDone(*http, p));
    EXPECT_FALSE(p.state->value.ok);
    EXPECT_FALSE(p.state->value.error.empty());
    EXPECT_TRUE(p.state->value.text.empty());
}

TEST_F(CurlHttp, CompletesOnlyInsidePoll) {
    auto p = http->PostForm(server.Url("/echo"), {{"a", "b"}});
    // Poll has not been called yet, so the request has to reach the server without it. Only
    // completion waits for Poll.
    ASSERT_TRUE(server.WaitForHits(1));
    // Give the reply every chance to arrive; it still must not complete by itself.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(p.state->done);
    ASSERT_TRUE(PollUntilDone(*http, p));
    EXPECT_TRUE(p.state->value.ok);
}

TEST_F(CurlHttp, SeveralRequestsInFlightEachGetTheirOwnReply) {
    // The held request stays open while a later one finishes, which shows that replies are matched
    // to their requests and not to the order of posting.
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
    // The pending result outlives the client and can still be read; it simply stays not done.
    http.reset();
    EXPECT_FALSE(p.state->done);
    server.Release();
}

TEST_F(CurlHttp, DestroyingTheClientRightAfterPostingIsSafe) {
    // There is no wait for the server here, so the client may be destroyed at any stage of the
    // request. Repeating it gives different timings a chance to occur.
    for (int i = 0; i < 20; ++i) {
        auto client = curlhttp::CreateHttp();
        auto p = client->PostForm(server.Url("/echo"), {{"i", std::to_string(i)}});
        client.reset();
        EXPECT_FALSE(p.state->done);
    }
}

}  // namespace
