/*
 * Steps the engine frame by frame and checks what components see of hooks, activation,
 * destruction, cloning, messages, scene loads, coroutines, queries, culling, transforms and
 * animation. Recorder components append to a vector owned by the CoreTest fixture, reached through
 * a global pointer, and tests compare it with an expected sequence. Checks placed between steps
 * separate what happens at once, such as Awake, from what waits for the next frame, such as Start,
 * or for the frame's end, such as Destroy.
 */
#include <gtest/gtest.h>

#include "support/harness.h"

using namespace engine;

namespace {

std::vector<std::string>* g_events = nullptr;

// Records every hook it receives into g_events as "name:hook".
class Recorder : public Behaviour<Recorder> {
  public:
    // Read anew at each Note, so on an active object a label set after AddComponent misses the
    // awake event, already recorded as r:awake.
    std::string label = "r";
    int updates = 0;
    void Awake() override { Note("awake"); }
    void Start() override { Note("start"); }
    void Update() override {
        ++updates;
        Note("update");
    }
    void LateUpdate() override { Note("late"); }
    void OnGUI() override { Note("gui"); }
    void OnDestroy() override { Note("destroy"); }
    void OnApplicationPause(bool p) override { Note(p ? "pause" : "resume"); }
    void Note(const std::string& what) {
        if (g_events) g_events->push_back(label + ":" + what);
    }
};

class CoreTest : public testing_support::EngineTest {
  protected:
    CoreTest() { g_events = &events; }
    // Runs before events and the base fixture are destroyed, so a hook fired during their teardown
    // finds null instead of a dead vector.
    ~CoreTest() override { g_events = nullptr; }
    std::vector<std::string> events;
    int Count(const std::string& e) const {
        return int(std::count(events.begin(), events.end(), e));
    }
};

TEST_F(CoreTest, HooksRunInDocumentedOrderWithinAFrame) {
    Object* o = engine().CreateObject("a");
    o->AddComponent<Recorder>();
    EXPECT_EQ(events, (std::vector<std::string>{"r:awake"}));  // on creation, at once
    // A component's first frame brings both Start and Update, in that order; no frame is lost
    // between them.
    Step();
    EXPECT_EQ(events,
              (std::vector<std::string>{"r:awake", "r:start", "r:update", "r:late", "r:gui"}));
    events.clear();
    Step();
    EXPECT_EQ(events, (std::vector<std::string>{"r:update", "r:late", "r:gui"}));
}

TEST_F(CoreTest, InactiveObjectWakesAndStartsOnlyWhenActivated) {
    Object* parent = engine().CreateObject("parent");
    parent->SetActive(false);
    // The child's own flag is not touched: it is inactive through its parent, and that alone holds
    // back Awake as well as Start.
    Object* child = engine().CreateObject("child", parent);
    auto* r = child->AddComponent<Recorder>();
    Step(3);
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(child->activeInHierarchy());

    parent->SetActive(true);
    // Awake has run inside SetActive, before a frame passes; Start still waits for Step.
    EXPECT_EQ(events, (std::vector<std::string>{"r:awake"}));
    Step();
    EXPECT_EQ(Count("r:start"), 1);
    EXPECT_EQ(r->updates, 1);

    parent->SetActive(false);
    Step(2);
    EXPECT_EQ(r->updates, 1);
    parent->SetActive(true);
    Step();
    EXPECT_EQ(Count("r:start"), 1) << "start runs once in a component's life";
}

TEST_F(CoreTest, DisabledComponentStartsWhenEnabled) {
    auto* r = engine().CreateObject("a")->AddComponent<Recorder>();
    // The object is active, so Awake has already run inside AddComponent; disabling the component
    // now holds back Start alone.
    r->setEnabled(false);
    Step(2);
    EXPECT_EQ(Count("r:start"), 0);
    r->setEnabled(true);
    Step();
    EXPECT_EQ(Count("r:start"), 1);
}

// Destroys its victim from inside Update and looks at the reference straight after. Once the
// victim is gone the reference tests false, so later frames skip the block and checkedAlive keeps
// its answer.
class DestroysOther : public Behaviour<DestroysOther> {
  public:
    Ref<Object> victim;
    bool checkedAlive = false;
    void Update() override {
        if (victim) {
            engine().Destroy(victim.get());
            checkedAlive = bool(victim);  // still there until the frame ends
        }
    }
};

TEST_F(CoreTest, DestroyTakesEffectAtEndOfFrameAndHooksStop) {
    // Creation order matters: the killer is made first so that its Update runs before the
    // victim's, whose own update must then not happen.
    Object* killer = engine().CreateObject("killer");
    Object* victim = engine().CreateObject("victim");
    auto* d = killer->AddComponent<DestroysOther>();
    d->victim = victim;
    auto* r = victim->AddComponent<Recorder>();
    r->label = "v";
    Object* child = engine().CreateObject("child", victim);
    Ref<Object> childRef = child;
    Step();
    EXPECT_TRUE(d->checkedAlive);
    EXPECT_EQ(Count("v:update"), 0)
        << "an object destroyed earlier in the frame gets no more hooks";
    EXPECT_EQ(Count("v:destroy"), 1);
    EXPECT_TRUE(d->victim.gone());
    EXPECT_TRUE(childRef.gone()) << "children go with their parent";
    EXPECT_EQ(engine().Find("victim"), nullptr);
    events.clear();
    Step(2);
    EXPECT_TRUE(events.empty());
}

// Has a field for each case a clone must tell apart: a plain value, references into the template,
// a reference outside it, and a list that mixes both kinds.
class Holder : public Behaviour<Holder> {
  public:
    int value = 0;
    Ref<Object> inner;      // points into the template
    Ref<Object> outer;      // points outside it
    Ref<Holder> innerComp;  // a component inside the template
    std::vector<Ref<Object>> list;
};

TEST_F(CoreTest, CloneCopiesFieldsAndChildrenAndRemapsInnerReferences) {
    Object* outside = engine().CreateObject("outside");
    Object* tmpl = engine().CreateTemplate("bird");
    tmpl->setTag("Bird");
    Object* wing = engine().CreateObject("wing", tmpl);
    wing->setLocalPosition({0.5f, 0, 0});
    auto* wingHolder = wing->AddComponent<Holder>();
    wingHolder->value = 7;
    auto* h0 = tmpl->AddComponent<Holder>();
    h0->value = 42;
    h0->inner = wing;
    h0->outer = outside;
    h0->innerComp = wingHolder;
    h0->list = {wing, outside};

    Object* parent = engine().CreateObject("layer");
    // Moves the parent off the origin so that world and local placement differ: had Clone taken x
    // = 1 as local, the clone would stand at 11 and the position check would fail.
    parent->setPosition({10, 0, 0});
    Object* c = engine().Clone(*tmpl, Vec3{1, 2, 0}, 30.f, parent);
    auto* h = c->GetComponent<Holder>();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->value, 42);
    EXPECT_EQ(c->tag(), "Bird");
    EXPECT_TRUE(c->activeInHierarchy()) << "a template's clone is live";
    EXPECT_EQ(c->parent(), parent);
    EXPECT_NEAR(c->position().x, 1, 1e-5);
    EXPECT_NEAR(c->position().y, 2, 1e-5);
    EXPECT_NEAR(c->rotation(), 30, 1e-4);
    ASSERT_EQ(c->children().size(), 1u);
    Object* cloneWing = c->children()[0];
    EXPECT_EQ(h->inner.get(), cloneWing);
    EXPECT_EQ(h->outer.get(), outside);
    EXPECT_EQ(h->innerComp.get(), cloneWing->GetComponent<Holder>());
    EXPECT_EQ(h->innerComp->value, 7);
    EXPECT_EQ(h->list[0].get(), cloneWing);
    EXPECT_EQ(h->list[1].get(), outside);
    EXPECT_EQ(h0->inner.get(), wing) << "the template keeps its own references";
}

