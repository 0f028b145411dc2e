// Start-up, frame cost and memory of the windowed game, each measured in the
// same run against the reference program (bench/reference): a bare SDL2
// program with the game's window and renderer, linked with the game's
// libraries. The first frame is held against the reference that only
// clears; CPU and memory against the one that moves a see-through picture
// of a whole screen across the window each frame. Needs a display; without
// one it runs itself under xvfb-run (Xvfb and Mesa's llvmpipe).
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Run {
    bool ok = false;
    double firstFrame = 0;  // seconds from the start to the first presented frame
    double wall = 0;        // seconds from the start to the exit
    double cpu = 0;         // user + system seconds of the process and its threads, from launch
    double peakMiB = 0;
};

Run Spawn(const std::string& exe, const std::vector<std::string>& args, bool vsync) {
    Run r;
    int fds[2];
    if (pipe(fds) != 0) return r;
    auto start = Clock::now();
    pid_t pid = fork();
    if (pid < 0) return r;
    if (pid == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        int null = open("/dev/null", O_WRONLY);
        if (null >= 0) dup2(null, 2);
        setenv("SKARNEL_REPORT_FIRST_FRAME", "1", 1);
        if (!vsync) setenv("SDL_RENDER_VSYNC", "0", 1);
        std::vector<char*> argv{const_cast<char*>(exe.c_str())};
        for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(exe.c_str(), argv.data());
        _exit(127);
    }
    close(fds[1]);
    std::string out;
    char buf[512];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) {
        out.append(buf, size_t(n));
        if (r.firstFrame == 0 && out.find("first-frame") != std::string::npos)
            r.firstFrame = std::chrono::duration<double>(Clock::now() - start).count();
    }
    close(fds[0]);
    int status = 0;
    rusage ru{};
    wait4(pid, &status, 0, &ru);
    r.wall = std::chrono::duration<double>(Clock::now() - start).count();
    r.cpu = double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
            double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) * 1e-6;
    r.peakMiB = double(ru.ru_maxrss) / 1024.0;
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && r.firstFrame > 0;
    if (!r.ok)
        std::fprintf(stderr, "bench_window: %s did not run cleanly (status %d)\n", exe.c_str(),
                     status);
    return r;
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : 0.5 * (v[v.size() / 2 - 1] + v[v.size() / 2]);
}

constexpr int kRounds = 15;

// One start's seconds to its first frame, kept when it ran cleanly.
void AddFirstFrame(std::vector<double>& to, const std::string& exe,
                   const std::vector<std::string>& args) {
    if (const Run r = Spawn(exe, args, true); r.ok) to.push_back(r.firstFrame);
}

void Row(const std::string& what, double game, const char* unit, double ref, const char* refName,
         double goal) {
    double ratio = ref > 0 ? game / ref : 0;
    bool met = ratio > 0 && ratio <= goal;
    std::printf("%-38s %9.3f %-4s ref %9.3f (%s)  ratio %5.2f  goal <= %.2f  %s\n", what.c_str(),
                game, unit, ref, refName, ratio, goal, met ? "met" : "NOT MET");
}

