#include "postgres_store.h"

#include <libpq-fe.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>

#include "connection_pool.h"
#include "game_ids.h"
#include "log_throttle.h"
#include "validation.h"

namespace scores {
namespace {

// The group rows of the plays read from `plays` (the table, or the rows an
// insert returns): one per non-empty choice among a play's non-empty groups.
// Step 6 fills the table with it, so it changes only together with a new
// step.
std::string GroupRowsFrom(const char* plays) {
    return std::string(
               "INSERT INTO play_groups (play, game_id, key1, key2, key3, game_mode, difficult, "
               "value1, value2, value3, created) "
               "SELECT p.id, p.game_id, CASE WHEN (m.bits & 1) <> 0 THEN p.group1 ELSE '' END, "
               "CASE WHEN (m.bits & 2) <> 0 THEN p.group2 ELSE '' END, "
               "CASE WHEN (m.bits & 4) <> 0 THEN p.group3 ELSE '' END, p.game_mode, p.difficult, "
               "p.value1, p.value2, p.value3, p.created FROM ") +
           plays +
           " p CROSS JOIN (VALUES (1), (2), (3), (4), (5), (6), (7)) m (bits) WHERE ((m.bits & "
           "1) = 0 OR p.group1 <> '') AND ((m.bits & 2) = 0 OR p.group2 <> '') AND ((m.bits & "
           "4) = 0 OR p.group3 <> '')";
}

// The same steps as the SQLite store's, in PostgreSQL's dialect.
const std::string kMigrations[] = {
    R"sql(
CREATE TABLE games (
    id BIGSERIAL PRIMARY KEY,
    game_key TEXT NOT NULL UNIQUE
);
CREATE TABLE users (
    id BIGSERIAL PRIMARY KEY,
    key_hash BYTEA NOT NULL UNIQUE,
    nick TEXT NOT NULL,
    language TEXT NOT NULL,
    device_id TEXT NOT NULL,
    device_name TEXT NOT NULL,
    device_type TEXT NOT NULL,
    device_os TEXT NOT NULL,
    created BIGINT NOT NULL
);
CREATE TABLE plays (
    id BIGSERIAL PRIMARY KEY,
    game_id BIGINT NOT NULL REFERENCES games(id),
    user_id BIGINT NOT NULL REFERENCES users(id),
    created BIGINT NOT NULL,
    value1 DOUBLE PRECISION NOT NULL,
    value2 DOUBLE PRECISION NOT NULL,
    value3 DOUBLE PRECISION NOT NULL,
    difficult TEXT NOT NULL,
    game_mode TEXT NOT NULL,
    group1 TEXT NOT NULL,
    group2 TEXT NOT NULL,
    group3 TEXT NOT NULL
);
CREATE INDEX plays_by_score ON plays (game_id, game_mode, difficult, value1 DESC, value2, value3 DESC, created, id);
CREATE INDEX plays_by_time ON plays (game_id, game_mode, difficult, value2, value3 DESC, created, id);
CREATE INDEX plays_by_date ON plays (game_id, created, id);
CREATE INDEX plays_by_user ON plays (user_id);
)sql",
    R"sql(
ALTER TABLE plays ADD COLUMN play_id TEXT;
CREATE UNIQUE INDEX plays_by_play_id ON plays (user_id, play_id) WHERE play_id IS NOT NULL;
)sql",
    // Every process sharing the database hears of a write at its commit, so
    // its list cache drops what the write made stale at once.
    R"sql(
CREATE FUNCTION skarnel_notify_write() RETURNS trigger AS $$
BEGIN
    PERFORM pg_notify('skarnel_writes', '');
    RETURN NULL;
END $$ LANGUAGE plpgsql;
CREATE TRIGGER plays_written AFTER INSERT ON plays
    FOR EACH STATEMENT EXECUTE FUNCTION skarnel_notify_write();
CREATE TRIGGER nicks_written AFTER UPDATE OF nick ON users
    FOR EACH STATEMENT EXECUTE FUNCTION skarnel_notify_write();
)sql",
    // Rate limits shared by every process: one token bucket per client and
    // limit, refilled by the database's clock. Unlogged: a crash only
    // forgets who was near their limit.
    R"sql(
CREATE UNLOGGED TABLE rate_buckets (
    bucket TEXT NOT NULL,
    who BYTEA NOT NULL,
    tokens DOUBLE PRECISION NOT NULL,
    updated DOUBLE PRECISION NOT NULL,
    taken BOOLEAN NOT NULL,
    PRIMARY KEY (bucket, who)
);
)sql",
    // The plays of each day in the game's two orders: a list of the last
    // days merges one short ordered run per day instead of walking the
    // whole league's order past every older play.
    R"sql(
