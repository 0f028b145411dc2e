// The start scene as built: "Tap to start" pulses but stays easy to read.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/menu_fixture.h"

namespace {

class StartSceneTest : public testing_support::MenuTest {};

TEST_F(StartSceneTest, TapToStartNeverFadesFarEnoughToBeHardToRead) {
    ASSERT_TRUE(engine().LoadSceneNow("Start"));
    engine::Object* tap = Obj("TapToStart");
    ASSERT_NE(tap, nullptr);
    auto* label = tap->GetComponent<engine::Label>();
    float lowest = 1, highest = 0, smallest = 2, largest = 0;
    for (int i = 0; i < 240; ++i) {  // four seconds, two whole pulses and more
        Step();
        lowest = std::min(lowest, label->color.a);
        highest = std::max(highest, label->color.a);
        smallest = std::min(smallest, tap->localScale().x);
        largest = std::max(largest, tap->localScale().x);
    }
    EXPECT_GE(lowest, 0.65f) << "never nearly invisible";
    EXPECT_GT(largest - smallest + highest - lowest, 0.05f) << "it still pulses";
}

}  // namespace
