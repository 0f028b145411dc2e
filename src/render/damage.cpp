#include "render/damage.h"

#include <algorithm>
#include <cmath>

namespace render {

void DamageTracker::Damage(PixelBox b) {
    b = PixelBox{b.x0 - kMargin, b.y0 - kMargin, b.x1 + kMargin, b.y1 + kMargin}.Intersect(screen_);
    if (!b.Empty()) boxes_.push_back(b);
}

void DamageTracker::Merge() {
    // Overlapping boxes become one, so no pixel is drawn twice; past the cap
    // the pair whose union adds the least area goes together.
    for (bool again = true; again;) {
        again = false;
        for (size_t i = 0; i < boxes_.size() && !again; ++i)
            for (size_t j = i + 1; j < boxes_.size(); ++j)
                if (boxes_[i].Touches(boxes_[j])) {
                    boxes_[i] = boxes_[i].Union(boxes_[j]);
                    boxes_.erase(boxes_.begin() + long(j));
                    again = true;
                    break;
                }
        if (again || boxes_.size() <= kMaxBoxes) continue;
        size_t bi = 0, bj = 1;
        long long best = -1;
        for (size_t i = 0; i < boxes_.size(); ++i)
            for (size_t j = i + 1; j < boxes_.size(); ++j) {
                long long grow =
                    boxes_[i].Union(boxes_[j]).Area() - boxes_[i].Area() - boxes_[j].Area();
                if (best < 0 || grow < best) {
                    best = grow;
                    bi = i;
                    bj = j;
                }
            }
        boxes_[bi] = boxes_[bi].Union(boxes_[bj]);
        boxes_.erase(boxes_.begin() + long(bj));
        again = true;
    }
}

bool DamageTracker::Finish(int width, int height, bool kept) {
    boxes_.clear();
    // At most two boxes an entry, and the touched ones.
    Room(boxes_, 2 * (current_.size() + previous_.size()) + touched_.size());
    Room(byHash_, previous_.size());
    Room(matched_, previous_.size());
    screen_ = {0, 0, width, height};
    // What changed is found also when the screen was not kept: a backend
    // that draws whole frames straight to its output asks whether keeping
    // one would pay (partialIfKept).
    bool full = forgotten_ || width != width_ || height != height_;
    width_ = width;
    height_ = height;
    forgotten_ = false;

    if (!full) {
        byHash_.clear();
        for (size_t i = 0; i < previous_.size(); ++i)
            byHash_.push_back({previous_[i].hash, int(i)});
        std::sort(byHash_.begin(), byHash_.end());
        matched_.assign(previous_.size(), 0);
        // An item seen last frame may still have changed place in the order
        // against one it overlaps: a match whose last position runs backwards
        // is drawn again too.
        int latest = -1;
        for (const Entry& e : current_) {
            auto it = std::lower_bound(byHash_.begin(), byHash_.end(),
                                       std::pair<uint64_t, int>{e.hash, -1});
            while (it != byHash_.end() && it->first == e.hash && matched_[size_t(it->second)]) ++it;
            if (it == byHash_.end() || it->first != e.hash) {
                Damage(e.box);
                continue;
            }
            int was = it->second;
            matched_[size_t(was)] = 1;
            if (was < latest || !(previous_[size_t(was)].box == e.box)) {
                Damage(e.box);
                Damage(previous_[size_t(was)].box);
            }
            latest = std::max(latest, was);
        }
        for (size_t i = 0; i < previous_.size(); ++i)
            if (!matched_[i]) Damage(previous_[i].box);
        for (const PixelBox& b : touched_) Damage(b);
        Merge();
        long long area = 0;
        for (const PixelBox& b : boxes_) area += b.Area();
        full = double(area) > kFullShare * double(screen_.Area());
    }
    touched_.clear();
    std::swap(previous_, current_);
    partialIfKept_ = !full;
    if (!kept) full = true;
    if (full) boxes_.clear();
    return !full;
}

void SolidBands::Add(float x0, float x1, int y0, int y1) {
    if (x1 <= x0 || y1 <= y0) return;
    Band b{x0, x1, y0, y1};
    // Joining one band may let it reach another of the same rows.
    for (size_t i = 0; i < bands_.size();) {
        const Band& o = bands_[i];
        constexpr float kSeam = 0.01f;  // tiles placed edge to edge meet within rounding
        if (o.y0 == b.y0 && o.y1 == b.y1 && o.x0 <= b.x1 + kSeam && b.x0 <= o.x1 + kSeam) {
            b.x0 = std::min(b.x0, o.x0);
            b.x1 = std::max(b.x1, o.x1);
            bands_.erase(bands_.begin() + long(i));
            i = 0;
        } else {
            ++i;
        }
    }
    Room(bands_, bands_.size() + 1);
    bands_.push_back(b);
}

PixelBox SolidBands::Visible(PixelBox box, int width, int height) const {
    // Rows and columns off the screen are never drawn.
    PixelBox left = box.Intersect({0, 0, width, height});
    if (left.Empty()) return box;
    const int x0 = left.x0, x1 = left.x1;
    const PixelBox onScreen = left;
    for (bool cut = true; cut && !left.Empty();) {
        cut = false;
        for (const Band& b : bands_) {
            // Only columns whose centres the band's quads reach are covered.
            if (std::ceil(b.x0) > float(x0) || std::floor(b.x1) < float(x1)) continue;
            if (b.y0 <= left.y0 && b.y1 > left.y0) {
                left.y0 = b.y1;
                cut = true;
            }
            if (b.y1 >= left.y1 && b.y0 < left.y1) {
                left.y1 = b.y0;
                cut = true;
            }
        }
    }
    if (left.Empty()) return {};
    if (left == onScreen) return box;
    return {box.x0, left.y0 == onScreen.y0 ? box.y0 : left.y0, box.x1,
            left.y1 == onScreen.y1 ? box.y1 : left.y1};
}

}  // namespace render
