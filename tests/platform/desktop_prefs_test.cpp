#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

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
    // Copies set aside carry a varying tail, so they are recognized by prefix.
    std::vector<std::string> DamagedCopies() const {
        std::vector<std::string> out;
        for (const auto& n : dir.Names())
            if (n.rfind("prefs.json.damaged-", 0) == 0) out.push_back(n);
        return out;
    }

    TempDir dir;
    engine::LogCapture log;
};

// The tests of writing and of copies sharing a folder, for a store that
// writes at once and for one that finishes its writes in the background.
class DesktopPrefsEitherWay : public DesktopPrefs, public ::testing::WithParamInterface<bool> {
  protected:
    bool background() const { return GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(Writes, DesktopPrefsEitherWay, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) {
                             return i.param ? "InTheBackground" : "AtOnce";
                         });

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
    // Exact equality is intended: a float written with too few digits would come back as a
    // neighbouring value.
    EXPECT_EQ(prefs.GetFloat("ALL_GAME_TIME_PREFS"), kTime);  // bit-exact, not approximately
    EXPECT_EQ(prefs.GetFloat("TINY"), 1e-30f);
    EXPECT_EQ(prefs.GetString("NICK_NAME_PREFS"), "Zażółć \"gęślą\" & <jaźń>\n");
    // An empty text is a stored value; HasKey tells it from a key that was never set, which reads
    // the same.
    EXPECT_TRUE(prefs.HasKey("EMPTY"));
    EXPECT_EQ(prefs.GetString("EMPTY"), "");
    EXPECT_EQ(log.CountErrors(), 0) << log.All();
}

TEST_F(DesktopPrefs, NonFiniteFloatsKeepTheFileLoadable) {
    {
        FilePrefs prefs(dir.path());
        // JSON has no number for NaN or infinity, so these need a form of their own in the file to
        // come back as they were.
        prefs.SetFloat("NAN", std::numeric_limits<float>::quiet_NaN());
        prefs.SetFloat("INF", -std::numeric_limits<float>::infinity());
    }
    FilePrefs prefs(dir.path());
    // NaN differs even from itself, so it cannot be checked with an equality.
    EXPECT_TRUE(std::isnan(prefs.GetFloat("NAN")));
    EXPECT_EQ(prefs.GetFloat("INF"), -std::numeric_limits<float>::infinity());
    EXPECT_EQ(log.CountErrors(), 0) << log.All();
}

TEST_F(DesktopPrefs, KindsAreKeptApart) {
    FilePrefs prefs(dir.path());
    prefs.SetString("KEY", "12");
    // Reading as another kind gives the default and converts nothing: the text "12" is not the
    // integer 12.
    EXPECT_EQ(prefs.GetInt("KEY"), 0);
    EXPECT_EQ(prefs.GetFloat("KEY"), 0.f);
    // A key has one kind at a time, so setting the integer drops the text stored under the same
    // name.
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
    // Opened while the first store is still alive, so the deletion cannot have waited for its
    // destructor.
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
    // Compact text in another layout: if this store wrote the file again, the bytes would be
    // likely to differ even with equal values.
    WriteAll(PrefsPath(), theirs);
    prefs.SetInt("A", 1);
    prefs.SetString("S", "x");
    prefs.DeleteKey("missing");
    EXPECT_EQ(ReadAll(PrefsPath()), theirs) << "nothing changed: not written";
    // The key came from the other copy's file, so the calls above took in what was stored although
    // they wrote nothing.
    EXPECT_EQ(prefs.GetInt("B"), 2);
    prefs.SetFloat("A", 1.f);  // the same number as another kind is a change
    auto doc = nlohmann::json::parse(ReadAll(PrefsPath()));
    EXPECT_EQ(doc["floats"]["A"], 1.f);
    EXPECT_FALSE(doc["ints"].contains("A"));
    EXPECT_EQ(doc["ints"]["B"], 2) << "their key is kept";
}

