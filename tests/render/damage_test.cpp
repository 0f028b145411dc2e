/*
 * Drives a DamageTracker with hand-made item lists, one list a frame, and checks when a frame may
 * be drawn in part and which boxes then need drawing. The Frame helper runs one whole frame, and
 * its verdict and the tracker's boxes are read afterwards. A tracker compares each frame with the
 * one before, so a test first feeds it an unchanged list and the order of the calls is part of
 * what is tested. The last part checks SolidBands on its own: opaque bands are added and a box is
 * asked which of its rows still show.
 */
#include "render/damage.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

using render::DamageTracker;
using render::PixelBox;

namespace {

// A screen of 80000 pixels; the boxes below are chosen against this size, and the case for a large
// change depends on its share of it.
constexpr int kW = 400, kH = 200;
constexpr int kM = DamageTracker::kMargin;

// One drawn thing as the tracker sees it. Two items may share both look and box, and their place
// in the list counts as well: the later one is drawn in front.
struct Item {
    uint64_t look;
    PixelBox box;
};

// Feeds one frame; returns whether it may be drawn in part.
bool Frame(DamageTracker& t, const std::vector<Item>& items, bool kept = true, int w = kW,
           int h = kH) {
    // Add must come between Begin and Finish, back to front, since a changed order alone is
    // damage. `kept` tells Finish whether the screen still holds the previous frame.
    t.Begin();
    for (const Item& i : items) t.Add(i.look, i.box);
    return t.Finish(w, h, kept);
}

// Does not cut to the screen, so a box near an edge may come out with negative corners; a caller
// comparing with real damage has to intersect it first.
PixelBox Grown(PixelBox b) {
    return {b.x0 - kM, b.y0 - kM, b.x1 + kM, b.y1 + kM};
}

// One single box must contain all of `want`. A place covered only by two boxes together counts as
// not covered, which is stricter than drawing needs.
bool Covers(const std::vector<PixelBox>& boxes, PixelBox want) {
    for (const PixelBox& b : boxes)
        if (b.x0 <= want.x0 && b.y0 <= want.y0 && b.x1 >= want.x1 && b.y1 >= want.y1) return true;
    return false;
}

// Boxes are half open: the bird is 20 x 10 pixels. The sky fills the screen, so if an unchanged
// sky were ever taken for damage, the frame could no longer be drawn in part.
const PixelBox kSky{0, 0, kW, kH};
const PixelBox kBird{50, 50, 70, 60};
const PixelBox kTree{200, 80, 260, 180};

}  // namespace

TEST(DamageTracker, WholeFramesUntilTheScreenIsKnownToHoldTheLastOne) {
    DamageTracker t;
    std::vector<Item> still{{1, kSky}, {2, kTree}};
    EXPECT_FALSE(Frame(t, still)) << "the first frame has nothing to build on";
    EXPECT_TRUE(Frame(t, still));
    EXPECT_TRUE(t.boxes().empty()) << "nothing changed, nothing to draw";
    EXPECT_FALSE(Frame(t, still, false)) << "a screen that lost the frame is drawn whole";
    EXPECT_FALSE(Frame(t, still, true, kW + 10, kH)) << "a new size is drawn whole";
    EXPECT_TRUE(Frame(t, still, true, kW + 10, kH));
    // List, size and `kept` are the same as in the frame just drawn in part, so only the forgotten
    // frame can explain the whole one that follows.
    t.Forget();
    EXPECT_FALSE(Frame(t, still, true, kW + 10, kH));
}

