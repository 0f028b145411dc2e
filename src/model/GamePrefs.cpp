#include "model/GamePrefs.h"

#include <cmath>
#include <string>

#include "engine/engine.h"

namespace {
engine::Engine& E() {
    return *engine::Engine::Current();
}
engine::IPrefs& Store() {
    return E().prefs();
}

// Switches are tri-state on disk: only -1 means off.
bool ReadSwitch(const std::string& key) {
    return Store().GetInt(key) != -1;
}
void WriteSwitch(const std::string& key, bool on) {
    Store().SetInt(key, on ? 1 : -1);
}
}  // namespace

std::string GamePrefs::GetLanguage() {
    std::string lang = Store().GetString(LANGUAGE_PREFS);
    if (!lang.empty()) return lang;
    std::string system = E().device().SystemLanguage();
    lang = system == "German" ? "DE" : system == "Polish" ? "PL" : "EN";
    SetLanguage(lang);
    return lang;
}

void GamePrefs::SetLanguage(const std::string& lang) {
    Store().SetString(LANGUAGE_PREFS, lang);
}

DifficultMode GamePrefs::GetDiffcult() {
    int v = Store().GetInt(DIFFICULT_MODE_PREFS);
    return v == 1 ? DifficultMode::NORMAL : v == 2 ? DifficultMode::HARD : DifficultMode::EASY;
}

void GamePrefs::SetDiffcult(DifficultMode d) {
    int v = static_cast<int>(d);
    Store().SetInt(DIFFICULT_MODE_PREFS, v == 2 ? 2 : v == 1 ? 1 : 0);
}

bool GamePrefs::CanPlayMusic() {
    return ReadSwitch(MUSIC_PREFS);
}
void GamePrefs::SetCanPlayMusic(bool can) {
    WriteSwitch(MUSIC_PREFS, can);
}
bool GamePrefs::CanPlaySounds() {
    return ReadSwitch(SOUNDS_PREFS);
}
void GamePrefs::SetCanPlaySounds(bool can) {
    WriteSwitch(SOUNDS_PREFS, can);
}
bool GamePrefs::CanRunVibrations() {
    return ReadSwitch(VIBRATIONS_PREFS);
}
void GamePrefs::SetCanRunVibrations(bool can) {
    WriteSwitch(VIBRATIONS_PREFS, can);
}

void GamePrefs::SetGameMode(GameMode gm) {
    Store().SetInt(GAME_MODE_PREFS, static_cast<int>(gm));
}
GameMode GamePrefs::GetGameMode() {
    return static_cast<GameMode>(Store().GetInt(GAME_MODE_PREFS));
}

int GamePrefs::GetAllKills() {
    return Store().GetInt(ALL_KILLS_PREFS);
}
// Added to the total as stored now, not as this copy last read it: copies of
// the game sharing the data folder each keep their own additions.
void GamePrefs::AddKills(int add) {
    Store().UpdateInt(ALL_KILLS_PREFS, [add](int now) { return now + add; });
}
void GamePrefs::ResetKills() {
    Store().SetInt(ALL_KILLS_PREFS, 0);
}

ScreenSize GamePrefs::GetScreenSize() {
    return static_cast<ScreenSize>(Store().GetInt(SCREEN_SIZE_PREFS));
}
void GamePrefs::SetScreenSize(ScreenSize d) {
    Store().SetInt(SCREEN_SIZE_PREFS, static_cast<int>(d));
}

void GamePrefs::SetNickName(const std::string& nick) {
    Store().SetString(NICK_NAME_PREFS, nick);
}
std::string GamePrefs::GetNickName() {
    return Store().GetString(NICK_NAME_PREFS);
}

// The birth date is stored, not the age, so the age grows with the calendar. It
// is kept in ISO 8601, which reads back the same whatever the culture.
void GamePrefs::SetUserAge(int age) {
    int year = E().clock().Now().year();
    engine::DateTime birth = engine::DateTime::FromParts(year - age, 6, 30);
    Store().SetString(AGE_PREFS, birth.ToIso());
}

engine::DateTime GamePrefs::GetUserAge() {
    if (auto d = engine::DateTime::ParseIso(Store().GetString(AGE_PREFS))) return *d;
    return E().clock().Now().AddYears(-12);
}

void GamePrefs::SetUserKey(const std::string& key) {
    Store().SetString(USER_KEY_PREFS, key);
}
std::string GamePrefs::GetUserKey() {
    return Store().GetString(USER_KEY_PREFS);
}

// A total that is not a finite count of seconds would swallow every play
// added to it: it reads as nothing played yet.
namespace {
float PlayTimeOf(float t) {
    if (std::isfinite(t) && t >= 0) return t;
    engine::Log::Error("GamePrefs: stored play time " + std::to_string(t) +
                       " is not a time; reading 0");
    return 0;
}
}  // namespace

float GamePrefs::GetAllGameTime() {
    return PlayTimeOf(Store().GetFloat(ALL_GAME_TIME_PREFS));
}

// As AddKills: the addition goes to the total as stored at that moment.
void GamePrefs::AddGameTime(float add) {
    if (!std::isfinite(add)) return;
    Store().UpdateFloat(ALL_GAME_TIME_PREFS, [add](float now) { return PlayTimeOf(now) + add; });
}

bool GamePrefs::CanShowMirvoAdInMenu() {
    return ReadSwitch(CAN_SHOW_MIRVO_AD_IN_MENU_PREFS);
}
void GamePrefs::SetCanShowMirvoAdInMenu(bool can) {
    WriteSwitch(CAN_SHOW_MIRVO_AD_IN_MENU_PREFS, can);
}
