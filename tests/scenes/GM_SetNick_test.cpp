// The nickname and age screen on the real scene: the first-run layout, what
// saving stores and sends, the field's limits, the age strip and the keys.
#include "scenes/GM_SetNick.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "content/sounds.h"
#include "engine/ui_system.h"
#include "localization/Translations.h"
#include "model/GamePrefs.h"
#include "scenes/LoadingScene.h"
#include "scenes/UIFocus.h"
#include "support/menu_fixture.h"

namespace {

// Works the nickname and age screen through its field, buttons, age strip and keyboard focus, and
// checks what ends up in GamePrefs and in the sent requests. OpenSetNick fills gm, which the age
// helpers and most checks need. The stored nickname decides the layout, so tests that want the
// Cancel button or a known text set it before opening. An age is stored as soon as it is picked,
// while a name is stored only by saving. Ages out of sight are brought into view with Reach before
// they are tapped.
class SetNickTest : public testing_support::MenuTest {
  protected:
    void OpenSetNick() {
        Open("SetNick");
        gm = engine().FindComponent<GM_SetNick>("_GM");
        ASSERT_NE(gm, nullptr);
    }
    // Compares the whole text, so the last age has to be asked for as "60+". Returns null when no
    // label has that text.
    engine::Label* AgeLabel(const std::string& text) {
        for (auto& l : gm->ageTextList)
            if (l && l->text == text) return l.get();
        return nullptr;
    }
    // Returns a list rather than one age, so that two highlighted labels or none would both be
    // noticed. The colour must be exactly opaque green.
    std::vector<std::string> GreenAges() {
        std::vector<std::string> out;
        for (auto& l : gm->ageTextList)
            if (l->color == engine::Color{0, 1, 0, 1}) out.push_back(l->text);
        return out;
    }
    // Whether the label is inside the strip's visible part.
    bool Visible(engine::Label* l) {
        engine::Rect view = engine::ScreenRectOf(
            *gm->ageScroll->gameObject().GetComponent<engine::RectTransform>());
        engine::Vec2 c =
            engine::ScreenRectOf(*l->gameObject().GetComponent<engine::RectTransform>()).Center();
        // Only the centre is tested: a label partly cut by the strip's edge still counts as
        // visible.
        return view.Contains(c);
    }
    // Scrolls the strip as a drag would, until the label is in the middle.
    void Reach(const std::string& text) {
        engine::Label* l = AgeLabel(text);
        ASSERT_NE(l, nullptr);
        auto* view = gm->ageScroll->gameObject().GetComponent<engine::RectTransform>();
        // The distance the content can travel: its width less the part that is in view.
        float range = gm->ageScroll->content->size().x - view->size().x;
        // Turns the label's place into a scroll position in which 0 is the left end and 1 the
        // right. With a view 400 wide, content 1400 wide and a label at x 700, this is (700 - 200)
        // / 1000 = 0.5. Labels close to an end give a value below 0 or above 1.
        gm->ageScroll->setHorizontalNormalizedPosition(
            (l->gameObject().localPosition().x - view->size().x * 0.5f) / range);
        Step();
    }
    int NickChangesSent() {
        int n = 0;
        // The comparison adds 1 for a matching address and 0 for the others.
        for (const auto& r : h.http->sent) n += r.url.find("ChangeUserNick") != std::string::npos;
        return n;
    }
    // Looked up at each call, so it belongs to the scene that is open now and not to one opened
    // earlier in the test.
    UIFocus* Keys() { return engine().FindComponent<UIFocus>("Canvas"); }
    std::string FocusedName() {
        engine::Button* b = Keys()->focused();
        return b ? b->gameObject().name() : "<none>";
    }
    // Tabs until the named control has the focus mark.
    bool TabTo(const std::string& name) {
        // The name is checked before the key is pressed, so nothing is sent if the mark is already
        // there. After 80 tabs the search gives up and returns false.
        for (int i = 0; i < 80; ++i) {
            if (FocusedName() == name) return true;
            h.input->Tab();
            Step();
        }
        return false;
    }
    GM_SetNick* gm = nullptr;
};

TEST_F(SetNickTest, ThePoolHoldsItsNamesInOrder) {
    GamePrefs::SetNickName("x");
    OpenSetNick();
    const auto& names = gm->names();
    ASSERT_EQ(names.size(), 147u);
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    // Sorting alone would allow equal neighbours; a set of the same size as the list shows that no
    // name occurs twice.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
    for (const std::string& n : names) {
        EXPECT_GE(n.size(), 3u) << n;
        // The longest name is 9 bytes, well inside the 20 characters the field accepts.
        EXPECT_LE(n.size(), 9u) << n;
    }
    const std::vector<std::string> first{"Adan", "Agustin", "Alba", "Aleida", "Alysha", "Andrea"};
    const std::vector<std::string> last{"Vada",    "Valerie", "Vance",   "Verdie", "Violet",
                                        "Wanetta", "Ward",    "Whitley", "Zita"};
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 6), first);
    EXPECT_EQ(std::vector<std::string>(names.end() - 9, names.end()), last);
}

