/*
 * Checks the disk-backed file service: whole texts are written and read back byte for byte, a
 * failed write reports false and logs one error, and paths are joined with one separator. Writing
 * goes through a scratch file beside the target, which explains both the check for leftovers and
 * the way a failure is provoked.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/log.h"
#include "platform/desktop/desktop.h"
#include "platform/desktop_test_dir.h"

namespace {
using desktop_test::ReadAll;
using desktop_test::TempDir;
using desktop_test::WriteAll;

class DesktopFiles : public ::testing::Test {
  protected:
    // Must stay above files, whose initializer reads its path.
    TempDir dir;
    desktop::DiskFiles files{dir.path()};
    engine::LogCapture log;
};

TEST_F(DesktopFiles, WriteThenReadWholeText) {
    const std::string path = files.Join(files.DataPath(), "Scores.json");
    EXPECT_FALSE(files.Exists(path));
    EXPECT_FALSE(files.ReadText(path).has_value());

    // The length of 22 counts the zero byte in the middle and the 0xff at the end, so neither a
    // cut at the zero nor a text conversion goes unnoticed.
    const std::string text = std::string("{\"scores\":[]}\n\0binary\xff", 22);
    ASSERT_TRUE(files.WriteText(path, text));
    EXPECT_TRUE(files.Exists(path));
    EXPECT_EQ(files.ReadText(path), text);

    ASSERT_TRUE(files.WriteText(path, ""));
    EXPECT_EQ(files.ReadText(path), "");
    EXPECT_EQ(dir.Names(), std::set<std::string>{"Scores.json"})
        << "no scratch file may stay behind";
}

TEST_F(DesktopFiles, FailedWriteKeepsTheOldContent) {
    const std::string path = dir.File("Scores.json");
    ASSERT_TRUE(files.WriteText(path, "old"));
    // A folder standing at the scratch path makes that file impossible to create, so the write
    // fails before it touches the target.
    std::filesystem::create_directory(desktop::TempPathFor(path));

    EXPECT_FALSE(files.WriteText(path, "new"));
    EXPECT_EQ(ReadAll(path), "old");
    EXPECT_EQ(log.CountErrors(), 1) << log.All();
    // The error may say what failed but must not carry the content that was to be written.
    EXPECT_FALSE(log.Contains("new"));
}

TEST_F(DesktopFiles, WriteIntoAMissingFolderFails) {
    EXPECT_FALSE(files.WriteText(dir.File("no/such/folder/file.txt"), "x"));
    EXPECT_EQ(log.CountErrors(), 1);
}

TEST_F(DesktopFiles, AFolderIsNotReadableText) {
    std::filesystem::create_directory(dir.File("sub"));
    // Exists answers for folders too, so a true result does not promise that ReadText gives a
    // value.
    EXPECT_TRUE(files.Exists(dir.File("sub")));
    EXPECT_FALSE(files.ReadText(dir.File("sub")).has_value());
}

TEST_F(DesktopFiles, DataPathIsTheGivenFolder) {
    EXPECT_EQ(files.DataPath(), dir.path());
}

TEST(DesktopFilesJoin, JoinsWithExactlyOneSeparator) {
    desktop::DiskFiles files("/data");
    // A separator on either side is not doubled, and an empty side returns the other as it is,
    // with no separator added.
    struct Case {
        const char *a, *b, *joined;
    } cases[] = {
        {"/data", "Scores.json", "/data/Scores.json"},
        {"/data/", "Scores.json", "/data/Scores.json"},
        {"/data", "/Scores.json", "/data/Scores.json"},
        {"", "Scores.json", "Scores.json"},
        {"/data", "", "/data"},
        {"/data", "sub/SKN-1.png", "/data/sub/SKN-1.png"},
    };
    for (const auto& c : cases) EXPECT_EQ(files.Join(c.a, c.b), c.joined) << c.a << " + " << c.b;
}

}  // namespace