TEST_F(CoreTest, CloneWakesAtOnceButStartsNextFrame) {
    Object* tmpl = engine().CreateTemplate("t");
    tmpl->AddComponent<Recorder>()->label = "c";
    EXPECT_TRUE(events.empty()) << "templates never wake";
    Step();
    Object* c = engine().Clone(*tmpl, Vec3{}, 0);
    // The event carries the template's label, so fields are copied before the clone's Awake runs.
    EXPECT_EQ(events, (std::vector<std::string>{"c:awake"}));
    // Between Clone and the next Step the caller can still set fields that Start will see.
    c->GetComponent<Recorder>()->label = "set-by-caller";
    Step();
    EXPECT_EQ(Count("set-by-caller:start"), 1);
}

class Spawner : public Behaviour<Spawner> {
  public:
    Ref<Object> tmpl;
    int spawned = 0;
    void Update() override {
        engine().Clone(*tmpl, Vec3{}, 0);
        ++spawned;
    }
};

TEST_F(CoreTest, ObjectsClonedDuringUpdateRunFromTheNextFrame) {
    Object* tmpl = engine().CreateTemplate("t");
    tmpl->AddComponent<Recorder>()->label = "c";
    engine().CreateObject("s")->AddComponent<Spawner>()->tmpl = tmpl;
    Step();
    EXPECT_EQ(Count("c:update"), 0);
    // In this frame the first clone starts and updates while the spawner makes a second one, which
    // has yet to run; so two clones exist but both counts are 1.
    Step();
    EXPECT_EQ(Count("c:update"), 1);
    EXPECT_EQ(Count("c:start"), 1);
}

