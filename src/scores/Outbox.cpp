#include "scores/Outbox.h"

#include <algorithm>

#include "engine/guid.h"
#include "model/GamePrefs.h"
#include "scores/ServiceReply.h"
#include "scores/WS_Score.h"
#include "scores/WebServices.h"

namespace outbox {
namespace {

using records::Json;

template <class T>
bool Take(const Json& j, const char* key, T& out) {
    auto it = j.find(key);
    if (it == j.end()) return false;
    if constexpr (std::is_same_v<T, std::string>) {
        if (!it->is_string()) return false;
        out = it->template get<std::string>();
    } else if constexpr (std::is_same_v<T, int64_t>) {
        if (!it->is_number_integer()) return false;
        out = it->template get<int64_t>();
    } else {
        if (!it->is_number()) return false;
        out = it->template get<double>();
    }
    return true;
}

std::optional<Play> PlayFromJson(const Json& j) {
    if (!j.is_object()) return std::nullopt;
    Play p;
    // The id and the numbers are what a play is; the texts may be empty.
    if (!Take(j, "playId", p.playId) || !engine::IsGuid(p.playId, true)) return std::nullopt;
    if (!Take(j, "playedAt", p.playedAt) || !Take(j, "value1", p.value1) ||
        !Take(j, "value2", p.value2) || !Take(j, "value3", p.value3))
        return std::nullopt;
    Take(j, "difficult", p.difficult);
    Take(j, "gameMode", p.gameMode);
    Take(j, "group1", p.group1);
    Take(j, "group2", p.group2);
    Take(j, "group3", p.group3);
    return p;
}

Json ToJson(const Play& p) {
    Json j = Json::object();
    j["playId"] = p.playId;
    j["playedAt"] = p.playedAt;
    j["value1"] = p.value1;
    j["value2"] = p.value2;
    j["value3"] = p.value3;
    j["difficult"] = p.difficult;
    j["gameMode"] = p.gameMode;
    j["group1"] = p.group1;
    j["group2"] = p.group2;
    j["group3"] = p.group3;
    return j;
}

// Edits the waiting plays under the file's lock; a damaged file is kept
// aside and a new one begun with what the edit leaves.
using Edit = std::function<bool(std::vector<Play>&)>;  // false: nothing changed

bool EditFile(engine::Engine& e, const std::string& path, const Edit& edit) {
    std::string damage;
    size_t dropped = 0;
    auto change = [&](const std::optional<std::string>& current) {
        std::vector<Play> plays;
        damage.clear();
        dropped = 0;
        if (current) {
            if (auto parsed = Parse(*current, damage, &dropped)) plays = std::move(*parsed);
        }
        const bool changed = edit(plays);
        if (!damage.empty()) return engine::FileChange::SetAsideAndWrite(Dump(plays));
        if (!changed && dropped == 0) return engine::FileChange::Keep();
        return engine::FileChange::Write(Dump(plays));
    };
    std::string error, aside;
    if (!e.files().UpdateText(path, change, error, &aside)) {
        engine::Log::Error("Outbox: could not update " + path + ": " + error);
        return false;
    }
    if (!damage.empty())
        engine::Log::Error("Outbox: " + path + " is damaged (" + damage + "); kept as " + aside);
    if (dropped > 0)
        engine::Log::Error("Outbox: left out " + std::to_string(dropped) + " entr" +
                           (dropped == 1 ? "y" : "ies") + " of " + path + " that are not plays");
    return true;
}

// What a reply says about the play it answers.
enum class Fate { Accepted, Wait, Refused };

Fate FateOf(const engine::HttpResult& r) {
    if (r.ok) return Fate::Accepted;
    // No answer, too many requests or a failing service: the play is fine, the
    // moment is not. A key the service does not know (401, 403) is the
    // account's trouble, not the play's: the plays wait rather than go.
    // Any other refusal is of the play itself and would be repeated for ever.
    if (r.status == 0 || r.status == 401 || r.status == 403 || r.status == 408 || r.status == 429 ||
        r.status >= 500)
        return Fate::Wait;
    return Fate::Refused;
}

}  // namespace

// Kept out of the routine: GCC 12 misjudges string building inside coroutines.
engine::FormFields FormOf(const Play& p, const std::string& userKey) {
    return {
        {"gameKey", WebServices::GAME_KEY},
        {"version", std::to_string(WebServices::SCORE_VESRSION)},
        {"value1", WebServices::FormNumber(p.value1)},
        {"value2", WebServices::FormNumber(p.value2)},
        {"value3", WebServices::FormNumber(p.value3)},
        {"difficult", p.difficult},
        {"gameMode", p.gameMode},
        {"userKey", userKey},
        {"group1", p.group1},
        {"group2", p.group2},
        {"group3", p.group3},
        {"playId", p.playId},
        {"playedAt", std::to_string(p.playedAt)},
    };
}

namespace {

std::string AddScoreUrl() {
    return WebServices::SERVICE_URL + "AddScore";
}

void LogWait(const engine::HttpResult& r, size_t waiting) {
    std::string why = r.error.empty() ? "HTTP " + std::to_string(r.status) : r.error;
    if (r.status == 401 || r.status == 403) {
        engine::Log::Error("Outbox: the service does not take this player's key (" + why + "); " +
                           std::to_string(waiting) + " plays wait");
        return;
    }
    engine::Log::Debug("Outbox: the service did not take a play (" + why + "); " +
                       std::to_string(waiting) + " wait for the next try");
}

void LogRefused(const engine::HttpResult& r, const std::string& playId) {
    std::string why = "HTTP " + std::to_string(r.status);
    if (std::string reason = service_reply::ReasonOf(r.text); !reason.empty())
        why += " (" + reason + ")";
    engine::Log::Error("Outbox: the service refused play " + playId + ": " + why +
                       "; it stays in the local book only");
}

}  // namespace

std::optional<std::vector<Play>> Parse(const std::string& text, std::string& why, size_t* dropped) {
    const Json doc = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (doc.is_discarded()) {
        why = text.empty() ? "it is empty" : "it is not well-formed JSON";
        return std::nullopt;
    }
    if (!doc.is_object()) {
        why = "the document is not a JSON object";
        return std::nullopt;
    }
    std::vector<Play> plays;
    auto it = doc.find("plays");
    if (it == doc.end()) return plays;
    if (!it->is_array()) {
        why = "\"plays\" is not an array";
        return std::nullopt;
    }
    size_t bad = 0;
    for (const Json& j : *it) {
        if (auto p = PlayFromJson(j))
            plays.push_back(std::move(*p));
        else
            ++bad;
    }
    if (dropped) *dropped = bad;
    return plays;
}

std::string Dump(const std::vector<Play>& plays) {
    Json list = Json::array();
    for (const Play& p : plays) list.push_back(ToJson(p));
    Json doc = Json::object();
    doc["plays"] = std::move(list);
    return records::Dump(doc);
}

PlayOutbox& PlayOutbox::Of(engine::Engine& e) {
    if (auto* o = e.FindComponent<PlayOutbox>(kObjectName)) return *o;
    engine::Object* obj = e.CreateObject(kObjectName);
    e.DontDestroyOnLoad(obj);
    return *obj->AddComponent<PlayOutbox>();
}

std::string PlayOutbox::Path() {
    engine::IFiles& f = engine().files();
    return f.Join(f.DataPath(), kFileName);
}

bool PlayOutbox::Add(const Play& play) {
    size_t over = 0;
    const bool ok = EditFile(engine(), Path(), [&](std::vector<Play>& plays) {
        plays.push_back(play);
        if (plays.size() > kMaxPlays) {
            over = plays.size() - kMaxPlays;
            plays.erase(plays.begin(), plays.begin() + static_cast<std::ptrdiff_t>(over));
        }
        return true;
    });
    if (over > 0)
        engine::Log::Error("Outbox: more than " + std::to_string(kMaxPlays) +
                           " plays wait to go up; the oldest " + std::to_string(over) +
                           " stay in the local book only");
    return ok;
}

std::vector<Play> PlayOutbox::Waiting() {
    std::optional<std::string> text = engine().files().ReadText(Path());
    if (!text) return {};
    std::string why;
    return Parse(*text, why).value_or(std::vector<Play>{});
}

bool PlayOutbox::Remove(const std::string& playId) {
    return EditFile(engine(), Path(), [&](std::vector<Play>& plays) {
        const auto before = plays.size();
        std::erase_if(plays, [&](const Play& p) { return p.playId == playId; });
        return plays.size() != before;
    });
}

void PlayOutbox::Update() {
    if (retryIn_ <= 0 || sending_) return;
    // Real seconds: a paused play is no reason to wait longer.
    retryIn_ -= unscaledDeltaTime();
    if (retryIn_ > 0) return;
    retryIn_ = 0;
    Flush();
}

void PlayOutbox::RetryLater() {
    retryStep_ = retryStep_ <= 0 ? kFirstRetrySeconds : std::min(retryStep_ * 2, kLastRetrySeconds);
    retryIn_ = retryStep_;
}

void PlayOutbox::Flush() {
    if (sending_) {
        again_ = true;
        return;
    }
    retryIn_ = 0;
    if (GamePrefs::GetUserKey().empty()) return;
    // One sender for the folder: two copies sending the same play at once
    // would only have the service drop the second.
    std::shared_ptr<void> claim = engine().prefs().TryClaim("outbox");
    if (!claim) {
        engine::Log::Debug("Outbox: another copy of the game is sending");
        // It may end before its sends do.
        RetryLater();
        return;
    }
    if (Waiting().empty()) {
        retryStep_ = 0;
        return;
    }
    sending_ = true;
    StartCoroutine(Send(std::move(claim)));
}

engine::Routine PlayOutbox::Send(std::shared_ptr<void> claim) {
    (void)claim;  // held until the last reply is in
    const std::string url = AddScoreUrl();
    for (;;) {
        // Read again each time: another copy may have added plays meanwhile.
        const std::vector<Play> waiting = Waiting();
        const std::string userKey = GamePrefs::GetUserKey();
        if (waiting.empty() || userKey.empty()) break;
        const Play play = waiting.front();
        engine::HttpResult r = co_await engine().http().PostForm(url, FormOf(play, userKey));
        const Fate fate = FateOf(r);
        if (fate == Fate::Wait) {
            LogWait(r, waiting.size());
            // A key the service does not know stays unknown until the
            // player registers again; anything else may pass.
            if (r.status != 401 && r.status != 403) RetryLater();
            break;
        }
        retryStep_ = 0;
        if (fate == Fate::Refused) LogRefused(r, play.playId);
        // A play that cannot be taken off the list would be sent again and
        // again: stop, and let a later start try.
        if (!Remove(play.playId)) break;
    }
    sending_ = false;
    if (again_) {
        again_ = false;
        Flush();
    }
}

}  // namespace outbox
