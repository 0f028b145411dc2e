#include "scores_service.h"

#include <chrono>
#include <unordered_set>

namespace scores {
namespace {

// Ticks at 1970-01-01T00:00:00Z.
constexpr int64_t kUnixEpochTicks = 621355968000000000;
constexpr int64_t kTicksPerDay = 864000000000;

}  // namespace

int64_t TicksFromUnixMicros(int64_t micros) { return kUnixEpochTicks + micros * 10; }

ServiceClock ServiceClock::System() {
    ServiceClock c;
    c.nowTicks = [] {
        auto us = std::chrono::duration_cast<std::chrono::microseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
        return TicksFromUnixMicros(us);
    };
    c.steadySeconds = [] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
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

ScoresService::ScoresService(Store& store, Limits limits, ServiceClock clock)
    : store_(store),
      clock_(std::move(clock)),
      createLimiter_(limits.createPerHour, limits.createPerHour / 3600.0),
      addLimiter_(limits.addBurst, limits.addEverySeconds > 0 ? 1.0 / limits.addEverySeconds : 0),
      listLimiter_(limits.listBurst, limits.listPerSecond) {}

Result ScoresService::CreateUser(const CreateUserRequest& r) {
    if (auto wait = createLimiter_.Take(r.clientAddress, clock_.steadySeconds())) {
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
    return {};
}

Result ScoresService::AddScore(const AddScoreRequest& r) {
    KeyHash hash = HashUserKey(r.userKey);
    std::optional<int64_t> user = store_.FindUser(hash);
    if (!user) return {Outcome::kUnknownKey, 0, {}};
    std::string who(reinterpret_cast<const char*>(hash.data()), hash.size());
    if (auto wait = addLimiter_.Take(who, clock_.steadySeconds())) return {Outcome::kRateLimited, *wait, {}};
    NewPlay p;
    p.userId = *user;
    p.gameKey = r.gameKey;
    p.createdTicks = clock_.nowTicks();
    p.value1 = r.value1;
    p.value2 = r.value2;
    p.value3 = r.value3;
    p.difficult = r.difficult;
    p.gameMode = r.gameMode;
    p.group1 = r.group1;
    p.group2 = r.group2;
    p.group3 = r.group3;
    store_.AddPlay(p);
    return {};
}

Result ScoresService::GetScoresList(const ListRequest& r) {
    if (auto wait = listLimiter_.Take(r.clientAddress, clock_.steadySeconds())) {
        return {Outcome::kRateLimited, *wait, {}};
    }
    return {Outcome::kOk, 0, records::Dump(RankedList(r))};
}

WS_Content ScoresService::RankedList(const ListRequest& r) {
    std::optional<int64_t> requester;
    // Lists are public: a key that names nobody only means no own row.
    if (!r.userKey.empty()) requester = store_.FindUser(HashUserKey(r.userKey));

    PlayScan scan;
    scan.gameKey = r.gameKey;
    scan.language = r.language;
    scan.difficult = r.difficult;
    scan.gameMode = r.gameMode;
    scan.group1 = r.group1;
    scan.group2 = r.group2;
    scan.group3 = r.group3;
    if (r.lastDays > 0) scan.sinceTicks = clock_.nowTicks() - r.lastDays * kTicksPerDay;
    scan.keys = SortKeysFrom(r.sortVal);

    // Plays come best first, so a player's first play seen is their best
    // under the same order; later ones are skipped.
    WS_Content list;
    std::unordered_set<int64_t> seen;
    size_t top = static_cast<size_t>(r.top);
    store_.ScanPlays(scan, top * 2, [&](const ScannedPlay& p) {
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
        return list.scores.size() < top;
    });
    return list;
}

}  // namespace scores
