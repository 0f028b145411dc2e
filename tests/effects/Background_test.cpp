/*
 * Builds small scenes by hand, runs them for a few frames and checks where the background
 * components put their copies and layers. Fields have to be set before a component starts: for
 * tiles, parallax and trees that is the first Step(), for scattered items the moment their owner
 * is activated. Copies are recognised by the engine's "(Clone)" name suffix, which keeps them
 * apart from the scene's own objects under the same parent. Random layouts run from fixed seeds,
 * so a result can be repeated.
 */
#include "effects/Background.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "effects/Cloud.h"
#include "support/harness.h"

using engine::Object;
using engine::Ref;
using engine::Vec3;

namespace {

// The length test keeps size() - 7 from wrapping below zero and rejects a bare "(Clone)". For
// "rock(Clone)", 11 characters long, the comparison starts at index 4.
bool IsClone(const Object* o) {
    const std::string& n = o->name();
    return n.size() > 7 && n.compare(n.size() - 7, 7, "(Clone)") == 0;
}

// Looks at direct children only and keeps their order, which the tests rely on when they index the
// result. Objects already marked for destruction may still hang under the parent, so they are
// skipped.
std::vector<Object*> Clones(const Object* parent) {
    std::vector<Object*> out;
    for (Object* c : parent->children())
        if (IsClone(c) && !c->pendingDestroy()) out.push_back(c);
    return out;
}

// ---- repeated tiles -------------------------------------------------------

class BackgroundRepeatTest : public testing_support::EngineTest {
  protected:
    // The row stands at x = 1 and the tile at local x = -6, so its world x is -5. The offset makes
    // a mix-up of local and world positions visible.
    BackgroundRepeatTest() {
        tileSprite.size = {4, 2};  // 4 units wide: a copy every 3.985
        cameraObj = engine().CreateObject("MainCamera");
        camera = cameraObj->AddComponent<engine::Camera>();
        camera->orthographicSize = 4.5f;  // 1280 x 720: right edge of the view at x + 8

        row = engine().CreateObject("ground");
        row->setPosition({1, -2, 0});
        tile = engine().CreateObject("tile", row);
        tile->setLocalPosition({-6, 0, 0});
        auto* sr = tile->AddComponent<engine::SpriteRenderer>();
        sr->sprite = &tileSprite;
        // Disabled on the scene's tile, while its copies are expected to have it enabled.
        tile->AddComponent<DestroyAfterCamera>()->setEnabled(false);

        repeat = row->AddComponent<BackgroundRepeat>();
        repeat->item = sr;
        repeat->camera = camera;
    }
    // The renderer holds the address of this sprite, so it has to live as long as the fixture.
    // Tests can also resize it before the first frame.
    engine::Sprite tileSprite;
    Object* cameraObj = nullptr;
    engine::Camera* camera = nullptr;
    Object* row = nullptr;
    Object* tile = nullptr;
    BackgroundRepeat* repeat = nullptr;
};

// Copy k + 1 sits that many steps right of the scene's tile: the first at local x -6 + 3.985 =
// -2.015, the eleventh at 37.835, which is 38.835 in the world.
TEST_F(BackgroundRepeatTest, StartLaysElevenOverlappingCopiesAfterTheScenesTile) {
    Step();
    const std::vector<Object*> tiles = Clones(row);
    ASSERT_EQ(tiles.size(), 11u);
    for (size_t k = 0; k < tiles.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_NEAR(tiles[k]->localPosition().x, -6 + 3.985f * float(k + 1), 1e-4f);
        EXPECT_EQ(tiles[k]->localPosition().y, 0.f);
        EXPECT_EQ(tiles[k]->rotation(), 0.f);
        EXPECT_TRUE(tiles[k]->GetComponent<DestroyAfterCamera>()->enabled());
    }
    EXPECT_FALSE(tile->GetComponent<DestroyAfterCamera>()->enabled())
        << "the scene's tile stays for good";
    EXPECT_NEAR(repeat->lastLocalPosition.x, -6 + 11 * 3.985f, 1e-4f);
    EXPECT_NEAR(repeat->lastPosition.x, 1 - 6 + 11 * 3.985f, 1e-4f)
        << "world position of the last copy";
    EXPECT_EQ(repeat->lastPosition.y, -2.f);
}

// After the jump the row has to reach x = 70: the camera at 60, 8 to the right edge of the view
// and 2 more, half a tile's width. From 38.835 that is 31.165 / 3.985 = 7.8 steps, so 8 frames,
// ending at 70.715.
TEST_F(BackgroundRepeatTest, CatchesUpOneTilePerFrameAfterACameraJump) {
    Step();
    const float start = repeat->lastPosition.x;  // about 38.8
    cameraObj->setPosition({60, 0, -10});
    const float needed = 60 + 8 + 2;
    int frames = 0;
    float last = start;
    // The limit of 100 frames ends the loop with a failure if the row stops growing.
    while (repeat->lastPosition.x < needed && frames < 100) {
        Step();
        ++frames;
        EXPECT_NEAR(repeat->lastPosition.x - last, 3.985f, 1e-3f) << "one tile in frame " << frames;
        last = repeat->lastPosition.x;
    }
    EXPECT_EQ(frames, int(std::ceil((needed - start) / 3.985f)));
    Step(5);
    EXPECT_EQ(repeat->lastPosition.x, last) << "covered: no more tiles";
}

// With the camera at 30, copies left of x = 15 have to go. The fifth, at 14.925, is just past that
// limit and the sixth, at 18.91, stays. The scene's tile at -5 is much further behind but has its
// remover disabled.
TEST_F(BackgroundRepeatTest, PassedCopiesRemoveThemselvesTheScenesTileStays) {
    Step();
    cameraObj->setPosition({30, 0, -10});
    Step(3);
    for (Object* t : Clones(row)) EXPECT_GE(t->position().x - 30, -15.f);
    EXPECT_FALSE(tile->pendingDestroy());
    // Three frames can add at most three tiles to the eleven, so a smaller count shows that some
    // were removed.
    EXPECT_LT(Clones(row).size(), 11u + 3u);
}

// Neighbouring tiles overlap by 4 - 3.985 = 0.015. A tile 0.01 wide would give a step below zero,
// and a row built with it could never move right, so nothing is added at the start or in later
// frames.
TEST_F(BackgroundRepeatTest, TileNoWiderThanTheOverlapAddsNothing) {
    tileSprite.size = {0.01f, 2};
    Step(10);
    EXPECT_TRUE(Clones(row).empty());
    EXPECT_EQ(repeat->lastLocalPosition.x, -6.f);
}

// ---- parallax layers ------------------------------------------------------

using BackgroundParallaxTest = testing_support::EngineTest;

// The expected position is the layer's start plus the camera's movement times the speed. At 0.5 a
// move of (4, 2) takes the layer from (3, 1) to (5, 2); at 1 it moves as far as the camera.
TEST_F(BackgroundParallaxTest, LayerFollowsAFractionOfTheCameraOnAllAxes) {
    const struct {
        float speed;
        Vec3 expected;
    } cases[] = {
        {0, {3, 1, 5}},
        {0.5f, {5, 2, 5}},
        {1, {7, 3, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speed);
        Object* cam = engine().CreateObject("cam");
        cam->setPosition({0, 0, -10});
        Object* layer = engine().CreateObject("layer");
        layer->setPosition({3, 1, 5});
        auto* p = layer->AddComponent<BackgroundParallax>();
        p->camera = cam->AddComponent<engine::Camera>();
        p->moveSpeed = c.speed;
        // This first frame records both start positions, so the camera may move only after it.
        Step();
        cam->setPosition({4, 2, -10});
        Step();
        EXPECT_NEAR(layer->position().x, c.expected.x, 1e-5f);
        EXPECT_NEAR(layer->position().y, c.expected.y, 1e-5f);
        EXPECT_NEAR(layer->position().z, c.expected.z, 1e-5f);
        EXPECT_EQ(p->startPosition, Vec3(3, 1, 5));
        EXPECT_EQ(p->startPositionCamera, Vec3(0, 0, -10));
    }
}

// ---- scattered scenery ----------------------------------------------------

class BackgroundItemsTest : public testing_support::EngineTest {
  protected:
    // The fixed seed makes the drawn steps and templates the same in each run.
    BackgroundItemsTest() {
        engine().random().Seed(11);
        a = engine().CreateTemplate("rock");
        b = engine().CreateTemplate("bush");
        marker = engine().CreateObject("marker");
    }
    // The row is laid out on creation, so the fields go in before it wakes.
    BackgroundItems* Make(float markerX, float minStep, float maxStep, float boundX) {
        marker->setPosition({markerX, -1.5f, 2});
        owner = engine().CreateObject("items");
        owner->setPosition({0, -3, 0});
        owner->SetActive(false);
        auto* items = owner->AddComponent<BackgroundItems>();
        items->itemsToClone = {a, b};
        items->startPosition = marker;
        items->minStep = minStep;
        items->maxStep = maxStep;
        items->boundX = boundX;
        owner->SetActive(true);
        return items;
    }
    Object *a = nullptr, *b = nullptr, *marker = nullptr, *owner = nullptr;
};

// The first item is placed before the end is compared. A marker at 20 with an end at 20 therefore
// still yields one item, somewhere between 20.5 and 26.
TEST_F(BackgroundItemsTest, MarkerAtOrBeyondTheEndStillGetsOneItem) {
    for (float x : {20.f, 25.f}) {
        SCOPED_TRACE(x);
        Make(x, 0.5f, 6, 20);
        const auto items = Clones(owner);
        ASSERT_EQ(items.size(), 1u);
        EXPECT_GE(items[0]->position().x, x + 0.5f);
        EXPECT_LE(items[0]->position().x, x + 6);
    }
}

// Equal limits take the chance out of the step: items land at 2, 4, 6, 8 and 10, and the row stops
// because 10 reaches the end.
TEST_F(BackgroundItemsTest, EqualStepsSpaceItemsEvenlyUpToTheEnd) {
    Make(0, 2, 2, 10);
    const auto items = Clones(owner);
    ASSERT_EQ(items.size(), 5u);
    std::set<std::string> kinds;
    for (size_t k = 0; k < items.size(); ++k) {
        SCOPED_TRACE(k);
        // World positions kept although they hang under the row's object.
        EXPECT_EQ(items[k]->position(), Vec3(2.f * float(k + 1), -1.5f, 2));
        EXPECT_EQ(items[k]->parent(), owner);
        kinds.insert(items[k]->name());
    }
    EXPECT_EQ(marker->position(), Vec3(10, -1.5f, 2)) << "the marker ends on the last item";
    // Five draws may all pick the same template, so the names are checked but not that both occur.
    for (const std::string& k : kinds) EXPECT_TRUE(k == "rock(Clone)" || k == "bush(Clone)") << k;
}

// The row covers 50 units in steps of at most 6. Eight steps reach 48 at best, hence at least nine
// items.
TEST_F(BackgroundItemsTest, RandomStepsStayInRangeAndTheLastItemPassesTheEnd) {
    Make(-10, 0.5f, 6, 40);
    const auto items = Clones(owner);
    ASSERT_GE(items.size(), 9u);
    float x = -10;
    std::set<std::string> kinds;
    for (Object* it : items) {
        const float step = it->position().x - x;
        EXPECT_GE(step, 0.5f - 1e-4f);
        EXPECT_LE(step, 6 + 1e-4f);
        x = it->position().x;
        kinds.insert(it->name());
    }
    EXPECT_GE(x, 40.f);
    // The item before the last is still short of the end, so the layout stopped at the first one
    // to reach it.
    EXPECT_LT(items[items.size() - 2]->position().x, 40.f);
    EXPECT_EQ(kinds.size(), 2u) << "both templates are drawn";
}

// With a step of 0 the position stays at 0 and would never reach 10, so the layout has to give up
// by itself rather than loop forever.
TEST_F(BackgroundItemsTest, StepsThatNeverAdvanceStopAfterOneItem) {
    Make(0, 0, 0, 10);
    EXPECT_EQ(Clones(owner).size(), 1u);
}

// ---- trees ----------------------------------------------------------------

class TreeTest : public testing_support::EngineTest {
  protected:
    TreeTest() {
        engine().random().Seed(2024);
        leafA = engine().CreateTemplate("leafA");
        leafB = engine().CreateTemplate("leafB");
    }
    // Leaves grow in the tree's first frame, so templates and points are filled in before it. The
    // scale of (2, 3, 1) spreads the points 0.5 apart in the world and tells an untouched tree
    // from a mirrored one. Points are named without the clone suffix, so Clones() doesn't count
    // them as leaves.
    Tree* MakeTree(int points, Vec3 at = {}) {
        Object* t = engine().CreateObject("tree");
        t->setPosition(at);
        t->setLocalScale({2, 3, 1});
        auto* tree = t->AddComponent<Tree>();
        tree->Leafs = {leafA, leafB};
        for (int i = 0; i < points; ++i) {
            Object* p = engine().CreateObject("point", t);
            p->setLocalPosition({0.25f * float(i), 1, 0});
            tree->positions.push_back(p);
        }
        return tree;
    }
    Object *leafA = nullptr, *leafB = nullptr;
};

// Mirroring replaces the scale instead of negating its x: the result is (-1, 1, 1), not (-2, 3,
// 1). The bounds of 5 and 35 out of 40 are wide, as they should show only that both outcomes
// occur.
TEST_F(TreeTest, MirroredTreesGetExactlyMinusOneOneOne) {
    std::vector<Tree*> trees;
    for (int i = 0; i < 40; ++i) trees.push_back(MakeTree(0));
    Step();
    int mirrored = 0;
    for (Tree* t : trees) {
        const Vec3 s = t->gameObject().localScale();
        if (s == Vec3(-1, 1, 1)) {
            ++mirrored;
        } else {
            EXPECT_EQ(s, Vec3(2, 3, 1)) << "unmirrored trees keep the designer's scale";
        }
    }
    EXPECT_GT(mirrored, 5);
    EXPECT_LT(mirrored, 35);
}

// 200 trees of 10 points give 2000 chances. At a rate of 0.9 the standard deviation is about
// 0.007, so the tolerance of 0.03 leaves more than four of them.
TEST_F(TreeTest, EachPointGrowsALeafNineTimesInTen) {
    std::vector<Tree*> trees;
    for (int i = 0; i < 200; ++i) trees.push_back(MakeTree(10, {float(i) * 3, 0, 1}));
    Step();
    int leaves = 0;
    std::set<std::string> kinds;
    for (Tree* t : trees) {
        for (Object* leaf : Clones(&t->gameObject())) {
            ++leaves;
            kinds.insert(leaf->name());
            EXPECT_EQ(leaf->rotation(), 0.f);
            bool onAPoint = false;
            for (const Ref<Object>& p : t->positions) {
                // World positions are compared, so the match also holds under the scaled and
                // mirrored trees.
                const Vec3 d = leaf->position() - p->position();
                onAPoint = onAPoint || (std::abs(d.x) < 1e-4f && std::abs(d.y) < 1e-4f &&
                                        std::abs(d.z) < 1e-4f);
            }
            EXPECT_TRUE(onAPoint);
        }
    }
    const float rate = float(leaves) / 2000.f;
    EXPECT_NEAR(rate, 0.9f, 0.03f);
    EXPECT_EQ(kinds, (std::set<std::string>{"leafA(Clone)", "leafB(Clone)"}));
}

// The list is emptied before the first frame, when leaves are grown. Points alone must not lead to
// a draw from an empty list.
TEST_F(TreeTest, NoLeafTemplatesMeansABareTree) {
    Tree* t = MakeTree(5);
    t->Leafs.clear();
    Step();
    EXPECT_TRUE(Clones(&t->gameObject()).empty());
}

}  // namespace
