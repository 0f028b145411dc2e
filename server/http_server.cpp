#include "http_server.h"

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

#include "web_root.h"

namespace scores {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

class SessionBase {
  public:
    virtual ~SessionBase() = default;
    virtual void StopSoft() = 0;
};

}  // namespace

struct HttpServer::Impl {
    Impl(Handlers& h, Metrics& m, ServerOptions o)
        : handlers(h),
          metrics(m),
          options(std::move(o)),
          ioc(ThreadCount(options.threads)),
          acceptor(asio::make_strand(ioc)) {}

    static int ThreadCount(int wanted) {
        if (wanted > 0) return wanted;
        unsigned n = std::thread::hardware_concurrency();
        return n == 0 ? 1 : static_cast<int>(n);
    }

    void Register(uint64_t id, const std::shared_ptr<SessionBase>& s) {
        std::lock_guard lock(sessionsMutex);
        sessions[id] = s;
    }
    void Unregister(uint64_t id) {
        std::lock_guard lock(sessionsMutex);
        sessions.erase(id);
        if (sessions.empty()) sessionsGone.notify_all();
    }

    void DoAccept();
    void AccessLog(const std::string& operation, int status, int64_t micros) {
        metrics.Record(operation, status, micros);
        if (!options.accessLog) return;
        // One write per line keeps lines whole when threads log at once.
        std::fprintf(stdout, "%s %d %lldus\n", operation.c_str(), status,
                     static_cast<long long>(micros));
        std::fflush(stdout);
    }

    std::string ClientAddress(const std::string& peer,
                              const http::request<http::string_body>& req) {
        if (options.trustedProxies.empty()) return peer;
        bool trusted = false;
        for (const std::string& p : options.trustedProxies) trusted = trusted || p == peer;
        auto it = req.find("X-Forwarded-For");
        if (!trusted || it == req.end()) return peer;
        std::string_view all(it->value().data(), it->value().size());
        std::string_view last =
            all.substr(all.rfind(',') == std::string_view::npos ? 0 : all.rfind(',') + 1);
        while (!last.empty() && (last.front() == ' ' || last.front() == '\t'))
            last.remove_prefix(1);
        while (!last.empty() && (last.back() == ' ' || last.back() == '\t')) last.remove_suffix(1);
        boost::system::error_code ec;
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
    std::unordered_map<uint64_t, std::weak_ptr<SessionBase>> sessions;
    std::atomic<bool> stopping{false};
    std::atomic<uint64_t> nextId{1};
    std::optional<ssl::context> tls;

    std::mutex stateMutex;
    std::condition_variable stateChanged;
    bool started = false;
    bool stopped = false;

    asio::io_context ioc;
    tcp::acceptor acceptor;
    std::vector<std::thread> threads;
};

namespace {

template <class Stream>
class Session final : public SessionBase, public std::enable_shared_from_this<Session<Stream>> {
    static constexpr bool kTls = !std::is_same_v<Stream, beast::tcp_stream>;

  public:
    template <class... Args>
    Session(HttpServer::Impl& server, std::string peer, Args&&... args)
        : server_(server),
          stream_(std::forward<Args>(args)...),
          timer_(stream_.get_executor()),
          peer_(std::move(peer)),
          id_(server.nextId++) {}

    ~Session() override { server_.Unregister(id_); }

    void Run() {
        server_.Register(id_, this->shared_from_this());
        asio::dispatch(stream_.get_executor(),
                       [self = this->shared_from_this()] { self->Begin(); });
    }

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

    bool RequestStarted() { return buffer_.size() > 0 || (parser_ && parser_->got_some()); }

    void Begin() {
        if constexpr (kTls) {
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
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(server_.options.headerLimitBytes));
        parser_->body_limit(server_.options.bodyLimitBytes);
        reading_ = true;
        timedOut_ = false;
        readStarted_ = Clock::now();
        ArmTimer(server_.options.readTimeout);
        http::async_read(stream_, buffer_, *parser_,
                         [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                             self->OnRead(ec);
                         });
    }

