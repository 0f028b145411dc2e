#include "sqlite_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "connection_pool.h"
#include "game_ids.h"
#include "validation.h"

namespace scores {
namespace {

// The group rows of plays (all of them, or with " AND p.id = ?1" one): one
// per non-empty choice among the play's non-empty groups. Step 6 fills the
// table with it, so it changes only together with a new step.
constexpr const char* kGroupRows =
    "INSERT INTO play_groups (play, game_id, key1, key2, key3, game_mode, difficult, value1, "
    "value2, value3, created) "
    "SELECT p.id, p.game_id, CASE WHEN (m.bits & 1) <> 0 THEN p.group1 ELSE '' END, "
    "CASE WHEN (m.bits & 2) <> 0 THEN p.group2 ELSE '' END, "
    "CASE WHEN (m.bits & 4) <> 0 THEN p.group3 ELSE '' END, p.game_mode, p.difficult, "
    "p.value1, p.value2, p.value3, p.created FROM plays p CROSS JOIN (SELECT 1 AS bits UNION "
    "ALL SELECT 2 UNION ALL SELECT 3 UNION ALL SELECT 4 UNION ALL SELECT 5 UNION ALL SELECT 6 "
    "UNION ALL SELECT 7) m WHERE ((m.bits & 1) = 0 OR p.group1 <> '') AND ((m.bits & 2) = 0 "
    "OR p.group2 <> '') AND ((m.bits & 4) = 0 OR p.group3 <> '')";

// Each step runs once, in order, in its own transaction; a released step is
// never edited, only followed by a new one. The PostgreSQL store has the same
// steps in its own dialect.
const std::string kMigrations[] = {
    R"sql(
CREATE TABLE games (
    id INTEGER PRIMARY KEY,
    game_key TEXT NOT NULL UNIQUE
);
CREATE TABLE users (
    id INTEGER PRIMARY KEY,
    key_hash BLOB NOT NULL UNIQUE,
    nick TEXT NOT NULL,
    language TEXT NOT NULL,
    device_id TEXT NOT NULL,
    device_name TEXT NOT NULL,
    device_type TEXT NOT NULL,
    device_os TEXT NOT NULL,
    created INTEGER NOT NULL
);
CREATE TABLE plays (
    id INTEGER PRIMARY KEY,
    game_id INTEGER NOT NULL REFERENCES games(id),
    user_id INTEGER NOT NULL REFERENCES users(id),
    created INTEGER NOT NULL,
    value1 REAL NOT NULL,
    value2 REAL NOT NULL,
    value3 REAL NOT NULL,
    difficult TEXT NOT NULL,
    game_mode TEXT NOT NULL,
    group1 TEXT NOT NULL,
    group2 TEXT NOT NULL,
    group3 TEXT NOT NULL
);
-- The game's two list orders within a mode and difficulty, read in index
-- order; the date index serves newest-first lists and other filters.
CREATE INDEX plays_by_score ON plays (game_id, game_mode, difficult, value1 DESC, value2, value3 DESC, created);
CREATE INDEX plays_by_time ON plays (game_id, game_mode, difficult, value2, value3 DESC, created);
CREATE INDEX plays_by_date ON plays (game_id, created);
CREATE INDEX plays_by_user ON plays (user_id);
)sql",
    // A client's own id for a play, so a play sent twice is stored once.
    R"sql(
ALTER TABLE plays ADD COLUMN play_id TEXT;
CREATE UNIQUE INDEX plays_by_play_id ON plays (user_id, play_id) WHERE play_id IS NOT NULL;
)sql",
    // PostgreSQL's step 3 tells other processes of writes; one file has one
    // process, so here the step is empty.
    "SELECT 1;",
    // PostgreSQL's step 4 keeps rate limits for every process; here each
    // process counts in memory.
    "SELECT 1;",
    // PostgreSQL's step 5 indexes each day's plays for lists of the last
    // days; SQLite walks the league's order past older plays fast enough.
    "SELECT 1;",
    // Every list the service answers, read off an index whatever its
    // filters. Newest first within a mode and difficulty (the date index
    // alone made a mode filter a check row by row). A play filed under
    // groups gets a row here for each non-empty choice of its non-empty
    // groups, the others left empty, so a list filtering on any of them
    // finds its plays by equality in the key columns, and one matching
    // nothing finds no entry at once. Plays without groups, the game's
    // own, have no rows.
    R"sql(
CREATE INDEX plays_by_league_date ON plays (game_id, game_mode, difficult, created);
DROP INDEX plays_by_date;
CREATE TABLE play_groups (
    play INTEGER NOT NULL REFERENCES plays(id),
    game_id INTEGER NOT NULL,
    key1 TEXT NOT NULL,
    key2 TEXT NOT NULL,
    key3 TEXT NOT NULL,
    game_mode TEXT NOT NULL,
    difficult TEXT NOT NULL,
    value1 REAL NOT NULL,
    value2 REAL NOT NULL,
    value3 REAL NOT NULL,
    created INTEGER NOT NULL
);
CREATE INDEX play_groups_by_score ON play_groups (game_id, key1, key2, key3, game_mode, difficult, value1 DESC, value2, value3 DESC, created, play);
CREATE INDEX play_groups_by_time ON play_groups (game_id, key1, key2, key3, game_mode, difficult, value2, value3 DESC, created, play);
CREATE INDEX play_groups_by_date ON play_groups (game_id, key1, key2, key3, game_mode, difficult, created, play);
)sql" + std::string(kGroupRows) +
        ";",
};

