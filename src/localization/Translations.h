#pragma once
// The built-in translation table and its lookup in the stored language.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/engine.h"

class Translations {
  public:
    struct Translation {
        std::string EN, PL, ZH, JA, DE;
    };
    // The row's text in the current language, as stored (even when empty); a
    // key that is not in the table comes back framed by number signs.
    static std::string GetTranslationByKey(const std::string& key);
    // The whole table, in its order, for checks and the diagnostics scene.
    static const std::vector<std::pair<std::string, Translation>>& Rows();

  private:
    static const std::map<std::string, Translation>& Tran();
};

// Shows a row of the table in the label of its own object when its scene starts.
class TranslationLabel : public engine::Behaviour<TranslationLabel> {
  public:
    std::string TranslationKey;
    void Start() override;
};