// A frame drawn whole because the screen was not kept still says whether
// keeping it would have paid: a backend drawing straight to its output
// starts keeping frames on that word, and must not on a big change.
TEST(DamageTracker, AFrameNotKeptTellsWhetherItCouldHaveBeenDrawnInPart) {
    DamageTracker t;
    std::vector<Item> still{{1, kSky}, {2, kTree}, {3, kBird}};
    EXPECT_FALSE(Frame(t, still, false));
    EXPECT_FALSE(t.partialIfKept()) << "the first frame has nothing to build on";
    std::vector<Item> flown = still;
    flown[2].box = {60, 50, 80, 60};
    EXPECT_FALSE(Frame(t, flown, false)) << "still drawn whole";
    EXPECT_TRUE(t.boxes().empty()) << "and nothing drawn in part";
    EXPECT_TRUE(t.partialIfKept()) << "a bird moved: worth keeping";
    // Sky and tree shift 5 pixels left while their looks stay the same, so the sky's old and new
    // places together span the screen.
    std::vector<Item> panned{{1, {-5, 0, kW - 5, kH}}, {2, {195, 80, 255, 180}}, {3, kBird}};
    EXPECT_FALSE(Frame(t, panned, false));
    EXPECT_FALSE(t.partialIfKept()) << "the whole view moved";
    EXPECT_FALSE(Frame(t, panned, false, kW + 10, kH));
    EXPECT_FALSE(t.partialIfKept()) << "a new size";
    // The same list at the same size a second time. The answer can only be yes if the frame before
    // was remembered although it was drawn whole.
    EXPECT_FALSE(Frame(t, panned, false, kW + 10, kH));
    EXPECT_TRUE(t.partialIfKept()) << "nothing changed";
}

struct ChangeCase {
    std::string name;
    std::vector<Item> before, after;
    std::vector<PixelBox> mustRedraw;  // before the margin is added
};

void PrintTo(const ChangeCase& c, std::ostream* os) {
    *os << c.name;
}

class DamageChanges : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(DamageChanges, RedrawsWhereSomethingWasOrIs) {
    const ChangeCase& c = GetParam();
    DamageTracker t;
    Frame(t, c.before);
    // The first frame is always whole; this second one proves the tracker has settled, so the
    // boxes after the third come from the change alone.
    ASSERT_TRUE(Frame(t, c.before));
    ASSERT_TRUE(Frame(t, c.after));
    for (const PixelBox& want : c.mustRedraw) {
        // For the case at the edge, 0..5 grows to -kM..5+kM and is cut back to 0..5+kM, as nothing
        // outside the screen needs drawing.
        PixelBox grown = Grown(want).Intersect({0, 0, kW, kH});
        EXPECT_TRUE(Covers(t.boxes(), grown))
            << want.x0 << "," << want.y0 << " " << want.x1 << "," << want.y1;
    }
    // An upper bound against lazy answers such as one box over everything. The sum equals the
    // pixels drawn only because the loop below shows that no two boxes overlap.
    long long area = 0;
    for (const PixelBox& b : t.boxes()) area += b.Area();
    long long wanted = 0;
    for (const PixelBox& b : c.mustRedraw) wanted += Grown(b).Area();
    EXPECT_LE(area, wanted) << "no more than what changed";
    for (size_t i = 0; i < t.boxes().size(); ++i)
        for (size_t j = i + 1; j < t.boxes().size(); ++j)
            EXPECT_FALSE(t.boxes()[i].Touches(t.boxes()[j]))
                << "boxes overlap: a pixel would be drawn twice";
}