// One bound value. A plain struct rather than a variant: GCC 12 warns
// falsely about variants of strings.
struct Param {
    enum class Kind { kInt, kReal, kText, kBlob } kind;
    int64_t i = 0;
    double d = 0;
    std::string text;
    const KeyHash* blob = nullptr;

    Param(int64_t v) : kind(Kind::kInt), i(v) {}
    Param(double v) : kind(Kind::kReal), d(v) {}
    Param(std::string v) : kind(Kind::kText), text(std::move(v)) {}
    Param(const KeyHash* v) : kind(Kind::kBlob), blob(v) {}
};

class Connection {
  public:
    explicit Connection(const std::string& path) {
        static std::once_flag configured;
        std::call_once(configured, [] {
            // Memory statistics take a process-wide mutex on every
            // allocation, which serialises the readers of all connections.
            sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        });
        int rc = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                                 nullptr);
        if (rc != SQLITE_OK) {
            std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            db_ = nullptr;
            throw StoreError("sqlite: cannot open the store: " + why);
        }
        // Without a busy timeout a writer that meets another writer fails at
        // once instead of waiting its turn.
        sqlite3_busy_timeout(db_, 5000);
        Exec("PRAGMA journal_mode=WAL");
        Exec("PRAGMA synchronous=FULL");
        Exec("PRAGMA foreign_keys=ON");
        // Reads straight from the mapped file rather than through each
        // connection's own copy of the pages.
        Exec("PRAGMA mmap_size=1073741824");
        sqlite3_progress_handler(db_, 1000, &Connection::OnProgress, this);
    }
    ~Connection() {
        for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
        sqlite3_close(db_);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void Exec(const char* sql) {
        char* err = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
            std::string why = err ? err : sqlite3_errmsg(db_);
            sqlite3_free(err);
            throw StoreError("sqlite: " + why);
        }
    }

    // A prepared statement, kept for the connection's life, reset and bound.
    sqlite3_stmt* Prepare(const std::string& sql, const std::vector<Param>& params) {
        sqlite3_stmt*& stmt = statements_[sql];
        if (!stmt && sqlite3_prepare_v3(db_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &stmt,
                                        nullptr) != SQLITE_OK) {
            stmt = nullptr;
            statements_.erase(sql);
            Fail("prepare");
        }
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        for (size_t i = 0; i < params.size(); ++i) {
            int index = static_cast<int>(i + 1);
            const Param& p = params[i];
            int rc = SQLITE_OK;
            switch (p.kind) {
                case Param::Kind::kInt:
                    rc = sqlite3_bind_int64(stmt, index, p.i);
                    break;
                case Param::Kind::kReal:
                    rc = sqlite3_bind_double(stmt, index, p.d);
                    break;
                case Param::Kind::kText:
                    rc = sqlite3_bind_text(stmt, index, p.text.data(),
                                           static_cast<int>(p.text.size()), SQLITE_TRANSIENT);
                    break;
                case Param::Kind::kBlob:
                    rc = sqlite3_bind_blob(stmt, index, p.blob->data(),
                                           static_cast<int>(p.blob->size()), SQLITE_TRANSIENT);
                    break;
            }
            if (rc != SQLITE_OK) Fail("bind");
        }
        return stmt;
    }

    // Steps a statement; true while it has a row.
    bool Step(sqlite3_stmt* stmt) {
        int rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        sqlite3_reset(stmt);
        if (rc == SQLITE_INTERRUPT && deadline_) {
            throw StoreTimeout("sqlite: a list query ran past its time budget");
        }
        Fail("step");
    }

    // Statements run after this are stopped once `deadline` has passed;
    // nullopt lifts the limit.
    void SetDeadline(std::optional<std::chrono::steady_clock::time_point> deadline) {
        deadline_ = deadline;
    }

    [[noreturn]] void Fail(const char* what) {
        throw StoreError(std::string("sqlite ") + what + ": " + sqlite3_errmsg(db_));
    }

    sqlite3* db() { return db_; }

  private:
    // Called every thousand virtual-machine steps: cheap enough to leave on,
    // often enough to stop a runaway scan within a millisecond or so.
    static int OnProgress(void* self) {
        auto* c = static_cast<Connection*>(self);
        return c->deadline_ && std::chrono::steady_clock::now() > *c->deadline_ ? 1 : 0;
    }

    sqlite3* db_ = nullptr;
    std::unordered_map<std::string, sqlite3_stmt*> statements_;
    std::optional<std::chrono::steady_clock::time_point> deadline_;
};

