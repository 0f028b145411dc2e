/*
 * Builds a scene named "Test" that puts sprites, device facts, animated creatures, sample text in
 * several scripts, sounds, a text field, score lists and ads on one screen. BuildTestScene makes
 * the camera, the manager object and the canvas, then passes them to one builder function per
 * section. Buttons reach live objects through Ref handles captured in their handlers and tested
 * before use. GM_Test does the per-frame work for the creatures and the frame rate, while
 * AdTestStatus does it for the ads. The ad section has to be built after the Scores and Back
 * buttons, because it looks them up to move them clear of a bottom banner.
 */
#include "content/test_scene.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <set>

#include "ads/AdMobManager.h"
#include "ads/AdsManager.h"
#include "ads/MirvoAdsManager.h"
#include "content/ads_content.h"
#include "content/art.h"
#include "content/scene_kit.h"
#include "content/score_list.h"
#include "content/sound_supply.h"
#include "content/sounds.h"
#include "content/ui_builder.h"
#include "engine/audio.h"
#include "engine/engine.h"
#include "localization/Flags.h"
#include "localization/Translations.h"
#include "model/GamePrefs.h"
#include "scenes/LoadingScene.h"
#include "scores/ScoresManager.h"
#include "scores/WebServices.h"

namespace {

using engine::Color;
using engine::Vec2;
namespace ui = content::ui;

// Layout units: the canvas shows at least 1280x720 whatever the window.
constexpr float kRowHeight = 30;
// Pitch of the gallery grid in layout units. A cell is drawn 6 units smaller than this, 98, which
// leaves the gap between neighbours.
constexpr float kCell = 104;

// Pins a rectangle to its parent's top edge and stretches it sideways. The width passed with it is
// therefore a difference from the parent's width: -24 leaves 12 units free on either side. Tops
// given as positive distances have to be negated, since y grows upwards.
ui::Anchors TopStretch() {
    return {{0, 1}, {1, 1}, {0.5f, 1}};
}
// Pins the top left corner, so x and -y are plain distances from the parent's left and top edges
// and the size is absolute.
ui::Anchors TopLeft() {
    return {{0, 1}, {0, 1}, {0, 1}};
}

// One animated figure on show, with the caption that follows it and the state of its tap cycle.
struct Creature {
    std::string name;
    engine::Ref<engine::SpriteRenderer> renderer;
    engine::Ref<engine::Animator> animator;
    engine::Ref<engine::Label> caption;
    // Distinct parameter names in the order the controller's states first mention them. The order
    // matters: bit i of combination is the value of params[i].
    std::vector<std::string> params;
    int combination = 0;
};

// Per-frame driver of the scene and the target of its sound, music and Back buttons.
// BuildTestScene fills in the public fields after AddComponent, and the methods test those they
// need, since some are set only late in the build.
class GM_Test : public engine::Behaviour<GM_Test> {
  public:
    std::vector<Creature> creatures;
    engine::Ref<engine::Camera> camera;
    engine::Ref<engine::Canvas> canvas;
    engine::Ref<engine::Label> status;
    engine::Ref<engine::AudioSource> sfx;
    engine::Ref<engine::AudioSource> music;
    // Set as the last step of BuildTestScene; until then Back() does nothing.
    engine::Ref<LoadingScene> loading;

    // Handles the back key first and returns, so a frame that leaves the scene does no other work.
    // Captions are placed last, which lets a creature tapped in this frame show its new state at
    // once.
    void Update() override {
        if (engine().inputState().backDown) {
            Back();
            return;
        }
        float dt = unscaledDeltaTime();
        // Smoothed frame rate: the first measured frame sets it, later ones move it 5% of the way.
        // At 60 fps a single frame of 0.1 s counts as 10 and gives 60 + (10 - 60) * 0.05 = 57.5. A
        // zero dt is skipped because it would divide by zero.
        if (dt > 0) fps_ = fps_ <= 0 ? 1.f / dt : fps_ + (1.f / dt - fps_) * 0.05f;
        if (camera && engine().pointerDownForGame()) {
            // Renderer bounds are in world units, so the pointer has to be converted from the
            // screen first. The loop doesn't stop at the first hit: where bounds overlap, one tap
            // cycles each creature under it.
            engine::Vec3 w = camera->ScreenToWorldPoint(engine().inputState().pointerPosition);
            for (Creature& c : creatures)
                if (c.renderer && c.renderer->bounds().Contains(w.xy())) Cycle(c);
        }
        PlaceCaptions();
    }

    void OnGUI() override {
        // An ad that is up has its close button in this corner; the box waits.
        if (engine().modalLayer()) return;
        char text[64];
        std::snprintf(text, sizeof text, "%.1f fps", double(fps_));
        engine::GuiStyle style;
        style.fontSize = 18;
        style.alignment = 4;
        style.textColor = Color::White();
        style.background = Color(0, 0, 0, 0.55f);
        // The box is placed in window pixels rather than layout units: 140 wide from w - 150, it
        // ends 10 pixels short of the right edge.
        float w = float(engine().renderer().width());
        engine().gui().Label({w - 150, 8, 140, 30}, text, style);
    }

