#pragma once
// A score list laid out for a scene: a scroll view whose content holds the
// rows, a row template with its six columns, and the loading and offline
// notices, all wired into the given ScoresManager. Any scene that shows
// scores builds its list here.
#include "content/ui_builder.h"

class ScoresManager;

namespace content {

struct ScoreListLayout {
    ui::Anchors anchors = ui::Stretch();
    engine::Vec2 position;
    engine::Vec2 size;  // of the scroll view, in layout units
    int fontSize = 22;
    engine::Color text = engine::Color::White();
    engine::Color rowTint{1, 1, 1, 0.06f};
};

// Returns the scroll view's object.
engine::Object* BuildScoreList(engine::Object* parent, ScoresManager& scores,
                               const ScoreListLayout& layout);

}  // namespace content
