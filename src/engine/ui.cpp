/*
 * Turns anchored rectangles into world and screen positions, edits UTF-8 text, and routes one
 * frame's input to widgets. Canvas::Fit gives the root its size, RectTransform::size derives
 * descendants' sizes from it, and Layout turns anchors into local positions. ScreenRectOf projects
 * the result to pixels, which hit testing and scrolling rely on, so Fit and Layout must have run
 * before those rectangles are current. UiSystem::Handle keeps the pressed button, the dragged
 * scroll view and the focused field between frames, and changes the widgets through their own
 * methods and fields.
 */
#include "engine/ui.h"

#include <cmath>

#include "engine/engine.h"
#include "engine/ui_system.h"

namespace engine {

// ---- canvas and rectangles -----------------------------------------------------

void Canvas::Fit() {
    Camera* cam = camera ? camera.get() : engine().mainCamera();
    float W = 1280, H = 720;
    if (engine().platform().renderer) {
        // A size of at least 1 keeps the logarithms and divisions below finite when the renderer
        // reports zero.
        W = float(std::max(1, engine().renderer().width()));
        H = float(std::max(1, engine().renderer().height()));
    }
    float lw = std::log(W / referenceResolution.x), lh = std::log(H / referenceResolution.y);
    // Pixels per layout unit, blended in log space so that doubling and halving weigh the same.
    // With a 1280x720 reference, a 2560x720 screen and match 0.5, s is about 1.41 and the layout
    // about 1810x509; with expand, s is 1 and the layout 2560x720.
    float s = expand ? std::exp(std::min(lw, lh)) : std::exp(lw + (lh - lw) * Clamp01(match));
    layoutSize_ = {W / s, H / s};
    float ortho = cam ? cam->orthographicSize : 5.f;
    // The camera shows 2 * ortho world units over H pixels, so this is world units per pixel times
    // pixels per layout unit. With ortho 5, H 1080 and s 1.5 it gives about 0.0139.
    worldPerUnit_ = 2.f * ortho / H * s;
    Vec3 cp = cam ? cam->gameObject().position() : Vec3{};
    Object& o = gameObject();
    o.setRotation(0);
    o.setLocalScale({worldPerUnit_, worldPerUnit_, 1});
    o.setPosition({cp.x, cp.y, 0});
    if (auto* rt = o.GetComponent<RectTransform>()) {
        // A root has no parent rectangle, so size() returns sizeDelta as it stands; this is where
        // the layout size enters the tree.
        rt->anchorMin = rt->anchorMax = rt->pivot = {0.5f, 0.5f};
        rt->anchoredPosition = {};
        rt->sizeDelta = layoutSize_;
    }
}

void Canvas::OnAttach() {
    engine().Register(this);
}
void Canvas::OnDetach() {
    engine().Unregister(this);
}

void ModalLayer::OnAttach() {
    engine().Register(this);
}
void ModalLayer::OnDetach() {
    engine().Unregister(this);
}

// Listening for position writes lets code move the object directly while anchoredPosition follows
// through OnLocalPositionWritten.
void RectTransform::OnAttach() {
    gameObject().SetPositionListener(this);
}
void RectTransform::OnDetach() {
    gameObject().SetPositionListener(nullptr);
}

Rect RectTransform::ParentRect() const {
    Object* p = gameObject().parent();
    if (!p) return {};
    if (auto* prt = p->GetComponent<RectTransform>()) return prt->rect();
    return {};
}

// Recurses up to the topmost rectangle. The anchors take a share of the parent and sizeDelta adds
// to it: under a 1280 wide parent, anchors 0 to 1 with sizeDelta -40 give 1240. Equal anchors make
// sizeDelta the size itself.
Vec2 RectTransform::size() const {
    Object* p = gameObject().parent();
    RectTransform* prt = p ? p->GetComponent<RectTransform>() : nullptr;
    if (!prt) return sizeDelta;
    Vec2 ps = prt->size();
    return {ps.x * (anchorMax.x - anchorMin.x) + sizeDelta.x,
            ps.y * (anchorMax.y - anchorMin.y) + sizeDelta.y};
}

Rect RectTransform::rect() const {
    Vec2 s = size();
    return {-pivot.x * s.x, -pivot.y * s.y, s.x, s.y};
}

// The point, in the parent's pivot-relative space, from which anchoredPosition is measured. A 1280
// wide parent with a centred pivot starts at x -640, so both anchors at x 1 put the reference at
// 640.
Vec2 RectTransform::AnchorReference(const Rect& pr) const {
    Vec2 mn{pr.x + anchorMin.x * pr.w, pr.y + anchorMin.y * pr.h};
    Vec2 mx{pr.x + anchorMax.x * pr.w, pr.y + anchorMax.y * pr.h};
    return {mn.x + (mx.x - mn.x) * pivot.x, mn.y + (mx.y - mn.y) * pivot.y};
}

// Depends on the parent's size and pivot but not its position, so parents and children can be laid
// out in either order. Without a parent rectangle the object stays where it is.
void RectTransform::Layout() {
    Object* p = gameObject().parent();
    if (!p || !p->GetComponent<RectTransform>()) return;
    Vec2 ref = AnchorReference(ParentRect());
    Vec3 lp = gameObject().localPosition();
    // The write below notifies this component; the flag stops it from deriving anchoredPosition
    // back from the value just computed and picking up rounding.
    writing_ = true;
    gameObject().setLocalPosition({ref.x + anchoredPosition.x, ref.y + anchoredPosition.y, lp.z});
    writing_ = false;
}

// The inverse of Layout: a position set from outside becomes an anchoredPosition, so the next
// Layout reproduces it instead of undoing it.
void RectTransform::OnLocalPositionWritten() {
    if (writing_) return;
    Object* p = gameObject().parent();
    if (!p || !p->GetComponent<RectTransform>()) return;
    Vec2 ref = AnchorReference(ParentRect());
    Vec3 lp = gameObject().localPosition();
    anchoredPosition = {lp.x - ref.x, lp.y - ref.y};
}

void RectTransform::SetLocalPosition(Vec2 p) {
    gameObject().setLocalPosition({p.x, p.y, gameObject().localPosition().z});
}

// Moves the upper right corner and leaves offsetMin alone, because the pivot's share of the growth
// goes into the position. With size 100, position 0 and pivot 0.5, raising the maximum from 50 to
// 70 gives size 120 and position 10, and the minimum stays at -50.
void RectTransform::setOffsetMax(Vec2 v) {
    Vec2 offset = v - (anchoredPosition + Vec2::Scale(sizeDelta, Vec2{1, 1} - pivot));
    sizeDelta += offset;
    anchoredPosition += Vec2::Scale(offset, pivot);
}

// The mirror case: raising the minimum shrinks the size, and the position takes the share beyond
// the pivot so that offsetMax holds. From the same start, -50 to -30 gives size 80 and position
// 10.
void RectTransform::setOffsetMin(Vec2 v) {
    Vec2 offset = v - (anchoredPosition - Vec2::Scale(sizeDelta, pivot));
    sizeDelta -= offset;
    anchoredPosition += Vec2::Scale(offset, Vec2{1, 1} - pivot);
}

void RectTransform::Stretch() {
    anchorMin = {0, 0};
    anchorMax = {1, 1};
    sizeDelta = {};
    anchoredPosition = {};
}

// Projects two opposite corners, which is enough while the rectangle is not rotated. Without a
// main camera the result is in world units, not pixels.
Rect ScreenRectOf(const RectTransform& rt) {
    Camera* cam = rt.engine().mainCamera();
    Rect r = rt.rect();
    Vec3 a = rt.gameObject().TransformPoint({r.x, r.y, 0});
    Vec3 b = rt.gameObject().TransformPoint({r.x + r.w, r.y + r.h, 0});
    if (!cam) return {a.x, a.y, b.x - a.x, b.y - a.y};
    Vec2 sa = cam->WorldToScreenPoint(a), sb = cam->WorldToScreenPoint(b);
    return {std::min(sa.x, sb.x), std::min(sa.y, sb.y), std::fabs(sb.x - sa.x),
            std::fabs(sb.y - sa.y)};
}

// ---- text field -------------------------------------------------------------------

size_t CountCodePoints(const std::string& s) {
    // Continuation bytes have the form 10xxxxxx, so counting the others counts code points: "é" is
    // C3 A9 and counts once.
    size_t n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

// Cuts just before the lead byte of code point n + 1, so a sequence is not split. For "aéb" and n
// 2 the cut falls at byte 3, leaving "aé"; a text within the limit comes back whole.
std::string CutToCodePoints(const std::string& s, size_t n) {
    size_t count = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            if (count == n) return s.substr(0, i);
            ++count;
        }
    }
    return s;
}

