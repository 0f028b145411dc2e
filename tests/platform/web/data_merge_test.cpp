/*
 * Checks the three-way merge of a saved file: the base both sides last agreed on, our copy and
 * their copy go into Resolve, which answers with a kind of action, a text and a flag for a damaged
 * other side. Most tables run through After, which turns that answer into the file's final text,
 * and Read, which parses it so that content is compared rather than spacing. The cases go from
 * one-sided changes to lists, settings and running totals, and end with input that does not parse.
 */
#include "platform/web/data_merge.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace {

using web::Resolution;
using web::Resolve;
using Kind = Resolution::Kind;
using Json = nlohmann::json;
using Text = std::optional<std::string>;

// The file each case ends with: the merged text, ours or theirs.
Text After(const Resolution& r, const Text& ours, const Text& theirs) {
    // Nothing and SaveOurs leave our copy standing, so their text is not read here. The other two
    // kinds carry the new content in the resolution itself.
    switch (r.kind) {
        case Kind::Nothing:
        case Kind::SaveOurs:
            return ours;
        case Kind::TakeTheirs:
        case Kind::SaveMerged:
            return r.text;
    }
    return theirs;
}

// An absent file becomes a JSON null. Comparing parsed values ignores spacing and the order of
// keys, but the order of list entries still counts.
Json Read(const Text& t) {
    return t ? Json::parse(*t) : Json();
}

TEST(DataMerge, WhichSideWinsWhenOnlyOneChanged) {
    // Here a is the older book and b the newer one; std::nullopt stands for a file that does not
    // exist, which is different from an empty one.
    const std::string a = R"({"scores":[1]})", b = R"({"scores":[1,2]})";
    struct Row {
        const char* name;
        Text base, ours, theirs;
        Kind kind;
    } rows[] = {
        {"the same on both sides", a, b, b, Kind::Nothing},
        {"only ours changed", a, b, a, Kind::SaveOurs},
        {"only theirs changed", a, a, b, Kind::TakeTheirs},
        {"nothing in IndexedDB yet", std::nullopt, b, std::nullopt, Kind::SaveOurs},
        {"no file here, one there", std::nullopt, std::nullopt, b, Kind::TakeTheirs},
        {"neither has one", std::nullopt, std::nullopt, std::nullopt, Kind::Nothing},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Resolution r = Resolve(row.base, row.ours, row.theirs);
        EXPECT_EQ(r.kind, row.kind);
        // A missing copy on their side is not a damaged one, so the flag stays false in the rows
        // without a file too.
        EXPECT_FALSE(r.theirsDamaged);
        // Only this kind has its text checked, and both rows that expect it have a copy on their
        // side, so the dereference holds.
        if (row.kind == Kind::TakeTheirs) {
            EXPECT_EQ(r.text, *row.theirs);
        }
    }
}

// Two tabs of one book, each with a play of its own since they last agreed.
TEST(DataMerge, TwoTabsPlaysBothStayInTheBook) {
    // Each side adds one play to the shared first one. The result keeps their list, 1 and 3, and
    // puts our addition, 2, at the end.
    const Text base = R"({"scores":[{"v":1}]})";
    const Text ours = R"({"scores":[{"v":1},{"v":2}]})";
    const Text theirs = R"({"scores":[{"v":1},{"v":3}]})";
    const Resolution r = Resolve(base, ours, theirs);
    ASSERT_EQ(r.kind, Kind::SaveMerged);
    EXPECT_EQ(Read(r.text), Json::parse(R"({"scores":[{"v":1},{"v":3},{"v":2}]})"));
    // The book is written compact, as the game writes it.
    EXPECT_EQ(r.text.find('\n'), std::string::npos);
}

