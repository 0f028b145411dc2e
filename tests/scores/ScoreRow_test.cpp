/*
 * Fills one row of the score table and reads back its labels, colours and flag. The fixture builds
 * the row by hand, with five labels and an image, and gives each label a known text and colour.
 * SetScoreValues is then called with various modes, owners and languages, and whatever still has
 * its known value was left untouched. The time format is checked directly, without a row.
 */
#include "scores/ScoreRow.h"

#include <gtest/gtest.h>

#include "content/art.h"
#include "localization/Flags.h"
#include "support/harness.h"

namespace {

class ScoreRowTest : public testing_support::EngineTest {
  protected:
    ScoreRowTest() {
        // The art is registered before the flags take their sprites from it, and the flags exist
        // before a row looks one up.
        content::RegisterArt();
        flags = engine().CreateObject("Flags")->AddComponent<Flags>();
        content::SetFlagSprites(*flags);
        row = engine().CreateObject("Row")->AddComponent<ScoreRow>();
        for (auto* l : {&row->noLab, &row->scoreLab, &row->timeLab, &row->waveLab, &row->nickLab}) {
            auto* label =
                engine().CreateObject("L", &row->gameObject())->AddComponent<engine::Label>();
            // A marker no call writes: a label that still shows it afterwards was not set, while a
            // column hidden by the mode is set to empty text.
            label->text = "template";
            label->color = kTemplate;
            *l = label;
        }
        row->flagImg =
            engine().CreateObject("F", &row->gameObject())->AddComponent<engine::Image>();
    }
    std::vector<std::string> Texts() {
        return {row->noLab->text, row->scoreLab->text, row->timeLab->text, row->waveLab->text,
                row->nickLab->text};
    }
    static constexpr engine::Color kTemplate{0.9f, 0.8f, 0.7f, 1};
    Flags* flags = nullptr;
    ScoreRow* row = nullptr;
};

TEST_F(ScoreRowTest, TheListsModeDecidesTheColumns) {
    // All rows pass the same numbers, so differences come from the mode alone. A mode outside the
    // known ones changes no label.
    const struct {
        const char* name;
        int mode;
        std::vector<std::string> texts;
    } rows[] = {
        {"waves", 0, {"3", "1250", "1:15:50", "4", "Kasia"}},
        {"hundred_birds", 1, {"3", "", "1:15:50", "", "Kasia"}},
        {"time_for_birds", 2, {"3", "1250", "1:15:50", "", "Kasia"}},
        {"passing_time", 3, {"3", "1250", "", "", "Kasia"}},
        {"unknown_mode", 9, {"template", "template", "template", "template", "template"}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        for (auto* l : {&row->noLab, &row->scoreLab, &row->timeLab, &row->waveLab, &row->nickLab})
            (*l)->text = "template";
        // The arguments are place, score, wave and time, followed by nick and language; the wave
        // comes before the time although its column stands after it.
        row->SetScoreValues(3, 1250, 4, 75.5f, "Kasia", "pl-pl", false,
                            static_cast<GameMode>(r.mode));
        EXPECT_EQ(Texts(), r.texts);
    }
}

TEST_F(ScoreRowTest, OwnPlaysAreGreenOthersKeepTheTemplatesColours) {
    row->SetScoreValues(1, 5, 1, 1, "me", "pl", false, GameMode::WAVES);
    for (auto* l : {&row->noLab, &row->scoreLab, &row->timeLab, &row->waveLab, &row->nickLab})
        EXPECT_EQ((*l)->color, kTemplate);
    // Only the own-play argument differs from the call above, so it alone accounts for the green.
    row->SetScoreValues(1, 5, 1, 1, "me", "pl", true, GameMode::WAVES);
    for (auto* l : {&row->noLab, &row->scoreLab, &row->timeLab, &row->waveLab, &row->nickLab})
        EXPECT_EQ((*l)->color, (engine::Color{0, 1, 0, 1}));
}

TEST_F(ScoreRowTest, TheFlagFollowsTheLanguageAndALanguageNameIsUnknown) {
    // The region and the case of letters do not matter: pl-PL finds the same flag as pl.
    row->SetScoreValues(1, 5, 1, 1, "me", "pl-PL", false, GameMode::WAVES);
    EXPECT_EQ(row->flagImg->sprite, flags->plFlag);
    row->SetScoreValues(1, 5, 1, 1, "me", "Polish", false, GameMode::WAVES);
    EXPECT_EQ(row->flagImg->sprite, flags->unknownFlag);
}

// The last part counts hundredths: 75.5 is one minute, 15 seconds and 50 hundredths. Seconds and
// hundredths are padded to two digits, minutes are not.
TEST(ScoreRowTime, MinutesSecondsHundredths) {
    EXPECT_EQ(ScoreRow::GetTimeString(75.5f), "1:15:50");
    EXPECT_EQ(ScoreRow::GetTimeString(5.25f), "0:05:25");
    EXPECT_EQ(ScoreRow::GetTimeString(0), "0:00:00");
    EXPECT_EQ(ScoreRow::GetTimeString(600.07f), "10:00:07");
}

}  // namespace