// The names become test names, so they hold letters only. With the twins, the two items are equal
// in look and box, so the tracker has to count them: asking just whether such an item still exists
// would miss the one that went.
INSTANTIATE_TEST_SUITE_P(
    Items, DamageChanges,
    ::testing::Values(
        ChangeCase{"Moved",
                   {{1, kSky}, {7, kBird}},
                   {{1, kSky}, {8, {60, 50, 80, 60}}},
                   {{50, 50, 80, 60}}},
        ChangeCase{"Appeared", {{1, kSky}}, {{1, kSky}, {7, kBird}}, {kBird}},
        ChangeCase{
            "Vanished", {{1, kSky}, {7, kBird}, {9, kTree}}, {{1, kSky}, {9, kTree}}, {kBird}},
        ChangeCase{"SameLookElsewhere",
                   {{1, kSky}, {7, kBird}},
                   {{1, kSky}, {7, {300, 20, 320, 30}}},
                   {kBird, {300, 20, 320, 30}}},
        ChangeCase{"OneOfTwoTwinsGone",
                   {{1, kSky}, {7, kBird}, {7, kBird}},
                   {{1, kSky}, {7, kBird}},
                   {kBird}},
        // The bird now behind the tree: neither changed, their order did.
        ChangeCase{"OrderSwapped",
                   {{1, kSky}, {7, {210, 90, 230, 100}}, {9, kTree}},
                   {{1, kSky}, {9, kTree}, {7, {210, 90, 230, 100}}},
                   {{210, 90, 230, 100}}},
        ChangeCase{"AtTheEdge", {{1, kSky}, {7, {-10, -5, 5, 5}}}, {{1, kSky}}, {{0, 0, 5, 5}}}),
    [](const ::testing::TestParamInfo<ChangeCase>& i) { return i.param.name; });

TEST(DamageTracker, OverlappingBoxesBecomeOneAndManyAreCapped) {
    DamageTracker t;
    std::vector<Item> base{{1, kSky}};
    Frame(t, base);
    Frame(t, base);
    std::vector<Item> next = base;
    next.push_back({20, {10, 10, 30, 30}});
    next.push_back({21, {25, 25, 45, 45}});  // overlaps the one before
    ASSERT_TRUE(Frame(t, next));
    ASSERT_EQ(t.boxes().size(), 1u);
    // 10..30 and 25..45 join into 10..45 on both axes, then the margin is added on each side.
    EXPECT_EQ(t.boxes()[0], (PixelBox{10 - kM, 10 - kM, 45 + kM, 45 + kM}));

    // Thirty specks far apart: drawn in at most the capped number of boxes,
    // still covering every one.
    DamageTracker many;
    Frame(many, base);
    Frame(many, base);
    std::vector<Item> specks = base;
    // Specks 2 pixels wide, one every 12, the last at 358..360. They lie in one thin row, so
    // joining them to stay under the cap adds little area and the frame can still be drawn in
    // part.
    for (int i = 0; i < 30; ++i)
        specks.push_back({uint64_t(100 + i), {10 + 12 * i, 100, 12 + 12 * i, 102}});
    ASSERT_TRUE(Frame(many, specks));
    EXPECT_LE(many.boxes().size(), DamageTracker::kMaxBoxes);
    for (int i = 0; i < 30; ++i)
        EXPECT_TRUE(Covers(many.boxes(), {10 + 12 * i, 100, 12 + 12 * i, 102})) << i;
}

TEST(DamageTracker, AChangeOverMostOfTheScreenIsAWholeFrame) {
    DamageTracker t;
    // The second item covers 300 x 200 of 400 x 200, three quarters of the screen. Only its look
    // changes in the next frame, which is enough to damage its whole box.
    std::vector<Item> before{{1, kSky}, {2, {0, 0, 300, 200}}};
    Frame(t, before);
    Frame(t, before);
    EXPECT_FALSE(Frame(t, {{1, kSky}, {3, {0, 0, 300, 200}}}));
    EXPECT_TRUE(t.boxes().empty());
}

TEST(DamageTracker, ATouchedBoxIsDrawnOnceMore) {
    DamageTracker t;
    std::vector<Item> still{{1, kSky}};
    Frame(t, still);
    // Touched between two frames, so the mark has to survive the next Begin and be used up by that
    // frame's Finish. The box is the last pixel at the bottom right, where a margin would reach
    // past the screen.
    t.Touch({kW - 1, kH - 1, kW, kH});
    ASSERT_TRUE(Frame(t, still));
    EXPECT_TRUE(Covers(t.boxes(), {kW - 1, kH - 1, kW, kH}));
    ASSERT_TRUE(Frame(t, still));
    EXPECT_TRUE(t.boxes().empty());
}

