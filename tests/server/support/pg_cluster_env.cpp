// Stops the test program's PostgreSQL cluster when the tests are done.
#include <gtest/gtest.h>

#include "support/pg_cluster.h"

namespace {

class StopClusterAtExit : public ::testing::Environment {
  public:
    void TearDown() override { testsupport::PgCluster::StopShared(); }
};

[[maybe_unused]] ::testing::Environment* const g_env =
    ::testing::AddGlobalTestEnvironment(new StopClusterAtExit);

}  // namespace