class Hittable : public Behaviour<Hittable> {
  public:
    int hits = 0;
    Vec3 at;
    std::string text;
    void Hit() { ++hits; }
    void HitAt(Vec3 p) { at = p; }
    void Open(const std::string& t) { text = t; }
    // Binds message names to methods. A message's name need not be the method's, as OpenAd leading
    // to Open shows, and the method's parameter decides which argument the message must carry.
    static void DeclareMessages(MessageTable<Hittable>& m) {
        m.Accept("Hit", &Hittable::Hit);
        m.Accept("HitAt", &Hittable::HitAt);
        m.Accept("OpenAd", &Hittable::Open);
    }
};

TEST_F(CoreTest, NamedMessagesReachDeclaredHandlersOnly) {
    Object* o = engine().CreateObject("o");
    auto* h0 = o->AddComponent<Hittable>();
    o->SendMessage("Hit");
    o->SendMessage("HitAt", Vec3{1, 2, 0});
    o->SendMessage("OpenAd", std::string("house"));
    EXPECT_EQ(h0->hits, 1);
    EXPECT_EQ(h0->at, (Vec3{1, 2, 0}));
    EXPECT_EQ(h0->text, "house");
    EXPECT_EQ(log.CountErrors(), 0);

    o->SendMessage("Hit", Vec3{1, 1, 0});  // no conversion by guesswork
    EXPECT_EQ(h0->hits, 1);
    EXPECT_EQ(log.CountErrors(), 1);
    o->SendMessage("Nope");
    EXPECT_EQ(log.CountErrors(), 2);
}

// Keeps one instance across scene loads. The first to wake stores itself and marks its object as
// kept; a later one finds a live instance, destroys its own object and returns before it can
// overwrite the reference.
class Single : public Behaviour<Single> {
  public:
    // A Ref rather than a raw pointer, so it tests false once the component is gone and a new
    // instance can take over.
    static inline Ref<Single> instance;
    static Single* Instance() { return instance.get(); }
    void Awake() override {
        if (instance && instance.get() != this) {
            engine().Destroy(&gameObject());
            return;
        }
        instance = this;
        engine().DontDestroyOnLoad(&gameObject());
    }
};