CREATE INDEX plays_by_day_score ON plays (game_id, game_mode, difficult, (created / 864000000000), value1 DESC, value2, value3 DESC, created, id);
CREATE INDEX plays_by_day_time ON plays (game_id, game_mode, difficult, (created / 864000000000), value2, value3 DESC, created, id);
)sql",
    // Every list the service answers, read off an index whatever its
    // filters. Newest first within a mode and difficulty (the date index
    // alone made a mode filter a check row by row). A play filed under
    // groups gets a row here for each non-empty choice of its non-empty
    // groups, the others left empty, so a list filtering on any of them
    // finds its plays by equality in the key columns, and one matching
    // nothing finds no entry at once. Plays without groups, the game's
    // own, have no rows.
    R"sql(
CREATE INDEX plays_by_league_date ON plays (game_id, game_mode, difficult, created, id);
DROP INDEX plays_by_date;
CREATE TABLE play_groups (
    play BIGINT NOT NULL REFERENCES plays(id),
    game_id BIGINT NOT NULL,
    key1 TEXT NOT NULL,
    key2 TEXT NOT NULL,
    key3 TEXT NOT NULL,
    game_mode TEXT NOT NULL,
    difficult TEXT NOT NULL,
    value1 DOUBLE PRECISION NOT NULL,
    value2 DOUBLE PRECISION NOT NULL,
    value3 DOUBLE PRECISION NOT NULL,
    created BIGINT NOT NULL
);
CREATE INDEX play_groups_by_score ON play_groups (game_id, key1, key2, key3, game_mode, difficult, value1 DESC, value2, value3 DESC, created, play);
CREATE INDEX play_groups_by_time ON play_groups (game_id, key1, key2, key3, game_mode, difficult, value2, value3 DESC, created, play);
CREATE INDEX play_groups_by_date ON play_groups (game_id, key1, key2, key3, game_mode, difficult, created, play);
)sql" + GroupRowsFrom("plays") +
        ";",
};

constexpr int64_t kTicksPerDay = 864000000000;
// Longer windows hold most plays, so the league's order reaches `top`
// players soon enough; a run per day would only cost planning.
constexpr int64_t kMaxDayRuns = 32;

bool SameKeys(const std::vector<SortKey>& a, std::initializer_list<SortKey> b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](SortKey x, SortKey y) {
        return x.value == y.value && x.descending == y.descending;
    });
}

// True when the day indexes hold the scan's order and filters.
bool ByDay(const PlayScan& scan) {
    if (!scan.sinceTicks || !scan.untilTicks || scan.gameMode.empty() || scan.difficult.empty())
        return false;
    if (!scan.language.empty() || !scan.group1.empty() || !scan.group2.empty() ||
        !scan.group3.empty())
        return false;
    if (*scan.untilTicks < *scan.sinceTicks ||
        *scan.untilTicks / kTicksPerDay - *scan.sinceTicks / kTicksPerDay > kMaxDayRuns)
        return false;
    return SameKeys(scan.keys, {{1, true}, {2, false}, {3, true}}) ||
           SameKeys(scan.keys, {{2, false}, {3, true}});
}

// Any 64-bit number; it only has to be the same in every process.
constexpr const char* kMigrationLock = "SELECT pg_advisory_lock(7395012265519)";
constexpr const char* kMigrationUnlock = "SELECT pg_advisory_unlock(7395012265519)";

struct Param {
    std::string text;
    bool binary = false;
};

Param P(int64_t v) {
    return {std::to_string(v)};
}
Param P(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return {buf};
}
Param P(const std::string& v) {
    return {v};
}
Param P(const KeyHash& h) {
    return {std::string(reinterpret_cast<const char*>(h.data()), h.size()), true};
}

class Result {
  public:
    explicit Result(PGresult* r) : r_(r) {}
    ~Result() { PQclear(r_); }
    Result(Result&& other) noexcept : r_(std::exchange(other.r_, nullptr)) {}
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
    int Rows() const { return PQntuples(r_); }
    std::string Text(int row, int col) const {
        return std::string(PQgetvalue(r_, row, col),
                           static_cast<size_t>(PQgetlength(r_, row, col)));
    }
    int64_t Int(int row, int col) const {
        return std::strtoll(PQgetvalue(r_, row, col), nullptr, 10);
    }
    double Real(int row, int col) const { return std::strtod(PQgetvalue(r_, row, col), nullptr); }
    int64_t Affected() const { return std::strtoll(PQcmdTuples(r_), nullptr, 10); }

  private:
    PGresult* r_;
};