    // Goes to the menu when that scene is registered, otherwise straight to the game.
    void Back() {
        if (loading) loading->LoadScene(engine().HasScene("Menu") ? "Menu" : "Game");
    }

    // All the sound buttons share the one sfx source, so a press replaces the clip of the press
    // before. A null clip is ignored and leaves the source as it was.
    void Play(const engine::AudioClip& clip) {
        if (!sfx || !clip) return;
        sfx->clip = clip;
        sfx->Play();
    }

    // A second press on the track that is playing stops it; a press on the other track switches to
    // it. With MENU playing, GAME swaps the clip and GAME again stops it. When WaitForSounds()
    // returns false the track is null, and ReadyTrack isn't called.
    void ToggleMusic(const std::string& key) {
        if (!music) return;
        engine::AudioClip track = content::WaitForSounds() ? content::ReadyTrack(key) : nullptr;
        if (music->isPlaying() && music->clip == track) {
            music->Stop();
            return;
        }
        music->clip = track;
        music->loop = true;
        music->Play();
    }

  private:
    // Every combination of the controller's parameters in turn, so each state
    // can be reached by tapping.
    void Cycle(Creature& c) {
        // The combination is a counter whose bits are the parameter values. Three parameters give
        // 1 << 3 = 8 combinations; the sixth, 5 or binary 101, sets the first and third to true
        // and the second to false. With no parameters the count is 1 and the counter stays at 0.
        // From eight on, the count is capped at 256 and later parameters are left untouched.
        if (!c.animator) return;
        int count = 1 << std::min<int>(int(c.params.size()), 8);
        c.combination = (c.combination + 1) % count;
        std::string on;
        for (size_t i = 0; i < c.params.size() && i < 8; ++i) {
            bool v = (c.combination >> i) & 1;
            c.animator->SetBool(c.params[i], v);
            if (v) on += (on.empty() ? "" : ", ") + c.params[i];
        }
        // A step of zero time lets the animator take up the new parameters without moving the
        // animation on, so that currentState() below names the state they lead to.
        c.animator->Advance(0);
        if (status)
            status->text =
                c.name + ": " + c.animator->currentState() + "  [" + (on.empty() ? "-" : on) + "]";
    }

    // Keeps the captions under their creatures. They are children of the canvas, not of the
    // creatures, so the world position has to be turned into layout units each frame.
    void PlaceCaptions() {
        if (!camera || !canvas) return;
        float perUnit = canvas->unitsPerLayoutUnit();
        // Guards the divisions below against a canvas that has no usable scale yet.
        if (perUnit <= 0) return;
        engine::Vec3 cam = camera->gameObject().position();
        for (Creature& c : creatures) {
            if (!c.caption || !c.renderer || !c.animator) continue;
            engine::Rect b = c.renderer->bounds();
            auto* rt = c.caption->gameObject().GetComponent<engine::RectTransform>();
            // The offset from the camera is the offset from the canvas centre, where the captions
            // are anchored. With a view 10 units high on a canvas 720 high, perUnit is 1/72, so a
            // creature 2 units right of the camera gets x = 144. The y is the lower edge of the
            // bounds less 12, which puts the text beneath the figure.
            rt->anchoredPosition = {(b.Center().x - cam.x) / perUnit, (b.y - cam.y) / perUnit - 12};
            c.caption->text = c.animator->currentState();
        }
    }

    // Zero or less means that no frame has been measured yet.
    float fps_ = 0;
};

// The score-list panel: game mode, difficulty and period switches driving a
// ScoresManager, as the scores screen does.
class ScoreListPanel : public engine::Behaviour<ScoreListPanel> {
  public:
    engine::Ref<ScoresManager> scores;
    engine::Ref<engine::Label> modeLab;
    engine::Ref<engine::Label> difficultyLab;
    engine::Ref<engine::Label> periodLab;

    // Toggles the panel, so the same method serves the button that opens it and its Close button.
    // Scores are requested only on the way to visible; closing requests nothing.
    void Open() {
        gameObject().SetActive(!gameObject().activeSelf());
        if (gameObject().activeSelf()) Load();
    }
    void CycleMode() {
        // Steps through the values 0 to 3 and from 3 back to 0. The 4 has to match the number of
        // modes, or some would never come up.
        scores->gameMode = static_cast<GameMode>((static_cast<int>(scores->gameMode) + 1) % 4);
        Load();
    }
    // The same stepping over three values: 2 goes back to 0.
    void CycleDifficulty() {
        scores->difficult =
            static_cast<DifficultMode>((static_cast<int>(scores->difficult) + 1) % 3);
        Load();
    }
    void SetPeriod(ScoreListType t) {
        scores->listType = t;
        Load();
    }

