// The "LangSwitch" scene: a flag button per language, each named in its own
// language, the title and the way back to the menu.
#include "content/art.h"
#include "content/scene_kit.h"
#include "content/scenes.h"
#include "content/sounds.h"
#include "content/ui_builder.h"
#include "model/GamePrefs.h"
#include "scenes/GM_LangSwitch.h"
#include "scenes/LoadingScene.h"
#include "scenes/UIFocus.h"

namespace content {
namespace {

using engine::Color;
using engine::Object;
using engine::Ref;

// The button of the language in use looks chosen (green, with a tick), at
// once after a tap too.
class CurrentLanguageMark : public engine::Behaviour<CurrentLanguageMark> {
  public:
    std::string code;
    Ref<engine::Image> face;
    Ref<Object> tick;
    void Start() override { Refresh(); }
    void Update() override { Refresh(); }

  private:
    void Refresh() {
        const bool current = GamePrefs::GetLanguage() == code;
        if (face) face->sprite = content::Sprite(current ? "ui_button_green" : "ui_button");
        if (tick && tick->activeSelf() != current) tick->SetActive(current);
    }
};

}  // namespace

void BuildLangSwitchScene(engine::Engine& e) {
    engine::Camera* cam = MenuCamera(e, {-6, 0, -10});
    AddMusicManager(e);
    AddAdManagers(e);
    Landscape(e, -18, 6);

    auto* gm = e.CreateObject("_GM")->AddComponent<GM_LangSwitch>();
    gm->sudClick = AddSound(e, "SudClick", &SoundBank::menuClick);
    Ref<GM_LangSwitch> ref = gm;

    Object* canvas = ui::Canvas(e, "Canvas", cam, 0);
    Veil(canvas, 0.25f);
    // Both labels open in the stored language; the controller rewrites them after a tap.
    engine::Label* title =
        ui::Caption(canvas, "TitleLab", "SELECT_LANGUAGE_TITLE", ui::At(0.5f, 1), {0, -70},
                    {1000, 100}, 72, engine::TextAnchor::MiddleCenter, Color::Hex(0xffd34d));
    title->wrap = false;
    gm->titleButton = title;

    struct Lang {
        const char* name;  // in its own language
        const char* flag;
        const char* code;
        void (GM_LangSwitch::*action)();
    };
    const Lang langs[] = {
        {"English", "flag_en", "EN", &GM_LangSwitch::SetEnglishLang},
        {"Polski", "flag_pl", "PL", &GM_LangSwitch::SetPolishLang},
        {"Deutsch", "flag_de", "DE", &GM_LangSwitch::SetGermanLang},
        {"日本語", "flag_ja", "JA", &GM_LangSwitch::SetJapanLang},
        {"中文", "flag_zh", "ZH", &GM_LangSwitch::SetChinaLang},
    };
    for (int i = 0; i < 5; ++i) {
        // Three on the upper row, two below, centred.
        float x = i < 3 ? -400.f + 400.f * float(i) : -200.f + 400.f * float(i - 3);
        float y = i < 3 ? 80.f : -70.f;
        auto action = langs[i].action;
        engine::Button* b = ui::TapArea(canvas, std::string("Lang ") + langs[i].flag, ui::Center(),
                                        {x, y}, {380, 120}, "ui_button", [ref, action] {
                                            if (ref) (ref.get()->*action)();
                                        });
        ui::Image(&b->gameObject(), "Flag", ui::At(0, 0.5f), {34, 4}, {96, 64}, langs[i].flag);
        engine::Label* l =
            ui::Label(&b->gameObject(), "Name", ui::Stretch(), {30, 4}, {-208, 0}, 40);
        l->text = langs[i].name;
        l->wrap = false;
        ui::AddShadow(l, 3);
        // The tick sits on the button's right end, clear of the name.
        engine::Image* tick =
            ui::Image(&b->gameObject(), "Current", ui::At(1, 0.5f), {-12, 4}, {52, 52}, "icon_ok");
        auto* mark = b->gameObject().AddComponent<CurrentLanguageMark>();
        mark->code = langs[i].code;
        mark->face = b->gameObject().GetComponent<engine::Image>();
        mark->tick = &tick->gameObject();
    }

    engine::Button* back =
        ui::TapArea(canvas, "BackButton", ui::At(0.5f, 0), {0, 90}, {340, 96}, "ui_button", [ref] {
            if (ref) {
                ref->SoundClick();
                ref->BackToMenu();
            }
        });
    ui::Image(&back->gameObject(), "Icon", ui::At(0, 0.5f), {22, 4}, {54, 54}, "icon_back");
    engine::Label* menu = ui::Caption(&back->gameObject(), "MenuLab", "SELECT_LANGUAGE_MENU",
                                      ui::Stretch(), {36, 4}, {-92, 0}, 36);
    menu->wrap = false;
    gm->menuButton = menu;

    LoadingScene* loading = AddCurtain(e, cam);
    gm->loadingScene = loading;
    UIFocus* keys = AddKeyboard(canvas, loading);
    keys->onBack = [ref] {
        if (ref) {
            ref->SoundClick();
            ref->BackToMenu();
        }
    };
}

}  // namespace content
