// Runs the real binary headless with the built-in player, as a person would
// run a reproducible play, and reads the line it prints at the game over.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/clock.h"
#include "platform/desktop/desktop.h"
#include "support/temp_dir.h"

namespace {

struct RunResult {
    int exitCode = -1;
    std::string out;
};

RunResult RunGame(const std::string& args) {
    std::string cmd = std::string(SKARNEL_BINARY) + " --headless --autoplay " + args + " 2>/dev/null";
    RunResult r;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf{};
    while (fgets(buf.data(), int(buf.size()), p)) r.out += buf.data();
    int status = pclose(p);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

nlohmann::json LastLine(const std::string& out) {
    auto end = out.find_last_not_of('\n');
    if (end == std::string::npos) return {};
    auto start = out.find_last_of('\n', end);
    std::string line = out.substr(start == std::string::npos ? 0 : start + 1, end + 1);
    return nlohmann::json::parse(line, nullptr, false);
}

struct ModeCase {
    const char* mode;
    const char* extra;
};

class HeadlessPlay : public ::testing::TestWithParam<ModeCase> {};

TEST_P(HeadlessPlay, EveryModeEndsWithAGameOverReport) {
    const ModeCase& c = GetParam();
    RunResult r = RunGame(std::string("--mode ") + c.mode + " --difficulty NORMAL --seed 11 " + c.extra);
    ASSERT_EQ(r.exitCode, 0) << r.out;
    nlohmann::json j = LastLine(r.out);
    ASSERT_TRUE(j.is_object()) << r.out;
    for (const char* key : {"mode", "difficulty", "seed", "wave", "score", "allKilledBirds", "allBirds", "allShots",
                            "bonus2", "bonus3", "bonusM", "timer", "timer2", "playTime", "frames", "wallSeconds"})
        EXPECT_TRUE(j.contains(key)) << key;
    EXPECT_EQ(j["mode"], c.mode);
    EXPECT_EQ(j["difficulty"], "NORMAL");
    EXPECT_EQ(j["seed"], 11);
    EXPECT_GT(j["allShots"].get<int>(), 0);
    EXPECT_GT(j["allKilledBirds"].get<int>(), 0);
    // The dog's walk-in alone takes ten seconds, and its laugh three more.
    EXPECT_GT(j["playTime"].get<double>(), 13.0);
    std::string mode = c.mode;
    if (mode == "WAVES") {
        EXPECT_EQ(j["wave"], 3) << "the player stops shooting after wave 2, so wave 3 is lost";
    } else {
        EXPECT_EQ(j["wave"], 0);
    }
    if (mode == "BBIRDS_100") {
        EXPECT_GE(j["allKilledBirds"].get<int>(), 100);
        EXPECT_GE(j["allBirds"].get<int>(), 100);
    }
    if (mode == "TIME_FOR_BIRDS") {
        EXPECT_LE(j["timer"].get<double>(), 0.0);
        EXPECT_NEAR(j["timer2"].get<double>(), 30.0 + 0.5 * j["allKilledBirds"].get<double>(), 0.1);
    }
    if (mode == "PASSING_TIME") {
        EXPECT_NEAR(j["timer2"].get<double>(), 120.0, 0.1);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, HeadlessPlay,
                         ::testing::Values(ModeCase{"WAVES", "--max-waves 2"}, ModeCase{"BBIRDS_100", ""},
                                           ModeCase{"TIME_FOR_BIRDS", "--accuracy 0.5"}, ModeCase{"PASSING_TIME", ""}),
                         [](const auto& info) { return std::string(info.param.mode); });

TEST(HeadlessPlayRepeat, SameSeedPrintsTheSameLineButForWallTime) {
    auto strip = [](nlohmann::json j) {
        j.erase("wallSeconds");
        return j.dump();
    };
    RunResult a = RunGame("--mode TIME_FOR_BIRDS --difficulty HARD --seed 42 --accuracy 0.5");
    RunResult b = RunGame("--mode TIME_FOR_BIRDS --difficulty HARD --seed 42 --accuracy 0.5");
    RunResult c = RunGame("--mode TIME_FOR_BIRDS --difficulty HARD --seed 43 --accuracy 0.5");
    ASSERT_EQ(a.exitCode, 0);
    ASSERT_EQ(b.exitCode, 0);
    EXPECT_EQ(strip(LastLine(a.out)), strip(LastLine(b.out)));
    EXPECT_NE(strip(LastLine(a.out)), strip(LastLine(c.out)));
}

TEST(HeadlessPlayOptions, BadArgumentsAreRefusedWithUsage) {
    for (const char* args : {"--mode SOMETHING", "--difficulty IMPOSSIBLE", "--accuracy 2", "--bogus"}) {
        RunResult r = RunGame(args);
        EXPECT_NE(r.exitCode, 0) << args;
    }
}

TEST(HeadlessPlayData, APlayWithADataFolderStoresItsScore) {
    testing_support::TempDir tmp;
    const std::filesystem::path dir = tmp.path();
    RunResult r = RunGame("--mode TIME_FOR_BIRDS --accuracy 0.4 --seed 3 --data-dir " + dir.string());
    ASSERT_EQ(r.exitCode, 0);
    ASSERT_TRUE(std::filesystem::exists(dir / "Scores.json"));
    ASSERT_TRUE(std::filesystem::exists(dir / "prefs.json"));
    RunResult again = RunGame("--accuracy 0.4 --seed 4 --data-dir " + dir.string());  // the stored mode is reused
    ASSERT_EQ(again.exitCode, 0);
    EXPECT_EQ(LastLine(again.out)["mode"], "TIME_FOR_BIRDS");
}

TEST(HeadlessPlayData, FilesAreDatedByTheRealClock) {
    testing_support::TempDir tmp;
    const std::filesystem::path dir = tmp.path();
    const engine::DateTime before = desktop::SystemClock().Now();
    RunResult r = RunGame("--mode TIME_FOR_BIRDS --accuracy 0.4 --seed 3 --data-dir " + dir.string());
    const engine::DateTime after = desktop::SystemClock().Now();
    ASSERT_EQ(r.exitCode, 0);
    std::ifstream in(dir / "Scores.json");
    nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
    ASSERT_TRUE(doc.is_object());
    ASSERT_EQ(doc["scores"].size(), 1u);
    const engine::DateTime created(doc["scores"][0]["createdDate"].get<int64_t>());
    // A second either way for the clock's rounding.
    EXPECT_GE(created.ticks(), before.AddSeconds(-1).ticks()) << created.ToIso() << " vs " << before.ToIso();
    EXPECT_LE(created.ticks(), after.AddSeconds(1).ticks()) << created.ToIso() << " vs " << after.ToIso();
}

}  // namespace
