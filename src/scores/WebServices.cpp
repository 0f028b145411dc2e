#include "scores/WebServices.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

#include "engine/guid.h"
#include "engine/number_text.h"
#include "model/GamePrefs.h"
#include "scores/Outbox.h"
#include "scores/ServiceReply.h"

namespace {

constexpr const char* kErrorPrefix = "GetGlobalScores Error: ";

std::string Url(const std::string& operation) {
    return WebServices::SERVICE_URL + operation;
}

// The error text of a failed request, with the service's own reason when it
// sent one in its reply form.
std::string ErrorText(const engine::HttpResult& r) {
    std::string text = r.error.empty() ? "HTTP " + std::to_string(r.status) : r.error;
    if (!r.text.empty())
        if (std::string reason = service_reply::ReasonOf(r.text); !reason.empty())
            text += " (" + reason + ")";
    return text;
}

// Kept out of the routines: GCC 12 misjudges string building inside coroutines.
void LogError(const std::string& why) {
    engine::Log::Error(kErrorPrefix + why);
}
void LogError(const engine::HttpResult& r) {
    LogError(ErrorText(r));
}

// The user key of a CreateUser reply, or nullopt with the reason logged.
std::optional<std::string> KeyFrom(const engine::HttpResult& r) {
    if (!r.ok) {
        LogError(r);
        return std::nullopt;
    }
    std::string why;
    std::optional<std::string> key = service_reply::ReadText(r.text, why);
    if (key && key->empty()) why = "the reply holds no user key";
    // Only the service's own key form is kept: anything else, however long,
    // would be stored and sent with every request. Its text is never logged.
    if (key && !key->empty() && !WebServices::IsUserKey(*key))
        why = "the reply is not a user key (" + std::to_string(key->size()) + " bytes)";
    if (!key || !WebServices::IsUserKey(*key)) {
        LogError("CreateUser: " + why + "; no key was stored");
        return std::nullopt;
    }
    return key;
}

// A refusal that sending the same nickname again would only repeat.
bool RefusesTheNick(const engine::HttpResult& r) {
    return !r.ok && r.status >= 400 && r.status < 500 && r.status != 408 && r.status != 429;
}

// Keeps the one registration of this run alive across scene loads.
class ServiceRegistration : public engine::Behaviour<ServiceRegistration> {
  public:
    static constexpr const char* kObjectName = "WebServicesRegistration";
    bool inFlight = false;
    // The nickname the service refused in this run: asking again with it
    // would fill the log at every scene start and register nobody.
    std::string refusedNick;

    void Register(engine::FormFields form, std::string nick, std::shared_ptr<void> claim) {
        inFlight = true;
        StartCoroutine(Run(std::move(form), std::move(nick), std::move(claim)));
    }

  private:
    // `claim` keeps other copies of the game on this data folder from
    // registering too until the reply is in and the key stored.
    engine::Routine Run(engine::FormFields form, std::string nick, std::shared_ptr<void> claim) {
        const std::string url = Url("CreateUser");
        engine::HttpResult r = co_await engine().http().PostForm(url, form);
        inFlight = false;
        if (RefusesTheNick(r)) refusedNick = nick;
        std::optional<std::string> key = KeyFrom(r);
        // Stored through the store's lock, which reads the file again first.
        if (key && GamePrefs::GetUserKey().empty()) GamePrefs::SetUserKey(*key);
        claim.reset();
        if (key) outbox::PlayOutbox::Of(engine()).Flush();
    }
};

ServiceRegistration* Registration(engine::Engine& e) {
    if (auto* r = e.FindComponent<ServiceRegistration>(ServiceRegistration::kObjectName)) return r;
    engine::Object* o = e.CreateObject(ServiceRegistration::kObjectName);
    e.DontDestroyOnLoad(o);
    return o->AddComponent<ServiceRegistration>();
}

}  // namespace

