#pragma once
// What every menu scene is built from: the camera, the managers kept across
// scenes, the curtain, the keyboard focus, the still landscape behind the
// menus and the round icon buttons.
#include <functional>
#include <string>

#include "content/sounds.h"
#include "content/ui_builder.h"
#include "engine/engine.h"

class LoadingScene;
class TurnScreenCard;
class MusicManager;
class UIFocus;

namespace content {

engine::Camera* MenuCamera(engine::Engine& e, engine::Vec3 position = {0, 0, -10});
// The music player with its tracks; in a later scene the copy removes itself
// and the first one plays on.
MusicManager* AddMusicManager(engine::Engine& e);
// The ad managers kept across scenes (the house ads join them here).
void AddAdManagers(engine::Engine& e);
// The curtain on a canvas of its own above every other: it covers the screen
// at any window shape, rests off the right edge and leaves by the left one.
LoadingScene* AddCurtain(engine::Engine& e, engine::Camera* cam);
// The "turn your screen" card over a window narrower than 5:4 (AddCurtain
// adds it to every scene).
TurnScreenCard* AddTurnScreenCard(engine::Engine& e, engine::Camera* cam);
// A sound of the bank, which the source gets once the sounds are made.
engine::AudioSource* AddSound(engine::Engine& e, const std::string& name,
                              engine::AudioClip content::SoundBank::*clip);
// Keyboard use of the buttons under root; the focus mark is made here.
UIFocus* AddKeyboard(engine::Object* root, LoadingScene* loading);
// The play's landscape, still, from x = fromX to toX.
void Landscape(engine::Engine& e, float fromX, float toX);
// The first sorting layer in front of all of Landscape's.
constexpr int kFrontOfLandscape = 11;
// A round button with an icon (none when icon is empty), the child "<name> Icon".
engine::Button* IconButton(engine::Object* parent, const std::string& name, ui::Anchors a,
                           engine::Vec2 pos, float size, const std::string& icon,
                           std::function<void()> onClick);
// A dark veil over the landscape so that menu text reads well.
engine::Image* Veil(engine::Object* canvas, float alpha = 0.25f);

}  // namespace content