TEST_F(SetNickTest, TheFirstRunHidesCancelPutsSaveInItsPlaceAndDrawsAName) {
    engine::Vec2 cancelAt;
    {
        // Opens once with a stored name only to learn where Cancel stands, since on the first run
        // that button is hidden.
        GamePrefs::SetNickName("Ola");
        OpenSetNick();
        EXPECT_TRUE(gm->cancelButt->activeSelf());
        EXPECT_EQ(gm->nickInput->text(), "Ola");
        cancelAt = CentreOf("CancelButton");
    }
    GamePrefs::SetNickName("");
    // Counted before the scene opens, because the name is drawn, with its click, during the
    // opening.
    int clicks = Plays(content::Sounds().menuClick);
    OpenSetNick();
    EXPECT_FALSE(gm->cancelButt->activeSelf());
    engine::Vec2 saveAt = CentreOf("SaveButton");
    EXPECT_NEAR(saveAt.x, cancelAt.x, 0.5f);
    EXPECT_NEAR(saveAt.y, cancelAt.y, 0.5f);
    const auto& names = gm->names();
    // The draw is random, so the test can only ask that the name comes from the pool.
    EXPECT_NE(std::find(names.begin(), names.end(), gm->nickInput->text()), names.end())
        << gm->nickInput->text();
    EXPECT_EQ(Plays(content::Sounds().menuClick), clicks + 1) << "the random name clicks";
    PressBack();
    // Enough frames for a change of scene to show, had the back key started one.
    Step(30);
    EXPECT_EQ(engine().sceneName(), "SetNick") << "no way out without a nickname";
}

TEST_F(SetNickTest, ABlankNicknameIsRefusedWithTheLockSound) {
    OpenSetNick();
    for (const char* blank : {"", "   "}) {
        SCOPED_TRACE(std::string("\"") + blank + "\"");
        gm->nickInput->SetText(blank);
        int locks = Plays(content::Sounds().menuClickLock);
        Tap("SaveButton");
        EXPECT_EQ(Plays(content::Sounds().menuClickLock), locks + 1);
        // No nickname was stored before the test, so an empty one here means that the refused text
        // was not saved.
        EXPECT_EQ(GamePrefs::GetNickName(), "");
        Step(30);
        EXPECT_EQ(engine().sceneName(), "SetNick");
    }
}

TEST_F(SetNickTest, SavingStoresTheNameExactlyAndReturnsToTheMenu) {
    OpenSetNick();
    // The spaces at both ends must survive: a name of spaces alone is refused, but an accepted
    // name is not trimmed.
    gm->nickInput->SetText(" Ola K ");
    Tap("SaveButton");
    EXPECT_EQ(GamePrefs::GetNickName(), " Ola K ");
    EXPECT_TRUE(ReachScene("Menu"));
}

TEST_F(SetNickTest, WithAUserKeyTheServiceHearsOfTheNewNickname) {
    for (bool withKey : {false, true}) {
        SCOPED_TRACE(withKey ? "with a user key" : "without one");
        // An empty key stands for a player the service does not know, and no request may go out
        // then.
        GamePrefs::SetUserKey(withKey ? "00000000-0000-4000-8000-0000000000a1" : "");
        OpenSetNick();
        // The log of requests carries over from the first pass to the second, so the difference is
        // compared, not the total.
        int before = NickChangesSent();
        gm->nickInput->SetText("Ola");
        gm->SaveNickAndBack();
        Step();
        EXPECT_EQ(NickChangesSent() - before, withKey ? 1 : 0);
    }
}

