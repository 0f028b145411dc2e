/*
 * Tests the text lookup, where a key picks a row of the translation table and the language code in
 * the preferences picks the column. The store is read again at each lookup, so a test first writes
 * a code and then asks for texts. A key without a row comes back between number signs and logs an
 * error, while an unknown code quietly gives English. Other tests walk the rows directly to check
 * the data itself, and two run a label component through engine steps.
 */
#include "localization/Translations.h"

#include <gtest/gtest.h>

#include <set>

#include "engine/ui.h"
#include "model/GamePrefs.h"
#include "support/harness.h"

namespace {

class TranslationTest : public testing_support::EngineTest {
  protected:
    // Writes straight to the store instead of through GamePrefs, so a test can plant codes that
    // have no column, such as "FR" or "pl".
    void SetLang(const std::string& code) { h.prefs->SetString(GamePrefs::LANGUAGE_PREFS, code); }
    int MissingKeyLines(const std::string& key) const {
        // The text must equal the logged line character for character, spelling included. A change
        // on one side only would make the count 0.
        const std::string expected = "Translation not fount! key = \"" + key + "\"";
        int n = 0;
        for (const auto& l : log.lines())
            if (l.level == engine::LogLevel::Error && l.text == expected) ++n;
        return n;
    }
    // The data checks loop over this list, so a column left out here would go unchecked by them.
    static std::vector<std::string> Columns(const Translations::Translation& t) {
        return {t.EN, t.PL, t.ZH, t.JA, t.DE};
    }
    // With a start position of 0, rfind can match only at the beginning, so this is a prefix test.
    // "TEST5" matches and "MY_TEST" does not; a real key beginning with TEST would be taken for an
    // empty test row.
    static bool IsTestRow(const std::string& key) { return key.rfind("TEST", 0) == 0; }
    // Counts occurrences that do not overlap, because the search resumes behind the previous hit:
    // "\n\n\n" contains "\n\n" once. The part must not be empty, since the position would then
    // never advance and the loop would not end.
    static int Count(const std::string& text, const std::string& part) {
        int n = 0;
        for (size_t p = text.find(part); p != std::string::npos;
             p = text.find(part, p + part.size()))
            ++n;
        return n;
    }
};

// One lookup: the code to store, the key to ask for and the exact text wanted.
struct LookupCase {
    const char* lang;
    const char* key;
    const char* expected;
};

// TEST_P needs a fixture with the parameter interface. Keeping it in a subclass leaves the plain
// TEST_F tests free of parameters.
class TranslationLookupTest : public TranslationTest,
                              public testing::WithParamInterface<LookupCase> {};

TEST_P(TranslationLookupTest, ReturnsTheColumnOfTheStoredLanguage) {
    const LookupCase& c = GetParam();
    SetLang(c.lang);
    EXPECT_EQ(Translations::GetTranslationByKey(c.key), c.expected);
    // Falling back to English, as in the "FR" and "pl" rows, must stay silent, unlike a missing
    // key.
    EXPECT_EQ(log.CountErrors(), 0);
}

// The comparison is exact, so the blank at the end of "Nein " counts, and "{0}" is expected back
// unfilled: the lookup returns the stored text and leaves formatting to its caller.
INSTANTIATE_TEST_SUITE_P(
    TranslationTexts, TranslationLookupTest,
    testing::Values(
        LookupCase{"EN", "MENU_PLAY", "Play"}, LookupCase{"PL", "MENU_PLAY", "Graj"},
        LookupCase{"DE", "MENU_PLAY", "Spiel"}, LookupCase{"JA", "MENU_PLAY", "ゲームする"},
        LookupCase{"ZH", "MENU_PLAY", "开始游戏"}, LookupCase{"FR", "MENU_PLAY", "Play"},
        // Codes are compared exactly, so a lower-case code is just another unknown one.
        LookupCase{"pl", "MENU_PLAY", "Play"}, LookupCase{"PL", "MENU_SETTINGS_SOUNDS", "Dźwięki"},
        LookupCase{"DE", "MENU_SETTINGS_SOUNDS", "Ton"},
        LookupCase{"PL", "SELECT_LANGUAGE_MENU", "Menu"},
        LookupCase{"JA", "SELECT_LANGUAGE_MENU", "メニュー"},
        LookupCase{"DE", "SELECT_LANGUAGE_MENU", "Menu"}, LookupCase{"PL", "NO", "Nie"},
        LookupCase{"JA", "NO", "いいえ"}, LookupCase{"DE", "NO", "Nein "},
        LookupCase{"PL", "MENU_DIFFICULT_EASY", "Łatwy"},
        LookupCase{"DE", "MENU_DIFFICULT_EASY", "Einfach"},
        LookupCase{"EN", "GAME_OVER_SCORE_NEW_BEST", "New best score\n\n{0} waves"},
        LookupCase{"PL", "GAME_OVER_SCORE_NEW_BEST", "Nowy rekord\n\n{0} fal"},
        LookupCase{"DE", "GAME_OVER_SCORE_NEW_BEST", "Neuer Rekord\n\n{0} welle"},
        LookupCase{"EN", "SELECT_LANGUAGE_TITLE", "Select language"},
        LookupCase{"PL", "SELECT_LANGUAGE_TITLE", "Wybierz język"},
        LookupCase{"DE", "SELECT_LANGUAGE_TITLE", "Wähle die Sprache"}));

TEST_F(TranslationTest, UnknownLanguageCodeSelectsEnglishInEveryRow) {
    SetLang("FR");
    // Comparing with the row's own EN text covers new rows without editing the test, and the key
    // in the message tells which row failed.
    for (const auto& [key, t] : Translations::Rows())
        EXPECT_EQ(Translations::GetTranslationByKey(key), t.EN) << key;
}

TEST_F(TranslationTest, EveryLanguageReturnsItsOwnColumn) {
    // Each code is paired with a pointer to its column, so that t.*column reads the matching
    // field: for "PL" every lookup is compared with t.PL. A new language needs a pair here to be
    // covered.
    const std::pair<const char*, std::string Translations::Translation::*> langs[] = {
        {"EN", &Translations::Translation::EN},
        {"PL", &Translations::Translation::PL},
        {"ZH", &Translations::Translation::ZH},
        {"JA", &Translations::Translation::JA},
        {"DE", &Translations::Translation::DE}};
    for (const auto& [code, column] : langs) {
        // Set once per language, because the stored code stays in force for the whole inner loop.
        SetLang(code);
        for (const auto& [key, t] : Translations::Rows())
            EXPECT_EQ(Translations::GetTranslationByKey(key), t.*column) << code << " " << key;
    }
}

TEST_F(TranslationTest, KeysAreCaseSensitive) {
    SetLang("EN");
    // The missing key is returned exactly as it was asked for, between number signs, so the fault
    // can be seen on the screen.
    EXPECT_EQ(Translations::GetTranslationByKey("menu_play"), "#menu_play#");
    EXPECT_EQ(MissingKeyLines("menu_play"), 1);
    // The count above pins the wording of the message; this one shows that nothing else was logged
    // as an error.
    EXPECT_EQ(log.CountErrors(), 1);
}

TEST_F(TranslationTest, KeysAreNotTrimmed) {
    // The trailing blank must survive both in the returned text and in the log line, where it is
    // the only hint at why the key was not found. No language is set because the result does not
    // depend on a column.
    EXPECT_EQ(Translations::GetTranslationByKey("MENU_PLAY "), "#MENU_PLAY #");
    EXPECT_EQ(MissingKeyLines("MENU_PLAY "), 1);
}

// An empty text in an existing row is a valid answer and differs from a missing key: it gives ""
// with no number signs and no error. "FR" takes the same path through the English column, which is
// empty too.
TEST_F(TranslationTest, TestRowIsEmptyInEveryLanguageWithoutLogging) {
    for (const char* code : {"EN", "PL", "ZH", "JA", "DE", "FR"}) {
        SetLang(code);
        EXPECT_EQ(Translations::GetTranslationByKey("TEST"), "") << code;
    }
    // The log collects over the whole loop, so this one check covers the lookups in all six
    // languages.
    EXPECT_EQ(log.CountErrors(), 0);
}

// The code changes twice between lookups, once through GamePrefs and once directly in the store. A
// lookup that remembered its first language would still answer "Play" the second time.
TEST_F(TranslationTest, LanguageIsReadFromTheStoreAtEveryLookup) {
    SetLang("EN");
    EXPECT_EQ(Translations::GetTranslationByKey("MENU_PLAY"), "Play");
    GamePrefs::SetLanguage("PL");
    EXPECT_EQ(Translations::GetTranslationByKey("MENU_PLAY"), "Graj");
    SetLang("DE");
    EXPECT_EQ(Translations::GetTranslationByKey("MENU_PLAY"), "Spiel");
}

// No code is stored yet, so the device language decides, and "German" becomes "DE".
TEST_F(TranslationTest, FreshInstallationTakesTheDeviceLanguage) {
    h.device->language = "German";
    EXPECT_EQ(Translations::GetTranslationByKey("MENU_PLAY"), "Spiel");
    // The lookup has a side effect: it stores the code it chose. This check therefore has to come
    // after the lookup.
    EXPECT_EQ(h.prefs->GetString(GamePrefs::LANGUAGE_PREFS), "DE");
}

// TranslationKey is left at its default. The empty key is looked up like any other, finds no row,
// and nothing stands between the two number signs.
TEST_F(TranslationTest, LabelWithEmptyKeyShowsNumberSigns) {
    engine::Object* o = engine().CreateObject("label");
    auto* label = o->AddComponent<engine::Label>();
    o->AddComponent<TranslationLabel>();
    Step();
    EXPECT_EQ(label->text, "##");
    EXPECT_EQ(MissingKeyLines(""), 1);
    EXPECT_EQ(log.CountErrors(), 1);
}

TEST_F(TranslationTest, LabelShowsItsRowOnceAndKeepsIt) {
    SetLang("PL");
    engine::Object* o = engine().CreateObject("label");
    auto* label = o->AddComponent<engine::Label>();
    // The key is set before the first Step(), so it is in place when the label takes its text.
    o->AddComponent<TranslationLabel>()->TranslationKey = "MENU_DIFFICULT_EASY";
    Step();
    EXPECT_EQ(label->text, "Łatwy");
    SetLang("DE");
    // Three more steps give a label that refreshed itself time to show the German "Einfach". The
    // text staying at "Łatwy" shows that a language change does not reach labels already filled.
    Step(3);
    EXPECT_EQ(label->text, "Łatwy");
}

// An empty text is returned without an error, so a forgotten translation would just leave a blank
// on the screen. This walk over the rows is what catches it.
TEST_F(TranslationTest, OnlyTheTestRowsHaveEmptyTexts) {
    for (const auto& [key, t] : Translations::Rows()) {
        for (const std::string& text : Columns(t)) {
            if (IsTestRow(key))
                EXPECT_EQ(text, "") << key;
            else
                EXPECT_FALSE(text.empty()) << key;
        }
    }
}

// Compares every column with English in three ways. "New best score\n\n{0} waves" has one
// placeholder and two line breaks, and so does "Nowy rekord\n\n{0} fal".
TEST_F(TranslationTest, PlaceholdersAndLineBreaksMatchEnglishInEveryColumn) {
    for (const auto& [key, t] : Translations::Rows()) {
        for (const std::string& text : Columns(t)) {
            EXPECT_EQ(Count(text, "{0}"), Count(t.EN, "{0}")) << key << ": " << text;
            EXPECT_EQ(Count(text, "\n"), Count(t.EN, "\n")) << key << ": " << text;
            // Counts alone miss a moved break: "A\n{0}\nB" has the same numbers as "A\n\n{0}B" but
            // no blank line before the placeholder. Only presence is compared here, not how often
            // it occurs.
            EXPECT_EQ(text.find("\n\n{0}") != std::string::npos,
                      t.EN.find("\n\n{0}") != std::string::npos)
                << key;
        }
    }
}

TEST_F(TranslationTest, TableHasItsRowsInOrder) {
    // Order matters in this list, because it is compared position by position. A row inserted
    // among these keys in the table must be inserted at the same place here.
    const std::vector<std::string> expected = {"MENU_PLAY",
                                               "MENU_SETTINGS",
                                               "MENU_SETTINGS_SOUNDS",
                                               "MENU_SETTINGS_MUSIC",
                                               "MENU_SETTINGS_VIBRATIONS",
                                               "MENU_CREDITS",
                                               "MENU_SCORES",
                                               "MENU_QUIT",
                                               "MENU_BACK",
                                               "MENU_QUIT_TITLE",
                                               "YES",
                                               "NO",
                                               "MENU_GAMEMODE_TITLE",
                                               "SELECT_LANGUAGE_TITLE",
                                               "MENU_DIFFCULT_MODE_BUTT",
                                               "SELECT_LANGUAGE_MENU",
                                               "MENU_PLAY_TITLE",
                                               "MENU_CHANGE_LANG",
                                               "GAME_BACK_TO_MENU",
                                               "GAME_PAUSE",
                                               "GAME_RESUME",
                                               "GAME_RESET",
                                               "GAME_MORE_GAME",
                                               "GAME_AGAIN",
                                               "STATISTICS_BEST",
                                               "GAME_NOW_CASH",
                                               "OK",
                                               "GAME_HIGHTSCORE",
                                               "BACK_TO_GAME",
                                               "MENU_DIFFICULT",
                                               "MENU_DIFFICULT_EASY",
                                               "MENU_DIFFICULT_NORMAL",
                                               "MENU_DIFFICULT_HARD",
                                               "GAME_TRY_AGAIN",
                                               "GAME_SHARE",
                                               "GAME_LEAVE_THE_GAME",
                                               "GAME_KILL",
                                               "TITLE_PRESENTS",
                                               "GAME_OVER",
                                               "GAME_OVER_SCORE_NEW_BEST",
                                               "GAME_OVER_SCORE_NOW",
                                               "GAME_OVER_SCORE_BEST",
                                               "CANT_CONNECT",
                                               "GAME_WAVE",
                                               "GAME_OVER_WAVE",
                                               "GAME_OVER_SCORE",
                                               "GAME_OVER_TIME",
                                               "GAME_OVER_EFFECTIVENESS",
                                               "GAME_OVER_BEST",
                                               "GAME_OVER_DIFFICULT",
                                               "GAME_SCORE",
                                               "GAME_NEXT_WAVE",
                                               "GAME_HITS",
                                               "GAME_SHOTS",
                                               "MENU_SCREEN_SIZE",
                                               "MENU_GAME_MODE",
                                               "MENU_GAME_MODE_WAVES",
                                               "MENU_GAME_MODE_BBIRDS_100",
                                               "MENU_GAME_MODE_TIME_FOR_BIRDS",
                                               "MENU_GAME_MODE_PASSING_TIME",
                                               "GAME_BONUS_HIT_2",
                                               "GAME_BONUS_HIT_3",
                                               "GAME_BONUS_HIT_MULTI",
                                               "NICK_YOUR_NICK",
                                               "NICK_YOUR_AGE",
                                               "NICK_RANDOM",
                                               "SCORES_DIFFICULT",
                                               "SCORES_LIST_MODE",
                                               "SCORES_GAME_MODE",
                                               "SCORES_ALL",
                                               "SCORES_LIST_MY",
                                               "SCORES_LIST_7",
                                               "SCORES_LIST_30",
                                               "MENU_YOUR_NICKNAME",
                                               "LOADING",
                                               "OFFLINE",
                                               "YOU_ARE_OFFLINE",
                                               "TEST5",
                                               "TEST4",
                                               "TEST3",
                                               "TEST2",
                                               "TEST1",
                                               "TEST"};
    // Guards the list itself: an entry dropped by mistake would otherwise only shorten the part of
    // the table compared below.
    ASSERT_EQ(expected.size(), 83u);
    std::vector<std::string> keys;
    for (const auto& row : Translations::Rows()) keys.push_back(row.first);
    // The screens' own texts follow the table's rows.
    ASSERT_GE(keys.size(), expected.size());
    // Compares the first 83 keys and lets more rows follow. The size check above must be an
    // ASSERT, since with fewer keys the end iterator would lie outside the vector.
    EXPECT_EQ(
        std::vector<std::string>(keys.begin(), keys.begin() + std::ptrdiff_t(expected.size())),
        expected);
    // A set drops duplicates, so equal sizes mean that no key occurs twice, the rows after the
    // first 83 included.
    EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()).size(), keys.size())
        << "keys are unique";
}

TEST_F(TranslationTest, EnglishTextsOfRowsTheCodeBuildsOn) {
    SetLang("EN");
    // These texts are written out instead of taken from the rows, so changing one in the table
    // fails here until both sides agree. The numbers in "Last 7 days" and "100 birds" are part of
    // the text, not placeholders.
    const std::pair<const char*, const char*> rows[] = {{"GAME_WAVE", "Wave"},
                                                        {"MENU_DIFFICULT_NORMAL", "Normal"},
                                                        {"MENU_DIFFICULT_HARD", "Hard"},
                                                        {"SCORES_LIST_7", "Last 7 days"},
                                                        {"SCORES_LIST_30", "Last 30 days"},
                                                        {"SCORES_LIST_MY", "My"},
                                                        {"SCORES_ALL", "All"},
                                                        {"MENU_GAME_MODE_BBIRDS_100", "100 birds"},
                                                        {"CANT_CONNECT", "can't connect"},
                                                        {"YOU_ARE_OFFLINE", "You are offline!"}};
    for (const auto& [key, en] : rows) EXPECT_EQ(Translations::GetTranslationByKey(key), en) << key;
}

}  // namespace