  private:
    // Every switch ends here after changing a field of the ScoresManager. The labels are written
    // from those same fields just before the request, so the captions and the requested list
    // agree.
    void Load() {
        if (!scores) return;
        if (modeLab) modeLab->text = NameOf(scores->gameMode);
        if (difficultyLab)
            difficultyLab->text =
                Translations::GetTranslationByKey("MENU_DIFFICULT_" + NameOf(scores->difficult));
        if (periodLab) {
            // Any type other than week, month and all gets the local list's key, which is how
            // ScoreListType::MY is covered.
            const char* key = scores->listType == ScoreListType::WEEK    ? "SCORES_LIST_7"
                              : scores->listType == ScoreListType::MONTH ? "SCORES_LIST_30"
                              : scores->listType == ScoreListType::ALL   ? "SCORES_ALL"
                                                                         : "SCORES_LIST_MY";
            periodLab->text = Translations::GetTranslationByKey(key);
        }
        scores->LoadScoreData();
    }
};

// One unwrapped row of text across the parent, inset 12 units at either side. The top is a
// positive distance down from the parent's top edge.
engine::Label* Line(engine::Object* parent, const std::string& name, float top, float height,
                    int fontSize, const std::string& text,
                    engine::TextAnchor align = engine::TextAnchor::MiddleLeft,
                    Color color = Color::White()) {
    engine::Label* l =
        ui::Label(parent, name, TopStretch(), {0, -top}, {-24, height}, fontSize, align, color);
    l->text = text;
    l->wrap = false;
    return l;
}

// A flat tap area with its caption as a child label. BuildScorePanel relies on that child: it
// finds the label below the button and rewrites it later.
engine::Button* PlainButton(engine::Object* parent, const std::string& name, ui::Anchors a,
                            Vec2 pos, Vec2 size, const std::string& caption,
                            std::function<void()> onClick, Color color = Color::Hex(0x2f6db5)) {
    engine::Button* b = ui::TapArea(parent, name, a, pos, size, "", std::move(onClick), color);
    engine::Label* l = ui::Label(&b->gameObject(), name + " Label", ui::Stretch(), {}, {-8, 0}, 15);
    l->text = caption;
    l->wrap = false;
    return b;
}

// Lays all loaded sprites out in a scrolling grid of named cells. The title takes the first 34
// units of the given height and the scroll view gets the rest.
void BuildGallery(engine::Object* panel, float top, float height, float panelWidth) {
    const auto& all = engine::Sprites().all();
    Line(panel, "Gallery Title", top, 30, 20, "Sprites (" + std::to_string(all.size()) + ")");
    engine::Object* view =
        ui::Rect(panel, "Gallery", TopStretch(), {0, -(top + 34)}, {-24, height - 34});
    auto* bg = view->AddComponent<engine::Image>();
    bg->color = Color(0, 0, 0, 0.25f);
    bg->raycastTarget = true;
    auto* scroll = view->AddComponent<engine::ScrollRect>();

    // Whole cells that fit the inset width, at least one so the divisions below are valid. For a
    // panel 640 wide, 616 / 104 gives 5 columns. Rows are rounded up: 23 sprites make (23 + 4) / 5
    // = 5 rows and a content height of 5 * 104 + 8 = 528.
    int columns = std::max(1, int((panelWidth - 24) / kCell));
    int rows = (int(all.size()) + columns - 1) / columns;
    engine::Object* content =
        ui::Rect(view, "Content", TopStretch(), {}, {0, float(rows) * kCell + 8});
    scroll->content = content->GetComponent<engine::RectTransform>();
    // Centres the columns in what is left over: (616 - 520) / 2 = 48 in that example, and never
    // less than 6.
    float margin = std::max(6.f, (panelWidth - 24 - float(columns) * kCell) * 0.5f);
    int i = 0;
    for (const auto& [name, sprite] : all) {
        float x = margin + float(i % columns) * kCell, y = 4 + float(i / columns) * kCell;
        engine::Object* cell =
            ui::Rect(content, "Cell " + name, TopLeft(), {x, -y}, {kCell - 6, kCell - 6});
        cell->AddComponent<engine::Image>()->color = Color(1, 1, 1, 0.07f);
        engine::Image* img = ui::Image(cell, name, ui::Stretch(), {0, 8}, {-10, -26}, "");
        img->sprite = sprite.get();
        img->preserveAspect = true;
        std::string shown = name;
        // A name of 16 characters still fits as it is; a longer one keeps 15 and ends in a tilde,
        // so the result is again 16 long.
        if (shown.size() > 16) {
            shown.resize(15);
            shown += '~';
        }
        engine::Label* l =
            ui::Label(cell, name + " Name", {{0, 0}, {1, 0}, {0.5f, 0}}, {0, 2}, {0, 16}, 11);
        l->text = shown;
        l->wrap = false;
        l->bold = false;
        ++i;
    }
}

// Writes one line per fact at a pitch of 25 units. Six facts from 560 down end at 710, just inside
// a canvas 720 high, so another row would run past the bottom.
void BuildFacts(engine::Engine& e, engine::Object* panel, float top) {
    engine::IDevice& d = e.device();
    const std::vector<std::pair<std::string, std::string>> facts{
        {"Language",
         d.SystemLanguage() + (d.CultureCode().empty() ? "" : "  (" + d.CultureCode() + ")")},
        {"Device id", d.UniqueIdentifier()},
        {"Model", d.Model() + "  /  " + d.DeviceType()},
        {"System", d.OperatingSystem()},
        {"Data folder", e.files().DataPath()},
        {"Screen", std::to_string(e.renderer().width()) + " x " +
                       std::to_string(e.renderer().height()) + " px"},
    };
    float y = top;
    for (const auto& [k, v] : facts) {
        Line(panel, "Fact " + k, y, 24, 15, k + ": " + v, engine::TextAnchor::MiddleLeft,
             Color::Hex(0xdfe8f0));
        y += 25;
    }
}

// Places a row of creatures in world space and registers them with gm, which from then on handles
// their taps and captions.
void BuildCreatures(engine::Engine& e, GM_Test* gm, engine::Object* canvasObj,
                    engine::Camera* cam) {
    std::vector<std::pair<std::string, std::shared_ptr<const engine::AnimatorController>>> kinds;
    for (int k = 0; k < 5; ++k)
        kinds.emplace_back("bird " + std::to_string(k), content::BirdController(k));
    kinds.emplace_back("duck", content::DuckController());
    kinds.emplace_back("dog", content::DogController());

    // The right half of the view, below its title.
    float halfW = cam->halfWidth();
    // The half view is shared among the seven kinds plus half a place of margin. In a 16:9 view
    // halfW is about 8.89 and the spacing 1.185, so the first stands at x = 0.95 and the seventh
    // at 8.06. The height is 110 layout units below the top edge, at 72 to the world unit.
    float spacing = halfW / float(kinds.size() + 0.5f);
    float y = cam->orthographicSize - 110.f / 72.f;
    int i = 0;
    for (auto& [name, controller] : kinds) {
        // A kind without a controller or states is left out before i advances, so the row closes
        // up instead of showing a gap.
        if (!controller || controller->states.empty()) continue;
        engine::Object* o = e.CreateObject("Creature " + name);
        o->setPosition({spacing * (float(i) + 0.8f), y, 0});
        auto* sr = o->AddComponent<engine::SpriteRenderer>();
        // The first frame of the last state serves as the opening sprite and fixes the scale once.
        // A longer side of 2 units at a spacing of 1.185 gives min(1.3, 1.067) / 2 = 0.533. Frames
        // of another size are drawn with the same scale.
        const auto& frames = controller->states.back().frames;
        if (!frames.empty() && frames[0]) {
            sr->sprite = frames[0];
            float side = std::max(frames[0]->size.x, frames[0]->size.y);
            float s = side > 0 ? std::min(1.3f, spacing * 0.9f) / side : 1.f;
            o->setLocalScale({s, s, 1});
        }
        auto* anim = o->AddComponent<engine::Animator>();
        anim->controller = controller;

        Creature c;
        c.name = name;
        c.renderer = sr;
        c.animator = anim;
        // A parameter may be named by several states, or as both true and false. The set keeps the
        // first mention only; a repeat would take up two bits in Cycle() and the later one would
        // override the earlier.
        std::set<std::string> seen;
        for (const auto& st : controller->states) {
            for (const auto& p : st.whenTrue)
                if (seen.insert(p).second) c.params.push_back(p);
            for (const auto& p : st.whenFalse)
                if (seen.insert(p).second) c.params.push_back(p);
        }
        engine::Label* cap =
            ui::Label(canvasObj, "Caption " + name, ui::Center(), {}, {120, 18}, 12);
        cap->wrap = false;
        cap->bold = false;
        c.caption = cap;
        gm->creatures.push_back(std::move(c));
        ++i;
    }
}

void BuildSounds(engine::Object* panel, GM_Test* gm, float top) {
    using Pick = engine::AudioClip content::SoundBank::*;
    // Pointers to members rather than clips: the table can be made before any sound exists, and
    // the clip is read from the bank only when its button is pressed.
    const std::vector<std::pair<std::string, Pick>> sounds{
        {"shot", &content::SoundBank::shot},
        {"bird 0", &content::SoundBank::bird0},
        {"bird 1", &content::SoundBank::bird1},
        {"bird 2", &content::SoundBank::bird2},
        {"bark", &content::SoundBank::dogBark},
        {"laughter", &content::SoundBank::dogLaughter},
        {"pain", &content::SoundBank::dogPain},
        {"reload", &content::SoundBank::gunReload},
        {"click", &content::SoundBank::menuClick},
        {"click lock", &content::SoundBank::menuClickLock},
        {"lock", &content::SoundBank::lock},
        {"curtain", &content::SoundBank::curtain},
    };
    Line(panel, "Sounds Title", top, 26, 18, "Sounds");
    constexpr int kColumns = 5;
    constexpr float kW = 108, kH = 34;
    int i = 0;
    engine::Ref<GM_Test> owner(gm);
    for (const auto& [name, pick] : sounds) {
        // Fills rows of five from the left. The button with i = 7 goes to column 2 of row 1: x =
        // 12 + 2 * 114 = 240 and, for a top of 402, y = -(402 + 30 + 40) = -472.
        Vec2 pos{12 + float(i % kColumns) * (kW + 6), -(top + 30 + float(i / kColumns) * (kH + 6))};
        // A press before the sounds are made waits for them; none are made
        // for a game without a sound device.
        PlainButton(panel, "Sound " + name, TopLeft(), pos, {kW, kH}, name, [owner, pick = pick] {
            if (owner && content::WaitForSounds()) owner->Play(content::ReadySounds().*pick);
        });
        ++i;
    }
    // The count runs on from the sounds, so the two music buttons take places 12 and 13, in the
    // third row right after the last sound.
    for (const char* key : {"MENU", "GAME"}) {
        Vec2 pos{12 + float(i % kColumns) * (kW + 6), -(top + 30 + float(i / kColumns) * (kH + 6))};
        std::string k = key;
        PlainButton(
            panel, std::string("Music ") + key, TopLeft(), pos, {kW, kH}, "music " + k,
            [owner, k] {
                if (owner) owner->ToggleMusic(k);
            },
            Color::Hex(0x7a4bb0));
        ++i;
    }
}

// An input field assembled from a background, a text label and a placeholder, with a line below
// that repeats the entry. Both labels have the same inset and size, so the hint sits exactly where
// the typed text will.
void BuildTextField(engine::Object* panel, float top) {
    engine::Image* bg = ui::Image(panel, "Text Field", TopStretch(), {0, -top}, {-24, 40}, "",
                                  Color(1, 1, 1, 0.92f));
    bg->raycastTarget = true;
    auto* field = bg->gameObject().AddComponent<engine::InputField>();
    field->characterLimit = 40;
    engine::Label* text = ui::Label(&bg->gameObject(), "Text", ui::Stretch(), {}, {-20, 0}, 20,
                                    engine::TextAnchor::MiddleLeft, Color::Hex(0x1d2733));
    text->wrap = false;
    text->bold = false;
    engine::Label* hint =
        ui::Label(&bg->gameObject(), "Placeholder", ui::Stretch(), {}, {-20, 0}, 20,
                  engine::TextAnchor::MiddleLeft, Color(0.2f, 0.25f, 0.3f, 0.5f));
    hint->text = "Type here (IME works too)";
    hint->wrap = false;
    hint->bold = false;
    field->textLabel = text;
    field->placeholder = hint;
    engine::Label* echo = Line(panel, "Typed", top + 42, 24, 15, "", engine::TextAnchor::MiddleLeft,
                               Color::Hex(0xdfe8f0));
    engine::Ref<engine::Label> echoRef(echo);
    // The echo changes when editing ends, not with each keystroke.
    field->onEndEdit = [echoRef](const std::string& s) {
        if (echoRef) echoRef->text = "Entered: " + s;
    };
}

// ---- ads: every ad path on a button -------------------------------------------------------
// A panel of its own, opened by the "Ads" button, so the scene's other
// sections keep their place.

class AdTestStatus : public engine::Behaviour<AdTestStatus> {
  public:
    engine::Ref<engine::Label> label;
    // Outcome of the last ad button pressed. The handlers write only this; Update() adds the live
    // state behind it.
    std::string last = "ready";
    // Reads the ad manager anew each frame instead of being told of changes, since loads finish at
    // their own time. Without a manager the line shows just the last outcome and the failure
    // switches.
    void Update() override {
        if (!label) return;
        std::string s = last;
        if (AdMobManager* m = AdMobManager::Instance()) {
            char buf[160];
            std::snprintf(buf, sizeof buf,
                          "   |   pace %.1f   loading %s   preloaded %s   banner %s",
                          double(engine().prefs().GetFloat(AdMobManager::ADMOB_ADS_COUNT_PREFS)),
                          m->interstitialLoading ? "yes" : "no",
                          m->hasInterstitial() ? "yes" : "no", m->hasBanner() ? "yes" : "no");
            s += buf;
        }
        if (failLoads) s += "   |   loads fail";
        if (failVideos) s += "   |   videos fail";
        // Assigned only on a difference, so an unchanged line isn't set again each frame.
        if (label->text != s) label->text = s;
        MakeRoomForBanner();
    }
    // What the two failure buttons last passed to the platform, kept here for toggling and for the
    // status line.
    bool failLoads = false;
    bool failVideos = false;
    bool bottomBanner = false;  // the last banner asked for was at the bottom
    // The controls along the bottom edge and where they sit without a banner.
    std::vector<std::pair<engine::Ref<engine::RectTransform>, float>> bottomRow;

