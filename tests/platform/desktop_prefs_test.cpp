#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <nlohmann/json.hpp>

#include "engine/log.h"
#include "platform/desktop/desktop.h"
#include "platform/desktop_test_dir.h"
#include "support/copies.h"

namespace {
using desktop::FilePrefs;
using desktop_test::ReadAll;
using desktop_test::TempDir;
using desktop_test::WriteAll;

class DesktopPrefs : public ::testing::Test {
  protected:
    std::string PrefsPath() const { return dir.File(FilePrefs::kFileName); }
    std::vector<std::string> DamagedCopies() const {
        std::vector<std::string> out;
        for (const auto& n : dir.Names())
            if (n.rfind("prefs.json.damaged-", 0) == 0) out.push_back(n);
        return out;
    }

    TempDir dir;
    engine::LogCapture log;
};

TEST_F(DesktopPrefs, MissingFileReadsDefaultsQuietly) {
    FilePrefs prefs(dir.path());
    EXPECT_EQ(prefs.GetInt("MUSIC_PREFS"), 0);
    EXPECT_EQ(prefs.GetFloat("ALL_GAME_TIME_PREFS"), 0.f);
    EXPECT_EQ(prefs.GetString("NICK_NAME_PREFS"), "");
    EXPECT_FALSE(prefs.HasKey("MUSIC_PREFS"));
    EXPECT_TRUE(log.lines().empty()) << log.All();
    EXPECT_TRUE(dir.Names().empty()) << "reading alone must not create a file";
}

TEST_F(DesktopPrefs, ValuesSurviveReopening) {
    const float kTime = 75.53f;
    {
        FilePrefs prefs(dir.path());
        prefs.SetInt("MUSIC_PREFS", -1);
        prefs.SetInt("BIG", std::numeric_limits<int>::max());
        prefs.SetInt("SMALL", std::numeric_limits<int>::min());
        prefs.SetFloat("ALL_GAME_TIME_PREFS", kTime);
        prefs.SetFloat("TINY", 1e-30f);
        prefs.SetString("NICK_NAME_PREFS", "Zażółć \"gęślą\" & <jaźń>\n");
        prefs.SetString("EMPTY", "");
    }
    FilePrefs prefs(dir.path());
    EXPECT_EQ(prefs.GetInt("MUSIC_PREFS"), -1);
    EXPECT_EQ(prefs.GetInt("BIG"), std::numeric_limits<int>::max());
    EXPECT_EQ(prefs.GetInt("SMALL"), std::numeric_limits<int>::min());
    EXPECT_EQ(prefs.GetFloat("ALL_GAME_TIME_PREFS"), kTime);  // bit-exact, not approximately
    EXPECT_EQ(prefs.GetFloat("TINY"), 1e-30f);
    EXPECT_EQ(prefs.GetString("NICK_NAME_PREFS"), "Zażółć \"gęślą\" & <jaźń>\n");
    EXPECT_TRUE(prefs.HasKey("EMPTY"));
    EXPECT_EQ(prefs.GetString("EMPTY"), "");
    EXPECT_EQ(log.CountErrors(), 0) << log.All();
}

TEST_F(DesktopPrefs, NonFiniteFloatsKeepTheFileLoadable) {
    {
        FilePrefs prefs(dir.path());
        prefs.SetFloat("NAN", std::numeric_limits<float>::quiet_NaN());
        prefs.SetFloat("INF", -std::numeric_limits<float>::infinity());
    }
    FilePrefs prefs(dir.path());
    EXPECT_TRUE(std::isnan(prefs.GetFloat("NAN")));
    EXPECT_EQ(prefs.GetFloat("INF"), -std::numeric_limits<float>::infinity());
    EXPECT_EQ(log.CountErrors(), 0) << log.All();
}

TEST_F(DesktopPrefs, KindsAreKeptApart) {
    FilePrefs prefs(dir.path());
    prefs.SetString("KEY", "12");
    EXPECT_EQ(prefs.GetInt("KEY"), 0);
    EXPECT_EQ(prefs.GetFloat("KEY"), 0.f);
    prefs.SetInt("KEY", 7);
    EXPECT_EQ(prefs.GetString("KEY"), "");
    EXPECT_EQ(prefs.GetFloat("KEY"), 0.f);
    EXPECT_EQ(prefs.GetInt("KEY"), 7);

    FilePrefs reopened(dir.path());
    EXPECT_EQ(reopened.GetInt("KEY"), 7);
    EXPECT_EQ(reopened.GetString("KEY"), "");
}

TEST_F(DesktopPrefs, DeleteKeyIsWrittenAtOnce) {
    FilePrefs prefs(dir.path());
    prefs.SetInt("A", 1);
    prefs.SetString("B", "b");
    prefs.DeleteKey("A");
    EXPECT_FALSE(prefs.HasKey("A"));
    FilePrefs reopened(dir.path());
    EXPECT_FALSE(reopened.HasKey("A"));
    EXPECT_EQ(reopened.GetString("B"), "b");
}

TEST_F(DesktopPrefs, EverySetReplacesTheFileWithoutLeftovers) {
    FilePrefs prefs(dir.path());
    prefs.SetInt("A", 1);
    EXPECT_EQ(nlohmann::json::parse(ReadAll(PrefsPath()))["ints"]["A"], 1);
    prefs.SetInt("A", 2);
    EXPECT_EQ(nlohmann::json::parse(ReadAll(PrefsPath()))["ints"]["A"], 2);
    // The lock file stays: removing it would let two writers lock two files.
    EXPECT_EQ(dir.Names(), (std::set<std::string>{"prefs.json", "prefs.json.lock"}));
}

// Every write waits for the disk; the start-up sets values mostly to what
// the file already holds, which must not write it again.
TEST_F(DesktopPrefs, ASettingGivenTheStoredValueLeavesTheFileAlone) {
    FilePrefs prefs(dir.path());
    prefs.SetInt("A", 1);
    prefs.SetString("S", "x");
    // Another copy of the game wrote it in its own hand, with a key of its own.
    const std::string theirs = R"({"ints":{"A":1,"B":2},"floats":{},"strings":{"S":"x"}})";
    WriteAll(PrefsPath(), theirs);
    prefs.SetInt("A", 1);
    prefs.SetString("S", "x");
    prefs.DeleteKey("missing");
    EXPECT_EQ(ReadAll(PrefsPath()), theirs) << "nothing changed: not written";
    EXPECT_EQ(prefs.GetInt("B"), 2);
    prefs.SetFloat("A", 1.f);  // the same number as another kind is a change
    auto doc = nlohmann::json::parse(ReadAll(PrefsPath()));
    EXPECT_EQ(doc["floats"]["A"], 1.f);
    EXPECT_FALSE(doc["ints"].contains("A"));
    EXPECT_EQ(doc["ints"]["B"], 2) << "their key is kept";
}

TEST_F(DesktopPrefs, FailedWriteLeavesTheOldFileAndKeepsValuesInMemory) {
    FilePrefs prefs(dir.path());
    prefs.SetInt("A", 1);
    const std::string before = ReadAll(PrefsPath());
    // Root ignores permissions; a folder in the way of the scratch file fails any user.
    std::filesystem::create_directory(desktop::TempPathFor(PrefsPath()));

    prefs.SetInt("A", 2);
    prefs.SetString("B", "b");
    EXPECT_EQ(ReadAll(PrefsPath()), before);
    EXPECT_EQ(prefs.GetInt("A"), 2);
    EXPECT_EQ(prefs.GetString("B"), "b");
    EXPECT_EQ(log.CountErrors(), 1) << log.All();

    std::filesystem::remove(desktop::TempPathFor(PrefsPath()));
    prefs.SetInt("C", 3);
    FilePrefs reopened(dir.path());
    EXPECT_EQ(reopened.GetInt("A"), 2);
    EXPECT_EQ(reopened.GetString("B"), "b");
    EXPECT_EQ(reopened.GetInt("C"), 3);
}

TEST_F(DesktopPrefs, UnwritableFolderLogsOnce) {
    // A plain file where the folder should be: nothing can be created under it.
    WriteAll(dir.File("blocked"), "x");
    FilePrefs prefs(dir.File("blocked"));
    prefs.SetInt("A", 1);
    prefs.SetInt("A", 2);
    EXPECT_EQ(prefs.GetInt("A"), 2);
    EXPECT_EQ(log.CountErrors(), 1) << log.All();
}

TEST_F(DesktopPrefs, DamagedFileIsKeptAsideAndDefaultsAreUsed) {
    const std::string damaged[] = {
        std::string("\x00\xff{garbage", 10),
        "",
        "{\"ints\": {\"A\": 1}",         // cut short
        "[1, 2, 3]",                     // not an object
        "{\"ints\": 5}",                 // a section that is not an object
        "{\"ints\": {\"A\": \"one\"}}",  // a value of the wrong kind
        "{\"ints\": {\"A\": 1.5}}",
        "{\"ints\": {\"A\": 3000000000}}",  // beyond an int
        "{\"strings\": {\"S\": 4}}",
        "{\"colours\": {}}",  // a section nobody reads would be lost
    };
    for (const std::string& text : damaged) {
        SCOPED_TRACE(::testing::PrintToString(text));
        TempDir folder;
        WriteAll(folder.File(FilePrefs::kFileName), text);
        log.Clear();

        FilePrefs prefs(folder.path());
        EXPECT_EQ(prefs.GetInt("A"), 0);
        EXPECT_EQ(prefs.GetString("S"), "");
        EXPECT_FALSE(prefs.HasKey("A"));
        EXPECT_EQ(log.CountErrors(), 1) << log.All();

        std::vector<std::string> aside;
        for (const auto& n : folder.Names())
            if (n.rfind("prefs.json.damaged-", 0) == 0) aside.push_back(n);
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(ReadAll(folder.File(aside[0])), text);
    }
}

TEST_F(DesktopPrefs, LaterSetWritesAFreshFileBesideTheDamagedCopy) {
    WriteAll(PrefsPath(), "not json");
    FilePrefs prefs(dir.path());
    prefs.SetInt("A", 4);

    EXPECT_EQ(nlohmann::json::parse(ReadAll(PrefsPath()))["ints"]["A"], 4);
    const auto aside = DamagedCopies();
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(ReadAll(dir.File(aside[0])), "not json");
    EXPECT_EQ(log.CountErrors(), 1) << log.All();
}

TEST_F(DesktopPrefs, RepeatedDamageNeverOverwritesAnEarlierCopy) {
    // Both happen within the same second, so the names must still differ.
    WriteAll(PrefsPath(), "first");
    { FilePrefs prefs(dir.path()); }
    WriteAll(PrefsPath(), "second");
    { FilePrefs prefs(dir.path()); }

    std::set<std::string> contents;
    for (const auto& n : DamagedCopies()) contents.insert(ReadAll(dir.File(n)));
    EXPECT_EQ(contents, (std::set<std::string>{"first", "second"}));
}

TEST_F(DesktopPrefs, CopiesOfTheGameOnOneFolderKeepEachOthersSettings) {
    // Each copy sets keys of its own, over and over; none may be lost to
    // another copy's write of what it read earlier.
    constexpr int kCopies = 4, kSets = 25;
    ASSERT_NO_FATAL_FAILURE(testing_support::RunCopiesAtOnce(kCopies, [&](int c) {
        FilePrefs prefs(dir.path());
        for (int i = 1; i <= kSets; ++i) prefs.SetInt("COPY_" + std::to_string(c), i);
    }));
    FilePrefs reopened(dir.path());
    for (int c = 0; c < kCopies; ++c)
        EXPECT_EQ(reopened.GetInt("COPY_" + std::to_string(c)), kSets) << c;
    for (const auto& n : dir.Names()) EXPECT_EQ(n.find(".tmp"), std::string::npos) << n;
}

}  // namespace
