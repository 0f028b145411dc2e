#pragma once
// The ad managers' designer values and the house-ad panel, shared by the
// scenes that hold them.
#include <string>
#include <vector>

#include "engine/engine.h"

namespace content {

// One of the maker's own campaigns: its picture, its link and its words.
struct HouseCampaign {
    std::string sprite;
    std::string link;
    std::string captionKey;  // translation key
};
const std::vector<HouseCampaign>& HouseCampaigns();

// The three single-instance ad managers; in a later scene the copies remove themselves.
void AddAdManagers(engine::Engine& e);

// The "AdPanel" over the whole canvas, hidden (scale 0) until a manager shows it.
engine::Object* AddAdPanel(engine::Object* canvas);

// The control that opens the house-ad panel ("More from us").
engine::Button* AddMoreFromUsButton(engine::Object* parent, const std::string& name,
                                    engine::Vec2 anchor, engine::Vec2 pos,
                                    engine::Vec2 size = {300, 76});

}  // namespace content