// ---- what opaque bands hide -------------------------------------------------------

namespace {

// Sides may fall between pixels, so a column counts as hidden only if the band covers it fully: a
// band from 10.4 leaves column 10 showing. Rows are whole, from y0 up to but not including y1.
struct Band {
    float x0, x1;
    int y0, y1;
};

// `seen` is what is left of `box`; an empty box means that nothing shows.
struct HideCase {
    std::string name;
    std::vector<Band> bands;
    PixelBox box, seen;
};

void PrintTo(const HideCase& c, std::ostream* os) {
    *os << c.name;
}

class HiddenRows : public testing::TestWithParam<HideCase> {};

}  // namespace

TEST_P(HiddenRows, CutsOnlyRowsABandHidesOverTheBoxsWholeWidth) {
    const HideCase& c = GetParam();
    render::SolidBands bands;
    // The order of adding must not matter for joining: in one case the tile bridging 150..250
    // comes last, after the two it connects.
    for (const Band& b : c.bands) bands.Add(b.x0, b.x1, b.y0, b.y1);
    // The answer is one box, so rows can go only from its top or bottom. Width is judged on the
    // part inside the screen: a box from -100 to 600 is cut by a band from -40 to 500, yet keeps
    // its own sides.
    EXPECT_EQ(bands.Visible(c.box, kW, kH), c.seen);
}

// A hill from x 0 to 400, rows 100..180; the screen is 400 x 200.
INSTANTIATE_TEST_SUITE_P(
    Bands, HiddenRows,
    testing::Values(
        HideCase{"no band leaves the box as it is", {}, {10, 20, 50, 150}, {10, 20, 50, 150}},
        HideCase{"a band over the bottom cuts it",
                 {{0, 400, 100, 180}},
                 {10, 20, 50, 150},
                 {10, 20, 50, 100}},
        HideCase{
            "a band over the top cuts it", {{0, 400, 0, 40}}, {10, 20, 50, 150}, {10, 40, 50, 150}},
        HideCase{"a band in the middle leaves it whole",
                 {{0, 400, 60, 80}},
                 {10, 20, 50, 150},
                 {10, 20, 50, 150}},
        HideCase{"a band over all of it hides it", {{0, 400, 10, 190}}, {10, 20, 50, 150}, {}},
        HideCase{"a band short of the box's width leaves it",
                 {{20.f, 400, 100, 180}},
                 {10, 20, 50, 150},
                 {10, 20, 50, 150}},
        HideCase{"a column the band only half reaches is not hidden",
                 {{10.4f, 400, 100, 180}},
                 {10, 20, 50, 150},
                 {10, 20, 50, 150}},
        HideCase{"tiles edge to edge join",
                 {{0, 200.f, 100, 180}, {200.004f, 400, 100, 180}},
                 {150, 20, 250, 150},
                 {150, 20, 250, 100}},
        HideCase{"tiles with a gap between do not",
                 {{0, 199.f, 100, 180}, {201.f, 400, 100, 180}},
                 {150, 20, 250, 150},
                 {150, 20, 250, 150}},
        HideCase{"tiles joined through a third",
                 {{0, 150.f, 100, 180}, {250.f, 400, 100, 180}, {149.f, 251.f, 100, 180}},
                 {100, 20, 300, 150},
                 {100, 20, 300, 100}},
        HideCase{"bands one over the other cut in turn",
                 {{0, 400, 100, 180}, {0, 400, 60, 100}},
                 {10, 20, 50, 150},
                 {10, 20, 50, 60}},
        HideCase{"off screen is never drawn, so a band to the screen's edge suffices",
                 {{-40.f, 500.f, 120, 200}},
                 {-100, -50, 600, 300},
                 {-100, -50, 600, 120}},
        HideCase{"uncut rows off screen are kept",
                 {{-40.f, 500.f, 0, 30}},
                 {-100, -50, 600, 150},
                 {-100, 30, 600, 150}}));
