/*
 * Checks where a shared picture is copied to and how failures come back, using real folders made
 * afresh for the tests. The pictures folder lookup is steered through environment variables and a
 * user-dirs.dirs file under a temporary HOME. The copy tests then look at the returned path and
 * the bytes on disk, and the last test sends a missing file through the viewer that the game
 * shares with.
 */
#include "platform/desktop/desktop_share.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/desktop_test_dir.h"

namespace {

using desktop_test::ReadAll;
using desktop_test::TempDir;
using desktop_test::WriteAll;

// Sets an environment variable for one test and puts the old value back.
class EnvVar {
  public:
    EnvVar(const char* name, const char* value) : name_(name) {
        // The old value is copied before setenv or unsetenv runs, as either may invalidate the
        // pointer getenv returned. had_ keeps a variable that was set but empty apart from one
        // that was not set.
        if (const char* old = std::getenv(name)) old_ = old, had_ = true;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~EnvVar() {
        if (had_)
            ::setenv(name_, old_.c_str(), 1);
        else
            ::unsetenv(name_);
    }

  private:
    const char* name_;
    std::string old_;
    bool had_ = false;
};

TEST(PicturesDirTest, EnvironmentThenUserDirsThenPictures) {
    TempDir home;
    EnvVar h("HOME", home.path().c_str());
    EnvVar c("XDG_CONFIG_HOME", nullptr);
    {
        // The inner scope ends before the outer p is made, so the outer one saves the value from
        // before the test and not "/srv/pics".
        EnvVar p("XDG_PICTURES_DIR", "/srv/pics");
        EXPECT_EQ(desktop::PicturesDir(), "/srv/pics");
    }
    EnvVar p("XDG_PICTURES_DIR", nullptr);
    EXPECT_EQ(desktop::PicturesDir(), home.path() + "/Pictures");
    std::filesystem::create_directories(home.path() + "/.config");
    WriteAll(home.path() + "/.config/user-dirs.dirs",
             "# written by "
             "xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_PICTURES_DIR=\"$HOME/"
             "Bilder\"\n");
    EXPECT_EQ(desktop::PicturesDir(), home.path() + "/Bilder");
    WriteAll(home.path() + "/.config/user-dirs.dirs", "XDG_PICTURES_DIR=\"relative/nonsense\"\n");
    EXPECT_EQ(desktop::PicturesDir(), home.path() + "/Pictures") << "a relative entry is ignored";
}

TEST(CopyIntoFolderTest, NeverWritesOverAPictureAlreadyThere) {
    TempDir data, pics;
    const std::string shot = data.File("SKN-2026-12-23-120000.png");
    WriteAll(shot, "first");
    std::string error;
    auto a = desktop::CopyIntoFolder(shot, pics.path() + "/sub", error);
    ASSERT_TRUE(a) << error;
    EXPECT_EQ(*a, pics.path() + "/sub/SKN-2026-12-23-120000.png");
    WriteAll(shot, "second");
    auto b = desktop::CopyIntoFolder(shot, pics.path() + "/sub", error);
    ASSERT_TRUE(b) << error;
    // The number goes before the extension, so the second copy still ends in .png.
    EXPECT_EQ(*b, pics.path() + "/sub/SKN-2026-12-23-120000-2.png");
    EXPECT_EQ(ReadAll(*a), "first");
    EXPECT_EQ(ReadAll(*b), "second");
}

TEST(CopyIntoFolderTest, MissingFileOrUnusableFolderIsReported) {
    TempDir data;
    std::string error;
    EXPECT_FALSE(desktop::CopyIntoFolder(data.File("none.png"), data.path() + "/out", error));
    EXPECT_FALSE(error.empty());
    WriteAll(data.File("blocker"), "x");
    WriteAll(data.File("a.png"), "png");
    error.clear();
    // The parent of the wanted folder is a regular file, so the folder cannot be created.
    EXPECT_FALSE(
        desktop::CopyIntoFolder(data.File("a.png"), data.File("blocker") + "/inside", error));
    EXPECT_FALSE(error.empty());
}

}  // namespace

#include "platform/sdl/sdl_services.h"

namespace {

TEST(ShareViewerTest, MissingPictureIsAFailedShare) {
    TempDir data, pics;
    sdl::ShareViewer viewer(pics.path());
    engine::ShareResult r = viewer.Share({data.File("SKN-none.png"), "Skarnel", "image/png"});
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.empty());
    EXPECT_TRUE(pics.Names().empty());
}

}  // namespace
