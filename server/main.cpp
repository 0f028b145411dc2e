// skarnel-scores: the online scores service of Skarnel and games like it.
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstdio>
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
    scores::Handlers handlers(service, config->gameKeys, metrics);
    scores::HttpServer server(handlers, metrics, config->server);
    uint16_t port = 0;
    try {
        port = server.Start();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "skarnel-scores: %s\n", e.what());
        return 1;
    }
    bool ipv6 = config->server.address.find(':') != std::string::npos;
    std::printf("skarnel-scores: listening on %s://%s%s%s:%u\n",
                config->server.tlsCertFile.empty() ? "http" : "https", ipv6 ? "[" : "",
                config->server.address.c_str(), ipv6 ? "]" : "", static_cast<unsigned>(port));
    std::fflush(stdout);

    int sig = 0;
    sigwait(&stopSignals, &sig);
    std::fprintf(stderr, "skarnel-scores: stopping\n");
    server.Stop();
    std::fprintf(stderr, "skarnel-scores: stopped\n");
    return 0;
}