    void ArmTimer(std::chrono::milliseconds d) {
        timer_.expires_after(d);
        timer_.async_wait([self = this->shared_from_this()](beast::error_code ec) {
            if (!ec) self->OnTimer();
        });
    }

    void OnTimer() {
        if (!reading_) return;
        if (!RequestStarted()) {
            auto idleFor = Clock::now() - readStarted_;
            if (idleFor < server_.options.idleTimeout) {
                auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    server_.options.idleTimeout - idleFor);
                ArmTimer(std::min(left, server_.options.readTimeout));
                return;
            }
        }
        timedOut_ = true;
        Lowest().socket().cancel();
    }

    void OnRead(beast::error_code ec) {
        reading_ = false;
        timer_.cancel();
        if (ec) {
            bool started = RequestStarted();
            if (timedOut_) {
                if (started)
                    return Send(ErrorReply(408, "the request took too long"), false, false);
                return DoClose();
            }
            if (ec == http::error::end_of_stream || ec == asio::error::operation_aborted)
                return DoClose();
            if (ec == http::error::header_limit)
                return Send(ErrorReply(431, "the headers are too large"), false, false);
            if (ec == http::error::body_limit)
                return Send(ErrorReply(413, "the body is too large"), false, false);
            if (ec.category() == http::make_error_code(http::error::bad_method).category()) {
                return Send(ErrorReply(400, "not an HTTP request"), false, false);
            }
            return DoClose();  // the connection itself failed
        }
        auto began = Clock::now();
        http::request<http::string_body> req = parser_->release();
        HttpRequestView view;
        view.method = std::string_view(req.method_string().data(), req.method_string().size());
        view.target = std::string_view(req.target().data(), req.target().size());
        auto ct = req.find(http::field::content_type);
        if (ct != req.end())
            view.contentType = std::string_view(ct->value().data(), ct->value().size());
        view.body = req.body();
        view.clientAddress = server_.ClientAddress(peer_, req);
        auto ae = req.find(http::field::accept_encoding);
        if (ae != req.end())
            view.acceptEncoding = std::string_view(ae->value().data(), ae->value().size());
        auto inm = req.find(http::field::if_none_match);
        if (inm != req.end())
            view.ifNoneMatch = std::string_view(inm->value().data(), inm->value().size());
        HttpReply reply;
        try {
            std::optional<HttpReply> file;
            if (server_.options.webRoot) file = server_.options.webRoot->Serve(view);
            reply = file ? std::move(*file) : server_.handlers.Handle(view);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "request failed: %s\n", e.what());
            reply = ErrorReply(500, "internal error");
        }
        bool keepAlive = req.keep_alive() && !stopSoft_ && !server_.stopping;
        Send(std::move(reply), keepAlive, req.method() == http::verb::head, began);
    }

    void Send(HttpReply reply, bool keepAlive, bool head,
              std::optional<Clock::time_point> began = std::nullopt) {
        auto res = std::make_shared<http::response<http::string_body>>(
            static_cast<http::status>(reply.status), 11);
        res->set(http::field::content_type, reply.contentType);
        for (const auto& [name, value] : reply.headers) res->set(name, value);
        res->keep_alive(keepAlive);
        res->body() = std::move(reply.body);
        res->prepare_payload();
        if (head) res->body().clear();
        // Counted before the write, so that a client which has its answer
        // already finds it in the metrics.
        Clock::time_point start = began.value_or(Clock::now());
        auto us = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
        server_.AccessLog(reply.operation, reply.status, us.count());
        Lowest().expires_after(server_.options.writeTimeout);
        http::async_write(
            stream_, *res,
            [self = this->shared_from_this(), res, keepAlive](beast::error_code ec, std::size_t) {
                self->Lowest().expires_never();
                if (ec || !keepAlive) return self->DoClose();
                self->DoRead();
            });
    }