std::u32string DecodeUtf8(const std::string& s) {
    std::u32string out;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // The leading bits give the sequence length; 0 marks a stray continuation byte or an
        // invalid lead.
        int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + size_t(len) > s.size()) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        // Keeps the payload bits of the lead: five, four or three for lengths 2, 3 and 4. C3 A9
        // gives 3, then 3 << 6 | 0x29, which is U+00E9.
        char32_t cp = len == 1 ? c : c & (0xFF >> (len + 1));
        bool ok = true;
        for (int k = 1; k < len; ++k) {
            unsigned char cc = static_cast<unsigned char>(s[i + size_t(k)]);
            if ((cc & 0xC0) != 0x80) ok = false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Skips one byte rather than the claimed length, so good text after a broken lead
        // survives: E2 41 42 decodes to U+FFFD, A, B.
        if (!ok) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += size_t(len);
    }
    return out;
}

// Picks the shortest form by range and spreads the bits six to a continuation byte: U+00E9 becomes
// C3 A9.
std::string EncodeUtf8(char32_t c) {
    std::string o;
    if (c < 0x80) {
        o += char(c);
    } else if (c < 0x800) {
        o += char(0xC0 | (c >> 6));
        o += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        o += char(0xE0 | (c >> 12));
        o += char(0x80 | ((c >> 6) & 0x3F));
        o += char(0x80 | (c & 0x3F));
    } else {
        o += char(0xF0 | (c >> 18));
        o += char(0x80 | ((c >> 12) & 0x3F));
        o += char(0x80 | ((c >> 6) & 0x3F));
        o += char(0x80 | (c & 0x3F));
    }
    return o;
}