class Connection {
  public:
    // `budget`: the statement_timeout of every statement on this
    // connection; zero for none.
    // `listReader`: a connection that reads lists.
    explicit Connection(const std::string& url,
                        std::chrono::milliseconds budget = std::chrono::milliseconds(0),
                        bool listReader = false)
        : url_(url), budget_(budget), listReader_(listReader) {
        Connect();
    }
    ~Connection() { PQfinish(conn_); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Runs one statement; parameters are always sent apart from the SQL.
    Result Exec(const std::string& sql, const std::vector<Param>& params = {}) {
        if (PQstatus(conn_) != CONNECTION_OK) {
            // The server went away since the last call: one fresh try, on a
            // session that has none of the old one's prepared statements.
            prepared_.clear();
            PQreset(conn_);
            if (PQstatus(conn_) != CONNECTION_OK) Fail("the database is unreachable");
            Configure();
        }
        std::vector<const char*> values;
        std::vector<int> lengths, formats;
        for (const Param& p : params) {
            values.push_back(p.text.data());
            lengths.push_back(static_cast<int>(p.text.size()));
            formats.push_back(p.binary ? 1 : 0);
        }
        // Without parameters, the simple protocol: it also takes the
        // several statements of a migration step.
        PGresult* r = nullptr;
        if (params.empty()) {
            r = PQexec(conn_, sql.c_str());
        } else {
            // Prepared and planned once per session (a generic plan: every
            // statement is led by an index whatever its values): planning a
            // list's query took longer than running it.
            const std::string* name = Prepared(sql, static_cast<int>(params.size()));
            r = PQexecPrepared(conn_, name->c_str(), static_cast<int>(params.size()), values.data(),
                               lengths.data(), formats.data(), 0);
        }
        ExecStatusType status = PQresultStatus(r);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) Throw(r);
        return Result(r);
    }

    PGconn* raw() { return conn_; }

  private:
    // The name of `sql` prepared on this session, preparing it when new.
    // The statements are a fixed set (filters only choose among a few
    // shapes), so the map stays small.
    const std::string* Prepared(const std::string& sql, int paramCount) {
        auto found = prepared_.find(sql);
        if (found != prepared_.end()) return &found->second;
        std::string name = "s" + std::to_string(prepared_.size());
        PGresult* r = PQprepare(conn_, name.c_str(), sql.c_str(), paramCount, nullptr);
        // A lost connection is found and reset by the next call.
        if (PQresultStatus(r) != PGRES_COMMAND_OK) Throw(r);
        PQclear(r);
        return &prepared_.emplace(sql, std::move(name)).first->second;
    }

    void Connect() {
        conn_ = PQconnectdb(url_.c_str());
        if (PQstatus(conn_) != CONNECTION_OK) {
            std::string why = PQerrorMessage(conn_);
            PQfinish(conn_);
            conn_ = nullptr;
            // libpq's message names the host, never the password.
            throw StoreError("postgresql: cannot connect: " + FirstLine(why));
        }
        PQsetClientEncoding(conn_, "UTF8");
        Configure();
    }
    void Configure() {
        PQclear(PQexec(conn_, "SET plan_cache_mode = force_generic_plan"));
        // The generic plan of a list, its LIMIT a parameter, costs as if it
        // read the whole league, past the cost at which PostgreSQL compiles
        // a statement before running it: on a million plays every list paid
        // half a second of compiling for a millisecond of reading. Nothing
        // here runs long enough to gain from it.
        PQclear(PQexec(conn_, "SET jit = off"));
        if (listReader_) {
            // Every list has an index in its order. On a small table the
            // planner would rather scan and sort, and the generic plan made
            // then would stay for the session's life as the table grows.
            PQclear(PQexec(conn_, "SET enable_seqscan = off"));
            PQclear(PQexec(conn_, "SET enable_sort = off"));
        }
        if (budget_.count() > 0) {
            std::string set = "SET statement_timeout = " + std::to_string(budget_.count());
            PQclear(PQexec(conn_, set.c_str()));
        }
    }
    // Frees `r`, a failed result, and throws what it says.
    [[noreturn]] void Throw(PGresult* r) {
        std::string why = PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY)
                              ? PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY)
                              : PQerrorMessage(conn_);
        const char* state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
        bool cancelled = state && std::string_view(state) == "57014";  // query_canceled
        PQclear(r);
        if (cancelled) throw StoreTimeout("postgresql: a query ran past its time budget");
        Fail(why);
    }
    static std::string FirstLine(const std::string& s) { return s.substr(0, s.find('\n')); }
    [[noreturn]] void Fail(const std::string& why) {
        throw StoreError("postgresql: " + FirstLine(why));
    }

    std::string url_;
    std::chrono::milliseconds budget_;
    bool listReader_ = false;
    PGconn* conn_ = nullptr;
    std::unordered_map<std::string, std::string> prepared_;  // SQL to statement name
};

