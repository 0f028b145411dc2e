// The main menu as built: the difficulty in words, and the "Loading ad" bar
// clear of the nickname card and the buttons.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ads/AdMobManager.h"
#include "localization/Translations.h"
#include "model/GamePrefs.h"
#include "platform/headless/headless_ads.h"
#include "scenes/GM_Menu.h"
#include "scores/Outbox.h"
#include "support/menu_fixture.h"

namespace {

// Each test puts its prefs in place before opening the Menu scene, then reads the live objects,
// the draw list or the recorded requests. The fixture's engine and harness are shared across the
// passes of a test's loop, so whatever a pass changes has to be set again at the start of the
// next.
class MenuContentTest : public testing_support::MenuTest {
  protected:
    // The word under the difficulty button that shows now.
    std::string DifficultyWord() {
        std::string shown;
        auto* gm = engine().FindComponent<GM_Menu>("_GM");
        EXPECT_NE(gm, nullptr);
        if (!gm) return shown;
        // Every active mark adds its word and the loop does not stop at the first, so two marks
        // lit together give joined words that match no single translation. No active mark gives an
        // empty string.
        for (engine::Object* mark :
             {gm->difficultEasy.get(), gm->difficultNormal.get(), gm->difficultHard.get()}) {
            EXPECT_NE(mark, nullptr);
            if (!mark || !mark->activeInHierarchy()) continue;
            engine::Object* word = mark->FindChild("Word");
            EXPECT_NE(word, nullptr);
            if (word) shown += word->GetComponent<engine::Label>()->text;
        }
        return shown;
    }
};

TEST_F(MenuContentTest, TheDifficultyButtonSaysTheDifficultyInTheGamesLanguage) {
    GamePrefs::SetNickName("Ola");
    for (const char* lang : {"EN", "PL", "ZH", "JA", "DE"}) {
        SCOPED_TRACE(lang);
        GamePrefs::SetLanguage(lang);
        // Set again for each language, because the tap below leaves the previous pass on HARD.
        GamePrefs::SetDiffcult(DifficultMode::NORMAL);
        Open("Menu");
        EXPECT_EQ(DifficultyWord(), Translations::GetTranslationByKey("MENU_DIFFICULT_NORMAL"));
        Tap("DifficultyButton");
        Step();
        EXPECT_EQ(DifficultyWord(), Translations::GetTranslationByKey("MENU_DIFFICULT_HARD"));
    }
}

TEST_F(MenuContentTest, TheLoadingAdBarRestsClearOfTheNicknameAndTheButtons) {
    GamePrefs::SetNickName("Ola");
    h.prefs->SetString(AdMobManager::ADMOB_GAMESTART_PREFS, "2026-01-01T00:00:00.0000000");
    for (auto [w, hgt] : {std::pair{1024, 768}, {1280, 720}, {2520, 1080}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(hgt));
        h.renderer->Resize(w, hgt);
        Open("Menu");
        AdMobManager* ads = AdMobManager::Instance();
        ASSERT_NE(ads, nullptr);
        // Set before the request: an ad that never arrives keeps the bar up long enough to be
        // measured.
        h.ads->interstitialOutcome = headless::AdOutcome::Never;
        ASSERT_TRUE(ads->TryLoadAndShowInterstitialAd(10));
        Step(40);  // slid in
        const engine::GuiLabel* bar = nullptr;
        for (const engine::GuiLabel& g : engine().drawList().gui)
            if (g.text == "Loading ad") bar = &g;
        ASSERT_NE(bar, nullptr);
        // The bar is in pixels from the top; the controls' rectangles from the bottom.
        const engine::Rect b{bar->screenRect.x, float(hgt) - bar->screenRect.y - bar->screenRect.h,
                             bar->screenRect.w, bar->screenRect.h};
        // Only a real overlap on both axes counts. A bar ending at x = 300 and a button starting
        // at 300 give 300 > 300, which is false, so touching edges pass. Both rectangles must have
        // y as their lower edge: at height 720, a bar 20 from the top and 60 high has y = 640.
        auto covers = [&](const engine::Rect& r) {
            return std::min(b.x + b.w, r.x + r.w) > std::max(b.x, r.x) &&
                   std::min(b.y + b.h, r.y + r.h) > std::max(b.y, r.y);
        };
        // The card is added by hand because the walk below collects only objects with a Button.
        std::vector<engine::Object*> controls{Obj("NickCard")};
        for (engine::Object* root : engine().roots()) {
            if (root->name() != "Canvas") continue;
            // A std::function, since the lambda has to call itself by name. Returning at an
            // inactive object skips its whole subtree, so buttons on hidden panels are not
            // measured.
            std::function<void(engine::Object*)> walk = [&](engine::Object* o) {
                if (!o->activeInHierarchy()) return;
                if (o->GetComponent<engine::Button>()) controls.push_back(o);
                for (engine::Object* c : o->children()) walk(c);
            };
            walk(root);
        }
        // Keeps the loop below from passing on an empty list. The card takes one place, so at
        // least ten active buttons must be found.
        EXPECT_GT(controls.size(), 10u);
        for (engine::Object* o : controls) {
            if (!o) continue;
            EXPECT_FALSE(covers(engine::ScreenRectOf(*o->GetComponent<engine::RectTransform>())))
                << "the bar covers " << o->name();
        }
    }
}

// A play that could not go up (the service was away) waits in the outbox;
// a player who comes back and stays in the menu gets it up from there, with
// an account made first where the last try had none.
TEST_F(MenuContentTest, APlayWaitingForTheServiceGoesUpFromTheMenu) {
    const std::string key = "5A1E0000-0000-4000-8000-00000000000D";
    for (bool registered : {true, false}) {
        SCOPED_TRACE(registered ? "registered" : "not registered yet");
        // Drops the previous pass's requests, so that sent[0] below is the first request of this
        // pass.
        h.http->sent.clear();
        GamePrefs::SetNickName("Ola");
        GamePrefs::SetUserKey(registered ? key : "");
        outbox::Play play;
        play.playId = registered ? "0f0e0000-0000-4000-8000-000000000001"
                                 : "0f0e0000-0000-4000-8000-000000000002";
        play.value1 = 40;
        play.gameMode = "WAVES";
        play.difficult = "EASY";
        ASSERT_TRUE(outbox::PlayOutbox::Of(engine()).Add(play));
        // Adding a play only stores it; the requests checked below come from opening the menu.
        ASSERT_TRUE(h.http->sent.empty());

        Open("Menu");
        if (!registered) {
            ASSERT_FALSE(h.http->sent.empty());
            EXPECT_NE(h.http->sent[0].url.find("CreateUser"), std::string::npos);
            // The key reaches the game only through this reply, so the userKey check further down
            // shows that the new account's key was used for the waiting play.
            h.http->ReplyOk("<string>" + key + "</string>");
            Step(2);
        }
        ASSERT_FALSE(h.http->sent.empty());
        // The last request, not the first: in the unregistered pass CreateUser comes before it.
        const auto& up = h.http->sent.back();
        EXPECT_NE(up.url.find("AddScore"), std::string::npos) << up.url;
        EXPECT_EQ(up.Field("playId"), play.playId);
        EXPECT_EQ(up.Field("userKey"), key);
        h.http->ReplyOk("<string/>");
        Step(2);
        // The play leaves the outbox once the service has answered, which also lets the second
        // pass start with only its own play waiting.
        EXPECT_TRUE(outbox::PlayOutbox::Of(engine()).Waiting().empty());
    }
}

}  // namespace
