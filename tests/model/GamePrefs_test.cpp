/*
 * Tests the saved settings from two sides: through the GamePrefs functions and through the raw
 * values in the preference store. Writing a raw value and then calling a getter shows how odd or
 * missing data is read; calling a setter and then reading the store shows the saved form. The
 * device language and the clock are replaced by test values, because the default language and the
 * birth date depend on them.
 */
#include "model/GamePrefs.h"

#include <gtest/gtest.h>

#include "support/harness.h"

namespace {

class GamePrefsTest : public testing_support::EngineTest {};

// Nothing is stored beforehand, so every getter has to supply its own default.
TEST_F(GamePrefsTest, FreshInstallDefaults) {
    EXPECT_TRUE(GamePrefs::CanPlayMusic());
    EXPECT_TRUE(GamePrefs::CanPlaySounds());
    EXPECT_TRUE(GamePrefs::CanRunVibrations());
    EXPECT_TRUE(GamePrefs::CanShowMirvoAdInMenu());
    EXPECT_EQ(GamePrefs::GetGameMode(), GameMode::WAVES);
    EXPECT_EQ(GamePrefs::GetDiffcult(), DifficultMode::EASY);
    EXPECT_EQ(GamePrefs::GetScreenSize(), ScreenSize::SMALL);
    EXPECT_EQ(GamePrefs::GetNickName(), "");
    EXPECT_EQ(GamePrefs::GetUserKey(), "");
    EXPECT_EQ(GamePrefs::GetAllGameTime(), 0.f);
    EXPECT_EQ(GamePrefs::GetAllKills(), 0);
}

TEST_F(GamePrefsTest, KeysAreTheirOwnNames) {
    // The texts are repeated as literals on purpose: a value saved under one key cannot be found
    // under another, so a renamed key would lose the player's setting.
    const std::pair<const std::string*, const char*> keys[] = {
        {&GamePrefs::LANGUAGE_PREFS, "LANGUAGE_PREFS"},
        {&GamePrefs::MUSIC_PREFS, "MUSIC_PREFS"},
        {&GamePrefs::SOUNDS_PREFS, "SOUNDS_PREFS"},
        {&GamePrefs::VIBRATIONS_PREFS, "VIBRATIONS_PREFS"},
        {&GamePrefs::ALL_KILLS_PREFS, "ALL_KILLS_PREFS"},
        {&GamePrefs::GAME_MODE_PREFS, "GAME_MODE_PREFS"},
        {&GamePrefs::DIFFICULT_MODE_PREFS, "DIFFICULT_MODE_PREFS"},
        {&GamePrefs::SCREEN_SIZE_PREFS, "SCREEN_SIZE_PREFS"},
        {&GamePrefs::NICK_NAME_PREFS, "NICK_NAME_PREFS"},
        {&GamePrefs::AGE_PREFS, "AGE_PREFS"},
        {&GamePrefs::USER_KEY_PREFS, "USER_KEY_PREFS"},
        {&GamePrefs::ALL_GAME_TIME_PREFS, "ALL_GAME_TIME_PREFS"},
        {&GamePrefs::CAN_SHOW_MIRVO_AD_IN_MENU_PREFS, "CAN_SHOW_MIRVO_AD_IN_MENU_PREFS"}};
    for (auto& [constant, text] : keys) EXPECT_EQ(*constant, text);
}

struct LanguageCase {
    const char* system;
    const char* code;
};

class LanguageDefaultTest : public testing_support::EngineTest,
                            public ::testing::WithParamInterface<LanguageCase> {};

// The first read has a side effect, because it stores the code it derives from the device. With
// "German" the test gets "DE", finds "DE" in the store, and still gets "DE" after the device has
// changed to "Polish".
TEST_P(LanguageDefaultTest, SystemLanguageChoosesAndStoresTheCode) {
    h.device->language = GetParam().system;
    EXPECT_EQ(GamePrefs::GetLanguage(), GetParam().code);
    EXPECT_EQ(h.prefs->GetString("LANGUAGE_PREFS"), GetParam().code);
    h.device->language = "Polish";
    EXPECT_EQ(GamePrefs::GetLanguage(), GetParam().code) << "the stored code wins from then on";
}

// Japanese and simplified Chinese start in English even though "JA" and "ZH" can be stored; in
// these cases only German and Polish lead to another code.
INSTANTIATE_TEST_SUITE_P(
    Systems, LanguageDefaultTest,
    ::testing::Values(LanguageCase{"German", "DE"}, LanguageCase{"Polish", "PL"},
                      LanguageCase{"Japanese", "EN"}, LanguageCase{"ChineseSimplified", "EN"},
                      LanguageCase{"English", "EN"}, LanguageCase{"Unknown", "EN"}));

TEST_F(GamePrefsTest, EmptyStoredLanguageChoosesTheDefaultAgain) {
    GamePrefs::SetLanguage("JA");
    EXPECT_EQ(GamePrefs::GetLanguage(), "JA");
    // An empty code counts as no choice, although the key now exists. The next read asks the
    // device again and overwrites the empty value.
    GamePrefs::SetLanguage("");
    h.device->language = "German";
    EXPECT_EQ(GamePrefs::GetLanguage(), "DE");
    EXPECT_EQ(h.prefs->GetString("LANGUAGE_PREFS"), "DE");
}

struct IntRead {
    int stored;
    DifficultMode read;
};

class DifficultyReadTest : public testing_support::EngineTest,
                           public ::testing::WithParamInterface<IntRead> {};

// The number goes straight into the store, because the setter would not let values such as 99
// through.
TEST_P(DifficultyReadTest, OnlyOneAndTwoAreKept) {
    h.prefs->SetInt("DIFFICULT_MODE_PREFS", GetParam().stored);
    EXPECT_EQ(GamePrefs::GetDiffcult(), GetParam().read);
}

// Covers both sides of the valid range: -1 and 3 lie just outside it and read as EASY, like 0.
INSTANTIATE_TEST_SUITE_P(
    Values, DifficultyReadTest,
    ::testing::Values(IntRead{0, DifficultMode::EASY}, IntRead{1, DifficultMode::NORMAL},
                      IntRead{2, DifficultMode::HARD}, IntRead{-1, DifficultMode::EASY},
                      IntRead{3, DifficultMode::EASY}, IntRead{99, DifficultMode::EASY}));

TEST_F(GamePrefsTest, DifficultyWritesOnlyKnownValues) {
    GamePrefs::SetDiffcult(DifficultMode::NORMAL);
    EXPECT_EQ(GamePrefs::GetDiffcult(), DifficultMode::NORMAL);
    // NORMAL was stored just before, so finding 0 shows that NONE replaces the old value instead
    // of leaving it.
    GamePrefs::SetDiffcult(DifficultMode::NONE);
    EXPECT_EQ(h.prefs->GetInt("DIFFICULT_MODE_PREFS"), 0);
    // The cast makes a value outside the enumeration; 5 must not reach the store.
    GamePrefs::SetDiffcult(static_cast<DifficultMode>(5));
    EXPECT_EQ(h.prefs->GetInt("DIFFICULT_MODE_PREFS"), 0);
    EXPECT_EQ(GamePrefs::GetDiffcult(), DifficultMode::EASY);
}

// Plain function pointers are enough, as the GamePrefs functions need no object. The key lets the
// test look behind them at the stored number.
struct SwitchCase {
    const char* key;
    bool (*read)();
    void (*write)(bool);
};

class SwitchTest : public testing_support::EngineTest,
                   public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(SwitchTest, OnlyMinusOneIsOff) {
    const SwitchCase& c = GetParam();
    // Any number other than -1 reads as on, 0 included, so a setter that saved false as 0 would
    // leave the switch on.
    for (int stored : {0, 1, 2, -2, 7}) {
        h.prefs->SetInt(c.key, stored);
        EXPECT_TRUE(c.read()) << stored;
    }
    h.prefs->SetInt(c.key, -1);
    EXPECT_FALSE(c.read());
    // The saved forms are 1 for on and -1 for off.
    c.write(true);
    EXPECT_EQ(h.prefs->GetInt(c.key), 1);
    c.write(false);
    EXPECT_EQ(h.prefs->GetInt(c.key), -1);
    EXPECT_FALSE(c.read());
}

INSTANTIATE_TEST_SUITE_P(
    Switches, SwitchTest,
    ::testing::Values(
        SwitchCase{"MUSIC_PREFS", &GamePrefs::CanPlayMusic, &GamePrefs::SetCanPlayMusic},
        SwitchCase{"SOUNDS_PREFS", &GamePrefs::CanPlaySounds, &GamePrefs::SetCanPlaySounds},
        SwitchCase{"VIBRATIONS_PREFS", &GamePrefs::CanRunVibrations,
                   &GamePrefs::SetCanRunVibrations},
        SwitchCase{"CAN_SHOW_MIRVO_AD_IN_MENU_PREFS", &GamePrefs::CanShowMirvoAdInMenu,
                   &GamePrefs::SetCanShowMirvoAdInMenu}));

// Unlike the difficulty, these two are not corrected on reading: 17 and -4 come back as
// enumeration values without a name, and callers have to cope with them.
TEST_F(GamePrefsTest, ModeAndScreenSizeComeBackUnchangedEvenOutsideTheirEnumerations) {
    GamePrefs::SetGameMode(GameMode::PASSING_TIME);
    EXPECT_EQ(GamePrefs::GetGameMode(), GameMode::PASSING_TIME);
    h.prefs->SetInt("GAME_MODE_PREFS", 17);
    EXPECT_EQ(static_cast<int>(GamePrefs::GetGameMode()), 17);
    GamePrefs::SetScreenSize(ScreenSize::BIG);
    EXPECT_EQ(h.prefs->GetInt("SCREEN_SIZE_PREFS"), 2);
    h.prefs->SetInt("SCREEN_SIZE_PREFS", -4);
    EXPECT_EQ(static_cast<int>(GamePrefs::GetScreenSize()), -4);
}

TEST_F(GamePrefsTest, BirthDateIsStoredAsIsoAndReadBack) {
    h.clock->now = engine::DateTime::FromParts(2024, 11, 2, 15, 30, 0);
    // The birth year is 2024 - 20 = 2004. Day and month are fixed at 30 June and the time at
    // midnight, whatever the clock says.
    GamePrefs::SetUserAge(20);
    EXPECT_EQ(h.prefs->GetString("AGE_PREFS"), "2004-06-30T00:00:00.0000000");
    EXPECT_EQ(GamePrefs::GetUserAge(), engine::DateTime::FromParts(2004, 6, 30));
    h.clock->now = engine::DateTime::FromParts(2030, 1, 1);
    EXPECT_EQ(GamePrefs::GetUserAge().year(), 2004) << "the date is kept, not the age";
}

TEST_F(GamePrefsTest, MissingOrUnreadableBirthDateReadsAsTwelveYearsAgo) {
    // The fallback is the current moment twelve years back with the time of day kept. A leap day
    // works here because 2012 is a leap year as well.
    h.clock->now = engine::DateTime::FromParts(2024, 2, 29, 8, 15, 0);
    EXPECT_EQ(GamePrefs::GetUserAge(), engine::DateTime::FromParts(2012, 2, 29, 8, 15, 0));
    EXPECT_FALSE(h.prefs->HasKey("AGE_PREFS")) << "nothing is written";
    // The samples cover an empty text, a word, another date format and a month 13. Each read falls
    // back and leaves the stored text as it was.
    for (const char* bad : {"", "yesterday", "30.06.2004 00:00:00", "2004-13-40T00:00:00"}) {
        h.prefs->SetString("AGE_PREFS", bad);
        EXPECT_EQ(GamePrefs::GetUserAge(), engine::DateTime::FromParts(2012, 2, 29, 8, 15, 0))
            << bad;
        EXPECT_EQ(h.prefs->GetString("AGE_PREFS"), bad);
    }
    h.clock->now = engine::DateTime::FromParts(2025, 2, 28);
    h.prefs->DeleteKey("AGE_PREFS");
    EXPECT_EQ(GamePrefs::GetUserAge(), engine::DateTime::FromParts(2013, 2, 28));
}

// The store keeps the plain sum: 30.5 + 30.5 = 61, then 61 - 100 = -39. The getter turns the
// negative total into 0 without changing the stored value. These floats are exact, so comparing
// with == holds.
TEST_F(GamePrefsTest, TotalsAddUpWithoutLimits) {
    GamePrefs::AddGameTime(30.5f);
    GamePrefs::AddGameTime(30.5f);
    EXPECT_EQ(h.prefs->GetFloat("ALL_GAME_TIME_PREFS"), 61.f);
    GamePrefs::AddGameTime(-100.f);
    EXPECT_EQ(h.prefs->GetFloat("ALL_GAME_TIME_PREFS"), -39.f);
    EXPECT_EQ(GamePrefs::GetAllGameTime(), 0.f) << "a negative total is no time";
    GamePrefs::AddKills(5);
    GamePrefs::AddKills(-2);
    EXPECT_EQ(GamePrefs::GetAllKills(), 3);
    GamePrefs::ResetKills();
    EXPECT_EQ(h.prefs->GetInt("ALL_KILLS_PREFS"), 0);
}

// Names with accents or emoji must come back byte for byte.
TEST_F(GamePrefsTest, TextsAreStoredUnchanged) {
    GamePrefs::SetNickName("Zoë 🐦");
    EXPECT_EQ(GamePrefs::GetNickName(), "Zoë 🐦");
    GamePrefs::SetUserKey("ABC-123");
    EXPECT_EQ(h.prefs->GetString("USER_KEY_PREFS"), "ABC-123");
    GamePrefs::SetLanguage("xx");
    EXPECT_EQ(GamePrefs::GetLanguage(), "xx") << "no test against the five codes";
}

}  // namespace
