// Runs the real binary headless with the built-in player, as a person would
// run a reproducible play, and reads the line it prints at the game over.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/clock.h"
#include "platform/desktop/desktop.h"
#include "support/run_command.h"
#include "support/temp_dir.h"

namespace {

using RunResult = testing_support::CommandResult;

// Standard error is dropped, so the output holds only what the game prints on standard output. The
// arguments are split by the shell, so a path with a space would break apart.
RunResult RunGame(const std::string& args) {
    return testing_support::RunCommand(std::string(SKARNEL_BINARY) + " --headless --autoplay " +
                                       args + " 2>/dev/null");
}

// Skips the line breaks at the end, then parses from just after the line break before that, or
// from the beginning when there is only one line. Anything printed before the report is ignored.
nlohmann::json LastLine(const std::string& out) {
    auto end = out.find_last_not_of('\n');
    // Empty output gives a null value, which fails the callers' is_object() checks.
    if (end == std::string::npos) return {};
    auto start = out.find_last_of('\n', end);
    std::string line = out.substr(start == std::string::npos ? 0 : start + 1, end + 1);
    // The false turns exceptions off: a line that isn't JSON becomes a discarded value, which is
    // not an object either.
    return nlohmann::json::parse(line, nullptr, false);
}

// The mode serves three times: as the argument, as the value expected in the report and as the
// test's name. The extra options are added to the end of the command.
struct ModeCase {
    const char* mode;
    const char* extra;
};

class HeadlessPlay : public ::testing::TestWithParam<ModeCase> {};

TEST_P(HeadlessPlay, EveryModeEndsWithAGameOverReport) {
    const ModeCase& c = GetParam();
    RunResult r =
        RunGame(std::string("--mode ") + c.mode + " --difficulty NORMAL --seed 11 " + c.extra);
    ASSERT_EQ(r.exitCode, 0) << r.out;
    nlohmann::json j = LastLine(r.out);
    // The lookups below need an object, so the test stops here and shows the raw output when there
    // is none.
    ASSERT_TRUE(j.is_object()) << r.out;
    for (const char* key :
         {"mode", "difficulty", "seed", "wave", "score", "allKilledBirds", "allBirds", "allShots",
          "bonus2", "bonus3", "bonusM", "timer", "timer2", "playTime", "frames", "wallSeconds"})
        EXPECT_TRUE(j.contains(key)) << key;
    EXPECT_EQ(j["mode"], c.mode);
    EXPECT_EQ(j["difficulty"], "NORMAL");
    EXPECT_EQ(j["seed"], 11);
    EXPECT_GT(j["allShots"].get<int>(), 0);
    EXPECT_GT(j["allKilledBirds"].get<int>(), 0);
    // The dog's walk-in alone takes ten seconds, and its laugh three more.
    EXPECT_GT(j["playTime"].get<double>(), 13.0);
    // Held as a std::string so that the comparisons below look at the text and not at pointers.
    std::string mode = c.mode;
    if (mode == "WAVES") {
        EXPECT_EQ(j["wave"], 3) << "the player stops shooting after wave 2, so wave 3 is lost";
    } else {
        // The other modes have no waves, and their reports keep the number at 0.
        EXPECT_EQ(j["wave"], 0);
    }
    if (mode == "BBIRDS_100") {
        EXPECT_GE(j["allKilledBirds"].get<int>(), 100);
        EXPECT_GE(j["allBirds"].get<int>(), 100);
    }
    if (mode == "TIME_FOR_BIRDS") {
        // The last frame can carry the countdown a little below zero, as the pinned -0.0134
        // further down shows.
        EXPECT_LE(j["timer"].get<double>(), 0.0);
        // Thirty seconds to begin with and half a second more for each bird killed. The pinned
        // play with 649 kills fits: 30 + 324.5 = 354.5 against a reported 354.4742, well within
        // the tenth allowed for the last frame.
        EXPECT_NEAR(j["timer2"].get<double>(), 30.0 + 0.5 * j["allKilledBirds"].get<double>(), 0.1);
    }
    if (mode == "PASSING_TIME") {
        // Kills add no time in this mode. The tolerance covers the part of a frame by which the
        // end is overshot, such as 120.0112.
        EXPECT_NEAR(j["timer2"].get<double>(), 120.0, 0.1);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, HeadlessPlay,
                         ::testing::Values(ModeCase{"WAVES", "--max-waves 2"},
                                           ModeCase{"BBIRDS_100", ""},
                                           ModeCase{"TIME_FOR_BIRDS", "--accuracy 0.5"},
                                           ModeCase{"PASSING_TIME", ""}),
                         [](const auto& info) { return std::string(info.param.mode); });

TEST(HeadlessPlayRepeat, SameSeedPrintsTheSameLineButForWallTime) {
    // Takes the report by value, so the erase leaves the caller's copy alone. The library keeps
    // object keys sorted, so equal reports give equal strings.
    auto strip = [](nlohmann::json j) {
        j.erase("wallSeconds");
        return j.dump();
    };
    RunResult a = RunGame("--mode TIME_FOR_BIRDS --difficulty HARD --seed 42 --accuracy 0.5");
    RunResult b = RunGame("--mode TIME_FOR_BIRDS --difficulty HARD --seed 42 --accuracy 0.5");
    // A third play with another seed. Without it, a game that ignored the seed would pass the
    // comparison of the first two.
    RunResult c = RunGame("--mode TIME_FOR_BIRDS --difficulty HARD --seed 43 --accuracy 0.5");
    ASSERT_EQ(a.exitCode, 0);
    ASSERT_EQ(b.exitCode, 0);
    EXPECT_EQ(strip(LastLine(a.out)), strip(LastLine(b.out)));
    EXPECT_NE(strip(LastLine(a.out)), strip(LastLine(c.out)));
}

TEST(HeadlessPlayOptions, BadArgumentsAreRefusedWithUsage) {
    // Each of these follows --headless --autoplay, so the added option is the only thing to
    // refuse. Only the status is looked at, because RunGame drops standard error.
    for (const char* args :
         {"--mode SOMETHING", "--difficulty IMPOSSIBLE", "--accuracy 2", "--bogus"}) {
        RunResult r = RunGame(args);
        EXPECT_NE(r.exitCode, 0) << args;
    }
}

TEST(HeadlessPlayData, APlayWithADataFolderStoresItsScore) {
    testing_support::TempDir tmp;
    const std::filesystem::path dir = tmp.path();
    RunResult r =
        RunGame("--mode TIME_FOR_BIRDS --accuracy 0.4 --seed 3 --data-dir " + dir.string());
    ASSERT_EQ(r.exitCode, 0);
    ASSERT_TRUE(std::filesystem::exists(dir / "Scores.json"));
    ASSERT_TRUE(std::filesystem::exists(dir / "prefs.json"));
    // This is a new process given no --mode, so the mode it reports can only have come from the
    // files the first play left in the folder.
    RunResult again =
        RunGame("--accuracy 0.4 --seed 4 --data-dir " + dir.string());  // the stored mode is reused
    ASSERT_EQ(again.exitCode, 0);
    EXPECT_EQ(LastLine(again.out)["mode"], "TIME_FOR_BIRDS");
}

TEST(HeadlessPlayData, FilesAreDatedByTheRealClock) {
    testing_support::TempDir tmp;
    const std::filesystem::path dir = tmp.path();
    // This reading and the one after the run enclose the whole play, so the stored date has to
    // fall between them.
    const engine::DateTime before = desktop::SystemClock().Now();
    RunResult r =
        RunGame("--mode TIME_FOR_BIRDS --accuracy 0.4 --seed 3 --data-dir " + dir.string());
    const engine::DateTime after = desktop::SystemClock().Now();
    ASSERT_EQ(r.exitCode, 0);
    std::ifstream in(dir / "Scores.json");
    nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
    ASSERT_TRUE(doc.is_object());
    // The folder was new, so the one play is the only entry.
    ASSERT_EQ(doc["scores"].size(), 1u);
    // The file keeps the date as a whole number of ticks, wide enough to need 64 bits.
    const engine::DateTime created(doc["scores"][0]["createdDate"].get<int64_t>());
    // A second either way for the clock's rounding.
    EXPECT_GE(created.ticks(), before.AddSeconds(-1).ticks())
        << created.ToIso() << " vs " << before.ToIso();
    EXPECT_LE(created.ticks(), after.AddSeconds(1).ticks())
        << created.ToIso() << " vs " << after.ToIso();
}

// Lines printed by earlier builds for the same arguments: start-up, drawing and
// sound changes must leave every play exactly as it was. A deliberate change
// of the rules updates them.
struct PinnedPlay {
    const char* name;
    const char* args;
    const char* line;  // without wallSeconds
};

// Each row is a complete play in a process of its own; the fixture holds no state.
class HeadlessPinned : public ::testing::TestWithParam<PinnedPlay> {};

TEST_P(HeadlessPinned, PrintsTheSameLineAsBefore) {
    RunResult r = RunGame(GetParam().args);
    ASSERT_EQ(r.exitCode, 0) << r.out;
    nlohmann::json j = LastLine(r.out);
    ASSERT_TRUE(j.is_object()) << r.out;
    // Wall time depends on the machine, so it is taken out before the comparison and is absent
    // from the pinned lines.
    j.erase("wallSeconds");
    // Both sides are compared as parsed JSON, so key order and trailing zeros don't matter:
    // 52.2160 equals 52.216. The values themselves get no tolerance, and an added or missing field
    // fails too.
    EXPECT_EQ(j, nlohmann::json::parse(GetParam().line));
}

// The rows cover all four modes and three difficulties. In the first three, playTime is about 13
// seconds longer than timer2, for instance 64.1326 against 51.1327, which matches the ten seconds
// of walk-in and three of laughter. When the rules change on purpose, the whole line has to be
// replaced, because one different shot can shift every later number.
INSTANTIATE_TEST_SUITE_P(
    Seeds, HeadlessPinned,
    ::testing::Values(
        PinnedPlay{
            "hundred_birds_seed7", "--mode BBIRDS_100 --difficulty NORMAL --seed 7",
            R"({"mode":"BBIRDS_100","difficulty":"NORMAL","seed":7,"wave":0,"score":25500,"allKilledBirds":100,"allBirds":100,"allShots":98,"bonus2":10,"bonus3":0,"bonusM":1,"timer":51.1327,"timer2":51.1327,"playTime":64.1326,"frames":3848})"},
        PinnedPlay{
            "time_for_birds_seed3", "--mode TIME_FOR_BIRDS --difficulty EASY --seed 3",
            R"({"mode":"TIME_FOR_BIRDS","difficulty":"EASY","seed":3,"wave":0,"score":142050,"allKilledBirds":649,"allBirds":656,"allShots":661,"bonus2":46,"bonus3":0,"bonusM":0,"timer":-0.0134,"timer2":354.4742,"playTime":367.4711,"frames":22051})"},
        PinnedPlay{
            "passing_time_seed11", "--mode PASSING_TIME --difficulty HARD --seed 11",
            R"({"mode":"PASSING_TIME","difficulty":"HARD","seed":11,"wave":0,"score":48500,"allKilledBirds":230,"allBirds":237,"allShots":229,"bonus2":19,"bonus3":1,"bonusM":0,"timer":-0.0112,"timer2":120.0112,"playTime":133.0116,"frames":7980})"},
        PinnedPlay{
            "waves_seed5", "--mode WAVES --difficulty NORMAL --seed 5 --max-waves 2",
            R"({"mode":"WAVES","difficulty":"NORMAL","seed":5,"wave":3,"score":2200,"allKilledBirds":22,"allBirds":36,"allShots":24,"bonus2":0,"bonus3":0,"bonusM":0,"timer":52.2160,"timer2":52.2160,"playTime":75.2516,"frames":4515})"}),
    [](const ::testing::TestParamInfo<PinnedPlay>& info) { return std::string(info.param.name); });

}  // namespace