class PostgresStore final : public Store {
  public:
    PostgresStore(const std::string& url, const StoreOptions& options) : url_(url) {
        size_t count = options.connections == 0 ? 1 : options.connections;
        auto first = std::make_unique<Connection>(url);
        Migrate(*first);
        primary_.Add(std::move(first));
        for (size_t i = 1; i < count; ++i) primary_.Add(std::make_unique<Connection>(url));
        // Lists read on connections of their own, each statement bounded by
        // the read budget; writes and key lookups keep theirs unbounded.
        const std::string& readUrl = options.readReplicaUrl.empty() ? url : options.readReplicaUrl;
        for (size_t i = 0; i < count; ++i)
            readers_.Add(std::make_unique<Connection>(readUrl, options.readBudget, true));
        hasReplica_ = !options.readReplicaUrl.empty();
        // The health check never waits for a pool's connection.
        constexpr std::chrono::milliseconds kPingBudget{1000};
        pingPrimary_ = std::make_unique<Connection>(url, kPingBudget);
        if (hasReplica_)
            pingReplica_ = std::make_unique<Connection>(options.readReplicaUrl, kPingBudget);
    }

    ~PostgresStore() override { WatchWrites(nullptr); }

    void WatchWrites(std::function<void()> onWrite) override {
        if (watcher_.joinable()) {
            watching_ = false;
            watcher_.join();
        }
        if (!onWrite) return;
        watching_ = true;
        watcher_ = std::thread([this, onWrite = std::move(onWrite)] { Watch(onWrite); });
    }

    bool SharesLimits() const override { return true; }

    // One statement, so that processes taking from one bucket at once are
    // serialised by its row lock: refill by the time gone, then take when a
    // whole token is there.
    std::optional<int> TakeToken(const std::string& bucket, const std::string& who, double burst,
                                 double perSecond) override {
        Lease c(primary_);
        Result r = c->Exec(
            "WITH now AS (SELECT extract(epoch FROM clock_timestamp())::float8 AS t) "
            "INSERT INTO rate_buckets AS b (bucket, who, tokens, updated, taken) "
            "SELECT $1, $2, $3::float8 - 1, t, true FROM now "
            "ON CONFLICT (bucket, who) DO UPDATE SET "
            "tokens = CASE WHEN least($3::float8, b.tokens + ((SELECT t FROM now) - b.updated) * "
            "$4::float8) >= 1 THEN least($3::float8, b.tokens + ((SELECT t FROM now) - b.updated) "
            "* $4::float8) - 1 ELSE least($3::float8, b.tokens + ((SELECT t FROM now) - "
            "b.updated) * $4::float8) END, "
            "taken = least($3::float8, b.tokens + ((SELECT t FROM now) - b.updated) * $4::float8) "
            ">= 1, updated = (SELECT t FROM now) "
            "RETURNING tokens, taken",
            {P(bucket), {who, true}, P(burst), P(perSecond)});
        if (r.Text(0, 1) == "t") return std::nullopt;
        if (perSecond <= 0) return 3600;
        double tokens = r.Real(0, 0);
        return std::max(1, static_cast<int>(std::ceil((1.0 - tokens) / perSecond)));
    }

    void ChargeTokens(const std::string& bucket, const std::string& who, double burst,
                      double perSecond, double tokens) override {
        if (tokens <= 0) return;
        Lease c(primary_);
        c->Exec(
            "WITH now AS (SELECT extract(epoch FROM clock_timestamp())::float8 AS t) "
            "INSERT INTO rate_buckets AS b (bucket, who, tokens, updated, taken) "
            "SELECT $1, $2, greatest(-$3::float8, $3::float8 - $5::float8), t, true FROM now "
            "ON CONFLICT (bucket, who) DO UPDATE SET "
            "tokens = greatest(-$3::float8, least($3::float8, b.tokens + ((SELECT t FROM now) - "
            "b.updated) * $4::float8) - $5::float8), updated = (SELECT t FROM now)",
            {P(bucket), {who, true}, P(burst), P(perSecond), P(tokens)});
    }

    bool Ping() override {
        try {
            std::lock_guard lock(pingMutex_);
            pingPrimary_->Exec("SELECT 1");
            if (pingReplica_) pingReplica_->Exec("SELECT 1");
            return true;
        } catch (const StoreError&) {
            return false;
        }
    }