// The median run of several, by CPU.
Run MedianByCpu(std::vector<Run> rs) {
    if (rs.empty()) return {};
    std::sort(rs.begin(), rs.end(), [](const Run& a, const Run& b) { return a.cpu < b.cpu; });
    return rs[rs.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("DISPLAY") && !std::getenv("SKARNEL_BENCH_NO_XVFB")) {
        // No screen: run again under a virtual one of the game's usual size.
        setenv("SKARNEL_BENCH_NO_XVFB", "1", 1);
        std::vector<char*> a{const_cast<char*>("xvfb-run"), const_cast<char*>("-a"),
                             const_cast<char*>("-s"), const_cast<char*>("-screen 0 1280x720x24")};
        for (int i = 0; i < argc; ++i) a.push_back(argv[i]);
        a.push_back(nullptr);
        execvp("xvfb-run", a.data());
        std::fprintf(stderr, "bench_window: no display and no xvfb-run\n");
        return 1;
    }
    // SKARNEL_BENCH_BINARY measures another build of the game (an older one, to compare).
    const char* other = std::getenv("SKARNEL_BENCH_BINARY");
    // --start measures the first frame alone.
    const bool startOnly = argc > 1 && std::strcmp(argv[1], "--start") == 0;
    const std::string game = other ? other : SKARNEL_BINARY, bare = REF_BARE, linked = REF_LINKED;
    char tmpl[] = "/tmp/skarnel-bench-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    const std::string tmp = tmpl;
    const std::string warmDir = tmp + "/warm";
    const std::vector<std::string> one{"--frames", "1"};
    const std::vector<std::string> gameOne{"--frames", "1", "--seed", "7"};

    std::printf("Windowed game against the reference program (medians of %d starts)\n", kRounds);
    // The warm starts share one data folder that a first start has filled.
    std::vector<std::string> warmArgs = gameOne;
    warmArgs.insert(warmArgs.end(), {"--data-dir", warmDir});
    Spawn(game, warmArgs, true);
    // The starts take turns, one of each a round: a machine that is slower
    // for a while is then slower for every program alike.
    std::vector<double> bares, linkeds, colds, warms;
    for (int i = 0; i < kRounds; ++i) {
        AddFirstFrame(bares, bare, one);
        AddFirstFrame(linkeds, linked, one);
        std::vector<std::string> coldArgs = gameOne;
        const std::string coldDir = tmp + "/cold" + std::to_string(i);
        coldArgs.insert(coldArgs.end(), {"--data-dir", coldDir});
        AddFirstFrame(colds, game, coldArgs);
        std::filesystem::remove_all(coldDir);
        AddFirstFrame(warms, game, warmArgs);
    }
    const double refBare = Median(bares), refLinked = Median(linkeds), cold = Median(colds),
                 warm = Median(warms);
    std::printf("%-38s %9.3f s    (bare SDL2 program, for comparison)\n",
                "first frame, clearing reference alone", refBare);
    Row("first frame, cold (empty cache)", cold, "s", refLinked, "clearing", 1.2);
    Row("first frame, warm (second start)", warm, "s", refLinked, "clearing", 1.1);
    if (startOnly) {
        std::filesystem::remove_all(tmp);
        return 0;
    }

    // 600 frames from launch at the display's rate, in every scene, against
    // the drawing reference over as many frames.
    const std::string frames = "600";
    const char* const scenes[] = {"Start", "Menu", "Game", "Scores", "SetNick", "LangSwitch"};
    auto sceneArgs = [&](const std::string& scene) {
        std::vector<std::string> a{"--scene",  scene,  "--seed",     "7",
                                   "--frames", frames, "--data-dir", warmDir};
        if (scene == "Game") a.push_back("--autoplay");
        return a;
    };
    // Rounds again: the reference's runs are spread over the same minutes as
    // the scenes' (its own CPU figure moved by a third from run to run).
    constexpr int kCpuRounds = 3;
    std::vector<Run> refRuns;
    std::vector<std::vector<Run>> sceneRuns(std::size(scenes));
    for (int r = 0; r < kCpuRounds; ++r) {
        if (Run x = Spawn(linked, {"--draw", "--frames", frames}, true); x.ok) refRuns.push_back(x);
        for (size_t i = 0; i < std::size(scenes); ++i)
            if (Run g = Spawn(game, sceneArgs(scenes[i]), true); g.ok) sceneRuns[i].push_back(g);
    }
    const Run ref = MedianByCpu(refRuns);
    double worstMemory = 0;
    std::string worstScene;
    for (size_t i = 0; i < std::size(scenes); ++i) {
        const Run g = MedianByCpu(sceneRuns[i]);
        Row(std::string("CPU from launch, 600 frames, ") + scenes[i], g.cpu, "s", ref.cpu,
            "drawing", 2.0);
        if (g.peakMiB > worstMemory) {
            worstMemory = g.peakMiB;
            worstScene = scenes[i];
        }
    }
    Row("peak memory, most of any scene (" + worstScene + ")", worstMemory, "MiB", ref.peakMiB,
        "drawing", 1.15);

    // Uncapped: how long a frame takes when nothing waits for the display.
    const int fast = 900;
    std::vector<std::string> uncapped{"--scene", "Game",     "--autoplay",         "--seed",
                                      "7",       "--frames", std::to_string(fast), "--data-dir",
                                      warmDir};
    Run gu = Spawn(game, uncapped, false);
    Run ru = Spawn(linked, {"--draw", "--frames", std::to_string(fast)}, false);
    double gms = (gu.wall - gu.firstFrame) * 1000 / (fast - 1),
           rms = (ru.wall - ru.firstFrame) * 1000 / (fast - 1);
    std::printf("%-38s %9.3f ms   ref %9.3f (drawing)  (no goal; frame work, not waiting)\n",
                "ms per frame, uncapped, Game", gms, rms);

    std::filesystem::remove_all(tmp);
    return 0;
}
