#include "scores/WebServices.h"

#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "engine/guid.h"
#include "model/GamePrefs.h"
#include "platform/curl/curl_http.h"
#include "scores/Outbox.h"
#include "scores/ServiceReply.h"
#include "support/harness.h"
#include "support/scripted_server.h"

namespace {

using testing_support::ScriptedServer;

// Returns the names in the order the form holds them, so a comparison also catches fields that
// changed places.
std::vector<std::string> Names(const engine::FormFields& f) {
    std::vector<std::string> out;
    for (auto& [k, v] : f) out.push_back(k);
    return out;
}

// Wraps a text the way the service does. It escapes nothing itself: an ampersand or a quote inside
// JSON must already be written as a reference, or the reply means something else.
std::string Xml(const std::string& escapedText) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<string "
           "xmlns=\"http://skarnel.example/\">" +
           escapedText + "</string>";
}

// Keeps the game-wide settings of one test from leaking into the next.
class ServiceSettings {
  public:
    // Runs as the fixture or the test's local object goes away, so the defaults come back even
    // when an ASSERT leaves the test early.
    ~ServiceSettings() {
        WebServices::SERVICE_URL =
            std::string(WebServices::kDefaultAddress) + WebServices::kServicePath;
        WebServices::GAME_KEY = WebServices::kDefaultGameKey;
    }
};

class WebServicesTest : public testing_support::EngineTest {
  protected:
    // Makes a new object with a new client at each call. Registration waits for the first Step
    // after it, while list and score calls can send at once, without a frame.
    WebServices* Client() {
        return engine().CreateObject("WebServices")->AddComponent<WebServices>();
    }
    ServiceSettings settings;
};

// The control for the registration tests: three frames pass and no request is made, because no
// nickname was stored. Tests that need a quiet client rely on this.
TEST_F(WebServicesTest, NoNicknameNoRegistration) {
    Client();
    Step(3);
    EXPECT_TRUE(h.http->sent.empty());
}

TEST_F(WebServicesTest, RegistersWithTheStoredNicknameAndKeepsTheKey) {
    GamePrefs::SetNickName("Kasia");
    h.device->culture = "pl-pl";
    Client();
    Step();
    ASSERT_EQ(h.http->sent.size(), 1u);
    const auto& r = h.http->sent[0];
    EXPECT_EQ(r.url, "http://127.0.0.1:8787/Services/Score.asmx/CreateUser");
    EXPECT_EQ(Names(r.fields), (std::vector<std::string>{"nick", "language", "deviceID",
                                                         "deviceName", "deviceType", "deviceOs"}));
    EXPECT_EQ(r.Field("nick"), "Kasia");
    EXPECT_EQ(r.Field("language"), "pl-pl");
    EXPECT_EQ(r.Field("deviceID"), h.device->uniqueId);
    // The reply is handed over outside a frame, so the test steps before it looks at the stored
    // key.
    h.http->ReplyOk(Xml("5A1E0000-0000-4000-8000-00000000000A"));
    Step(2);
    EXPECT_EQ(GamePrefs::GetUserKey(), "5A1E0000-0000-4000-8000-00000000000A");
    EXPECT_FALSE(log.Contains("5A1E0000-0000-4000-8000-00000000000A")) << "the key is a credential";
}

TEST_F(WebServicesTest, ScenesStartingQuicklyShareOneRegistrationAndItsReplyOutlivesTheScene) {
    GamePrefs::SetNickName("Kasia");
    // The scene builds its own client, so loading it again replaces the client that sent the
    // request. The second load comes while that request is still unanswered, which is why a count
    // of 1 proves the sharing.
    engine().RegisterScene(
        "S", [](engine::Engine& e) { e.CreateObject("WebServices")->AddComponent<WebServices>(); });
    engine().LoadSceneNow("S");
    Step();
    engine().LoadScene("S");
    Step(3);
    ASSERT_EQ(h.http->sent.size(), 1u);
    h.http->ReplyOk(Xml("5A1E0000-0000-4000-8000-00000000000B"));
    Step(2);
    EXPECT_EQ(GamePrefs::GetUserKey(), "5A1E0000-0000-4000-8000-00000000000B");
    // This third load differs from the second: no request is pending now, and it is the stored key
    // that keeps the new client silent.
    engine().LoadScene("S");
    Step(3);
    EXPECT_EQ(h.http->sent.size(), 1u) << "a registered player is not registered again";
}