namespace {
// The address without trailing slashes, or empty with why in `error`.
std::string CheckedAddress(const std::string& address, std::string& error) {
    std::string a = address;
    while (!a.empty() && a.back() == '/') a.pop_back();
    const size_t scheme = a.find("://");
    if (scheme == std::string::npos || a.size() == scheme + 3) {
        error = "the service address needs a scheme and a host, such as https://scores.example.org";
        return {};
    }
    if (a.find_first_of("/?#@ ", scheme + 3) != std::string::npos) {
        error =
            "the service address is a scheme, a host and a port only; the path is the game's own";
        return {};
    }
    const std::string s = a.substr(0, scheme);
    std::string host = a.substr(scheme + 3);
    std::string port;
    bool hasPort = false;
    if (host.front() == '[') {
        const size_t close = host.find(']');
        if (close == std::string::npos) {
            error = "the service address has an unclosed [ in its host";
            return {};
        }
        const std::string rest = host.substr(close + 1);
        if (!rest.empty() && rest.front() != ':') {
            error = "the service address has text after its host";
            return {};
        }
        hasPort = !rest.empty();
        if (hasPort) port = rest.substr(1);
        host = host.substr(0, close + 1);
    } else if (size_t colon = host.rfind(':'); colon != std::string::npos) {
        hasPort = true;
        port = host.substr(colon + 1);
        host = host.substr(0, colon);
    }
    if (host.empty() || host == "[]") {
        error = "the service address has no host";
        return {};
    }
    // A port is a whole number from 1 to 65535: 99999, -1 or none after the colon is a slip.
    if (hasPort) {
        unsigned n = 0;
        auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), n);
        if (port.empty() || ec != std::errc() || end != port.data() + port.size() || n < 1 ||
            n > 65535) {
            error =
                "the service address's port must be a number from 1 to 65535, not \"" + port + "\"";
            return {};
        }
    }
    if (s != "https" && s != "http") {
        error = "the service address must start with https://";
        return {};
    }
    if (s == "http") {
        // Anything but this machine goes over a network: only https there.
        if (!engine::IsLoopbackHost(host)) {
            error =
                "plain http is allowed only for this machine (127.0.0.1, localhost, [::1]); use "
                "https://";
            return {};
        }
    }
    return a;
}
}  // namespace

bool WebServices::CheckServiceAddress(const std::string& address, std::string& error) {
    return !CheckedAddress(address, error).empty();
}

bool WebServices::SetServiceAddress(const std::string& address, std::string& error) {
    const std::string a = CheckedAddress(address, error);
    if (a.empty()) return false;
    SERVICE_URL = a + kServicePath;
    return true;
}

std::string WebServices::FormNumber(double v) {
    if (!std::isfinite(v)) v = 0;
    std::string s = engine::FormatGeneral(v, 15);
    if (s.empty()) return "0";
    if (s == "-0") s = "0";
    return s;
}

bool WebServices::IsUserKey(const std::string& key) {
    return engine::IsGuid(key, /*lowerOnly=*/false);
}

void WebServices::Start() {
    const std::string key = GamePrefs::GetUserKey();
    if (!key.empty() && !IsUserKey(key)) {
        // Left by an older game that took any reply as a key: no service
        // knows it, and it would travel with every request.
        engine::Log::Error("WebServices: the stored user key is not one the service issues (" +
                           std::to_string(key.size()) + " bytes); it is dropped");
        GamePrefs::SetUserKey("");
    }
    if (GamePrefs::GetUserKey().empty()) {
        if (!GamePrefs::GetNickName().empty()) CreateUser();
        return;
    }
    // Plays left waiting by an offline stretch go up when a scene starts.
    outbox::PlayOutbox::Of(engine()).Flush();
}

void WebServices::CreateUser() {
    ServiceRegistration* reg = Registration(engine());
    if (reg->inFlight) {
        engine::Log::Debug("CreateUser: a registration is already under way");
        return;
    }
    const std::string nick = GamePrefs::GetNickName();
    if (!reg->refusedNick.empty() && reg->refusedNick == nick) {
        engine::Log::Debug("CreateUser: the service refused this nickname; waiting for another");
        return;
    }
    // One copy of the game on a data folder registers at a time, and only
    // when no other copy has stored a key since this one read the file.
    engine::IPrefs& prefs = engine().prefs();
    std::shared_ptr<void> claim = prefs.TryClaim("register");
    if (!claim) {
        engine::Log::Debug("CreateUser: another copy of the game is registering");
        return;
    }
    prefs.Refresh();
    if (!GamePrefs::GetUserKey().empty()) {
        // Another copy registered meanwhile: its key serves this copy too.
        claim.reset();
        outbox::PlayOutbox::Of(engine()).Flush();
        return;
    }
    engine::IDevice& d = engine().device();
    reg->Register(
        {
            {"nick", nick},
            {"language", d.CultureCode()},
            {"deviceID", d.UniqueIdentifier()},
            {"deviceName", d.Model()},
            {"deviceType", d.DeviceType()},
            {"deviceOs", d.OperatingSystem()},
        },
        nick, std::move(claim));
}