TEST_F(SetNickTest, CancelDropsTheTypedNameButKeepsThePickedAge) {
    GamePrefs::SetNickName("Ola");
    OpenSetNick();
    gm->nickInput->SetText("Other");
    // The strip opens near the stored or default age, so 20 is scrolled into view before it is
    // tapped.
    Reach("20");
    Tap("Age 20");
    Tap("CancelButton");
    EXPECT_TRUE(ReachScene("Menu"));
    EXPECT_EQ(GamePrefs::GetNickName(), "Ola");
    // The test clock stands in 2026, so age 20 is stored as the birth year 2006. Cancel does not
    // undo it, because picking an age writes it at once.
    EXPECT_EQ(GamePrefs::GetUserAge().year(), 2026 - 20);
}

TEST_F(SetNickTest, TheFieldTakesTheGamesLettersOnlyUpToTwentyOfThem) {
    GamePrefs::SetNickName("x");
    OpenSetNick();
    Tap("NickInput");
    ASSERT_TRUE(gm->nickInput->focused());
    // The field holds one letter; the two extra presses meet an empty field and must do no harm.
    h.input->Backspace(3);
    // Letters of several scripts, the space, hyphen, underscore and full stop are kept. The
    // brackets, slashes, quotes, other signs, tab and line break are dropped one by one, without
    // losing the rest of the input.
    h.input->Type("Zoë Łoś-_.日本かナ<>/\\\"';{}!?\t\n");
    Step();
    EXPECT_EQ(gm->nickInput->text(), "Zoë Łoś-_.日本かナ");
    // 14 characters are in the field already, so only the first 6 of these fit: the text is cut
    // after the sixth letter, which makes 20.
    h.input->Type("ßäöüÄÖÜ ąćęźżń 0123456789");
    Step();
    // Counted in code points, not bytes: many of these letters take two or three bytes in UTF-8,
    // so a limit in bytes would cut the name much earlier.
    EXPECT_EQ(engine::CountCodePoints(gm->nickInput->text()), 20u);
    EXPECT_EQ(gm->nickInput->text(), "Zoë Łoś-_.日本かナßäöüÄÖ");
}

TEST_F(SetNickTest, AnInputMethodShowsItsCompositionUntilItCommits) {
    GamePrefs::SetNickName("x");
    OpenSetNick();
    Tap("NickInput");
    h.input->Backspace();
    h.input->Compose("にほん");
    Step();
    // text() holds committed characters only, so saving in the middle of a composition would not
    // pick up the unfinished part.
    EXPECT_EQ(gm->nickInput->text(), "");
    EXPECT_NE(Text("NickText").find("にほん"), std::string::npos) << "shown while composing";
    h.input->Type("日本");
    // An empty composition ends the preview; without it the old preview would still stand beside
    // the committed text.
    h.input->Compose("");
    Step();
    EXPECT_EQ(gm->nickInput->text(), "日本");
    EXPECT_EQ(Text("NickText").find("にほん"), std::string::npos);
}

TEST_F(SetNickTest, EnterInTheFieldSaves) {
    GamePrefs::SetNickName("x");
    OpenSetNick();
    Tap("NickInput");
    // Removes the stored "x", so that the saved name is exactly what is typed here.
    h.input->Backspace();
    h.input->Type("Ola");
    Step();
    h.input->Enter();
    Step();
    EXPECT_EQ(GamePrefs::GetNickName(), "Ola");
    EXPECT_TRUE(ReachScene("Menu"));
}

TEST_F(SetNickTest, TheKeyboardAloneTypesANameAndSaves) {
    GamePrefs::SetNickName("x");
    OpenSetNick();
    // Tab to the field, Enter to type into it, then Space is a letter.
    for (int i = 0; i < 40 && !(gm->nickInput->focused()); ++i) {
        h.input->Tab();
        Step();
        auto* keys = engine().FindComponent<UIFocus>("Canvas");
        // Tabbing only moves the mark. Enter is pressed once the mark is on the field, and that is
        // what opens it for typing.
        if (keys->focused() && keys->focused()->gameObject().name() == "NickInput") {
            h.input->Enter();
            Step();
        }
    }
    ASSERT_TRUE(gm->nickInput->focused());
    h.input->Backspace();
    h.input->Type("A");
    // The Space key and the space character are separate inputs. The key alone must neither add a
    // character nor press a control, so the saved name has one space, from the typed " B".
    h.input->Space();
    Step();
    h.input->Type(" B");
    Step();
    h.input->Enter();
    Step();
    EXPECT_EQ(GamePrefs::GetNickName(), "A B");
}