// Changes made as one batch are written once, after the last: the file
// holds none of them until then, keeps what another copy wrote before, and
// a batch inside a batch or a refresh in the middle changes nothing of that.
TEST_F(DesktopPrefs, ABatchOfChangesIsWrittenOnceAfterTheLast) {
    FilePrefs prefs(dir.path());
    prefs.SetInt("A", 1);
    // Another copy of the game added a key since.
    WriteAll(PrefsPath(), R"({"ints":{"A":1,"THEIRS":7},"floats":{},"strings":{}})");
    const std::string before = ReadAll(PrefsPath());
    prefs.Batch([&] {
        prefs.SetInt("A", 2);
        prefs.UpdateFloat("F", [](float f) { return f + 1.5f; });
        prefs.Refresh();
        prefs.Batch([&] { prefs.SetString("S", "x"); });
        prefs.DeleteKey("THEIRS");
        prefs.SetInt("THEIRS", 8);
        EXPECT_EQ(ReadAll(PrefsPath()), before) << "nothing written yet";
        EXPECT_EQ(prefs.GetInt("A"), 2) << "but read back at once";
    });
    auto doc = nlohmann::json::parse(ReadAll(PrefsPath()));
    EXPECT_EQ(doc["ints"]["A"], 2);
    EXPECT_EQ(doc["floats"]["F"], 1.5f);
    EXPECT_EQ(doc["strings"]["S"], "x");
    EXPECT_EQ(doc["ints"]["THEIRS"], 8) << "their key was read before the batch changed it";
    FilePrefs reopened(dir.path());
    EXPECT_EQ(reopened.GetString("S"), "x");

    const std::string written = ReadAll(PrefsPath());
    struct stat a {};
    ASSERT_EQ(::stat(PrefsPath().c_str(), &a), 0);
    prefs.Batch([&] {
        prefs.SetInt("A", 2);
        prefs.SetString("S", "x");
    });
    struct stat b {};
    ASSERT_EQ(::stat(PrefsPath().c_str(), &b), 0);
    EXPECT_EQ(a.st_ino, b.st_ino) << "a batch that changes nothing writes nothing";
    EXPECT_EQ(ReadAll(PrefsPath()), written);
}