// The wanted list is theirs, less what we removed since the base, plus what we added. With base
// [a, b], ours [b] and theirs [a, b, c], our side removed a, so [b, c] remains.
TEST(DataMerge, ListsMergeAsBagsOfEntries) {
    struct Row {
        const char* name;
        // Equal entries are counted, not folded together: going from [a] to [a, a] adds one a, so
        // theirs [a, b] becomes [a, b, a]. Going from [a, a] to [a] takes away just one.
        const char *base, *ours, *theirs, *want;
    } rows[] = {
        {"ours sent a play, theirs added one", R"({"plays":["a","b"]})", R"({"plays":["b"]})",
         R"({"plays":["a","b","c"]})", R"({"plays":["b","c"]})"},
        {"both sent the same play", R"({"plays":["a","b"]})", R"({"plays":["b"]})",
         R"({"plays":["b","c"]})", R"({"plays":["b","c"]})"},
        {"two equal plays are two plays", R"({"plays":["a"]})", R"({"plays":["a","a"]})",
         R"({"plays":["a","b"]})", R"({"plays":["a","b","a"]})"},
        {"one of two equal plays removed", R"({"plays":["a","a"]})", R"({"plays":["a"]})",
         R"({"plays":["a","a","b"]})", R"({"plays":["a","b"]})"},
        {"no base: both books' plays", nullptr, R"({"plays":["a"]})", R"({"plays":["b"]})",
         R"({"plays":["b","a"]})"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A null base has to become an empty optional, since building a string from a null pointer
        // is undefined.
        const Text base = row.base ? Text(row.base) : std::nullopt;
        const Resolution r = Resolve(base, std::string(row.ours), std::string(row.theirs));
        // Compares the final file and not the kind, because a merge may come out equal to one
        // side, as when both sent the same play and theirs already is the answer.
        EXPECT_EQ(Read(After(r, row.ours, row.theirs)), Json::parse(row.want));
    }
}

TEST(DataMerge, SettingsMergeKeyByKeyAndKeepTheirLayout) {
    // All rows start from this base, so a key counts as changed by a side only where it differs
    // from here. In the last row A leaves ints for strings on our side while B becomes 2 on
    // theirs, and both survive.
    const std::string base = R"({"ints":{"A":1,"B":1},"strings":{"NICK":"old"}})";
    struct Row {
        const char* name;
        const char *ours, *theirs, *want;
    } rows[] = {
        {"different keys", R"({"ints":{"A":2,"B":1},"strings":{"NICK":"old"}})",
         R"({"ints":{"A":1,"B":1},"strings":{"NICK":"new"}})",
         R"({"ints":{"A":2,"B":1},"strings":{"NICK":"new"}})"},
        {"the same key: ours, the later", R"({"ints":{"A":5,"B":1},"strings":{"NICK":"old"}})",
         R"({"ints":{"A":7,"B":1},"strings":{"NICK":"old"}})",
         R"({"ints":{"A":5,"B":1},"strings":{"NICK":"old"}})"},
        {"a key removed here, another added there", R"({"ints":{"B":1},"strings":{"NICK":"old"}})",
         R"({"ints":{"A":1,"B":1,"C":3},"strings":{"NICK":"old"}})",
         R"({"ints":{"B":1,"C":3},"strings":{"NICK":"old"}})"},
        {"a key moved to another kind here", R"({"ints":{"B":1},"strings":{"NICK":"old","A":"x"}})",
         R"({"ints":{"A":1,"B":2},"strings":{"NICK":"old"}})",
         R"({"ints":{"B":2},"strings":{"NICK":"old","A":"x"}})"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The settings file is indented; the merged one is too.
        const std::string ours = Json::parse(row.ours).dump(2) + "\n";
        // Only our copy is indented; theirs stays compact, so the indentation looked for below
        // cannot have come from their text.
        const Resolution r = Resolve(base, ours, std::string(row.theirs));
        const Text after = After(r, ours, std::string(row.theirs));
        EXPECT_EQ(Read(after), Json::parse(row.want));
        // Layout is checked only for a newly written text. A row that ends with one side's copy
        // unchanged, such as the one where our value wins, need not reach this.
        if (r.kind == Kind::SaveMerged) {
            EXPECT_NE(r.text.find("\n  "), std::string::npos);
            EXPECT_EQ(r.text.back(), '\n');
        }
    }
}

TEST(DataMerge, TotalsAddBothTabsShares) {
    const std::string base = R"({"ints":{"KILLS":10,"VOLUME":5},"floats":{"TIME":1.5}})";
    const std::string ours = R"({"ints":{"KILLS":15,"VOLUME":7},"floats":{"TIME":2.5}})";
    const std::string theirs = R"({"ints":{"KILLS":13,"VOLUME":3},"floats":{"TIME":4.0}})";
    // The last argument names the totals. Each side's growth since the base is added: KILLS is 10
    // + 5 + 3 = 18 and TIME is 1.5 + 1.0 + 2.5 = 5.0. VOLUME is not named, so our 7 wins over
    // their 3.
    const Resolution r = Resolve(base, ours, theirs, {"KILLS", "TIME"});
    ASSERT_EQ(r.kind, Kind::SaveMerged);
    const Json j = Read(r.text);
    EXPECT_EQ(j["ints"]["KILLS"], 18);
    EXPECT_EQ(j["ints"]["VOLUME"], 7) << "a setting is not a total";
    EXPECT_DOUBLE_EQ(j["floats"]["TIME"].get<double>(), 5.0);
    // Without the name, a total is a value like any other.
    EXPECT_EQ(Read(Resolve(base, ours, theirs).text)["ints"]["KILLS"], 15);
}

TEST(DataMerge, DamagedOrUnreadableFiles) {
    const std::string book = R"({"scores":[1]})", more = R"({"scores":[1,2]})";
    {
        SCOPED_TRACE("theirs damaged: ours is saved and theirs kept aside");
        // Their list is cut off in the middle, while our copy and the base still parse.
        const Resolution r = Resolve(book, more, std::string("{\"scores\":[1,"));
        EXPECT_EQ(r.kind, Kind::SaveOurs);
        EXPECT_TRUE(r.theirsDamaged);
    }
    {
        SCOPED_TRACE("a damaged base set aside here: both sides' plays");
        const Resolution r =
            Resolve(std::string("garbage"), more, std::string(R"({"scores":[3]})"));
        // A base that doesn't parse counts as no base, so nothing is taken for removed or already
        // shared: their 3 comes first, then our 1 and 2.
        ASSERT_EQ(r.kind, Kind::SaveMerged);
        EXPECT_EQ(Read(r.text), Json::parse(R"({"scores":[3,1,2]})"));
    }
    {
        SCOPED_TRACE("not JSON at all (a picture): the later write");
        const Resolution r =
            Resolve(std::string("\x89PNG a"), std::string("\x89PNG b"), std::string("\x89PNG c"));
        // With no side in JSON there is nothing to merge and no sign of damage, so our copy wins
        // whole and the flag stays false.
        EXPECT_EQ(r.kind, Kind::SaveOurs);
        EXPECT_FALSE(r.theirsDamaged);
    }
}

}  // namespace
