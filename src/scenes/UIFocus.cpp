/*
 * Moves a focus frame among the usable buttons under root and runs the focused button's action
 * from the keyboard. Update drives it: it first drops a vanished button and follows the mouse or a
 * text field, then handles back, movement and Enter or Space in that order. The candidates are
 * collected afresh for each move, so buttons that come and go need no registration.
 */
#include "scenes/UIFocus.h"

#include <algorithm>
#include <cmath>

#include "effects/ScreenShape.h"
#include "scenes/LoadingScene.h"

namespace {

engine::Vec2 CentreOf(const engine::Button* b) {
    auto* rt = b->gameObject().GetComponent<engine::RectTransform>();
    if (!rt) return {};
    engine::Rect r = engine::ScreenRectOf(*rt);
    return {r.x + r.w * 0.5f, r.y + r.h * 0.5f};
}

}  // namespace

// Gives reading order, top row first and left to right. Middles at heights 500 and 470 are 30
// apart, so they share a row and x decides.
std::vector<engine::Button*> UIFocus::Candidates() const {
    std::vector<engine::Button*> out;
    if (!root || !root->activeInHierarchy()) return out;
    for (engine::Button* b : root->GetComponentsInChildren<engine::Button>())
        if (b->enabled() && b->interactable && b->gameObject().activeInHierarchy() &&
            b->gameObject().GetComponent<engine::RectTransform>())
            out.push_back(b);
    // Buttons whose middles are close in height count as one row.
    std::stable_sort(out.begin(), out.end(), [](engine::Button* a, engine::Button* b) {
        engine::Vec2 pa = CentreOf(a), pb = CentreOf(b);
        if (std::fabs(pa.y - pb.y) > 40.f) return pa.y > pb.y;
        return pa.x < pb.x;
    });
    return out;
}

void UIFocus::Focus(engine::Button* b) {
    current = b;
    if (!frame) return;
    if (!b) {
        frame->SetActive(false);
        return;
    }
    // As a child of the button the frame moves and disappears with it.
    frame->SetParent(&b->gameObject(), false);
    if (auto* rt = frame->GetComponent<engine::RectTransform>()) {
        rt->Stretch();
        // On a stretched rectangle this is the excess over the parent, so a margin of 6 needs 12:
        // 6 on each side.
        rt->sizeDelta = {frameMargin * 2, frameMargin * 2};
        rt->Layout();
    }
    frame->SetActive(true);
    for (engine::Object* o = b->gameObject().parent(); o; o = o->parent()) {
        if (auto* scroll = o->GetComponent<engine::ScrollRect>()) {
            if (auto* rt = b->gameObject().GetComponent<engine::RectTransform>())
                scroll->ScrollIntoView(*rt);
            // Only the nearest enclosing scroll view is moved.
            break;
        }
    }
}

bool UIFocus::IsCandidate(engine::Button* b) const {
    std::vector<engine::Button*> all = Candidates();
    return std::find(all.begin(), all.end(), b) != all.end();
}

void UIFocus::FollowPlayer(bool typingStarted) {
    if (!current) return;  // the mark has not shown: the player uses the mouse
    engine::Button* to = engine().clickedButton();
    if (typingStarted) {
        // A field that has just taken the typing overrides a clicked button; the mark goes to the
        // button on the field's own object.
        for (auto& f : fields)
            if (f && f->focused()) to = f->gameObject().GetComponent<engine::Button>();
    }
    if (to && to != current.get() && IsCandidate(to)) Focus(to);
}

bool UIFocus::Typing() const {
    for (auto& f : fields)
        if (f && f->focused()) return true;
    return false;
}

void UIFocus::Step(int step) {
    std::vector<engine::Button*> all = Candidates();
    if (all.empty()) return Focus(nullptr);
    auto it = std::find(all.begin(), all.end(), current.get());
    int n = int(all.size());
    // A lost focus starts just outside the list, so a step forward lands on the first button and a
    // step back on the last.
    int i = it == all.end() ? (step > 0 ? -1 : n) : int(it - all.begin());
    // The remainder of a negative number is negative in C++, hence the added n: with five buttons,
    // back from 0 gives -1, then 4.
    i = ((i + step) % n + n) % n;
    Focus(all[size_t(i)]);
}

void UIFocus::Move(int dx, int dy) {
    std::vector<engine::Button*> all = Candidates();
    if (all.empty()) return Focus(nullptr);
    if (!current || std::find(all.begin(), all.end(), current.get()) == all.end())
        return Focus(all.front());
    engine::Vec2 from = CentreOf(current.get());
    engine::Vec2 dir{float(dx), float(dy)};
    float len = dir.Length();
    // dx and dy must not both be 0, or this divides by zero; Update checks that before calling.
    dir = dir * (1.f / len);
    engine::Button* best = nullptr;
    float bestScore = 0;
    for (engine::Button* b : all) {
        if (b == current.get()) continue;
        engine::Vec2 d = CentreOf(b) - from;
        float along = d.x * dir.x + d.y * dir.y;
        // Drops what lies behind or level with the current button.
        if (along <= 1.f) continue;
        float across = std::fabs(d.x * dir.y - d.y * dir.x);
        // Straight ahead beats near but off to the side.
        float score = along + across * 2.5f;
        // The lowest score wins: 200 straight ahead scores 200 and beats 100 ahead but 60 aside,
        // which scores 250.
        if (!best || score < bestScore) {
            best = b;
            bestScore = score;
        }
    }
    if (best) Focus(best);
}

void UIFocus::Update() {
    // The focused button may have gone (a panel closed).
    if (current && !current->gameObject().activeInHierarchy()) Focus(nullptr);
    // Kept because the field may already have let go when Enter is looked at below.
    bool wasTyping = typing;
    typing = Typing();
    FollowPlayer(typing && !wasTyping);
    // A scene change is under way, so no key may start another action.
    if (loading && loading->closing()) return;
    // Nothing under the turn-your-screen card takes a key, as it takes no tap.
    if (auto* turn = engine().FindComponent<TurnScreenCard>("TurnScreenCanvas"); turn && turn->up())
        return;
    const engine::InputState& in = engine().inputState();
    if (in.backDown && onBack) {
        // Run from a copy, so the handler may replace onBack or end the scene while it runs.
        auto back = onBack;
        back();
        return;
    }
    if (in.focusStep != 0 || in.arrowX != 0 || in.arrowY != 0) {
        if (typing) engine().FocusInputField(nullptr);  // the keys leave the field
        typing = false;
        if (in.focusStep != 0) Step(in.focusStep > 0 ? 1 : -1);
        if (in.arrowX != 0 || in.arrowY != 0) Move(in.arrowX, in.arrowY);
    }
    // Enter in a text field ends the typing (the field lets go of it this
    // frame) and is the screen's own Enter, whatever button has the focus.
    if (in.enterDown && (wasTyping || !current)) {
        if (onEnter) {
            auto enter = onEnter;
            enter();
        }
        // Returns even without a handler, so the same Enter does not also press the focused
        // button.
        return;
    }
    if (!typing && (in.enterDown || in.spaceDown) && current && current->onClick) {
        auto action = current->onClick;  // the action may end the scene
        action();
    }
}