// Lifts a connection's deadline however the scan ends.
class DeadlineScope {
  public:
    DeadlineScope(Connection& c, std::chrono::milliseconds budget) : c_(c) {
        c_.SetDeadline(std::chrono::steady_clock::now() + budget);
    }
    ~DeadlineScope() { c_.SetDeadline(std::nullopt); }
    DeadlineScope(const DeadlineScope&) = delete;
    DeadlineScope& operator=(const DeadlineScope&) = delete;

  private:
    Connection& c_;
};

std::string Text(sqlite3_stmt* stmt, int col) {
    const unsigned char* p = sqlite3_column_text(stmt, col);
    return p ? std::string(reinterpret_cast<const char*>(p),
                           static_cast<size_t>(sqlite3_column_bytes(stmt, col)))
             : std::string();
}

class SqliteStore final : public Store {
  public:
    SqliteStore(const std::string& path, const StoreOptions& options)
        : readBudget_(options.readBudget) {
        CreateFilePrivately(path);
        size_t count = options.connections == 0 ? 1 : options.connections;
        // Writers and the health check have connections of their own: a
        // play waiting for its commit never holds a reader's connection, and
        // `/healthz` never waits behind either.
        writer_ = std::make_unique<Connection>(path);
        Migrate(*writer_);
        ping_ = std::make_unique<Connection>(path);
        for (size_t i = 0; i < count; ++i) pool_.Add(std::make_unique<Connection>(path));
    }

    bool Ping() override {
        try {
            std::lock_guard lock(pingMutex_);
            sqlite3_stmt* stmt = ping_->Prepare("SELECT 1", {});
            bool row = ping_->Step(stmt);
            sqlite3_reset(stmt);
            return row;
        } catch (const StoreError&) {
            return false;
        }
    }

