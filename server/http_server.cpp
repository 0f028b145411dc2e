/*
 * Serves HTTP or TLS connections with Boost.Asio and Beast on a pool of threads. Start opens the
 * listener; DoAccept then takes one connection at a time, counts it in or refuses it, and starts a
 * Session. A session goes round from reading to the handlers to writing until it closes, on its
 * own strand, and is kept alive by the callbacks that hold it. Its destructor gives its place in
 * the shared counts back. Stop closes the listener, lets sessions finish within a grace period,
 * then ends the io_context and joins the threads.
 */
#include "http_server.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

#include "log_throttle.h"
#include "web_root.h"

namespace scores {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

// Lets the server keep plain and TLS sessions in one map, since each is a different instance of
// the Session template.
class SessionBase {
  public:
    virtual ~SessionBase() = default;
    virtual void StopSoft() = 0;
};

}  // namespace

struct HttpServer::Impl {
    // `options` must be declared before `ioc`, whose initialiser reads the thread count from it.
    // The acceptor gets a strand, so accept callbacks never overlap although several threads run
    // the io_context.
    Impl(Handlers& h, Metrics& m, ServerOptions o)
        : handlers(h),
          metrics(m),
          options(std::move(o)),
          ioc(ThreadCount(options.threads)),
          acceptor(asio::make_strand(ioc)) {}

    // Start uses the same function for the number of threads. hardware_concurrency may return 0
    // when it cannot tell, which becomes one thread.
    static int ThreadCount(int wanted) {
        if (wanted > 0) return wanted;
        unsigned n = std::thread::hardware_concurrency();
        return n == 0 ? 1 : static_cast<int>(n);
    }

    // The map holds weak pointers: a strong one would keep a session from ever reaching the
    // destructor that removes it.
    void Register(uint64_t id, const std::shared_ptr<SessionBase>& s) {
        std::lock_guard lock(sessionsMutex);
        sessions[id] = s;
    }
    // Called from the session's destructor, so it also runs for one that was never registered;
    // erasing a missing id does nothing, and the connection's place is still given back.
    void Unregister(uint64_t id, const std::string& peer) {
        std::lock_guard lock(sessionsMutex);
        sessions.erase(id);
        Release(peer);
        if (sessions.empty()) sessionsGone.notify_all();
    }

    // Compares text, so a proxy must be listed in the form in which Asio prints its address.
    bool Trusted(const std::string& peer) const {
        for (const std::string& p : options.trustedProxies)
            if (p == peer) return true;
        return false;
    }

    // Counts a new connection in, or says why it is refused.
    const char* Admit(const std::string& peer) {
        std::lock_guard lock(sessionsMutex);
        if (open >= connectionCap) return "the service's connection cap";
        // The subscript makes an entry for a new address. If the connection is then refused with a
        // count of zero, the entry is erased again so that the map does not grow.
        size_t& mine = perAddress[peer];
        if (mine >= options.maxConnectionsPerAddress && !Trusted(peer)) {
            if (mine == 0) perAddress.erase(peer);
            return "the per-address connection cap";
        }
        // Both counts rise under the one lock that guarded the tests, so two connections cannot
        // take the last place together. With a per-address cap of 2, the third connection finds
        // `mine` at 2 and is refused unless it comes from a listed proxy; the total cap has no
        // such exception.
        ++mine;
        ++open;
        return nullptr;
    }
    // Under sessionsMutex.
    void Release(const std::string& peer) {
        auto it = perAddress.find(peer);
        if (it == perAddress.end()) return;
        // Falls together with the address's own count. An address that reaches zero is dropped, so
        // the map holds only addresses with connections counted in.
        --open;
        if (--it->second == 0) perAddress.erase(it);
    }

