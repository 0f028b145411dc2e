/*
 * Checks what the desktop reports about an installation: an identifier drawn once and kept in a
 * file of its data folder, the language and culture worked out from a locale string, and the
 * device object that combines them. The identifier tests call UniqueId twice on one folder, since
 * only a stored value can come back the same. Each test that touches the disk works in temporary
 * folders of its own.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "engine/log.h"
#include "platform/desktop/desktop.h"
#include "platform/desktop_test_dir.h"

namespace {
using desktop_test::ReadAll;
using desktop_test::TempDir;
using desktop_test::WriteAll;

// Lower-case UUID with the version digit 4 opening the third group and one of 8, 9, a or b opening
// the fourth, as version 4 requires.
const std::regex kUuidV4("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");

TEST(DesktopUniqueId, MadeOnceAndKept) {
    TempDir dir;
    const std::string id = desktop::UniqueId(dir.path());
    EXPECT_TRUE(std::regex_match(id, kUuidV4)) << id;
    EXPECT_EQ(desktop::UniqueId(dir.path()), id);

    TempDir other;
    EXPECT_NE(desktop::UniqueId(other.path()), id) << "each installation draws its own";
}

// A damaged id is replaced, and said so, with the old bytes kept aside.
TEST(DesktopUniqueId, ADamagedIdFileIsToldOfKeptAsideAndReplaced) {
    const struct {
        const char* name;
        std::string text;
    } rows[] = {
        {"empty", ""},
        {"not an id", "not-a-uuid"},
        {"not a version 4 id", "12345678-1234-1234-1234-123456789abc"},
        {"binary", std::string("\0\xff\xfe\x01", 4)},
        {"megabytes", std::string(3 * 1024 * 1024, 'a')},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        engine::LogCapture log;
        WriteAll(dir.File("device-id"), row.text);
        const std::string fresh = desktop::UniqueId(dir.path());
        EXPECT_TRUE(std::regex_match(fresh, kUuidV4)) << fresh;
        EXPECT_EQ(desktop::UniqueId(dir.path()), fresh);
        // One line after two calls: the second call finds the replacement in order and has nothing
        // to tell.
        EXPECT_EQ(log.CountContaining("is damaged"), 1) << log.All();
        std::vector<std::string> aside;
        // The tail of the name varies, so copies are found by prefix; rfind with position 0
        // matches only at the start.
        for (const auto& n : dir.Names())
            if (n.rfind("device-id.damaged-", 0) == 0) aside.push_back(n);
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(ReadAll(dir.File(aside[0])), row.text);
    }
}

TEST(DesktopUniqueId, CreatesAMissingDataFolder) {
    TempDir dir;
    // Two levels are absent, so creating just the last folder would not do.
    const std::string nested = dir.File("a/b");
    const std::string id = desktop::UniqueId(nested);
    EXPECT_EQ(desktop::UniqueId(nested), id);
}

TEST(DesktopLocale, LanguageAndCulture) {
    // The encoding after a dot and the modifier after an at sign are cut off, an underscore
    // becomes a hyphen and the rest is lower-cased: de_AT.UTF-8@euro gives de-at. Chinese is the
    // case where the region also decides the language name. An unlisted language still yields its
    // culture, while C, POSIX and an empty locale yield none.
    struct Case {
        const char* locale;
        const char* language;
        const char* culture;
    } cases[] = {
        {"pl_PL.UTF-8", "Polish", "pl-pl"},
        {"de", "German", "de"},
        {"de_AT.UTF-8@euro", "German", "de-at"},
        {"zh_CN", "ChineseSimplified", "zh-cn"},
        {"zh_TW.UTF-8", "ChineseTraditional", "zh-tw"},
        {"zh_HK", "ChineseTraditional", "zh-hk"},
        {"ja_JP", "Japanese", "ja-jp"},
        {"en_US", "English", "en-us"},
        {"en_GB.ISO-8859-1", "English", "en-gb"},
        {"fr_CA", "French", "fr-ca"},
        {"es_ES", "Spanish", "es-es"},
        {"it_IT", "Italian", "it-it"},
        {"ru_RU.KOI8-R", "Russian", "ru-ru"},
        {"nb_NO", "Norwegian", "nb-no"},
        {"pt-BR", "Portuguese", "pt-br"},
        {"sw_KE", "Unknown", "sw-ke"},
        {"C", "Unknown", ""},
        {"C.UTF-8", "Unknown", ""},
        {"POSIX", "Unknown", ""},
        {"", "Unknown", ""},
    };
    for (const auto& c : cases) {
        const auto got = desktop::LanguageFromLocale(c.locale);
        EXPECT_EQ(got.language, c.language) << c.locale;
        EXPECT_EQ(got.culture, c.culture) << c.locale;
    }
}

TEST(DesktopDevice, ReportsTheMachineAndTheLocale) {
    TempDir dir;
    desktop::Device device("pl_PL.UTF-8", dir.path());
    EXPECT_EQ(device.SystemLanguage(), "Polish");
    EXPECT_EQ(device.CultureCode(), "pl-pl");
    EXPECT_EQ(device.DeviceType(), "Desktop");
    EXPECT_EQ(device.UniqueIdentifier(), desktop::UniqueId(dir.path()));
    // The prefix alone is three characters long, so the size check below demands that something
    // follows it.
    EXPECT_EQ(device.Model().rfind("PC ", 0), 0u) << device.Model();
    EXPECT_GT(device.Model().size(), 3u);
    EXPECT_NE(device.OperatingSystem().find(' '), std::string::npos) << device.OperatingSystem();
}

}  // namespace
