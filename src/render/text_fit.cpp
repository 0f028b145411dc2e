#include "render/text_fit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/ui.h"

namespace render {
namespace {
constexpr size_t kCacheLimit = 512;  // entries each: both maps well inside the pool's block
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
    // A view, not a copy: a frame of labels fitted before asks nothing of the heap.
    f.text = label->ellipsis && f.wrap == 0
                 ? Cut(label->text, f.px, label->bold, f.boxW, label->keepEnd)
                 : std::string_view(label->text);
    return f;
}

std::string_view TextFitter::Cut(const std::string& text, int px, bool bold, float boxW,
                                 bool keepEnd) {
    if (!fonts_.HasFonts()) return text;
    // Built in a buffer kept from call to call, as in FitPixels.
    std::string& key = cutKey_;
    key.assign(text);
    char tail[64];
    std::snprintf(tail, sizeof tail, "\x1f%d%c%d%c", px, bold ? 'b' : 'r', int(boxW),
                  keepEnd ? 'e' : 's');
    key += tail;
    if (auto it = cuts_.find(key); it != cuts_.end()) return it->second;
    if (cuts_.size() > kCacheLimit) cuts_.clear();
    auto keep = [&](std::string_view cut) -> std::string_view {
        PoolString& kept = cuts_.emplace(std::string_view(key), std::string_view()).first->second;
        kept.assign(cut);
        return kept;
    };
    if (float(fonts_.MeasureText(text, px, bold, 0).w) <= boxW + 0.5f) return keep(text);
    const std::u32string cps = engine::DecodeUtf8(text);
    // n code points of the text with the ellipsis where the rest was.
    auto start = [&](size_t n) {
        std::string s;
        if (keepEnd) {
            s = "\u2026";
            for (size_t i = cps.size() - n; i < cps.size(); ++i) s += engine::EncodeUtf8(cps[i]);
            return s;
        }
        for (size_t i = 0; i < n; ++i) s += engine::EncodeUtf8(cps[i]);
        return s + "\u2026";
    };
    // The longest start that fits, found by halving.
    size_t lo = 0, hi = cps.size();
    while (lo < hi) {
        const size_t mid = (lo + hi + 1) / 2;
        if (float(fonts_.MeasureText(start(mid), px, bold, 0).w) <= boxW + 0.5f)
            lo = mid;
        else
            hi = mid - 1;
    }
    return keep(start(lo));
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
    cache_.emplace(std::string_view(key), px);
    return px;
}

}  // namespace render