    int64_t CreateUser(const NewUser& u) override {
        std::lock_guard writing(writerMutex_);
        Connection* c = writer_.get();
        sqlite3_stmt* stmt = c->Prepare(
            "INSERT INTO users (key_hash, nick, language, device_id, device_name, device_type, "
            "device_os, created) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
            {&u.keyHash, u.nick, u.language, u.deviceId, u.deviceName, u.deviceType, u.deviceOs,
             u.createdTicks});
        c->Step(stmt);
        sqlite3_reset(stmt);
        return sqlite3_last_insert_rowid(c->db());
    }

    std::optional<int64_t> FindUser(const KeyHash& keyHash) override {
        Lease c(pool_);
        sqlite3_stmt* stmt = c->Prepare("SELECT id FROM users WHERE key_hash = ?1", {&keyHash});
        std::optional<int64_t> id;
        if (c->Step(stmt)) id = sqlite3_column_int64(stmt, 0);
        sqlite3_reset(stmt);
        return id;
    }

    bool RenameUser(const KeyHash& keyHash, const std::string& nick) override {
        std::lock_guard writing(writerMutex_);
        Connection* c = writer_.get();
        sqlite3_stmt* stmt =
            c->Prepare("UPDATE users SET nick = ?1 WHERE key_hash = ?2", {nick, &keyHash});
        c->Step(stmt);
        sqlite3_reset(stmt);
        return sqlite3_changes(c->db()) > 0;
    }

    // Group commit: a play waits for the writer's turn; whoever gets it
    // writes every play waiting by then in one transaction, so one sync to
    // disk acknowledges them all. No play is answered before its commit.
    bool AddPlay(const NewPlay& p) override {
        auto mine = std::make_shared<PendingPlay>();
        mine->play = &p;
        {
            std::lock_guard lock(pendingMutex_);
            pending_.push_back(mine);
        }
        std::lock_guard writing(writerMutex_);
        Connection* c = writer_.get();
        if (!mine->done) {
            std::vector<std::shared_ptr<PendingPlay>> batch;
            {
                std::lock_guard lock(pendingMutex_);
                batch.swap(pending_);
            }
            std::string error;
            try {
                // Games first, each in its own commit: an id cached from a
                // transaction that then rolled back would name nothing.
                std::vector<int64_t> gameIds;
                for (const auto& b : batch)
                    gameIds.push_back(GameId(*c, b->play->gameKey, true).value());
                c->Exec("BEGIN IMMEDIATE");
                try {
                    for (size_t i = 0; i < batch.size(); ++i)
                        batch[i]->stored = Insert(*c, *batch[i]->play, gameIds[i]);
                    c->Exec("COMMIT");
                } catch (...) {
                    sqlite3_exec(c->db(), "ROLLBACK", nullptr, nullptr, nullptr);
                    throw;
                }
            } catch (const StoreError& e) {
                error = e.what();
            }
            for (const auto& b : batch) {
                b->error = error;
                b->done = true;
            }
        }
        if (!mine->error.empty()) throw StoreError(mine->error);
        return mine->stored;
    }

    bool HasPlay(int64_t userId, const std::string& playId) override {
        Lease c(pool_);
        sqlite3_stmt* stmt =
            c->Prepare("SELECT 1 FROM plays WHERE user_id = ?1 AND play_id = ?2", {userId, playId});
        bool found = c->Step(stmt);
        sqlite3_reset(stmt);
        return found;
    }