TEST_F(CoreTest, KeptObjectAndSingleInstanceSurviveSceneLoad) {
    // The static outlives this test's engine, so it is cleared before use and again at the end.
    Single::instance = nullptr;
    int builds = 0;
    engine().RegisterScene("A", [&](Engine& e) {
        ++builds;
        e.CreateObject("Music")->AddComponent<Single>();
        e.CreateObject("Local");
    });
    ASSERT_TRUE(engine().LoadSceneNow("A"));
    Object* first = engine().Find("Music");
    ASSERT_NE(first, nullptr);
    Ref<Object> local = engine().Find("Local");
    engine().LoadScene("A");
    EXPECT_EQ(builds, 1) << "loading waits for the end of the frame";
    Step();
    EXPECT_EQ(builds, 2);
    EXPECT_TRUE(local.gone());
    EXPECT_NE(engine().Find("Local"), nullptr);
    EXPECT_EQ(Single::Instance(), first->GetComponent<Single>());
    // The second Music asked for its own destruction while the scene was being built, and
    // destruction waits for a frame's end; this extra frame lets it finish before the objects are
    // counted.
    Step();
    EXPECT_EQ(engine().FindAllWithTag("Untagged").size(), 2u);  // the kept player and the new local
    int musics = 0;
    for (Object* r : engine().roots()) musics += r->name() == "Music";
    EXPECT_EQ(musics, 1) << "the second copy destroyed its own object";
    Single::instance = nullptr;
}

TEST_F(CoreTest, UnknownSceneIsAnErrorAndTheSceneStays) {
    engine().RegisterScene("A", [](Engine& e) { e.CreateObject("x"); });
    engine().LoadSceneNow("A");
    engine().LoadScene("Nowhere");
    Step();
    EXPECT_EQ(engine().sceneName(), "A");
    EXPECT_NE(engine().Find("x"), nullptr);
    EXPECT_EQ(log.CountErrors(), 1);
    EXPECT_TRUE(log.Contains("Nowhere"));
}

// Start launches Run, which passes through three kinds of wait and leaves a mark after each.
// Update and OnGUI leave marks of their own, so the trace shows where in the frame a wait ends.
// They write through trace without a check, so it must be set before the first Step.
class Waiter : public Behaviour<Waiter> {
  public:
    std::vector<std::string>* trace = nullptr;
    std::shared_ptr<PendingState<int>> op;
    int got = 0;
    void Start() override { StartCoroutine(Run()); }
    void Update() override { trace->push_back("update"); }
    void OnGUI() override { trace->push_back("gui"); }
    Routine Run() {
        trace->push_back("begin");
        co_await NextFrame{};
        trace->push_back("next-frame");
        co_await EndOfFrame{};
        trace->push_back("end-of-frame");
        got = co_await Pending<int>{op};
        trace->push_back("pending");
    }
};

TEST_F(CoreTest, RoutinesResumeAfterFrameEndOfFrameAndPendingOperation) {
    std::vector<std::string> trace;
    auto* w = engine().CreateObject("w")->AddComponent<Waiter>();
    w->trace = &trace;
    w->op = std::make_shared<PendingState<int>>();
    Step();
    EXPECT_EQ(trace, (std::vector<std::string>{"begin", "update", "gui"}));
    trace.clear();
    Step();
    // NextFrame resumes after the updates but before the GUI, and EndOfFrame after the GUI. In the
    // frame before, begin came ahead of update because the routine runs up to its first wait
    // inside Start.
    EXPECT_EQ(trace, (std::vector<std::string>{"update", "next-frame", "gui", "end-of-frame"}));
    trace.clear();
    Step(3);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "pending"), 0);
    w->op->Complete(5);
    Step();
    EXPECT_EQ(w->got, 5);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "pending"), 1);
}

TEST_F(CoreTest, RoutineStopsWithItsObjectAndLateResultIsDropped) {
    std::vector<std::string> trace;
    Object* o = engine().CreateObject("w");
    auto* w = o->AddComponent<Waiter>();
    w->trace = &trace;
    // The test keeps its own share of the operation so that Complete can still be called after the
    // waiting component is destroyed.
    auto op = std::make_shared<PendingState<int>>();
    w->op = op;
    Step(3);  // now waiting on the operation
    engine().Destroy(o);
    Step();
    op->Complete(9);  // the reply arrives after the object is gone
    Step(2);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "pending"), 0);
}

