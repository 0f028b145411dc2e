#include "content/score_list.h"

#include "scores/ScoresManager.h"

namespace content {
namespace {

using engine::Color;
using engine::TextAnchor;
using engine::Vec2;

ui::Anchors TopStretch() {
    return {{0, 1}, {1, 1}, {0.5f, 1}};
}

// One column of the row: anchored to the row's left edge, vertically centred.
engine::Label* Column(engine::Object* row, const char* name, float x, float width, TextAnchor align,
                      const ScoreListLayout& l) {
    engine::Label* lab = ui::Label(row, name, {{0, 0.5f}, {0, 0.5f}, {0, 0.5f}}, {x, 0},
                                   {width, ScoresManager::kRowPitch}, l.fontSize, align, l.text);
    lab->wrap = false;
    ui::AddShadow(lab, 2);
    return lab;
}

constexpr float kHeadingsHeight = 40;

// The six columns of a row (the template's or the headings'): rank, flag,
// nickname, score, time, wave; the nickname takes what is left.
ScoreRow* AddColumns(engine::Object* t, const ScoreListLayout& l) {
    auto* row = t->AddComponent<ScoreRow>();
    const float w = l.size.x;
    const float fixed = 56 + 58 + 120 + 120 + 60 + 30;
    const float nickW = std::max(120.f, w - fixed);
    float x = 8;
    row->noLab = Column(t, "No", x, 48, TextAnchor::MiddleRight, l);
    x += 56;
    row->flagImg = ui::Image(t, "Flag", {{0, 0.5f}, {0, 0.5f}, {0, 0.5f}}, {x, 0}, {48, 32}, "");
    row->flagImg->preserveAspect = true;
    x += 58;
    row->nickLab = Column(t, "Nick", x, nickW, TextAnchor::MiddleLeft, l);
    row->nickLab->wrap = false;
    row->nickLab->ellipsis = true;  // a 32-character nick must not run under the score
    x += nickW + 6;
    row->scoreLab = Column(t, "Score", x, 112, TextAnchor::MiddleRight, l);
    x += 120;
    row->timeLab = Column(t, "Time", x, 112, TextAnchor::MiddleRight, l);
    x += 120;
    row->waveLab = Column(t, "Wave", x, 52, TextAnchor::MiddleRight, l);
    return row;
}

}  // namespace

engine::Object* BuildScoreList(engine::Object* parent, ScoresManager& scores,
                               const ScoreListLayout& l) {
    engine::Engine& e = parent->engine();
    engine::Object* view = ui::Rect(parent, "ScoreList", l.anchors, l.position, l.size);
    auto* bg = view->AddComponent<engine::Image>();
    bg->color = Color(0, 0, 0, 0.25f);
    bg->raycastTarget = true;
    // The list puts its content back at local (0, 0) to scroll to the top: the
    // viewport's pivot is its top centre, where the content's pivot sits.
    engine::Object* viewport = ui::Rect(view, "Viewport", {{0, 0}, {1, 1}, {0.5f, 1}},
                                        {0, -kHeadingsHeight}, {0, -kHeadingsHeight});
    auto* scroll = viewport->AddComponent<engine::ScrollRect>();
    engine::Object* content = ui::Rect(viewport, "Content", TopStretch(), {}, {0, 0});
    scroll->content = content->GetComponent<engine::RectTransform>();

    engine::Object* t = e.CreateTemplate("ScoreRow");
    auto* rt = t->AddComponent<engine::RectTransform>();
    rt->anchorMin = {0, 1};
    rt->anchorMax = {1, 1};
    rt->pivot = {0.5f, 0.5f};
    rt->sizeDelta = {0, ScoresManager::kRowPitch - 4};
    t->AddComponent<engine::Image>()->color = l.rowTint;
    ScoreRow* row = AddColumns(t, l);
    const float w = l.size.x;

    // The column headings sit over the rows, outside the scrolled part.
    ScoreListLayout headLayout = l;
    headLayout.fontSize = std::max(12, l.fontSize - 6);
    headLayout.text = Color::Hex(0xffd34d);
    engine::Object* head = ui::Rect(view, "Headings", TopStretch(), {0, 0}, {0, kHeadingsHeight});
    ScoreRow* headings = AddColumns(head, headLayout);
    headings->flagImg->gameObject().SetActive(false);
    // A heading in a narrow column shrinks, then cuts, rather than running
    // into its neighbour's.
    for (engine::Ref<engine::Label>* lab :
         {&headings->noLab, &headings->scoreLab, &headings->timeLab, &headings->waveLab})
        (*lab)->ellipsis = true;

    engine::Label* loading = ui::Caption(view, "Loading", "LOADING", ui::Center(), {}, {w, 60}, 30);
    engine::Label* offline =
        ui::Caption(view, "Offline", "YOU_ARE_OFFLINE", ui::Center(), {}, {w, 60}, 30,
                    TextAnchor::MiddleCenter, Color::Hex(0xffb199));
    engine::Label* empty =
        ui::Caption(view, "NoPlays", "SCORES_NO_PLAYS", ui::Center(), {}, {w, 60}, 30);
    engine::Label* unreadable =
        ui::Caption(view, "Unreadable", "SCORES_SERVICE_UNREADABLE", ui::Center(), {}, {w, 100}, 30,
                    TextAnchor::MiddleCenter, Color::Hex(0xffb199));
    // At the foot, so that the plays that still read stay in view above it.
    engine::Label* damaged =
        ui::Caption(view, "BookDamaged", "SCORES_BOOK_UNREADABLE", ui::At(0.5f, 0), {0, 8}, {w, 72},
                    24, TextAnchor::MiddleCenter, Color::Hex(0xffb199));
    for (engine::Label* notice : {loading, offline, empty, unreadable, damaged})
        notice->gameObject().SetActive(false);

    scores.content = content->GetComponent<engine::RectTransform>();
    scores.scoreRowTemplate = row;
    scores.loadingLab = loading;
    scores.offlineLab = offline;
    scores.emptyLab = empty;
    scores.unreadableLab = unreadable;
    scores.damagedLab = damaged;
    scores.headings = headings;
    return view;
}

}  // namespace content
