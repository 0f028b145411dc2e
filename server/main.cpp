// skarnel-scores: the online scores service of Skarnel and games like it.
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "handlers.h"
#include "http_server.h"
#include "options.h"
#include "store.h"

#ifndef SKARNEL_VERSION
#define SKARNEL_VERSION "unknown"
#endif

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && args[0] == "--version") {
        std::printf("skarnel-scores %s\n", SKARNEL_VERSION);
        return 0;
    }
    if (args.size() == 1 && args[0] == "--help") {
        std::fputs(scores::kUsage, stdout);
        return 0;
    }
    std::string error;
    std::optional<scores::Config> config = scores::ParseCommandLine(args, &error);
    if (!config) {
        if (!error.empty()) std::fprintf(stderr, "skarnel-scores: %s\n", error.c_str());
        std::fputs(scores::kUsage, stderr);
        return 2;
    }

    // Every open connection is a descriptor; the default soft limit of 1024
    // would cap the service far below what it can hold.
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }

    // Signals are taken by one waiting thread, never by a handler in the
    // middle of a request.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    std::unique_ptr<scores::Store> store;
    try {
        store = scores::OpenStore(config->db, config->store);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "skarnel-scores: %s\n", e.what());
        return 1;
    }
    scores::ScoresService service(*store, config->limits, scores::ServiceClock::System(),
                                  config->listCacheSeconds);
    scores::Metrics metrics;
    scores::Handlers handlers(service, config->gameKeys, metrics, config->handler);
    scores::HttpServer server(handlers, metrics, config->server);
    std::unique_ptr<scores::HttpServer> operations;
    if (config->metrics)
        operations = std::make_unique<scores::HttpServer>(handlers, metrics, *config->metrics);
    uint16_t port = 0, metricsPort = 0;
    try {
        // The operators' listener first: the "listening on" line is what
        // supervisors and tests wait for.
        if (operations) metricsPort = operations->Start();
        port = server.Start();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "skarnel-scores: %s\n", e.what());
        return 1;
    }
    auto host = [](const std::string& a) {
        return a.find(':') != std::string::npos ? "[" + a + "]" : a;
    };
    std::printf("skarnel-scores: listening on %s://%s:%u\n",
                config->server.tlsCertFile.empty() ? "http" : "https",
                host(config->server.address).c_str(), static_cast<unsigned>(port));
    if (operations) {
        std::printf("skarnel-scores: metrics on http://%s:%u/metrics\n",
                    host(config->metrics->address).c_str(), static_cast<unsigned>(metricsPort));
    }
    std::fflush(stdout);

    int sig = 0;
    sigwait(&stopSignals, &sig);
    std::fprintf(stderr, "skarnel-scores: stopping\n");
    server.Stop();
    if (operations) operations->Stop();
    // The store work already accepted is finished before the servers, whose
    // connections it answers, go away.
    handlers.StopWork();
    std::fprintf(stderr, "skarnel-scores: stopped\n");
    return 0;
}
