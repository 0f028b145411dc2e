// The "Menu" scene: the four play buttons, the settings row, the nickname,
// the ways to the other screens, the maker's pages and quit. Every button
// sends its action by name to the controller through a UIButton, with the
// click sound bound beside it.
#include "content/ads_content.h"
#include "content/art.h"
#include "content/scene_kit.h"
#include "content/scenes.h"
#include "content/sound_supply.h"
#include "content/sounds.h"
#include "content/ui_builder.h"
#include "scenes/GM_Menu.h"
#include "scenes/LoadingScene.h"
#include "scenes/UIButton.h"
#include "scenes/UIFocus.h"
#include "scores/WebServices.h"

namespace content {
namespace {

using engine::Color;
using engine::Object;
using engine::Ref;
using engine::Vec2;

// Binds a button to a named action of the menu, clicking first.
void Bind(engine::Button* b, GM_Menu* gm, const std::string& message,
          const std::string& value = "") {
    auto* uib = b->gameObject().AddComponent<UIButton>();
    uib->target = &gm->gameObject();
    uib->Message = message;
    uib->Value = value;
    b->onClick = [menu = Ref<GM_Menu>(gm), button = Ref<UIButton>(uib)] {
        if (menu) menu->ClickSud();
        if (button) button->Click();
    };
}

}  // namespace

void BuildMenuScene(engine::Engine& e) {
    engine::Camera* cam = MenuCamera(e, {2, 0, -10});
    AddMusicManager(e);
    AddAdManagers(e);
    Landscape(e, -10, 14);
    // A player who comes back and stays in the menu gets the plays that
    // waited for the service up (and an account, if the last try had none).
    e.CreateObject("WebServices")->AddComponent<WebServices>();

    Object* gmObj = e.CreateObject("_GM");
    auto* gm = gmObj->AddComponent<GM_Menu>();
    gm->sudClick = AddSound(e, "SudClick", &SoundBank::menuClick);
    gm->sudLock = AddSound(e, "SudLock", &SoundBank::menuClickLock);
    gm->siteUrl = "https://mirvo.example.com/";
    gm->facebookUrl = "https://www.facebook.com/mirvo.games";
    gm->googlePlusUrl = "https://plus.google.com/+MirvoGames";

    Object* canvas = ui::Canvas(e, "Canvas", cam, 0);
    Veil(canvas, 0.18f);

    // ---- the player's nickname, top left ----------------------------------------
    Object* nickCard =
        &ui::Image(canvas, "NickCard", ui::At(0, 1), {24, -20}, {420, 118}, "ui_panel")
             ->gameObject();
    ui::Caption(nickCard, "NickCaption", "MENU_YOUR_NICKNAME", ui::At(0, 1), {22, -10}, {300, 40},
                26, engine::TextAnchor::MiddleLeft, Color::Hex(0x5a3a1a))
        ->gameObject()
        .GetComponent<engine::Shadow>()
        ->effectColor = {1, 1, 1, 0.4f};
    engine::Label* nick = ui::Label(nickCard, "NicknameLab", ui::At(0, 0), {22, 14}, {290, 56}, 36,
                                    engine::TextAnchor::MiddleLeft, Color::Hex(0x2f6b1f));
    nick->wrap = false;
    nick->ellipsis = true;
    gm->nicknameLab = nick;
    Bind(IconButton(nickCard, "ChangeNickButton", ui::At(1, 0.5f), {-56, 0}, 82, "icon_pencil",
                    nullptr),
         gm, "ChangeNickname");

    // ---- the settings row, top right ------------------------------------------------
    struct Switch {
        const char* name;
        const char* icon;
        const char* message;
    };
    const Switch switches[] = {
        {"SoundButton", "icon_sound", "SoundSwitch"},
        {"MusicButton", "icon_music", "MusicSwitch"},
        {"VibrationButton", "icon_vibration", "VibrationSwitch"},
    };
    Ref<Object>* negatives[] = {&gm->soundNegative, &gm->musicNegative, &gm->vibrationNegative};
    for (int i = 0; i < 3; ++i) {
        engine::Button* b = IconButton(canvas, switches[i].name, ui::At(1, 1),
                                       {-520.f + 104.f * i, -20}, 86, switches[i].icon, nullptr);
        Bind(b, gm, switches[i].message);
        Object* off = &ui::Image(&b->gameObject(), std::string(switches[i].name) + " Off",
                                 ui::Stretch(), {}, {-6, -6}, "icon_off")
                           ->gameObject();
        *negatives[i] = off;
    }
    engine::Button* size = IconButton(canvas, "ScreenSizeButton", ui::At(1, 1), {-208, -20}, 86,
                                      "icon_screen", nullptr);
    Bind(size, gm, "ScreenSizeSwitch");
    // The icon alone scales with the setting; the button keeps its size.
    gm->screenSizeIcon = size->gameObject().FindChild("ScreenSizeButton Icon");

    engine::Button* diff =
        IconButton(canvas, "DifficultyButton", ui::At(1, 1), {-104, -20}, 86, "", nullptr);
    Bind(diff, gm, "ScreenDifficultMode");
    const char* levels[] = {"diff_easy", "diff_normal", "diff_hard"};
    const char* words[] = {"MENU_DIFFICULT_EASY", "MENU_DIFFICULT_NORMAL", "MENU_DIFFICULT_HARD"};
    Ref<Object>* marks[] = {&gm->difficultEasy, &gm->difficultNormal, &gm->difficultHard};
    for (int i = 0; i < 3; ++i) {
        *marks[i] = &ui::Image(&diff->gameObject(), std::string("Difficult ") + levels[i],
                               ui::Stretch(), {}, {-14, -14}, levels[i])
                         ->gameObject();
        // One to three bars read in any language; the word under the button
        // says it in the player's own.
        engine::Label* word =
            ui::Caption(marks[i]->get(), "Word", words[i], {{0.5f, 0}, {0.5f, 0}, {0.5f, 1}},
                        {0, -12}, {160, 34}, 24);
        word->wrap = false;
        ui::AddOutline(word, 2);
    }

    // ---- the title and the four plays ------------------------------------------------
    engine::Label* title = ui::Label(canvas, "Title", ui::At(0.5f, 1), {0, -124}, {800, 96}, 84);
    title->text = "Skarnel";
    title->color = Color::Hex(0xffd34d);
    title->wrap = false;
    ui::AddShadow(title, 6);
    ui::Caption(canvas, "ModeTitle", "MENU_GAME_MODE", ui::Center(), {0, 102}, {900, 46}, 32);
    struct Mode {
        const char* value;
        const char* key;
        const char* picture;
    };
    const Mode modes[] = {
        {"WAVES", "MENU_GAME_MODE_WAVES", "mode_waves"},
        {"BBIRDS_100", "MENU_GAME_MODE_BBIRDS_100", "mode_100"},
        {"TIME_FOR_BIRDS", "MENU_GAME_MODE_TIME_FOR_BIRDS", "mode_time"},
        {"PASSING_TIME", "MENU_GAME_MODE_PASSING_TIME", "mode_passing"},
    };
    for (int i = 0; i < 4; ++i) {
        Vec2 pos{(i % 2 == 0) ? -235.f : 235.f, (i < 2) ? 22.f : -94.f};
        engine::Button* b =
            ui::TapArea(canvas, std::string("Play ") + modes[i].value, ui::Center(), pos,
                        {440, 112}, i == 0 ? "ui_button_green" : "ui_button", nullptr);
        Bind(b, gm, "PlayGameClick", modes[i].value);
        ui::Image(&b->gameObject(), "Picture", ui::At(0, 0.5f), {20, 4}, {86, 86},
                  modes[i].picture);
        engine::Label* l = ui::Caption(&b->gameObject(), "Caption", modes[i].key, ui::Stretch(),
                                       {48, 4}, {-128, 0}, 34);
        l->wrap = false;
    }

    // ---- the ways out, along the bottom ----------------------------------------------------
    struct Way {
        const char* name;
        const char* icon;
        const char* key;
        const char* message;
        float x;
    };
    const Way ways[] = {
        {"ScoresButton", "icon_trophy", "MENU_SCORES", "OpenScoresScene", -235},
        {"LanguageButton", "icon_globe", "MENU_CHANGE_LANG", "ChangeLang", 235},
    };
    for (const Way& w : ways) {
        engine::Button* b =
            ui::TapArea(canvas, w.name, ui::Center(), {w.x, -196}, {400, 80}, "ui_button", nullptr);
        Bind(b, gm, w.message);
        ui::Image(&b->gameObject(), "Icon", ui::At(0, 0.5f), {20, 4}, {56, 56}, w.icon);
        engine::Label* l =
            ui::Caption(&b->gameObject(), "Caption", w.key, ui::Stretch(), {36, 4}, {-92, 0}, 28);
        l->wrap = false;
    }
    // Where the house ads put their "More from us" button.
    Object* moreSlot = ui::Rect(canvas, "MoreFromUsSlot", ui::At(1, 0), {-300, 24}, {220, 84});
    AddMoreFromUsButton(moreSlot, "MoreFromUsButton", {0.5f, 0.5f}, {}, {220, 84});

    // The maker's pages, bottom left; the diagnostics scene beside them.
    Bind(IconButton(canvas, "SiteButton", ui::At(0, 0), {28, 18}, 84, "icon_home", nullptr), gm,
         "GoToMirvo");
    Bind(IconButton(canvas, "FacebookButton", ui::At(0, 0), {124, 18}, 84, "icon_people", nullptr),
         gm, "GoToFB");
    Bind(
        IconButton(canvas, "GooglePlusButton", ui::At(0, 0), {220, 18}, 84, "icon_bubble", nullptr),
        gm, "GoToGP");
    engine::Button* test =
        IconButton(canvas, "TestButton", ui::At(0, 0), {316, 18}, 84, "icon_wrench", nullptr);
    Bind(test, gm, "OpenTestScene");

    engine::Button* quit =
        ui::TapArea(canvas, "QuitButton", ui::At(1, 0), {-30, 24}, {250, 84}, "ui_button", nullptr);
    Bind(quit, gm, "Exit");
    ui::Image(&quit->gameObject(), "Icon", ui::At(0, 0.5f), {18, 4}, {52, 52}, "icon_quit");
    ui::Caption(&quit->gameObject(), "Caption", "MENU_QUIT", ui::Stretch(), {33, 4}, {-86, 0}, 28)
        ->wrap = false;

    // Over everything of the menu, under the curtain; on a canvas of its own so
    // that the keyboard's round of the menu's buttons does not stop on it.
    AddAdPanel(ui::Canvas(e, "AdCanvas", cam, 500));

    LoadingScene* loading = AddCurtain(e, cam);
    gm->loadingScene = loading;
    // On the menu Escape does nothing: quitting is its own button.
    AddKeyboard(canvas, loading);
}

}  // namespace content
