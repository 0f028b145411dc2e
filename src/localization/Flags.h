#pragma once
// Culture codes of score records ("pl", "en-us") to the flag shown beside a
// score. Codes are compared lower-cased and exactly: no trimming, and no
// falling back from a code with a region to its bare language.
#include <string>

#include "engine/engine.h"

class Flags : public engine::Behaviour<Flags> {
  public:
    const engine::Sprite* unknownFlag = nullptr;
    const engine::Sprite* arFlag = nullptr;
    const engine::Sprite* beFlag = nullptr;
    const engine::Sprite* caFlag = nullptr;
    const engine::Sprite* chFlag = nullptr;
    const engine::Sprite* clFlag = nullptr;
    const engine::Sprite* csFlag = nullptr;
    const engine::Sprite* deFlag = nullptr;
    const engine::Sprite* deAtFlag = nullptr;
    const engine::Sprite* enFlag = nullptr;
    const engine::Sprite* enAuFlag = nullptr;
    const engine::Sprite* msMyFlag = nullptr;
    const engine::Sprite* enUsFlag = nullptr;
    const engine::Sprite* esMxFlag = nullptr;
    const engine::Sprite* frFlag = nullptr;
    const engine::Sprite* huFlag = nullptr;
    const engine::Sprite* idFlag = nullptr;
    const engine::Sprite* ilFlag = nullptr;
    const engine::Sprite* inFlag = nullptr;
    const engine::Sprite* itFlag = nullptr;
    const engine::Sprite* jaFlag = nullptr;
    const engine::Sprite* koFlag = nullptr;
    const engine::Sprite* nlFlag = nullptr;
    const engine::Sprite* plFlag = nullptr;
    const engine::Sprite* ptBrFlag = nullptr;
    const engine::Sprite* ruFlag = nullptr;
    const engine::Sprite* seFlag = nullptr;
    const engine::Sprite* trFlag = nullptr;
    const engine::Sprite* zhFlag = nullptr;
    const engine::Sprite* esFlag = nullptr;

    const engine::Sprite* GetFlagSprite(const std::string& culture) const;

    // The picture fields in declaration order, by name, for the scene and tests.
    static constexpr int kFieldCount = 30;
    static const char* const kFieldNames[kFieldCount];
    const engine::Sprite* Flags::*const* Fields() const;
};