    // Answers 503 on a connection refused at accept, without waiting on it:
    // a socket just accepted takes a small write at once, and one that does
    // not is simply closed.
    void Refuse(tcp::socket& socket, const char* why) {
        static const std::string kReply = [] {
            std::string body = XmlStringDocument("too many connections");
            return "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/xml; "
                   "charset=utf-8\r\nRetry-After: 1\r\nConnection: close\r\nContent-Length: " +
                   std::to_string(body.size()) + "\r\n\r\n" + body;
        }();
        beast::error_code ec;
        // This runs on the accept strand, where a blocking write would hold up the connections
        // behind it. Errors are ignored, as the socket is closed in either case.
        socket.non_blocking(true, ec);
        socket.write_some(asio::buffer(kReply), ec);
        socket.shutdown(tcp::socket::shutdown_both, ec);
        socket.close(ec);
        refusedLog.Line(std::string("refused a connection: ") + why);
    }

    void DoAccept();
    void OnAcceptError(const beast::error_code& ec);
    void AccessLog(const std::string& client, const std::string& operation, int status,
                   int64_t micros) {
        // Recorded before the option is tested, so the metrics stay complete with the access log
        // off.
        metrics.Record(operation, status, micros);
        if (!options.accessLog) return;
        std::string who = client.empty() ? "-" : AddressForLog(client, options.logFullAddresses);
        // One write per line keeps lines whole when threads log at once.
        std::fprintf(stdout, "%s %s %d %lldus\n", who.c_str(), operation.c_str(), status,
                     static_cast<long long>(micros));
        std::fflush(stdout);
    }

    // The header counts only when the direct peer is a listed proxy; otherwise a client could name
    // whatever address it liked.
    std::string ClientAddress(const std::string& peer,
                              const http::request<http::string_body>& req) {
        if (options.trustedProxies.empty()) return peer;
        bool trusted = false;
        for (const std::string& p : options.trustedProxies) trusted = trusted || p == peer;
        auto it = req.find("X-Forwarded-For");
        if (!trusted || it == req.end()) return peer;
        std::string_view all(it->value().data(), it->value().size());
        // The last entry is the one added by the nearest proxy; those before it may have been sent
        // by the client. "a, b" gives " b", and the trims below leave "b".
        std::string_view last =
            all.substr(all.rfind(',') == std::string_view::npos ? 0 : all.rfind(',') + 1);
        while (!last.empty() && (last.front() == ' ' || last.front() == '\t'))
            last.remove_prefix(1);
        while (!last.empty() && (last.back() == ' ' || last.back() == '\t')) last.remove_suffix(1);
        boost::system::error_code ec;
        // Text that is not an address falls back to the peer. A valid one is printed anew, so
        // different spellings of one IPv6 address come out the same.
        auto addr = asio::ip::make_address(std::string(last), ec);
        return ec ? peer : addr.to_string();
    }

    Handlers& handlers;
    Metrics& metrics;
    ServerOptions options;
    // Declared before the io_context: handlers still queued when it is
    // destroyed hold sessions, whose destructors reach these.
    std::mutex sessionsMutex;
    std::condition_variable sessionsGone;
    // Guarded by sessionsMutex, as are `perAddress` and `open`.
    std::unordered_map<uint64_t, std::weak_ptr<SessionBase>> sessions;
    std::unordered_map<std::string, size_t> perAddress;
    size_t open = 0;
    // Set in Start before the first accept is queued and not changed after that.
    size_t connectionCap = 0;
    ThrottledLog refusedLog, acceptLog;
    // Touched only on the acceptor's strand, so it needs no lock.
    std::chrono::milliseconds acceptBackoff{0};
    // Kept open to be given up when descriptors run out: with it closed for
    // a moment the waiting connection can be accepted and shut at once,
    // rather than left in the backlog to be retried in a loop.
    int spareFd = -1;
    // Atomic because Stop sets it from its caller's thread while the acceptor and the sessions
    // read it on theirs.
    std::atomic<bool> stopping{false};
    std::atomic<uint64_t> nextId{1};
    // Empty means plain HTTP. TLS streams are built on this context, so it stands before the
    // io_context and is destroyed after the handlers that still hold sessions.
    std::optional<ssl::context> tls;

    // Guards `started` and `stopped` for Start, Stop and Wait; the sessions have their own mutex.
    std::mutex stateMutex;
    std::condition_variable stateChanged;
    bool started = false;
    bool stopped = false;

