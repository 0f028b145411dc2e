#include "platform/curl/curl_http.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "engine/log.h"

namespace curlhttp {
namespace {
// The total limit covers the whole transfer, connecting included, so a slow connection uses up
// part of the 20 seconds.
constexpr long kConnectTimeoutMs = 10'000;
constexpr long kTotalTimeoutMs = 20'000;

// Owned by the caller until handed over, then by the worker thread alone.
struct Transfer {
    uint64_t id = 0;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    // Curl keeps a pointer to this text instead of a copy, so it must stay unchanged until the
    // transfer ends.
    std::string body;
    std::string response;
    size_t maxReply = kDefaultMaxReplyBytes;
    bool tooLarge = false;

    Transfer() = default;
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;
    // The easy handle goes first because it still refers to the header list. It must already be
    // out of the multi handle by then.
    ~Transfer() {
        if (easy) curl_easy_cleanup(easy);
        if (headers) curl_slist_free_all(headers);
    }
};

// Carries the id instead of the pending state, so the worker never touches an object the main
// thread uses.
struct Finished {
    uint64_t id = 0;
    engine::HttpResult result;
};

// Runs on the worker inside curl_multi_perform. The stored size never exceeds maxReply, so the
// subtraction cannot wrap: with a limit of 10 and 8 bytes held, a chunk of 2 fits and one of 3
// ends the transfer.
size_t OnData(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    // Returning less than was given makes curl end the transfer at once.
    if (n > t->maxReply - t->response.size()) {
        t->tooLarge = true;
        t->response.clear();
        return 0;
    }
    t->response.append(data, n);
    return n;
}

// Only the path goes to the log: the query could carry what the form carries.
std::string PathOf(const std::string& url) {
    // The search starts after "://" so that its slashes are not taken for the path. A path and
    // query of /top?n=5 gives /top, and an address with no slash after the host gives "/".
    size_t start = url.find("://");
    start = start == std::string::npos ? 0 : url.find('/', start + 3);
    if (start == std::string::npos) return "/";
    return url.substr(start, url.find_first_of("?#", start) - start);
}

// Percent-encodes, so a "&" or "=" inside a value cannot split the form: "a&b" becomes "a%26b".
// The buffer belongs to curl and must be released with curl_free.
std::string Escape(CURL* easy, const std::string& s) {
    char* e = curl_easy_escape(easy, s.data(), static_cast<int>(s.size()));
    if (!e) return {};
    std::string out(e);
    curl_free(e);
    return out;
}

void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string Lower(std::string s) {
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which a
    // plain char may hold.
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

class CurlHttp : public engine::IHttp {
  public:
    explicit CurlHttp(HttpOptions options) : options_(std::move(options)) {}

    ~CurlHttp() override {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        if (multi_) {
            // The wakeup cuts short a poll that could last a second, and the join must come before
            // the cleanup because the worker uses multi_ until it returns.
            curl_multi_wakeup(multi_);
            if (worker_.joinable()) worker_.join();
            curl_multi_cleanup(multi_);
        }
    }

    engine::Pending<engine::HttpResult> PostForm(const std::string& url,
                                                 const engine::FormFields& fields) override {
        auto state = std::make_shared<engine::PendingState<engine::HttpResult>>();
        const uint64_t id = nextId_++;
        pending_.emplace(id, state);
        paths_.emplace(id, PathOf(url));

        Start();
        auto t = std::make_unique<Transfer>();
        t->id = id;
        t->easy = curl_easy_init();
        if (!multi_ || !t->easy) {
            Fail(id, "could not start an HTTP request");
            return {state};
        }
        if (std::string why = RefusalFor(url); !why.empty()) {
            Fail(id, why);
            return {state};
        }
        for (const auto& [name, value] : fields) {
            if (!t->body.empty()) t->body += '&';
            t->body += Escape(t->easy, name);
            t->body += '=';
            t->body += Escape(t->easy, value);
        }
        t->headers = curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded");
        // Without this, curl may hold larger bodies back waiting for a reply
        // that some servers never send.
        t->headers = curl_slist_append(t->headers, "Expect:");

        CURL* e = t->easy;
        curl_easy_setopt(e, CURLOPT_URL, url.c_str());
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(e, CURLOPT_POST, 1L);
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, t->body.c_str());
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t->body.size()));
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
        curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, kTotalTimeoutMs);
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!options_.caFile.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, options_.caFile.c_str());
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(e, CURLOPT_USERAGENT, "Skarnel");
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, OnData);
        t->maxReply = options_.maxReplyBytes;
        curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
        {
            std::lock_guard lock(mutex_);
            incoming_.push_back(std::move(t));
        }
        curl_multi_wakeup(multi_);
        return {state};
    }

    void Poll() override {
        std::vector<Finished> done;
        {
            std::lock_guard lock(mutex_);
            // Swapping keeps the lock short and lets the states complete without it; results
            // arriving meanwhile wait for the next Poll.
            done.swap(finished_);
        }
        for (auto& f : done) {
            auto it = pending_.find(f.id);
            if (it == pending_.end()) continue;
            auto state = std::move(it->second);
            // Removed before Complete, so whatever that sets off finds this request gone from
            // InFlight.
            pending_.erase(it);
            auto path = paths_.extract(f.id);
            engine::Log::Debug("HTTP POST " + (path ? path.mapped() : std::string()) + ": " +
                               (f.result.ok ? std::to_string(f.result.status) : f.result.error));
            state->Complete(std::move(f.result));
        }
    }

    size_t InFlight() const override { return pending_.size(); }

  private:
    // Curl, its TLS library and the worker start with the first request: a
    // run that sends none (most of a play offline) keeps their memory.
    void Start() {
        if (started_) return;
        started_ = true;
        GlobalInit();
        multi_ = curl_multi_init();
        if (multi_) worker_ = std::thread([this] { Run(); });
    }

    void Fail(uint64_t id, std::string error) {
        engine::HttpResult r;
        r.error = std::move(error);
        std::lock_guard lock(mutex_);
        finished_.push_back({id, std::move(r)});
    }

    // Each round takes in new requests, advances the running ones, collects the finished ones and
    // sleeps. The active map owns the transfers and belongs to this thread alone.
    void Run() {
        std::map<CURL*, std::unique_ptr<Transfer>> active;
        for (;;) {
            {
                std::lock_guard lock(mutex_);
                if (stop_) break;
                for (auto& t : incoming_) {
                    // A rejected transfer stays in incoming_ and is freed by the clear below.
                    if (curl_multi_add_handle(multi_, t->easy) != CURLM_OK) {
                        engine::HttpResult r;
                        r.error = "could not start an HTTP request";
                        finished_.push_back({t->id, std::move(r)});
                        continue;
                    }
                    CURL* e = t->easy;
                    active.emplace(e, std::move(t));
                }
                incoming_.clear();
            }
            int running = 0;
            curl_multi_perform(multi_, &running);
            int left = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
                if (msg->msg != CURLMSG_DONE) continue;
                CURL* e = msg->easy_handle;
                // Copied now because the message does not outlive curl_multi_remove_handle.
                const CURLcode code = msg->data.result;
                auto it = active.find(e);
                curl_multi_remove_handle(multi_, e);
                if (it == active.end()) continue;
                Finished f;
                f.id = it->second->id;
                f.result.text = std::move(it->second->response);
                // Tested before the curl code, since the stop made by OnData would otherwise show
                // up as a plain write error.
                if (it->second->tooLarge) {
                    f.result.error = "the reply is larger than " +
                                     std::to_string(options_.maxReplyBytes) + " bytes";
                } else if (code != CURLE_OK) {
                    f.result.error = curl_easy_strerror(code);
                } else {
                    long status = 0;
                    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
                    f.result.status = status;
                    // Redirects are not followed, so a 302 ends here as the error "HTTP 302".
                    f.result.ok = status >= 200 && status < 300;
                    if (!f.result.ok) f.result.error = "HTTP " + std::to_string(status);
                }
                // Destroys the easy handle, so it follows both its removal from multi_ and the
                // status query.
                active.erase(it);
                std::lock_guard lock(mutex_);
                finished_.push_back(std::move(f));
            }
            // Returns on socket activity, a wakeup or after a second. A wakeup sent before the
            // poll begins still ends it, so a request queued in between is not left waiting.
            curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
        }
        // Detaches what is still running before the map frees it; these requests get no result.
        for (auto& [e, t] : active) curl_multi_remove_handle(multi_, e);
    }

    HttpOptions options_;
    CURLM* multi_ = nullptr;
    std::mutex mutex_;
    std::vector<std::unique_ptr<Transfer>> incoming_;  // guarded by mutex_
    std::vector<Finished> finished_;                   // guarded by mutex_
    bool stop_ = false;                                // guarded by mutex_
    std::thread worker_;
    // Main thread only.
    bool started_ = false;
    // Main thread only.
    uint64_t nextId_ = 1;
    std::unordered_map<uint64_t, std::shared_ptr<engine::PendingState<engine::HttpResult>>>
        pending_;
    std::unordered_map<uint64_t, std::string> paths_;
};
}  // namespace

std::unique_ptr<engine::IHttp> CreateHttp(const HttpOptions& options) {
    return std::make_unique<CurlHttp>(options);
}

std::string RefusalFor(const std::string& url) {
    GlobalInit();
    CURLU* u = curl_url();
    if (!u) return "could not start an HTTP request";
    std::string why;
    char* scheme = nullptr;
    char* host = nullptr;
    // Judges the parts curl itself parses, not the text's beginning. With no flags set, an address
    // lacking a scheme is rejected instead of having one guessed.
    if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) != CURLUE_OK ||
        curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK ||
        curl_url_get(u, CURLUPART_HOST, &host, 0) != CURLUE_OK) {
        why = "not a web address";
    } else if (Lower(scheme) == "https") {
    } else if (Lower(scheme) != "http") {
        why = "refused: only http and https addresses are fetched";
    } else if (!engine::IsLoopbackHost(host)) {
        why = "refused: plain http only to this machine; use https";
    }
    // Both pointers may still be null after an early failure, which curl_free accepts.
    curl_free(scheme);
    curl_free(host);
    curl_url_cleanup(u);
    return why;
}

}  // namespace curlhttp