// Typed over an age picked with the keyboard (the mark left on it), as in
// play: a refused Enter keeps the typing in the field, so a Space that
// follows is a letter, not a press of the age under the mark.
TEST_F(SetNickTest, ARefusedNameKeepsTheFieldFocusedAndSaysWhy) {
    struct Row {
        const char* name;
        std::string nick;  // what the field holds when Enter is pressed
        const char* key;
    };
    const std::vector<Row> rows = {
        {"empty", "", "NICK_REFUSED_BLANK"},
        {"spaces", "   ", "NICK_REFUSED_BLANK"},
        {"a tab stored by an older game", "Ola\tK", "NICK_REFUSED_CHARACTERS"},
        {"a direction override", "\xE2\x80\xAEOla", "NICK_REFUSED_CHARACTERS"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        GamePrefs::SetNickName("Ola");
        GamePrefs::SetUserAge(20);
        OpenSetNick();
        // Leaves the mark on an age other than the stored one. If the later Space pressed it, the
        // birth year would change from 2006 to 2017 and the check on the age would fail.
        ASSERT_TRUE(TabTo("Age 9"));
        Tap("NickInput");
        ASSERT_TRUE(gm->nickInput->focused());
        // Sets the text directly, past the filter for typed characters, which would have dropped
        // the tab. This is how a name that could not be typed gets into the field.
        gm->nickInput->SetText(r.nick);
        const int locks = Plays(content::Sounds().menuClickLock);
        h.input->Enter();
        Step();
        EXPECT_EQ(Plays(content::Sounds().menuClickLock), locks + 1);
        EXPECT_EQ(GamePrefs::GetNickName(), "Ola") << "nothing stored";
        EXPECT_TRUE(gm->nickInput->focused()) << "the field keeps the keyboard";
        // The title above the field doubles as the place for the reason, so the ordinary title
        // must be gone while the refusal stands.
        EXPECT_EQ(Text("NickTitle"), Translations::GetTranslationByKey(r.key));
        EXPECT_EQ(FocusedName(), "NickInput") << "the mark is where the keys go";

        // Key and character are sent together, as a real press of the space bar gives both.
        h.input->Space();
        h.input->Type(" ");
        Step();
        EXPECT_EQ(GamePrefs::GetUserAge().year(), 2026 - 20) << "the age under the mark is kept";
        EXPECT_EQ(gm->nickInput->text(), r.nick + " ");
        EXPECT_EQ(Text("NickTitle"), Translations::GetTranslationByKey("NICK_YOUR_NICK"))
            << "the reason goes once the name changes";
        Step(30);
        EXPECT_EQ(engine().sceneName(), "SetNick");
    }
}

TEST_F(SetNickTest, TheRefusalIsInThePlayersLanguage) {
    GamePrefs::SetLanguage("JA");
    GamePrefs::SetNickName("Ola");
    OpenSetNick();
    gm->nickInput->SetText(" ");
    Tap("SaveButton");
    EXPECT_EQ(Text("NickTitle"), "ニックネームを入力してください");
    // Looks for the number inside the Japanese text, so raising or lowering the limit without
    // changing the translation fails here.
    EXPECT_NE(Translations::GetTranslationByKey("NICK_REFUSED_TOO_LONG")
                  .find(std::to_string(GM_SetNick::kMaxNickLength)),
              std::string::npos)
        << "the limit it names is the rule's";
}

TEST_F(SetNickTest, TheFocusMarkFollowsTheMouseOnceTheKeyboardShowedIt) {
    GamePrefs::SetNickName("Ola");
    OpenSetNick();
    Tap("RandomButton");
    // Before the first Tab there is no mark at all, so a tap does not create one; after it, a tap
    // moves the mark to the control that was hit.
    EXPECT_EQ(Keys()->focused(), nullptr) << "a mouse player never sees the mark";
    h.input->Tab();
    Step();
    ASSERT_NE(Keys()->focused(), nullptr);
    Tap("RandomButton");
    EXPECT_EQ(FocusedName(), "RandomButton");
    Tap("Age 12");
    EXPECT_EQ(FocusedName(), "Age 12");
    h.input->Arrow(1, 0);
    Step();
    EXPECT_EQ(FocusedName(), "Age 13") << "the keys go on from where the mouse left the mark";
}

TEST_F(SetNickTest, TabbingThroughTheAgeStripKeepsTheFocusedAgeInSight) {
    GamePrefs::SetNickName("Ola");
    OpenSetNick();
    std::set<std::string> seen;
    // Enough presses to pass the other controls and still reach the whole strip.
    for (int i = 0; i < 80; ++i) {
        h.input->Tab();
        Step();
        const std::string name = FocusedName();
        // True for names that do not begin with "Age ", so the buttons and the field are skipped
        // and only ages are checked.
        if (name.rfind("Age ", 0) != 0) continue;
        SCOPED_TRACE(name);
        seen.insert(name);
        // Cutting the first four characters turns "Age 12" into "12", the text on its label.
        EXPECT_TRUE(Visible(AgeLabel(name.substr(4))));
    }
    // The set keeps one entry per name, so coming round to the same age twice cannot hide one that
    // was missed.
    EXPECT_EQ(seen.size(), gm->ageTextList.size()) << "every age was reached";
    // And back the other way, from the right end.
    for (int i = 0; i < 20; ++i) {
        h.input->Tab(-1);
        Step();
        const std::string name = FocusedName();
        if (name.rfind("Age ", 0) == 0) {
            EXPECT_TRUE(Visible(AgeLabel(name.substr(4)))) << name;
        }
    }
}

TEST_F(SetNickTest, EscapeGoesBackWhenThereIsABackButton) {
    GamePrefs::SetNickName("Ola");
    OpenSetNick();
    PressBack();
    EXPECT_TRUE(ReachScene("Menu"));
}

TEST_F(SetNickTest, WithNoBirthDateTwelveIsGreenAndInSight) {
    OpenSetNick();
    EXPECT_EQ(GreenAges(), std::vector<std::string>{"12"});
    // The position is (age - 6) / 10, so the default of 12 gives 0.6.
    EXPECT_FLOAT_EQ(gm->agePosition(), 0.6f);
    EXPECT_TRUE(Visible(AgeLabel("12")));
}

TEST_F(SetNickTest, PickingAnAgeStoresItsBirthDateAndMovesTheHighlight) {
    OpenSetNick();
    struct Row {
        const char* label;
        int age;
        std::vector<std::string> green;
        float position;
    };
    // The positions follow (age - 6) / 10 and do not go below zero: 20 gives 1.4, 60 gives 5.4, 7
    // gives 0.1, while 6 and 5 both give 0. The steps jump to and fro along the strip, so the
    // highlight has to leave the old label each time.
    const std::vector<Row> rows = {
        {"Age 20", 20, {"20"}, 1.4f}, {"Age 60+", 60, {"60+"}, 5.4f}, {"Age 6", 6, {"6"}, 0.f},
        {"Age 5", 5, {"5"}, 0.f},     {"Age 7", 7, {"7"}, 0.1f},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        engine::Label* l = AgeLabel(std::string(r.label).substr(4));
        ASSERT_NE(l, nullptr);
        // A tap lands on a point of the screen, so the label must be inside the view first.
        Reach(std::string(r.label).substr(4));
        Tap(r.label);
        engine::DateTime birth = GamePrefs::GetUserAge();
        EXPECT_EQ(birth.year(), 2026 - r.age);
        // Only the year depends on the picked age; month and day are the same for the five rows.
        EXPECT_EQ(birth.month(), 6);
        EXPECT_EQ(birth.day(), 30);
        EXPECT_EQ(GreenAges(), r.green);
        EXPECT_NEAR(gm->agePosition(), r.position, 1e-4);
        EXPECT_TRUE(Visible(l)) << "the picked age stays in sight";
    }
}

TEST_F(SetNickTest, AnAgeBeyondTheStripHighlightsNothing) {
    OpenSetNick();
    // Called directly, since the strip ends at "60+" and has no label for 70. The position still
    // follows the rule, (70 - 6) / 10 = 6.4, but the scroll itself stops at its end.
    gm->SetUserAge(70);
    EXPECT_TRUE(GreenAges().empty());
    EXPECT_NEAR(gm->agePosition(), 6.4f, 1e-4);
    EXPECT_FLOAT_EQ(gm->ageScroll->horizontalNormalizedPosition(), 1.f) << "the strip's own limit";
}

}  // namespace
