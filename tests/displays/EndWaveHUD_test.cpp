/*
 * Sets the counters on bm and shots by hand, calls Refresh on the end-of-wave panel and reads back
 * its three labels. The fixture wires the panel before each test, so a test only has to set
 * counters and refresh. Nothing is written without that call.
 */
#include "displays/EndWaveHUD.h"

#include <gtest/gtest.h>

#include "displays/hud_fixture.h"

namespace {

class EndWaveHUDTest : public displays_test::HudTest {
  protected:
    EndWaveHUDTest() {
        hud = engine().CreateObject("EndWaveHUD")->AddComponent<EndWaveHUD>();
        hud->gm = gm;
        hud->hitsVal = hits = MakeLabel("hits");
        hud->shotsVal = shotsLab = MakeLabel("shots");
        hud->effectivenessVal = rate = MakeLabel("rate");
    }
    EndWaveHUD* hud = nullptr;
    engine::Label *hits = nullptr, *shotsLab = nullptr, *rate = nullptr;
};

TEST_F(EndWaveHUDTest, ShowsHitsShotsAndTruncatedUncappedRate) {
    const struct {
        int hits, shots;
        const char* rate;
    } cases[] = {
        {7, 9, "77%"},                     // 77.78 truncated, never rounded up
        {10, 10, "100%"}, {3, 2, "150%"},  // one shot may take several birds
        {45, 60, "75%"},  {0, 4, "0%"},   {0, 0, "0%"}, {5, 0, "0%"},  // no shots: no division
        {1, 3, "33%"},    {2, 3, "66%"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.hits) + " of " + std::to_string(c.shots));
        bm->killedBirds = c.hits;
        shots->shots = c.shots;
        hud->Refresh();
        EXPECT_EQ(hits->text, std::to_string(c.hits));
        EXPECT_EQ(shotsLab->text, std::to_string(c.shots));
        EXPECT_EQ(rate->text, c.rate);
    }
}

// The totals are set to give another answer: 2 of 4 is 50%, while 40 of 50 would show 80%.
TEST_F(EndWaveHUDTest, ReadsTheWaveCountersNotThePlayTotals) {
    bm->killedBirds = 2;
    bm->allKilledBirds = 40;
    shots->shots = 4;
    shots->allShots = 50;
    hud->Refresh();
    EXPECT_EQ(hits->text, "2");
    EXPECT_EQ(shotsLab->text, "4");
    EXPECT_EQ(rate->text, "50%");
}

// Five frames pass with counters set and no Refresh, so an update made on the panel's own account
// would show up as text here.
TEST_F(EndWaveHUDTest, DoesNothingUntilAsked) {
    bm->killedBirds = 3;
    shots->shots = 3;
    Step(5);
    EXPECT_EQ(hits->text, "");
    EXPECT_EQ(rate->text, "");
}

}  // namespace