    asio::io_context ioc;
    // Answers come back from the store's workers: while one is out, a
    // connection may have nothing pending on the io_context, which must not
    // take that for the end of its work. Stop() ends it with ioc.stop().
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> keepRunning;
    tcp::acceptor acceptor;
    std::vector<std::thread> threads;
};

namespace {

template <class Stream>
class Session final : public SessionBase, public std::enable_shared_from_this<Session<Stream>> {
    // Whatever is not the plain TCP stream is treated as TLS, so a further stream type would need
    // its own branch in Begin and DoClose.
    static constexpr bool kTls = !std::is_same_v<Stream, beast::tcp_stream>;

  public:
    // The extra arguments build the stream: a socket for plain HTTP, a socket and the TLS context
    // otherwise. `stream_` must be declared before `timer_`, which takes its executor.
    template <class... Args>
    Session(HttpServer::Impl& server, std::string peer, Args&&... args)
        : server_(server),
          stream_(std::forward<Args>(args)...),
          timer_(stream_.get_executor()),
          peer_(std::move(peer)),
          id_(server.nextId++) {}

    ~Session() override { server_.Unregister(id_, peer_); }

    // Kept apart from the constructor because shared_from_this works only once a shared_ptr owns
    // the session. From Begin on, the session's state is used on its strand and needs no lock.
    void Run() {
        server_.Register(id_, this->shared_from_this());
        asio::dispatch(stream_.get_executor(),
                       [self = this->shared_from_this()] { self->Begin(); });
    }

    // Called from the thread that runs Stop, hence the post onto the strand. Cancelling an idle
    // read ends it with operation_aborted, which OnRead turns into a close.
    void StopSoft() override {
        asio::post(stream_.get_executor(), [self = this->shared_from_this()] {
            self->stopSoft_ = true;
            // A connection waiting for a request that has not begun is idle:
            // close it now. One that is mid-request gets its answer first.
            if (self->reading_ && !self->RequestStarted()) self->Lowest().socket().cancel();
        });
    }

  private:
    beast::tcp_stream& Lowest() { return beast::get_lowest_layer(stream_); }

    // Looks at the buffer too: a client may send its next request early, and those bytes wait
    // there before the new parser has seen them.
    bool RequestStarted() { return buffer_.size() > 0 || (parser_ && parser_->got_some()); }

    void Begin() {
        if constexpr (kTls) {
            // The handshake is timed by the stream's own deadline. It is lifted afterwards because
            // requests are timed by `timer_`. If the handshake fails, the callback just returns;
            // with no other holder left, the session and its socket go.
            Lowest().expires_after(server_.options.readTimeout);
            stream_.async_handshake(ssl::stream_base::server,
                                    [self = this->shared_from_this()](beast::error_code ec) {
                                        self->Lowest().expires_never();
                                        if (ec)
                                            return;  // not a TLS client, or gone: nothing to answer
                                        self->DoRead();
                                    });
        } else {
            DoRead();
        }
    }

    void DoRead() {
        if (stopSoft_ || server_.stopping) return DoClose();
        // A parser serves one message, so each request gets a new one. `buffer_` is kept, since it
        // may already hold the start of the next request.
        parser_.emplace();
        // Passing either limit ends the read with an error that OnRead answers with 431 or 413.
        parser_->header_limit(static_cast<std::uint32_t>(server_.options.headerLimitBytes));
        parser_->body_limit(server_.options.bodyLimitBytes);
        reading_ = true;
        timedOut_ = false;
        readStarted_ = Clock::now();
        // One timer spans the headers and the body: OnHeader and ReadBody do not arm it again, so
        // a client gains no extra time by sending slowly.
        ArmTimer(server_.options.readTimeout);
        // The headers first: a client that sent `Expect: 100-continue` waits
        // for word before it sends the body.
        http::async_read_header(
            stream_, buffer_, *parser_,
            [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                if (ec) return self->OnRead(ec);
                self->OnHeader();
            });
    }

    static bool IsContinue(std::string_view v) {
        constexpr std::string_view kWanted = "100-continue";
        return v.size() == kWanted.size() &&
               std::equal(v.begin(), v.end(), kWanted.begin(), [](char a, char b) {
                   return std::tolower(static_cast<unsigned char>(a)) == b;
               });
    }

