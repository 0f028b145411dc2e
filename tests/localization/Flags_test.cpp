/*
 * Checks which flag sprite a language code selects. The fixture registers the art, adds a Flags
 * component and fills its sprites, so both tests start from a filled component. Expected sprites
 * are found by field name and compared by pointer, which tells flags apart only because the first
 * test shows that no two fields share a sprite.
 */
#include "localization/Flags.h"

#include <gtest/gtest.h>

#include <set>

#include "content/art.h"
#include "support/harness.h"

namespace {

class FlagsTest : public testing_support::EngineTest {
  protected:
    FlagsTest() {
        content::RegisterArt();
        flags = engine().CreateObject("Flags")->AddComponent<Flags>();
        content::SetFlagSprites(*flags);
    }
    // Entry i of kFieldNames names the member that entry i of Fields() points to, so the two
    // tables must keep the same order. An unknown name records a failure as well as returning
    // null, so a misspelt row cannot pass unnoticed.
    const engine::Sprite* Field(const std::string& name) {
        for (int i = 0; i < Flags::kFieldCount; ++i)
            if (name == Flags::kFieldNames[i]) return flags->*(flags->Fields()[i]);
        ADD_FAILURE() << "no field " << name;
        return nullptr;
    }
    Flags* flags = nullptr;
};

TEST_F(FlagsTest, EveryFieldHasItsOwnPicture) {
    std::set<const engine::Sprite*> seen;
    for (int i = 0; i < Flags::kFieldCount; ++i) {
        SCOPED_TRACE(Flags::kFieldNames[i]);
        const engine::Sprite* s = flags->*(flags->Fields()[i]);
        ASSERT_NE(s, nullptr);
        // The second member is false when the pointer was already in the set.
        EXPECT_TRUE(seen.insert(s).second);
    }
    EXPECT_EQ(log.CountErrors(), 0) << log.All();
}

TEST_F(FlagsTest, CodesAreMatchedLowerCasedAndExactly) {
    const struct {
        const char* code;
        const char* field;
    } rows[] = {
        {"PL-PL", "plFlag"},   {"pl-PL", "plFlag"},       {"pl-pl", "plFlag"},
        {"pl", "plFlag"},      {"zh-CN", "zhFlag"},       {"zh-cn", "zhFlag"},
        {"ja-JP", "jaFlag"},   {"ja", "unknownFlag"},     {"zh", "unknownFlag"},
        {"it", "unknownFlag"}, {"nl", "unknownFlag"},     {"en-gb", "enFlag"},
        {"en", "enFlag"},      {"en-us", "enUsFlag"},     {"en-ca", "caFlag"},
        {"moh-ca", "caFlag"},  {"gsw-fr", "frFlag"},      {"de-at", "deAtFlag"},
        {"de-ch", "chFlag"},   {"ms-my", "msMyFlag"},     {"es", "esFlag"},
        {"es-mx", "esMxFlag"}, {"es-ar", "arFlag"},       {"he-il", "ilFlag"},
        {"te-in", "inFlag"},   {"sv-se", "seFlag"},       {"pt-br", "ptBrFlag"},
        {"tt-ru", "ruFlag"},   {" pl-pl", "unknownFlag"}, {"pl-pl ", "unknownFlag"},
        {"", "unknownFlag"},   {"Polish", "unknownFlag"}, {"pl_PL", "unknownFlag"},
        {"pt", "unknownFlag"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string("\"") + row.code + "\"");
        EXPECT_EQ(flags->GetFlagSprite(row.code), Field(row.field));
    }
}

}  // namespace