    void DoClose() {
        timer_.cancel();
        if constexpr (kTls) {
            Lowest().expires_after(std::chrono::seconds(2));
            stream_.async_shutdown([self = this->shared_from_this()](beast::error_code) {
                beast::error_code ignored;
                self->Lowest().socket().shutdown(tcp::socket::shutdown_both, ignored);
                self->Lowest().close();
            });
        } else {
            beast::error_code ignored;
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
    bool reading_ = false;
    bool timedOut_ = false;
    bool stopSoft_ = false;
    Clock::time_point readStarted_;
};

}  // namespace

void HttpServer::Impl::DoAccept() {
    acceptor.async_accept(asio::make_strand(ioc), [this](beast::error_code ec, tcp::socket socket) {
        if (stopping || !acceptor.is_open()) return;
        if (ec) {
            // Out of descriptors and the like: wait a moment rather than spin.
            std::fprintf(stderr, "accept failed: %s\n", ec.message().c_str());
            auto timer = std::make_shared<asio::steady_timer>(acceptor.get_executor(),
                                                              std::chrono::milliseconds(50));
            timer->async_wait([this, timer](beast::error_code) {
                if (!stopping) DoAccept();
            });
            return;
        }
        beast::error_code peerEc;
        auto remote = socket.remote_endpoint(peerEc);
        std::string peer = peerEc ? std::string() : remote.address().to_string();
        socket.set_option(tcp::no_delay(true), peerEc);
        if (tls) {
            std::make_shared<Session<beast::ssl_stream<beast::tcp_stream>>>(*this, peer,
                                                                            std::move(socket), *tls)
                ->Run();
        } else {
            std::make_shared<Session<beast::tcp_stream>>(*this, peer, std::move(socket))->Run();
        }
        DoAccept();
    });
}

HttpServer::HttpServer(Handlers& handlers, Metrics& metrics, ServerOptions options)
    : impl_(std::make_unique<Impl>(handlers, metrics, std::move(options))) {}

HttpServer::~HttpServer() {
    Stop();
}

uint16_t HttpServer::Start() {
    Impl& s = *impl_;
    if (!s.options.tlsCertFile.empty() || !s.options.tlsKeyFile.empty()) {
        if (s.options.tlsCertFile.empty() || s.options.tlsKeyFile.empty()) {
            throw std::runtime_error("TLS needs both a certificate and a key file");
        }
        s.tls.emplace(ssl::context::tls_server);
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
    if (!ec) s.acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) s.acceptor.bind(endpoint, ec);
    if (!ec) s.acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec)
        throw std::runtime_error("cannot listen on " + s.options.address + ":" +
                                 std::to_string(s.options.port) + ": " + ec.message());
    uint16_t port = s.acceptor.local_endpoint().port();
    asio::dispatch(s.acceptor.get_executor(), [&s] { s.DoAccept(); });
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
        if (s.stopping.exchange(true)) return;
    }
    asio::post(s.acceptor.get_executor(), [&s] {
        beast::error_code ec;
        s.acceptor.close(ec);
    });
    std::vector<std::shared_ptr<SessionBase>> live;
    {
        std::lock_guard lock(s.sessionsMutex);
        for (auto& [id, weak] : s.sessions) {
            if (auto p = weak.lock()) live.push_back(std::move(p));
        }
    }
    for (auto& p : live) p->StopSoft();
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
    s.ioc.stop();
    for (std::thread& t : s.threads) t.join();
    s.threads.clear();
    {
        std::lock_guard lock(s.stateMutex);
        s.stopped = true;
    }
    s.stateChanged.notify_all();
}

void HttpServer::Wait() {
    Impl& s = *impl_;
    std::unique_lock lock(s.stateMutex);
    s.stateChanged.wait(lock, [&] { return s.stopped || !s.started; });
}

}  // namespace scores