void WebServices::ChangeUserNick() {
    const std::string nick = GamePrefs::GetNickName();
    engine::Log::Debug("ChangeUserNick: " + nick);
    StartCoroutine(Send("ChangeUserNick", {
                                              {"nick", nick},
                                              {"userKey", GamePrefs::GetUserKey()},
                                              {"deviceID", engine().device().UniqueIdentifier()},
                                          }));
}

void WebServices::AddScore(double value1, double value2, double value3,
                           const std::string& difficult, const std::string& gameMode,
                           const std::string& group1, const std::string& group2,
                           const std::string& group3) {
    // Through the outbox, so that a play the service does not take now (or a
    // player not registered yet) goes up later rather than never.
    outbox::Play play;
    play.playId = engine::NewGuid();
    play.playedAt = engine().clock().UtcNow().ticks();
    play.value1 = value1;
    play.value2 = value2;
    play.value3 = value3;
    play.difficult = difficult;
    play.gameMode = gameMode;
    play.group1 = group1;
    play.group2 = group2;
    play.group3 = group3;
    outbox::PlayOutbox& box = outbox::PlayOutbox::Of(engine());
    if (box.Add(play)) {
        box.Flush();
        return;
    }
    // Where the outbox cannot be written, the play at least gets one try.
    const std::string userKey = GamePrefs::GetUserKey();
    if (!userKey.empty()) StartCoroutine(Send("AddScore", outbox::FormOf(play, userKey)));
}

void WebServices::GetGlobalScores(GlobalScoresEventHandler ret, int top,
                                  const std::string& language, const std::string& difficult,
                                  const std::string& gameMode, const std::string& group1,
                                  const std::string& group2, const std::string& group3,
                                  int lastDays, int sortVal1, int sortVal2, int sortVal3) {
    GlobalScreEvent = std::move(ret);
    const uint64_t seq = ++listSeq_;
    StartCoroutine(ListRoutine(seq, {
                                        {"gameKey", GAME_KEY},
                                        {"version", std::to_string(SCORE_VESRSION)},
                                        {"userKey", GamePrefs::GetUserKey()},
                                        {"top", std::to_string(top)},
                                        {"language", language},
                                        {"difficult", difficult},
                                        {"gameMode", gameMode},
                                        {"group1", group1},
                                        {"group2", group2},
                                        {"group3", group3},
                                        {"lastDays", std::to_string(lastDays)},
                                        {"sortVal1", std::to_string(sortVal1)},
                                        {"sortVal2", std::to_string(sortVal2)},
                                        {"sortVal3", std::to_string(sortVal3)},
                                    }));
}

engine::Routine WebServices::Send(std::string operation, engine::FormFields form) {
    const std::string url = Url(operation);
    engine::HttpResult r = co_await engine().http().PostForm(url, form);
    if (!r.ok) LogError(r);
}

engine::Routine WebServices::ListRoutine(uint64_t seq, engine::FormFields form) {
    const std::string url = Url("GetScoresList");
    engine::HttpResult r = co_await engine().http().PostForm(url, form);
    if (seq != listSeq_) {
        engine::Log::Debug(
            "GetGlobalScores: dropped the reply to a list request that a newer one replaced");
        co_return;
    }
    if (!GlobalScreEvent) co_return;
    if (!r.ok) {
        LogError(r);
        lastListFailure = r.status == 0 ? ListFailure::NoAnswer : ListFailure::Unreadable;
        GlobalScoresEventHandler handler = GlobalScreEvent;
        handler(ResultStatuses::ERROR, nullptr);
        co_return;
    }
    std::string why;
    std::optional<WS_Content> content = service_reply::ReadContent(r.text, why);
    if (!content) {
        // A reply we cannot read is handled as a failed request.
        LogError(why);
        lastListFailure = ListFailure::Unreadable;
        GlobalScoresEventHandler handler = GlobalScreEvent;
        handler(ResultStatuses::ERROR, nullptr);
        co_return;
    }
    GlobalScoresEventHandler handler = std::move(GlobalScreEvent);
    GlobalScreEvent = nullptr;
    handler(ResultStatuses::SUCCESS, &*content);
}
