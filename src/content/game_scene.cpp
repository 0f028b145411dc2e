// The "Game" scene: the landscape, the dog, the bird templates, the shooting,
// the sounds and the interface panels, with their designer values.
#include <memory>
#include <string>

#include "audio/MusicManager.h"
#include "audio/SoundsManager.h"
#include "content/ads_content.h"
#include "content/art.h"
#include "content/scene_kit.h"
#include "content/scenes.h"
#include "content/sound_supply.h"
#include "content/sounds.h"
#include "content/ui_builder.h"
#include "displays/EndWaveHUD.h"
#include "displays/GameHUD.h"
#include "displays/GameOverHUD.h"
#include "effects/Background.h"
#include "effects/Cloud.h"
#include "effects/HudPanel.h"
#include "effects/ScreenShape.h"
#include "gameplay/Bird.h"
#include "gameplay/BirdsManager.h"
#include "gameplay/BonusHit.h"
#include "gameplay/DamageActor.h"
#include "gameplay/Dog.h"
#include "gameplay/Duck.h"
#include "gameplay/DuckLauncher.h"
#include "gameplay/GM_Game.h"
#include "gameplay/ShareNotice.h"
#include "gameplay/ShotsManager.h"
#include "localization/Flags.h"
#include "localization/Translations.h"
#include "scenes/LoadingScene.h"
#include "scores/ScoresManager.h"
#include "scores/WebServices.h"