    void OnHeader() {
        auto& req = parser_->get();
        auto expect = req.find(http::field::expect);
        // A request that is complete after its headers has no body to wait for, so its Expect
        // header is passed over.
        if (expect == req.end() || parser_->is_done() ||
            !IsContinue(std::string_view(expect->value().data(), expect->value().size()))) {
            return ReadBody();
        }
        auto ct = req.find(http::field::content_type);
        std::string_view contentType =
            ct == req.end() ? std::string_view()
                            : std::string_view(ct->value().data(), ct->value().size());
        std::optional<HttpReply> refused = server_.handlers.Refusal(
            std::string_view(req.method_string().data(), req.method_string().size()),
            std::string_view(req.target().data(), req.target().size()), contentType,
            server_.options.listener);
        if (refused) {
            // The body was never asked for: answer and close rather than
            // read what the client may send anyway.
            reading_ = false;
            // The deadline was for reading. Without clearing `reading_` as well, a timer callback
            // already queued could cancel the socket during the answer.
            timer_.cancel();
            return Send(std::move(*refused), false, req.method() == http::verb::head);
        }
        // The write goes on after this method returns, so the message is held by its callback.
        auto go = std::make_shared<http::response<http::empty_body>>(http::status::continue_, 11);
        http::async_write(stream_, *go,
                          [self = this->shared_from_this(), go](beast::error_code ec, std::size_t) {
                              if (ec) return self->OnRead(ec);
                              self->ReadBody();
                          });
    }

    // Continues with the same parser from where the headers ended. A request without a body goes
    // straight to OnRead with no error and so takes the same path as the others.
    void ReadBody() {
        if (parser_->is_done()) return OnRead({});
        http::async_read(stream_, buffer_, *parser_,
                         [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                             self->OnRead(ec);
                         });
    }

    // Setting a new time cancels a pending wait, whose callback then gets an error and does
    // nothing. The callback holds the session, so a timer left running would keep it alive.
    void ArmTimer(std::chrono::milliseconds d) {
        timer_.expires_after(d);
        timer_.async_wait([self = this->shared_from_this()](beast::error_code ec) {
            if (!ec) self->OnTimer();
        });
    }

    void OnTimer() {
        // Cancelling cannot take back a callback already queued, so one may arrive after the read
        // has ended; it must not cancel the write that follows.
        if (!reading_) return;
        // Only a connection that has been answered may sit idle for long: a
        // new one owes its first byte within the read timeout, or a host
        // could hold descriptors by opening sockets and sending nothing.
        if (!RequestStarted() && answered_ > 0) {
            auto idleFor = Clock::now() - readStarted_;
            if (idleFor < server_.options.idleTimeout) {
                auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    server_.options.idleTimeout - idleFor);
                // Never waits longer than the read timeout at a stretch, so a request that begins
                // meanwhile is noticed. With an idle timeout of 25 s and a read timeout of 10 s,
                // the checks fall at about 10, 20 and 25 s.
                ArmTimer(std::min(left, server_.options.readTimeout));
                return;
            }
        }
        // Must be set before the cancel: OnRead sees the same operation_aborted when StopSoft
        // cancels, and this flag tells the two apart.
        timedOut_ = true;
        Lowest().socket().cancel();
    }