TEST(RandomTest, FloatRangeIncludesBothEndsAndIntRangeExcludesMax) {
    Random r(123);
    bool sawLow = false, sawHigh = false;
    int counts[3] = {0, 0, 0};
    for (int i = 0; i < 200000; ++i) {
        float f = r.Range(0.f, 1.f);
        ASSERT_GE(f, 0.f);
        ASSERT_LE(f, 1.f);
        int k = r.Range(0, 3);
        ASSERT_GE(k, 0);
        ASSERT_LT(k, 3);
        ++counts[k];
    }
    // Both ends of a tiny float range are reachable.
    for (int i = 0; i < 100000 && !(sawLow && sawHigh); ++i) {
        // Near 2, adjacent floats are about 2.4e-7 apart, so the upper bound is stored two steps
        // above 2 and the range holds just three values. Each pass takes the first draw of a new
        // seed, and the loop ends once both ends have been seen.
        float f = Random(uint64_t(i)).Range(2.f, 2.0000005f);
        sawLow |= f == 2.f;
        sawHigh |= f == 2.0000005f;
    }
    EXPECT_TRUE(sawLow);
    EXPECT_TRUE(sawHigh);
    // Each count should be near 66666 with a standard deviation of about 211, so a margin of 2000
    // leaves wide room.
    for (int c : counts) EXPECT_NEAR(c, 200000 / 3, 2000);
    // Equal bounds return that value, even for integers, where the maximum is otherwise excluded.
    EXPECT_EQ(r.Range(5, 5), 5);
    EXPECT_EQ(r.Range(3.f, 3.f), 3.f);
}

TEST(RandomTest, SameSeedSameSequence) {
    Random a(7), b(7);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(a.Range(0.f, 10.f), b.Range(0.f, 10.f));
}

TEST_F(CoreTest, OverlapQueryFindsCirclesAndBoxesInCreationOrder) {
    Object* c = engine().CreateObject("circle");
    c->setPosition({0, 0, 0});
    c->AddComponent<CircleCollider2D>()->radius = 0.5f;
    Object* b = engine().CreateObject("box");
    b->setPosition({2, 0, 0});
    b->setRotation(45);
    b->AddComponent<BoxCollider2D>()->size = {1, 1};
    Object* far = engine().CreateObject("far");
    far->setPosition({10, 10, 0});
    far->AddComponent<CircleCollider2D>();

    auto names = [&](Vec2 p, float r) {
        std::vector<std::string> n;
        for (auto* col : engine().physics().OverlapCircleAll(p, r))
            n.push_back(col->gameObject().name());
        return n;
    };
    // The radii sum to 0.5 + 0.3 = 0.8, so a centre distance of 0.7 overlaps and 0.81 does not.
    EXPECT_EQ(names({0.7f, 0}, 0.3f), (std::vector<std::string>{"circle"}));
    EXPECT_TRUE(names({0.81f, 0}, 0.3f).empty());
    // The rotated box reaches 0.707 from its centre along x.
    EXPECT_EQ(names({2 - 0.9f, 0}, 0.3f), (std::vector<std::string>{"box"}));
    // The query circle now ends at 0.95 + 0.3 = 1.25, short of the box's corner at 1.293; in the
    // check before it reached 1.4.
    EXPECT_TRUE(names({2 - 1.05f, 0}, 0.3f).empty());
    EXPECT_EQ(names({1, 0}, 2.f), (std::vector<std::string>{"circle", "box"}));
    // Scale grows a circle collider; an inactive object is not found.
    c->setLocalScale({2, 2, 1});
    // At twice the scale the circle's radius is 1, so the reach is 1.3 and a distance of 1.2
    // overlaps; unscaled, the reach would be 0.8.
    EXPECT_EQ(names({-1.2f, 0}, 0.3f), (std::vector<std::string>{"circle"}));
    c->SetActive(false);
    EXPECT_TRUE(names({0, 0}, 0.3f).empty());
    c->SetActive(true);

    // The caller's buffer: cleared, filled in the same order, its storage kept.
    std::vector<Collider2D*> buffer{nullptr, nullptr, nullptr};
    buffer.reserve(8);
    // Taken after reserve, which may move the storage; the capacity of 8 then holds the two
    // results without another move.
    const auto* storage = buffer.data();
    EXPECT_EQ(engine().physics().OverlapCircle({1, 0}, 2.f, buffer), 2u);
    EXPECT_EQ(buffer, engine().physics().OverlapCircleAll({1, 0}, 2.f));
    EXPECT_EQ(engine().physics().OverlapCircle({50, 50}, 0.1f, buffer), 0u);
    EXPECT_TRUE(buffer.empty());
    EXPECT_EQ(buffer.data(), storage);
}

