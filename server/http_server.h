#pragma once
// The service's HTTP/1.1 server on Boost.Beast: asynchronous, keep-alive,
// a pool of threads running one io_context. Each connection works on its own
// strand; the handlers are called there with whole requests.
//
// A connection's life: (TLS handshake) -> read a request within the read
// timeout (the first request's first byte too; only a kept-alive connection
// between requests may wait up to the idle timeout) -> handle -> write ->
// read the next, until the client closes, asks to close, or the server
// stops. Stopping closes the listener and every idle connection; requests
// already read are answered first.
//
// Connections are capped per client address and in all, below the
// process's descriptor limit, so that one host cannot take every descriptor
// and the service always has some left to accept, answer 503 and close.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "handlers.h"
#include "metrics.h"

namespace scores {

class WebRoot;

struct ServerOptions {
    std::string address = "127.0.0.1";
    uint16_t port = 8787;  // 0: any free port
    int threads = 0;       // 0: one per core
    std::chrono::milliseconds readTimeout{10000};
    std::chrono::milliseconds idleTimeout{60000};
    std::chrono::milliseconds writeTimeout{10000};
    std::chrono::milliseconds stopGrace{10000};
    size_t headerLimitBytes = 8 * 1024;
    size_t bodyLimitBytes = 16 * 1024;
    // Peers whose last X-Forwarded-For entry names the client.
    std::vector<std::string> trustedProxies;
    std::string tlsCertFile, tlsKeyFile;  // both set: serve HTTPS only
    bool accessLog = true;
    // The access log names the client by its /24 (IPv4) or /48 (IPv6)
    // network unless this is set.
    bool logFullAddresses = false;
    // 0: the descriptor limit less a reserve. A larger value is lowered to that.
    size_t maxConnections = 0;
    // Per peer address; trusted proxies are not capped.
    size_t maxConnectionsPerAddress = 64;
    Listener listener = Listener::kPublic;
    std::shared_ptr<const WebRoot> webRoot;  // set: the game's site beside the API
};

// How the access log writes a client's address: its network
// ("203.0.113.0/24", "2001:db8:1::/48") or, with `whole`, as it is.
std::string AddressForLog(const std::string& address, bool whole);

// The connection cap the server keeps for a descriptor limit of `fdLimit`
// and a wanted cap (0: as many as the limit allows).
size_t ConnectionCap(size_t fdLimit, size_t wanted);

class HttpServer {
  public:
    HttpServer(Handlers& handlers, Metrics& metrics, ServerOptions options);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds and starts serving on the threads; returns the bound port.
    // Throws std::runtime_error when the address cannot be bound or the TLS
    // files cannot be read.
    uint16_t Start();

    // Graceful stop; returns once every thread has finished (or the grace
    // period ran out and the rest was cut). Safe to call more than once.
    void Stop();

    // Blocks until Stop has been called and has finished.
    void Wait();

    // Open connections now (for tests and the metrics).
    size_t Connections();

    struct Impl;  // public so the connection classes inside can reach it

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace scores
