#include "scores_service.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <unordered_set>

namespace scores {
namespace {

// The names of the three limits' buckets (in the store when it keeps them).
constexpr const char* kCreateBucket = "create";
constexpr const char* kAddBucket = "add";
constexpr const char* kListBucket = "list";

// Ticks at 1970-01-01T00:00:00Z.
constexpr int64_t kUnixEpochTicks = 621355968000000000;
constexpr int64_t kTicksPerDay = 864000000000;

}  // namespace

int64_t TicksFromUnixMicros(int64_t micros) {
    return kUnixEpochTicks + micros * 10;
}

ServiceClock ServiceClock::System() {
    ServiceClock c;
    c.nowTicks = [] {
        auto us = std::chrono::duration_cast<std::chrono::microseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
        return TicksFromUnixMicros(us);
    };
    c.steadySeconds = [] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
    return c;
}

std::vector<SortKey> SortKeysFrom(const int64_t sortVal[3]) {
    std::vector<SortKey> keys;
    bool used[4] = {false, false, false, false};
    for (int i = 0; i < 3; ++i) {
        int64_t v = sortVal[i];
        if (v < 1 || v > 3 || used[v]) continue;
        used[v] = true;
        keys.push_back({static_cast<int>(v), v != 2});
    }
    return keys;
}

ScoresService::ScoresService(Store& store, Limits limits, ServiceClock clock,
                             double listCacheSeconds)
    : store_(store),
      limits_(limits),
      clock_(std::move(clock)),
      listCacheSeconds_(listCacheSeconds),
      createLimiter_(limits.createPerHour, limits.createPerHour / 3600.0),
      addLimiter_(limits.addBurst, limits.addEverySeconds > 0 ? 1.0 / limits.addEverySeconds : 0),
      listLimiter_(limits.listBurst, limits.listPerSecond) {
    // Another process's write makes this one's cached lists stale at once.
    store_.WatchWrites([this] { ++generation_; });
}

std::optional<int> ScoresService::Limit(const char* bucket, const std::string& who) {
    std::string_view b = bucket;
    if (store_.SharesLimits()) {
        if (b == kCreateBucket)
            return store_.TakeToken(bucket, who, limits_.createPerHour,
                                    limits_.createPerHour / 3600.0);
        if (b == kAddBucket)
            return store_.TakeToken(
                bucket, who, limits_.addBurst,
                limits_.addEverySeconds > 0 ? 1.0 / limits_.addEverySeconds : 0);
        return store_.TakeToken(bucket, who, limits_.listBurst, limits_.listPerSecond);
    }
    RateLimiter& local = b == kCreateBucket ? createLimiter_
                         : b == kAddBucket  ? addLimiter_
                                            : listLimiter_;
    return local.Take(who, clock_.steadySeconds());
}

ScoresService::~ScoresService() {
    store_.WatchWrites(nullptr);
}

Result ScoresService::CreateUser(const CreateUserRequest& r) {
    if (auto wait = Limit(kCreateBucket, r.clientAddress)) {
        return {Outcome::kRateLimited, *wait, {}};
    }
    NewUser u;
    std::string key = NewUserKey();
    u.keyHash = HashUserKey(key);
    u.nick = r.nick;
    u.language = r.language;
    u.deviceId = r.deviceId;
    u.deviceName = r.deviceName;
    u.deviceType = r.deviceType;
    u.deviceOs = r.deviceOs;
    u.createdTicks = clock_.nowTicks();
    store_.CreateUser(u);
    return {Outcome::kOk, 0, key};
}

Result ScoresService::ChangeUserNick(const ChangeNickRequest& r) {
    if (!store_.RenameUser(HashUserKey(r.userKey), r.nick)) return {Outcome::kUnknownKey, 0, {}};
    ++generation_;
    return {};
}

std::optional<int64_t> ScoresService::KnownUser(const KeyHash& hash) {
    std::string who(reinterpret_cast<const char*>(hash.data()), hash.size());
    std::lock_guard lock(usersMutex_);
    auto it = knownUsers_.find(who);
    if (it == knownUsers_.end()) return std::nullopt;
    return it->second;
}

std::optional<int64_t> ScoresService::FindUser(const KeyHash& hash) {
    if (std::optional<int64_t> known = KnownUser(hash)) return known;
    std::optional<int64_t> id = store_.FindUser(hash);
    if (id) {
        std::string who(reinterpret_cast<const char*>(hash.data()), hash.size());
        std::lock_guard lock(usersMutex_);
        // A bound on memory: ids are cheap to look up again.
        if (knownUsers_.size() >= 200000) knownUsers_.clear();
        knownUsers_[who] = *id;
    }
    return id;
}

Result ScoresService::AddScore(const AddScoreRequest& r) {
    int64_t now = clock_.nowTicks();
    int64_t created = now;
    if (r.playedAtTicks) {
        if (*r.playedAtTicks < now - kPlayedAtWindowDays * kTicksPerDay)
            return {Outcome::kBadField, 0, "playedAt"};
        // A clock running ahead is not a reason to lose the play.
        created = std::min(*r.playedAtTicks, now);
    }
    KeyHash hash = HashUserKey(r.userKey);
    std::optional<int64_t> user = FindUser(hash);
    if (!user) return {Outcome::kUnknownKey, 0, {}};
    // A play sent again after a lost reply was acknowledged once already:
    // the same answer again, and it costs no play from the limit.
    if (!r.playId.empty() && store_.HasPlay(*user, r.playId)) return {};
    std::string who(reinterpret_cast<const char*>(hash.data()), hash.size());
    if (auto wait = Limit(kAddBucket, who)) return {Outcome::kRateLimited, *wait, {}};
    NewPlay p;
    p.userId = *user;
    p.gameKey = r.gameKey;
    p.createdTicks = created;
    p.value1 = r.value1;
    p.value2 = r.value2;
    p.value3 = r.value3;
    p.difficult = r.difficult;
    p.gameMode = r.gameMode;
    p.group1 = r.group1;
    p.group2 = r.group2;
    p.group3 = r.group3;
    p.playId = r.playId;
    if (store_.AddPlay(p)) ++generation_;
    return {};
}

Result ScoresService::GetScoresList(const ListRequest& r) {
    if (std::optional<Result> fromMemory = ListFromMemory(r)) return *fromMemory;
    return ListFromStore(r);
}

std::shared_ptr<const ScoresService::CachedList> ScoresService::Cached(const std::string& key,
                                                                       double now) {
    std::lock_guard lock(cacheMutex_);
    auto it = cache_.find(key);
    if (it != cache_.end() && it->second->generation == generation_ &&
        now - it->second->madeAt < listCacheSeconds_) {
        return it->second;
    }
    return nullptr;
}

Result ScoresService::Marked(const CachedList& list, std::optional<int64_t> requester) {
    if (requester) {
        for (size_t i = 0; i < list.userIds.size(); ++i) {
            if (list.userIds[i] != *requester) continue;
            WS_Content own = list.content;
            for (size_t j = i; j < own.scores.size(); ++j)
                own.scores[j].myScore = list.userIds[j] == *requester;
            return {Outcome::kOk, 0, records::Dump(own)};
        }
    }
    return {Outcome::kOk, 0, list.json};
}

std::optional<Result> ScoresService::ListFromMemory(const ListRequest& r) {
    // Shared limits are asked of the store: that is store work, for a
    // worker to do.
    if (store_.SharesLimits()) return std::nullopt;
    if (auto wait = listLimiter_.Take(r.clientAddress, clock_.steadySeconds())) {
        return Result{Outcome::kRateLimited, *wait, {}};
    }
    if (listCacheSeconds_ <= 0) return std::nullopt;
    std::optional<int64_t> requester;
    if (!r.userKey.empty()) {
        requester = KnownUser(HashUserKey(r.userKey));
        if (!requester) return std::nullopt;
    }
    std::shared_ptr<const CachedList> list = Cached(CacheKey(r), clock_.steadySeconds());
    if (!list) return std::nullopt;
    return Marked(*list, requester);
}

Result ScoresService::ListFromStore(const ListRequest& r) {
    if (store_.SharesLimits()) {
        if (auto wait = Limit(kListBucket, r.clientAddress))
            return Result{Outcome::kRateLimited, *wait, {}};
    }
    auto began = std::chrono::steady_clock::now();
    auto charge = [&] {
        double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began)
                .count();
        double tokens = (ms - limits_.listFreeMillis) / limits_.listCostMillisPerToken;
        if (tokens <= 0) return;
        if (store_.SharesLimits()) {
            store_.ChargeTokens(kListBucket, r.clientAddress, limits_.listBurst,
                                limits_.listPerSecond, tokens);
        } else {
            listLimiter_.Charge(r.clientAddress, tokens, clock_.steadySeconds());
        }
    };
    try {
        std::optional<int64_t> requester;
        // Lists are public: a key that names nobody only means no own row.
        if (!r.userKey.empty()) requester = FindUser(HashUserKey(r.userKey));
        if (listCacheSeconds_ <= 0) {
            Result out{Outcome::kOk, 0, records::Dump(Rank(r, nullptr, requester))};
            charge();
            return out;
        }
        // The same list is asked for again and again (every game over asks
        // for the week's best): serve it from memory while nothing has been
        // written.
        std::string key = CacheKey(r);
        double now = clock_.steadySeconds();
        std::shared_ptr<const CachedList> list = Cached(key, now);
        if (!list) {
            auto made = std::make_shared<CachedList>();
            // Read before the scan: a play added meanwhile makes it stale.
            made->generation = generation_;
            made->madeAt = now;
            made->content = Rank(r, &made->userIds, std::nullopt);
            made->json = records::Dump(made->content);
            list = made;
            std::lock_guard lock(cacheMutex_);
            // A crude bound: lists are few (filters by windows by orders),
            // so a full cache means someone is sweeping parameters.
            if (cache_.size() >= 4096) cache_.clear();
            cache_[key] = made;
        }
        charge();
        return Marked(*list, requester);
    } catch (const StoreTimeout&) {
        charge();
        throw;
    }
}