    void ScanPlays(const PlayScan& scan, size_t /*batchHint*/,
                   const std::function<bool(const ScannedPlay&)>& visit) override {
        Lease c(pool_);
        std::optional<int64_t> gameId = GameId(*c, scan.gameKey, false);
        if (!gameId) return;
        std::vector<Param> params;
        std::string sql = ScanSql(scan, *gameId, params);
        DeadlineScope budget(*c, readBudget_);
        sqlite3_stmt* stmt = c->Prepare(sql, params);
        ScannedPlay row;
        try {
            while (c->Step(stmt)) {
                row.userId = sqlite3_column_int64(stmt, 1);
                row.createdTicks = sqlite3_column_int64(stmt, 2);
                row.language = Text(stmt, 3);
                row.nick = Text(stmt, 4);
                row.value1 = sqlite3_column_double(stmt, 5);
                row.value2 = sqlite3_column_double(stmt, 6);
                row.value3 = sqlite3_column_double(stmt, 7);
                row.difficult = Text(stmt, 8);
                row.gameMode = Text(stmt, 9);
                row.group1 = Text(stmt, 10);
                row.group2 = Text(stmt, 11);
                row.group3 = Text(stmt, 12);
                if (!visit(row)) break;
            }
        } catch (...) {
            sqlite3_reset(stmt);
            throw;
        }
        // A read statement left open would pin the WAL snapshot.
        sqlite3_reset(stmt);
    }

    std::vector<std::string> ExplainScan(const PlayScan& scan) override {
        Lease c(pool_);
        std::vector<Param> params;
        std::string sql = ScanSql(scan, GameId(*c, scan.gameKey, false).value_or(0), params);
        sqlite3_stmt* stmt = c->Prepare("EXPLAIN QUERY PLAN " + sql, params);
        // Each step names its parent, so the lines can be indented as the
        // shell draws them.
        std::unordered_map<int64_t, size_t> depth;
        std::vector<std::string> lines;
        while (c->Step(stmt)) {
            int64_t id = sqlite3_column_int64(stmt, 0);
            auto parent = depth.find(sqlite3_column_int64(stmt, 1));
            size_t d = parent == depth.end() ? 0 : parent->second + 1;
            depth[id] = d;
            lines.push_back(std::string(2 * d, ' ') + Text(stmt, 3));
        }
        sqlite3_reset(stmt);
        return lines;
    }