// Drops continuation bytes from the end until a lead byte has gone too. An empty string is left
// alone.
void PopCodePoint(std::string& s) {
    while (!s.empty()) {
        unsigned char c = static_cast<unsigned char>(s.back());
        s.pop_back();
        if ((c & 0xC0) != 0x80) break;
    }
}

void InputField::SetText(std::string t) {
    text_ = characterLimit > 0 ? CutToCodePoints(t, size_t(characterLimit)) : std::move(t);
    Refresh();
}

// Returning early on no change keeps text input starts and stops paired. onEndEdit is not called
// here; UiSystem does that after taking focus away.
void InputField::Focus(bool f) {
    if (focused_ == f) return;
    focused_ = f;
    composition_.clear();
    if (f)
        engine().input().StartTextInput();
    else
        engine().input().StopTextInput();
    Refresh();
}

void InputField::OnDetach() {
    // The owner and platform input are checked first because a field can be detached when either
    // is absent.
    if (focused_ && owner() && engine().platform().input) engine().input().StopTextInput();
    focused_ = false;
}

void InputField::LateUpdate() {
    // Unscaled time keeps the caret blinking while timeScale is 0.
    caretTimer_ += unscaledDeltaTime();
    Refresh();
}

void InputField::Refresh() {
    // On for the first half of each second: a timer of 1.3 shows the caret, 1.7 hides it.
    bool caret = focused_ && std::fmod(caretTimer_, 1.f) < 0.5f;
    if (textLabel) textLabel->text = text_ + composition_ + (caret ? "|" : "");
    if (placeholder)
        placeholder->gameObject().SetActive(text_.empty() && composition_.empty() && !focused_);
}