    int64_t CreateUser(const NewUser& u) override {
        Lease c(primary_);
        Result r = c->Exec(
            "INSERT INTO users (key_hash, nick, language, device_id, device_name, device_type, "
            "device_os, created) "
            "VALUES ($1, $2, $3, $4, $5, $6, $7, $8) RETURNING id",
            {P(u.keyHash), P(u.nick), P(u.language), P(u.deviceId), P(u.deviceName),
             P(u.deviceType), P(u.deviceOs), P(u.createdTicks)});
        return r.Int(0, 0);
    }

    std::optional<int64_t> FindUser(const KeyHash& keyHash) override {
        // From the primary: a user made a moment ago may not be on a replica yet.
        Lease c(primary_);
        Result r = c->Exec("SELECT id FROM users WHERE key_hash = $1", {P(keyHash)});
        if (r.Rows() == 0) return std::nullopt;
        return r.Int(0, 0);
    }

    bool RenameUser(const KeyHash& keyHash, const std::string& nick) override {
        Lease c(primary_);
        Result r = c->Exec("UPDATE users SET nick = $1 WHERE key_hash = $2", {P(nick), P(keyHash)});
        return r.Affected() > 0;
    }

    bool AddPlay(const NewPlay& p) override {
        Lease c(primary_);
        int64_t gameId = GameId(*c, p.gameKey, true).value();
        std::vector<Param> params{P(gameId),   P(p.userId), P(p.createdTicks), P(p.value1),
                                  P(p.value2), P(p.value3), P(p.difficult),    P(p.gameMode),
                                  P(p.group1), P(p.group2), P(p.group3)};
        std::string sql =
            "INSERT INTO plays (game_id, user_id, created, value1, value2, value3, difficult, "
            "game_mode, group1, group2, group3, play_id) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, "
            "$9, $10, $11, ";
        if (p.playId.empty()) {
            sql += "NULL)";
        } else {
            params.push_back(P(p.playId));
            sql += "$12) ON CONFLICT (user_id, play_id) WHERE play_id IS NOT NULL DO NOTHING";
        }
        if (p.group1.empty() && p.group2.empty() && p.group3.empty())
            return c->Exec(sql, params).Affected() > 0;
        // The play and its group rows in one statement: none without the
        // other, and none for a repeat that stored nothing.
        sql = "WITH stored AS (" + sql + " RETURNING *), grouped AS (" + GroupRowsFrom("stored") +
              ") SELECT count(*) FROM stored";
        return c->Exec(sql, params).Int(0, 0) > 0;
    }

    bool HasPlay(int64_t userId, const std::string& playId) override {
        // The primary: the first copy may not have reached a replica yet.
        Lease c(primary_);
        return c->Exec("SELECT 1 FROM plays WHERE user_id = $1 AND play_id = $2",
                       {P(userId), P(playId)})
                   .Rows() > 0;
    }

    void ScanPlays(const PlayScan& scan, size_t batchHint,
                   const std::function<bool(const ScannedPlay&)>& visit) override {
        Lease c(readers_);
        std::optional<int64_t> gameId = GameId(*c, scan.gameKey, false);
        if (!gameId) return;
        std::vector<Param> params{P(*gameId)};
        std::string sql = ScanSql(scan, params);
        Page(*c, sql, params, batchHint, visit);
    }

    std::vector<std::string> ExplainScan(const PlayScan& scan) override {
        Lease c(readers_);
        std::vector<Param> params{P(GameId(*c, scan.gameKey, false).value_or(0))};
        std::string sql = ScanSql(scan, params);
        // The first page's statement, as the session runs it: prepared, with
        // its generic plan, and run, so that what the run costs beyond the
        // plan (compiling it, say) shows too.
        params.push_back(P(int64_t{100}));
        params.push_back(P(int64_t{0}));
        sql += " LIMIT $" + std::to_string(params.size() - 1) + " OFFSET $" +
               std::to_string(params.size());
        Result r = ExplainExecute(*c, sql, params, "ANALYZE, TIMING OFF, SUMMARY OFF");
        std::vector<std::string> lines;
        for (int i = 0; i < r.Rows(); ++i) lines.push_back(r.Text(i, 0));
        return lines;
    }

    int64_t ScanWork(const PlayScan& scan) override {
        Lease c(readers_);
        std::vector<Param> params{P(GameId(*c, scan.gameKey, false).value_or(0))};
        Result r = ExplainExecute(*c, ScanSql(scan, params), params, "ANALYZE, BUFFERS, COSTS OFF");
        // The first buffers line is the top step's, which counts its children's.
        for (int i = 0; i < r.Rows(); ++i) {
            std::string line = r.Text(i, 0);
            size_t at = line.find("Buffers: shared");
            if (at == std::string::npos) continue;
            int64_t pages = 0;
            for (const char* what : {"hit=", "read="}) {
                size_t n = line.find(what, at);
                if (n != std::string::npos)
                    pages += std::strtoll(line.c_str() + n + std::strlen(what), nullptr, 10);
            }
            return pages;
        }
        return 0;
    }

