#pragma once
// The client of the online scores service: registers the player, renames
// them, uploads finished plays and fetches ranked lists.
//
// Each operation is one form POST awaited by a routine on the main thread; a
// routine ends with its component, so a reply that arrives after its scene is
// gone reaches nobody. Registration is the exception: it runs on an object kept
// across scenes, so its reply is never lost and two scenes starting quickly
// share one request instead of creating two users. Plays go up through the
// outbox (scores/Outbox.h), which keeps them until the service has them.
#include <cstdint>
#include <functional>
#include <string>

#include "engine/engine.h"
#include "scores/WS_Score.h"

enum class ResultStatuses { SUCCESS = 0, ERROR = 1 };

// scores is null when the request failed.
using GlobalScoresEventHandler =
    std::function<void(ResultStatuses status, const WS_Content* scores)>;

class WebServices : public engine::Behaviour<WebServices> {
  public:
    static constexpr const char* kServicePath = "/Services/Score.asmx/";
    static constexpr const char* kDefaultAddress = "http://127.0.0.1:8787";
    static constexpr const char* kDefaultGameKey = "4D586409-2F3E-4AC5-84B2-FC51831AD233";

    // Settings of the whole game, set once at start-up.
    static inline std::string SERVICE_URL = std::string(kDefaultAddress) + kServicePath;
    static inline std::string GAME_KEY = kDefaultGameKey;
    static constexpr const char* GAME_SYMBOL = "ZQ4";
    static constexpr int SCORE_VESRSION = 1;

    // Points SERVICE_URL at a service: `address` is scheme, host and an
    // optional port ("https://scores.example.org", "http://127.0.0.1:8787").
    // http is accepted only for this machine. False, with why, leaves it as it was.
    static bool SetServiceAddress(const std::string& address, std::string& error);
    // Whether SetServiceAddress would take it, with why not.
    static bool CheckServiceAddress(const std::string& address, std::string& error);

    // A number as the form carries it: up to 15 significant digits, "." as the
    // decimal separator whatever the locale, no decimals for whole numbers.
    static std::string FormNumber(double v);
    // The form of the keys the service issues: a GUID, 8-4-4-4-12 hex digits.
    static bool IsUserKey(const std::string& key);

    // Holds only the handler of the newest list request.
    GlobalScoresEventHandler GlobalScreEvent;
    // Why the last list request that failed did: no answer at all, or an
    // answer (an error status, a reply that is not a list) that could not be read.
    enum class ListFailure { NoAnswer, Unreadable };
    ListFailure lastListFailure = ListFailure::NoAnswer;

    void Start() override;
    void CreateUser();
    void ChangeUserNick();
    void AddScore(double value1, double value2, double value3, const std::string& difficult,
                  const std::string& gameMode, const std::string& group1, const std::string& group2,
                  const std::string& group3);
    void GetGlobalScores(GlobalScoresEventHandler ret, int top, const std::string& language,
                         const std::string& difficult, const std::string& gameMode,
                         const std::string& group1, const std::string& group2,
                         const std::string& group3, int lastDays, int sortVal1, int sortVal2,
                         int sortVal3);

  private:
    engine::Routine Send(std::string operation, engine::FormFields form);
    engine::Routine ListRoutine(uint64_t seq, engine::FormFields form);

    // Numbers the list requests; only the reply to the newest one is handed on.
    uint64_t listSeq_ = 0;
};
