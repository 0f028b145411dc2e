/*
 * Checks how interstitial, rewarded and banner ads are paced, loaded, shown and given up, against
 * a fake network, clock and store. Interstitials pass two gates: 30 seconds since the first
 * recorded start, then a stored count of tries or the time since the last ad. Passing resets the
 * count and stamps the date before the network has answered. Tests choose the network's answer
 * before the call that loads, because the manager handles it in a later Step. Advance moves the
 * wall clock and Step runs frames, so a test must use the one its rule runs on.
 */
#include "ads/AdMobManager.h"

#include <gtest/gtest.h>

#include <cmath>

#include "model/GamePrefs.h"
#include "support/harness.h"

namespace {

using engine::DateTime;
using headless::AdOutcome;

// Eight days before the year ends, so a birthday on 31 December is still ahead and the age cases
// can tell calendar years from completed ones.
const DateTime kNow = DateTime::FromParts(2026, 12, 23, 12, 0, 0);

class AdMobTest : public testing_support::EngineTest {
  protected:
    AdMobTest() { h.clock->now = kNow; }

    // A device that has run the game before, unless firstRun.
    AdMobManager* Make(bool firstRun = false) {
        // Without a stored start the manager would record kNow and refuse ads for 30 seconds,
        // which would spoil the pace tests.
        if (!firstRun)
            h.prefs->SetString(AdMobManager::ADMOB_GAMESTART_PREFS, "2026-01-01T00:00:00.0000000");
        engine::Object* o = engine().CreateObject("AdMobManager");
        auto* m = o->AddComponent<AdMobManager>();
        return m;
    }
    void Advance(double seconds) { h.clock->now = h.clock->now.AddSeconds(seconds); }
    float Count() const { return h.prefs->GetFloat(AdMobManager::ADMOB_ADS_COUNT_PREFS); }
    std::string LastShow() const {
        return h.prefs->GetString(AdMobManager::ADMOB_ADS_LASTSHOW_PREFS);
    }
    const engine::GuiLabel* Bar() const {
        for (const engine::GuiLabel& g : engine_->drawList().gui)
            if (g.text == "Loading ad") return &g;
        return nullptr;
    }
};

// The old values would both let an ad through: 2.5 + 1 is over the limit of 3, and the last show
// is years back. A count of 1 therefore shows that both were reset before the first try was
// counted.
TEST_F(AdMobTest, StartUpResetsThePaceAndCountsOneTry) {
    h.prefs->SetFloat(AdMobManager::ADMOB_ADS_COUNT_PREFS, 2.5f);
    h.prefs->SetString(AdMobManager::ADMOB_ADS_LASTSHOW_PREFS, "2020-01-01T00:00:00");
    AdMobManager* m = Make();
    EXPECT_EQ(AdMobManager::Instance(), m);
    EXPECT_FLOAT_EQ(Count(), 1.f) << "reset to 0, then TryLength - 2 counted";
    EXPECT_EQ(LastShow(), kNow.ToIso());
    ASSERT_EQ(h.ads->initializedWith.size(), 1u);
    EXPECT_TRUE(log.Contains("CanShowAd: 1"));
}

// The weight of 10 would pass the count at once, so a refusal here can come only from the
// first-run gate, and a refused try must leave the count at 0. The gate is checked at 10, 30 and
// 31 seconds after the first start.
TEST_F(AdMobTest, FirstRunWaitsThirtySecondsAndCountsNothingMeanwhile) {
    AdMobManager* m = Make(/*firstRun=*/true);
    EXPECT_EQ(h.prefs->GetString(AdMobManager::ADMOB_GAMESTART_PREFS), kNow.ToIso())
        << "first start recorded";
    EXPECT_FLOAT_EQ(Count(), 0.f) << "the start-up try is not counted behind the gate";

    Advance(10);
    EXPECT_FALSE(m->TryLoadAndShowInterstitialAd(10));
    EXPECT_FLOAT_EQ(Count(), 0.f);
    EXPECT_FALSE(m->interstitialLoading);
    EXPECT_EQ(h.ads->loadRequests(), 0);
    Advance(20);
    EXPECT_FALSE(m->CheckGameTime()) << "exactly 30 s is still inside the gate";

    Advance(1);
    h.ads->interstitialOutcome = AdOutcome::Loaded;
    EXPECT_TRUE(m->TryLoadAndShowInterstitialAd(10));
    EXPECT_TRUE(m->interstitialLoading);
    Step();
    EXPECT_EQ(h.ads->interstitialsShown, 1);
    EXPECT_FALSE(m->interstitialLoading);
    EXPECT_EQ(h.prefs->GetString(AdMobManager::ADMOB_GAMESTART_PREFS), kNow.ToIso())
        << "never rewritten";
}

// Text that is not in the stored date form counts as a start long ago, so the gate is open. The
// check leaves the text in place, unlike ads::ReadDateOrEarliest, which writes the earliest date
// back.
TEST_F(AdMobTest, UnreadableFirstStartOpensTheGateWithoutStoppingTheCaller) {
    h.prefs->SetString(AdMobManager::ADMOB_GAMESTART_PREFS, "23.12.2026 12:00:00");
    AdMobManager* m = Make(/*firstRun=*/true);
    EXPECT_TRUE(m->CheckGameTime());
    EXPECT_EQ(h.prefs->GetString(AdMobManager::ADMOB_GAMESTART_PREFS), "23.12.2026 12:00:00");
}

struct PaceCase {
    const char* name;
    float stored;
    const char* lastShow;  // empty: now
    double secondsLater;
    float weight;
    bool passes;
    float storedAfter;
};

class AdMobPaceTest : public AdMobTest, public ::testing::WithParamInterface<PaceCase> {};

TEST_P(AdMobPaceTest, CountAndClock) {
    const PaceCase& c = GetParam();
    AdMobManager* m = Make();
    // Stored after Make, because start-up resets both values and would wipe the row's own.
    h.prefs->SetFloat(AdMobManager::ADMOB_ADS_COUNT_PREFS, c.stored);
    h.prefs->SetString(AdMobManager::ADMOB_ADS_LASTSHOW_PREFS,
                       *c.lastShow ? c.lastShow : kNow.ToIso());
    Advance(c.secondsLater);
    EXPECT_EQ(m->CanShowAd(c.weight), c.passes);
    EXPECT_FLOAT_EQ(Count(), c.storedAfter);
    if (c.passes) {
        EXPECT_EQ(LastShow(), h.clock->now.ToIso()) << "a pass records an ad as shown";
    }
}

// An ad passes when count plus weight reaches 3 or when 75 seconds have gone by; either is enough,
// and a pass stores 0. So 1 + 1 = 2 after 10 seconds waits and keeps 2, while 0 + 1 after 75
// seconds passes. A refused sum is stored as it is, 1 - 3 = -2. An unreadable last show reads as
// the earliest date, so even a weight of 0 passes on time.
INSTANTIATE_TEST_SUITE_P(
    Rows, AdMobPaceTest,
    ::testing::Values(PaceCase{"OneShortAndRecent", 1, "", 10, 1, false, 2},
                      PaceCase{"CountReached", 2, "", 10, 1, true, 0},
                      PaceCase{"AtSeventyFiveSeconds", 0, "", 75, 1, true, 0},
                      PaceCase{"JustUnderSeventyFive", 0, "", 74.9, 1, false, 1},
                      PaceCase{"HeavyWeightPassesAtOnce", 0, "", 0, 10, true, 0},
                      PaceCase{"SumStoredUnclamped", 1, "", 1, -3, false, -2},
                      PaceCase{"UnreadableLastShowPassesOnTime", 0, "yesterday", 0, 0, true, 0}),
    [](const ::testing::TestParamInfo<PaceCase>& i) { return std::string(i.param.name); });

// AddAdsCount keeps the count between 0 and 3, unlike CanShowAd, which stores a refused sum
// unclamped: 1 + 10 gives 3, and 3 - 7 gives 0. CanLoadAd already says yes at 2, one short of the
// limit. The clock stands still throughout, so time cannot be what passes the last check.
TEST_F(AdMobTest, CountOperationsClampAndReset) {
    AdMobManager* m = Make();
    m->AddAdsCount(10);
    EXPECT_FLOAT_EQ(Count(), 3.f);
    m->AddAdsCount(-7);
    EXPECT_FLOAT_EQ(Count(), 0.f);
    EXPECT_FALSE(m->CanLoadAd());
    m->AddAdsCount(2);
    EXPECT_TRUE(m->CanLoadAd());
    m->ResetAdsMaxCount();
    EXPECT_TRUE(m->CanShowAd(0)) << "the next non-negative try passes on the count";
}

// Start-up left 1, so the first try makes 2 and requests nothing; the second makes 3, resets the
// count and sends the one load request.
TEST_F(AdMobTest, GameStartCountsThenPreloadsOnTheThirdTry) {
    AdMobManager* m = Make();  // counter 1 after start-up
    EXPECT_FALSE(m->TryLoadInterstitialAd(1));
    EXPECT_FLOAT_EQ(Count(), 2.f);
    EXPECT_EQ(h.ads->loadRequests(), 0);
    EXPECT_TRUE(m->TryLoadInterstitialAd(1));
    EXPECT_FLOAT_EQ(Count(), 0.f);
    ASSERT_EQ(h.ads->loadRequests(), 1);
    EXPECT_EQ(h.ads->loads[0].kind, "interstitial");
}

// The pace is spent when the check passes, not when an ad appears, so after a failed load the
// count starts again from 0.
TEST_F(AdMobTest, PassingCheckConsumesThePaceEvenWhenTheLoadFails) {
    AdMobManager* m = Make();
    Advance(5);
    h.ads->interstitialOutcome = AdOutcome::Failed;
    EXPECT_TRUE(m->TryLoadAndShowInterstitialAd(10));
    EXPECT_FLOAT_EQ(Count(), 0.f);
    EXPECT_EQ(LastShow(), h.clock->now.ToIso());
    Step();
    EXPECT_FALSE(m->interstitialLoading) << "a failed load only turns the bar off";
    EXPECT_EQ(h.ads->interstitialsShown, 0);
    EXPECT_TRUE(m->hasInterstitial()) << "kept until the next load replaces it";
}

// Showing a preload that has not loaded destroys it instead of waiting. The late answer then has
// no ad to show, even after two more frames.
TEST_F(AdMobTest, UnloadedPreloadIsDroppedNotShownLater) {
    AdMobManager* m = Make();
    h.ads->interstitialOutcome = AdOutcome::Never;
    m->LoadInterstitialAd(AdMobManager::InterstitialAdMode::ModeA);
    m->ShowInterstitialAd();
    EXPECT_FALSE(m->hasInterstitial());
    EXPECT_EQ(h.ads->interstitialsDestroyed, 1);
    h.ads->AnswerWaiting(true);
    Step(2);
    EXPECT_EQ(h.ads->interstitialsShown, 0);
}

// No frame runs between the load and the show, so the show goes by the ad's own state and not by
// the queued answer. The first show uses the ad up and the second finds none.
TEST_F(AdMobTest, LoadedPreloadIsShownOnceAndCleared) {
    AdMobManager* m = Make();
    h.ads->interstitialOutcome = AdOutcome::Loaded;
    m->LoadInterstitialAd(AdMobManager::InterstitialAdMode::ModeA);
    m->ShowInterstitialAd();
    m->ShowInterstitialAd();
    EXPECT_EQ(h.ads->interstitialsShown, 1);
}

TEST_F(AdMobTest, BarSlidesInWithItsSizesAtFullHd) {
    h.renderer->Resize(1920, 1080);
    AdMobManager* m = Make();
    h.ads->interstitialOutcome = AdOutcome::Never;
    engine().setTimeScale(0);  // the slide runs on unscaled time
    ASSERT_TRUE(m->TryLoadAndShowInterstitialAd(10));
    Step(1, 0.125f);
    const engine::GuiLabel* bar = Bar();
    ASSERT_NE(bar, nullptr);
    EXPECT_FLOAT_EQ(bar->screenRect.h, 81.f);
    EXPECT_FLOAT_EQ(bar->screenRect.w, 1920.f);
    EXPECT_FLOAT_EQ(bar->screenRect.x, 0.f);
    EXPECT_EQ(bar->style.fontSize, 64);
    EXPECT_EQ(bar->style.alignment, static_cast<int>(engine::TextAnchor::UpperCenter));
    EXPECT_EQ(bar->style.textColor, engine::Color(1, 1, 1, 1));
    EXPECT_EQ(bar->style.background, engine::Color(0, 0, 0, 1));
    // At rest its top is a fifth of the way down, below the scenes' top row.
    const float rest = std::round(0.2f * 1080);
    // The bar starts just above the screen and rest is 216, so a quarter of the way is -81 + 297 *
    // 0.25 = -6.75.
    EXPECT_NEAR(bar->screenRect.y, -81.f + (rest + 81.f) * 0.25f, 0.01f)
        << "a quarter of the way in";
    Step(4, 0.125f);
    EXPECT_FLOAT_EQ(Bar()->screenRect.y, rest);
    EXPECT_FLOAT_EQ(m->timer, 1.f);
}

TEST_F(AdMobTest, LoadThatNeverAnswersGivesUpAfterTenSeconds) {
    AdMobManager* m = Make();
    h.ads->interstitialOutcome = AdOutcome::Never;
    ASSERT_TRUE(m->TryLoadAndShowInterstitialAd(10));
    // 540 frames of 1/60 second make 9 seconds. The 61 that follow bring the total to 601, one
    // past the ten-second limit, so rounding cannot leave the bar up.
    Step(9 * 60);
    EXPECT_TRUE(m->interstitialLoading);
    Step(61);
    EXPECT_FALSE(m->interstitialLoading);
    Step();
    EXPECT_EQ(Bar(), nullptr);
    EXPECT_EQ(log.CountErrors(), 1);
    h.ads->AnswerWaiting(true);
    Step(2);
    EXPECT_EQ(h.ads->interstitialsShown, 0) << "a late answer does not pop an ad over the menu";
    EXPECT_FALSE(m->hasInterstitial()) << "given up with the bar";
    // The end of the next play: the pace allowed nothing, so nothing shows.
    m->ShowInterstitialAd();
    EXPECT_EQ(h.ads->interstitialsShown, 0);
}

struct FutureStartCase {
    const char* name;
    DateTime stored;
};

class FutureFirstStartTest : public AdMobTest,
                             public ::testing::WithParamInterface<FutureStartCase> {};

// A first start later than now is replaced by now in the store, with one error logged. The
// ordinary 30-second gate then runs from there, so 31 seconds later an ad passes and nothing more
// is logged.
TEST_P(FutureFirstStartTest, ReadsAsNowWithOneLogLine) {
    h.prefs->SetString(AdMobManager::ADMOB_GAMESTART_PREFS, GetParam().stored.ToIso());
    AdMobManager* m = Make(/*firstRun=*/true);
    EXPECT_FALSE(m->CheckGameTime()) << "a first start of now is inside the gate";
    EXPECT_EQ(h.prefs->GetString(AdMobManager::ADMOB_GAMESTART_PREFS), kNow.ToIso());
    EXPECT_EQ(log.CountErrors(), 1) << log.All();
    Advance(31);
    h.ads->interstitialOutcome = AdOutcome::Loaded;
    EXPECT_TRUE(m->TryLoadAndShowInterstitialAd(10)) << "not held back until that date";
    Step();
    EXPECT_EQ(h.ads->interstitialsShown, 1);
    EXPECT_EQ(log.CountErrors(), 1) << "said once";
}

INSTANTIATE_TEST_SUITE_P(
    Dates, FutureFirstStartTest,
    ::testing::Values(FutureStartCase{"AnHourAhead", kNow.AddSeconds(3600)},
                      FutureStartCase{"Year9999", DateTime::FromParts(9999, 12, 31, 23, 59, 59)}),
    [](const ::testing::TestParamInfo<FutureStartCase>& i) { return std::string(i.param.name); });

// The answer arrives on a foreign thread and is only queued there; the loading flag and the show
// change when Step runs the queue on the main thread.
TEST_F(AdMobTest, CallbacksFromAnotherThreadAreHandledInTheNextFrame) {
    AdMobManager* m = Make();
    h.ads->interstitialOutcome = AdOutcome::LoadedOnOtherThread;
    ASSERT_TRUE(m->TryLoadAndShowInterstitialAd(10));
    EXPECT_TRUE(m->interstitialLoading) << "nothing ran on the network's thread";
    EXPECT_EQ(h.ads->interstitialsShown, 0);
    Step();
    EXPECT_FALSE(m->interstitialLoading);
    EXPECT_EQ(h.ads->interstitialsShown, 1);
}

// An interstitial that is already loaded is shown inside the call, with no second ad created and
// no loading bar, so no Step is needed.
TEST_F(AdMobTest, AlreadyLoadedInterstitialIsShownAtOnceByLoadAndShow) {
    AdMobManager* m = Make();
    h.ads->interstitialOutcome = AdOutcome::Loaded;
    m->LoadInterstitialAd(AdMobManager::InterstitialAdMode::ModeA);
    m->LoadAndShowInterstitialAd(AdMobManager::InterstitialAdMode::ModeA);
    EXPECT_EQ(h.ads->interstitialsShown, 1);
    EXPECT_EQ(h.ads->interstitialsCreated, 1);
    EXPECT_FALSE(m->interstitialLoading);
}

struct AgeCase {
    const char* name;
    int yearsBack;  // birth year = this year - yearsBack; -1: no stored birth date
    int month, day;
    bool childDirected;
};

class AdRequestAgeTest : public AdMobTest, public ::testing::WithParamInterface<AgeCase> {};

TEST_P(AdRequestAgeTest, ChildDirectedByCalendarYears) {
    const AgeCase& c = GetParam();
    if (c.yearsBack >= 0)
        h.prefs->SetString(GamePrefs::AGE_PREFS,
                           DateTime::FromParts(kNow.year() - c.yearsBack, c.month, c.day).ToIso());
    AdMobManager* m = Make();
    engine::AdRequest r = m->GetRequest();
    EXPECT_EQ(r.tagForChildDirectedTreatment, c.childDirected);
    EXPECT_TRUE(r.hasBirthday);
    EXPECT_EQ(r.birthday, GamePrefs::GetUserAge());
    ASSERT_GE(r.testDevices.size(), 1u);
    EXPECT_EQ(r.testDevices[0], "SIMULATOR");
    ASSERT_EQ(r.extras.size(), 1u);
    EXPECT_EQ(r.extras[0], (std::pair<std::string, std::string>{"color_bg", "000000"}));
}

// Only the years are subtracted, and a difference of 13 marks the request as child-directed where
// 14 does not. Born on 31 December 2012, a player is still 13 on kNow, but 2026 - 2012 = 14 and
// the tag is off. With no stored date the tag is on.
INSTANTIATE_TEST_SUITE_P(
    Ages, AdRequestAgeTest,
    ::testing::Values(AgeCase{"ThirteenYearsBackLateInTheYear", 13, 12, 31, true},
                      AgeCase{"ThirteenYearsBackEarly", 13, 1, 1, true},
                      AgeCase{"FourteenYearsBackLateInTheYear", 14, 12, 31, false},
                      AgeCase{"Adult", 30, 6, 30, false},
                      AgeCase{"NoBirthDateStored", -1, 1, 1, true}),
    [](const ::testing::TestParamInfo<AgeCase>& i) { return std::string(i.param.name); });

struct RewardCase {
    const char* name;
    AdOutcome outcome;
    int ending;  // 0 earned, 1 closed without reward, 2 none (failed load)
    bool success;
    double value;
};

class RewardedTest : public AdMobTest, public ::testing::WithParamInterface<RewardCase> {};

TEST_P(RewardedTest, HandlerHearsExactlyOnce) {
    const RewardCase& c = GetParam();
    AdMobManager* m = Make();
    Advance(10);
    h.ads->rewardedOutcome = c.outcome;
    h.ads->rewardAmount = 25;
    int calls = 0;
    // This and the value below start at what no row expects, so a handler that is never called
    // cannot pass.
    bool gotSuccess = !c.success;
    double gotValue = -1;
    int loadedListeners = 0;
    m->ShowRewardedVideo(AdMobManager::RewardedAdMode::EXTRA_CASH, [&](bool s, double v) {
        ++calls;
        gotSuccess = s;
        gotValue = v;
    });
    m->RewardedLoaded.Add([&] { ++loadedListeners; });
    Step();
    if (c.ending == 0) h.ads->EarnReward();
    if (c.ending == 1) h.ads->CloseRewarded();
    Step(3);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(gotSuccess, c.success);
    EXPECT_DOUBLE_EQ(gotValue, c.value);
    if (c.ending != 2) {
        EXPECT_EQ(h.ads->rewardedShown, 1);
        EXPECT_EQ(LastShow(), h.clock->now.ToIso())
            << "a shown video resets the interstitials' pace";
        EXPECT_EQ(loadedListeners, 1);
    }
    ASSERT_FALSE(h.ads->loads.empty());
    EXPECT_EQ(h.ads->loads.back().kind, "rewarded");
}

INSTANTIATE_TEST_SUITE_P(
    Endings, RewardedTest,
    ::testing::Values(RewardCase{"Earned", AdOutcome::Loaded, 0, true, 25},
                      RewardCase{"ClosedWithoutReward", AdOutcome::Loaded, 1, false, 0},
                      RewardCase{"FailedToLoad", AdOutcome::Failed, 2, false, 0}),
    [](const ::testing::TestParamInfo<RewardCase>& i) { return std::string(i.param.name); });

// Closing the first video answers its handler without a reward. The reward of the second must go
// to the new handler alone, so each ends at 1.
TEST_F(AdMobTest, SecondRewardedVideoReplacesTheFirstHandler) {
    AdMobManager* m = Make();
    h.ads->rewardedOutcome = AdOutcome::Loaded;
    int first = 0, second = 0;
    m->ShowRewardedVideo(AdMobManager::RewardedAdMode::EXTRA_CASH, [&](bool, double) { ++first; });
    Step();
    h.ads->CloseRewarded();
    Step();
    m->ShowRewardedVideo(AdMobManager::RewardedAdMode::EXTRA_CASH, [&](bool, double) { ++second; });
    Step();
    h.ads->EarnReward();
    Step();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
}

// HideBaner keeps the loaded banner, so showing it again creates nothing new, while DestroyBanner
// and a failed load both remove it.
TEST_F(AdMobTest, BannerLoadsShowsHidesAndGoesOnFailure) {
    AdMobManager* m = Make();
    h.ads->bannerOutcome = AdOutcome::Loaded;
    m->ShowBanner(engine::AdPosition::Top);
    Step();
    EXPECT_TRUE(m->canShowBanner);
    EXPECT_EQ(h.ads->lastBannerPosition, engine::AdPosition::Top);
    EXPECT_TRUE(h.ads->loads.back().request.testDevices.empty()) << "a plain request";
    m->HideBaner();
    m->ShowBanner(engine::AdPosition::Top);
    EXPECT_EQ(h.ads->bannersCreated, 1) << "the hidden banner is shown again";
    EXPECT_EQ(h.ads->bannersHidden, 1);
    EXPECT_EQ(h.ads->bannersShown, 1);
    m->DestroyBanner();
    EXPECT_FALSE(m->hasBanner());

    h.ads->bannerOutcome = AdOutcome::Failed;
    m->ShowBanner(engine::AdPosition::Bottom);
    Step();
    EXPECT_FALSE(m->hasBanner());
    EXPECT_FALSE(m->canShowBanner);
}

// Switching the manager off stops interstitials and banners before any load request, even at a
// weight of 10 that would pass the count. Rewarded videos still load, show and pay.
TEST_F(AdMobTest, SwitchedOffManagerStillCountsAndRewards) {
    AdMobManager* m = Make();
    m->isEnabled = false;
    h.ads->interstitialOutcome = AdOutcome::Loaded;
    h.ads->bannerOutcome = AdOutcome::Loaded;
    EXPECT_FALSE(m->TryLoadAndShowInterstitialAd(10));
    EXPECT_FALSE(m->TryLoadInterstitialAd(10));
    m->ShowBanner(engine::AdPosition::Bottom);
    EXPECT_EQ(h.ads->loadRequests(), 0);
    h.ads->rewardedOutcome = AdOutcome::Loaded;
    h.ads->rewardOnShow = true;
    bool earned = false;
    m->ShowRewardedVideo(AdMobManager::RewardedAdMode::EXTRA_CASH,
                         [&](bool s, double) { earned = s; });
    Step(2);  // loaded and shown, then the reward's answer
    EXPECT_TRUE(earned);
}

// The next scene builds its own manager under the same name. The first one must survive the change
// and stay the instance, and the newcomer must go without starting the network a second time.
TEST_F(AdMobTest, OneInstanceKeptAcrossScenes) {
    engine().RegisterScene("Next", [](engine::Engine& e) {
        e.CreateObject("AdMobManager")->AddComponent<AdMobManager>();
    });
    AdMobManager* m = Make();
    engine().LoadScene("Next");
    Step(2);
    EXPECT_EQ(AdMobManager::Instance(), m);
    int copies = 0;
    for (engine::Object* r : engine().roots())
        if (r->name() == "AdMobManager") ++copies;
    EXPECT_EQ(copies, 1);
    EXPECT_EQ(h.ads->initializedWith.size(), 1u) << "the copy initialised nothing";
}

// The casts make mode values that have no ad unit, and those give an empty id rather than another
// mode's.
TEST_F(AdMobTest, AdUnitsByMode) {
    AdMobManager* m = Make();
    m->adId_Interstitial_A = "i-a";
    m->adId_Rewarded_A = "r-a";
    EXPECT_EQ(m->GetInterstitialAdID(AdMobManager::InterstitialAdMode::ModeA), "i-a");
    EXPECT_EQ(m->GetInterstitialAdID(static_cast<AdMobManager::InterstitialAdMode>(3)), "");
    EXPECT_EQ(m->GetRewardedAdID(AdMobManager::RewardedAdMode::EXTRA_CASH), "r-a");
    EXPECT_EQ(m->GetRewardedAdID(static_cast<AdMobManager::RewardedAdMode>(1)), "");
    AdMobManager::Texture t = AdMobManager::MakeTex(2, 2, engine::Color(0, 0, 0, 1));
    EXPECT_EQ(t.pixels.size(), 4u);
}

}  // namespace
