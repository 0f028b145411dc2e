// The command line as a user types it: what the real binary accepts, what it
// refuses, and the exit status each one ends with.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/run_command.h"
#include "support/temp_dir.h"

namespace {

// Standard output and standard error are kept apart, so a test can require an empty report next to
// a refusal message. The -1 stands until RunBinary fills in the real status.
struct RunResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// The command runs through a shell. Standard output comes back from RunCommand, while standard
// error goes to a file that is read before the temporary folder is removed at return. Both strings
// are pasted in as they are: a prefix must end in a space, and args must bring its own quotes
// around paths. With "timeout 60 " and "--version" the shell sees timeout 60 '<binary>' --version
// 2>'<tmp>/stderr.txt'.
RunResult RunBinary(const std::string& args, const std::string& prefix = "") {
    testing_support::TempDir tmp;
    const std::string errFile = tmp.File("stderr.txt");
    std::string cmd =
        prefix + "'" + std::string(SKARNEL_BINARY) + "' " + args + " 2>'" + errFile + "'";
    const testing_support::CommandResult run = testing_support::RunCommand(cmd);
    RunResult r{run.exitCode, run.out, ""};
    std::ifstream in(errFile);
    // Stream buffer iterators copy the text with its spaces and line breaks. A file that could not
    // be opened gives an empty string.
    r.err.assign(std::istreambuf_iterator<char>(in), {});
    return r;
}

// One row of the table below. The name becomes part of the test's name, so it has to be unique and
// made of letters, digits or underscores.
struct CommandLineCase {
    const char* name;
    const char* args;
    int exitCode;
    bool usage;  // the refusal comes with the usage text
};

class CommandLine : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLine, EndsWithItsExitStatus) {
    const CommandLineCase& c = GetParam();
    // A bad command line must be refused before any play could run: the frame
    // cap of a headless play would take far longer than the timeout.
    RunResult r = RunBinary(c.args, "timeout 60 ");
    // When the time limit is hit, timeout itself ends with 124, so a play that started by mistake
    // shows up here as a wrong status.
    EXPECT_EQ(r.exitCode, c.exitCode) << c.args << "\n" << r.err;
    if (c.usage) {
        EXPECT_NE(r.err.find("usage: skarnel"), std::string::npos) << r.err;
    }
    // Rows that end with 0 skip this check, since help, the version and a play's report may go to
    // standard output.
    if (c.exitCode == 64) {
        EXPECT_EQ(r.out, "") << "a refusal prints no play report";
    }
}

