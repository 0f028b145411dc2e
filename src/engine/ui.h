#pragma once
// UI widgets: a canvas in layout units that follows the camera and scales with
// the window, rectangle transforms with anchors, labels, images, buttons, text
// input fields, scroll views, and the immediate-mode label of the GUI pass.
#include <functional>
#include <string>
#include <vector>

#include "engine/camera.h"
#include "engine/component.h"
#include "engine/render.h"

namespace engine {

enum class TextAnchor {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
};

class RectTransform;

// The root of a UI tree. It sits in front of its camera, scaled so that the
// reference resolution fits the screen (match 0: by width, 1: by height).
// With expand on, the tighter of width and height sets the scale instead:
// the whole reference rectangle shows at any window shape and the spare
// room goes to the side that is longer, where edge-anchored controls move.
class Canvas : public Behaviour<Canvas> {
  public:
    Ref<Camera> camera;
    Vec2 referenceResolution{1280, 720};
    float match = 0.5f;
    bool expand = false;
    int sortingOrder = 0;

    Vec2 layoutSize() const { return layoutSize_; }
    float unitsPerLayoutUnit() const { return worldPerUnit_; }
    // Places the canvas for the current screen; the engine calls it every frame.
    void Fit();

    void OnAttach() override;
    void OnDetach() override;

  private:
    Vec2 layoutSize_{1280, 720};
    float worldPerUnit_ = 1;
};

class RectTransform : public Behaviour<RectTransform> {
  public:
    Vec2 anchorMin{0.5f, 0.5f};
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 anchoredPosition;
    Vec2 sizeDelta{100, 100};

    // The rectangle in the object's own local space (relative to its pivot).
    Rect rect() const;
    Vec2 size() const;
    Vec2 offsetMin() const { return anchoredPosition - Vec2::Scale(sizeDelta, pivot); }
    Vec2 offsetMax() const { return anchoredPosition + Vec2::Scale(sizeDelta, Vec2{1, 1} - pivot); }
    void setOffsetMin(Vec2 v);
    void setOffsetMax(Vec2 v);
    // Sets the local position (relative to the parent's pivot) through the anchors.
    void SetLocalPosition(Vec2 p);
    // Anchors spanning the whole parent with zero offsets.
    void Stretch();

    void OnAttach() override;
    void OnDetach() override;
    void OnLocalPositionWritten() override;
    // Writes the owner's local position from the anchored position.
    void Layout();

  private:
    Rect ParentRect() const;
    Vec2 AnchorReference(const Rect& parent) const;
    bool writing_ = false;
};

// A text shadow drawn under the label of the same object.
class Shadow : public Behaviour<Shadow> {
  public:
    Color effectColor{0, 0, 0, 0.5f};
    Vec2 effectDistance{2, -2};  // layout units
    // Drawn on every side, effectDistance.x away, as a rim rather than a
    // shadow: the text reads over light and dark alike.
    bool outline = false;
};

class Label : public Behaviour<Label> {
  public:
    std::string text;
    Color color = Color::White();
    int fontSize = 32;  // layout units
    TextAnchor alignment = TextAnchor::MiddleCenter;
    bool bold = false;
    bool wrap = true;
    // A one-line text that is too long even at the smallest readable size is
    // cut and ends in "…" (a player's nickname, which may be anything).
    bool ellipsis = false;
    // Cut from the start instead ("…" first): a field being typed in keeps
    // its end, where the caret is, in view.
    bool keepEnd = false;
};

class Image : public Behaviour<Image> {
  public:
    enum class Type { Simple, Filled };
    enum class FillMethod { Horizontal, Radial360 };
    const Sprite* sprite = nullptr;  // null: a plain rectangle of the colour
    Color color = Color::White();
    Type type = Type::Simple;
    FillMethod fillMethod = FillMethod::Horizontal;
    float fillAmount = 1;
    bool preserveAspect = false;
    bool raycastTarget = false;  // stops taps from reaching the play behind it
};

// A tap on the button (down and up inside it) calls onClick.
class Button : public Behaviour<Button> {
  public:
    std::function<void()> onClick;
    bool interactable = true;
    Color pressedTint{0.8f, 0.8f, 0.8f, 1};
    bool pressed() const { return pressed_; }

  private:
    friend class UiSystem;
    bool pressed_ = false;
};

// A single-line text field. Typed text arrives only while it has focus.
class InputField : public Behaviour<InputField> {
  public:
    Ref<Label> textLabel;
    Ref<Label> placeholder;
    int characterLimit = 0;  // code points; 0 for none
    // Typed text keeps only the code points this accepts (all when unset).
    std::function<bool(char32_t)> acceptCodePoint;
    std::function<void(const std::string&)> onEndEdit;

    const std::string& text() const { return text_; }
    void SetText(std::string t);  // cut to the limit
    bool focused() const { return focused_; }
    const std::string& composition() const { return composition_; }
    void Focus(bool f);

    void OnDetach() override;
    void LateUpdate() override;

  private:
    friend class UiSystem;
    void Refresh();
    std::string text_;
    std::string composition_;
    bool focused_ = false;
    float caretTimer_ = 0;
};

// A scroll view over its content: drag or wheel; normalised position 0..1
// (x: 0 left, 1 right; y: 0 bottom, 1 top).
class ScrollRect : public Behaviour<ScrollRect> {
  public:
    Ref<RectTransform> content;
    bool horizontal = false;
    bool vertical = true;
    float wheelStep = 60;  // layout units per wheel step

    Vec2 normalizedPosition() const;
    void setNormalizedPosition(Vec2 p);
    float horizontalNormalizedPosition() const { return normalizedPosition().x; }
    void setHorizontalNormalizedPosition(float x);
    float verticalNormalizedPosition() const { return normalizedPosition().y; }
    void setVerticalNormalizedPosition(float y);
    // Moves the content the least that brings a rectangle inside it into
    // view, as far as the content reaches (a keyboard focus that went there).
    void ScrollIntoView(const RectTransform& inside);

  private:
    friend class UiSystem;
    Vec2 Range() const;  // how far the content can move
    bool dragging_ = false;
    Vec2 dragStartPointer;
    Vec2 dragStartContent;
};

// A layer that takes the keyboard while it is up, as a full-screen ad does:
// nothing under it sees a key or typed text; Escape (the back key) and Enter
// reach its handlers instead. One that holds the game's time also stops every
// scaled clock under it, as a phone's ad activity stops the game behind it
// (unscaled time runs on, for the layer's own countdowns). It is up while
// enabled on an active object; of two up at once, the one on the higher canvas
// (then the later made) has the keys. The engine decides at the start of each
// frame, so a layer raised by a key press takes the keys from the next frame.
class ModalLayer : public Behaviour<ModalLayer> {
  public:
    std::function<void()> onBack;
    std::function<void()> onEnter;
    bool holdsTime = false;

    void OnAttach() override;
    void OnDetach() override;
};

// Immediate-mode labels, valid only inside OnGUI.
class Gui {
  public:
    void Label(Rect screenRect, const std::string& text, const GuiStyle& style);
    std::vector<GuiLabel>& frame() { return labels_; }

  private:
    std::vector<GuiLabel> labels_;
};

// The code points of UTF-8 text; a malformed byte comes back as U+FFFD.
std::u32string DecodeUtf8(const std::string& s);
std::string EncodeUtf8(char32_t c);

// Converts between a UI object's local space and screen pixels.
Rect ScreenRectOf(const RectTransform& rt);

}  // namespace engine
