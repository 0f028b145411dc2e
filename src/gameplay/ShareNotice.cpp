/*
 * Runs a timed notice about a shared screenshot. Text picks the wording, Show starts the
 * countdown, and Update fades the notice and hides it at the end. HideForCapture and EndCapture
 * bracket a capture and share one flag, so they belong together in that order.
 */
#include "gameplay/ShareNotice.h"

#include <algorithm>

std::string ShareNotice::Text(Kind kind, const std::string& language) {
    static const char* const codes[] = {"EN", "PL", "ZH", "JA", "DE"};
    static const char* const saved[] = {
        "Screenshot saved:", "Zrzut ekranu zapisany:", "截图已保存：",
        "スクリーンショットを保存しました：", "Bildschirmfoto gespeichert:"};
    static const char* const failed[] = {"The screenshot could not be shared",
                                         "Nie udało się udostępnić zrzutu ekranu", "无法分享截图",
                                         "スクリーンショットを共有できませんでした",
                                         "Das Bildschirmfoto konnte nicht geteilt werden"};
    // Column 0 is English, so a language matching no code keeps it. The codes and both text arrays
    // share this index and must grow together with the loop's bound.
    size_t col = 0;
    for (size_t i = 0; i < 5; ++i)
        if (language == codes[i]) col = i;
    return kind == Kind::Saved ? saved[col] : failed[col];
}

void ShareNotice::Show(const std::string& text) {
    hiddenForCapture_ = false;
    text_ = text;
    // Set before the label check, so showing() and text() report the notice even without a label.
    left_ = showSeconds;
    if (!label) return;
    label->text = text;
    Fade(1);
    if (engine::Object* o = Box()) o->SetActive(true);
}

void ShareNotice::HideForCapture() {
    engine::Object* o = Box();
    if (!o || !o->activeSelf()) return;
    o->SetActive(false);
    hiddenForCapture_ = true;
}

void ShareNotice::EndCapture() {
    if (!hiddenForCapture_) return;
    hiddenForCapture_ = false;
    if (left_ > 0)
        if (engine::Object* o = Box()) o->SetActive(true);
}

engine::Object* ShareNotice::Box() const {
    return box ? box.get() : label ? &label->gameObject() : nullptr;
}

void ShareNotice::Fade(float a) {
    if (label) label->color = label->color.WithAlpha(a);
    if (backdrop) backdrop->color = backdrop->color.WithAlpha(0.75f * a);
}

void ShareNotice::Update() {
    if (left_ <= 0) return;
    // Unscaled: a notice over the paused game still goes away.
    left_ -= unscaledDeltaTime();
    // With 0.5 fade seconds, 0.25 left gives alpha 0.5; earlier the clamp holds it at 1.
    Fade(std::clamp(left_ / fadeSeconds, 0.f, 1.f));
    if (left_ <= 0)
        if (engine::Object* o = Box()) o->SetActive(false);
}
