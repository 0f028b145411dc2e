#pragma once
// Where users and plays live. One implementation per backend, each file
// holding all of its backend's SQL; nothing above this interface knows SQL.
//
// Every method may be called from several threads at once. A failure of the
// database itself (gone, full, locked too long) throws StoreError; the
// callers answer it as the service being unavailable.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "user_keys.h"

namespace scores {

struct StoreError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A read that ran past its time budget and was stopped: the store is fine,
// the request was too dear. Answered as "busy, try later".
struct StoreTimeout : StoreError {
    using StoreError::StoreError;
};

struct NewUser {
    KeyHash keyHash{};
    std::string nick;
    std::string language;
    std::string deviceId;
    std::string deviceName;
    std::string deviceType;
    std::string deviceOs;
    int64_t createdTicks = 0;
};

struct NewPlay {
    int64_t userId = 0;
    std::string gameKey;
    int64_t createdTicks = 0;
    double value1 = 0, value2 = 0, value3 = 0;
    std::string difficult, gameMode;
    std::string group1, group2, group3;
    std::string playId;  // the client's id for the play; empty: none
};

// One sort key: which value (1 to 3) and its direction.
struct SortKey {
    int value = 1;
    bool descending = true;
};

// Plays of one game in a given order. Empty texts are no filter; `language`
// (an interface language's two letters) matches players whose culture code
// has it as its language, without regard to case ("en" matches "en-US"). `keys` empty means newest
// first; otherwise the keys in turn, then the earlier play.
struct PlayScan {
    std::string gameKey;
    std::string language, difficult, gameMode;
    std::string group1, group2, group3;
    std::optional<int64_t> sinceTicks;
    // The window's end (now) when it has a start: a store may read the
    // window day by day. Plays after it are still visited.
    std::optional<int64_t> untilTicks;
    std::vector<SortKey> keys;
};

// The orders a store reads straight off an index: the game's two (score,
// then time, then wave; time, then wave) and newest first. Any other order
// is sorted, at a cost that grows with the plays it matches.
enum class ListOrder { kScore, kTime, kNewest, kOther };
ListOrder OrderOf(const std::vector<SortKey>& keys);

struct ScannedPlay {
    int64_t userId = 0;
    int64_t createdTicks = 0;
    std::string language;  // the player's, as given when they registered
    std::string nick;      // the player's current nickname
    double value1 = 0, value2 = 0, value3 = 0;
    std::string difficult, gameMode;
    std::string group1, group2, group3;
};

class Store {
  public:
    virtual ~Store() = default;

    // True when the database answers a trivial query.
    virtual bool Ping() = 0;

    virtual int64_t CreateUser(const NewUser& user) = 0;
    virtual std::optional<int64_t> FindUser(const KeyHash& keyHash) = 0;
    // False when no user has that key.
    virtual bool RenameUser(const KeyHash& keyHash, const std::string& nick) = 0;
    // Returns once the play is durable: true when stored, false when this
    // user already has a play with the same (non-empty) play id.
    virtual bool AddPlay(const NewPlay& play) = 0;
    // True when the user has stored a play under `playId`.
    virtual bool HasPlay(int64_t userId, const std::string& playId) = 0;

    // Visits plays in the scan's order until `visit` returns false or the
    // plays run out. `batchHint` says how many the caller expects to need.
    // Calls `onWrite` (on a thread of the store's) whenever another process
    // sharing the database may have changed a list: a play added, a nick
    // changed. nullptr stops watching, and returns once no call is running.
    // Stores that only one process uses never call it.
    virtual void WatchWrites(std::function<void()> onWrite) { (void)onWrite; }

    // Rate limits kept in the store, so that they hold across every process
    // sharing it. False (SQLite: one file, one process): the caller counts
    // in its own memory and the two calls below are never made.
    virtual bool SharesLimits() const { return false; }
    // Takes one token of `bucket` for `who`, by the store's clock: nullopt
    // when the request may go on, else the whole seconds until a token is
    // there again (and nothing is taken).
    virtual std::optional<int> TakeToken(const std::string& bucket, const std::string& who,
                                         double burst, double perSecond) {
        (void)bucket, (void)who, (void)burst, (void)perSecond;
        return std::nullopt;
    }
    // Takes `tokens` more for work already done, down to one burst below empty.
    virtual void ChargeTokens(const std::string& bucket, const std::string& who, double burst,
                              double perSecond, double tokens) {
        (void)bucket, (void)who, (void)burst, (void)perSecond, (void)tokens;
    }

    // A scan that runs past the store's read budget throws StoreTimeout.
    virtual void ScanPlays(const PlayScan& scan, size_t batchHint,
                           const std::function<bool(const ScannedPlay&)>& visit) = 0;

    // The database's plan of the scan's query, a line per step, in its own
    // words (SQLite's EXPLAIN QUERY PLAN; PostgreSQL's EXPLAIN ANALYZE of
    // the first page, which runs it).
    virtual std::vector<std::string> ExplainScan(const PlayScan& scan) = 0;
    // How much the database reads to run the scan to its end, whatever it
    // matches: SQLite's virtual-machine steps, PostgreSQL's buffer pages.
    // A filter matching nothing costs little only where an index leads.
    virtual int64_t ScanWork(const PlayScan& scan) = 0;
};

struct StoreOptions {
    size_t connections = 8;
    std::string readReplicaUrl;  // PostgreSQL only: reads go here when set
    // How long one list query may run before it is stopped.
    std::chrono::milliseconds readBudget{250};
};

// "sqlite:PATH" or "postgresql://..." / "postgres://..."; applies the schema
// migrations before returning. Throws StoreError.
std::unique_ptr<Store> OpenStore(const std::string& url, const StoreOptions& options);

}  // namespace scores