    // Every read ends here, finished or failed.
    void OnRead(beast::error_code ec) {
        reading_ = false;
        timer_.cancel();
        if (ec) {
            bool started = RequestStarted();
            if (timedOut_) {
                // A client that had begun a request is told why it failed; one that sent nothing
                // is closed without a reply.
                if (started)
                    return Send(ErrorReply(408, "the request took too long"), false, false);
                return DoClose();
            }
            // The client closed between requests, or StopSoft cancelled an idle read: there is no
            // request to answer.
            if (ec == http::error::end_of_stream || ec == asio::error::operation_aborted)
                return DoClose();
            if (ec == http::error::header_limit)
                return Send(ErrorReply(431, "the headers are too large"), false, false);
            if (ec == http::error::body_limit)
                return Send(ErrorReply(413, "the body is too large"), false, false);
            // Beast's HTTP errors share one category, so this catches the parse errors not named
            // above. It must come after the tests for end of stream and the limits, which belong
            // to that category too.
            if (ec.category() == http::make_error_code(http::error::bad_method).category()) {
                return Send(ErrorReply(400, "not an HTTP request"), false, false);
            }
            return DoClose();  // the connection itself failed
        }
        auto began = Clock::now();
        // The views below point into this local message, which lives until OnRead returns; Handle
        // needs them no longer than that. What the answer needs later is copied out first.
        http::request<http::string_body> req = parser_->release();
        HttpRequestView view;
        view.method = std::string_view(req.method_string().data(), req.method_string().size());
        view.target = std::string_view(req.target().data(), req.target().size());
        auto ct = req.find(http::field::content_type);
        if (ct != req.end())
            view.contentType = std::string_view(ct->value().data(), ct->value().size());
        view.body = req.body();
        view.clientAddress = server_.ClientAddress(peer_, req);
        view.listener = server_.options.listener;
        // Kept for the access log, since the request is gone by the time a store worker answers.
        client_ = view.clientAddress;
        auto ae = req.find(http::field::accept_encoding);
        if (ae != req.end())
            view.acceptEncoding = std::string_view(ae->value().data(), ae->value().size());
        auto inm = req.find(http::field::if_none_match);
        if (inm != req.end())
            view.ifNoneMatch = std::string_view(inm->value().data(), inm->value().size());
        bool keepAlive = req.keep_alive();
        bool head = req.method() == http::verb::head;
        // The answer may come at once or from a store worker; either way it
        // is written from this connection's strand.
        auto self = this->shared_from_this();
        // Holds the session, which may have no read, write or timer pending while a store worker
        // has the request.
        auto respond = [self, keepAlive, head, began](HttpReply reply) {
            asio::dispatch(self->stream_.get_executor(),
                           [self, reply = std::move(reply), keepAlive, head, began]() mutable {
                               // Decided when the answer is sent, not when the request came: if a
                               // stop began in between, the connection closes after this reply.
                               bool keep = keepAlive && !self->stopSoft_ && !self->server_.stopping;
                               self->Send(std::move(reply), keep, head, began);
                           });
        };
        try {
            // The game's own files first, when the service serves the site.
            if (server_.options.webRoot) {
                // No value means that the path is not one of the site's files, and the request
                // goes on to the handlers.
                if (std::optional<HttpReply> file = server_.options.webRoot->Serve(view)) {
                    respond(std::move(*file));
                    return;
                }
            }
            server_.handlers.Handle(view, respond);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "request failed: %s\n", e.what());
            respond(ErrorReply(500, "internal error"));
        }
    }

    void Send(HttpReply reply, bool keepAlive, bool head,
              std::optional<Clock::time_point> began = std::nullopt) {
        auto res = std::make_shared<http::response<http::string_body>>(
            static_cast<http::status>(reply.status), 11);
        res->set(http::field::content_type, reply.contentType);
        // `set` replaces a header of the same name, so a reply's own headers win over the content
        // type set above.
        for (const auto& [name, value] : reply.headers) res->set(name, value);
        res->keep_alive(keepAlive);
        res->body() = std::move(reply.body);
        // Sets Content-Length from the body, so it must come before the body is cleared: a HEAD
        // answer then states the length that a GET would have had.
        res->prepare_payload();
        if (head) res->body().clear();
        // Counted before the write, so that a client which has its answer
        // already finds it in the metrics.
        Clock::time_point start = began.value_or(Clock::now());
        // A reply without a start time, such as a 408 or a 431, is logged with a duration near
        // zero.
        auto us = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
        server_.AccessLog(client_.empty() ? peer_ : client_, reply.operation, reply.status,
                          us.count());
        // From now on OnTimer grants this connection the longer idle timeout.
        ++answered_;
        Lowest().expires_after(server_.options.writeTimeout);
        http::async_write(
            stream_, *res,
            [self = this->shared_from_this(), res, keepAlive](beast::error_code ec, std::size_t) {
                self->Lowest().expires_never();
                // The end of one round: a kept connection reads its next request, which may
                // already be in the buffer.
                if (ec || !keepAlive) return self->DoClose();
                self->DoRead();
            });
    }

    void DoClose() {
        timer_.cancel();
        if constexpr (kTls) {
            // TLS closes with an exchange that a silent peer may never complete, so it gets two
            // seconds. The callback then closes the socket whatever the result.
            Lowest().expires_after(std::chrono::seconds(2));
            stream_.async_shutdown([self = this->shared_from_this()](beast::error_code) {
                beast::error_code ignored;
                self->Lowest().socket().shutdown(tcp::socket::shutdown_both, ignored);
                self->Lowest().close();
            });
        } else {
            beast::error_code ignored;
            // Ends the sending side first, so the client sees an orderly end of the reply.
            Lowest().socket().shutdown(tcp::socket::shutdown_send, ignored);
            Lowest().close();
        }
    }

    HttpServer::Impl& server_;
    Stream stream_;
    asio::steady_timer timer_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    std::string peer_;
    uint64_t id_;
    // This flag and the two below are used only on the strand, which is why they are not atomic.
    bool reading_ = false;
    bool timedOut_ = false;
    bool stopSoft_ = false;
    uint64_t answered_ = 0;
    std::string client_;  // the last request's client, for the access log
    Clock::time_point readStarted_;
};

}  // namespace