// Several rows sit just past a limit. 18446744073709551616 is 2^64, one more than an unsigned
// 64-bit seed can hold, and the last row shows that 2^64 - 1 is accepted. 4294967297 is 2^32 + 1,
// which would turn into a harmless-looking 1 if it were cut to 32 bits. The last row also takes
// the accuracy limit 1 and a wave count of 0.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandLine,
    ::testing::Values(
        CommandLineCase{"UnknownMode", "--headless --mode SOMETHING", 64, true},
        CommandLineCase{"NegativeSeed", "--headless --autoplay --seed -1", 64, true},
        CommandLineCase{"SeedPastTwoToTheSixtyFour",
                        "--headless --autoplay --seed 18446744073709551616", 64, true},
        CommandLineCase{"SeedWithJunk", "--headless --autoplay --seed 12abc", 64, true},
        CommandLineCase{"SeedWithPlus", "--headless --autoplay --seed +5", 64, true},
        CommandLineCase{"AccuracyNaN", "--headless --autoplay --accuracy nan", 64, true},
        CommandLineCase{"AccuracyInfinite", "--headless --autoplay --accuracy inf", 64, true},
        CommandLineCase{"AccuracyAboveOne", "--headless --autoplay --accuracy 1.5", 64, true},
        CommandLineCase{"NegativeMaxWaves", "--headless --autoplay --max-waves -3", 64, true},
        CommandLineCase{"MaxWavesPastInt", "--headless --autoplay --max-waves 4294967297", 64,
                        true},
        CommandLineCase{"NegativeFrames", "--frames -5", 64, true},
        CommandLineCase{"SizeWithJunk", "--size 200x200junk", 64, true},
        CommandLineCase{"SizeTooSmall", "--size 100x100", 64, true},
        CommandLineCase{"SizeWithoutHeight", "--size 640", 64, true},
        CommandLineCase{"HeadlessMenu", "--headless --scene Menu", 64, true},
        CommandLineCase{"HeadlessTestScene", "--headless --scene Test", 64, true},
        CommandLineCase{"UnknownScene", "--scene Nowhere", 64, true},
        CommandLineCase{"ScreenshotNotPng", "--frames 3 --screenshot shot.jpg", 64, true},
        CommandLineCase{"ScreenshotHeadless", "--headless --autoplay --screenshot shot.png", 64,
                        true},
        CommandLineCase{"ScreenshotWithoutFrames", "--screenshot shot.png", 64, true},
        CommandLineCase{"MissingValue", "--seed", 64, true},
        CommandLineCase{"UnknownOption", "--bogus", 64, true},
        CommandLineCase{"Help", "--help", 0, false},
        CommandLineCase{"Version", "--version", 0, false},
        CommandLineCase{"GoodHeadlessPlay",
                        "--headless --autoplay --mode BBIRDS_100 --seed 18446744073709551615 "
                        "--accuracy 1 --max-waves 0 --scene Game",
                        0, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CommandLineVersion, PrintsTheProjectVersion) {
    RunResult r = RunBinary("--version");
    ASSERT_EQ(r.exitCode, 0);
    // The match is exact, line break included, so a new version number has to be entered here too.
    EXPECT_EQ(r.out, "skarnel 0.9.0\n");
}

// Refusals that only the whole program can make: of the environment and of
// the disk. Each names what was given, before any play could be lost.
TEST(CommandLineRefusals, ABadEnvironmentAddressOrDataFolderIsNamedAndRefused) {
    testing_support::TempDir tmp;
    // The unnamed stream closes at the end of this statement, so the plain file is complete on
    // disk before the binary looks at it.
    std::ofstream(tmp.File("a-file")) << "not a folder";
    const struct {
        const char* name;
        std::string prefix;
        std::string args;
        // Text that has to appear in the refusal on standard error.
        std::string named;
    } rows[] = {
        {"address from the environment", "SKARNEL_SERVICE_URL=http://127.0.0.1:99999 ",
         "--headless --autoplay", "SKARNEL_SERVICE_URL \"http://127.0.0.1:99999\""},
        {"data folder that is a file", "",
         "--headless --autoplay --data-dir '" + tmp.File("a-file") + "'", "is not a folder"},
        {"data folder inside a file", "",
         "--headless --autoplay --data-dir '" + tmp.File("a-file/sub") + "'", "is not a folder"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // timeout expects a program name next, so the variable assignment goes through env. With
        // an empty prefix env simply starts the binary.
        RunResult r = RunBinary(row.args, "timeout 60 env " + row.prefix);
        EXPECT_EQ(r.exitCode, 64) << r.err;
        EXPECT_NE(r.err.find(row.named), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

// The shell's own command -v ends with 0 when the tool is found, and its output is thrown away.
bool HaveXvfb() {
    return std::system("command -v xvfb-run > /dev/null 2>&1") == 0;
}

// Used as a RunBinary prefix, hence the space at the end. The -a option picks a free display
// number, so runs at the same time don't collide, and the virtual screen has the same 640x360 that
// the tests ask for with --size. The time limit covers the display server as well as the game.
std::string Xvfb() {
    return "timeout 240 xvfb-run -a -s '-screen 0 640x360x24' ";
}

TEST(CommandLineScreenshot, ARelativeNameIsTakenFromTheCurrentFolder) {
    if (!HaveXvfb()) GTEST_SKIP() << "xvfb-run is not installed";
    // Two separate folders, so the place where the picture lands tells which one the relative name
    // was resolved against.
    testing_support::TempDir cwd, data;
    // The cd happens in the child shell and leaves the test's own folder alone. The binary's path
    // and the error file are looked up after it, so both must be absolute.
    RunResult r = RunBinary(
        "--data-dir '" + data.path() + "' --size 640x360 --frames 5 --screenshot shot.png",
        "cd '" + cwd.path() + "' && " + Xvfb());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(std::filesystem::exists(cwd.File("shot.png")));
    EXPECT_FALSE(std::filesystem::exists(data.File("shot.png")));
}

TEST(CommandLineScreenshot, AFailedSaveEndsWithAnError) {
    if (!HaveXvfb()) GTEST_SKIP() << "xvfb-run is not installed";
    testing_support::TempDir tmp;
    std::ofstream(tmp.File("a-file")) << "not a folder";
    // No folder can be made inside a plain file.
    RunResult r =
        RunBinary("--data-dir '" + tmp.path() + "' --size 640x360 --frames 5 --screenshot '" +
                      tmp.File("a-file/shot.png") + "'",
                  Xvfb());
    // Any failing status will do here; the message checked next tells a failed save from another
    // error.
    EXPECT_NE(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("not saved"), std::string::npos) << r.err;
}

// A window's start writes its settings in one go after its first frame: a
// run of that one frame still leaves them all on disk.
TEST(CommandLineStart, WhatTheStartSetsIsOnDiskAfterARunOfOneFrame) {
    if (!HaveXvfb()) GTEST_SKIP() << "xvfb-run is not installed";
    testing_support::TempDir data;
    RunResult r = RunBinary("--data-dir '" + data.path() +
                                "' --size 640x360 --frames 1 --mode TIME_FOR_BIRDS --nick Frame1",
                            Xvfb());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::ifstream in(data.File("prefs.json"));
    const std::string prefs(std::istreambuf_iterator<char>(in), {});
    // The options, the title's reset and the ads' pace of the start.
    for (const char* key : {"\"NICK_NAME_PREFS\": \"Frame1\"", "\"GAME_MODE_PREFS\": 2",
                            "\"DIFFICULT_MODE_PREFS\": 1", "\"CAN_SHOW_MIRVO_AD_IN_MENU_PREFS\": 1",
                            "\"ADMOB_ADS_LASTSHOW_PREFS\""})
        EXPECT_NE(prefs.find(key), std::string::npos) << key << " in\n" << prefs;
}

}  // namespace
