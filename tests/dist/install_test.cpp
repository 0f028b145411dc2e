// `cmake --install` into a fresh prefix, as a packager would run it: what
// lands where, and whether a desktop's menu and software centre can use it.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>

#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The exit code starts at -1 and keeps that value when the command can't be started, so a check
// for 0 fails instead of passing on empty output.
struct Output {
    int exitCode = -1;
    std::string text;
};

// Runs the command through the shell with stderr merged into stdout, so a failed assertion can
// print everything it said. The pipe is read to its end before pclose; closing it earlier could
// cut off a command that is still writing.
Output Shell(const std::string& cmd) {
    Output o;
    FILE* p = popen((cmd + " 2>&1").c_str(), "r");
    if (!p) return o;
    std::array<char, 4096> buf{};
    while (fgets(buf.data(), int(buf.size()), p)) o.text += buf.data();
    int status = pclose(p);
    // WEXITSTATUS has a meaning only for a normal exit. A command ended by a signal reports -1.
    o.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return o;
}

// A file that can't be opened reads as an empty string, so the content checks below fail without
// an exception.
std::string Read(const fs::path& p) {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class Install : public ::testing::Test {
  protected:
    // Each test gets an install of its own. A failed ASSERT here also skips the test body, which
    // would otherwise look at a half-filled prefix.
    void SetUp() override {
        prefix = tmp.path();
        Output o = Shell("cmake --install '" + std::string(SKARNEL_BUILD_DIR) + "' --prefix '" +
                         prefix.string() + "'");
        ASSERT_EQ(o.exitCode, 0) << o.text;
    }

    // Paths are relative to the prefix and sorted by the set, because directory iteration has no
    // fixed order. Directories themselves are left out.
    std::set<std::string> Files() const {
        std::set<std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(prefix))
            if (e.is_regular_file()) out.insert(fs::relative(e.path(), prefix).string());
        return out;
    }

    testing_support::TempDir tmp;
    fs::path prefix;
};

TEST_F(Install, PutsTheGameItsMenuEntryIconAndMetainfoUnderThePrefix) {
    std::set<std::string> expected = {
        "bin/skarnel",
        "share/applications/org.skarnel.Skarnel.desktop",
        "share/icons/hicolor/scalable/apps/org.skarnel.Skarnel.svg",
        "share/metainfo/org.skarnel.Skarnel.metainfo.xml",
    };
    if (SKARNEL_HAS_SCORES_SERVICE) expected.insert("bin/skarnel-scores");
    // Comparing whole sets makes an unexpected extra file fail just as a missing one does.
    EXPECT_EQ(Files(), expected);

    // The installed game runs and names the version the metainfo announces.
    Output version = Shell("'" + (prefix / "bin/skarnel").string() + "' --version");
    ASSERT_EQ(version.exitCode, 0) << version.text;
    std::smatch m;
    // regex_match has to cover the whole output, so even a stray warning on stderr fails here.
    // Group 1 holds the three-part version used below.
    ASSERT_TRUE(std::regex_match(version.text, m, std::regex("skarnel (\\d+\\.\\d+\\.\\d+)\n")))
        << version.text;
    const std::string metainfo = Read(prefix / "share/metainfo/org.skarnel.Skarnel.metainfo.xml");
    EXPECT_NE(metainfo.find("<release version=\"" + m[1].str() + "\""), std::string::npos)
        << metainfo;
    if (SKARNEL_HAS_SCORES_SERVICE) {
        Output service = Shell("'" + (prefix / "bin/skarnel-scores").string() + "' --version");
        EXPECT_EQ(service.exitCode, 0) << service.text;
        EXPECT_NE(service.text.find(m[1].str()), std::string::npos) << service.text;
    }

    // The menu entry starts the installed binary and shows the installed icon.
    const std::string desktop = Read(prefix / "share/applications/org.skarnel.Skarnel.desktop");
    // The newline in front ties the key to the start of a line, so "TryExec=skarnel" would not
    // count.
    EXPECT_NE(desktop.find("\nExec=skarnel\n"), std::string::npos) << desktop;
    EXPECT_NE(desktop.find("\nIcon=org.skarnel.Skarnel\n"), std::string::npos) << desktop;
    EXPECT_NE(desktop.find("\nCategories=Game;"), std::string::npos) << desktop;
    EXPECT_EQ(Read(prefix / "share/icons/hicolor/scalable/apps/org.skarnel.Skarnel.svg")
                  .rfind("<svg ", 0),
              0u);
}

TEST_F(Install, TheInstalledTreePassesAppStreamValidation) {
    // validate-tree also checks that the metainfo's launchable desktop entry is there.
    Output o = Shell("appstreamcli validate-tree --no-net '" + prefix.string() + "'");
    EXPECT_EQ(o.exitCode, 0) << o.text;
    EXPECT_NE(o.text.find("Validation was successful"), std::string::npos) << o.text;
}

}  // namespace
