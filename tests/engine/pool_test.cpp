/*
 * Checks that storage given back by destroyed objects and finished coroutines serves later ones,
 * and that a recycled clone shows no trace of its former life. The fixture builds one template
 * with a child and references between them, and the tests clone it, destroy the clones and step
 * the engine. Since destruction takes effect at the end of a frame, a Step must come between
 * Destroy and the clone meant to reuse the storage. Counter snapshots taken around the work tell
 * reuse from new heap blocks.
 */
#include "engine/pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "support/harness.h"

using namespace engine;

namespace {

class Feather : public Behaviour<Feather> {
  public:
    int value = 0;
    std::string label = "plain";
    Ref<Object> inner;  // into the template
    Ref<Feather> innerComp;
    // Templates never run, so both are 0 there; a nonzero value in a new clone would be left over
    // from an earlier life.
    int starts = 0, updates = 0;
    void Start() override { ++starts; }
    void Update() override { ++updates; }
};

// Counts once on each side of a one-frame wait. The routine keeps just the pointer, so the int
// must outlive it.
Routine CountTwoFrames(int* n) {
    ++*n;
    co_await NextFrame{};
    ++*n;
}

class PoolTest : public testing_support::EngineTest {
  protected:
    PoolTest() {
        tmpl = engine().CreateTemplate("bird");
        tmpl->setTag("Bird");
        wing = engine().CreateObject("wing", tmpl);
        wing->setLocalPosition({0.5f, 0, 0});
        auto* wf = wing->AddComponent<Feather>();
        wf->value = 7;
        auto* f = tmpl->AddComponent<Feather>();
        f->value = 42;
        f->label = "a label long enough to live on the heap";
        f->inner = wing;
        f->innerComp = wf;
        tmpl->AddComponent<SpriteRenderer>()->sortingOrder = 3;
        anim = tmpl->AddComponent<Animator>();
        anim->controller = std::make_shared<AnimatorController>();
        layer = engine().CreateObject("layer");
    }
    // Goes one level below the root, which is as deep as these objects nest. The set is sorted by
    // address, as std::includes requires of both its ranges.
    std::set<const void*> AddressesOf(Object* root) {
        std::set<const void*> out{root};
        for (auto& c : root->components()) out.insert(c.get());
        for (Object* ch : root->children()) {
            out.insert(ch);
            for (auto& c : ch->components()) out.insert(c.get());
        }
        return out;
    }
    Object* tmpl = nullptr;
    Object* wing = nullptr;
    Object* layer = nullptr;
    Animator* anim = nullptr;
};

// A clone that takes back a destroyed one's storage must look exactly like a
// clone made from fresh storage, and what pointed at the destroyed one must
// not see the new one.
TEST_F(PoolTest, RecycledCloneIsIndistinguishableFromAFreshOne) {
    Object* first = engine().Clone(*tmpl, Vec3{1, 2, 0}, 30.f, layer);
    // Wear it: every kind of state a play changes.
    auto* f = first->GetComponent<Feather>();
    f->value = -1;
    f->label = "changed";
    first->setName("renamed");
    first->setTag("Hit");
    first->setLocalScale({2, 2, 2});
    first->GetComponent<Animator>()->SetBool("Hit", true);
    first->GetComponent<SpriteRenderer>()->sortingOrder = 99;
    first->children()[0]->SetActive(false);
    // A child the template does not have. It makes the old storage larger than a new clone needs,
    // so the check below asks for a subset and not for equal sets.
    Object* extra = engine().CreateObject("extra", first);
    extra->AddComponent<Feather>();
    Step(2);
    ASSERT_GT(f->updates, 0);
    // Collected while the object is still alive, because its components and children can't be
    // walked after the destroying Step.
    std::set<const void*> firstStorage = AddressesOf(first);
    Ref<Object> oldRoot = first;
    Ref<Feather> oldFeather = f;
    Ref<Object> oldWing = first->children()[0];

    engine().Destroy(first);
    Step();
    ASSERT_TRUE(oldRoot.gone());
    auto before = pool::counters();
    Object* again = engine().Clone(*tmpl, Vec3{1, 2, 0}, 30.f, layer);
    auto after = pool::counters();
    std::set<const void*> againStorage = AddressesOf(again);
    EXPECT_TRUE(std::includes(firstStorage.begin(), firstStorage.end(), againStorage.begin(),
                              againStorage.end()))
        << "the clone's objects and components stand where the destroyed one's stood";
    EXPECT_GT(after.reused, before.reused);

    // Made while the recycled clone is still alive, so it can't take the same root or components;
    // both then go through the same checks.
    Object* fresh = engine().Clone(*tmpl, Vec3{1, 2, 0}, 30.f, layer);
    for (Object* c : {again, fresh}) {
        SCOPED_TRACE(c == again ? "recycled" : "fresh");
        EXPECT_EQ(c->name(), "bird(Clone)");
        EXPECT_EQ(c->tag(), "Bird");
        EXPECT_TRUE(c->activeSelf());
        EXPECT_TRUE(c->activeInHierarchy());
        EXPECT_FALSE(c->pendingDestroy());
        EXPECT_FALSE(c->kept());
        EXPECT_EQ(c->parent(), layer);
        EXPECT_NEAR(c->position().x, 1, 1e-5);
        EXPECT_NEAR(c->position().y, 2, 1e-5);
        EXPECT_NEAR(c->rotation(), 30, 1e-4);
        EXPECT_EQ(c->localScale().x, 1);
        ASSERT_EQ(c->components().size(), 3u);
        ASSERT_EQ(c->children().size(), 1u);
        Object* w = c->children()[0];
        EXPECT_EQ(w->name(), "wing");
        EXPECT_TRUE(w->activeSelf());
        EXPECT_EQ(w->parent(), c);
        auto* cf = c->GetComponent<Feather>();
        EXPECT_EQ(cf->value, 42);
        EXPECT_EQ(cf->label, "a label long enough to live on the heap");
        EXPECT_EQ(cf->updates, 0);
        EXPECT_FALSE(cf->started());
        EXPECT_EQ(cf->inner.get(), w);
        EXPECT_EQ(cf->innerComp.get(), w->GetComponent<Feather>());
        EXPECT_EQ(cf->innerComp->value, 7);
        EXPECT_EQ(c->GetComponent<SpriteRenderer>()->sortingOrder, 3);
        EXPECT_FALSE(c->GetComponent<Animator>()->GetBool("Hit"));
        EXPECT_NE(oldRoot.get(), c);
        EXPECT_NE(oldWing.get(), w);
        // The new component stands at an address the old one used, so a reference must tell the
        // two apart by more than the address.
        EXPECT_FALSE(oldFeather == cf);
    }
    EXPECT_TRUE(oldRoot.gone());
    EXPECT_TRUE(oldFeather.gone());
    EXPECT_TRUE(oldWing.gone());
    EXPECT_EQ(engine().Find("extra"), nullptr) << "the destroyed one's extra child is gone with it";

    // Both run as new: started once, next frame.
    Step();
    EXPECT_EQ(again->GetComponent<Feather>()->starts, 1);
    EXPECT_EQ(fresh->GetComponent<Feather>()->starts, 1);
}

TEST_F(PoolTest, ReservedClonesCycleWithoutTheHeap) {
    // Each round has four clones alive at most, and the Step after Destroy hands their storage
    // back before the next round, so a reserve of 4 covers all 80 clones. Reserving comes before
    // the snapshot to keep its own heap use out of the comparison.
    engine().Reserve(*tmpl, 4);
    auto before = pool::counters();
    for (int round = 0; round < 20; ++round) {
        std::vector<Object*> live;
        for (int i = 0; i < 4; ++i)
            live.push_back(engine().Clone(*tmpl, Vec3{float(i), 0, 0}, 0.f, layer));
        Step();
        for (Object* o : live) engine().Destroy(o);
        Step();
    }
    auto after = pool::counters();
    EXPECT_EQ(after.fromHeap, before.fromHeap) << "every clone's storage was set aside ahead";
    EXPECT_GT(after.reused, before.reused);
    EXPECT_EQ(layer->children().size(), 0u);
}

TEST_F(PoolTest, RoutineFramesAreReused) {
    Object* o = engine().CreateObject("runner");
    auto* f = o->AddComponent<Feather>();
    int n = 0;
    f->StartCoroutine(CountTwoFrames(&n));
    // The first routine must have finished, or its frame would still be in use when the second one
    // asks for storage.
    Step(2);
    ASSERT_EQ(n, 2);
    auto before = pool::counters();
    f->StartCoroutine(CountTwoFrames(&n));
    Step(2);
    EXPECT_EQ(n, 4);
    auto after = pool::counters();
    EXPECT_EQ(after.fromHeap, before.fromHeap) << "the second routine's frame is the first one's";
}

TEST(PoolBlocksTest, BlocksOfOneSizeAreReusedAndSizesDoNotMix) {
    void* a = pool::Allocate(40);
    pool::Release(a, 40);
    void* b = pool::Allocate(48);  // the same 48-byte class
    EXPECT_EQ(a, b);
    void* c = pool::Allocate(200);
    EXPECT_NE(c, b);
    // Taken as 40 bytes at first and released as 48 now, which works because both sizes fall into
    // the same class.
    pool::Release(b, 48);
    pool::Release(c, 200);
    void* big = pool::Allocate(1 << 20);  // past the largest class: straight from the heap
    ASSERT_NE(big, nullptr);
    pool::Release(big, 1 << 20);
}

}  // namespace