TEST_F(WebServicesTest, AFailedRegistrationIsTriedAgainAtTheNextSceneStart) {
    GamePrefs::SetNickName("Kasia");
    Client();
    Step();
    h.http->Fail("Could not connect to server");
    Step(2);
    EXPECT_EQ(log.CountContaining("GetGlobalScores Error: Could not connect to server"), 1)
        << log.All();
    EXPECT_EQ(GamePrefs::GetUserKey(), "");
    // The two frames after the failure sent nothing more. The second request comes from this new
    // client's start.
    Client();
    Step();
    EXPECT_EQ(h.http->sent.size(), 2u);
}

// Bodies that yield no key, shared by the registration and list tests. Most break the expected
// form of one string element holding plain text; empty_key has that form, but its text is not a
// key.
const struct BadReply {
    const char* name;
    std::string body;
} kBadReplies[] = {
    {"not_xml", "Service Unavailable"},
    {"cut_short", "<string>ABC"},
    {"another_root", "<html><body>ABC</body></html>"},
    {"markup_inside", "<string><b>ABC</b></string>"},
    {"two_roots", "<string>A</string><string>B</string>"},
    {"empty_key", "<string></string>"},
    {"empty_body", ""},
};

TEST_F(WebServicesTest, ARegistrationReplyThatIsNotAKeyStoresNothing) {
    GamePrefs::SetNickName("Kasia");
    // No row stores a key, so each new client registers again, and earlier requests are already
    // answered when the next reply is given. The log is cleared per row so that the count of 1
    // belongs to that row.
    for (const BadReply& row : kBadReplies) {
        SCOPED_TRACE(row.name);
        log.Clear();
        Client();
        Step();
        h.http->ReplyOk(row.body);
        Step(2);
        EXPECT_EQ(GamePrefs::GetUserKey(), "");
        EXPECT_EQ(log.CountErrors(), 1) << log.All();
    }
}

