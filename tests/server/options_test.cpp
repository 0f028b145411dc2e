// How many store connections and workers a command line makes.
#include "options.h"

#include <gtest/gtest.h>

namespace {

TEST(Options, StoreConnectionsAndWorkersByBackend) {
    struct Case {
        std::string name;
        std::vector<std::string> args;
        size_t connections, workers;
    };
    const Case cases[] = {
        // SQLite's readers work on the cores themselves: one per thread.
        {"sqlite_one_per_thread", {"--threads", "6"}, 6, 6},
        // PostgreSQL's workers mostly wait for the database's answers.
        {"postgres_four_per_thread", {"--threads", "6", "--db", "postgresql://h/db"}, 24, 24},
        {"postgres_capped", {"--threads", "15", "--db", "postgres://h/db"}, 32, 32},
        {"postgres_one_thread", {"--threads", "1", "--db", "postgresql://h/db"}, 4, 4},
        {"pool_given_wins",
         {"--threads", "15", "--db", "postgresql://h/db", "--pool", "50"},
         50,
         50},
        {"workers_given_apart",
         {"--threads", "2", "--db", "postgresql://h/db", "--store-workers", "3"},
         8,
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        std::optional<scores::Config> config = scores::ParseCommandLine(c.args, &error);
        ASSERT_TRUE(config.has_value()) << error;
        EXPECT_EQ(config->store.connections, c.connections);
        EXPECT_EQ(config->handler.storeWorkers, c.workers);
    }
}

}  // namespace
