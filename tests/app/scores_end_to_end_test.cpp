// The game against the real scores service: headless plays register the
// player and upload, a windowless game scene shows the week's best on its
// results panel, and the lists come back with the player's own row marked.
#include <gtest/gtest.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <thread>

#include "content/art.h"
#include "content/scenes.h"
#include "displays/GameOverHUD.h"
#include "gameplay/AutoPlayer.h"
#include "gameplay/GM_Game.h"
#include "localization/Flags.h"
#include "model/GamePrefs.h"
#include "platform/curl/curl_http.h"
#include "platform/desktop/desktop.h"
#include "platform/headless/headless.h"
#include "scores/WebServices.h"
#include "support/free_port.h"
#include "support/run_command.h"
#include "support/scores_service.h"

namespace {

// The spaces, the ampersand and the characters outside ASCII have to survive the shell, the upload
// and the way back, since the tests compare the returned name with this one.
const std::string kNick = "Tom & Jerry 日本";

// Standard error is merged into the result, because the tests search the log as well as the
// report. The exit status goes out through the pointer, which must not be null.
std::string RunGame(const std::string& args, int* exitCode) {
    std::string cmd = std::string(SKARNEL_BINARY) + " --headless --autoplay " + args + " 2>&1";
    const testing_support::CommandResult r = testing_support::RunCommand(cmd);
    *exitCode = r.exitCode;
    return r.out;
}

// The play's report without the one field that depends on the machine.
nlohmann::json Report(const std::string& out) {
    // Log lines may stand around the report, so it is found by its opening characters. This relies
    // on the mode being the first field printed.
    size_t at = out.find("{\"mode\"");
    if (at == std::string::npos) return {};
    nlohmann::json j =
        nlohmann::json::parse(out.substr(at, out.find('\n', at) - at), nullptr, false);
    // Text that failed to parse is not an object, and erasing a key from it would throw.
    if (j.is_object()) j.erase("wallSeconds");
    return j;
}

// Inside single quotes the shell leaves spaces and ampersands alone. The text must not contain a
// single quote itself.
std::string Quoted(const std::string& s) {
    return "'" + s + "'";
}

// Gives each test a running service and a fresh data folder.
class ScoresEndToEnd : public ::testing::Test {
  protected:
    // The service address is static and shared by the whole process, so the default is put back
    // for whatever test runs next. The body runs before the members are destroyed, so the address
    // is reset while the service still exists.
    ~ScoresEndToEnd() override {
        WebServices::SERVICE_URL =
            std::string(WebServices::kDefaultAddress) + WebServices::kServicePath;
    }
    testing_support::ScoresService service;
    testing_support::TempDir data;
};

TEST_F(ScoresEndToEnd, PlaysAreUploadedAndTheWeeksBestShowsOnTheResultsPanel) {
    ASSERT_TRUE(service.ok()) << "skarnel-scores did not start";
    const std::string common = " --mode BBIRDS_100 --difficulty EASY --data-dir " + data.path() +
                               " --service-url " + service.Base() + " --nick " + Quoted(kNick);

    int code = -1;
    // The baseline has the same seed but no service and no data folder. It is compared with the
    // first uploaded play.
    const std::string offline = RunGame("--mode BBIRDS_100 --difficulty EASY --seed 7", &code);
    ASSERT_EQ(code, 0) << offline;
    const std::string first = RunGame("--seed 7" + common, &code);
    ASSERT_EQ(code, 0) << first;
    EXPECT_EQ(Report(first), Report(offline)) << "talking to a service changes nothing in the play";
    const std::string second = RunGame("--seed 8" + common, &code);
    ASSERT_EQ(code, 0) << second;

    desktop::FilePrefs stored(data.path());
    const std::string key = stored.GetString(GamePrefs::USER_KEY_PREFS);
    // This has to hold before the searches below: an empty key would be found at position 0 of any
    // text.
    ASSERT_FALSE(key.empty()) << first << second;
    EXPECT_EQ(first.find(key), std::string::npos) << "the user key never reaches a log";
    EXPECT_EQ(second.find(key), std::string::npos);
    auto book = records::ParseContent(*desktop::ReadFile(data.File("Scores.json")));
    ASSERT_TRUE(book);
    // The plays with seeds 7 and 8. The baseline had no data folder and isn't booked here.
    ASSERT_EQ(book->scores.size(), 2u);

    // A game scene on the same data folder, with the real HTTP client.
    std::string error;
    // Sets the static address for this process, before the scene is loaded and can send a request.
    // The fixture's destructor undoes it.
    ASSERT_TRUE(WebServices::SetServiceAddress(service.Base(), error)) << error;
    // The headless platform supplies everything but files, preferences and HTTP, which are swapped
    // for the real ones before the engine takes the platform over.
    engine::Platform p = headless::MakePlatform();
    p.files = std::make_unique<desktop::DiskFiles>(data.path());
    p.prefs = std::make_unique<desktop::FilePrefs>(data.path());
    p.http = curlhttp::CreateHttp();
    engine::Engine e(std::move(p));
    e.random().Seed(9);
    content::RegisterArt();
    content::RegisterScenes(e);
    engine::Object* player = e.CreateObject("AutoPlayer");
    player->AddComponent<AutoPlayer>();
    // The built-in player is created before the scene and must survive the load to play in it.
    e.DontDestroyOnLoad(player);
    ASSERT_TRUE(e.LoadSceneNow("Game"));

    GM_Game* gm = nullptr;
    // At most 36000 steps of 1/60 second, ten minutes of game time, so a play that never ends
    // fails the test instead of hanging it. The component is looked up again after each step and
    // may still be null.
    for (int i = 0; i < 60 * 60 * 10 && !(gm && gm->isGameEnd); ++i) {
        e.Step(1.f / 60);
        gm = e.FindComponent<GM_Game>("_GM");
    }
    ASSERT_TRUE(gm && gm->isGameEnd);
    GameOverHUD* hud = e.FindComponent<GameOverHUD>();
    ASSERT_NE(hud, nullptr);
    // The answer comes over a real connection, which needs real time and not only game time. Each
    // turn steps the engine and then sleeps 5 ms, so the wait lasts at least five seconds before
    // it gives up.
    for (int i = 0; i < 1000 && !hud->bestVal->gameObject().activeSelf(); ++i) {
        e.Step(1.f / 60);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(hud->bestVal->gameObject().activeSelf()) << "the week's best never arrived";
    EXPECT_EQ(hud->bestUser->text, kNick);
    // Either of the two stored plays may be the better one, so the panel may show the time of
    // either, formatted the same way.
    std::vector<std::string> times;
    for (const WS_Score& s : book->scores)
        times.push_back(GM_Game::GetTimteFormat(float(s.value2)));
    EXPECT_NE(std::find(times.begin(), times.end(), hud->bestVal->text), times.end())
        << hud->bestVal->text;
    Flags* flags = e.FindComponent<Flags>("Flags");
    ASSERT_NE(flags, nullptr);
    // The uploading plays ran headless too, so the flag has to match the culture that the headless
    // device reports.
    EXPECT_EQ(hud->bestFlag->sprite, flags->GetFlagSprite(headless::Device().culture));

    // The list the scores screen would show: the player's own row is marked.
    auto* ws = e.FindComponent<WebServices>("WebServices");
    ASSERT_NE(ws, nullptr);
    // The callback fills this in during a later step. It is captured by reference, so it has to
    // stay alive while the loop below waits.
    std::optional<WS_Content> list;
    ws->GetGlobalScores(
        [&](ResultStatuses s, const WS_Content* c) {
            EXPECT_EQ(s, ResultStatuses::SUCCESS);
            list = c ? std::optional<WS_Content>(*c) : std::nullopt;
        },
        100, "", "EASY", "BBIRDS_100", "", "", "", 0, 2, -1, 3);
    for (int i = 0; i < 1000 && !list; ++i) {
        e.Step(1.f / 60);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(list);
    // Two plays went up from this player, yet the list keeps a single row.
    ASSERT_EQ(list->scores.size(), 1u) << "one row per player";
    EXPECT_EQ(list->scores[0].userNick, kNick);
    EXPECT_TRUE(list->scores[0].myScore);
    EXPECT_EQ(list->scores[0].language, headless::Device().culture);
}

TEST(ScoresOffline, WithTheServiceGoneThePlayIsStillBookedAndNothingStalls) {
    std::string url;
    {
        // The service is started only to get an address that was really in use. It stops at the
        // end of this block, and the address then leads nowhere.
        testing_support::ScoresService gone;
        ASSERT_TRUE(gone.ok());
        url = gone.Base();
    }
    testing_support::TempDir data;
    int code = -1;
    const std::string out = RunGame("--mode WAVES --seed 3 --max-waves 1 --data-dir " +
                                        data.path() + " --service-url " + url + " --nick Solo",
                                    &code);
    ASSERT_EQ(code, 0) << out;
    // The logged error proves that the game did try the service and didn't just skip it.
    EXPECT_NE(out.find("GetGlobalScores Error: "), std::string::npos) << out;
    auto book = records::ParseContent(*desktop::ReadFile(data.File("Scores.json")));
    ASSERT_TRUE(book);
    EXPECT_EQ(book->scores.size(), 1u);
    // No user key was stored, because nobody was there to register the player.
    EXPECT_EQ(desktop::FilePrefs(data.path()).GetString(GamePrefs::USER_KEY_PREFS), "");
}

// How many plays the service took: it logs one line per answered request.
int Answered(const testing_support::ScoresService& service, const std::string& line) {
    const std::optional<std::string> log = desktop::ReadFile(service.dir().File("service.log"));
    int n = 0;
    // Each search starts one character after the last hit. With hits at 0 and 20 it looks from 0,
    // 1 and 21, and counts 2. A log that can't be read counts as 0.
    for (size_t at = 0; log && (at = log->find(line, at)) != std::string::npos; ++at) ++n;
    return n;
}
// Only uploads answered with status 200 count; refused ones don't.
int PlaysTaken(const testing_support::ScoresService& service) {
    return Answered(service, "AddScore 200");
}

// The number of plays still to be sent. A missing file, broken JSON or no "plays" field all count
// as none.
size_t Waiting(const testing_support::TempDir& data) {
    const std::optional<std::string> text = desktop::ReadFile(data.File("Outbox.json"));
    if (!text) return 0;
    const nlohmann::json j = nlohmann::json::parse(*text, nullptr, false);
    return j.is_object() && j.contains("plays") ? j["plays"].size() : 0;
}

// A play made offline waits in the outbox and goes up once, with the next
// play, when the service answers again.
TEST(ScoresOutbox, APlayMadeOfflineGoesUpOnceWhenTheServiceIsBack) {
    testing_support::TempDir data;
    const std::string common =
        " --mode WAVES --max-waves 1 --data-dir " + data.path() + " --nick Solo";
    int code = -1;
    // A port that was just found free, so the first play meets no service.
    const std::string nobody = "http://127.0.0.1:" + std::to_string(testing_support::FreePort());
    std::string out = RunGame("--seed 3 --service-url " + nobody + common, &code);
    ASSERT_EQ(code, 0) << out;
    EXPECT_EQ(Waiting(data), 1u) << out;

    // Started only after the offline play, so its log begins empty and every upload counted below
    // belongs to the later runs.
    testing_support::ScoresService service;
    ASSERT_TRUE(service.ok()) << "skarnel-scores did not start";
    out = RunGame("--seed 4 --service-url " + service.Base() + common, &code);
    ASSERT_EQ(code, 0) << out;
    EXPECT_EQ(PlaysTaken(service), 2) << "the waiting play and the new one\n" << out;
    EXPECT_EQ(Waiting(data), 0u);
    out = RunGame("--seed 5 --service-url " + service.Base() + common, &code);
    ASSERT_EQ(code, 0) << out;
    // One more than before. If the play from the outbox were sent again, the count would be higher
    // than 3.
    EXPECT_EQ(PlaysTaken(service), 3) << "nothing sent twice\n" << out;
    auto book = records::ParseContent(*desktop::ReadFile(data.File("Scores.json")));
    ASSERT_TRUE(book);
    // The local book holds all three plays, whether they went up at once or had to wait.
    EXPECT_EQ(book->scores.size(), 3u);
}

// Copies of the game started together on one fresh folder register one
// player between them, and no play is lost or sent twice.
TEST(ScoresOutbox, CopiesOnOneFolderRegisterOnceAndLoseNoPlay) {
    testing_support::ScoresService service;
    ASSERT_TRUE(service.ok()) << "skarnel-scores did not start";
    testing_support::TempDir data;
    constexpr int kCopies = 4;
    std::string cmd;
    // Each command ends in an ampersand, so the shell starts the next copy without waiting and all
    // four work on the folder together.
    for (int c = 0; c < kCopies; ++c)
        cmd += std::string(SKARNEL_BINARY) +
               " --headless --autoplay --mode WAVES --max-waves 1 --seed " + std::to_string(c) +
               " --data-dir " + data.path() + " --service-url " + service.Base() +
               " --nick Solo >/dev/null 2>&1 & ";
    // Holds the shell until every copy has finished, so the files and the log are final when they
    // are read. A plain wait ends with 0 however the copies ended; the counts below show how they
    // fared.
    cmd += "wait";
    ASSERT_EQ(testing_support::RunCommand(cmd).exitCode, 0);
    EXPECT_EQ(Answered(service, "CreateUser 200"), 1);
    // A copy may end while a play is still waiting, so the two places are added up: three sent and
    // one in the outbox also make 4. A lost play would give less, one sent twice more.
    EXPECT_EQ(PlaysTaken(service) + int(Waiting(data)), kCopies)
        << "every play went up or waits for the next start";
    auto book = records::ParseContent(*desktop::ReadFile(data.File("Scores.json")));
    ASSERT_TRUE(book);
    EXPECT_EQ(book->scores.size(), size_t(kCopies));
}

}  // namespace
