// The first scene: the maker's logo on black, then the title over the play's
// landscape with a few birds crossing while the camera glides.
#include <cmath>

#include "content/art.h"
#include "content/scene_kit.h"
#include "content/scenes.h"
#include "content/ui_builder.h"
#include "scenes/GM_Start.h"
#include "scenes/LoadingScene.h"

namespace content {
namespace {

using engine::Color;
using engine::Object;
using engine::Vec2;

// A bird of the title: flies to the right with a gentle bob and comes round
// again from the left once it has left the camera's view.
class TitleBird : public engine::Behaviour<TitleBird> {
  public:
    engine::Ref<engine::Camera> camera;
    float speedPerSecond = 2.f;
    float bobHeight = 0.3f;
    float baseY = 2.f;
    float phase = 0;

    void Update() override {
        float dt = deltaTime();
        phase += dt;
        engine::Vec3 p = gameObject().position();
        p.x += speedPerSecond * dt;
        p.y = baseY + std::sin(phase * 2.2f) * bobHeight;
        if (camera) {
            float half = camera->orthographicSize * 16.f / 9.f + 2.f;
            float cx = camera->gameObject().position().x;
            if (p.x > cx + half + 1) p.x = cx - half - 1;
        }
        gameObject().setPosition(p);
    }
};

// A label that fades with an image (the maker's name with the logo).
class FadeWith : public engine::Behaviour<FadeWith> {
  public:
    engine::Ref<engine::Image> image;
    engine::Ref<engine::Label> label;
    void LateUpdate() override {
        if (!image || !label) return;
        label->color.a = image->color.a;
        if (auto* shadow = label->gameObject().GetComponent<engine::Shadow>())
            shadow->effectColor.a = 0.6f * image->color.a;
    }
};

// The "tap to start" line breathes so the eye finds it.
class Breathe : public engine::Behaviour<Breathe> {
  public:
    engine::Ref<engine::Label> label;
    float t = 0;
    void Update() override {
        t += deltaTime();
        // A pulse of size with a little of the alpha: the text never fades
        // far enough to be hard to read.
        const float wave = std::sin(t * 3.f);
        if (label) {
            label->color.a = 0.9f + 0.1f * wave;
            const float k = 1.f + 0.05f * wave;
            label->gameObject().setLocalScale({k, k, 1});
        }
    }
};

}  // namespace

void BuildStartScene(engine::Engine& e) {
    engine::Camera* cam = MenuCamera(e, {-4, 0, -10});
    AddMusicManager(e);
    AddAdManagers(e);
    Landscape(e, -12, 12);

    Object* camStart = e.CreateObject("CameraStart");
    camStart->setPosition({-4, 0, -10});
    Object* camEnd = e.CreateObject("CameraEnd");
    camEnd->setPosition({4, 0, -10});

    const float birdY[] = {1.1f, 0.3f, 1.5f, -0.3f};
    const float birdX[] = {-9.f, -3.f, 1.f, 6.f};
    const int kinds[] = {0, 2, 1, 0};
    for (int i = 0; i < 4; ++i) {
        Object* b = e.CreateObject("TitleBird " + std::to_string(i));
        b->setPosition({birdX[i], birdY[i], 0});
        float s = 0.8f + 0.1f * float(i % 3);
        b->setLocalScale({s, s, 1});
        auto* sr = b->AddComponent<engine::SpriteRenderer>();
        sr->sprite = Sprite("bird" + std::to_string(kinds[i]) + "_fly_0");
        // In front of all the landscape: they fly well above the ground and
        // its grass, so nothing shows the difference, and the landscape stays
        // one still run of layers that the renderer keeps as one picture.
        sr->sortingLayer = kFrontOfLandscape;
        b->AddComponent<engine::Animator>()->controller = BirdController(kinds[i]);
        auto* tb = b->AddComponent<TitleBird>();
        tb->camera = cam;
        tb->baseY = birdY[i];
        tb->speedPerSecond = 1.6f + 0.5f * float(i);
        tb->phase = float(i) * 1.3f;
    }

    Object* canvas = ui::Canvas(e, "Canvas", cam, 0);
    ui::Image(canvas, "TitleBoard", ui::At(0.5f, 1), {0, -36}, {640, 208}, "title_board");
    engine::Label* title = ui::Label(canvas, "Title", ui::At(0.5f, 1), {0, -40}, {600, 170}, 120);
    title->text = "Skarnel";
    title->color = Color::Hex(0xffd34d);
    title->wrap = false;
    ui::AddShadow(title, 7);
    engine::Label* tap = ui::Caption(canvas, "TapToStart", "TITLE_TAP_TO_START", ui::At(0.5f, 0),
                                     {0, 70}, {900, 70}, 44);
    ui::AddOutline(tap, 3);
    canvas->AddComponent<Breathe>()->label = tap;

    // The maker's logo stands on black, above everything but the curtain.
    Object* intro = ui::Canvas(e, "IntroCanvas", cam, 500);
    engine::Image* black =
        ui::Image(intro, "Black", ui::Stretch(), {}, {40, 40}, "", Color{0, 0, 0, 1});
    black->raycastTarget = false;  // a tap goes through to skip the intro
    engine::Image* logo = ui::Image(intro, "Mirvo", ui::Center(), {0, 60},
                                    {kIntroLogoSide, kIntroLogoSide}, kIntroLogo);
    engine::Label* maker =
        ui::Label(&logo->gameObject(), "MirvoName", ui::At(0.5f, 0), {0, -60}, {600, 90}, 72);
    maker->text = "MIRVO";
    auto* fade = intro->AddComponent<FadeWith>();
    fade->image = logo;
    fade->label = maker;
    engine::Label* presents =
        ui::Caption(&logo->gameObject(), "Presents", "TITLE_PRESENTS", ui::At(0.5f, 0), {0, -125},
                    {600, 50}, 36, engine::TextAnchor::MiddleCenter, Color::Hex(0xf2c14a));
    auto* fade2 = intro->AddComponent<FadeWith>();
    fade2->image = logo;
    fade2->label = presents;

    LoadingScene* loading = AddCurtain(e, cam);
    loading->startShow = false;  // the first scene opens on the logo, not on a curtain

    auto* gm = e.CreateObject("_GM")->AddComponent<GM_Start>();
    gm->loading = loading;
    gm->camera = cam;
    gm->cameraStart = camStart;
    gm->cameraEnd = camEnd;
    gm->black = black;
    gm->mirvo = logo;
}

}  // namespace content
