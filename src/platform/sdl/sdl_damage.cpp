/*
 * Works out which parts of the screen must be drawn again by comparing this frame's items with the
 * last frame's. Finish pairs them by hash, marks the boxes of items that are new, gone, moved or
 * reordered, adds the touched ones and lets Merge shorten the list. It returns true when drawing
 * boxes_ is enough, and false, with boxes_ empty, when the whole screen must be drawn.
 */
#include "platform/sdl/sdl_damage.h"

#include <algorithm>

namespace sdl {

void DamageTracker::Damage(PixelBox b) {
    // Clipped to screen_, so Finish sets that before the first box goes in.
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
                    // The grown box may now touch one already passed, so the scan starts over.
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
                // Two 10 by 10 boxes side by side with a gap of 10 cost 300 - 100 - 100 = 100.
                long long grow = boxes_[i].Union(boxes_[j]).Area() - boxes_[i].Area() - boxes_[j].Area();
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
    screen_ = {0, 0, width, height};
    bool full = !kept || forgotten_ || width != width_ || height != height_;
    width_ = width;
    height_ = height;
    forgotten_ = false;

    if (!full) {
        byHash_.clear();
        for (size_t i = 0; i < previous_.size(); ++i) byHash_.push_back({previous_[i].hash, int(i)});
        std::sort(byHash_.begin(), byHash_.end());
        matched_.assign(previous_.size(), 0);
        // An item seen last frame may still have changed place in the order
        // against one it overlaps: a match whose last position runs backwards
        // is drawn again too.
        int latest = -1;
        for (const Entry& e : current_) {
            // Index -1 sorts before the real ones, so equal hashes are paired in last frame's
            // order, each entry once.
            auto it = std::lower_bound(byHash_.begin(), byHash_.end(), std::pair<uint64_t, int>{e.hash, -1});
            while (it != byHash_.end() && it->first == e.hash && matched_[size_t(it->second)]) ++it;
            if (it == byHash_.end() || it->first != e.hash) {
                Damage(e.box);
                continue;
            }
            int was = it->second;
            matched_[size_t(was)] = 1;
            // Last frame A, B, C and now B, A, C: B sets latest to 1, A was 0 and is drawn again,
            // C was 2 and is left alone.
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
    // Done on a full redraw too, so that the next frame has this one to compare with.
    std::swap(previous_, current_);
    if (full) boxes_.clear();
    return !full;
}

}  // namespace sdl
