/*
 * Finds the flag picture for a culture code. GetFlagSprite lower-cases the code and looks it up in
 * a table that names a member of Flags, then reads that member from its own object. A second,
 * ordered list of the same members, paired with their names, lets other code walk through the
 * pictures by index.
 */
#include "localization/Flags.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <unordered_map>

namespace {
using Field = const engine::Sprite* Flags::*;

// Maps codes to members rather than to sprites, so one table serves every Flags object and sees
// pictures assigned later. Keys must be written in lower case, or the lookup cannot reach them.
// The views point at string literals, which live as long as the program.
const std::unordered_map<std::string_view, Field>& CodeTable() {
    static const std::unordered_map<std::string_view, Field> table{
        {"es-ar", &Flags::arFlag},   {"fr-be", &Flags::beFlag},   {"nl-be", &Flags::beFlag},
        {"en-ca", &Flags::caFlag},   {"fr-ca", &Flags::caFlag},   {"iu-ca", &Flags::caFlag},
        {"moh-ca", &Flags::caFlag},  {"de-ch", &Flags::chFlag},   {"fr-ch", &Flags::chFlag},
        {"it-ch", &Flags::chFlag},   {"es-cl", &Flags::clFlag},   {"cs-cz", &Flags::csFlag},
        {"de", &Flags::deFlag},      {"de-de", &Flags::deFlag},   {"de-at", &Flags::deAtFlag},
        {"en", &Flags::enFlag},      {"en-gb", &Flags::enFlag},   {"en-au", &Flags::enAuFlag},
        {"ms-my", &Flags::msMyFlag}, {"en-us", &Flags::enUsFlag}, {"es-mx", &Flags::esMxFlag},
        {"fr", &Flags::frFlag},      {"fr-fr", &Flags::frFlag},   {"br-fr", &Flags::frFlag},
        {"co-fr", &Flags::frFlag},   {"gsw-fr", &Flags::frFlag},  {"oc-fr", &Flags::frFlag},
        {"hu", &Flags::huFlag},      {"hu-hu", &Flags::huFlag},   {"id-id", &Flags::idFlag},
        {"he-il", &Flags::ilFlag},   {"ta-in", &Flags::inFlag},   {"te-in", &Flags::inFlag},
        {"it-it", &Flags::itFlag},   {"ja-jp", &Flags::jaFlag},   {"ko-kr", &Flags::koFlag},
        {"nl-nl", &Flags::nlFlag},   {"pl", &Flags::plFlag},      {"pl-pl", &Flags::plFlag},
        {"pt-br", &Flags::ptBrFlag}, {"ru", &Flags::ruFlag},      {"ru-ru", &Flags::ruFlag},
        {"tt-ru", &Flags::ruFlag},   {"sv-se", &Flags::seFlag},   {"tr-tr", &Flags::trFlag},
        {"zh-cn", &Flags::zhFlag},   {"es", &Flags::esFlag},      {"es-es", &Flags::esFlag},
    };
    return table;
}

// Index i here and in kFieldNames must mean the same member: entry 7 is deFlag in both. Too few
// entries would still compile and leave null member pointers at the end.
constexpr Field kFields[Flags::kFieldCount] = {
    &Flags::unknownFlag, &Flags::arFlag,   &Flags::beFlag,   &Flags::caFlag,   &Flags::chFlag,
    &Flags::clFlag,      &Flags::csFlag,   &Flags::deFlag,   &Flags::deAtFlag, &Flags::enFlag,
    &Flags::enAuFlag,    &Flags::msMyFlag, &Flags::enUsFlag, &Flags::esMxFlag, &Flags::frFlag,
    &Flags::huFlag,      &Flags::idFlag,   &Flags::ilFlag,   &Flags::inFlag,   &Flags::itFlag,
    &Flags::jaFlag,      &Flags::koFlag,   &Flags::nlFlag,   &Flags::plFlag,   &Flags::ptBrFlag,
    &Flags::ruFlag,      &Flags::seFlag,   &Flags::trFlag,   &Flags::zhFlag,   &Flags::esFlag,
};
}  // namespace

const char* const Flags::kFieldNames[Flags::kFieldCount] = {
    "unknownFlag", "arFlag", "beFlag",   "caFlag",   "chFlag",   "clFlag",   "csFlag", "deFlag",
    "deAtFlag",    "enFlag", "enAuFlag", "msMyFlag", "enUsFlag", "esMxFlag", "frFlag", "huFlag",
    "idFlag",      "ilFlag", "inFlag",   "itFlag",   "jaFlag",   "koFlag",   "nlFlag", "plFlag",
    "ptBrFlag",    "ruFlag", "seFlag",   "trFlag",   "zhFlag",   "esFlag",
};

const engine::Sprite* Flags::*const* Flags::Fields() const {
    return kFields;
}

const engine::Sprite* Flags::GetFlagSprite(const std::string& culture) const {
    std::string code = culture;
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which a
    // plain char can hold for non-ASCII bytes.
    std::transform(code.begin(), code.end(), code.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    auto it = CodeTable().find(code);
    // "PL-pl" becomes "pl-pl" and gives plFlag, while "en-nz" is not listed and gives unknownFlag.
    // A listed code whose picture was never set returns null, not unknownFlag.
    return it == CodeTable().end() ? unknownFlag : this->*(it->second);
}