TEST_P(DesktopPrefsEitherWay, FailedWriteLeavesTheOldFileAndKeepsValuesInMemory) {
    FilePrefs prefs(dir.path(), background());
    prefs.SetInt("A", 1);
    prefs.Refresh();  // waits for a write being finished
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

TEST_P(DesktopPrefsEitherWay, UnwritableFolderLogsOnce) {
    // A plain file where the folder should be: nothing can be created under it.
    WriteAll(dir.File("blocked"), "x");
    FilePrefs prefs(dir.File("blocked"), background());
    prefs.SetInt("A", 1);
    prefs.SetInt("A", 2);
    EXPECT_EQ(prefs.GetInt("A"), 2);
    EXPECT_EQ(log.CountErrors(), 1) << log.All();
}

TEST_F(DesktopPrefs, DamagedFileIsKeptAsideAndDefaultsAreUsed) {
    // Four ways for the file as a whole to be unusable. An empty file counts as damage and is
    // logged, unlike an absent one; valid JSON of the wrong shape counts too. The length of 10
    // keeps the leading zero byte.
    const std::string damaged[] = {
        std::string("\x00\xff{garbage", 10), "",
        "{\"ints\": {\"A\": 1}",  // cut short
        "[1, 2, 3]",              // not an object
    };
    for (const std::string& text : damaged) {
        SCOPED_TRACE(::testing::PrintToString(text));
        TempDir folder;
        WriteAll(folder.File(FilePrefs::kFileName), text);
        // The capture is shared by the rounds, so it is emptied to let the error count start from
        // zero.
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
        // The copy holds the exact bytes that were found, so nothing is lost to a repair.
        EXPECT_EQ(ReadAll(folder.File(aside[0])), text);
    }
}

// One odd value must not cost the nickname and the account key: every value
// that reads is kept, each odd one dropped with a line naming it (never its value).
TEST_F(DesktopPrefs, OddValuesAreDroppedAloneAndEverythingElseIsKept) {
    // Each row gives a fragment of the file, and the name its log line must contain. 1.0 is
    // refused as an integer although it is whole, and 3000000000 because it is above the largest
    // 32-bit int, 2147483647.
    const struct {
        const char* name;
        const char* odd;
        const char* named;
    } rows[] = {
        {"a float among the integers", "\"ints\": {\"GAME_MODE_PREFS\": 1.0, \"A\": 7}",
         "\"GAME_MODE_PREFS\""},
        {"a text among the integers", "\"ints\": {\"GAME_MODE_PREFS\": \"one\", \"A\": 7}",
         "\"GAME_MODE_PREFS\""},
        {"beyond an int", "\"ints\": {\"GAME_MODE_PREFS\": 3000000000, \"A\": 7}",
         "\"GAME_MODE_PREFS\""},
        {"a number among the texts", "\"ints\": {\"A\": 7}, \"strings\": {\"LANGUAGE_PREFS\": 4}",
         "\"LANGUAGE_PREFS\""},
        {"an unknown section", "\"ints\": {\"A\": 7}, \"colours\": {\"x\": 1}", "\"colours\""},
        {"a section that is not an object", "\"ints\": {\"A\": 7}, \"floats\": 5", "\"floats\""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir folder;
        const std::string path = folder.File(FilePrefs::kFileName);
        // The fragment gets a good strings section unless it brings its own, since a second
        // section under the same name would make the document ambiguous. That is also why the
        // nickname is checked only for rows without one.
        WriteAll(path,
                 std::string("{") + row.odd +
                     (std::string(row.odd).find("\"strings\"") == std::string::npos
                          ? ", \"strings\": {\"NICK_NAME_PREFS\": \"Ola\", \"USER_KEY_PREFS\": "
                            "\"SECRET-KEY\"}}"
                          : "}"));
        log.Clear();
        {
            FilePrefs prefs(folder.path());
            EXPECT_EQ(prefs.GetInt("A"), 7);
            if (std::string(row.odd).find("\"strings\"") == std::string::npos) {
                EXPECT_EQ(prefs.GetString("NICK_NAME_PREFS"), "Ola");
                EXPECT_EQ(prefs.GetString("USER_KEY_PREFS"), "SECRET-KEY");
            }
            EXPECT_EQ(log.CountErrors(), 1) << log.All();
            EXPECT_TRUE(log.Contains(row.named)) << log.All();
            // Two changes, so the file is read more than once while the same store remembers what
            // it has already reported.
            prefs.SetInt("B", 1);
            prefs.SetInt("B", 2);
            EXPECT_EQ(log.CountErrors(), 1) << "told once, though read again before each write";
        }
        // The key is a valid value beside the odd one, and it must not reach the log either.
        EXPECT_FALSE(log.Contains("SECRET-KEY"));
        // Dropping single values is not treated as damage to the whole file, so no copy is made.
        for (const auto& n : folder.Names())
            EXPECT_EQ(n.find(".damaged-"), std::string::npos) << "nothing was set aside: " << n;
        FilePrefs reopened(folder.path());
        EXPECT_EQ(reopened.GetInt("A"), 7);
        EXPECT_EQ(reopened.GetInt("B"), 2);
    }
}

TEST_F(DesktopPrefs, TheFileHoldingTheAccountKeyIsForItsOwnerOnly) {
    FilePrefs prefs(dir.path());
    prefs.SetString("USER_KEY_PREFS", "0A0B0C0D-0000-4000-8000-000000000001");
    struct stat st {};
    ASSERT_EQ(::stat(PrefsPath().c_str(), &st), 0);
    // The mask leaves the permission bits: read and write for the owner, nothing for group or
    // others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// The additions of copies sharing the folder all count: each is made to the
// total as it is stored when the addition is written.
TEST_P(DesktopPrefsEitherWay, AdditionsOfCopiesOnOneFolderAreAllKept) {
    constexpr int kCopies = 4, kAdds = 25;
    ASSERT_NO_FATAL_FAILURE(testing_support::RunCopiesAtOnce(kCopies, [&](int) {
        FilePrefs prefs(dir.path(), background());
        for (int i = 0; i < kAdds; ++i) {
            prefs.UpdateInt("ALL_KILLS_PREFS", [](int v) { return v + 1; });
            prefs.UpdateFloat("ALL_GAME_TIME_PREFS", [](float v) { return v + 0.5f; });
        }
    }));
    FilePrefs reopened(dir.path());
    EXPECT_EQ(reopened.GetInt("ALL_KILLS_PREFS"), kCopies * kAdds);
    EXPECT_EQ(reopened.GetFloat("ALL_GAME_TIME_PREFS"), kCopies * kAdds * 0.5f);
}

// Registering is one copy's task at a time, and the copy that gets it next
// sees the key the first one stored.
TEST_P(DesktopPrefsEitherWay, AClaimIsHeldByOneCopyAtATimeAndRefreshReadsTheOthersValues) {
    FilePrefs a(dir.path(), background());
    FilePrefs b(dir.path(), background());
    std::shared_ptr<void> first = a.TryClaim("register");
    ASSERT_TRUE(first);
    EXPECT_FALSE(b.TryClaim("register"));
    EXPECT_TRUE(b.TryClaim("outbox")) << "claims on other tasks are apart";
    a.SetString("USER_KEY_PREFS", "K");
    first.reset();
    EXPECT_TRUE(b.TryClaim("register"));
    EXPECT_EQ(b.GetString("USER_KEY_PREFS"), "");
    b.Refresh();
    EXPECT_EQ(b.GetString("USER_KEY_PREFS"), "K");
}

TEST_F(DesktopPrefs, ScratchFilesOfCopiesThatDiedAreRemovedAtStart) {
    // A number no process has: beyond the kernel's largest pid.
    const std::string dead = dir.File("Scores.json.tmp-999999999");
    // The number after the dash is a process id; the parent of the test is used as one that is
    // certainly another process and still running.
    const std::string live = dir.File("Scores.json.tmp-" + std::to_string(::getppid()));
    // Its tail is not a process id, so the file does not count as a scratch file and must survive.
    const std::string other = dir.File("notes.tmp-x1");
    WriteAll(dead, std::string(1000, 'x'));
    WriteAll(live, "being written");
    WriteAll(other, "not ours");
    FilePrefs prefs(dir.path());
    EXPECT_FALSE(std::filesystem::exists(dead));
    EXPECT_TRUE(std::filesystem::exists(live)) << "a running copy's write is left alone";
    EXPECT_TRUE(std::filesystem::exists(other));
    // The log tells the size of what was removed, and the count of one shows that just the dead
    // copy's file was reported.
    EXPECT_EQ(log.CountContaining("1000 bytes"), 1) << log.All();
}

TEST_F(DesktopPrefs, LaterSetWritesAFreshFileBesideTheDamagedCopy) {
    WriteAll(PrefsPath(), "not json");
    FilePrefs prefs(dir.path());
    prefs.SetInt("A", 4);

    // The damaged file was moved away when the store opened, so this write creates a new file and
    // cannot overwrite the rescued bytes.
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

    // Contents are compared as a set, because which copy got which name does not matter; a reused
    // name would leave one entry.
    std::set<std::string> contents;
    for (const auto& n : DamagedCopies()) contents.insert(ReadAll(dir.File(n)));
    EXPECT_EQ(contents, (std::set<std::string>{"first", "second"}));
}

TEST_P(DesktopPrefsEitherWay, CopiesOfTheGameOnOneFolderKeepEachOthersSettings) {
    // Each copy sets keys of its own, over and over; none may be lost to
    // another copy's write of what it read earlier.
    constexpr int kCopies = 4, kSets = 25;
    ASSERT_NO_FATAL_FAILURE(testing_support::RunCopiesAtOnce(kCopies, [&](int c) {
        FilePrefs prefs(dir.path(), background());
        for (int i = 1; i <= kSets; ++i) prefs.SetInt("COPY_" + std::to_string(c), i);
    }));
    FilePrefs reopened(dir.path());
    for (int c = 0; c < kCopies; ++c)
        EXPECT_EQ(reopened.GetInt("COPY_" + std::to_string(c)), kSets) << c;
    for (const auto& n : dir.Names()) EXPECT_EQ(n.find(".tmp"), std::string::npos) << n;
}

// A change finished in the background is in the file for whoever reads it
// next, even while it is being written, and a store's end waits for its last.
TEST_F(DesktopPrefs, AChangeFinishedInTheBackgroundIsThereForTheNextReaderAndAtTheEnd) {
    {
        FilePrefs prefs(dir.path(), /*finishInBackground=*/true);
        prefs.SetInt("A", 1);
        prefs.Refresh();
        prefs.SetInt("A", 2);
        FilePrefs other(dir.path());  // another copy starting this moment
        EXPECT_EQ(other.GetInt("A"), 2);
        prefs.SetString("B", "b");
    }
    FilePrefs reopened(dir.path());
    EXPECT_EQ(reopened.GetString("B"), "b");
    for (const auto& n : dir.Names()) EXPECT_EQ(n.find(".tmp"), std::string::npos) << n;
}

}  // namespace