namespace content {
namespace {

using engine::Color;
using engine::Engine;
using engine::Object;
using engine::Ref;
using engine::Vec2;
using engine::Vec3;
namespace ui = content::ui;

// Sorting layers of the world, back to front.
enum Layer {
    // Birds are behind the ground so a shot bird falls into the grass.
    kSky = 0,
    kClouds,
    kFarHills,
    kNearHills,
    kTrees,
    kBushes,
    kBirds,
    kGround,
    kProps,
    kDog,
    kFrontGrass,
    kEffects,
    kShots
};

// Where the ground is: the dog's feet, the props' bases.
constexpr float kGroundY = -2.55f;
// Follows from kGroundY: the ground tile's walking line is 3.05 above its bottom edge, and -5.6 +
// 3.05 = -2.55. Move one constant and the other must move by the same amount, or the dog and the
// props float above the path or sink into it.
constexpr float kGroundTileBottom = -5.6f;
// How far right the scenery reaches at the start; beyond it the rows grow
// ahead of the camera.
constexpr float kSceneryEnd = 120.f;

// An unknown name still yields a renderer: Sprite() logs the error and gives null, which is stored
// as it is. The renderer is returned so that callers can go on to adjust it, as the clouds do, or
// hand it to another component, as TileLayer and Prop do.
engine::SpriteRenderer* AddSprite(Object* o, const std::string& sprite, int layer, int order = 0) {
    auto* sr = o->AddComponent<engine::SpriteRenderer>();
    sr->sprite = Sprite(sprite);
    sr->sortingLayer = layer;
    sr->sortingOrder = order;
    return sr;
}

// Builds a template for a one-shot effect. The strip plays once in 0.35 s whatever its frame count
// (EffectController derives the fps from it), so a life below 0.35 would cut the animation short;
// the default 0.5 leaves a margin of 0.15 s.
Object* Effect(Engine& e, const std::string& name, const std::string& fx, int layer,
               float life = 0.5f) {
    Object* o = e.CreateTemplate(name);
    AddSprite(o, fx + "_0", layer);
    o->AddComponent<engine::Animator>()->controller = EffectController(fx);
    o->AddComponent<DestroyAfter>()->timer = life;
    return o;
}

// The values that set one kind of bird apart. BirdTemplate copies them onto the Bird component,
// except radius, which goes to the collider. The three flags are independent and may be combined:
// the last kind has both sinusMove and fear.
struct BirdKind {
    int points;
    float rotationSpeed;
    float onScreenTimer;
    bool sinusMove, teleport, fear;
    float radius;
};

// bird0 is the plain common one; bird4 the rare golden prize.
const BirdKind kBirdKinds[5] = {
    {100, 3.0f, 7.0f, false, false, false, 0.42f}, {150, 3.5f, 6.5f, false, false, true, 0.45f},
    {200, 4.0f, 6.5f, true, false, false, 0.45f},  {250, 3.0f, 6.0f, false, true, false, 0.45f},
    {1000, 6.0f, 5.0f, true, false, true, 0.55f},
};

// Here k picks the art, the controller and the row of kBirdKinds together, so it must be 0 to 4;
// the table is indexed without a check. The three effects are templates shared by all the kinds.
Object* BirdTemplate(Engine& e, int k, Object* hitFx, Object* outFx, Object* inFx) {
    Object* o = e.CreateTemplate("bird" + std::to_string(k));
    o->setTag("Bird");
    // The kind doubles as the order inside the bird layer, so overlapping birds of different kinds
    // stack the same way each time, with the golden one above the rest.
    AddSprite(o, "bird" + std::to_string(k) + "_fly_0", kBirds, k);
    o->AddComponent<engine::Animator>()->controller = BirdController(k);
    auto* b = o->AddComponent<Bird>();
    const BirdKind& kind = kBirdKinds[k];
    b->points = kind.points;
    b->rotationSpeed = kind.rotationSpeed;
    b->onScreenTimer = kind.onScreenTimer;
    b->sinusMove = kind.sinusMove;
    b->teleport = kind.teleport;
    b->fear = kind.fear;
    b->hitBirdEfect = hitFx;
    b->teleportOutEfect = outFx;
    b->teleportInEfect = inFx;
    // The circle is close to the body's height rather than the frame's width: bird0's 0.42 makes
    // it 0.84 across on a frame of 1.0 by 0.8, so the wing tips at the sides fall outside it.
    o->AddComponent<engine::CircleCollider2D>()->radius = kind.radius;
    return o;
}

// A layer that follows the camera by a fraction and repeats one tile.
Object* TileLayer(Engine& e, const std::string& name, const std::string& sprite, float bottomY,
                  int layer, float follow, engine::Camera* cam, float startX) {
    Object* root = e.CreateObject(name);
    auto* par = root->AddComponent<BackgroundParallax>();
    par->camera = cam;
    par->moveSpeed = follow;
    Object* first = e.CreateObject(name + " Tile", root);
    // The tiles pivot at their bottom left corner, so startX and bottomY place that corner. A
    // 20-wide hill tile starting at -30 covers -30 to -10.
    first->setLocalPosition({startX, bottomY, 0});
    auto* sr = AddSprite(first, sprite, layer);
    // The scene's own tile stays; every copy removes itself once passed.
    auto* dac = first->AddComponent<DestroyAfterCamera>();
    dac->setEnabled(false);
    dac->distance = 30;
    auto* rep = root->AddComponent<BackgroundRepeat>();
    rep->item = sr;
    rep->camera = cam;
    return root;
}

// Builds a tree whose leaf points are empty children of the template, so they belong to the tree
// and keep their place relative to it. The trunk pivots at its foot: the point (-0.88, 3.0) is
// 0.88 left of the trunk and 3 units up. Both trees are given the same list of leaf templates.
Object* TreeTemplate(Engine& e, const std::string& name, const std::string& sprite,
                     const std::vector<Vec2>& leafPoints, const std::vector<Ref<Object>>& leaves) {
    Object* t = e.CreateTemplate(name);
    AddSprite(t, sprite, kTrees, 0);
    auto* tree = t->AddComponent<Tree>();
    tree->Leafs = leaves;
    int i = 0;
    for (Vec2 p : leafPoints) {
        Object* m = e.CreateObject(name + " leaf point " + std::to_string(i++), t);
        m->setLocalPosition({p.x, p.y, 0});
        tree->positions.push_back(m);
    }
    return t;
}

// Places a damageable object straight into the scene, not a template. The kind is also the art's
// base name and needs three pictures, kind_0 to kind_2; it starts with the intact _2.
Object* Prop(Engine& e, const std::string& kind, float x, Object* hitFx, Vec2 box) {
    Object* o = e.CreateObject(kind);
    o->setTag("DamageActor");
    o->setPosition({x, kGroundY, 0});
    auto* sr = AddSprite(o, kind + "_2", kProps);
    auto* d = o->AddComponent<DamageActor>();
    // The order matters: the index in skins is the number in the picture's name, so 0 stays the
    // most damaged look and 2 the intact one.
    for (int i = 0; i < 3; ++i) d->skins.push_back(Sprite(kind + "_" + std::to_string(i)));
    d->skin = sr;
    d->hitEfect = hitFx;
    auto* col = o->AddComponent<engine::BoxCollider2D>();
    col->size = box;
    // The picture pivots at its base while the box is placed by its centre, so it is lifted by
    // half its height. For a crate, 0.95 gives an offset of 0.475 and the box runs from the ground
    // up to 0.95.
    col->offset = {0, box.y * 0.5f};
    return o;
}

// Gives a panel its show and hide looks: it fades between the given colour and the same colour at
// alpha 0, so the tint never shifts on the way, and when hidden it is a quarter larger than when
// shown.
HudPanel* Panel(Object* o, Color shown) {
    auto* p = o->AddComponent<HudPanel>();
    p->showScale = {1, 1, 1};
    p->hideScale = {1.25f, 1.25f, 1};
    p->showColor = shown;
    p->hideColor = shown.WithAlpha(0);
    p->showTime = 0.3f;
    p->hideTime = 0.25f;
    return p;
}

// A dimmed full-screen panel with a framed card in the middle.
Object* Dialog(Object* canvas, const std::string& name, Vec2 cardSize, Object** card,
               float dim = 0.55f, ui::Anchors where = ui::Center(), Vec2 at = {}) {
    Object* o = ui::Rect(canvas, name, ui::Stretch(), {}, {});
    auto* shade = o->AddComponent<engine::Image>();
    shade->color = {0.05f, 0.07f, 0.12f, dim};
    shade->raycastTarget = true;  // the play behind a dialog takes no taps
    // Needs the shade's colour already set, since that value, dim included, becomes the panel's
    // shown colour.
    Panel(o, shade->color);
    *card = &ui::Image(o, name + " Card", where, at, cardSize, "ui_panel")->gameObject();
    return o;
}

// How far from the card's middle a row's texts may reach: its half width
// less the wooden frame its art draws and a little air.
float RowReach(Object* card) {
    const float w = card->GetComponent<engine::RectTransform>()->sizeDelta.x;
    return w * 0.5f - w * 0.06f;
}

// A caption of a card's row at height y, right-aligned against the row's
// divider: `divider` units right of the card's middle.
engine::Label* RowCaption(Object* card, const std::string& name, const std::string& key, float y,
                          float divider = 0) {
    engine::Label* c = ui::Caption(card, name, key, {{0.5f, 1}, {0.5f, 1}, {1, 0.5f}},
                                   {divider - 20, y}, {RowReach(card) + divider - 20, 56}, 34,
                                   engine::TextAnchor::MiddleRight, Color::Hex(0x5a3a1a));
    c->gameObject().GetComponent<engine::Shadow>()->effectColor = {1, 1, 1, 0.5f};
    return c;
}

// A captioned value: the caption left of the divider, the value right of it.
engine::Label* ValueRow(Object* card, const std::string& name, const std::string& key, float y,
                        engine::Label** caption = nullptr, float divider = 0) {
    engine::Label* c = RowCaption(card, name + " Caption", key, y, divider);
    engine::Label* v = ui::Label(card, name + " Value", {{0.5f, 1}, {0.5f, 1}, {0, 0.5f}},
                                 {divider + 20, y}, {RowReach(card) - divider - 20, 56}, 38,
                                 engine::TextAnchor::MiddleLeft, Color::Hex(0x2f6b1f));
    if (caption) *caption = c;
    return v;
}

// Builds the template of a bonus message. The label gets no text here, only a translation key
// through TranslationLabel. The inset of 96 clears the counters, which start 18 below the top edge
// and are 64 high, so they end at 82.
Object* BonusPopup(Engine& e, const std::string& name, const std::string& key, Color color) {
    Object* o = e.CreateTemplate(name);
    auto* rt = o->AddComponent<engine::RectTransform>();
    rt->sizeDelta = {460, 80};
    auto* l = o->AddComponent<engine::Label>();
    l->fontSize = 46;
    l->bold = true;
    l->color = color;
    l->wrap = false;
    auto* s = o->AddComponent<engine::Shadow>();
    s->effectDistance = {3, -3};
    o->AddComponent<TranslationLabel>()->TranslationKey = key;
    // Below the counters along the top edge.
    o->AddComponent<BonusHit>()->topInset = 96;
    return o;
}

}  // namespace

void BuildGameScene(Engine& e) {
    // ---- camera and managers kept across scenes --------------------------------------
    Object* camObj = e.CreateObject("MainCamera");
    camObj->setTag("MainCamera");
    camObj->setPosition({0, 0, -10});
    auto* cam = camObj->AddComponent<engine::Camera>();
    cam->orthographicSize = 5;
    // The sky's own top colour: a window squarer than 4:3 sees past its top.
    cam->backgroundColor = Color::Hex(0x6fa8dc);
    camObj->AddComponent<PlayView>()->camera = cam;

    AddMusicManager(e);
    AddAdManagers(e);

    // ---- landscape --------------------------------------------------------------------
    Object* sky = e.CreateObject("Sky");
    sky->setPosition({0, 1, 0});
    AddSprite(sky, "sky", kSky);
    auto* skyFollow = sky->AddComponent<BackgroundParallax>();
    skyFollow->camera = cam;
    skyFollow->moveSpeed = 1;  // the sky never ends

    TileLayer(e, "FarHills", "hills_far", -3.2f, kFarHills, 0.8f, cam, -30);
    TileLayer(e, "NearHills", "hills_near", -3.6f, kNearHills, 0.55f, cam, -30);
    TileLayer(e, "Ground", "ground", kGroundTileBottom, kGround, 0, cam, -26);
    TileLayer(e, "FrontGrass", "grass_front", -5.4f, kFrontGrass, 0, cam, -26);

    std::vector<Ref<Object>> leaves;
    for (const char* l : {"leaves_0", "leaves_1", "leaves_2"}) {
        Object* leaf = e.CreateTemplate(l);
        AddSprite(leaf, l, kTrees, 1);
        leaves.push_back(leaf);
    }
    Object* treeA = TreeTemplate(
        e, "TreeA", "tree_a",
        {{-0.88f, 3.0f}, {0.98f, 3.2f}, {-0.64f, 4.2f}, {0.7f, 4.3f}, {0.0f, 4.8f}}, leaves);
    Object* treeB = TreeTemplate(
        e, "TreeB", "tree_b",
        {{-1.15f, 2.85f}, {1.2f, 3.1f}, {-0.5f, 4.2f}, {0.65f, 4.4f}, {0.05f, 4.78f}}, leaves);
    Object* trees = e.CreateObject("Trees");
    auto* treePar = trees->AddComponent<BackgroundParallax>();
    treePar->camera = cam;
    treePar->moveSpeed = 0.2f;
    Object* treeMarker = e.CreateObject("TreesStart", trees);
    treeMarker->setPosition({-16, kGroundY + 0.2f, 0});
    auto* treeItems = trees->AddComponent<BackgroundItems>();
    treeItems->itemsToClone = {treeA, treeB};
    treeItems->startPosition = treeMarker;
    treeItems->minStep = 3.5f;
    treeItems->maxStep = 9.f;
    treeItems->boundX = kSceneryEnd;
    treeItems->camera = cam;

    std::vector<Ref<Object>> scatter;
    for (const char* s :
         {"bush_a", "bush_b", "rock_a", "flowers_a", "stump", "fence", "bush_a", "flowers_a"}) {
        Object* t = e.CreateTemplate(std::string("Scatter ") + s);
        t->setLocalPosition({0, 0, 0});
        AddSprite(t, s, kBushes);
        scatter.push_back(t);
    }
    Object* bushes = e.CreateObject("Bushes");
    Object* bushMarker = e.CreateObject("BushesStart", bushes);
    bushMarker->setPosition({-14, kGroundY - 0.1f, 0});
    auto* bushItems = bushes->AddComponent<BackgroundItems>();
    bushItems->itemsToClone = scatter;
    bushItems->startPosition = bushMarker;
    bushItems->minStep = 1.2f;
    bushItems->maxStep = 5.f;
    bushItems->boundX = kSceneryEnd;
    bushItems->camera = cam;

    std::vector<Ref<Cloud>> clouds;
    const char* cloudArt[] = {"cloud_a", "cloud_b", "cloud_c", "cloud_a", "cloud_b", "cloud_c"};
    for (int i = 0; i < 6; ++i) {
        Object* c = e.CreateObject("Cloud " + std::to_string(i));
        // Clouds drift a fraction of a pixel a frame: in whole steps they
        // leave the sky still between them.
        AddSprite(c, cloudArt[i], kClouds, i)->pixelSnap = true;
        auto* cl = c->AddComponent<Cloud>();
        cl->camera = cam;
        clouds.push_back(cl);
    }

    // ---- effects and templates ---------------------------------------------------------
    Object* hitFx = Effect(e, "HitEffect", "fx_hit", kEffects);
    Object* outFx = Effect(e, "TeleportOutEffect", "fx_tpout", kEffects);
    Object* inFx = Effect(e, "TeleportInEffect", "fx_tpin", kEffects);
    Object* shotFx = Effect(e, "ShotEffect", "fx_shot", kShots, 0.35f);
    Object* propFx = Effect(e, "PropHitEffect", "fx_splinter", kEffects, 0.4f);

    Object* birdTemplates[5];
    for (int k = 0; k < 5; ++k) birdTemplates[k] = BirdTemplate(e, k, hitFx, outFx, inFx);

    Object* duckT = e.CreateTemplate("duck0");
    duckT->setTag("DamageActor");
    AddSprite(duckT, "duck_fly_0", kBirds, 6);
    duckT->AddComponent<engine::Animator>()->controller = DuckController();
    auto* duck = duckT->AddComponent<Duck>();
    duck->hitBirdEfect = hitFx;
    duckT->AddComponent<engine::CircleCollider2D>()->radius = 0.5f;

    // Props along the road, so every few waves bring new ones into view.
    const char* propKinds[] = {"crate", "barrel", "scarecrow"};
    const Vec2 propBoxes[] = {{0.95f, 0.95f}, {0.75f, 1.05f}, {1.1f, 2.1f}};
    const float propX[] = {-6.2f, 5.8f, 13.5f, 19.f, 27.5f, 36.f,
                           44.f,  53.f, 61.f,  70.f, 79.f,  88.f};
    for (int i = 0; i < 12; ++i) Prop(e, propKinds[i % 3], propX[i], propFx, propBoxes[i % 3]);

    Object* actors = e.CreateObject("ActorLayer");

    // ---- sounds ----------------------------------------------------------------------------
    Object* smObj = e.CreateObject("SoundsManager");
    auto* sm = smObj->AddComponent<SoundsManager>();
    for (int i = 0; i < SoundsManager::kPoolSize; ++i) {
        Object* s = e.CreateObject("sc" + std::to_string(i), smObj);
        s->AddComponent<engine::AudioSource>();
        sm->sc[size_t(i)] = s;
    }

    // ---- the play ---------------------------------------------------------------------------
    Object* gmObj = e.CreateObject("_GM");
    auto* lock = gmObj->AddComponent<engine::AudioSource>();
    WhenSoundsReady(smObj,
                    [sm = Ref<SoundsManager>(sm), lock = Ref<engine::AudioSource>(lock)](bool) {
                        const SoundBank& sounds = ReadySounds();
                        if (lock) lock->clip = sounds.lock;
                        if (!sm) return;
                        sm->bird0 = sounds.bird0;
                        sm->bird1 = sounds.bird1;
                        sm->bird2 = sounds.bird2;
                        sm->dogBark = sounds.dogBark;
                        sm->dogLaughter = sounds.dogLaughter;
                        sm->dogPain = sounds.dogPain;
                        sm->gunReload = sounds.gunReload;
                        sm->shot = sounds.shot;
                        sm->menuClick = sounds.menuClick;
                        sm->menuClickLock = sounds.menuClickLock;
                    });
    auto* gm = gmObj->AddComponent<GM_Game>();
    auto* scores = gmObj->AddComponent<ScoresManager>();
    auto* ws = e.CreateObject("WebServices")->AddComponent<WebServices>();
    scores->ws = ws;
    auto* flags = e.CreateObject("Flags")->AddComponent<Flags>();
    SetFlagSprites(*flags);
    LoadingScene* loading = AddCurtain(e, cam);

    Object* dogObj = e.CreateObject("Dog");
    dogObj->setTag("Dog");
    dogObj->setPosition({-9.5f, kGroundY, 0});
    AddSprite(dogObj, "dog_walk_0", kDog);
    auto* dogAnim = dogObj->AddComponent<engine::Animator>();
    dogAnim->controller = DogController();
    auto* dogBox = dogObj->AddComponent<engine::BoxCollider2D>();
    dogBox->size = {1.7f, 1.5f};
    dogBox->offset = {0, 0.85f};

    Object* bmObj = e.CreateObject("BirdsManager");
    auto* bm = bmObj->AddComponent<BirdsManager>();
    Object* shotsObj = e.CreateObject("ShotsManager");
    auto* shots = shotsObj->AddComponent<ShotsManager>();
    auto* dog = dogObj->AddComponent<Dog>();

    Object* launcherObj = e.CreateObject("DuckLauncher");
    auto* launcher = launcherObj->AddComponent<DuckLauncher>();
    launcher->duck = duck;
    launcher->actorLayer = actors;

    // ---- interface ----------------------------------------------------------------------------
    Object* canvas = ui::Canvas(e, "Canvas", cam, 0);

    Object* hud = ui::Rect(canvas, "GameHUD", ui::Stretch(), {}, {});
    Panel(hud, Color{1, 1, 1, 0});
    auto* gameHud = hud->AddComponent<GameHUD>();
    auto counter = [&](const std::string& name, engine::Vec2 anchor, Vec2 pos,
                       engine::TextAnchor align) {
        engine::Label* l =
            ui::Label(hud, name, ui::At(anchor.x, anchor.y), pos, {360, 64}, 44, align);
        // The counters sit in the clouds' band: a rim keeps them readable over white.
        ui::AddOutline(l, 3);
        return l;
    };
    gameHud->leftLab = counter("LeftLab", {0, 1}, {30, -18}, engine::TextAnchor::UpperLeft);
    gameHud->center1Lab =
        counter("Center1Lab", {0.5f, 1}, {-150, -18}, engine::TextAnchor::UpperCenter);
    gameHud->center2Lab =
        counter("Center2Lab", {0.5f, 1}, {150, -18}, engine::TextAnchor::UpperCenter);
    gameHud->rightLab = counter("RightLab", {1, 1}, {-130, -18}, engine::TextAnchor::UpperRight);
    engine::Label* wave = ui::Label(hud, "WaveLab", ui::Center(), {0, 120}, {900, 140}, 96);
    wave->color = Color{1, 1, 1, 0};
    ui::AddOutline(wave, 4);
    gameHud->waveLab = wave;
    gameHud->gm = gm;
    engine::Button* pauseButton = ui::Button(hud, "PauseButton", ui::At(1, 1), {-24, -20}, {84, 84},
                                             "ui_round", "", [g = Ref<GM_Game>(gm)] {
                                                 if (g) g->SetPause(true);
                                             });
    ui::Image(&pauseButton->gameObject(), "PauseIcon", ui::Stretch(), {}, {-26, -26}, "icon_pause");

    Object* card = nullptr;
    // The summary hangs from the top, lightly shaded, so that the dog and its
    // catch come up in full view below it: the dog's head is never above 45%
    // of the screen's height (the largest view setting puts it lowest).
    Object* endWave =
        Dialog(canvas, "EndWavePanel", {600, 330}, &card, 0.15f, ui::At(0.5f, 1), {0, -24});
    auto* endWaveHud = endWave->AddComponent<EndWaveHUD>();
    endWaveHud->gm = gm;
    endWaveHud->hitsVal = ValueRow(card, "Hits", "GAME_HITS", -55);
    endWaveHud->shotsVal = ValueRow(card, "Shots", "GAME_SHOTS", -110);
    endWaveHud->effectivenessVal = ValueRow(card, "Accuracy", "GAME_OVER_EFFECTIVENESS", -165);
    ui::Button(card, "NextWaveButton", ui::At(0.5f, 0), {0, 28}, {360, 90}, "ui_button_green",
               "GAME_NEXT_WAVE", [g = Ref<GM_Game>(gm)] {
                   if (g) g->NextWave();
               });
    endWave->SetActive(false);

    // The rows sit 44 units apart so that the week's best fits below the bonuses.
    // The results' captions are longer than their values ("PODWÓJNE
    // TRAFIENIE" against "7x"): the divider sits right of the middle.
    constexpr float kResultsDivider = 70;
    Object* over = Dialog(canvas, "GameOverPanel", {700, 680}, &card);
    auto* overHud = over->AddComponent<GameOverHUD>();
    overHud->card = card->GetComponent<engine::RectTransform>();
    overHud->gm = gm;
    overHud->scoresManager = scores;
    overHud->flags = flags;
    ui::Caption(card, "GameOverTitle", "GAME_OVER", ui::At(0.5f, 1), {0, -18}, {640, 84}, 62,
                engine::TextAnchor::MiddleCenter, Color::Hex(0xff7043));
    engine::Label* waveCaption = nullptr;
    overHud->waveVal =
        ValueRow(card, "Wave", "GAME_OVER_WAVE", -128, &waveCaption, kResultsDivider);
    overHud->waveLab = waveCaption;
    engine::Label* scoreCaption = nullptr;
    overHud->scoreVal =
        ValueRow(card, "Score", "GAME_OVER_SCORE", -172, &scoreCaption, kResultsDivider);
    overHud->scoreLab = scoreCaption;
    overHud->timeLab = RowCaption(card, "Time Caption", "GAME_OVER_TIME", -172, kResultsDivider);
    overHud->effectivenessVal =
        ValueRow(card, "Accuracy", "GAME_OVER_EFFECTIVENESS", -216, nullptr, kResultsDivider);
    overHud->difficultVal =
        ValueRow(card, "Difficulty", "GAME_OVER_DIFFICULT", -260, nullptr, kResultsDivider);
    engine::Label* cap = nullptr;
    overHud->bonus2Val = ValueRow(card, "Bonus2", "GAME_BONUS_HIT_2", -304, &cap, kResultsDivider);
    overHud->bonus2Lab = cap;
    overHud->bonus3Val = ValueRow(card, "Bonus3", "GAME_BONUS_HIT_3", -348, &cap, kResultsDivider);
    overHud->bonus3Lab = cap;
    overHud->bonusMVal =
        ValueRow(card, "BonusM", "GAME_BONUS_HIT_MULTI", -392, &cap, kResultsDivider);
    overHud->bonusMLab = cap;
    // The week's best of everyone: caption and result, then the player's flag and nickname.
    overHud->bestVal = ValueRow(card, "Best", "GAME_OVER_BEST", -440, &cap, kResultsDivider);
    overHud->bestLab = cap;
    overHud->bestVal->color = Color::Hex(0xb8860b);
    overHud->bestFlag =
        ui::Image(card, "Best Flag", {{0.5f, 1}, {0.5f, 1}, {1, 0.5f}}, {-14, -486}, {51, 34}, "");
    overHud->bestFlag->preserveAspect = true;
    overHud->bestUser =
        ui::Label(card, "Best Nick", {{0.5f, 1}, {0.5f, 1}, {0, 0.5f}}, {0, -486}, {330, 48}, 32,
                  engine::TextAnchor::MiddleLeft, Color::Hex(0x5a3a1a));
    overHud->bestUser->wrap = false;
    overHud->bestUser->ellipsis = true;  // anyone's nick, up to 32 characters
    for (Object* o : {&overHud->bestLab->gameObject(), &overHud->bestVal->gameObject(),
                      &overHud->bestFlag->gameObject(), &overHud->bestUser->gameObject()})
        o->SetActive(false);
    ui::Button(card, "AgainButton", ui::At(0.5f, 0), {-170, 50}, {300, 92}, "ui_button_green",
               "GAME_AGAIN", [g = Ref<GM_Game>(gm)] {
                   if (g) g->PlayAgain();
               });
    ui::Button(
        card, "MenuButton", ui::At(0.5f, 0), {170, 50}, {300, 92}, "ui_button", "GAME_BACK_TO_MENU",
        [g = Ref<GM_Game>(gm)] {
            if (g) g->BackToMenu();
        },
        28);
    engine::Button* shareButton = ui::Button(card, "ShareButton", ui::At(1, 1), {-30, -30},
                                             {84, 84}, "ui_round", "", [g = Ref<GM_Game>(gm)] {
                                                 if (g) g->Share();
                                             });
    ui::Image(&shareButton->gameObject(), "ShareIcon", ui::Stretch(), {}, {-26, -26}, "icon_share");
    over->SetActive(false);
    // Over the bottom edge, below the results panel's buttons.
    engine::Image* noticeBox = ui::Image(canvas, "ShareNotice", ui::At(0.5f, 0), {0, 4}, {1240, 84},
                                         "", Color{0.1f, 0.07f, 0.04f, 0.75f});
    engine::Label* noticeLabel =
        ui::Label(&noticeBox->gameObject(), "ShareNoticeText", ui::Stretch(), {}, {-24, 0}, 26);
    ui::AddShadow(noticeLabel, 2);
    auto* shareNotice = noticeBox->gameObject().AddComponent<ShareNotice>();
    shareNotice->label = noticeLabel;
    shareNotice->backdrop = noticeBox;
    shareNotice->box = &noticeBox->gameObject();
    noticeBox->gameObject().SetActive(false);

    Object* pause = Dialog(canvas, "PausePanel", {560, 420}, &card);
    ui::Caption(card, "PauseTitle", "GAME_PAUSE", ui::At(0.5f, 1), {0, -36}, {500, 90}, 66,
                engine::TextAnchor::MiddleCenter, Color::Hex(0xffd34d));
    ui::Button(card, "ResumeButton", ui::Center(), {0, -10}, {360, 96}, "ui_button_green",
               "GAME_RESUME", [g = Ref<GM_Game>(gm)] {
                   if (g) g->SetPause(false);
               });
    ui::Button(
        card, "PauseMenuButton", ui::Center(), {0, -125}, {360, 96}, "ui_button",
        "GAME_BACK_TO_MENU",
        [g = Ref<GM_Game>(gm)] {
            if (g) g->BackToMenu();
        },
        30);
    pause->SetActive(false);

    // Bonus popups live on their own clock above the panels: one from the
    // wave's last shot plays out over the summary instead of freezing with
    // the hidden HUD and coming back a wave later.
    Object* popups = ui::Rect(canvas, "PopupLayer", ui::Stretch(), {}, {});

    Object* bonus2 = BonusPopup(e, "BonusHit2", "GAME_BONUS_HIT_2", Color::Hex(0xffe066));
    Object* bonus3 = BonusPopup(e, "BonusHit3", "GAME_BONUS_HIT_3", Color::Hex(0xff9f43));
    Object* bonusM = BonusPopup(e, "BonusHitMulti", "GAME_BONUS_HIT_MULTI", Color::Hex(0xff4d6d));

    // ---- designer-set references ------------------------------------------------------------
    gm->bm = bm;
    gm->sm = sm;
    gm->camera = cam;
    gm->scoresManager = scores;
    gm->loadingScene = loading;
    gm->gameHud = gameHud;
    gm->gameOverHUD = overHud;
    gm->endWaveHUD = endWaveHud;
    gm->pauseHud = pause;
    gm->sudLock = lock;
    gm->clouds = clouds;
    gm->shareNotice = shareNotice;

    bm->gm = gm;
    bm->shotsManager = shots;
    bm->dog = dog;
    bm->camera = cam;
    bm->actorLayer = actors;
    bm->bird0 = birdTemplates[0]->GetComponent<Bird>();
    bm->bird1 = birdTemplates[1]->GetComponent<Bird>();
    bm->bird2 = birdTemplates[2]->GetComponent<Bird>();
    bm->bird3 = birdTemplates[3]->GetComponent<Bird>();
    bm->bird4 = birdTemplates[4]->GetComponent<Bird>();
    bm->duck0 = duck;

    shots->gm = gm;
    shots->sm = sm;
    shots->pistolShotEfect = shotFx;
    shots->actorLayer = actors;
    shots->gameHud = popups;
    shots->bonusHit2 = bonus2;
    shots->bonusHit3 = bonus3;
    shots->bonusHitMulti = bonusM;

    dog->anim = dogAnim;
    dog->gm = gm;
    dog->sm = sm;

    launcher->gm = gm;

    // The panels' buttons answer Tab, the arrows and Enter; Escape stays the pause key.
    AddKeyboard(canvas, loading);
}

}  // namespace content