// ---- scroll view --------------------------------------------------------------------

Vec2 ScrollRect::Range() const {
    // The overhang of the content on each axis: 1000 high in a view of 400 can move 600. Content
    // that fits gives 0.
    auto* view = gameObject().GetComponent<RectTransform>();
    if (!content || !view) return {};
    Vec2 cs = content->size(), vs = view->size();
    return {std::max(0.f, cs.x - vs.x), std::max(0.f, cs.y - vs.y)};
}

// The content's x runs from -Range().x to 0 and its y from 0 to Range().y. With a range of 600, y
// 150 reads as 0.75. An axis that cannot move reports left or top, which also avoids dividing by
// zero.
Vec2 ScrollRect::normalizedPosition() const {
    if (!content) return {};
    Vec2 r = Range(), p = content->anchoredPosition;
    return {r.x > 0 ? -p.x / r.x : 0.f, r.y > 0 ? 1.f - p.y / r.y : 1.f};
}

void ScrollRect::setNormalizedPosition(Vec2 n) {
    if (!content) return;
    Vec2 r = Range();
    n = {Clamp01(n.x), Clamp01(n.y)};
    content->anchoredPosition = {-n.x * r.x, (1.f - n.y) * r.y};
}

void ScrollRect::setHorizontalNormalizedPosition(float x) {
    setNormalizedPosition({x, normalizedPosition().y});
}

void ScrollRect::setVerticalNormalizedPosition(float y) {
    setNormalizedPosition({normalizedPosition().x, y});
}

void ScrollRect::ScrollIntoView(const RectTransform& inside) {
    auto* view = gameObject().GetComponent<RectTransform>();
    if (!content || !view) return;
    const Rect v = ScreenRectOf(*view), r = ScreenRectOf(inside), c = ScreenRectOf(*content);
    const Vec2 size = content->size();
    if (size.x <= 0 || size.y <= 0 || c.w <= 0 || c.h <= 0) return;
    // Screen pixels per layout unit, needed because the overlaps below are measured on screen but
    // anchoredPosition is in layout units. At 2 pixels per unit, a 40 pixel overlap moves the
    // content 20.
    const float pxPerX = c.w / size.x, pxPerY = c.h / size.y;
    Vec2 p = content->anchoredPosition;
    if (horizontal) {
        if (r.x < v.x)
            p.x += (v.x - r.x) / pxPerX;
        else if (r.x + r.w > v.x + v.w)
            p.x -= (r.x + r.w - (v.x + v.w)) / pxPerX;
    }
    if (vertical) {  // screen y is up: content moves up to show what lies below
        if (r.y < v.y)
            p.y += (v.y - r.y) / pxPerY;
        else if (r.y + r.h > v.y + v.h)
            p.y -= (r.y + r.h - (v.y + v.h)) / pxPerY;
    }
    content->anchoredPosition = p;
    setNormalizedPosition(normalizedPosition());  // no further than the content reaches
}

// ---- immediate mode -----------------------------------------------------------------

void Gui::Label(Rect screenRect, const std::string& text, const GuiStyle& style) {
    labels_.push_back({screenRect, text, style});
}

// ---- event pass ---------------------------------------------------------------------

