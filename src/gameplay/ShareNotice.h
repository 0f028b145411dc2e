#pragma once
// A short line over the game telling what became of a shared screenshot.
#include <string>

#include "engine/engine.h"

class ShareNotice : public engine::Behaviour<ShareNotice> {
  public:
    engine::Ref<engine::Label> label;     // designer-set
    engine::Ref<engine::Image> backdrop;  // designer-set, optional: behind the text
    engine::Ref<engine::Object>
        box;  // designer-set: shown while a notice runs (else the label's object)
    float showSeconds = 4;
    float fadeSeconds = 0.5f;

    enum class Kind { Saved, Failed };
    // The notice's words in a language ("EN", "PL", "ZH", "JA", "DE"; else English).
    static std::string Text(Kind kind, const std::string& language);

    void Show(const std::string& text);
    // Out of the picture while a screenshot is taken: the last notice names a
    // folder of the player's. Back after it if it still runs.
    void HideForCapture();
    void EndCapture();
    void Update() override;
    const std::string& text() const { return text_; }
    bool showing() const { return left_ > 0; }

  private:
    engine::Object* Box() const;
    void Fade(float a);
    std::string text_;
    float left_ = 0;
    bool hiddenForCapture_ = false;
};
