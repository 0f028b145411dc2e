// The score book and lists at the sizes a long-lived install reaches: an
// append and a local-list load over 10,000 stored plays, and the frame in which
// a list of 100 rows is built (the longest one must stay under 16.7 ms).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "content/art.h"
#include "content/score_list.h"
#include "content/ui_builder.h"
#include "engine/engine.h"
#include "localization/Flags.h"
#include "platform/desktop/desktop.h"
#include "platform/headless/headless.h"
#include "scores/ScoresManager.h"

namespace {

constexpr float kStep = 1.f / 60.f;

struct Folder {
    Folder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "skarnel-bench-XXXXXX").string();
        path = ::mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~Folder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string path;
};

const char* const kModes[] = {"WAVES", "BBIRDS_100", "TIME_FOR_BIRDS", "PASSING_TIME"};
const char* const kLevels[] = {"EASY", "NORMAL", "HARD"};

// Plays spread over every mode and difficulty, as a player's book would be.
WS_Content Book(int plays) {
    WS_Content c;
    for (int i = 0; i < plays; ++i)
        c.scores.push_back({639336240000000000 + i, "English", double(i % 997 * 50),
                            30 + i % 83 * 0.37, double(i % 13), kLevels[i % 3], kModes[(i / 3) % 4],
                            "", "", "", "Kasia", false});
    return c;
}

struct ListScene {
    explicit ListScene(const std::string& dir) {
        engine::Log::Quiet(true);
        engine::Platform p = headless::MakePlatform();
        p.files = std::make_unique<desktop::DiskFiles>(dir);
        e = std::make_unique<engine::Engine>(std::move(p));
        content::RegisterArt();
        engine::Object* camObj = e->CreateObject("MainCamera");
        auto* cam = camObj->AddComponent<engine::Camera>();
        engine::Object* canvas = content::ui::Canvas(*e, "Canvas", cam, 0);
        content::SetFlagSprites(*e->CreateObject("Flags")->AddComponent<Flags>());
        scores = canvas->AddComponent<ScoresManager>();
        content::ScoreListLayout layout;
        layout.size = {620, 560};
        content::BuildScoreList(canvas, *scores, layout);
        scores->gameMode = GameMode::WAVES;
        scores->difficult = DifficultMode::EASY;
        scores->listType = ScoreListType::MY;
        e->Step(kStep);
    }
    std::unique_ptr<engine::Engine> e;
    ScoresManager* scores = nullptr;
};

void BM_BookAppendAt10000Plays(benchmark::State& state) {
    Folder dir;
    desktop::DiskFiles files(dir.path);
    files.WriteText(files.Join(dir.path, "Scores.json"), records::Dump(Book(10000)));
    ListScene s(dir.path);
    int i = 0;
    for (auto _ : state)
        s.scores->AddScore(1000 + i++, 61.5, 3, GameMode::WAVES, DifficultMode::EASY);
    state.counters["plays_in_book"] = 10000 + i;
}
BENCHMARK(BM_BookAppendAt10000Plays)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_LocalListLoadAt10000Plays(benchmark::State& state) {
    Folder dir;
    desktop::DiskFiles files(dir.path);
    files.WriteText(files.Join(dir.path, "Scores.json"), records::Dump(Book(10000)));
    ListScene s(dir.path);
    for (auto _ : state) {
        s.scores->LoadScoreData();
        state.PauseTiming();
        s.e->Step(kStep);  // the old rows go at the end of the frame
        state.ResumeTiming();
    }
    state.counters["rows"] = double(s.scores->scoreItems.size());
}
BENCHMARK(BM_LocalListLoadAt10000Plays)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// A reply of 100 rows handed to the list, and the frame that lays them out and
// draws them: the longest such frame is what a player could feel.
void BM_FrameBuildingA100RowList(benchmark::State& state) {
    Folder dir;
    ListScene s(dir.path);
    WS_Content reply = Book(100);
    double longestMs = 0, totalMs = 0;
    long long n = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        s.scores->LoadScoreData();  // clears the last rows
        s.scores->SetScores(ResultStatuses::SUCCESS, &reply);
        s.e->Step(kStep);
        double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        longestMs = std::max(longestMs, ms);
        totalMs += ms;
        ++n;
    }
    state.counters["longest_frame_ms"] = longestMs;
    state.counters["mean_frame_ms"] = totalMs / double(n);
    state.counters["frame_budget_ms"] = 1000.0 / 60;
}
BENCHMARK(BM_FrameBuildingA100RowList)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