namespace {
// A button with interactable off does not count by itself, but a raycastTarget image on the same
// object still makes it a hit.
bool Interactive(Object* o) {
    if (auto* b = o->GetComponent<Button>(); b && b->enabled() && b->interactable) return true;
    if (auto* f = o->GetComponent<InputField>(); f && f->enabled()) return true;
    if (auto* s = o->GetComponent<ScrollRect>(); s && s->enabled()) return true;
    if (auto* i = o->GetComponent<Image>(); i && i->enabled() && i->raycastTarget) return true;
    return false;
}

// Starts at the object itself, so a hit on an image inside a button finds the button. Disabled
// components are passed over and the climb goes on.
template <class T>
T* InAncestors(Object* o) {
    for (; o; o = o->parent())
        if (auto* t = o->GetComponent<T>(); t && t->enabled()) return t;
    return nullptr;
}

Canvas* CanvasOf(Object* o) {
    while (o->parent()) o = o->parent();
    return o->GetComponent<Canvas>();
}
}  // namespace

Object* UiSystem::HitTest(Engine& e, Vec2 p) const {
    Object* hit = nullptr;
    int bestOrder = 0;
    // A std::function because the lambda calls itself for the children.
    std::function<void(Object*, int)> walk = [&](Object* o, int order) {
        if (!o->activeInHierarchy() || o->pendingDestroy()) return;
        auto* rt = o->GetComponent<RectTransform>();
        bool inside = rt && ScreenRectOf(*rt).Contains(p);
        // On equal order the later visit wins, so children beat parents and later siblings beat
        // earlier ones. A hit on a canvas of order 10 is not replaced by one of order 0 visited
        // afterwards.
        if (inside && Interactive(o) && (!hit || order >= bestOrder)) {
            hit = o;
            bestOrder = order;
        }
        // Scroll views clip their content: nothing outside them can be hit.
        if (rt && o->GetComponent<ScrollRect>() && !inside) return;
        for (Object* ch : o->children()) walk(ch, order);
    };
    for (Object* r : e.roots())
        if (auto* c = r->GetComponent<Canvas>()) walk(r, c->sortingOrder);
    return hit;
}

void UiSystem::FocusField(InputField* field) {
    // Focusing the field that already has focus must not end its edit.
    if (focused_.get() == field) return;
    if (InputField* old = focused_.get()) {
        old->Focus(false);
        if (old->onEndEdit) old->onEndEdit(old->text());
    }
    focused_ = field;
    if (field) field->Focus(true);
}

