// The art cache's names and files, without any picture library: entries
// are plain files written through a callback here.
#include "render/art_cache.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "content/content.h"
#include "engine/engine.h"
#include "support/temp_dir.h"

namespace {

bool Touch(const std::string& path) {
    std::ofstream(path) << "png";
    return true;
}

}  // namespace

TEST(ArtCacheNames, AnEntryBelongsToItsOwnIdOnly) {
    const std::string name = render::CacheName("crate", 0xabcdef0123456789ull, {36, 24});
    EXPECT_EQ(name, "crate-abcdef0123456789-36x24.png");
    struct Case {
        const char* name;
        std::string file;
        std::string id;
        bool entry;
    };
    const Case cases[] = {
        {"its own entry", name, "crate", true},
        {"an id that starts the same", render::CacheName("crate_2", 1, {1, 1}), "crate", false},
        {"a shorter id", name, "crat", false},
        {"not hex", "crate-zzzzzzzzzzzzzzzz-36x24.png", "crate", false},
        {"not a picture", "crate-abcdef0123456789-36x24.png.tmp", "crate", false},
        {"no size", "crate-abcdef0123456789.png", "crate", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(render::IsEntryOf(c.file, c.id), c.entry) << c.file;
    }
    EXPECT_NE(render::ContentKey("<svg a/>"), render::ContentKey("<svg b/>"))
        << "changed art is a new name";
}

// The game's own art is keyed by what the build made of it, without
// reading the text; the same text elsewhere (a copy, a part of it) is keyed
// by its content, and every key follows the text it names.
TEST(ArtCacheNames, EmbeddedArtIsKeyedByTheBuildAndOtherTextsByTheirContent) {
    engine::Sprites().SetArtSource(&content::EmbeddedArt(), &content::EmbeddedArtKeys());
    const std::string_view* curtain = engine::Sprites().ArtText("curtain");
    const std::string_view* crate = engine::Sprites().ArtText("crate_2");
    ASSERT_TRUE(curtain && crate);
    const std::string copy(*curtain);
    const uint64_t built = render::ContentKey(*curtain);
    EXPECT_EQ(built, engine::Sprites().BuiltArtKey(*curtain));
    EXPECT_NE(built, 0u);
    EXPECT_NE(render::ContentKey(*crate), built) << "each art its own key";
    EXPECT_EQ(engine::Sprites().BuiltArtKey(copy), 0u) << "a copy is not the embedded text";
    EXPECT_EQ(render::ContentKey(copy), render::ContentKey(std::string(copy)))
        << "keyed by content";
    EXPECT_EQ(engine::Sprites().BuiltArtKey(curtain->substr(0, curtain->size() - 1)), 0u)
        << "nor is a part of it";
}

// Keeping an entry replaces the older ones of its id, whatever their size or
// content, and leaves other ids alone; a failed write leaves nothing behind.
TEST(ArtCacheFiles, AKeptEntryReplacesTheOlderOnesOfItsIdOnly) {
    testing_support::TempDir dir;
    const std::string svg = "<svg/>";
    const std::string oldCrate = render::CachePath(dir.path(), "crate", "<old/>", {10, 10});
    const std::string other = render::CachePath(dir.path(), "crate_2", svg, {10, 10});
    Touch(oldCrate);
    Touch(other);
    const std::string path = render::CachePath(dir.path(), "crate", svg, {20, 20});
    EXPECT_EQ(render::KeepEntry(dir.path(), "crate", path,
                                [](const std::string& tmp, std::string&) { return Touch(tmp); }),
              "");
    EXPECT_EQ(dir.Names(), (std::set<std::string>{
                               render::CacheName("crate_2", render::ContentKey(svg), {10, 10}),
                               render::CacheName("crate", render::ContentKey(svg), {20, 20})}));

    const std::string failed = render::KeepEntry(
        dir.path(), "barrel", render::CachePath(dir.path(), "barrel", svg, {5, 5}),
        [](const std::string& tmp, std::string& why) {
            Touch(tmp);  // half written, then the encoder gives up
            why = "disk full";
            return false;
        });
    EXPECT_NE(failed.find("disk full"), std::string::npos) << failed;
    EXPECT_EQ(dir.Names().size(), 2u) << "no part-written entry left";
}

// Only entries of the art as it is now tell the size the last start used.
TEST(ArtCacheFiles, KeptSizesOnlyCountEntriesOfTheArtAsItIsNow) {
    testing_support::TempDir dir;
    const std::string now = "<svg now/>";
    const std::string_view nowText = now;
    Touch(render::CachePath(dir.path(), "logo", now, {300, 120}));
    Touch(render::CachePath(dir.path(), "hills", "<svg before/>", {640, 200}));
    Touch(render::CachePath(dir.path(), "unasked", now, {1, 1}));
    Touch(dir.File("logo-notanentry.png"));
    const auto kept = render::KeptSizes(dir.path(), {"logo", "hills"},
                                        [&](const std::string&) { return &nowText; });
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept.at("logo"), (render::Size{300, 120}));
    EXPECT_TRUE(render::KeptSizes(dir.File("missing"), {"logo"}, [&](const std::string&) {
                    return &nowText;
                }).empty());
}

// The root's size is set to the pixels asked for and the aspect let go, so
// that a rounded side is filled to its last column.
TEST(ArtCacheNames, FitSvgSetsTheRootSizeAndStretches) {
    struct Case {
        const char* name;
        std::string svg;
        std::string fitted;
    };
    const Case cases[] = {
        {"sizes replaced", R"(<svg width="64" height="32" viewBox="0 0 64 32"><g/></svg>)",
         R"(<svg width="7" height="3" preserveAspectRatio="none" viewBox="0 0 64 32"><g/></svg>)"},
        {"an aspect rule replaced",
         R"(<?xml?><svg preserveAspectRatio="xMidYMid" viewBox="0 0 1 1"/>)",
         R"(<?xml?><svg width="7" height="3" preserveAspectRatio="none" viewBox="0 0 1 1"/>)"},
        {"no root: as it was", "<g/>", "<g/>"},
        {"an unclosed attribute: as it was", R"(<svg width="64>)", R"(<svg width="64>)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(render::FitSvg(c.svg, {7, 3}), c.fitted);
    }
}
