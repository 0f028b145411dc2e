#pragma once
// What the operations mean, on requests the handlers have already checked:
// who a key names, what a play records, and how a list is ranked. No SQL
// and no HTTP here.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "rate_limiter.h"
#include "scores/WS_Score.h"
#include "store.h"

namespace scores {

struct Limits {
    double createPerHour = 20;   // per client address
    double addBurst = 10;        // per user key
    double addEverySeconds = 2;  // then one play every this many seconds
    double listBurst = 40;       // per client address
    double listPerSecond = 20;
    // A list read from the store costs its client one more token for every
    // listCostMillisPerToken it took past the first listFreeMillis, so a
    // client sweeping expensive filters is held to what it costs, not to how
    // many it asks; an ordinary list costs its one token.
    double listFreeMillis = 10;
    double listCostMillisPerToken = 10;
};

struct ServiceClock {
    std::function<int64_t()> nowTicks;      // UTC, 100 ns units since 1 January of year 1
    std::function<double()> steadySeconds;  // for rate limits
    static ServiceClock System();
};

int64_t TicksFromUnixMicros(int64_t micros);

struct CreateUserRequest {
    std::string nick, language, deviceId, deviceName, deviceType, deviceOs;
    std::string clientAddress;
};

struct ChangeNickRequest {
    std::string nick, userKey;
};

struct AddScoreRequest {
    std::string gameKey, userKey;
    double value1 = 0, value2 = 0, value3 = 0;
    std::string difficult, gameMode, group1, group2, group3;
    std::string playId;                    // empty: none
    std::optional<int64_t> playedAtTicks;  // when the play ended, by the client's clock
};

// How far back a play's own date may lie: an outbox a player carried
// offline for weeks still goes up with its dates; older is refused.
inline constexpr int kPlayedAtWindowDays = 30;

struct ListRequest {
    std::string gameKey, userKey;
    int top = 100;  // already capped to 1..100
    std::string language, difficult, gameMode, group1, group2, group3;
    int lastDays = 0;  // 0 is all time
    int64_t sortVal[3] = {1, 2, 3};
    std::string clientAddress;
};

enum class Outcome { kOk, kUnknownKey, kRateLimited, kBadField };

struct Result {
    Outcome outcome = Outcome::kOk;
    int retryAfterSeconds = 0;
    std::string text;  // the answer's text: a key, a list's JSON, or the bad field's name
};

class ScoresService {
  public:
    // `listCacheSeconds`: how long a ranked list may be served again without
    // asking the store. Plays and renames through this process make it stale
    // at once; other processes' writes at once where the store tells of
    // them (PostgreSQL), else within that time. 0: no cache.
    ScoresService(Store& store, Limits limits, ServiceClock clock, double listCacheSeconds = 1.0);
    ~ScoresService();
    ScoresService(const ScoresService&) = delete;
    ScoresService& operator=(const ScoresService&) = delete;

    Result CreateUser(const CreateUserRequest& r);
    Result ChangeUserNick(const ChangeNickRequest& r);
    Result AddScore(const AddScoreRequest& r);
    Result GetScoresList(const ListRequest& r);

    // GetScoresList in two halves, so the cheap one can run on an HTTP
    // thread. ListFromMemory takes the client's rate-limit token and answers
    // when the list and the requester are both in memory (or the client is
    // limited); nullopt means ListFromStore must answer, without a second
    // token.
    std::optional<Result> ListFromMemory(const ListRequest& r);
    Result ListFromStore(const ListRequest& r);

    // The ranking on its own, for callers that want the records.
    WS_Content RankedList(const ListRequest& r);

    bool Healthy() { return store_.Ping(); }

  private:
    struct CachedList {
        uint64_t generation = 0;
        double madeAt = 0;
        std::vector<int64_t> userIds;  // the row's player, row by row
        WS_Content content;            // without own rows marked
        std::string json;              // `content` written out
    };
    std::string CacheKey(const ListRequest& r) const;
    std::shared_ptr<const CachedList> Cached(const std::string& key, double now);
    Result Marked(const CachedList& list, std::optional<int64_t> requester);
    // The user a key names; known ids are kept in memory (users are never
    // removed, so a remembered id never goes stale).
    std::optional<int64_t> FindUser(const KeyHash& hash);
    std::optional<int64_t> KnownUser(const KeyHash& hash);
    WS_Content Rank(const ListRequest& r, std::vector<int64_t>* userIds,
                    std::optional<int64_t> requester);

    // A rate limit's verdict, from the store when it keeps shared limits.
    std::optional<int> Limit(const char* bucket, const std::string& who);

    Store& store_;
    Limits limits_;
    ServiceClock clock_;
    double listCacheSeconds_;
    std::atomic<uint64_t> generation_{0};
    std::mutex cacheMutex_;
    std::unordered_map<std::string, std::shared_ptr<const CachedList>> cache_;
    std::mutex usersMutex_;
    std::unordered_map<std::string, int64_t> knownUsers_;
    RateLimiter createLimiter_;
    RateLimiter addLimiter_;
    RateLimiter listLimiter_;
};

// The sort numbers as keys: each of 1, 2, 3 names that value as the next key
// (the score and the wave higher first, the time lower first); any other
// number, or a value already named, adds no key.
std::vector<SortKey> SortKeysFrom(const int64_t sortVal[3]);

}  // namespace scores
