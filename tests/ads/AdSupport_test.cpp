/*
 * Checks the stored date form and the queue that carries the network's answers to the main thread.
 */
#include "ads/AdSupport.h"

#include <gtest/gtest.h>

#include <thread>

#include "support/harness.h"

namespace {

class AdSupportTest : public testing_support::EngineTest {};

TEST_F(AdSupportTest, DatesAreStoredInvariantAndUnreadableOnesBecomeTheEarliest) {
    const engine::DateTime when = engine::DateTime::FromParts(2026, 2, 3, 4, 5, 6);
    ads::WriteDate("K", when);
    EXPECT_EQ(h.prefs->GetString("K"), "2026-02-03T04:05:06.0000000");
    EXPECT_EQ(ads::ReadDateOrEarliest("K"), when);
    // The last one has the right shape but a month 13. Writing the earliest date back leaves a
    // readable value for the next read.
    for (const char* bad :
         {"", "03.02.2026 04:05:06", "2/3/2026 4:05:06 AM", "2026-13-01T00:00:00"}) {
        SCOPED_TRACE(bad);
        h.prefs->SetString("K", bad);
        EXPECT_EQ(ads::ReadDateOrEarliest("K"), engine::DateTime(0));
        EXPECT_EQ(h.prefs->GetString("K"), engine::DateTime(0).ToIso()) << "written back";
    }
}

TEST(CallbackQueueTest, RunsOnDrainWhateverThreadPostedAndNothingOnceGone) {
    auto q = std::make_shared<ads::CallbackQueue>();
    int ran = 0;
    auto wrapped = q->Wrap([&] { ++ran; });
    // Joined before anything is read, so ran needs no lock and the count of two queued calls is
    // certain.
    std::thread([&] { wrapped(); }).join();
    wrapped();
    EXPECT_EQ(ran, 0) << "nothing runs inside the network's call";
    EXPECT_EQ(q->size(), 2u);
    q->Drain();
    EXPECT_EQ(ran, 2);
    q.reset();
    wrapped();  // the manager is gone: dropped
    EXPECT_EQ(ran, 2);
}

}  // namespace