// Only the service's key form is kept: a broken or hostile service must not
// plant a huge or odd text that every later request would carry.
TEST_F(WebServicesTest, OnlyAKeyInTheServicesFormIsStored) {
    GamePrefs::SetNickName("Kasia");
    // The rows near the edge differ from a GUID in one respect each: one has 37 characters instead
    // of 36, one ends in a letter outside A to F, and one has the right length of 36 but its first
    // hyphen one place late. A check of length or of characters alone would let one of them
    // through.
    const struct {
        const char* name;
        std::string text;
        bool kept;
    } rows[] = {
        {"upper-case GUID", "9F1C0000-0000-4000-8000-0000000000AB", true},
        {"lower-case GUID", "9f1c0000-0000-4000-8000-0000000000ab", true},
        {"a long text", std::string(100 * 1024, 'A'), false},
        {"a GUID with more after it", "9F1C0000-0000-4000-8000-0000000000AB1", false},
        {"not hexadecimal", "9F1C0000-0000-4000-8000-0000000000AZ", false},
        {"hyphens out of place", "9F1C00000-000-4000-8000-0000000000AB", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A key kept by the row before would stop the next client from registering, and old
        // requests would spoil the count of 1 below.
        GamePrefs::SetUserKey("");
        log.Clear();
        h.http->sent.clear();
        Client();
        Step();
        ASSERT_EQ(h.http->sent.size(), 1u);
        h.http->ReplyOk(Xml(row.text));
        Step(2);
        // A kept key is compared letter for letter, so its case must be stored as it came.
        EXPECT_EQ(GamePrefs::GetUserKey(), row.kept ? row.text : "");
        EXPECT_EQ(log.CountErrors(), row.kept ? 0 : 1) << log.All();
        // The long row has 102400 characters, so a log that quoted the reply would be far over
        // this limit.
        EXPECT_LT(log.All().size(), 1000u) << "the reply is not logged";
    }
}

TEST_F(WebServicesTest, AStoredKeyNotInTheServicesFormIsDroppedAndThePlayerRegistersAgain) {
    GamePrefs::SetNickName("Kasia");
    // The unusable key counts as none: within the one frame below it is cleared, its length is
    // logged, and the registration goes out.
    GamePrefs::SetUserKey(std::string(5000, 'K'));
    Client();
    Step();
    EXPECT_EQ(GamePrefs::GetUserKey(), "");
    EXPECT_EQ(log.CountContaining("5000 bytes"), 1) << log.All();
    ASSERT_EQ(h.http->sent.size(), 1u);
    EXPECT_TRUE(h.http->sent[0].url.ends_with("/CreateUser"));
}

// A nickname the service refuses is refused again at every try: it is told
// once, and asked again only with another nickname.
TEST_F(WebServicesTest, ARefusedNicknameIsToldOnceAndNotSentAgainAtEveryStart) {
    GamePrefs::SetNickName("Kasia");
    Client();
    Step();
    // The transport reports failure with status 400, yet the body still has the service's string
    // form, and the logged reason is taken from it.
    h.http->Reply({false, 400, Xml("bad field: nick"), "HTTP 400"});
    Step(2);
    EXPECT_EQ(log.CountContaining("bad field: nick"), 1) << log.All();
    // Each round starts a new client with the same nickname. The counts below stay at 1, so the
    // refusal has to be remembered outside the client that received it.
    for (int i = 0; i < 3; ++i) {
        Client();
        Step();
    }
    EXPECT_EQ(h.http->sent.size(), 1u);
    EXPECT_EQ(log.CountErrors(), 1) << log.All();
    GamePrefs::SetNickName("Kasia2");
    Client();
    Step();
    EXPECT_EQ(h.http->sent.size(), 2u);
    EXPECT_EQ(h.http->sent[1].Field("nick"), "Kasia2");
}

TEST_F(WebServicesTest, AListReplyThatIsNotAListIsAnErrorForTheHandler) {
    // Two rows are added to the shared ones. Both are well-formed XML, so they fail one step
    // later, when the text inside is read as a list: the first has an array as its root, the
    // second stops inside the scores array.
    std::vector<BadReply> rows(std::begin(kBadReplies), std::end(kBadReplies));
    rows.push_back({"not_a_content", Xml("[1,2]")});
    rows.push_back({"json_cut_short", Xml("{&quot;scores&quot;:[")});
    WebServices* ws = Client();
    for (const BadReply& row : rows) {
        if (std::string(row.name) == "empty_key") continue;
        SCOPED_TRACE(row.name);
        log.Clear();
        int calls = 0;
        // Starts as the opposite of the expected status, so ERROR can come from nowhere but the
        // handler.
        ResultStatuses got = ResultStatuses::SUCCESS;
        ws->GetGlobalScores(
            [&](ResultStatuses s, const WS_Content* c) {
                ++calls;
                got = s;
                EXPECT_EQ(c, nullptr);
            },
            100, "", "", "", "", "", "", 7, 1, 2, 3);
        h.http->ReplyOk(row.body);
        Step(2);
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(got, ResultStatuses::ERROR);
        EXPECT_EQ(log.CountContaining("GetGlobalScores Error: "), 1) << log.All();
    }
}

TEST_F(WebServicesTest, PlaysWaitForAKeyAndGoUpOldestFirstWithTheirIdAndDate) {
    WebServices* ws = Client();
    // The start passes without a nickname, so no registration mixes with the uploads counted
    // below.
    Step();
    h.clock->now = engine::DateTime::FromParts(2026, 3, 1, 12);
    ws->AddScore(1250, 75.5, 3, "HARD", "WAVES", "", "", "");
    EXPECT_TRUE(h.http->sent.empty()) << "no key, no upload";
    // Storing the key sends nothing by itself. The next AddScore starts the upload, and what goes
    // out is the older play, not the one just added.
    GamePrefs::SetUserKey("5A1E0000-0000-4000-8000-00000000000C");
    h.clock->now = engine::DateTime::FromParts(2026, 3, 2, 12);
    ws->AddScore(90, 10, 1, "EASY", "TIME_FOR_BIRDS", "", "", "");
    ASSERT_EQ(h.http->sent.size(), 1u) << "one at a time";
    const auto& r = h.http->sent[0];
    EXPECT_EQ(r.url, "http://127.0.0.1:8787/Services/Score.asmx/AddScore");
    // The id differs from run to run, so it is taken from the request, checked for its form, and
    // then used in the expected fields.
    const std::string playId = r.Field("playId");
    EXPECT_TRUE(engine::IsGuid(playId, true)) << playId;
    // playedAt must be the ticks of March 1, when the play was made, although the clock already
    // stood at March 2 when it was sent.
    const engine::FormFields want = {
        {"gameKey", WebServices::kDefaultGameKey},
        {"version", "1"},
        {"value1", "1250"},
        {"value2", "75.5"},
        {"value3", "3"},
        {"difficult", "HARD"},
        {"gameMode", "WAVES"},
        {"userKey", "5A1E0000-0000-4000-8000-00000000000C"},
        {"group1", ""},
        {"group2", ""},
        {"group3", ""},
        {"playId", playId},
        {"playedAt", std::to_string(engine::DateTime::FromParts(2026, 3, 1, 12).ticks())}};
    EXPECT_EQ(r.fields, want);
    // An empty string element is enough to confirm a play. The next one then goes up without
    // another call to AddScore.
    h.http->ReplyOk("<string/>");
    Step(2);
    ASSERT_EQ(h.http->sent.size(), 2u);
    EXPECT_EQ(h.http->sent[1].Field("value1"), "90");
    EXPECT_NE(h.http->sent[1].Field("playId"), playId);
    h.http->Fail("Timeout was reached");
    Step(2);
    EXPECT_EQ(log.CountErrors(), 0) << "a play that waits is no error";
}

// With fifteen significant digits, the float nearest 75.53, which is exactly 75.529998779296875 as
// a double, becomes 75.5299987792969. 1e15 needs sixteen digits and so turns to the exponent form.
// Negative zero and not-a-number both become a plain 0.
TEST(WebServicesNumbers, FifteenDigitsAndAPointWhateverTheLocale) {
    const struct {
        const char* name;
        double value;
        const char* text;
    } rows[] = {
        {"whole", 1250, "1250"},
        {"half", 75.5, "75.5"},
        {"single_precision_time", double(75.53f), "75.5299987792969"},
        {"zero", 0, "0"},
        {"big", 1e15, "1e+15"},
        {"small", 0.001, "0.001"},
        {"negative_zero", -0.0, "0"},
        {"not_a_number", std::nan(""), "0"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(WebServices::FormNumber(row.value), row.text);
    }
}

TEST_F(WebServicesTest, ListRequestsCarryTheirFieldsInOrder) {
    GamePrefs::SetUserKey("5A1E0000-0000-4000-8000-00000000000D");
    // The distinct values show which argument fills which field: 1 is top, NORMAL is difficult,
    // BBIRDS_100 is gameMode, 7 is lastDays, and 2, -1 and 3 are the sort values. A null handler
    // does not keep the request from being sent.
    Client()->GetGlobalScores(nullptr, 1, "", "NORMAL", "BBIRDS_100", "", "", "", 7, 2, -1, 3);
    ASSERT_EQ(h.http->sent.size(), 1u);
    const engine::FormFields want = {{"gameKey", WebServices::kDefaultGameKey},
                                     {"version", "1"},
                                     {"userKey", "5A1E0000-0000-4000-8000-00000000000D"},
                                     {"top", "1"},
                                     {"language", ""},
                                     {"difficult", "NORMAL"},
                                     {"gameMode", "BBIRDS_100"},
                                     {"group1", ""},
                                     {"group2", ""},
                                     {"group3", ""},
                                     {"lastDays", "7"},
                                     {"sortVal1", "2"},
                                     {"sortVal2", "-1"},
                                     {"sortVal3", "3"}};
    EXPECT_EQ(h.http->sent[0].fields, want);
    EXPECT_EQ(h.http->sent[0].url, "http://127.0.0.1:8787/Services/Score.asmx/GetScoresList");
}

TEST_F(WebServicesTest, OfflineListIsOneLogLineAndOneErrorCall) {
    int calls = 0;
    Client()->GetGlobalScores(
        [&](ResultStatuses s, const WS_Content* c) {
            ++calls;
            EXPECT_EQ(s, ResultStatuses::ERROR);
            EXPECT_EQ(c, nullptr);
        },
        100, "", "", "", "", "", "", 7, 1, 2, 3);
    h.http->Fail("Could not resolve host");
    Step(3);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(log.CountErrors(), 1) << log.All();
    EXPECT_TRUE(log.Contains("GetGlobalScores Error: Could not resolve host"));
}

TEST_F(WebServicesTest, OnlyTheNewestListRequestIsAnswered) {
    // Both arrival orders must end alike: the older reply is dropped even when it comes first,
    // while the newer request is still open.
    for (bool olderFirst : {true, false}) {
        SCOPED_TRACE(olderFirst ? "older reply first" : "newer reply first");
        log.Clear();
        WebServices* ws = Client();
        std::vector<std::string> seen;
        auto handler = [&](const std::string& name) {
            // The name is captured by value because the handler runs after the call that made it
            // has returned; the list of results is shared by reference.
            return [&seen, name](ResultStatuses, const WS_Content* c) {
                seen.push_back(name + ":" +
                               (c && !c->scores.empty() ? c->scores[0].userNick : "-"));
            };
        };
        ws->GetGlobalScores(handler("week"), 100, "", "", "", "", "", "", 7, 1, 2, 3);
        ws->GetGlobalScores(handler("all"), 100, "", "", "", "", "", "", 0, 1, 2, 3);
        // Requests pile up over both rounds, so the pair of this round is the last two: index 0 in
        // the first round and 2 in the second.
        const size_t first = h.http->sent.size() - 2;
        auto reply = [&](size_t i, const char* nick) {
            // Completes one chosen request through its own state, which lets the replies arrive in
            // either order.
            h.http->sent[i].state->Complete(
                {true, 200,
                 Xml("{&quot;scores&quot;:[{&quot;userNick&quot;:&quot;" + std::string(nick) +
                     "&quot;}]}"),
                 ""});
            Step();
        };
        if (olderFirst) {
            reply(first, "seven");
            reply(first + 1, "ever");
        } else {
            reply(first + 1, "ever");
            reply(first, "seven");
        }
        EXPECT_EQ(seen, std::vector<std::string>{"all:ever"});
        EXPECT_EQ(log.CountContaining("dropped the reply"), 1) << log.All();
    }
}

TEST(ServiceReply, TextIsReadAsXmlTextWithReferencesDecoded) {
    // The hexadecimal reference 41 gives A and the decimal 66 gives B. The empty element must
    // succeed with an empty text, which is different from a failed read.
    const struct {
        const char* name;
        std::string body;
        std::string text;
    } rows[] = {
        {"ampersand", Xml("Tom &amp; Jerry"), "Tom & Jerry"},
        {"numeric_references", Xml("&#x41;&#66;&lt;&gt;&quot;&apos;"), "AB<>\"'"},
        {"cjk", Xml("日本語のニック"), "日本語のニック"},
        {"cdata", "<string><![CDATA[a<b]]></string>", "a<b"},
        {"empty", "<string/>", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::string error;
        auto text = service_reply::ReadText(row.body, error);
        ASSERT_TRUE(text) << error;
        EXPECT_EQ(*text, row.text);
    }
}

// ---- through a real HTTP client and server on loopback ---------------------------

class WebServicesOverHttp : public ::testing::Test {
  protected:
    // The address has to be set before a request is made, since the server's address is known only
    // once it runs. The platform is the headless one with just its HTTP part exchanged for curl.
    WebServicesOverHttp() {
        EXPECT_TRUE(server.ok());
        std::string error;
        EXPECT_TRUE(WebServices::SetServiceAddress(server.Base(), error)) << error;
        engine::Platform p = headless::MakePlatform(&h);
        p.http = curlhttp::CreateHttp();
        engine_ = std::make_unique<engine::Engine>(std::move(p));
        ws = engine_->CreateObject("WebServices")->AddComponent<WebServices>();
    }
    // The engine goes first, while the server, the handles and the log it may still use exist. The
    // client pointer is not valid after this.
    ~WebServicesOverHttp() override { engine_.reset(); }

    // Steps frames, letting real time pass, until the predicate holds.
    template <class P>
    bool RunUntil(P pred) {
        // Gives up after 1000 rounds of at least 5 ms, so no sooner than five seconds. The
        // predicate is asked once more at the end, so it must have no side effects and must stay
        // true once it is.
        for (int i = 0; i < 1000 && !pred(); ++i) {
            engine_->Step(1.f / 60);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return pred();
    }

    ServiceSettings settings;
    std::vector<std::string> paths;
    // The form body picks the behaviour. The cases for lastDays 30 and 0 must stand before the
    // general list case, which matches the same path; a held reply waits for Release.
    ScriptedServer::Script script = [](const ScriptedServer::Request& r) -> ScriptedServer::Reply {
        if (r.path.ends_with("/CreateUser"))
            return {200, Xml("9F1C0000-0000-4000-8000-000000000009")};
        if (r.path.ends_with("/GetScoresList") && r.body.find("lastDays=30") != std::string::npos)
            return {500, Xml("database is locked")};
        if (r.path.ends_with("/GetScoresList") && r.body.find("lastDays=0") != std::string::npos)
            return {200, "", /*hold=*/true};
        if (r.path.ends_with("/GetScoresList")) {
            WS_Content c;
            c.scores.push_back(
                {0, "ja-jp", 9000, 61.5, 7, "EASY", "WAVES", "", "", "", "Tom & Jerry 日本", true});
            std::string json = records::Dump(c), escaped;
            // Working byte by byte is correct for the Japanese letters too, because no byte of a
            // multi-byte UTF-8 character equals an ampersand or a quote. The record holds no angle
            // brackets, so they need no case.
            for (char ch : json)
                escaped += ch == '&' ? "&amp;" : ch == '"' ? "&quot;" : std::string(1, ch);
            return {200, Xml(escaped)};
        }
        return {200, Xml("")};
    };
    // Looks the script up at each request, so it must be declared after the script and be
    // destroyed before it.
    ScriptedServer server{[this](const ScriptedServer::Request& r) { return script(r); }};
    headless::Handles h{};
    engine::LogCapture log;
    std::unique_ptr<engine::Engine> engine_;
    WebServices* ws = nullptr;
};

TEST_F(WebServicesOverHttp, FormBodiesGoOutEncodedInTheirOrder) {
    GamePrefs::SetNickName("Tom & Jerry 日本");
    h.device->culture = "ja-jp";
    engine_->Step(1.f / 60);  // start: registers
    // Both calls below send the user key, so the registration has to be finished first.
    ASSERT_TRUE(RunUntil([] { return !GamePrefs::GetUserKey().empty(); }));
    EXPECT_EQ(GamePrefs::GetUserKey(), "9F1C0000-0000-4000-8000-000000000009");
    ws->AddScore(1250, double(75.53f), 3, "HARD", "WAVES", "", "", "");
    ws->ChangeUserNick();
    ASSERT_TRUE(server.WaitForRequests(3));
    ASSERT_TRUE(RunUntil([&] { return engine_->http().InFlight() == 0; }));
    auto reqs = server.requests();
    // Keyed by path, so the check does not depend on the order in which the upload and the
    // nickname change reach the server.
    std::map<std::string, std::string> byPath;
    for (auto& r : reqs) {
        byPath[r.path] = r.body;
        EXPECT_EQ(r.contentType, "application/x-www-form-urlencoded");
    }
    // A space goes out as %20, not as a plus sign, and each of the two Japanese letters as three
    // escaped bytes.
    EXPECT_EQ(byPath["/Services/Score.asmx/CreateUser"],
              "nick=Tom%20%26%20Jerry%20%E6%97%A5%E6%9C%AC&language=ja-jp&deviceID=" +
                  h.device->uniqueId + "&deviceName=Headless&deviceType=Desktop&deviceOs=Headless");
    const std::string addScore = byPath["/Services/Score.asmx/AddScore"];
    const std::string fields =
        "gameKey=4D586409-2F3E-4AC5-84B2-FC51831AD233&version=1&value1=1250&value2=75.5299987792969"
        "&value3=3&difficult=HARD&gameMode=WAVES&userKey=9F1C0000-0000-4000-8000-000000000009"
        "&group1=&group2=&group3=";
    // The fields with known values are compared exactly. The play's id and date vary, so the
    // pattern below checks just their form: 36 lower-case hexadecimal digits or hyphens, then
    // digits.
    EXPECT_EQ(addScore.substr(0, fields.size()), fields);
    EXPECT_TRUE(std::regex_match(addScore.substr(fields.size()),
                                 std::regex("&playId=[0-9a-f-]{36}&playedAt=[0-9]+")))
        << addScore;
    EXPECT_EQ(byPath["/Services/Score.asmx/ChangeUserNick"],
              "nick=Tom%20%26%20Jerry%20%E6%97%A5%E6%9C%AC&userKey=9F1C0000-0000-4000-8000-"
              "000000000009&deviceID=" +
                  h.device->uniqueId);
    EXPECT_FALSE(log.Contains("9F1C0000-0000-4000-8000-000000000009")) << log.All();
}

TEST_F(WebServicesOverHttp, AListDeliversDecodedNicknamesAndItsFlags) {
    const WS_Content* got = nullptr;
    WS_Content copy;
    ws->GetGlobalScores(
        [&](ResultStatuses s, const WS_Content* c) {
            EXPECT_EQ(s, ResultStatuses::SUCCESS);
            // The content is copied during the call, so the checks after it do not depend on how
            // long the client keeps it. The pointer doubles as the sign that a list has arrived.
            if (c) copy = *c, got = &copy;
        },
        100, "", "EASY", "WAVES", "", "", "", 7, 1, 2, 3);
    ASSERT_TRUE(RunUntil([&] { return got != nullptr; }));
    ASSERT_EQ(copy.scores.size(), 1u);
    EXPECT_EQ(copy.scores[0].userNick, "Tom & Jerry 日本");
    EXPECT_EQ(copy.scores[0].language, "ja-jp");
    EXPECT_TRUE(copy.scores[0].myScore);
}

TEST_F(WebServicesOverHttp, AServerErrorWithABodyIsLoggedWithItsReason) {
    int calls = 0;
    // The 30 days select the scripted status 500. The expected message joins that status with the
    // reason read from the body.
    ws->GetGlobalScores(
        [&](ResultStatuses s, const WS_Content* c) {
            ++calls;
            EXPECT_EQ(s, ResultStatuses::ERROR);
            EXPECT_EQ(c, nullptr);
        },
        100, "", "", "", "", "", "", 30, 1, 2, 3);
    ASSERT_TRUE(RunUntil([&] { return calls > 0; }));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(log.CountContaining("GetGlobalScores Error: HTTP 500 (database is locked)"), 1)
        << log.All();
}

TEST_F(WebServicesOverHttp, AReplyThatNeverComesLeavesTheGameRunning) {
    int calls = 0;
    ws->GetGlobalScores([&](ResultStatuses, const WS_Content*) { ++calls; }, 100, "", "", "", "",
                        "", "", 0, 1, 2, 3);
    // Waits until the server has the request, so the frames below really run while a reply is held
    // back.
    ASSERT_TRUE(server.WaitForRequests(1));
    const long long before = engine_->time().frameCount;
    for (int i = 0; i < 60; ++i) engine_->Step(1.f / 60);
    EXPECT_EQ(engine_->time().frameCount, before + 60) << "frames go on while the reply is awaited";
    EXPECT_EQ(calls, 0);
}

TEST_F(WebServicesOverHttp, ASlowReplyAfterItsSceneIsGoneReachesNobody) {
    bool called = false;
    engine_->RegisterScene("Other", [](engine::Engine&) {});
    ws->GetGlobalScores([&](ResultStatuses, const WS_Content*) { called = true; }, 100, "", "", "",
                        "", "", "", 0, 1, 2, 3);
    ASSERT_TRUE(server.WaitForRequests(1));
    // The order matters: the request is already at the server, the step then changes the scene and
    // so removes the client, and only after that is the reply let go. The last five frames give a
    // late delivery the chance to show itself.
    engine_->LoadScene("Other");
    engine_->Step(1.f / 60);
    server.Release();
    ASSERT_TRUE(RunUntil([&] { return engine_->http().InFlight() == 0; }));
    for (int i = 0; i < 5; ++i) engine_->Step(1.f / 60);
    EXPECT_FALSE(called);
}

TEST(ServiceAddress, PlainHttpOnlyForThisMachine) {
    ServiceSettings settings;
    // A trailing slash must not be doubled in the result. Any IPv4 address starting with 127 is
    // loopback, but a host name that merely begins with those digits is not, so comparing prefixes
    // would be wrong. Encryption allows other hosts, yet an address with a path or a user name is
    // still refused.
    const struct {
        const char* name;
        std::string address;
        bool accepted;
        std::string url;
    } rows[] = {
        {"loopback_v4", "http://127.0.0.1:8787", true,
         "http://127.0.0.1:8787/Services/Score.asmx/"},
        {"localhost", "http://localhost:9000/", true, "http://localhost:9000/Services/Score.asmx/"},
        {"loopback_v6", "http://[::1]:8787", true, "http://[::1]:8787/Services/Score.asmx/"},
        {"https_anywhere", "https://scores.example.org", true,
         "https://scores.example.org/Services/Score.asmx/"},
        {"http_elsewhere", "http://scores.example.org", false, ""},
        {"http_lan", "http://192.168.1.10:8787", false, ""},
        {"http_name_that_looks_local", "http://127.0.0.1.example.org:8787", false, ""},
        {"loopback_other_address", "http://127.1.2.3:8787", true,
         "http://127.1.2.3:8787/Services/Score.asmx/"},
        {"a_path", "https://scores.example.org/api", false, ""},
        {"no_scheme", "scores.example.org", false, ""},
        {"ftp", "ftp://127.0.0.1", false, ""},
        {"credentials", "https://user:pw@scores.example.org", false, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A marker that no accepted address produces: finding it again proves that a refusal left
        // the setting alone.
        WebServices::SERVICE_URL = "unchanged";
        std::string error;
        EXPECT_EQ(WebServices::SetServiceAddress(row.address, error), row.accepted) << error;
        EXPECT_EQ(WebServices::SERVICE_URL, row.accepted ? row.url : "unchanged");
        if (!row.accepted) {
            EXPECT_FALSE(error.empty());
        }
    }
}

}  // namespace