  private:
    using Lease = ConnectionPool<Connection>::Lease;

    // `x`: the table whose columns are ordered; its play's id is `id`.
    static std::string OrderBy(const PlayScan& scan, const std::string& x = "p",
                               const std::string& id = "id") {
        if (scan.keys.empty()) return " ORDER BY " + x + ".created DESC, " + x + "." + id + " DESC";
        std::string sql = " ORDER BY ";
        for (const SortKey& k : scan.keys) {
            sql += x + ".value" + std::to_string(k.value) + (k.descending ? " DESC, " : ", ");
        }
        return sql + x + ".created, " + x + "." + id;
    }

    // One ordered run per day of the window, merged (PostgreSQL's Merge
    // Append over the day indexes): the first day from the window's start,
    // the last one a day past its end, so a play stamped by a clock a
    // little ahead is still seen.
    static std::string DayRunsSql(const PlayScan& scan, std::vector<Param>& params) {
        params.push_back(P(scan.gameMode));
        params.push_back(P(scan.difficult));
        params.push_back(P(*scan.sinceTicks));
        std::string order = OrderBy(scan);
        const std::string run =
            "(SELECT p.id, p.user_id, p.created, p.value1, p.value2, p.value3, p.difficult, "
            "p.game_mode, p.group1, p.group2, p.group3 FROM plays p WHERE p.game_id = $1 AND "
            "p.game_mode = $2 AND p.difficult = $3 AND p.created / 864000000000 = $";
        std::string runs;
        int64_t first = *scan.sinceTicks / kTicksPerDay;
        int64_t last = *scan.untilTicks / kTicksPerDay + 1;
        for (int64_t day = first; day <= last; ++day) {
            params.push_back(P(day));
            if (!runs.empty()) runs += " UNION ALL ";
            runs += run + std::to_string(params.size()) +
                    (day == first ? " AND p.created >= $4" : "") + order + ")";
        }
        return "SELECT p.user_id, p.created, u.language, u.nick, p.value1, p.value2, p.value3, "
               "p.difficult, p.game_mode, p.group1, p.group2, p.group3 FROM (" +
               runs + ") p JOIN users u ON u.id = p.user_id" + order;
    }

    static std::string ScanSql(const PlayScan& scan, std::vector<Param>& params) {
        if (ByDay(scan)) return DayRunsSql(scan, params);
        if (OrderOf(scan.keys) != ListOrder::kOther) return MergedRunsSql(scan, params);
        return LeagueSql(scan, params);
    }

    // The game's orders with any filters: one ordered run per mode and
    // difficulty the filters leave open, off the plays' indexes or, when a
    // group is asked for, the group rows', merged (Merge Append). Only the
    // language and the window are checked row by row.
    static std::string MergedRunsSql(const PlayScan& scan, std::vector<Param>& params) {
        auto bind = [&](Param v) {
            params.push_back(std::move(v));
            return "$" + std::to_string(params.size());
        };
        const bool grouped = !scan.group1.empty() || !scan.group2.empty() || !scan.group3.empty();
        std::string run;
        if (grouped) {
            run =
                "(SELECT g.play AS id, p.user_id, g.created, g.value1, g.value2, g.value3, "
                "p.difficult, p.game_mode, p.group1, p.group2, p.group3 FROM play_groups g JOIN "
                "plays p ON p.id = g.play WHERE g.game_id = $1";
            run += " AND g.key1 = " + bind(P(scan.group1));
            run += " AND g.key2 = " + bind(P(scan.group2));
            run += " AND g.key3 = " + bind(P(scan.group3));
        } else {
            run =
                "(SELECT p.id, p.user_id, p.created, p.value1, p.value2, p.value3, p.difficult, "
                "p.game_mode, p.group1, p.group2, p.group3 FROM plays p WHERE p.game_id = $1";
        }
        const char* x = grouped ? "g" : "p";
        std::string window;
        if (scan.sinceTicks)
            window = std::string(" AND ") + x + ".created >= " + bind(P(*scan.sinceTicks));
        std::vector<std::string> modes, difficulties;
        if (scan.gameMode.empty()) {
            for (std::string_view m : kGameModeNames) modes.push_back(bind(P(std::string(m))));
        } else {
            modes.push_back(bind(P(scan.gameMode)));
        }
        if (scan.difficult.empty()) {
            for (std::string_view d : kDifficultNames)
                difficulties.push_back(bind(P(std::string(d))));
        } else {
            difficulties.push_back(bind(P(scan.difficult)));
        }
        std::string inner = grouped ? OrderBy(scan, "g", "play") : OrderBy(scan);
        std::string runs;
        for (const std::string& m : modes) {
            for (const std::string& d : difficulties) {
                if (!runs.empty()) runs += " UNION ALL ";
                runs += run + " AND " + x + ".game_mode = " + m + " AND " + x +
                        ".difficult = " + d + window + inner + ")";
            }
        }
        std::string sql =
            "SELECT p.user_id, p.created, u.language, u.nick, p.value1, p.value2, p.value3, "
            "p.difficult, p.game_mode, p.group1, p.group2, p.group3 FROM (" +
            runs + ") p JOIN users u ON u.id = p.user_id";
        if (!scan.language.empty()) {
            // The language part of the culture code: "en" is "en" and "en-US".
            std::string n = bind(P(scan.language));
            sql += " WHERE (lower(u.language) = lower(" + n + ") OR lower(u.language) LIKE lower(" +
                   n + ") || '-%')";
        }
        return sql + OrderBy(scan);
    }

