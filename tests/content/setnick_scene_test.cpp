// The nickname screen as built: the age strip lies inside the card's frame.
#include <gtest/gtest.h>

#include "model/GamePrefs.h"
#include "support/menu_fixture.h"

namespace {

class SetNickSceneTest : public testing_support::MenuTest {
  protected:
    engine::Rect Box(const std::string& name) {
        engine::Object* o = Obj(name);
        return o ? engine::ScreenRectOf(*o->GetComponent<engine::RectTransform>()) : engine::Rect{};
    }
};

TEST_F(SetNickSceneTest, TheAgeStripStaysInsideTheCardsFrameAtEveryShape) {
    GamePrefs::SetNickName("Ola");
    for (auto [w, hgt] : {std::pair{1024, 768}, {1280, 720}, {2520, 1080}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(hgt));
        h.renderer->Resize(w, hgt);
        Open("SetNick");
        const engine::Rect card = Box("Card"), strip = Box("AgeScroll");
        // The card's wooden frame is about 30 layout units wide on each side.
        const float frame = 30.f * card.h / 470.f;
        EXPECT_GE(strip.x, card.x + frame);
        EXPECT_LE(strip.x + strip.w, card.x + card.w - frame);
        EXPECT_GE(strip.y, card.y + frame) << "clear of the card's bottom edge";
        const engine::Rect save = Box("SaveButton");
        EXPECT_LT(save.y + save.h, card.y) << "the buttons stay below the card";
    }
}

}  // namespace
