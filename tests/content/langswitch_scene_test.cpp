// The language screen as built: the language in use is marked.
#include <gtest/gtest.h>

#include "content/art.h"
#include "model/GamePrefs.h"
#include "support/menu_fixture.h"

namespace {

// Opens the language screen with a known setting, reads which buttons look chosen, taps another
// and reads them again. The marks are read from the live buttons, not from the preference, so the
// screen and the setting are checked separately.
class LangSwitchSceneTest : public testing_support::MenuTest {
  protected:
    // The flags of the buttons that look chosen.
    std::vector<std::string> Marked() {
        std::vector<std::string> out;
        for (const char* flag : {"flag_en", "flag_pl", "flag_de", "flag_ja", "flag_zh"}) {
            engine::Object* b = Obj(std::string("Lang ") + flag);
            // A flag with no button on the screen is passed over.
            if (!b) continue;
            const bool green =
                b->GetComponent<engine::Image>()->sprite == content::Sprite("ui_button_green");
            engine::Object* tick = b->FindChild("Current");
            EXPECT_NE(tick, nullptr);
            EXPECT_EQ(green, tick && tick->activeSelf()) << flag << ": face and tick agree";
            if (green) out.push_back(flag);
        }
        return out;
    }
};

TEST_F(LangSwitchSceneTest, TheLanguageInUseIsMarkedAndTheMarkFollowsATap) {
    GamePrefs::SetLanguage("JA");
    Open("LangSwitch");
    EXPECT_EQ(Marked(), std::vector<std::string>{"flag_ja"});
    Tap("Lang flag_de");
    Step();
    EXPECT_EQ(GamePrefs::GetLanguage(), "DE");
    // Comparing the whole list also fails if the earlier button stayed green.
    EXPECT_EQ(Marked(), std::vector<std::string>{"flag_de"});
}

}  // namespace
