/*
 * Records finished plays and fills the on-screen score list from one of two sources. AddScore
 * passes the play to the service object when there is one, then appends it to the local book
 * through a locked update. LoadScoreData resets the notices and rows, then either reads, filters
 * and sorts the local book at once or asks the service, whose answer arrives later in SetScores.
 * Both ways build their rows in UpdateList, which only adds and so relies on that reset.
 */
#include "scores/ScoresManager.h"

#include <algorithm>

#include "model/GamePrefs.h"
#include "scores/ScoreBook.h"

namespace {

void Show(const engine::Ref<engine::Label>& l, bool on) {
    if (l) l->gameObject().SetActive(on);
}

void Sort(std::vector<WS_Score>& s, GameMode mode) {
    // In the hundred-birds mode the time is the result: the fastest play is the best.
    if (mode == GameMode::BBIRDS_100) {
        // Score only breaks a tie in time here: 30 s with 80 points ranks above 35 s with 100.
        std::stable_sort(s.begin(), s.end(), [](const WS_Score& a, const WS_Score& b) {
            if (a.value2 != b.value2) return a.value2 < b.value2;
            if (a.value1 != b.value1) return a.value1 > b.value1;
            return a.value3 > b.value3;
        });
        return;
    }
    // Higher score first, then shorter time, then higher wave: 500 in 40 s precedes 500 in 60 s.
    // The sort is stable, so full ties keep the book's order.
    std::stable_sort(s.begin(), s.end(), [](const WS_Score& a, const WS_Score& b) {
        if (a.value1 != b.value1) return a.value1 > b.value1;
        if (a.value2 != b.value2) return a.value2 < b.value2;
        return a.value3 > b.value3;
    });
}

// Records from outside may hold any number: truncated toward zero, and held
// within what an int can show.
int Truncate(double v) {
    // Only NaN differs from itself. Converting it or an out-of-range double to int is undefined,
    // so these tests must come before the cast: 12.9 gives 12, 1e12 gives 2147483647.
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int>(v);
}

// Callers index exactly three entries and send them, in this order, as sortVal1 to sortVal3.
std::vector<int> SortKeys(GameMode mode) {
    // In the hundred-birds mode the time is the result: shorter is better.
    if (mode == GameMode::BBIRDS_100) return {2, -1, 3};
    return {1, 2, 3};
}

}  // namespace

void ScoresManager::Start() {
    EnsurePath();
}

void ScoresManager::EnsurePath() {
    // A path that is already set is kept. AddScore and LoadLocalScores call this too, so neither
    // depends on Start having run.
    if (!filePath.empty()) return;
    engine::IFiles& files = engine().files();
    filePath = files.Join(files.DataPath(), "Scores.json");
}

void ScoresManager::AddScore(double score, double time, double wave, GameMode mode,
                             DifficultMode diff) {
    // The service first: whatever state the book is in, the play is uploaded.
    if (ws) ws->AddScore(score, time, wave, NameOf(diff), NameOf(mode), "", "", "");
    EnsurePath();

    engine::Engine& e = engine();
    WS_Score play;
    play.createdDate = e.clock().Now().ticks();
    play.language = e.device().SystemLanguage();
    play.value1 = score;
    play.value2 = time;
    play.value3 = wave;
    play.difficult = NameOf(diff);
    play.gameMode = NameOf(mode);
    play.userNick = GamePrefs::GetNickName();
    play.myScore = false;

    std::string damage;
    size_t carried = 0;
    // Runs inside UpdateText on the book's current text. Append reports through damage whether
    // that text was a usable book, which decides between a plain write and setting the old file
    // aside first. Both results are captured by reference because the log below needs them.
    auto change = [&](const std::optional<std::string>& current) {
        std::string text = score_book::Append(current, play, damage, &carried);
        return damage.empty() ? engine::FileChange::Write(std::move(text))
                              : engine::FileChange::SetAsideAndWrite(std::move(text));
    };
    std::string error, aside;
    if (!e.files().UpdateText(filePath, change, error, &aside)) {
        engine::Log::Error("ScoresManager: could not store the play in " + filePath + ": " + error);
        return;
    }
    if (!damage.empty())
        engine::Log::Error("ScoresManager: " + filePath + " is not a score book (" + damage +
                           "); kept as " + aside + ", a new book starts with the " +
                           std::to_string(carried) + " plays that still read and this one");
}

// Asks for one entry from the last 7 days. WebServices holds a single list handler, so a later
// GetGlobalScores call, such as the one in LoadScoreData, replaces this one and its reply is
// dropped.
void ScoresManager::LoadBestScore(GlobalScoresEventHandler ret) {
    // The week's best of the mode that was played: a stored mode outside the
    // four plays (and uploads) as WAVES.
    const GameMode mode = PlayableMode(GamePrefs::GetGameMode());
    const std::vector<int> keys = SortKeys(mode);
    if (!ws) return;
    ws->GetGlobalScores(std::move(ret), 1, "", NameOf(GamePrefs::GetDiffcult()), NameOf(mode), "",
                        "", "", 7, keys[0], keys[1], keys[2]);
}