void HttpServer::Impl::OnAcceptError(const beast::error_code& ec) {
    acceptLog.Line("accept failed: " + ec.message());
    // The first code is the process's own descriptor limit, ENFILE the system-wide one. Other
    // errors only wait and retry.
    if ((ec == asio::error::no_descriptors || ec.value() == ENFILE) && spareFd >= 0) {
        // Give the spare descriptor up for a moment to take the waiting
        // connection off the backlog and close it: it gets a reset at once
        // instead of hanging until its own timeout.
        ::close(spareFd);
        int fd = ::accept4(acceptor.native_handle(), nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) ::close(fd);
        // Another thread may have taken the freed descriptor. If the open fails, `spareFd` is
        // negative and later errors skip this step.
        spareFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    }
    // Doubling from 5 ms up to a second: a burst of errors costs little,
    // a lasting shortage is retried once a second.
    acceptBackoff = std::min<std::chrono::milliseconds>(
        std::chrono::seconds(1),
        std::max<std::chrono::milliseconds>(std::chrono::milliseconds(5), acceptBackoff * 2));
    // The callback holds the timer, because destroying it on return would cut the wait short. The
    // waits run 5, 10, 20 ms and so on to 640 ms, then one second, until an accept succeeds and
    // resets them.
    auto timer = std::make_shared<asio::steady_timer>(acceptor.get_executor(), acceptBackoff);
    timer->async_wait([this, timer](beast::error_code) {
        if (!stopping) DoAccept();
    });
}

// Keeps one accept pending. Unless the server is stopping, each way through the callback must lead
// to another accept, at once or by way of OnAcceptError, or the server would stop taking
// connections. Each socket gets a strand of its own.
void HttpServer::Impl::DoAccept() {
    acceptor.async_accept(asio::make_strand(ioc), [this](beast::error_code ec, tcp::socket socket) {
        // Closing the acceptor completes the pending accept with an error; returning here keeps
        // that from being retried.
        if (stopping || !acceptor.is_open()) return;
        if (ec) return OnAcceptError(ec);
        acceptBackoff = std::chrono::milliseconds(0);
        beast::error_code peerEc;
        auto remote = socket.remote_endpoint(peerEc);
        // The client may be gone already, and then its address cannot be read. Such connections
        // are counted together under the empty string.
        std::string peer = peerEc ? std::string() : remote.address().to_string();
        if (const char* why = Admit(peer)) {
            Refuse(socket, why);
            return DoAccept();
        }
        // Turns off Nagle's delay, which could hold back a small reply. A failure is ignored,
        // since the connection works without it.
        socket.set_option(tcp::no_delay(true), peerEc);
        // An exception that left this callback would escape from the io_context's run and end the
        // process.
        try {
            if (tls) {
                std::make_shared<Session<beast::ssl_stream<beast::tcp_stream>>>(
                    *this, peer, std::move(socket), *tls)
                    ->Run();
            } else {
                std::make_shared<Session<beast::tcp_stream>>(*this, peer, std::move(socket))->Run();
            }
        } catch (const std::exception& e) {
            std::fprintf(stderr, "cannot start a connection: %s\n", e.what());
        }
        DoAccept();
    });
}

