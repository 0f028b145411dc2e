// The "Scores" scene: back, the three filter steppers with their labels,
// "My plays", and the score list in a scroll view.
#include "content/ads_content.h"
#include "content/art.h"
#include "content/scene_kit.h"
#include "content/scenes.h"
#include "content/score_list.h"
#include "content/sounds.h"
#include "content/ui_builder.h"
#include "localization/Flags.h"
#include "scenes/GM_Scores.h"
#include "scenes/KeyScroll.h"
#include "scenes/LoadingScene.h"
#include "scenes/UIFocus.h"
#include "scores/ScoresManager.h"
#include "scores/WebServices.h"

namespace content {

using engine::Color;
using engine::Object;
using engine::Ref;

// Builds the managers and the GM first, then the canvas with its controls, then the curtain, which
// the keyboard needs. The buttons reach GM_Scores through a Ref copied into their callbacks and
// tested there, so an empty Ref makes a click do nothing. In return the GM's labels and curtain
// are written into its fields here.
void BuildScoresScene(engine::Engine& e) {
    engine::Camera* cam = MenuCamera(e, {10, 0, -10});
    AddMusicManager(e);
    AddAdManagers(e);
    Landscape(e, -2, 22);

    auto* ws = e.CreateObject("WebServices")->AddComponent<WebServices>();
    SetFlagSprites(*e.CreateObject("Flags")->AddComponent<Flags>());
    Object* gmObj = e.CreateObject("_GM");
    auto* scores = gmObj->AddComponent<ScoresManager>();
    // Only the service is set here; the list's content, row template and notices are filled in by
    // BuildScoreList below.
    scores->ws = ws;
    auto* gm = gmObj->AddComponent<GM_Scores>();
    gm->scoresManager = scores;
    gm->sudClick = AddSound(e, "SudClick", &SoundBank::menuClick);
    Ref<GM_Scores> ref = gm;

    Object* canvas = ui::Canvas(e, "Canvas", cam, 0);
    Veil(canvas, 0.3f);
    engine::Button* back =
        ui::TapArea(canvas, "BackButton", ui::At(0, 1), {24, -20}, {230, 84}, "ui_button", [ref] {
            if (ref) {
                ref->SudClick();
                ref->BackToMenu();
            }
        });
    ui::Image(&back->gameObject(), "Icon", ui::At(0, 0.5f), {18, 4}, {50, 50}, "icon_back");
    // Narrower than the button by 84 (230 - 84 = 146) and moved 32 to the right, which keeps the
    // text clear of the icon.
    ui::Caption(&back->gameObject(), "Caption", "MENU_BACK", ui::Stretch(), {32, 4}, {-84, 0}, 30)
        ->wrap = false;
    engine::Label* title =
        ui::Caption(canvas, "Title", "MENU_SCORES", ui::At(0.5f, 1), {0, -22}, {600, 84}, 64,
                    engine::TextAnchor::MiddleCenter, Color::Hex(0xffd34d));
    title->wrap = false;

    // The two member pointers name the GM field that receives the value label and the GM method a
    // click runs, so one loop can build every stepper.
    struct Stepper {
        const char* name;
        const char* caption;
        engine::Ref<engine::Label> GM_Scores::*label;
        void (GM_Scores::*action)();
        float x;
    };
    // The x values are 300 apart and the buttons 290 wide, which leaves 10 between neighbours; "My
    // plays" at 450 ends the same row.
    const Stepper steppers[] = {
        {"DifficultButton", "SCORES_DIFFICULT", &GM_Scores::difficultLab,
         &GM_Scores::SwitchDifficult, -450},
        {"GameModeButton", "SCORES_GAME_MODE", &GM_Scores::gameModeLab, &GM_Scores::SwitchGameMode,
         -150},
        {"ListButton", "SCORES_LIST_MODE", &GM_Scores::listLab, &GM_Scores::SwitchList, 150},
    };
    for (const Stepper& s : steppers) {
        // Copied out so that the callback holds the member pointer itself: the table is local and
        // gone once the scene is built.
        auto action = s.action;
        engine::Button* b = ui::TapArea(canvas, s.name, ui::At(0.5f, 1), {s.x, -124}, {290, 100},
                                        "ui_button", [ref, action] {
                                            if (ref) (ref.get()->*action)();
                                        });
        // Dark on the button's light gloss, with a light rim: the caption
        // reads there in every language, and large enough on a small phone.
        engine::Label* caption =
            ui::Caption(&b->gameObject(), "Caption", s.caption, ui::At(0.5f, 1), {0, -6}, {282, 38},
                        30, engine::TextAnchor::MiddleCenter, Color::Hex(0x4a2408));
        caption->wrap = false;
        // Relies on ui::Caption having given the label a Shadow.
        caption->gameObject().GetComponent<engine::Shadow>()->effectColor = {1, 1, 1, 0.45f};
        engine::Label* value =
            ui::Label(&b->gameObject(), "Value", ui::At(0.5f, 0), {0, 8}, {260, 46}, 34);
        value->wrap = false;
        ui::AddShadow(value, 3);
        gm->*(s.label) = value;
    }
    engine::Button* mine = ui::TapArea(canvas, "MyPlaysButton", ui::At(0.5f, 1), {450, -124},
                                       {290, 100}, "ui_button_green", [ref] {
                                           if (ref) ref->SwitchMyPlays();
                                       });
    ui::Caption(&mine->gameObject(), "Caption", "SCORES_MY_PLAYS", ui::Stretch(), {0, 4}, {-24, 0},
                32)
        ->wrap = false;

    ScoreListLayout layout;
    // From the bottom edge up to below the selectors: a taller window shows
    // more rows instead of an empty band (460 high at 16:9).
    layout.anchors = {{0.5f, 0}, {0.5f, 1}, {0.5f, 0}};
    layout.position = {0, 24};
    // The height is relative, since the anchors stretch from bottom to top: 720 - 260 = 460. The
    // width must be a real one, because BuildScoreList works out the columns from it: 1160 less
    // 444 of fixed columns and gaps leaves 716 for the nickname.
    layout.size = {1160, -260};
    layout.fontSize = 26;
    Object* list = BuildScoreList(canvas, *scores, layout);
    // The name must match the one BuildScoreList gives its viewport; otherwise the list still
    // shows but gets no KeyScroll.
    if (Object* viewport = list->FindChild("Viewport"))
        list->AddComponent<KeyScroll>()->scroll = viewport->GetComponent<engine::ScrollRect>();
    // Where the house ads put their panel.
    Object* moreSlot = ui::Rect(canvas, "MoreFromUsSlot", ui::At(1, 1), {-24, -20}, {230, 84});
    AddMoreFromUsButton(moreSlot, "MoreFromUsButton", {0.5f, 0.5f}, {}, {230, 84});
    // Over the list, under the curtain, out of the keyboard's round.
    AddAdPanel(ui::Canvas(e, "AdCanvas", cam, 500));

    LoadingScene* loading = AddCurtain(e, cam);
    gm->loading = loading;
    UIFocus* keys = AddKeyboard(canvas, loading);
    // The same two steps as the back button, so keep them alike.
    keys->onBack = [ref] {
        if (ref) {
            ref->SudClick();
            ref->BackToMenu();
        }
    };
}

}  // namespace content
