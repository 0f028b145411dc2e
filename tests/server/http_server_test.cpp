// The HTTP layer: limits, timeouts, keep-alive, many connections at once,
// graceful stop and TLS.
#include "http_server.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <atomic>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <thread>

#include "support/test_service.h"

namespace {

using namespace testsupport;
using namespace std::chrono_literals;

// Runs the server on loopback and checks what comes back, byte for byte where a client library
// would hide the detail. Most tests build a TestService from ServerOptions, talk to its port
// through RawExchange, RawSocket or Beast streams, then check the status and sometimes the stored
// plays; the connection cap and the log address are tested as plain functions. Replies go through
// StatusOf, which gives 0 for text that does not open with an HTTP/1.1 status line, so silence and
// non-HTTP bytes both compare as 0. Tests about timing rely on gaps between timeouts, so change
// those numbers together.
int StatusOf(const std::string& raw) {
    if (raw.rfind("HTTP/1.1 ", 0) != 0) return 0;
    return std::stoi(raw.substr(9, 3));
}

TEST(HttpServer, LimitsAndMalformedRequests) {
    scores::ServerOptions o = TestService::QuietServer();
    // Short enough that the two rows that stop midway earn their 408 well inside the 3s given to
    // each exchange.
    o.readTimeout = 300ms;
    o.idleTimeout = 600ms;
    TestService svc(Backend::kSqlite, NoLimits(), o);
    // 17 * 1024 is 17408 bytes, just over 16k. In hex that is 4400, the chunk size written out in
    // the chunked row, so changing this length means changing that text too.
    std::string big(17 * 1024, 'a');
    struct Row {
        const char* name;
        std::string raw;
        int status;
    } rows[] = {
        {"body_over_16k",
         "POST /Services/Score.asmx/AddScore HTTP/1.1\r\nHost: x\r\nContent-Type: "
         "application/x-www-form-urlencoded\r\n"
         "Content-Length: " +
             std::to_string(big.size()) + "\r\n\r\n" + big,
         413},
        {"chunked_body_over_16k",
         "POST /Services/Score.asmx/AddScore HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: "
         "chunked\r\n\r\n4400\r\n" +
             big + "\r\n0\r\n\r\n",
         413},
        {"headers_over_8k",
         "GET /healthz HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(9000, 'h') + "\r\n\r\n", 431},
        {"not_http", "HELLO THERE\r\n\r\n", 400},
        {"bad_header_line", "GET /healthz HTTP/1.1\r\nno colon here\r\n\r\n", 400},
        {"slow_client_stops_mid_headers", "GET /healthz HTTP/1.1\r\nHost: x\r\n", 408},
        {"slow_client_stops_mid_body",
         "POST /Services/Score.asmx/AddScore HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\nabc",
         408},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string reply = RawExchange(svc.port(), row.raw, 3s);
        EXPECT_EQ(StatusOf(reply), row.status) << reply.substr(0, 200);
        // Even a refusal made before any handler could run must carry the XML string element that
        // callers parse.
        EXPECT_NE(reply.find("<string>"), std::string::npos);
    }
    // A connection that never starts a request is closed without a word.
    auto start = std::chrono::steady_clock::now();
    // An empty reply, not a 408: with no request begun there is nothing to answer.
    EXPECT_EQ(RawExchange(svc.port(), "", 5s), "");
    // The bound lies under the 5s given to the exchange, so passing it means the server hung up,
    // not that the client's wait ran out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    // The server is still well after all that.
    EXPECT_EQ(Request(svc.port(), "GET", "/healthz", "", "").status, 200);
}

TEST(HttpServer, KeepAliveServesManyRequestsOnOneConnection) {
    TestService svc(Backend::kSqlite);
    std::string one = "GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n";
    std::string last = "GET /healthz HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    // All three requests go out together, so the server must keep the bytes it has read past the
    // end of one request and use them for the next. Only the last asks for close, which lets the
    // server end the connection after the third answer.
    std::string reply = RawExchange(svc.port(), one + one + last, 3s);
    size_t count = 0;
    // Counts status lines. The search resumes one character past each hit, otherwise it would find
    // the same one for ever.
    for (size_t p = reply.find("HTTP/1.1 200"); p != std::string::npos;
         p = reply.find("HTTP/1.1 200", p + 1))
        ++count;
    EXPECT_EQ(count, 3u);
}

// The parameter is the storage backend, so the same load runs against each one listed in the
// instantiation below.
class ConcurrencyTest : public ::testing::TestWithParam<Backend> {};

// 64 clients adding plays at once, each on its own keep-alive connection:
// every play answered 200 is stored, none twice.
TEST_P(ConcurrencyTest, SixtyFourConnectionsLoseNoPlay) {
    scores::ServerOptions o = TestService::QuietServer();
    // Fewer threads than the 64 clients, so connections have to share them.
    o.threads = 8;
    // The registrations' connections may still be closing as the 64 open.
    o.maxConnectionsPerAddress = 128;
    TestService svc(GetParam(), NoLimits(), o);
    constexpr int kClients = 64;
    constexpr int kPlaysEach = 8;
    std::vector<std::string> keys;
    // Users are created one after another before any client thread starts; from then on the
    // threads only read this vector, so it needs no lock.
    for (int i = 0; i < kClients; ++i) keys.push_back(svc.CreateUser("P" + std::to_string(i)));
    std::atomic<int> ok{0}, failed{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
        // The client number is captured by value because the loop goes on changing it. Everything
        // else is captured by reference, which holds only because the threads are joined before
        // those locals go away.
        clients.emplace_back([&, c] {
            namespace beast = boost::beast;
            namespace http = beast::http;
            boost::asio::io_context ioc;
            beast::tcp_stream stream(ioc);
            try {
                stream.connect({boost::asio::ip::make_address("127.0.0.1"), svc.port()});
                for (int i = 0; i < kPlaysEach; ++i) {
                    http::request<http::string_body> req(http::verb::post,
                                                         "/Services/Score.asmx/AddScore", 11);
                    req.set(http::field::host, "x");
                    req.set(http::field::content_type, "application/x-www-form-urlencoded");
                    // Gives each play its own value: client 3's play 2 sends 3002. As the play
                    // number stays below 1000, no two clients can overlap, and the distinct count
                    // at the end depends on that.
                    req.body() =
                        EncodeForm(AddScoreFields(keys[c], std::to_string(c * 1000 + i), "1", "1"));
                    // Sets Content-Length from the body, so it must come after the body is filled
                    // in and before the write.
                    req.prepare_payload();
                    http::write(stream, req);
                    // A fresh buffer for each round loses nothing, because the client sends its
                    // next request only after reading the whole reply.
                    beast::flat_buffer buf;
                    http::response<http::string_body> res;
                    http::read(stream, buf, res);
                    (res.result_int() == 200 ? ok : failed)++;
                }
            } catch (const std::exception&) {
                // An exception leaving a thread would end the whole test program. Here it counts
                // as one failure and gives up that client's remaining plays, so the ok count can
                // fall short by more than the failures.
                ++failed;
            }
        });
    }
    // After this the counters are final and every play answered 200 should be visible to the scan.
    for (auto& t : clients) t.join();
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(ok.load(), kClients * kPlaysEach);
    std::set<double> values;
    int stored = 0;
    svc.store().ScanPlays({kGameKey, "", "", "", "", "", "", std::nullopt, std::nullopt, {}}, 1000,
                          [&](const scores::ScannedPlay& p) {
                              ++stored;
                              values.insert(p.value1);
                              return true;
                          });
    // 64 clients times 8 plays is 512. The 1000 passed to the scan is higher, so extra rows have
    // room to show.
    EXPECT_EQ(stored, kClients * kPlaysEach);
    // The row count alone could hide one play lost and another stored twice: that gives 512 rows
    // but only 511 distinct values.
    EXPECT_EQ(values.size(), static_cast<size_t>(kClients * kPlaysEach));
}

INSTANTIATE_TEST_SUITE_P(Backends, ConcurrencyTest,
                         ::testing::Values(Backend::kSqlite, Backend::kPostgres), BackendName);

TEST(HttpServer, StopAnswersTheRequestInFlightAndClosesIdleConnections) {
    TestService svc(Backend::kSqlite);
    std::string key = svc.CreateUser("Ann");
    // An idle keep-alive connection, and one whose request is half sent.
    boost::asio::io_context ioc;
    boost::beast::tcp_stream idle(ioc), half(ioc);
    idle.connect({boost::asio::ip::make_address("127.0.0.1"), svc.port()});
    half.connect({boost::asio::ip::make_address("127.0.0.1"), svc.port()});
    std::string body = EncodeForm(AddScoreFields(key, "5", "1", "1"));
    std::string head =
        "POST /Services/Score.asmx/AddScore HTTP/1.1\r\nHost: x\r\n"
        "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
        std::to_string(body.size()) + "\r\n\r\n";
    // The head promises the full body length but only 10 bytes of it follow, so the server has a
    // request it has begun and cannot finish.
    boost::asio::write(half.socket(), boost::asio::buffer(head + body.substr(0, 10)));
    // Time for the server to accept both connections and read the partial request before the stop
    // begins.
    std::this_thread::sleep_for(100ms);
    // Stop runs on its own thread so that this one can still send the rest of the body if Stop
    // waits for the request to finish.
    std::thread stopper([&] { svc.server().Stop(); });
    // Lets Stop get under way first; otherwise the body could complete before it and the test
    // would show an ordinary request.
    std::this_thread::sleep_for(100ms);
    boost::asio::write(half.socket(), boost::asio::buffer(body.substr(10)));
    std::string reply;
    char buf[4096];
    boost::beast::error_code ec;
    half.expires_after(5s);
    // Reads until an error, normally the end of the stream, so leaving the loop also means the
    // server closed this connection. Bytes are appended before the error is looked at.
    for (;;) {
        size_t n = half.read_some(boost::asio::buffer(buf), ec);
        reply.append(buf, n);
        if (ec) break;
    }
    // The idle connection is checked only once Stop has returned.
    stopper.join();
    EXPECT_EQ(StatusOf(reply), 200) << reply;
    // The client is told not to reuse the connection, although its request never asked for it to
    // be closed.
    EXPECT_NE(reply.find("Connection: close"), std::string::npos);
    idle.expires_after(2s);
    idle.read_some(boost::asio::buffer(buf), ec);
    // End of stream means an orderly close; a reset connection would give a different error code.
    EXPECT_EQ(ec, boost::beast::error_code(boost::asio::error::eof));
    int plays = 0;
    svc.store().ScanPlays({kGameKey, "", "", "", "", "", "", std::nullopt, std::nullopt, {}}, 10,
                          [&](const scores::ScannedPlay&) {
                              ++plays;
                              return true;
                          });
    // The 200 was truthful: the play finished during the stop is in the store, once.
    EXPECT_EQ(plays, 1);
}

TEST(HttpServer, ServesTlsWhenGivenACertificate) {
    TempDir dir;
    std::string cert = dir.path() + "/cert.pem", key = dir.path() + "/key.pem";
    // Makes a self-signed certificate for this run. The -nodes option leaves the key unencrypted,
    // so it can be loaded without a passphrase.
    std::string cmd =
        "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=localhost -keyout " + key +
        " -out " + cert + " >/dev/null 2>&1";
    // An assert, since nothing after it means anything without the files.
    ASSERT_EQ(std::system(cmd.c_str()), 0) << "openssl could not make a test certificate";
    scores::ServerOptions o = TestService::QuietServer();
    o.tlsCertFile = cert;
    o.tlsKeyFile = key;
    TestService svc(Backend::kSqlite, NoLimits(), o);

    namespace beast = boost::beast;
    namespace http = beast::http;
    namespace ssl = boost::asio::ssl;
    boost::asio::io_context ioc;
    ssl::context ctx(ssl::context::tls_client);
    // A self-signed certificate is its own issuer, so the client trusts this very file. With peer
    // verification on, the handshake throws if the server presents a certificate that does not
    // chain to it.
    ctx.load_verify_file(cert);
    ctx.set_verify_mode(ssl::verify_peer);
    beast::ssl_stream<beast::tcp_stream> stream(ioc, ctx);
    beast::get_lowest_layer(stream).expires_after(10s);
    beast::get_lowest_layer(stream).connect(
        {boost::asio::ip::make_address("127.0.0.1"), svc.port()});
    // The TCP connection must exist before the handshake, and the handshake must finish before any
    // HTTP is written.
    stream.handshake(ssl::stream_base::client);
    http::request<http::string_body> req(http::verb::post, "/Services/Score.asmx/CreateUser", 11);
    req.set(http::field::host, "localhost");
    req.set(http::field::content_type, "application/x-www-form-urlencoded");
    req.body() = EncodeForm({{"nick", "Ann"},
                             {"language", "en"},
                             {"deviceID", ""},
                             {"deviceName", ""},
                             {"deviceType", ""},
                             {"deviceOs", ""}});
    req.prepare_payload();
    http::write(stream, req);
    beast::flat_buffer buf;
    http::response<http::string_body> res;
    http::read(stream, buf, res);
    EXPECT_EQ(res.result_int(), 200u);
    std::string text;
    EXPECT_TRUE(ReadStringElement(res.body(), &text));
    EXPECT_EQ(text.size(), 36u);

    // Plain HTTP to a TLS port gets no answer, and the server carries on.
    EXPECT_EQ(StatusOf(RawExchange(svc.port(), "GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n", 2s)), 0);
}

// A socket the test holds open and reads with a deadline of its own.
class RawSocket {
  public:
    // Connects at once and throws if that fails, so a constructed object starts out connected.
    explicit RawSocket(uint16_t port) : socket_(ioc_) {
        socket_.connect({boost::asio::ip::make_address("127.0.0.1"), port});
    }
    void Send(const std::string& bytes) { boost::asio::write(socket_, boost::asio::buffer(bytes)); }
    // What arrives within `wait`, until `enough` is in it or the peer closes.
    std::string Read(std::chrono::milliseconds wait, const std::string& enough = "\r\n\r\n") {
        // Each recv gives up after 20 ms, so the loop gets back to its own deadline even when the
        // peer is silent, overrunning it by about one such slice at most.
        timeval tv{0, 20000};
        setsockopt(socket_.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        std::string got;
        auto until = std::chrono::steady_clock::now() + wait;
        char buf[4096];
        while (std::chrono::steady_clock::now() < until && got.find(enough) == std::string::npos) {
            ssize_t n = ::recv(socket_.native_handle(), buf, sizeof buf, 0);
            // Zero bytes from recv means the peer closed its side, unlike a timeout, which returns
            // -1 and goes round again.
            if (n == 0) {
                closed_ = true;
                break;
            }
            if (n > 0) got.append(buf, static_cast<size_t>(n));
        }
        // Also reached when the time is up, with whatever had come by then, perhaps nothing. It
        // may run past `enough`, since one recv takes up to 4096 bytes, and the surplus is not
        // kept for the next Read.
        return got;
    }
    // Only Read notices a close, so this stays false until a Read has run into it.
    bool closed() const { return closed_; }

  private:
    // Must stay declared before the socket: members are built in this order and destroyed in
    // reverse, and the socket uses the context for its whole life.
    boost::asio::io_context ioc_;
    boost::asio::ip::tcp::socket socket_;
    bool closed_ = false;
};

// Builds the headers up to the blank line and no body. The length is only a claim, so a caller can
// announce 17408 bytes without sending one.
std::string CreateUserHead(size_t length, const std::string& contentType, bool expect) {
    return "POST /Services/Score.asmx/CreateUser HTTP/1.1\r\nHost: x\r\nContent-Type: " +
           contentType + "\r\nContent-Length: " + std::to_string(length) + "\r\n" +
           (expect ? "Expect: 100-continue\r\n" : "") + "\r\n";
}

TEST(HttpServer, ExpectContinueIsAnsweredBeforeTheBody) {
    TestService svc(Backend::kSqlite);
    std::string body = EncodeForm({{"nick", "Ann"},
                                   {"language", "en"},
                                   {"deviceID", ""},
                                   {"deviceName", ""},
                                   {"deviceType", ""},
                                   {"deviceOs", ""}});
    {
        RawSocket c(svc.port());
        c.Send(CreateUserHead(body.size(), "application/x-www-form-urlencoded", true));
        // The default stop at a blank line suits a 100, which has headers and no body. Nothing of
        // the body has been sent yet, so the server must speak first.
        EXPECT_EQ(StatusOf(c.Read(1s)), 100) << "the client would wait out its own timer";
        c.Send(body);
        // Stops at the closing tag instead, since a blank line would end the read before the body
        // of the final reply.
        std::string reply = c.Read(2s, "</string>");
        EXPECT_EQ(StatusOf(reply), 200) << reply;
    }
    // Refused from the headers: the final status at once, never a 100.
    struct Row {
        const char* name;
        std::string head;
        int status;
    } rows[] = {
        {"wrong_content_type", CreateUserHead(body.size(), "text/plain", true), 415},
        {"unknown_path",
         "POST /Services/Score.asmx/DropTables HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n"
         "Expect: 100-continue\r\n\r\n",
         404},
        {"wrong_method",
         "PUT /Services/Score.asmx/AddScore HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n"
         "Expect: 100-continue\r\n\r\n",
         405},
        {"body_too_large", CreateUserHead(17 * 1024, "application/x-www-form-urlencoded", true),
         413},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RawSocket c(svc.port());
        c.Send(row.head);
        std::string reply = c.Read(1s, "</string>");
        // No body was sent, and the status is taken from the very start of the reply, so a 100
        // sent ahead of the refusal would show up here as 100.
        EXPECT_EQ(StatusOf(reply), row.status) << reply;
    }
}

TEST(HttpServer, ASocketThatSendsNothingGetsOnlyTheReadTimeout) {
    scores::ServerOptions o = TestService::QuietServer();
    o.readTimeout = 300ms;
    // Far from the read timeout on purpose: a silent socket closed within 2s can only have met the
    // 300ms limit.
    o.idleTimeout = 30s;
    TestService svc(Backend::kSqlite, NoLimits(), o);
    auto start = std::chrono::steady_clock::now();
    RawSocket silent(svc.port());
    silent.Read(5s);
    // Tells a close by the server from the 5s wait simply running out, as both end the read.
    EXPECT_TRUE(silent.closed());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    // One that has been answered may rest between requests for longer.
    RawSocket kept(svc.port());
    kept.Send("GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(StatusOf(kept.Read(1s, "ok\n")), 200);
    // Longer than the 300ms read timeout and far shorter than the 30s idle one, so the second
    // answer shows that the idle limit applies between requests.
    std::this_thread::sleep_for(700ms);
    kept.Send("GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(StatusOf(kept.Read(1s, "ok\n")), 200);
}

TEST(HttpServer, ConnectionsAreCappedPerAddressAndInAll) {
    struct Row {
        const char* name;
        // Each refusing row leaves just one cap within reach. With 64 per address and 3 in all,
        // the fourth connection can only hit the total; with 3 and 0 it can only hit the
        // per-address cap, as a total of 0 does not mean that none are allowed.
        size_t perAddress, inAll;
        bool proxy;  // the test's address is a trusted proxy
        int fourth;  // what the fourth connection gets
    } rows[] = {
        {"per_address", 3, 0, false, 503},
        {"in_all", 64, 3, false, 503},
        // Behind a proxy every client shares its address: not capped.
        {"trusted_proxy", 3, 0, true, 200},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        scores::ServerOptions o = TestService::QuietServer();
        o.maxConnectionsPerAddress = row.perAddress;
        o.maxConnections = row.inAll;
        if (row.proxy) o.trustedProxies = {"127.0.0.1"};
        TestService svc(Backend::kSqlite, NoLimits(), o);
        // Held by pointer because a RawSocket contains an io_context, which can be neither copied
        // nor moved when the vector grows.
        std::vector<std::unique_ptr<RawSocket>> held;
        for (int i = 0; i < 3; ++i) held.push_back(std::make_unique<RawSocket>(svc.port()));
        // A client's connect can succeed before the server has accepted and counted the
        // connection, so poll for up to a second (100 times 10 ms).
        for (int i = 0; i < 100 && svc.server().Connections() < 3; ++i)
            std::this_thread::sleep_for(10ms);
        // Stops the test here if the count is off, because the next connection would then not be
        // the fourth.
        ASSERT_EQ(svc.server().Connections(), 3u);
        std::string fourth = RawExchange(
            svc.port(), "GET /healthz HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", 2s);
        EXPECT_EQ(StatusOf(fourth), row.fourth) << fourth;
        if (row.fourth == 503) {
            EXPECT_NE(fourth.find("Retry-After: 1"), std::string::npos);
        }
        // A place given back is a place to take.
        held.pop_back();
        // The server learns of the closed socket a little later, and a request sent too soon would
        // still be refused. The proxy row has no per-address cap to wait for.
        for (int i = 0; i < 100 && svc.server().Connections() >= 3 && !row.proxy; ++i)
            std::this_thread::sleep_for(10ms);
        EXPECT_EQ(Request(svc.port(), "GET", "/healthz", "", "").status, 200);
    }
}

TEST(HttpServer, ConnectionCapStaysBelowTheDescriptorLimit) {
    struct Row {
        // For 1024 the reserve is 128 + 64 = 192, leaving 832. For 1048576 a sixteenth alone is
        // 65536, so the reserve is held at 4096, leaving 1044480. For 100 the reserve would be
        // larger than the limit itself, and the result is raised to 1. A wanted value of 0 takes
        // all that is left.
        size_t fdLimit, wanted, cap;
    } rows[] = {
        {1024, 0, 832},         // the reserve: 128 and a sixteenth
        {1024, 100, 100},       // asked for less: as asked
        {1024, 5000, 832},      // asked for more than there is: lowered
        {1048576, 0, 1044480},  // the reserve stops growing at 4096
        {100, 0, 1},            // a tiny limit still takes one
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.fdLimit) + "/" + std::to_string(row.wanted));
        EXPECT_EQ(scores::ConnectionCap(row.fdLimit, row.wanted), row.cap);
    }
}

// Shortened IPv4 addresses keep three octets and IPv6 ones their first three groups, which are 48
// bits. An IPv4 address mapped into IPv6 is cut as IPv4; as IPv6 its first 48 bits would all be
// zero and say nothing. Text that does not parse is logged as a dash, not copied through.
TEST(HttpServer, AccessLogAddressesAreNetworksUnlessAskedForWhole) {
    struct Row {
        const char* address;
        bool whole;
        const char* logged;
    } rows[] = {
        {"203.0.113.77", false, "203.0.113.0/24"},
        {"203.0.113.77", true, "203.0.113.77"},
        {"2001:db8:1:2:3:4:5:6", false, "2001:db8:1::/48"},
        {"2001:db8:1:2:3:4:5:6", true, "2001:db8:1:2:3:4:5:6"},
        {"::ffff:198.51.100.9", false, "198.51.100.0/24"},
        {"not an address", false, "-"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.address);
        EXPECT_EQ(scores::AddressForLog(row.address, row.whole), row.logged);
    }
}

TEST(HttpServer, MissingTlsFilesFailToStart) {
    scores::ServerOptions o = TestService::QuietServer();
    o.tlsCertFile = "/nonexistent/cert.pem";
    o.tlsKeyFile = "/nonexistent/key.pem";
    // The error comes out of construction itself, so a server asked for TLS does not quietly start
    // without it.
    EXPECT_THROW(TestService(Backend::kSqlite, NoLimits(), o), std::runtime_error);
}

}  // namespace
