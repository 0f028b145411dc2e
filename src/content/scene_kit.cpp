#include "content/scene_kit.h"

#include "audio/MusicManager.h"
#include "content/art.h"
#include "content/sound_supply.h"
#include "content/sounds.h"
#include "effects/ScreenShape.h"
#include "scenes/LoadingScene.h"
#include "scenes/UIFocus.h"

namespace content {

using engine::Color;
using engine::Object;
using engine::Vec2;

namespace {
// Sorting layers of the still landscape, back to front.
enum Layer {
    kSky = 0,
    kFarHills = 2,
    kNearHills = 3,
    kTrees = 4,
    kBushes = 5,
    kGround = 7,
    kFrontGrass = kFrontOfLandscape - 1
};
// Trees stand 0.2 above this height and the scatter 0.1 below it; the ground tiles have their own
// y in the rows table, so moving one means moving the other.
constexpr float kGroundY = -2.55f;

void Sprite(Object* o, const std::string& name, int layer, int order = 0) {
    auto* sr = o->AddComponent<engine::SpriteRenderer>();
    // The qualifier is needed: a bare Sprite here would find this helper, which hides the function
    // that supplies the picture.
    sr->sprite = content::Sprite(name);
    sr->sortingLayer = layer;
    sr->sortingOrder = order;
}
}  // namespace

engine::Camera* MenuCamera(engine::Engine& e, engine::Vec3 position) {
    Object* camObj = e.CreateObject("MainCamera");
    camObj->setTag("MainCamera");
    camObj->setPosition(position);
    auto* cam = camObj->AddComponent<engine::Camera>();
    cam->orthographicSize = 5;
    cam->backgroundColor = Color::Hex(0x9fd3f2);
    return cam;
}

MusicManager* AddMusicManager(engine::Engine& e) {
    Object* music = e.CreateObject("MusicManager");
    auto* mm = music->AddComponent<MusicManager>();
    for (const char* key : {"MENU", "GAME"}) {
        Object* track = e.CreateObject(std::string("Music ") + key, music);
        auto* src = track->AddComponent<engine::AudioSource>();
        src->loop = true;
        // A scene may start before the music exists; the track joins when it does.
        WhenSoundsReady(track, [src = engine::Ref<engine::AudioSource>(src), key](bool late) {
            // Held by Ref and tested, since the source may be gone by the time the callback runs.
            if (!src) return;
            src->clip = ReadyTrack(key);
            // The player is looked up when the callback runs rather than captured, and is told
            // only if the clip came late.
            if (late)
                if (MusicManager* player = MusicManager::Instance()) player->Refresh();
        });
        // The two lists run in parallel: a source and its key must be pushed together to share an
        // index.
        mm->musicList.push_back(src);
        mm->musicKeyList.push_back(key);
    }
    return mm;
}

LoadingScene* AddCurtain(engine::Engine& e, engine::Camera* cam) {
    Object* canvas = ui::Canvas(e, "LoadingCanvas", cam, 1000);
    // Off screen by a full width plus a margin, so no edge shows at rest.
    Object* start = ui::Rect(canvas, "CurtainStart", ui::At(1.5f, 0.5f), {60, 0}, {10, 10});
    Object* load = ui::Rect(canvas, "CurtainLoad", ui::At(0.5f, 0.5f), {0, 0}, {10, 10});
    Object* end = ui::Rect(canvas, "CurtainEnd", ui::At(-0.5f, 0.5f), {-60, 0}, {10, 10});
    // Stretched 40 beyond the canvas size, about 20 a side, which the 60 of margin at the start
    // and end points has to exceed.
    engine::Image* img = ui::Image(canvas, "LoadingScene", ui::Stretch(), {}, {40, 40}, "curtain");
    img->raycastTarget = true;  // nothing behind a closed curtain takes a tap
    Object* o = &img->gameObject();
    auto* audio = o->AddComponent<engine::AudioSource>();
    WhenSoundsReady(o, [audio = engine::Ref<engine::AudioSource>(audio)](bool) {
        if (audio) audio->clip = ReadySounds().curtain;
    });
    auto* loading = o->AddComponent<LoadingScene>();
    loading->startPoint = start;
    loading->loadPoint = load;
    loading->endPoint = end;
    // Every scene has a curtain, so every scene gets the card this way.
    AddTurnScreenCard(e, cam);
    return loading;
}

TurnScreenCard* AddTurnScreenCard(engine::Engine& e, engine::Camera* cam) {
    // Above everything, the curtain and the ads' overlay too: nothing else
    // fits such a window, and what is under the card must not hide it.
    Object* canvas = ui::Canvas(e, "TurnScreenCanvas", cam, 3000);
    engine::Image* veil = ui::Image(canvas, "TurnScreenCard", ui::Stretch(), {}, {}, "",
                                    Color{0.06f, 0.05f, 0.08f, 0.94f});
    veil->raycastTarget = true;  // nothing under the card takes a tap
    Object* card = &veil->gameObject();
    ui::Image(card, "TurnScreenPicture", ui::Center(), {0, 110}, {300, 300}, "turn_phone");
    engine::Label* text = ui::Caption(card, "TurnScreenText", "TURN_YOUR_SCREEN", ui::Center(),
                                      {0, -120}, {1100, 160}, 64);
    text->color = Color::Hex(0xffd34d);
    card->SetActive(false);
    // Sits on the canvas, which stays active, and not on the card, which starts hidden and would
    // take the component down with it.
    auto* turn = canvas->AddComponent<TurnScreenCard>();
    turn->card = card;
    return turn;
}

// The member pointer says which field of the bank to play, for example &SoundBank::menuClick; it
// is read only once the bank is ready.
engine::AudioSource* AddSound(engine::Engine& e, const std::string& name,
                              engine::AudioClip SoundBank::*clip) {
    auto* s = e.CreateObject(name)->AddComponent<engine::AudioSource>();
    WhenSoundsReady(&s->gameObject(), [s = engine::Ref<engine::AudioSource>(s), clip](bool) {
        if (s) s->clip = ReadySounds().*clip;
    });
    return s;
}

UIFocus* AddKeyboard(Object* root, LoadingScene* loading) {
    engine::Image* mark = ui::Image(root, "FocusMark", ui::Stretch(), {}, {28, 28}, "ui_focus");
    mark->gameObject().SetActive(false);
    auto* focus = root->AddComponent<UIFocus>();
    focus->root = root;
    focus->frame = &mark->gameObject();
    focus->loading = loading;
    return focus;
}

void Landscape(engine::Engine& e, float fromX, float toX) {
    Object* sky = e.CreateObject("Sky");
    sky->setPosition({(fromX + toX) * 0.5f, 1, 0});
    Sprite(sky, "sky", kSky);
    struct Row {
        const char* name;
        const char* sprite;
        float y, step;
        int layer;
    };
    const Row rows[] = {
        {"FarHills", "hills_far", -3.2f, 20, kFarHills},
        {"NearHills", "hills_near", -3.6f, 20, kNearHills},
        {"Ground", "ground", -5.6f, 7.985f, kGround},
        {"FrontGrass", "grass_front", -5.4f, 7.985f, kFrontGrass},
    };
    for (const Row& r : rows) {
        Object* root = e.CreateObject(r.name);
        int i = 0;
        for (float x = fromX - 12; x < toX + 12; x += r.step) {
            Object* t = e.CreateObject(std::string(r.name) + " " + std::to_string(i++), root);
            t->setPosition({x, r.y, 0});
            Sprite(t, r.sprite, r.layer);
        }
    }
    // Trees and bushes at fixed, pleasing places rather than random ones: the
    // menus look the same every time.
    // Branch ends of the two trees, from the trunk's foot, where the leaves go.
    const Vec2 branchesA[] = {
        {-0.88f, 3.0f}, {0.98f, 3.2f}, {-0.64f, 4.2f}, {0.7f, 4.3f}, {0.0f, 4.8f}};
    const Vec2 branchesB[] = {
        {-1.15f, 2.85f}, {1.2f, 3.1f}, {-0.5f, 4.2f}, {0.65f, 4.4f}, {0.05f, 4.78f}};
    const char* leaves[] = {"leaves_0", "leaves_1", "leaves_2"};
    const float treeX[] = {-7.8f, -2.6f, 5.4f, 11.f, 16.5f};
    int i = 0;
    for (float x = fromX - 8; x < toX + 8; x += 24) {
        for (float tx : treeX) {
            Object* t = e.CreateObject("Tree " + std::to_string(i), nullptr);
            t->setPosition({x + tx, kGroundY + 0.2f, 0});
            bool b = i % 2 == 1;
            Sprite(t, b ? "tree_b" : "tree_a", kTrees, 0);
            for (int k = 0; k < 5; ++k) {
                Vec2 p = b ? branchesB[k] : branchesA[k];
                Object* leaf = e.CreateObject("Leaves", t);
                leaf->setLocalPosition({p.x, p.y, 0});
                Sprite(leaf, leaves[(i + k) % 3], kTrees, 1);
            }
            ++i;
        }
    }
    const char* scatter[] = {"bush_a", "flowers_a", "bush_b", "rock_a",
                             "fence",  "bush_a",    "stump",  "flowers_a"};
    int k = 0;
    for (float x = fromX - 10; x < toX + 10; x += 2.9f) {
        Object* b = e.CreateObject(std::string("Scatter ") + std::to_string(k));
        b->setPosition({x + (k % 3) * 0.4f, kGroundY - 0.1f, 0});
        Sprite(b, scatter[k % 8], kBushes, k % 4);
        ++k;
    }
}

engine::Button* IconButton(Object* parent, const std::string& name, ui::Anchors a, Vec2 pos,
                           float size, const std::string& icon, std::function<void()> onClick) {
    engine::Button* b =
        ui::TapArea(parent, name, a, pos, {size, size}, "ui_round", std::move(onClick));
    // An empty name leaves a bare button, as the menu's difficulty button needs for its own
    // pictures. Otherwise the icon is inset by 36% of the size, about 55 across on a button of 86.
    // The menu finds a child by this " Icon" suffix, so renaming it breaks that lookup.
    if (!icon.empty())
        ui::Image(&b->gameObject(), name + " Icon", ui::Stretch(), {0, 2},
                  {-size * 0.36f, -size * 0.36f}, icon);
    return b;
}

// The menu adds this before the rest of its canvas, so it tints the landscape and not the buttons.
engine::Image* Veil(Object* canvas, float alpha) {
    return ui::Image(canvas, "Veil", ui::Stretch(), {}, {}, "", Color{0.05f, 0.08f, 0.15f, alpha});
}

}  // namespace content