    // EXPLAIN of `sql` prepared as the session prepares it (so with its
    // generic plan), the values given as literals.
    static Result ExplainExecute(Connection& c, const std::string& sql,
                                 const std::vector<Param>& params, const char* options) {
        c.Exec("PREPARE skarnel_explained AS " + sql);
        std::string values;
        for (const Param& p : params) {
            char* literal = PQescapeLiteral(c.raw(), p.text.data(), p.text.size());
            if (!literal) throw StoreError("postgresql: cannot quote a value");
            values += (values.empty() ? "" : ", ") + std::string(literal);
            PQfreemem(literal);
        }
        try {
            Result r = c.Exec(std::string("EXPLAIN (") + options + ") EXECUTE skarnel_explained(" +
                              values + ")");
            c.Exec("DEALLOCATE skarnel_explained");
            return r;
        } catch (...) {
            c.Exec("DEALLOCATE skarnel_explained");
            throw;
        }
    }

    static std::string LeagueSql(const PlayScan& scan, std::vector<Param>& params) {
        std::string sql =
            "SELECT p.user_id, p.created, u.language, u.nick, p.value1, p.value2, p.value3, "
            "p.difficult, "
            "p.game_mode, p.group1, p.group2, p.group3 FROM plays p JOIN users u ON u.id = "
            "p.user_id "
            "WHERE p.game_id = $1";
        auto filter = [&](const char* column, const std::string& value) {
            if (value.empty()) return;
            params.push_back(P(value));
            sql += std::string(" AND ") + column + " = $" + std::to_string(params.size());
        };
        filter("p.game_mode", scan.gameMode);
        filter("p.difficult", scan.difficult);
        filter("p.group1", scan.group1);
        filter("p.group2", scan.group2);
        filter("p.group3", scan.group3);
        if (!scan.language.empty()) {
            // The language part of the culture code: "en" is "en" and "en-US".
            params.push_back(P(scan.language));
            std::string n = std::to_string(params.size());
            sql += " AND (lower(u.language) = lower($" + n + ") OR lower(u.language) LIKE lower($" +
                   n + ") || '-%')";
        }
        if (scan.sinceTicks) {
            params.push_back(P(*scan.sinceTicks));
            sql += " AND p.created >= $" + std::to_string(params.size());
        }
        return sql + OrderBy(scan);
    }

    static void Page(Connection& c, const std::string& sql, const std::vector<Param>& params,
                     size_t batchHint, const std::function<bool(const ScannedPlay&)>& visit) {
        // Pages of growing size: most lists are done within the first, and a
        // player who fills the top with many plays costs a few more.
        size_t seen = 0;
        size_t limit = batchHint < 16 ? 16 : batchHint;
        ScannedPlay row;
        for (;;) {
            std::vector<Param> paged = params;
            paged.push_back(P(static_cast<int64_t>(limit)));
            paged.push_back(P(static_cast<int64_t>(seen)));
            std::string pagedSql = sql + " LIMIT $" + std::to_string(paged.size() - 1) +
                                   " OFFSET $" + std::to_string(paged.size());
            Result r = c.Exec(pagedSql, paged);
            for (int i = 0; i < r.Rows(); ++i) {
                row.userId = r.Int(i, 0);
                row.createdTicks = r.Int(i, 1);
                row.language = r.Text(i, 2);
                row.nick = r.Text(i, 3);
                row.value1 = r.Real(i, 4);
                row.value2 = r.Real(i, 5);
                row.value3 = r.Real(i, 6);
                row.difficult = r.Text(i, 7);
                row.gameMode = r.Text(i, 8);
                row.group1 = r.Text(i, 9);
                row.group2 = r.Text(i, 10);
                row.group3 = r.Text(i, 11);
                if (!visit(row)) return;
            }
            if (static_cast<size_t>(r.Rows()) < limit) return;
            seen += limit;
            limit *= 4;
        }
    }

