#pragma once
// The UI's event pass: taps on buttons, drags and wheel on scroll views, focus
// and typing in text fields. Runs at the start of every frame.
#include "engine/ref.h"
#include "engine/ui.h"

namespace engine {

class Engine;

class UiSystem {
  public:
    void Handle(Engine& e);
    // Gives the typing focus to a field (null: to none), as a tap on it would.
    void FocusField(InputField* field);
    // The button the pointer clicked in this frame, if any.
    Button* clicked() const { return clicked_.get(); }

  private:
    Object* HitTest(Engine& e, Vec2 screen) const;
    Ref<Button> pressed_;
    Ref<ScrollRect> dragging_;
    Ref<InputField> focused_;
    Ref<Button> clicked_;
    Vec2 downAt_;
    bool pressActive_ = false;
};

// Removes the last UTF-8 code point of s.
void PopCodePoint(std::string& s);
size_t CountCodePoints(const std::string& s);
std::string CutToCodePoints(const std::string& s, size_t n);

}  // namespace engine
