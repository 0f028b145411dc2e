#pragma once
// The score book and the score lists.
//
// The book is "Scores.json" in the persistent data folder: every play finished
// on this device, oldest first, as the JSON form of a WS_Content. Each append
// reads, extends and replaces the file under a lock, so copies of the game
// sharing the folder never lose each other's plays; a book that cannot be read
// as scores is kept aside and a new one begun, so one damaged file never
// swallows later plays.
//
// Lists (the local one from the book, the global ones from the service) are
// shown as ScoreRow clones under `content`, 50 layout units apart.
#include <string>
#include <vector>

#include "engine/engine.h"
#include "model/Dictionaries.h"
#include "scores/ScoreRow.h"
#include "scores/WebServices.h"

class ScoresManager : public engine::Behaviour<ScoresManager> {
  public:
    static constexpr float kRowPitch = 50;

    std::string filePath;
    engine::Ref<WebServices> ws;
    engine::Ref<engine::RectTransform> content;
    engine::Ref<ScoreRow> scoreRowTemplate;
    engine::Ref<engine::Label> loadingLab;  // may be absent
    engine::Ref<engine::Label> offlineLab;  // may be absent
    // Also optional: what an empty list, a reply that could not be read and a
    // damaged book say, and the row of column headings.
    engine::Ref<engine::Label> emptyLab;
    engine::Ref<engine::Label> unreadableLab;
    engine::Ref<engine::Label> damagedLab;
    engine::Ref<ScoreRow> headings;
    std::vector<engine::Ref<ScoreRow>> scoreItems;
    DifficultMode difficult = DifficultMode::NONE;
    GameMode gameMode = GameMode::NONE;
    ScoreListType listType = ScoreListType::WEEK;

    void Start() override;
    void AddScore(double score, double time, double wave, GameMode gameMode,
                  DifficultMode difficult);
    void LoadBestScore(GlobalScoresEventHandler ret);
    void LoadScoreData();
    void LoadLocalScores();
    void SetScores(ResultStatuses status, const WS_Content* scores);
    void UpdateList(const WS_Content& c);

  private:
    void EnsurePath();
};
