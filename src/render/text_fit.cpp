#include "render/text_fit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/ui.h"

namespace render {
namespace {
constexpr size_t kCacheLimit = 4096;
}  // namespace

LabelFit TextFitter::Fit(const engine::DrawItem& item, const View& view) {
    LabelFit f;
    const engine::Label* label = item.label;
    if (!label || label->text.empty() || label->fontSize <= 0) return f;
    // Layout units to pixels, from the matrix's vertical scale.
    const float unitPx = std::sqrt(item.c * item.c + item.d * item.d) * view.pixelsPerUnit;
    const float wanted = float(label->fontSize) * unitPx;
    if (wanted < 2.f) return f;
    f.visible = true;
    f.wantedPx = wanted;
    f.basePx = std::min(kMaxTextPixels, int(std::lround(wanted)));
    f.unitsPerPx = float(label->fontSize) / float(f.basePx);
    f.wrap = label->wrap ? std::max(1, int(std::floor(item.local.w / f.unitsPerPx))) : 0;
    f.boxW = item.local.w / f.unitsPerPx;
    f.boxH = item.local.h / f.unitsPerPx;
    f.px = FitPixels(label->text, f.basePx, label->bold, f.wrap, f.boxW, f.boxH);
    return f;
}

int TextFitter::FitPixels(const std::string& text, int basePx, bool bold, int wrap, float boxW,
                          float boxH) {
    if (!fonts_.HasFonts() || basePx <= kMinReadablePixels) return basePx;
    // Built in a buffer kept from call to call: a label fitted before asks
    // nothing of the heap.
    std::string& key = key_;
    key.assign(text);
    char tail[64];
    std::snprintf(tail, sizeof tail, "\x1f%d%c%d,%d,%d", basePx, bold ? 'b' : 'r', wrap, int(boxW),
                  int(boxH));
    key += tail;
    if (auto it = cache_.find(key); it != cache_.end()) return it->second;
    if (cache_.size() > kCacheLimit) cache_.clear();

    const int minPx = std::max(kMinReadablePixels, int(std::ceil(float(basePx) * kMinShrink)));
    // A wrapped text fits by height (its lines are broken to the width); one
    // line fits by width, and by height only when it is much too tall.
    auto fits = [&](int px) {
        Size s = fonts_.MeasureText(text, px, bold, wrap);
        if (wrap > 0) return float(s.h) <= boxH + 0.5f;
        return float(s.w) <= boxW + 0.5f;
    };
    int px = basePx;
    if (!fits(px)) {
        if (wrap == 0) {
            // Widths shrink nearly in proportion: start close, then step down.
            Size s = fonts_.MeasureText(text, px, bold, 0);
            if (s.w > 0) px = std::min(px - 1, int(std::floor(float(px) * boxW / float(s.w))));
        }
        px = std::max(px, minPx);
        while (px > minPx && !fits(px)) --px;
    }
    cache_[key] = px;
    return px;
}

}  // namespace render
