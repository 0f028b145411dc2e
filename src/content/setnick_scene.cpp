// The "SetNick" scene: the nickname field with its random-name button, the
// age strip, save and cancel.
#include <string>

#include "content/art.h"
#include "content/scene_kit.h"
#include "content/scenes.h"
#include "content/sounds.h"
#include "content/ui_builder.h"
#include "scenes/GM_SetNick.h"
#include "scenes/LoadingScene.h"
#include "scenes/UIFocus.h"
#include "scores/WebServices.h"

namespace content {
namespace {

using engine::Color;
using engine::Object;
using engine::Ref;
using engine::Vec2;

// Both ends are included, which gives 60 - 5 + 1 = 56 cells in the strip.
constexpr int kFirstAge = 5;
constexpr int kLastAge = 60;  // shown as "60+"
// The pitch from one cell to the next; the button in it is 8 narrower, which leaves a gap between
// neighbours.
constexpr float kAgeWidth = 92;

// A brown caption hung y units from the parent's top, so y is negative to go down. The shadow that
// ui::Caption adds is turned into a half-clear white rim. The label is returned for callers that
// change its text later, as with the refusal title.
engine::Label* DarkCaption(Object* parent, const std::string& name, const std::string& key,
                           float y) {
    engine::Label* l = ui::Caption(parent, name, key, ui::At(0.5f, 1), {0, y}, {820, 56}, 38,
                                   engine::TextAnchor::MiddleCenter, Color::Hex(0x5a3a1a));
    l->gameObject().GetComponent<engine::Shadow>()->effectColor = {1, 1, 1, 0.5f};
    return l;
}

}  // namespace

// Builds the GM first, because each control either calls it or is stored in it. Callbacks hold a
// Ref to the GM and test it before use. The curtain comes near the end, just before the keyboard,
// which takes it as an argument.
void BuildSetNickScene(engine::Engine& e) {
    engine::Camera* cam = MenuCamera(e, {6, 0, -10});
    AddMusicManager(e);
    AddAdManagers(e);
    Landscape(e, -6, 18);

    e.CreateObject("WebServices")->AddComponent<WebServices>();
    auto* gm = e.CreateObject("_GM")->AddComponent<GM_SetNick>();
    gm->sudClick = AddSound(e, "SudClick", &SoundBank::menuClick);
    gm->sudLock = AddSound(e, "SudLock", &SoundBank::menuClickLock);
    Ref<GM_SetNick> ref = gm;

    Object* canvas = ui::Canvas(e, "Canvas", cam, 0);
    Veil(canvas, 0.25f);
    // Raised by 115 to leave room for the two buttons below. On a canvas 720 high the card's lower
    // edge lies at 360 + 115 - 235 = 240, and the save button's top at 132 + 96 = 228.
    Object* card =
        &ui::Image(canvas, "Card", ui::Center(), {0, 115}, {960, 470}, "ui_panel")->gameObject();

    // The title says why, in red, when a name is refused.
    gm->refusalLab = DarkCaption(card, "NickTitle", "NICK_YOUR_NICK", -48);
    engine::Image* box = ui::Image(card, "NickInput", ui::At(0.5f, 1), {-120, -135}, {540, 86}, "",
                                   Color::Hex(0xfffdf5));
    box->raycastTarget = true;
    Object* boxObj = &box->gameObject();
    auto* field = boxObj->AddComponent<engine::InputField>();
    // The length limit and the allowed characters both come from GM_SetNick, so typing follows the
    // GM's own rules and no second copy of them has to be kept in step.
    field->characterLimit = GM_SetNick::kMaxNickLength;
    field->acceptCodePoint = GM_SetNick::IsNickChar;
    // Sized so that the longest nick (20 wide CJK characters) still fits once shrunk.
    field->textLabel = ui::Label(boxObj, "NickText", ui::Stretch(), {0, 0}, {-20, 0}, 40,
                                 engine::TextAnchor::MiddleCenter, Color::Hex(0x2f3a1f));
    field->textLabel->wrap = false;
    field->textLabel->ellipsis = true;  // on the smallest screens
    field->textLabel->keepEnd = true;
    // The keyboard reaches the field as a button: Enter or Space starts the typing.
    boxObj->AddComponent<engine::Button>()->onClick = [eng = &e,
                                                       f = Ref<engine::InputField>(field)] {
        // The field is held by a Ref and tested, while the engine is a plain pointer and must
        // outlive the button.
        if (f) eng->FocusInputField(f.get());
    };
    gm->nickInput = field;

    engine::Button* random = ui::TapArea(card, "RandomButton", ui::At(0.5f, 1), {290, -135},
                                         {250, 88}, "ui_button", [ref] {
                                             if (ref) ref->SetRandomNick();
                                         });
    ui::Image(&random->gameObject(), "Icon", ui::At(0, 0.5f), {18, 4}, {58, 58}, "icon_dice");
    ui::Caption(&random->gameObject(), "RandomCaption", "NICK_RANDOM", ui::Stretch(), {36, 4},
                {-92, 0}, 30)
        ->wrap = false;

    DarkCaption(card, "AgeTitle", "NICK_YOUR_AGE", -222);
    // Inside the card's frame on every side, with a margin under it.
    Object* strip = &ui::Image(card, "AgeScroll", ui::At(0.5f, 1), {0, -300}, {800, 104}, "",
                               Color{0.23f, 0.14f, 0.09f, 0.85f})
                         ->gameObject();
    strip->GetComponent<engine::Image>()->raycastTarget = true;
    auto* scroll = strip->AddComponent<engine::ScrollRect>();
    scroll->horizontal = true;
    scroll->vertical = false;
    // The strip's content is 56 * 92 = 5152 units wide in a window of 800, hence the sideways
    // scrolling.
    int count = kLastAge - kFirstAge + 1;
    Object* content = ui::Rect(strip, "AgeContent", {{0, 0.5f}, {0, 0.5f}, {0, 0.5f}}, {0, 0},
                               {kAgeWidth * float(count), 100});
    scroll->content = content->GetComponent<engine::RectTransform>();
    gm->ageScroll = scroll;
    // Runs in rising order, and the labels are appended in that order: entry i of ageTextList
    // belongs to age 5 + i. Skipping or reordering ages here would break that match.
    for (int age = kFirstAge; age <= kLastAge; ++age) {
        int i = age - kFirstAge;
        // Only the text and the object's name get the plus sign; a click on "60+" still passes the
        // number 60.
        std::string text = std::to_string(age) + (age == kLastAge ? "+" : "");
        // The pivot is the button's middle, so the half puts it in the centre of its cell: age 5
        // sits at 46 and covers 4 to 88, age 6 sits at 138.
        engine::Button* b = ui::TapArea(
            content, "Age " + text, {{0, 0.5f}, {0, 0.5f}, {0.5f, 0.5f}},
            {kAgeWidth * (float(i) + 0.5f), 0}, {kAgeWidth - 8, 84}, "",
            [ref, age] {
                if (ref) {
                    ref->SetUserAge(age);
                    ref->SudClick();
                }
            },
            Color{1, 1, 1, 0.06f});
        auto* label = b->gameObject().AddComponent<engine::Label>();
        label->text = text;
        label->fontSize = 40;
        label->bold = true;
        label->wrap = false;
        ui::AddShadow(label, 2);
        gm->ageTextList.push_back(label);
    }

    // Save above cancel: on the first run cancel goes and save takes its place.
    engine::Button* save = ui::Button(
        canvas, "SaveButton", ui::At(0.5f, 0), {0, 132}, {380, 96}, "ui_button_green", "OK",
        [ref] {
            if (ref) ref->SaveNickAndBack();
        },
        40);
    engine::Button* cancel = ui::Button(
        canvas, "CancelButton", ui::At(0.5f, 0), {0, 20}, {380, 96}, "ui_button", "MENU_BACK",
        [ref] {
            if (ref) {
                ref->SudClick();
                ref->BackToMenu();
            }
        },
        36);
    // The GM gets the whole objects, not just the Button components, so that it can hide or move
    // them.
    gm->saveButt = &save->gameObject();
    gm->cancelButt = &cancel->gameObject();

    LoadingScene* loading = AddCurtain(e, cam);
    gm->loadingScene = loading;
    UIFocus* keys = AddKeyboard(canvas, loading);
    // The text field is handed over separately, since AddKeyboard is given only the canvas and the
    // curtain.
    keys->fields.push_back(field);
    // Enter takes the same path as the save button.
    keys->onEnter = [ref] {
        if (ref) ref->SaveNickAndBack();
    };
    keys->onBack = [ref] {
        // The back key asks the GM first, as it can be pressed even while the cancel button is
        // gone. When leaving is not allowed, the key does nothing and makes no sound.
        if (ref && ref->canLeaveWithoutSaving()) {
            ref->SudClick();
            ref->BackToMenu();
        }
    };
}

}  // namespace content