void ScoresManager::LoadScoreData() {
    Show(loadingLab, true);
    Show(offlineLab, false);
    Show(emptyLab, false);
    Show(unreadableLab, false);
    // Must be hidden before LoadLocalScores, which reads this label's active state to tell whether
    // the book was damaged.
    Show(damagedLab, false);
    if (headings) headings->SetHeadings(gameMode);
    for (auto& row : scoreItems)
        if (row) engine().Destroy(&row->gameObject());
    scoreItems = {};
    if (listType == ScoreListType::MY) {
        LoadLocalScores();
        return;
    }
    if (!ws) return;
    const std::vector<int> keys = SortKeys(gameMode);
    // The reply comes in a later frame, when this object may be gone, so the callback holds a Ref
    // and tests it instead of using a bare this.
    engine::Ref<ScoresManager> self(this);
    // The numeric value of listType is sent as lastDays, so changing the enumerators' values
    // changes the period requested.
    ws->GetGlobalScores(
        [self](ResultStatuses status, const WS_Content* scores) {
            if (self) self->SetScores(status, scores);
        },
        100, "", NameOf(difficult), NameOf(gameMode), "", "", "", static_cast<int>(listType),
        keys[0], keys[1], keys[2]);
}

void ScoresManager::LoadLocalScores() {
    EnsurePath();
    const std::string diffName = NameOf(difficult);
    const std::string modeName = NameOf(gameMode);
    engine::IFiles& files = engine().files();

    WS_Content book;
    std::optional<std::string> text = files.ReadText(filePath);
    // No text and no file means a first run; no text although the file exists means a failed read,
    // and then the file is left untouched.
    if (!text && !files.Exists(filePath)) {
        // Made at once, under the book's lock, unless a play got there first.
        std::string error;
        auto create = [](const std::optional<std::string>& current) {
            return current ? engine::FileChange::Keep()
                           : engine::FileChange::Write(records::Dump(WS_Content{}));
        };
        if (!files.UpdateText(filePath, create, error))
            engine::Log::Error("ScoresManager: could not create " + filePath + ": " + error);
    } else if (!text) {
        engine::Log::Error("ScoresManager: cannot read " + filePath + "; the list stays empty");
        return;
    } else {
        std::string why;
        std::optional<WS_Content> parsed = score_book::Read(*text, why);
        if (parsed) {
            book = std::move(*parsed);
        } else {
            // The plays that still read are shown, and the player told the
            // book is damaged; the next play carries them into a new book.
            book = score_book::ReadableRecords(*text);
            engine::Log::Error("ScoresManager: " + filePath + " is not a score book (" + why +
                               "); showing the " + std::to_string(book.scores.size()) +
                               " plays that still read");
            Show(damagedLab, true);
        }
    }

    WS_Content kept;
    // Mode and difficulty are compared as the names AddScore stored, so a change in what NameOf
    // returns would hide older plays.
    for (WS_Score& s : book.scores)
        if (s.gameMode == modeName && s.difficult == diffName) kept.scores.push_back(std::move(s));
    Sort(kept.scores, gameMode);
    Show(loadingLab, false);
    // The label doubles as the damage flag: with no damagedLab set, an empty result shows emptyLab
    // even for a damaged book.
    const bool damaged = damagedLab && damagedLab->gameObject().activeSelf();
    Show(emptyLab, kept.scores.empty() && !damaged);
    UpdateList(kept);
}

void ScoresManager::SetScores(ResultStatuses status, const WS_Content* scores) {
    Show(loadingLab, false);
    const bool failed = status == ResultStatuses::ERROR;
    // An answer that could not be read is not being offline; without its own
    // notice it is told as offline, as before.
    const bool unreadable = failed && unreadableLab && ws &&
                            ws->lastListFailure == WebServices::ListFailure::Unreadable;
    Show(offlineLab, failed && !unreadable);
    Show(unreadableLab, unreadable);
    Show(emptyLab, !failed && scores && scores->scores.empty());
    if (scores) UpdateList(*scores);
}

void ScoresManager::UpdateList(const WS_Content& c) {
    if (!content || !scoreRowTemplate) return;
    engine::Object& box = content->gameObject();
    box.setLocalPosition({0, 0, 0});
    // The height follows the row count: 3 rows make 150 units.
    content->sizeDelta = {0, kRowPitch * float(c.scores.size())};
    scoreItems.reserve(c.scores.size());
    int no = 1;
    for (const WS_Score& s : c.scores) {
        engine::Object* row = engine().Clone(scoreRowTemplate->gameObject(), {0, 0, 0}, 0);
        row->SetParent(&box, false);
        // Rows are placed by their middle, half a pitch below the top: the first at -25, the
        // second at -75.
        row->setLocalPosition({0, -kRowPitch * 0.5f - kRowPitch * float(no - 1), 0});
        if (auto* rt = row->GetComponent<engine::RectTransform>())
            rt->setOffsetMax({0, rt->offsetMax().y});
        row->setLocalScale({1, 1, 1});
        auto* r = row->GetComponent<ScoreRow>();
        scoreItems.emplace_back(r);
        // The row takes wave before time, so value3 is passed ahead of value2.
        r->SetScoreValues(no, Truncate(s.value1), Truncate(s.value3), static_cast<float>(s.value2),
                          s.userNick, s.language, s.myScore, gameMode);
        ++no;
    }
}