  private:
    // A banner at the bottom covers the strip it sits on: what is there moves
    // up over it while it is up, so the buttons that take it away stay in reach.
    void MakeRoomForBanner() {
        static constexpr float kBannerRoom = 100;  // the banner's 90 and a margin
        AdMobManager* m = AdMobManager::Instance();
        // Three things have to hold for a lift: the last banner asked for was at the bottom, there
        // is a manager, and a banner is up.
        const float lift = bottomBanner && m && m->hasBanner() ? kBannerRoom : 0;
        // Positions are worked out from the stored base, never from the current one, so repeated
        // frames don't add up: a button at 10 goes to 110, stays there, and returns to 10 when the
        // banner goes.
        for (auto& [rt, baseY] : bottomRow)
            if (rt && rt->anchoredPosition.y != baseY + lift)
                rt->anchoredPosition = {rt->anchoredPosition.x, baseY + lift};
    }
};

// Builds the ad panel, hidden at first, and the button in anchorPanel that toggles it. The
// managers are added first, and handlers ask for their instance at each press rather than keeping
// a pointer.
void BuildAdButtons(engine::Engine& e, engine::Object* canvasObj, engine::Object* anchorPanel) {
    content::AddAdManagers(e);
    engine::Object* panel =
        ui::Rect(canvasObj, "AdTests", {{0, 0}, {1, 0}, {0.5f, 0}}, {0, 64}, {-24, 150});
    panel->AddComponent<engine::Image>()->color = Color(0.05f, 0.08f, 0.12f, 0.94f);
    panel->GetComponent<engine::Image>()->raycastTarget = true;
    auto* status = panel->AddComponent<AdTestStatus>();
    status->label = ui::Label(panel, "AdStatus", TopStretch(), {0, -6}, {-24, 26}, 15,
                              engine::TextAnchor::MiddleLeft, Color::Hex(0xffe08a));
    status->label->wrap = false;
    engine::Ref<AdTestStatus> st(status);
    auto note = [st](const std::string& s) {
        if (st) st->last = s;
    };
    auto admob = [] { return AdMobManager::Instance(); };
    using Mode = AdMobManager::InterstitialAdMode;
    const std::vector<std::pair<std::string, std::function<void()>>> actions{
        {"Interstitial",
         [=] {
             if (AdMobManager* m = admob()) {
                 m->timer = 0;
                 m->LoadAndShowInterstitialAd(Mode::ModeA);
                 // The flag is read straight after the call: if it is false, no load is under way
                 // and the note says the request was held back.
                 note(m->interstitialLoading ? "interstitial: loading"
                                             : "interstitial: held back by the first-run gate");
             }
         }},
        {"Preload",
         [=] {
             if (AdMobManager* m = admob()) m->LoadInterstitialAd(Mode::ModeA);
             note("interstitial: preloading");
         }},
        {"Show preloaded",
         [=] {
             if (AdMobManager* m = admob()) m->ShowInterstitialAd();
             note("interstitial: shown if it had loaded");
         }},
        {"Banner top",
         [=] {
             if (AdMobManager* m = admob()) m->ShowBanner(engine::AdPosition::Top);
             if (st) st->bottomBanner = false;
             note("banner: top");
         }},
        {"Banner bottom",
         [=] {
             if (AdMobManager* m = admob()) {
                 // A banner that is already up is destroyed first, so the one at the bottom is
                 // asked for afresh.
                 m->DestroyBanner();
                 m->ShowBanner(engine::AdPosition::Bottom);
             }
             if (st) st->bottomBanner = true;
             note("banner: bottom");
         }},
        {"Hide banner",
         [=] {
             if (AdMobManager* m = admob()) m->HideBaner();
             if (st) st->bottomBanner = false;
             note("banner: hidden");
         }},
        {"Rewarded video",
         [=] {
             if (AdMobManager* m = admob())
                 m->ShowRewardedVideo(
                     AdMobManager::RewardedAdMode::EXTRA_CASH, [note](bool ok, double v) {
                         // Runs when the manager reports the result, and replaces the "loading"
                         // note if that is after the press has returned. The amount is cut to a
                         // whole number: 12.7 reads "earned 12".
                         note(std::string("rewarded: ") +
                              (ok ? "earned " + std::to_string(int(v)) : "no reward"));
                     });
             note("rewarded: loading");
         }},
        {"Video",
         [=] {
             if (AdsManager* m = AdsManager::Instance()) m->ShowVideoAd();
             note("video: shown (or the house ad in its place)");
         }},
        {"House ad",
         [=] {
             if (MirvoAdsManager* m = MirvoAdsManager::Instance()) m->ShowAd();
             note("house ad panel");
         }},
        {"Loads fail",
         [=, &e] {
             // These two handlers hold the engine by reference, so it has to outlive the panel.
             // The flag is flipped first and the new value is then passed on.
             if (!st) return;
             st->failLoads = !st->failLoads;
             e.platform().ads->SetFailLoads(st->failLoads);
         }},
        {"Videos fail",
         [=, &e] {
             if (!st) return;
             st->failVideos = !st->failVideos;
             if (e.platform().videoAds) e.platform().videoAds->SetFailShows(st->failVideos);
         }},
    };
    constexpr int kColumns = 6;
    constexpr float kW = 190, kH = 44;
    for (size_t i = 0; i < actions.size(); ++i) {
        // Eleven actions in six columns make two rows. "Rewarded video", at i = 6, starts the
        // second at y = -(40 + 52) = -92 and ends at 136 of the panel's 150.
        Vec2 pos{12 + float(i % kColumns) * (kW + 8), -(40 + float(i / kColumns) * (kH + 8))};
        PlainButton(panel, "Ad " + actions[i].first, TopLeft(), pos, {kW, kH}, actions[i].first,
                    actions[i].second, Color::Hex(0x2f8f5b));
    }
    panel->SetActive(false);
    engine::Ref<engine::Object> panelRef(panel);
    PlainButton(
        anchorPanel, "Ads", {{1, 0}, {1, 0}, {1, 0}}, {-336, 10}, {110, 44}, "Ads",
        [panelRef] {
            if (panelRef) panelRef->SetActive(!panelRef->activeSelf());
        },
        Color::Hex(0x2f8f5b));
    // The panel and the buttons along the bottom edge (the scene's own too).
    auto lift = [status](engine::Object* o) {
        // Records the y a control has at this moment as its resting place. It has to run while no
        // lift is applied, or the raised position would become the base.
        if (auto* rt = o ? o->GetComponent<engine::RectTransform>() : nullptr)
            status->bottomRow.emplace_back(rt, rt->anchoredPosition.y);
    };
    lift(panel);
    // The bottom buttons are found by name among the direct children. Renaming one in
    // BuildTestScene without changing this line would leave it under the banner.
    for (engine::Object* o : anchorPanel->children())
        if (o->name() == "Ads" || o->name() == "Scores" || o->name() == "Back") lift(o);
    content::AddAdPanel(canvasObj);
}

// ---- end of the ads section ---------------------------------------------------------------

ScoreListPanel* BuildScorePanel(engine::Engine& e, engine::Object* canvasObj, float width) {
    // The score list's services get objects of their own, made before the panel that uses them.
    // The returned controller is what the scene's "Score list" button opens.
    auto* ws = e.CreateObject("WebServices")->AddComponent<WebServices>();
    content::SetFlagSprites(*e.CreateObject("Flags")->AddComponent<Flags>());

    engine::Object* panel =
        ui::Rect(canvasObj, "ScoresPanel", {{0, 0}, {0.5f, 1}, {0, 0.5f}}, {}, {});
    auto* bg = panel->AddComponent<engine::Image>();
    bg->color = Color::Hex(0x1b2836);
    bg->raycastTarget = true;
    auto* scores = panel->AddComponent<ScoresManager>();
    scores->ws = ws;
    // The list opens on the stored mode and difficulty, for the last 7 days.
    scores->gameMode =
        NameOf(GamePrefs::GetGameMode()).empty() ? GameMode::WAVES : GamePrefs::GetGameMode();
    // The difficulty is taken as stored, whereas a stored mode that has no name gives way to WAVES
    // above.
    scores->difficult = GamePrefs::GetDiffcult();
    scores->listType = ScoreListType::WEEK;
    auto* ctl = panel->AddComponent<ScoreListPanel>();
    ctl->scores = scores;
    engine::Ref<ScoreListPanel> c(ctl);

    Line(panel, "Scores Title", 8, 30, 20, "Score list: mode, difficulty, period");
    constexpr float kH = 40, kTop = 44;
    auto toggle = [&](const std::string& name, float x, float w, std::function<void()> f) {
        engine::Button* b =
            PlainButton(panel, name, TopLeft(), {x, -kTop}, {w, kH}, "", std::move(f));
        // Hands back the caption label that PlainButton has just made. It starts blank and is
        // filled by Load() when the panel is first opened.
        return b->gameObject().GetComponentInChildren<engine::Label>();
    };
    ctl->modeLab = toggle("Mode", 12, 170, [c] {
        if (c) c->CycleMode();
    });
    ctl->difficultyLab = toggle("Difficulty", 188, 130, [c] {
        if (c) c->CycleDifficulty();
    });
    ctl->periodLab = Line(panel, "Period", kTop + 46, 30, 18, "", engine::TextAnchor::MiddleLeft,
                          Color::Hex(0xffe08a));
    const std::pair<const char*, ScoreListType> periods[] = {{"7 days", ScoreListType::WEEK},
                                                             {"30 days", ScoreListType::MONTH},
                                                             {"all time", ScoreListType::ALL},
                                                             {"local", ScoreListType::MY}};
    // Starts 6 units after the difficulty button, which ends at 188 + 130 = 318. Four buttons 74
    // wide at a pitch of 78 end at 632, inside the 640 of a half canvas 1280 wide.
    float x = 324;
    for (const auto& [label, type] : periods) {
        PlainButton(
            panel, std::string("Period ") + label, TopLeft(), {x, -kTop}, {74, kH}, label,
            [c, t = type] {
                if (c) c->SetPeriod(t);
            },
            Color::Hex(0x7a4bb0));
        x += 78;
    }

    content::ScoreListLayout layout;
    layout.anchors = {{0, 1}, {0, 1}, {0, 1}};
    layout.position = {12, -(kTop + 84)};
    // What remains below the switches and above the Close button. For a width of 640 this is 616
    // by 720 - 128 - 64 = 528; the 64 clears the button, whose top is at 54.
    layout.size = {width - 24, 720 - (kTop + 84) - 64};
    content::BuildScoreList(panel, *scores, layout);
    PlainButton(
        panel, "Close", {{0, 0}, {0, 0}, {0, 0}}, {12, 10}, {150, 44}, "Close",
        [c] {
            if (c) c->Open();
        },
        Color::Hex(0xb5452f));
    // Hidden until asked for, so building the scene requests no scores.
    panel->SetActive(false);
    return ctl;
}

// Puts the whole scene together. The order counts in places: the canvas before anything placed on
// it, and the Scores and Back buttons before BuildAdButtons.
void BuildTestScene(engine::Engine& e) {
    engine::Object* camObj = e.CreateObject("MainCamera");
    auto* cam = camObj->AddComponent<engine::Camera>();
    // Half the height of the view: 10 world units against 720 layout units gives the 72 to the
    // unit that BuildCreatures counts on.
    cam->orthographicSize = 5;
    cam->backgroundColor = Color::Hex(0x233447);
    camObj->setPosition({0, 0, -10});

    engine::Object* gmObj = e.CreateObject("_GM");
    auto* gm = gmObj->AddComponent<GM_Test>();
    gm->camera = cam;
    gm->sfx = gmObj->AddComponent<engine::AudioSource>();
    engine::Object* musicObj = e.CreateObject("Music", gmObj);
    gm->music = musicObj->AddComponent<engine::AudioSource>();

    engine::Object* canvasObj = ui::Canvas(e, "Canvas", cam, 0);
    gm->canvas = canvasObj->GetComponent<engine::Canvas>();
    // Width of a canvas 720 high at the window's aspect: 1920 by 1080 gives 1280. The lower bound
    // of 1 keeps a window without height from dividing by zero.
    float layoutW = 720.f * float(std::max(1, e.renderer().width())) /
                    float(std::max(1, e.renderer().height()));

    engine::Object* left = ui::Rect(canvasObj, "Left", {{0, 0}, {0.5f, 1}, {0, 0.5f}}, {}, {});
    left->AddComponent<engine::Image>()->color = Color(0, 0, 0, 0.3f);
    engine::Object* right = ui::Rect(canvasObj, "Right", {{0.5f, 0}, {1, 1}, {1, 0.5f}}, {}, {});

    BuildGallery(left, 8, 530, layoutW * 0.5f);
    BuildFacts(e, left, 560);

    Line(right, "Creatures Title", 8, 28, 20, "Creatures: tap one to change its state");
    BuildCreatures(e, gm, canvasObj, cam);
    gm->status = Line(right, "Animation Status", 190, 24, 15, "", engine::TextAnchor::MiddleLeft,
                      Color::Hex(0xffe08a));

    Line(right, "Languages Title", 222, 26, 18, "Languages");
    // Five samples at 30 units each fill 248 to 398, just above the sounds at 402. A sixth would
    // run into them.
    float y = 248;
    for (const std::string& s : TestSampleLines()) {
        engine::Label* l = Line(right, "Sample", y, kRowHeight, 22, s);
        ui::AddShadow(l, 2);
        y += kRowHeight;
    }
    BuildSounds(right, gm, 402);
    BuildTextField(right, 560);

    engine::Ref<ScoreListPanel> list = BuildScorePanel(e, canvasObj, layoutW * 0.5f);
    PlainButton(
        right, "Scores", {{1, 0}, {1, 0}, {1, 0}}, {-174, 10}, {150, 44}, "Score list",
        [list] {
            if (list) list->Open();
        },
        Color::Hex(0x2f8f4e));

    engine::Ref<GM_Test> owner(gm);
    PlainButton(
        right, "Back", {{1, 0}, {1, 0}, {1, 0}}, {-12, 10}, {150, 44}, "Back",
        [owner] {
            if (owner) owner->Back();
        },
        Color::Hex(0xb5452f));
    BuildAdButtons(e, canvasObj, right);
    gm->loading = content::AddCurtain(e, cam);
}

}  // namespace

// Sample sentences with accented Latin letters, kana and Chinese characters, which show whether
// the font has the glyphs. The list is built on the first call and kept for the rest of the run,
// so the reference stays valid.
const std::vector<std::string>& TestSampleLines() {
    static const std::vector<std::string> lines{
        "English: Shoot the birds, then tap to continue!",
        "Polski: Zażółć gęślą jaźń",
        "Deutsch: Größe Übung, schöne Grüße",
        "日本語: ゲームする・スコア",
        "中文: 开始游戏，最高分",
    };
    return lines;
}

// Only hands over the builder under the name "Test"; nothing of the scene is created by this call
// itself.
void RegisterTestScene(engine::Engine& e) {
    e.RegisterScene("Test", BuildTestScene);
}