    int64_t ScanWork(const PlayScan& scan) override {
        Lease c(pool_);
        std::vector<Param> params;
        std::string sql = ScanSql(scan, GameId(*c, scan.gameKey, false).value_or(0), params);
        sqlite3_stmt* stmt = c->Prepare(sql, params);
        sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_VM_STEP, 1);
        while (c->Step(stmt)) {
        }
        int64_t steps = sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_VM_STEP, 1);
        sqlite3_reset(stmt);
        return steps;
    }

  private:
    using Lease = ConnectionPool<Connection>::Lease;

    struct PendingPlay {
        const NewPlay* play = nullptr;  // the caller's, alive until done
        bool done = false;              // guarded by writerMutex_
        bool stored = false;            // false: a repeat of a play id
        std::string error;
    };

    // The scan's query. The orders the game asks for are read off an index
    // whose leading columns are the filters (the plays' own indexes, or the
    // group rows' when a group is asked for); a filter left empty on the
    // mode or the difficulty is one ordered run per value it may take,
    // merged (SQLite's MERGE of a compound SELECT), so no list reads a play
    // outside its filters but for the language and the window. Any other
    // order is sorted.
    static std::string ScanSql(const PlayScan& scan, int64_t gameId, std::vector<Param>& params) {
        params.assign({gameId});
        const bool grouped = !scan.group1.empty() || !scan.group2.empty() || !scan.group3.empty();
        const ListOrder order = OrderOf(scan.keys);
        // x: the table whose index leads.
        const char* x = grouped && order != ListOrder::kOther ? "g" : "p";
        std::string columns = std::string("SELECT ") + x + (*x == 'g' ? ".play" : ".id") +
                              ", p.user_id, " + x + ".created, u.language, u.nick, " + x +
                              ".value1, " + x + ".value2, " + x + ".value3, " +
                              "p.difficult, p.game_mode, p.group1, p.group2, p.group3 FROM ";
        // Plays drive the join, so that the order comes straight from an
        // index and the scan can stop after the first rows.
        std::string from = *x == 'g' ? "play_groups g CROSS JOIN plays p ON p.id = g.play "
                                       "CROSS JOIN users u ON u.id = p.user_id WHERE g.game_id = ?1"
                                     : "plays p CROSS JOIN users u ON u.id = p.user_id WHERE "
                                       "p.game_id = ?1";
        std::string rest;
        auto bind = [&](Param v) {
            params.push_back(std::move(v));
            return "?" + std::to_string(params.size());
        };
        if (*x == 'g') {
            from += " AND g.key1 = " + bind(scan.group1);
            from += " AND g.key2 = " + bind(scan.group2);
            from += " AND g.key3 = " + bind(scan.group3);
        } else {
            auto filter = [&](const char* column, const std::string& value) {
                if (!value.empty()) rest += std::string(" AND ") + column + " = " + bind(value);
            };
            filter("p.group1", scan.group1);
            filter("p.group2", scan.group2);
            filter("p.group3", scan.group3);
        }
        if (!scan.language.empty()) {
            // The language part of the culture code: "en" is "en" and "en-US".
            std::string n = bind(scan.language);
            rest +=
                " AND (u.language = " + n + " COLLATE NOCASE OR u.language LIKE " + n + " || '-%')";
        }
        if (scan.sinceTicks) {
            // In the game's orders the window is checked row by row ("+"
            // keeps the planner off the date index, which would read the
            // whole window and sort it); newest first, it bounds the run.
            bool ordered = order == ListOrder::kScore || order == ListOrder::kTime;
            rest += std::string(" AND ") + (ordered ? "+" : "") + x +
                    ".created >= " + bind(*scan.sinceTicks);
        }

        if (order == ListOrder::kOther) {
            std::string sql = columns + from;
            auto filter = [&](const char* column, const std::string& value) {
                if (!value.empty()) sql += std::string(" AND ") + column + " = " + bind(value);
            };
            filter("p.game_mode", scan.gameMode);
            filter("p.difficult", scan.difficult);
            sql += rest + " ORDER BY ";
            for (const SortKey& k : scan.keys)
                sql += "p.value" + std::to_string(k.value) + (k.descending ? " DESC, " : ", ");
            return sql + "p.created, p.id";
        }
        std::vector<std::string> modes, difficulties;
        if (scan.gameMode.empty()) {
            for (std::string_view m : kGameModeNames) modes.push_back(bind(std::string(m)));
        } else {
            modes.push_back(bind(scan.gameMode));
        }
        if (scan.difficult.empty()) {
            for (std::string_view d : kDifficultNames) difficulties.push_back(bind(std::string(d)));
        } else {
            difficulties.push_back(bind(scan.difficult));
        }
        std::string sql;
        for (const std::string& m : modes) {
            for (const std::string& d : difficulties) {
                if (!sql.empty()) sql += " UNION ALL ";
                sql += columns + from + " AND " + x + ".game_mode = " + m + " AND " + x +
                       ".difficult = " + d + rest;
            }
        }
        // By the result's columns: 1 id, 3 created, 6 to 8 the values.
        switch (order) {
            case ListOrder::kScore:
                return sql + " ORDER BY 6 DESC, 7, 8 DESC, 3, 1";
            case ListOrder::kTime:
                return sql + " ORDER BY 7, 8 DESC, 3, 1";
            default:
                return sql + " ORDER BY 3 DESC, 1 DESC";
        }
    }

    // False when the user's play id is already stored: the unique index
    // turns the repeat into no row, even within one batch.
    static bool Insert(Connection& c, const NewPlay& p, int64_t gameId) {
        std::vector<Param> params{gameId,   p.userId, p.createdTicks, p.value1,
                                  p.value2, p.value3, p.difficult,    p.gameMode,
                                  p.group1, p.group2, p.group3};
        std::string sql =
            "INSERT INTO plays (game_id, user_id, created, value1, value2, value3, difficult, "
            "game_mode, group1, group2, group3, play_id) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ";
        if (p.playId.empty()) {
            sql += "NULL)";
        } else {
            params.emplace_back(p.playId);
            sql += "?12) ON CONFLICT (user_id, play_id) WHERE play_id IS NOT NULL DO NOTHING";
        }
        sqlite3_stmt* stmt = c.Prepare(sql, params);
        c.Step(stmt);
        sqlite3_reset(stmt);
        if (sqlite3_changes(c.db()) == 0) return false;
        if (!p.group1.empty() || !p.group2.empty() || !p.group3.empty()) {
            sqlite3_stmt* groups =
                c.Prepare(std::string(kGroupRows) + " AND p.id = ?1",
                          {static_cast<int64_t>(sqlite3_last_insert_rowid(c.db()))});
            c.Step(groups);
            sqlite3_reset(groups);
        }
        return true;
    }

    static void CreateFilePrivately(const std::string& path) {
        // SQLite gives its -wal and -shm files the database file's mode, so
        // creating the file 0600 first keeps all three private.
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) throw StoreError("sqlite: cannot create the store file");
        ::close(fd);
    }

    static void Migrate(Connection& c) {
        c.Exec(
            "CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, applied "
            "INTEGER NOT NULL)");
        c.Exec("BEGIN IMMEDIATE");
        try {
            sqlite3_stmt* stmt =
                c.Prepare("SELECT coalesce(max(version), 0) FROM schema_migrations", {});
            int64_t current = c.Step(stmt) ? sqlite3_column_int64(stmt, 0) : 0;
            sqlite3_reset(stmt);
            int64_t steps = static_cast<int64_t>(std::size(kMigrations));
            if (current > steps)
                throw StoreError("sqlite: the store was made by a newer version of the service");
            for (int64_t v = current + 1; v <= steps; ++v) {
                c.Exec(kMigrations[v - 1].c_str());
                sqlite3_stmt* mark = c.Prepare(
                    "INSERT INTO schema_migrations (version, applied) VALUES (?1, "
                    "strftime('%s','now'))",
                    {v});
                c.Step(mark);
                sqlite3_reset(mark);
            }
            c.Exec("COMMIT");
        } catch (...) {
            sqlite3_exec(c.db(), "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }

    std::optional<int64_t> GameId(Connection& c, const std::string& gameKey, bool create) {
        return gameIds_.Get(gameKey, [&] {
            if (create) {
                sqlite3_stmt* ins =
                    c.Prepare("INSERT OR IGNORE INTO games (game_key) VALUES (?1)", {gameKey});
                c.Step(ins);
                sqlite3_reset(ins);
            }
            sqlite3_stmt* stmt = c.Prepare("SELECT id FROM games WHERE game_key = ?1", {gameKey});
            std::optional<int64_t> id;
            if (c.Step(stmt)) id = sqlite3_column_int64(stmt, 0);
            sqlite3_reset(stmt);
            return id;
        });
    }

    std::chrono::milliseconds readBudget_;
    ConnectionPool<Connection> pool_;  // readers
    std::unique_ptr<Connection> writer_;
    std::mutex pingMutex_;
    std::unique_ptr<Connection> ping_;
    // SQLite lets one writer in at a time; taking turns here rather than in
    // its busy handler, which sleeps and retries, keeps write latency even.
    std::mutex writerMutex_;
    std::mutex pendingMutex_;
    std::vector<std::shared_ptr<PendingPlay>> pending_;
    GameIds gameIds_;
};

}  // namespace

std::unique_ptr<Store> OpenSqliteStore(const std::string& path, const StoreOptions& options) {
    return std::make_unique<SqliteStore>(path, options);
}

}  // namespace scores
