// The language screen on the real scene: each button stores its code and
// rewrites the two labels at once.
#include "scenes/GM_LangSwitch.h"

#include <gtest/gtest.h>

#include "content/sounds.h"
#include "model/GamePrefs.h"
#include "support/menu_fixture.h"

namespace {

// Drives the real language scene by tapping its named buttons, then reads the outcome in three
// places: the stored language, the texts of two labels and the play count of the click sound.
// OpenScreen loads the scene and looks up its GM_LangSwitch, so a test has to store any preference
// it relies on before calling it. The row table runs one tap per language, and the plain tests
// cover opening, silence and leaving.
class LangSwitchTest : public testing_support::MenuTest {
  protected:
    void OpenScreen() {
        Open("LangSwitch");
        gm = engine().FindComponent<GM_LangSwitch>("_GM");
        ASSERT_NE(gm, nullptr);
    }
    GM_LangSwitch* gm = nullptr;
};

struct LangRow {
    const char* name;
    const char* button;
    const char* code;
    const char* title;
    const char* back;
};

class LangSwitchRows : public LangSwitchTest, public ::testing::WithParamInterface<LangRow> {};

TEST_P(LangSwitchRows, ATapStoresTheCodeAndRewritesBothLabels) {
    const LangRow& r = GetParam();
    // Start from a language other than the one under test, or a tap that stored nothing would
    // still pass: the EN row starts from PL, the other rows from EN.
    GamePrefs::SetLanguage(std::string(r.code) == "EN" ? "PL" : "EN");
    OpenScreen();
    int clicks = Plays(content::Sounds().menuClick);
    Tap(r.button);
    EXPECT_EQ(GamePrefs::GetLanguage(), r.code);
    EXPECT_EQ(gm->titleButton->text, r.title);
    EXPECT_EQ(gm->menuButton->text, r.back);
    EXPECT_EQ(Plays(content::Sounds().menuClick), clicks + 1);
    EXPECT_EQ(engine().sceneName(), "LangSwitch") << "the screen stays";
}

// German, Polish and English share the back label "Menu", so in those rows the title is what shows
// that the language changed.
INSTANTIATE_TEST_SUITE_P(
    Languages, LangSwitchRows,
    ::testing::Values(LangRow{"German", "Lang flag_de", "DE", "Wähle die Sprache", "Menu"},
                      LangRow{"Japanese", "Lang flag_ja", "JA", "言語を選択", "メニュー"},
                      LangRow{"Chinese", "Lang flag_zh", "ZH", "选择语言", "菜单"},
                      LangRow{"Polish", "Lang flag_pl", "PL", "Wybierz język", "Menu"},
                      LangRow{"EnglishAfterPolish", "Lang flag_en", "EN", "Select language",
                              "Menu"}),
    [](const ::testing::TestParamInfo<LangRow>& i) { return std::string(i.param.name); });

TEST_F(LangSwitchTest, TheLabelsOpenInTheStoredLanguage) {
    GamePrefs::SetLanguage("PL");
    OpenScreen();
    EXPECT_EQ(gm->titleButton->text, "Wybierz język");
    EXPECT_EQ(gm->menuButton->text, "Menu");
}

TEST_F(LangSwitchTest, WithSoundsOffTheLanguageStillChangesSilently) {
    GamePrefs::SetCanPlaySounds(false);
    OpenScreen();
    Tap("Lang flag_de");
    EXPECT_EQ(GamePrefs::GetLanguage(), "DE");
    // An absolute count works here because sounds are off before the scene opens.
    EXPECT_EQ(Plays(content::Sounds().menuClick), 0);
}

TEST_F(LangSwitchTest, BackAndEscapeReturnToTheMenuInTheNewLanguage) {
    OpenScreen();
    Tap("Lang flag_de");
    Tap("BackButton");
    ASSERT_TRUE(ReachScene("Menu"));
    Step(2);
    // The menu is a newly loaded scene, so a German title shows that the choice outlived the
    // language screen.
    EXPECT_EQ(Text("ModeTitle"), "Spielmodus wählen");
    Open("LangSwitch");
    PressBack();
    EXPECT_TRUE(ReachScene("Menu"));
}

}  // namespace