std::string ScoresService::CacheKey(const ListRequest& r) const {
    std::string key;
    std::string language = r.language;
    // The language filter ignores case, so its key does too.
    for (char& c : language) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const std::string* s : std::initializer_list<const std::string*>{
             &r.gameKey, &language, &r.difficult, &r.gameMode, &r.group1, &r.group2, &r.group3}) {
        key += *s;
        key.push_back('\0');
    }
    key += std::to_string(r.top) + ',' + std::to_string(r.lastDays);
    for (const SortKey& k : SortKeysFrom(r.sortVal)) key += ',' + std::to_string(k.value);
    return key;
}

WS_Content ScoresService::RankedList(const ListRequest& r) {
    std::optional<int64_t> requester;
    if (!r.userKey.empty()) requester = FindUser(HashUserKey(r.userKey));
    return Rank(r, nullptr, requester);
}

WS_Content ScoresService::Rank(const ListRequest& r, std::vector<int64_t>* userIds,
                               std::optional<int64_t> requester) {
    PlayScan scan;
    scan.gameKey = r.gameKey;
    scan.language = r.language;
    scan.difficult = r.difficult;
    scan.gameMode = r.gameMode;
    scan.group1 = r.group1;
    scan.group2 = r.group2;
    scan.group3 = r.group3;
    if (r.lastDays > 0) {
        scan.untilTicks = clock_.nowTicks();
        scan.sinceTicks = *scan.untilTicks - r.lastDays * kTicksPerDay;
    }
    scan.keys = SortKeysFrom(r.sortVal);

    // Plays come best first, so a player's first play seen is their best
    // under the same order; later ones are skipped.
    WS_Content list;
    std::unordered_set<int64_t> seen;
    size_t top = static_cast<size_t>(r.top);
    // Most of a list's best plays are of players not yet in it: a quarter
    // more than `top` is read first, and a store reads on when that is short.
    store_.ScanPlays(scan, top + top / 4 + 1, [&](const ScannedPlay& p) {
        if (!seen.insert(p.userId).second) return true;
        WS_Score s;
        s.createdDate = p.createdTicks;
        s.language = p.language;
        s.value1 = p.value1;
        s.value2 = p.value2;
        s.value3 = p.value3;
        s.difficult = p.difficult;
        s.gameMode = p.gameMode;
        s.group1 = p.group1;
        s.group2 = p.group2;
        s.group3 = p.group3;
        s.userNick = p.nick;
        s.myScore = requester && *requester == p.userId;
        list.scores.push_back(std::move(s));
        if (userIds) userIds->push_back(p.userId);
        return list.scores.size() < top;
    });
    return list;
}

}  // namespace scores