// The steps run in order: press, drag, button face, release, wheel, typing. A press and release in
// one frame therefore still click, and text typed in the frame of a tap reaches the newly focused
// field.
void UiSystem::Handle(Engine& e) {
    const InputState& in = e.inputState();
    clicked_ = nullptr;
    if (in.pointerDown) {
        Object* hit = HitTest(e, in.pointerPosition);
        e.pointerOnUi_ = hit != nullptr;
        downAt_ = in.pointerPosition;
        pressed_ = nullptr;
        dragging_ = nullptr;
        pressActive_ = false;
        InputField* field = nullptr;
        if (hit) {
            if (auto* b = InAncestors<Button>(hit); b && b->interactable) {
                pressed_ = b;
                pressActive_ = true;
                b->pressed_ = true;
            }
            // One press can hold both a button and the scroll view around it; the distance moved
            // later decides between tap and drag.
            if (auto* s = InAncestors<ScrollRect>(hit); s && s->content) {
                dragging_ = s;
                // Drags are measured from these starting values, not added up per frame, so
                // content held at its limit lines up with the pointer again when it returns.
                s->dragStartPointer = in.pointerPosition;
                s->dragStartContent = s->content->anchoredPosition;
            }
            field = InAncestors<InputField>(hit);
        }
        // A press outside the focused field, even on no widget at all, ends its edit.
        if (focused_ && focused_.get() != field) {
            focused_->Focus(false);
            if (focused_->onEndEdit) focused_->onEndEdit(focused_->text());
            focused_ = nullptr;
        }
        if (field && !field->focused()) {
            field->Focus(true);
            focused_ = field;
        }
    }
    if (dragging_ && (in.pointerHeld || in.pointerUp)) {
        ScrollRect* s = dragging_.get();
        Vec2 delta = in.pointerPosition - s->dragStartPointer;
        // Beyond 8 pixels the button is let go for good; moving back does not restore the click.
        if (delta.Length() > 8.f && pressed_) {  // a drag is not a tap
            pressed_->pressed_ = false;
            pressed_ = nullptr;
        }
        Canvas* canvas = CanvasOf(&s->gameObject());
        // Converts pixels to layout units: with a layout height of 720 on a 1080 pixel screen, a
        // 30 pixel drag moves the content 20 units.
        float pxToLayout = canvas && e.renderer().height() > 0
                               ? canvas->layoutSize().y / e.renderer().height()
                               : 1.f;
        Vec2 target = s->dragStartContent + delta * pxToLayout;
        Vec2 r = s->Range();
        Vec2 cur = s->content->anchoredPosition;
        if (s->horizontal) cur.x = Clamp(target.x, -r.x, 0);
        if (s->vertical) cur.y = Clamp(target.y, 0, r.y);
        s->content->anchoredPosition = cur;
    }
    if (Button* b = pressed_.get(); b && pressActive_ && in.pointerHeld && !in.pointerUp) {
        // The face shows whether letting go here would press the button.
        auto* rt = b->gameObject().GetComponent<RectTransform>();
        b->pressed_ = rt && ScreenRectOf(*rt).Contains(in.pointerPosition);
    }
    if (in.pointerUp) {
        if (Button* b = pressed_.get()) {
            b->pressed_ = false;
            auto* rt = b->gameObject().GetComponent<RectTransform>();
            if (pressActive_ && rt && ScreenRectOf(*rt).Contains(in.pointerPosition) &&
                b->onClick) {
                // Set before the action runs, so the action itself can already see which button
                // was clicked.
                clicked_ = b;
                auto action = b->onClick;  // the action may destroy the button
                action();
            }
        }
        pressed_ = nullptr;
        dragging_ = nullptr;
        pressActive_ = false;
    }
    // The wheel acts on what lies under the pointer, without a press or focus. Vertical scrolling
    // takes it when both axes are on; one positive step of 60 takes y from 120 to 60, towards the
    // top.
    if (in.wheel != 0) {
        if (Object* hit = HitTest(e, in.pointerPosition)) {
            if (auto* s = InAncestors<ScrollRect>(hit); s && s->content) {
                Vec2 r = s->Range();
                Vec2 cur = s->content->anchoredPosition;
                if (s->vertical)
                    cur.y = Clamp(cur.y - in.wheel * s->wheelStep, 0, r.y);
                else if (s->horizontal)
                    cur.x = Clamp(cur.x + in.wheel * s->wheelStep, -r.x, 0);
                s->content->anchoredPosition = cur;
            }
        }
    }
    if (InputField* f = focused_.get()) {
        // Edits a copy, backspaces first and typed text after, so SetText applies the limit and
        // refreshes once, and only if something changed.
        std::string t = f->text();
        for (int i = 0; i < in.backspaces; ++i) PopCodePoint(t);
        if (f->acceptCodePoint) {
            for (char32_t c : DecodeUtf8(in.textTyped))
                if (f->acceptCodePoint(c)) t += EncodeUtf8(c);
        } else {
            t += in.textTyped;
        }
        if (t != f->text()) f->SetText(t);
        // Unfinished input from an input method is shown but kept out of text(), and
        // acceptCodePoint does not filter it.
        if (f->composition_ != in.composition) {
            f->composition_ = in.composition;
            f->Refresh();
        }
        // Handled after typing, so onEndEdit receives text entered in the same frame as Enter.
        if (in.enterDown) {
            f->Focus(false);
            if (f->onEndEdit) f->onEndEdit(f->text());
            focused_ = nullptr;
        }
    }
}

}  // namespace engine
