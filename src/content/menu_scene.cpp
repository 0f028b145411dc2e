// A plain menu: pick a game mode and a difficulty, open the diagnostics scene.
// The full main menu with settings, scores and languages replaces it.
#include "ads/AdMobManager.h"
#include "content/ads_content.h"
#include "content/art.h"
#include "content/scenes.h"
#include "content/sounds.h"
#include "content/ui_builder.h"
#include "engine/engine.h"
#include "localization/Translations.h"
#include "scores/GamePrefs.h"

namespace content {
namespace {

using engine::Color;
using engine::Object;
using engine::Vec2;
namespace ui = content::ui;

// Shows which difficulty is stored: the chosen button is bright, the others
// dim. Refreshed on start and whenever a level button changes it.
class DifficultyMarks : public engine::Behaviour<DifficultyMarks> {
public:
    engine::Ref<engine::Image> levels[3];  // easy, normal, hard
    void Start() override { Refresh(); }
    void Refresh() {
        int stored = static_cast<int>(GamePrefs::GetDiffcult());
        for (int i = 0; i < 3; ++i)
            if (levels[i]) levels[i]->color = i == stored ? Color::White() : Color{0.55f, 0.55f, 0.55f, 0.8f};
    }
};

// The first menu of a run may bring one interstitial, after the "Loading ad" bar.
class FirstMenuAd : public engine::Behaviour<FirstMenuAd> {
public:
    void Start() override {
        if (!GamePrefs::CanShowMirvoAdInMenu()) return;
        if (AdMobManager* ads = AdMobManager::Instance()) ads->TryLoadAndShowInterstitialAd(10);
        GamePrefs::SetCanShowMirvoAdInMenu(false);
    }
};

}  // namespace

void BuildMenuScene(engine::Engine& e) {
    Object* camObj = e.CreateObject("MainCamera");
    camObj->setPosition({0, 0, -10});
    auto* cam = camObj->AddComponent<engine::Camera>();
    cam->backgroundColor = Color::Hex(0x9fd3f2);
    Object* sky = e.CreateObject("Sky");
    auto* sr = sky->AddComponent<engine::SpriteRenderer>();
    sr->sprite = engine::Sprites().Get("sky");
    Object* ground = e.CreateObject("Ground");
    ground->setPosition({-9, -5.6f, 0});
    for (int i = 0; i < 4; ++i) {
        Object* t = e.CreateObject("Ground " + std::to_string(i), ground);
        t->setLocalPosition({i * 7.985f - 8, 0, 0});
        auto* g = t->AddComponent<engine::SpriteRenderer>();
        g->sprite = engine::Sprites().Get("ground");
        g->sortingLayer = 2;
    }

    Object* canvas = ui::Canvas(e, "Canvas", cam, 0);
    engine::Label* title = ui::Label(canvas, "Title", ui::At(0.5f, 1), {0, -40}, {900, 140}, 110);
    title->text = "Skarnel";
    title->color = Color::Hex(0xffd34d);
    ui::AddShadow(title, 6);
    ui::Caption(canvas, "ModeTitle", "MENU_GAME_MODE", ui::At(0.5f, 1), {0, -190}, {900, 60}, 40);

    auto click = e.CreateObject("Click")->AddComponent<engine::AudioSource>();
    click->clip = Sounds().menuClick;
    auto clickSound = [clickRef = engine::Ref<engine::AudioSource>(click)] {
        if (clickRef && GamePrefs::CanPlaySounds()) clickRef->Play();
    };
    auto play = [clickSound, &e](GameMode m) {
        return [clickSound, m, eng = &e] {
            clickSound();
            GamePrefs::SetGameMode(m);
            eng->LoadScene("Game");
        };
    };
    const std::pair<GameMode, const char*> modes[] = {
        {GameMode::WAVES, "MENU_GAME_MODE_WAVES"},
        {GameMode::BBIRDS_100, "MENU_GAME_MODE_BBIRDS_100"},
        {GameMode::TIME_FOR_BIRDS, "MENU_GAME_MODE_TIME_FOR_BIRDS"},
        {GameMode::PASSING_TIME, "MENU_GAME_MODE_PASSING_TIME"},
    };
    for (int i = 0; i < 4; ++i) {
        float x = (i % 2 == 0) ? -200.f : 200.f;
        float y = (i < 2) ? 40.f : -70.f;
        ui::Button(canvas, std::string("Play ") + modes[i].second, ui::Center(), {x, y}, {370, 92},
                   i == 0 ? "ui_button_green" : "ui_button", modes[i].second, play(modes[i].first), 32);
    }

    ui::Caption(canvas, "DifficultyTitle", "MENU_DIFFICULT", ui::Center(), {0, -170}, {900, 56}, 34);
    engine::Ref<DifficultyMarks> marks = canvas->AddComponent<DifficultyMarks>();
    const std::pair<DifficultMode, const char*> levels[] = {
        {DifficultMode::EASY, "MENU_DIFFICULT_EASY"},
        {DifficultMode::NORMAL, "MENU_DIFFICULT_NORMAL"},
        {DifficultMode::HARD, "MENU_DIFFICULT_HARD"},
    };
    for (int i = 0; i < 3; ++i) {
        DifficultMode d = levels[i].first;
        engine::Button* b = ui::Button(canvas, std::string("Level ") + levels[i].second, ui::Center(),
                                       {-260.f + 260.f * i, -250}, {240, 76}, "ui_button", levels[i].second,
                                       [d, clickSound, marks] {
                                           GamePrefs::SetDiffcult(d);
                                           clickSound();
                                           if (marks) marks->Refresh();
                                       },
                                       28);
        marks->levels[i] = b->gameObject().GetComponent<engine::Image>();
    }
    engine::Button* test = ui::Button(canvas, "TestButton", ui::At(1, 0), {-30, 30}, {150, 60}, "ui_button", "",
                                      [eng = &e] { eng->LoadScene("Test"); });
    engine::Label* t = ui::Label(&test->gameObject(), "TestLabel", ui::Stretch(), {}, {}, 26);
    t->text = "Test";
    ui::Button(canvas, "QuitButton", ui::At(0, 0), {30, 30}, {150, 60}, "ui_button", "MENU_QUIT",
               [eng = &e] { eng->app().Quit(); }, 26);

    AddAdManagers(e);
    AddMoreFromUsButton(canvas, "MoreFromUsButton", {1, 1}, {-30, -30});
    AddAdPanel(canvas);
    canvas->AddComponent<FirstMenuAd>();
}

}  // namespace content
