/*
 * Gives the rest of the game static access to the stored settings through the current engine's
 * preference store, so an engine must exist before a call. On/off settings are written as 1 or -1
 * and read as on for anything but -1.
 */
#pragma once
// Every persistent player setting and total, read and written straight through
// the platform's preference store: nothing is cached, so the next read anywhere
// sees the last write.
#include <string>

#include "engine/clock.h"
#include "model/Dictionaries.h"

class GamePrefs {
  public:
    // The keys name values already on players' disks: changing one leaves the old value behind,
    // unread.
    static inline const std::string LANGUAGE_PREFS = "LANGUAGE_PREFS";
    static inline const std::string MUSIC_PREFS = "MUSIC_PREFS";
    static inline const std::string SOUNDS_PREFS = "SOUNDS_PREFS";
    static inline const std::string VIBRATIONS_PREFS = "VIBRATIONS_PREFS";
    static inline const std::string ALL_KILLS_PREFS = "ALL_KILLS_PREFS";
    static inline const std::string GAME_MODE_PREFS = "GAME_MODE_PREFS";
    static inline const std::string DIFFICULT_MODE_PREFS = "DIFFICULT_MODE_PREFS";
    static inline const std::string SCREEN_SIZE_PREFS = "SCREEN_SIZE_PREFS";
    static inline const std::string NICK_NAME_PREFS = "NICK_NAME_PREFS";
    static inline const std::string AGE_PREFS = "AGE_PREFS";
    static inline const std::string USER_KEY_PREFS = "USER_KEY_PREFS";
    static inline const std::string ALL_GAME_TIME_PREFS = "ALL_GAME_TIME_PREFS";
    static inline const std::string CAN_SHOW_MIRVO_AD_IN_MENU_PREFS =
        "CAN_SHOW_MIRVO_AD_IN_MENU_PREFS";

    // Can write as well as read: with an empty stored language it maps the system's, "Polish" to
    // PL for example, and saves the result, so a later change of system language is not followed.
    static std::string GetLanguage();
    static void SetLanguage(const std::string& lang);
    static DifficultMode GetDiffcult();
    static void SetDiffcult(DifficultMode d);
    static bool CanPlayMusic();
    static void SetCanPlayMusic(bool can);
    static bool CanPlaySounds();
    static void SetCanPlaySounds(bool can);
    static bool CanRunVibrations();
    static void SetCanRunVibrations(bool can);
    static void SetGameMode(GameMode gm);
    // Casts the stored integer without a range check; PlayableMode turns a value such as 9 into
    // WAVES.
    static GameMode GetGameMode();
    static int GetAllKills();
    static void AddKills(int add);
    static void ResetKills();
    static ScreenSize GetScreenSize();
    static void SetScreenSize(ScreenSize d);
    static void SetNickName(const std::string& nick);
    static std::string GetNickName();
    static void SetUserAge(int age);
    // Returns a birth date, not an age. Age 12 set in 2024 gives 30 June 2012; unreadable text
    // gives today minus 12 years, which is not saved.
    static engine::DateTime GetUserAge();
    static void SetUserKey(const std::string& key);
    static std::string GetUserKey();
    static float GetAllGameTime();
    static void AddGameTime(float add);
    static bool CanShowMirvoAdInMenu();
    static void SetCanShowMirvoAdInMenu(bool can);
};