    // Listens on a connection of its own to the primary (a replica hears no
    // notifications). After a lost connection it listens again and reports
    // a write, since one may have gone by unheard.
    void Watch(const std::function<void()>& onWrite) {
        using Clock = std::chrono::steady_clock;
        // Lists read on a replica may be read before the write has reached
        // it, and cached stale again: with a replica, a write is reported
        // once more a little later, by when it has arrived.
        constexpr std::chrono::milliseconds kReplicaLag{250};
        std::optional<Clock::time_point> again;
        std::unique_ptr<Connection> c;
        while (watching_) {
            try {
                if (!c) {
                    c = std::make_unique<Connection>(url_);
                    c->Exec("LISTEN skarnel_writes");
                    onWrite();
                }
                if (again && Clock::now() >= *again) {
                    again.reset();
                    onWrite();
                }
                pollfd p{PQsocket(c->raw()), POLLIN, 0};
                if (poll(&p, 1, again ? 20 : 200) < 0) continue;
                if (PQconsumeInput(c->raw()) == 0) {
                    c.reset();
                    continue;
                }
                bool heard = false;
                while (PGnotify* n = PQnotifies(c->raw())) {
                    heard = true;
                    PQfreemem(n);
                }
                if (heard) {
                    onWrite();
                    if (hasReplica_) again = Clock::now() + kReplicaLag;
                }
            } catch (const StoreError& e) {
                c.reset();
                watchLog_.Line(std::string("postgresql: not hearing other processes' writes: ") +
                               e.what());
                for (int i = 0; i < 10 && watching_; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        }
    }

    static void Migrate(Connection& c) {
        // Several processes may start at once against one database.
        c.Exec(kMigrationLock);
        try {
            c.Exec(
                "CREATE TABLE IF NOT EXISTS schema_migrations (version BIGINT PRIMARY KEY, applied "
                "BIGINT NOT NULL)");
            Result r = c.Exec("SELECT coalesce(max(version), 0) FROM schema_migrations");
            int64_t current = r.Int(0, 0);
            int64_t steps = static_cast<int64_t>(std::size(kMigrations));
            if (current > steps)
                throw StoreError(
                    "postgresql: the store was made by a newer version of the service");
            for (int64_t v = current + 1; v <= steps; ++v) {
                c.Exec("BEGIN");
                try {
                    c.Exec(kMigrations[v - 1]);
                    c.Exec(
                        "INSERT INTO schema_migrations (version, applied) VALUES ($1, "
                        "extract(epoch from now())::bigint)",
                        {P(v)});
                    c.Exec("COMMIT");
                } catch (...) {
                    try {
                        c.Exec("ROLLBACK");
                    } catch (const StoreError&) {
                    }
                    throw;
                }
            }
        } catch (...) {
            try {
                c.Exec(kMigrationUnlock);
            } catch (const StoreError&) {
            }
            throw;
        }
        c.Exec(kMigrationUnlock);
    }

    std::optional<int64_t> GameId(Connection& c, const std::string& gameKey, bool create) {
        return gameIds_.Get(gameKey, [&]() -> std::optional<int64_t> {
            if (create) {
                c.Exec("INSERT INTO games (game_key) VALUES ($1) ON CONFLICT (game_key) DO NOTHING",
                       {P(gameKey)});
            }
            Result r = c.Exec("SELECT id FROM games WHERE game_key = $1", {P(gameKey)});
            if (r.Rows() == 0) return std::nullopt;
            return r.Int(0, 0);
        });
    }

    ConnectionPool<Connection> primary_;
    ConnectionPool<Connection> readers_;  // on the replica when there is one
    bool hasReplica_ = false;
    std::mutex pingMutex_;
    std::unique_ptr<Connection> pingPrimary_, pingReplica_;
    std::string url_;
    std::atomic<bool> watching_{false};
    std::thread watcher_;
    ThrottledLog watchLog_;
    GameIds gameIds_;
};

}  // namespace

std::unique_ptr<Store> OpenPostgresStore(const std::string& url, const StoreOptions& options) {
    return std::make_unique<PostgresStore>(url, options);
}

}  // namespace scores
