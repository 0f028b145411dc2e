#include "scores/WebServices.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

#include "engine/number_text.h"
#include "scores/GamePrefs.h"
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
    if (!key || key->empty()) {
        LogError("CreateUser: " + why + "; no key was stored");
        return std::nullopt;
    }
    return key;
}

// Keeps the one registration of this run alive across scene loads.
class ServiceRegistration : public engine::Behaviour<ServiceRegistration> {
  public:
    static constexpr const char* kObjectName = "WebServicesRegistration";
    bool inFlight = false;

    void Register(engine::FormFields form) {
        inFlight = true;
        StartCoroutine(Run(std::move(form)));
    }

  private:
    engine::Routine Run(engine::FormFields form) {
        const std::string url = Url("CreateUser");
        engine::HttpResult r = co_await engine().http().PostForm(url, form);
        inFlight = false;
        std::optional<std::string> key = KeyFrom(r);
        // Another copy of the game on this data folder may have registered first.
        if (key && GamePrefs::GetUserKey().empty()) GamePrefs::SetUserKey(*key);
    }
};

ServiceRegistration* Registration(engine::Engine& e) {
    if (auto* r = e.FindComponent<ServiceRegistration>(ServiceRegistration::kObjectName)) return r;
    engine::Object* o = e.CreateObject(ServiceRegistration::kObjectName);
    e.DontDestroyOnLoad(o);
    return o->AddComponent<ServiceRegistration>();
}

}  // namespace

bool WebServices::SetServiceAddress(const std::string& address, std::string& error) {
    std::string a = address;
    while (!a.empty() && a.back() == '/') a.pop_back();
    const size_t scheme = a.find("://");
    if (scheme == std::string::npos || a.size() == scheme + 3) {
        error = "the service address needs a scheme and a host, such as https://scores.example.org";
        return false;
    }
    if (a.find_first_of("/?#@ ", scheme + 3) != std::string::npos) {
        error =
            "the service address is a scheme, a host and a port only; the path is the game's own";
        return false;
    }
    const std::string s = a.substr(0, scheme);
    std::string host = a.substr(scheme + 3);
    if (host.front() == '[') {
        host = host.substr(0, host.find(']') + 1);
    } else if (size_t colon = host.rfind(':'); colon != std::string::npos) {
        host = host.substr(0, colon);
    }
    if (s != "https" && s != "http") {
        error = "the service address must start with https://";
        return false;
    }
    if (s == "http") {
        // Anything but this machine goes over a network: only https there.
        if (!engine::IsLoopbackHost(host)) {
            error =
                "plain http is allowed only for this machine (127.0.0.1, localhost, [::1]); use "
                "https://";
            return false;
        }
    }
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

void WebServices::Start() {
    if (GamePrefs::GetUserKey().empty() && !GamePrefs::GetNickName().empty()) CreateUser();
}

void WebServices::CreateUser() {
    ServiceRegistration* reg = Registration(engine());
    if (reg->inFlight) {
        engine::Log::Debug("CreateUser: a registration is already under way");
        return;
    }
    engine::IDevice& d = engine().device();
    reg->Register({
        {"nick", GamePrefs::GetNickName()},
        {"language", d.CultureCode()},
        {"deviceID", d.UniqueIdentifier()},
        {"deviceName", d.Model()},
        {"deviceType", d.DeviceType()},
        {"deviceOs", d.OperatingSystem()},
    });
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
    const std::string userKey = GamePrefs::GetUserKey();
    if (userKey.empty()) return;
    StartCoroutine(Send("AddScore", {
                                        {"gameKey", GAME_KEY},
                                        {"version", std::to_string(SCORE_VESRSION)},
                                        {"value1", FormNumber(value1)},
                                        {"value2", FormNumber(value2)},
                                        {"value3", FormNumber(value3)},
                                        {"difficult", difficult},
                                        {"gameMode", gameMode},
                                        {"userKey", userKey},
                                        {"group1", group1},
                                        {"group2", group2},
                                        {"group3", group3},
                                    }));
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
    // An upload that failed stays in the local book; nobody waits for its outcome.
    if (!r.ok && operation != "AddScore") LogError(r);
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
        GlobalScoresEventHandler handler = GlobalScreEvent;
        handler(ResultStatuses::ERROR, nullptr);
        co_return;
    }
    std::string why;
    std::optional<WS_Content> content = service_reply::ReadContent(r.text, why);
    if (!content) {
        // A reply we cannot read is handled as a failed request.
        LogError(why);
        GlobalScoresEventHandler handler = GlobalScreEvent;
        handler(ResultStatuses::ERROR, nullptr);
        co_return;
    }
    GlobalScoresEventHandler handler = std::move(GlobalScreEvent);
    GlobalScreEvent = nullptr;
    handler(ResultStatuses::SUCCESS, &*content);
}