std::string AddressForLog(const std::string& address, bool whole) {
    if (whole) return address;
    boost::system::error_code ec;
    asio::ip::address a = asio::ip::make_address(address, ec);
    if (ec) return "-";
    // An IPv4 address mapped into IPv6 begins with ten zero bytes, so the cut to six bytes below
    // would log every such client as the same network.
    if (a.is_v6() && a.to_v6().is_v4_mapped())
        a = asio::ip::make_address_v4(asio::ip::v4_mapped, a.to_v6());
    if (a.is_v4()) {
        auto bytes = a.to_v4().to_bytes();
        // Clears the last byte, so the 256 addresses of a network share one name in the log.
        bytes[3] = 0;
        return asio::ip::address_v4(bytes).to_string() + "/24";
    }
    auto bytes = a.to_v6().to_bytes();
    // Keeps the first six bytes, which are the 48 bits named in the suffix.
    for (size_t i = 6; i < bytes.size(); ++i) bytes[i] = 0;
    return asio::ip::address_v6(bytes).to_string() + "/48";
}

size_t ConnectionCap(size_t fdLimit, size_t wanted) {
    // Kept back for the store's connections and files, the listeners, the
    // spare descriptor and the sockets accepted only to be refused.
    size_t reserve = std::min<size_t>(4096, 128 + fdLimit / 16);
    // A limit of 1024 keeps back 128 + 64 = 192 and leaves 832: a wish of 0 gives 832, 500 stays
    // 500, and 2000 becomes 832. A limit of 100 is below its reserve of 134 and still allows one
    // connection.
    size_t most = fdLimit > reserve ? fdLimit - reserve : 1;
    return wanted == 0 ? most : std::min(wanted, most);
}

HttpServer::HttpServer(Handlers& handlers, Metrics& metrics, ServerOptions options)
    : impl_(std::make_unique<Impl>(handlers, metrics, std::move(options))) {}

// Stop returns at once if the server never started or has already stopped. The spare descriptor is
// closed after it because the accept callbacks use it until the threads have ended.
HttpServer::~HttpServer() {
    Stop();
    if (impl_->spareFd >= 0) ::close(impl_->spareFd);
}

size_t HttpServer::Connections() {
    std::lock_guard lock(impl_->sessionsMutex);
    return impl_->open;
}

