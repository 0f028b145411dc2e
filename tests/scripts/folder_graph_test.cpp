// scripts/folder-graph on small source trees made for each case, and on the
// game's own src/, which must keep passing it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "support/run_command.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// A source file's path under the tree and its text.
using Tree = std::vector<std::pair<std::string, std::string>>;

testing_support::CommandResult FolderGraph(const std::string& args) {
    return testing_support::RunCommand("bash '" SKARNEL_SOURCE_DIR "/scripts/folder-graph' " +
                                       args + " 2>&1");
}

struct GraphCase {
    const char* name;
    Tree files;
    bool passes;
    const char* named;  // the circle's folders as the failure names them
};

class FolderGraphTest : public ::testing::TestWithParam<GraphCase> {};

TEST_P(FolderGraphTest, FailsOnlyOnACircleAndNamesIt) {
    const GraphCase& c = GetParam();
    testing_support::TempDir tmp;
    ASSERT_FALSE(tmp.path().empty());
    for (const auto& [path, text] : c.files) {
        fs::path p = fs::path(tmp.path()) / path;
        fs::create_directories(p.parent_path());
        std::ofstream(p) << text;
    }
    auto r = FolderGraph("'" + tmp.path() + "'");
    EXPECT_EQ(r.exitCode, c.passes ? 0 : 1) << r.out;
    if (!c.passes) {
        EXPECT_NE(r.out.find(c.named), std::string::npos) << r.out;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Trees, FolderGraphTest,
    ::testing::Values(
        GraphCase{"Layers",
                  {{"a/a.cpp", "#include \"b/b.h\"\n"},
                   {"b/b.h", "#include \"c/c.h\"\n"},
                   {"c/c.cpp", "#include <a/a.h>\n#include \"c/c.h\"\n"}},
                  true,
                  ""},
        // Through a header and an indented, spaced include, over three folders.
        GraphCase{"ThreeFolderCircle",
                  {{"a/a.cpp", "#include \"b/b.h\"\n"},
                   {"b/b.h", "#include \"c/c.h\"\n"},
                   {"c/deep/c.cpp", "  #  include \"a/a.h\"\n"}},
                  false,
                  "circle: a b c"},
        GraphCase{"GameplayAndDisplaysMayCallEachOther",
                  {{"gameplay/g.cpp", "#include \"displays/d.h\"\n"},
                   {"displays/d.cpp", "#include \"gameplay/g.h\"\n#include \"model/m.h\"\n"},
                   {"model/m.h", ""}},
                  true,
                  ""},
        // The allowed pair is no way round the rule for a third folder.
        GraphCase{"ACircleThroughTheAllowedPair",
                  {{"gameplay/g.cpp", "#include \"scenes/s.h\"\n"},
                   {"displays/d.cpp", "#include \"gameplay/g.h\"\n"},
                   {"scenes/s.cpp", "#include \"displays/d.h\"\n"}},
                  false,
                  "circle: gameplay+displays scenes"},
        // Includes that name no folder of the tree, or a file beside it.
        GraphCase{
            "OutsideNamesAreNoEdges",
            {{"a/a.cpp", "#include \"gtest/gtest.h\"\n#include \"a.h\"\n#include \"b/b.h\"\n"},
             {"b/b.cpp", "// #include \"a/a.h\" is written here only as a note\n"},
             {"b/notes.txt", "#include \"a/a.h\"\n"}},
            true,
            ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FolderGraph, TheGamesSourcesHaveNoCircle) {
    auto r = FolderGraph("'" SKARNEL_SOURCE_DIR "/src'");
    EXPECT_EQ(r.exitCode, 0) << r.out;
}

TEST(FolderGraph, PrintsEachEdgeWithItsCount) {
    testing_support::TempDir tmp;
    fs::create_directories(fs::path(tmp.path()) / "a");
    fs::create_directories(fs::path(tmp.path()) / "b");
    std::ofstream(tmp.File("a/one.cpp")) << "#include \"b/x.h\"\n";
    std::ofstream(tmp.File("a/two.h")) << "#include \"b/y.h\"\n";
    auto r = FolderGraph("--print '" + tmp.path() + "'");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "a -> b (2)\n");
}

TEST(FolderGraph, AMissingFolderIsAnError) {
    auto r = FolderGraph("/nonexistent/skarnel-src");
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.out.find("no folder"), std::string::npos) << r.out;
}

}  // namespace
