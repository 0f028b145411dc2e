#pragma once
// Keyboard use of a screen: Tab (Shift+Tab) and the arrow keys move a visible
// focus between the buttons under `root`; Enter or Space presses the focused
// one; Escape calls onBack; Enter with no button focused calls onEnter.
//
// Nothing is focused until the first Tab or arrow, so a mouse player never
// sees the mark. Once it shows, it follows the player: to a button clicked
// with the mouse, and to a field that takes the typing. A button inside a
// scroll view is scrolled into sight when it takes the focus. Keys do nothing
// while the curtain is closing, and Space is typed text while a text field has
// focus.
#include <functional>
#include <vector>

#include "engine/engine.h"

class LoadingScene;

class UIFocus : public engine::Behaviour<UIFocus> {
  public:
    engine::Ref<engine::Object> root;
    engine::Ref<engine::Object> frame;  // the focus mark, put around the focused button
    engine::Ref<LoadingScene> loading;
    std::vector<engine::Ref<engine::InputField>> fields;
    std::function<void()> onBack;
    std::function<void()> onEnter;
    float frameMargin = 14;  // layout units around the button

    void Update() override;

    engine::Button* focused() const { return current.get(); }
    void Focus(engine::Button* b);
    // The buttons that can take the focus, in reading order (top to bottom, then left to right).
    std::vector<engine::Button*> Candidates() const;

  private:
    bool IsCandidate(engine::Button* b) const;
    void FollowPlayer(bool typingStarted);
    void Step(int step);
    void Move(int dx, int dy);
    bool Typing() const;
    engine::Ref<engine::Button> current;
    bool typing = false;  // a field had the typing focus at the last update
};