// Throws when the TLS files, the address or the listener cannot be used. The port returned is the
// one really bound, which matters when the options ask for port 0 and the system picks one.
uint16_t HttpServer::Start() {
    Impl& s = *impl_;
    if (!s.options.tlsCertFile.empty() || !s.options.tlsKeyFile.empty()) {
        if (s.options.tlsCertFile.empty() || s.options.tlsKeyFile.empty()) {
            throw std::runtime_error("TLS needs both a certificate and a key file");
        }
        s.tls.emplace(ssl::context::tls_server);
        // The context could negotiate older protocols; these options leave TLS 1.2 and later.
        s.tls->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 |
                           ssl::context::no_sslv3 | ssl::context::no_tlsv1 |
                           ssl::context::no_tlsv1_1 | ssl::context::single_dh_use);
        beast::error_code ec;
        s.tls->use_certificate_chain_file(s.options.tlsCertFile, ec);
        if (ec) throw std::runtime_error("cannot read the TLS certificate file: " + ec.message());
        s.tls->use_private_key_file(s.options.tlsKeyFile, ssl::context::pem, ec);
        if (ec) throw std::runtime_error("cannot read the TLS key file: " + ec.message());
    }
    beast::error_code ec;
    auto address = asio::ip::make_address(s.options.address, ec);
    if (ec) throw std::runtime_error("not an IP address: " + s.options.address);
    tcp::endpoint endpoint(address, s.options.port);
    s.acceptor.open(endpoint.protocol(), ec);
    // Each step runs only if those before it succeeded, so the message below carries the first
    // error. Reusing the address lets a restarted server bind while old connections are still in
    // TIME_WAIT.
    if (!ec) s.acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) s.acceptor.bind(endpoint, ec);
    if (!ec) s.acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec)
        throw std::runtime_error("cannot listen on " + s.options.address + ":" +
                                 std::to_string(s.options.port) + ": " + ec.message());
    uint16_t port = s.acceptor.local_endpoint().port();
    rlimit files{};
    // An unlimited or unreadable limit is taken as 1048576, so the cap stays a finite number.
    size_t fdLimit = getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY
                         ? static_cast<size_t>(files.rlim_cur)
                         : 1048576;
    s.connectionCap = ConnectionCap(fdLimit, s.options.maxConnections);
    if (s.options.maxConnections > s.connectionCap) {
        std::fprintf(stderr, "connections capped at %zu, below the descriptor limit of %zu\n",
                     s.connectionCap, fdLimit);
    }
    s.spareFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    // No thread runs the io_context yet, so this only queues the first accept; the cap and the
    // spare descriptor are ready before it runs.
    asio::dispatch(s.acceptor.get_executor(), [&s] { s.DoAccept(); });
    s.keepRunning.emplace(s.ioc.get_executor());
    int n = Impl::ThreadCount(s.options.threads);
    for (int i = 0; i < n; ++i) s.threads.emplace_back([&s] { s.ioc.run(); });
    {
        std::lock_guard lock(s.stateMutex);
        s.started = true;
    }
    return port;
}

void HttpServer::Stop() {
    Impl& s = *impl_;
    {
        std::lock_guard lock(s.stateMutex);
        if (!s.started || s.stopped) return;
        // Lets one caller through. A second one that comes meanwhile returns before the stop is
        // complete, and Wait is the way to see its end.
        if (s.stopping.exchange(true)) return;
    }
    // The acceptor is not made for use from two threads at once, so it is closed on its own
    // strand.
    asio::post(s.acceptor.get_executor(), [&s] {
        beast::error_code ec;
        s.acceptor.close(ec);
    });
    // Strong pointers gathered under the lock and released outside it. Dropping the last one runs
    // the session's destructor, which takes the same mutex and would deadlock if it were still
    // held.
    std::vector<std::shared_ptr<SessionBase>> live;
    {
        std::lock_guard lock(s.sessionsMutex);
        for (auto& [id, weak] : s.sessions) {
            if (auto p = weak.lock()) live.push_back(std::move(p));
        }
    }
    for (auto& p : live) p->StopSoft();
    // Must come before the wait: these pointers would keep the sessions alive, and the wait would
    // last the whole grace period.
    live.clear();
    {
        std::unique_lock lock(s.sessionsMutex);
        if (!s.sessionsGone.wait_for(lock, s.options.stopGrace,
                                     [&] { return s.sessions.empty(); })) {
            std::fprintf(stderr,
                         "stop: %zu connections still busy after the grace period; closing them\n",
                         s.sessions.size());
        }
    }
    s.keepRunning.reset();
    // Makes the threads return without waiting for pending operations. Callbacks still queued are
    // destroyed with the io_context.
    s.ioc.stop();
    // A thread cannot join itself, so Stop must not be called from one of the server's own
    // callbacks.
    for (std::thread& t : s.threads) t.join();
    s.threads.clear();
    {
        std::lock_guard lock(s.stateMutex);
        // Set last, so that a caller released from Wait finds the threads already joined.
        s.stopped = true;
    }
    s.stateChanged.notify_all();
}

void HttpServer::Wait() {
    Impl& s = *impl_;
    std::unique_lock lock(s.stateMutex);
    // Returns at once if the server was never started. The condition is tested under the mutex, so
    // a stop that finished before the wait is not missed.
    s.stateChanged.wait(lock, [&] { return s.stopped || !s.started; });
}

}  // namespace scores