// The view is 20 x 10 units around the camera: a 1000 x 500 output at orthographic size 5.
TEST_F(CoreTest, CullingDropsOnlySpritesWhoseBoundsMissTheView) {
    h.renderer->Resize(1000, 500);
    Object* cam = engine().CreateObject("MainCamera");
    cam->setTag("MainCamera");
    cam->setPosition({2, 1, -10});
    cam->AddComponent<Camera>()->orthographicSize = 5;
    // Static because the renderers keep its address, and they outlast the test body, until the
    // fixture is torn down.
    static Sprite unit{"cull_unit", "t"};  // one unit square, pivot in the middle
    struct Case {
        const char* name;
        Vec3 at;
        float angle;
        bool drawn;
    };
    // The view spans x -8..12 and y -4..6.
    const Case cases[] = {
        {"inside", {2, 1, 0}, 0, true},
        {"touching the left edge", {-8.5f, 1, 0}, 0, true},
        {"touching the right edge", {12.5f, 1, 0}, 0, true},
        {"touching the top edge", {2, 6.5f, 0}, 0, true},
        {"touching a corner", {-8.5f, -4.5f, 0}, 0, true},
        {"just past the left edge", {-8.51f, 1, 0}, 0, false},
        {"just below", {2, -4.51f, 0}, 0, false},
        {"turned, its corner reaching in", {-8.6f, 1, 0}, 45, true},
        {"turned, and far", {-9.3f, 1, 0}, 45, false},
    };
    std::vector<SpriteRenderer*> renderers;
    // An unturned sprite reaches 0.5 from its centre: at x -8.5 its edge meets the view's edge at
    // -8 and counts as visible, while at -8.51 it ends at -8.01 and is dropped. Turned by 45
    // degrees it reaches 0.707, so from -8.6 it gets to about -7.89, inside, but from -9.3 only to
    // about -8.59.
    for (const Case& c : cases) {
        Object* o = engine().CreateObject(c.name);
        o->setPosition(c.at);
        o->setRotation(c.angle);
        auto* sr = o->AddComponent<SpriteRenderer>();
        sr->sprite = &unit;
        renderers.push_back(sr);
    }
    Step();
    const auto& world = engine().drawList().world;
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        Rect bounds = renderers[i]->bounds();
        // Draw items are matched to cases by centre. The tolerance of 1e-4 is far below the 0.01
        // between the closest cases, so one case cannot be taken for another.
        bool listed = std::any_of(world.begin(), world.end(), [&](const DrawItem& it) {
            return std::fabs(it.tx - bounds.x - bounds.w * 0.5f) < 1e-4f &&
                   std::fabs(it.ty - bounds.y - bounds.h * 0.5f) < 1e-4f;
        });
        EXPECT_EQ(listed, cases[i].drawn);
        // Whatever is dropped misses the view by more than rounding.
        if (!cases[i].drawn) {
            EXPECT_FALSE(Touches(bounds, ViewRect(2, 1, 5, 1000, 500)));
        }
    }
}

