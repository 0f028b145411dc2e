#pragma once
// The nickname and age screen: a typed or random nickname, an age picked on a
// strip of labels. Saving stores the nickname, tells the scores service when
// the player already has an account there, and returns to the menu.
#include <string>
#include <vector>

#include "engine/engine.h"
#include "scores/NickRule.h"

class LoadingScene;

class GM_SetNick : public engine::Behaviour<GM_SetNick> {
  public:
    static constexpr int kMaxNickLength = int(records::kGameNickMaxCodePoints);  // code points

    engine::Ref<LoadingScene> loadingScene;
    engine::Ref<engine::AudioSource> sudLock;
    engine::Ref<engine::AudioSource> sudClick;
    engine::Ref<engine::InputField> nickInput;
    engine::Ref<engine::Object> saveButt;
    engine::Ref<engine::Object> cancelButt;
    std::vector<engine::Ref<engine::Label>> ageTextList;
    engine::Ref<engine::ScrollRect> ageScroll;
    // Designer-set, optional: says why a nickname was refused (in red) until
    // the name changes, then shows its own text again (the screen's title).
    engine::Ref<engine::Label> refusalLab;

    GM_SetNick();
    void Start() override;
    void Update() override;

    void SaveNickAndBack();
    void BackToMenu();
    void SetRandomNick();
    void SetUserAge(int age);
    void RefreshAgeList();
    void SudClick();

    // What a nickname may hold: letters of the game's five languages, digits,
    // spaces and "-_.".
    static bool IsNickChar(char32_t c);
    // The translation key of what the player is told when a nickname is refused.
    static const char* RefusalKey(records::NickVerdict verdict);
    const std::vector<std::string>& names() const { return namesList; }
    // Where the strip was asked to scroll by the age alone (may lie beyond 1).
    float agePosition() const { return ageScrollTarget; }
    bool canLeaveWithoutSaving() const { return !cancelButt || cancelButt->activeSelf(); }

  private:
    void SudLock();
    void Play(engine::AudioSource* s);

    bool canPlaySound = true;
    std::vector<std::string> namesList;
    float ageScrollTarget = 0;
    bool refusalShown_ = false;
    std::string refused_;    // the text the shown refusal is about
    std::string labelText_;  // what refusalLab showed before
    engine::Color labelColor_;
};