TEST_F(CoreTest, WorldAndLocalTransformsStayConsistentThroughParents) {
    Object* p = engine().CreateObject("p");
    p->setPosition({1, 1, 0});
    p->setRotation(90);
    p->setLocalScale({2, 2, 1});
    Object* c = engine().CreateObject("c", p);
    c->setLocalPosition({1, 0, 0});
    // The parent scales the local (1, 0) to (2, 0), turns it by 90 degrees to (0, 2), then adds
    // its own (1, 1), which gives (1, 3).
    EXPECT_NEAR(c->position().x, 1, 1e-5);
    EXPECT_NEAR(c->position().y, 3, 1e-5);
    c->setPosition({5, 1, 0});
    // The same steps backwards: (5, 1) less (1, 1) is (4, 0), turned back by 90 degrees it is (0,
    // -4), and divided by the scale of 2 it is (0, -2).
    EXPECT_NEAR(c->localPosition().x, 0, 1e-5);
    EXPECT_NEAR(c->localPosition().y, -2, 1e-5);
    // Passing true keeps the world transform, so the child's local values take over the rotation
    // of 90 and the scale of 2 that the parent supplied.
    c->SetParent(nullptr, true);
    EXPECT_NEAR(c->position().x, 5, 1e-5);
    EXPECT_NEAR(c->rotation(), 90, 1e-4);
    EXPECT_NEAR(c->localScale().x, 2, 1e-5);
}

TEST_F(CoreTest, ApplicationPauseReachesStartedComponents) {
    engine().CreateObject("a")->AddComponent<Recorder>();
    Step();
    events.clear();
    engine().SendApplicationPause(true);
    engine().SendApplicationPause(false);
    EXPECT_EQ(events, (std::vector<std::string>{"r:pause", "r:resume"}));
}

}  // namespace

namespace {

using namespace engine;

class AnimatorTest : public testing_support::EngineTest {
  protected:
    AnimatorTest() {
        for (int i = 0; i < 4; ++i)
            frames.push_back(Sprites().Add(Sprite{"anim_test_" + std::to_string(i), "t"}));
        auto c = std::make_shared<AnimatorController>();
        c->states.push_back({"hit", {frames[3]}, 1, false, {"Hit"}, {}});
        // Without a condition and listed after hit, this is the state to fall back on while Hit is
        // unset. At 10 frames a second, a step of 0.1 moves it on by one frame.
        c->states.push_back({"fly", {frames[0], frames[1], frames[2]}, 10, true, {}, {}});
        Object* o = engine().CreateObject("animated");
        sr = o->AddComponent<SpriteRenderer>();
        anim = o->AddComponent<Animator>();
        anim->controller = c;
    }
    std::vector<const Sprite*> frames;
    SpriteRenderer* sr = nullptr;
    Animator* anim = nullptr;
};

TEST_F(AnimatorTest, ParametersChooseTheStateAndAnOffControllerIsFrozen) {
    Step(1, 0.05f);  // starts on the fallback, first frame
    EXPECT_EQ(anim->currentState(), "fly");
    // Two steps of 0.1 go from frames[0] to frames[2]; the step after that passes the end of the
    // three frames and wraps.
    Step(2, 0.1f);
    EXPECT_EQ(sr->sprite, frames[2]);
    Step(1, 0.1f);
    EXPECT_EQ(sr->sprite, frames[0]) << "a looping state wraps";
    anim->setEnabled(false);
    // The parameter is stored even while the animator is off, and it takes effect in the first
    // frame after the animator is enabled again.
    anim->SetBool("Hit", true);
    Step(5, 0.1f);
    EXPECT_EQ(sr->sprite, frames[0]) << "switched off, the controller stands still";
    EXPECT_EQ(anim->currentState(), "fly");
    anim->setEnabled(true);
    Step(1, 0.1f);
    EXPECT_EQ(anim->currentState(), "hit");
    EXPECT_EQ(sr->sprite, frames[3]);
}

}  // namespace
