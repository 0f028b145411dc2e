// The window's event pump (on SDL's offscreen video driver) and the real
// binary under a virtual X server.
#include "platform/sdl/sdl_window.h"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "engine/engine.h"
#include "platform/headless/headless.h"
#include "platform/sdl/sdl_input.h"
#include "platform/sdl/sdl_renderer.h"
#include "support/temp_dir.h"

namespace {

// Points at the running test's local vector, so the component can report without being handed
// anything at construction. While it is null, pause calls are dropped.
std::vector<bool>* g_pauses = nullptr;

// Appends each pause call in order, so a single comparison checks both how many calls came and
// which way each went.
class PauseProbe : public engine::Behaviour<PauseProbe> {
  public:
    void OnApplicationPause(bool paused) override {
        if (g_pauses) g_pauses->push_back(paused);
    }
};

// Only queues the event: SDL copies it, so the local may go, and nothing reacts until the next
// Pump. The window ID ties the event to this window.
void PushWindowEvent(SDL_Window* w, Uint8 what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    e.window.windowID = SDL_GetWindowID(w);
    SDL_PushEvent(&e);
}

TEST(SdlWindowTest, FocusBecomesThePauseAndClosingEndsTheLoop) {
    // SDL picks its video driver when video starts, so the hint has to be in place before the
    // window opens. It is reset right afterwards so that later tests in the process are not bound
    // to it.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    std::unique_ptr<sdl::Window> window = sdl::Window::Open({});
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    if (!window) GTEST_SKIP() << "no offscreen video driver";
    std::unique_ptr<sdl::Renderer> renderer = window->CreateRenderer();
    ASSERT_NE(renderer, nullptr);
    EXPECT_GT(renderer->width(), 0);
    {
        // The inner block makes the input and the engine go away before the renderer and the
        // window are released below.
        sdl::Input input;
        engine::Engine e(headless::MakePlatform());
        std::vector<bool> pauses;
        g_pauses = &pauses;
        e.CreateObject("probe")->AddComponent<PauseProbe>();
        e.Step(1.f / 60);

        // Both events wait in the queue for one Pump. A pause for each would record true twice and
        // break the exact comparison with {true, false}.
        PushWindowEvent(window->sdl(), SDL_WINDOWEVENT_FOCUS_LOST);
        PushWindowEvent(window->sdl(), SDL_WINDOWEVENT_MINIMIZED);  // still one pause
        EXPECT_TRUE(window->Pump(e, input, *renderer));
        PushWindowEvent(window->sdl(), SDL_WINDOWEVENT_FOCUS_GAINED);
        EXPECT_TRUE(window->Pump(e, input, *renderer));
        EXPECT_EQ(pauses, (std::vector<bool>{true, false}));

        // Pump's result is the loop's condition: true after the focus events, false once the
        // window is asked to close.
        PushWindowEvent(window->sdl(), SDL_WINDOWEVENT_CLOSE);
        EXPECT_FALSE(window->Pump(e, input, *renderer));
        // The vector is declared after the engine and so is destroyed before it. Clearing the
        // pointer keeps a pause call during the engine's teardown from writing to a dead vector.
        g_pauses = nullptr;
    }
    renderer.reset();
    window.reset();
}

bool HaveXvfb() {
    return std::system("command -v xvfb-run > /dev/null 2>&1") == 0;
}

TEST(SdlBinaryTest, TestSceneRunsUnderXvfbAndSavesAPicture) {
    if (!HaveXvfb()) GTEST_SKIP() << "xvfb-run is not installed";
    testing_support::TempDir tmp;
    const std::filesystem::path dir = tmp.path();
    std::string shot = (dir / "shot.png").string();
    // The -a option picks a free display number, so parallel runs don't collide. The single quotes
    // keep paths with spaces whole, and a run cut off by timeout gives a non-zero status.
    std::string cmd = "timeout 240 xvfb-run -a -s '-screen 0 1280x720x24' '" +
                      std::string(SKARNEL_BINARY) + "' --scene Test --data-dir '" + dir.string() +
                      "' --frames 120 --screenshot '" + shot + "' > '" +
                      (dir / "log.txt").string() + "' 2>&1";
    int rc = std::system(cmd.c_str());
    // Expected rather than asserted, so that after a bad exit the next check still runs and can
    // point to the log.
    EXPECT_EQ(rc, 0) << cmd;
    ASSERT_TRUE(std::filesystem::exists(shot)) << "see " << (dir / "log.txt");

    SDL_Surface* png = IMG_Load(shot.c_str());
    ASSERT_NE(png, nullptr) << IMG_GetError();
    // Converts to 32 bits a pixel whatever the PNG holds, so that each pixel below reads as one
    // Uint32.
    SDL_Surface* rgb = SDL_ConvertSurfaceFormat(png, SDL_PIXELFORMAT_ARGB8888, 0);
    ASSERT_NE(rgb, nullptr);
    EXPECT_EQ(rgb->w, 1280);
    EXPECT_EQ(rgb->h, 720);
    // Every seventh pixel each way is enough: 183 columns by 103 rows, 18849 samples. The pitch is
    // in bytes, hence the division by 4.
    std::set<Uint32> colours;
    for (int y = 0; y < rgb->h; y += 7)
        for (int x = 0; x < rgb->w; x += 7)
            colours.insert(static_cast<Uint32*>(rgb->pixels)[y * (rgb->pitch / 4) + x]);
    // Sprites, text and buttons: far more than a cleared screen's one colour.
    EXPECT_GT(colours.size(), 50u);
    SDL_FreeSurface(rgb);
    SDL_FreeSurface(png);
}

// Full screen as the player sees it, on a display of another shape than the
// game's and with no window manager to carry the request out: the picture
// fills the screen, and leaving full screen brings back the window.
TEST(SdlBinaryTest, FullScreenFillsTheDisplayAndLeavingItRestoresTheWindow) {
    if (!HaveXvfb()) GTEST_SKIP() << "xvfb-run is not installed";
    testing_support::TempDir tmp;
    const std::filesystem::path dir = tmp.path();
    // The steps go into a script so that the game and the tools driving it share one virtual
    // display, without another layer of shell quoting.
    const std::string script = (dir / "run.sh").string();
    {
        // The stream's scope closes and flushes the script before bash reads it.
        std::ofstream sh(script);
        sh << "'" << SKARNEL_BINARY << "' --data-dir '" << dir.string()
           << "' --fullscreen --size 800x450 "
           << ">/dev/null 2>&1 & p=$!\n"
           << "sleep 2\n"
           << "for i in $(seq 50); do w=$(xdotool search --onlyvisible --name Skarnel | tail -1); "
              "[ -n \"$w\" ] && break; sleep 0.2; done\n"
           // Until the first frame is up (a sanitizer build takes a while): the sky is never dark.
           << "for i in $(seq 60); do sleep 0.5; import -window root '"
           << (dir / "full.png").string()
           << "'; "
              "[ \"$(convert '"
           << (dir / "full.png").string()
           << "' -crop 1280x2+0+0 +repage -format "
              "'%[fx:minima>0.2]' info:)\" = 1 ] && { lit=1; break; }; done\n"
           // A sky that never shows (a card or a veil over the scene) fails here, not at the
           // timeout.
           << "[ -n \"$lit\" ] || { kill $p; wait $p; exit 3; }\n"
           << "xdotool getwindowgeometry --shell $w > '" << (dir / "full.txt").string() << "'\n"
           << "xdotool key --window $w F11; sleep 1.5\n"
           << "xdotool getwindowgeometry --shell $w > '" << (dir / "window.txt").string() << "'\n"
           << "xdotool key --window $w F11; sleep 1.5\n"
           << "xdotool getwindowgeometry --shell $w > '" << (dir / "again.txt").string() << "'\n"
           << "kill $p; wait $p\n";
    }
    // The script's own sleeps come to at most 2 + 10 + 30 + 3 = 45 seconds, which leaves the tools
    // time before the 120 second limit.
    std::string cmd =
        "timeout 120 xvfb-run -a -s '-screen 0 1280x1024x24' bash '" + script + "' >/dev/null 2>&1";
    // The script ends with wait, so its status is the game's own: the game has to answer the kill
    // with a normal exit of 0. Status 3 means the top rows never lit up.
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;

    // Reads the KEY=value lines xdotool wrote. From "WIDTH=800" it skips the key and the equals
    // sign and parses 800. A missing key or file gives -1, which matches no expected value.
    auto geometry = [&](const char* file) {
        std::ifstream in(dir / file);
        std::string all((std::istreambuf_iterator<char>(in)), {});
        auto value = [&](const std::string& key) {
            auto at = all.find(key + "=");
            return at == std::string::npos ? -1 : std::atoi(all.c_str() + at + key.size() + 1);
        };
        return SDL_Rect{value("X"), value("Y"), value("WIDTH"), value("HEIGHT")};
    };
    // Taken in the order full screen, F11, window, F11, full screen again.
    const SDL_Rect full = geometry("full.txt"), window = geometry("window.txt"),
                   again = geometry("again.txt");
    EXPECT_EQ(full.w, 1280);
    EXPECT_EQ(full.h, 1024);
    EXPECT_EQ(full.x, 0);
    EXPECT_EQ(full.y, 0);
    EXPECT_EQ(window.w, 800) << "the size asked for comes back";
    EXPECT_EQ(window.h, 450);
    // On the 1280x1024 screen an 800x450 window is centred at 240, 287.
    EXPECT_EQ(window.x, (1280 - 800) / 2) << "centred";
    EXPECT_EQ(window.y, (1024 - 450) / 2);
    EXPECT_EQ(again.w, 1280);
    EXPECT_EQ(again.h, 1024);

    // No black band at the top or the bottom of the screen, nor at the sides.
    SDL_Surface* png = IMG_Load((dir / "full.png").string().c_str());
    ASSERT_NE(png, nullptr) << IMG_GetError();
    SDL_Surface* rgb = SDL_ConvertSurfaceFormat(png, SDL_PIXELFORMAT_ARGB8888, 0);
    ASSERT_NE(rgb, nullptr);
    // The three channels are summed, so near-black counts too: (9, 9, 9) gives 27 and is dark,
    // (10, 10, 10) gives 30 and is not.
    auto dark = [&](int x, int y) {
        Uint8 r, g, b;
        SDL_GetRGB(static_cast<Uint32*>(rgb->pixels)[y * (rgb->pitch / 4) + x], rgb->format, &r, &g,
                   &b);
        return r + g + b < 30;
    };
    // Samples every 16 pixels along lines two pixels in from each edge. A 16:9 picture fitted to
    // this width would be 720 rows high and leave 152 black rows above and below, which these
    // lines would hit.
    int darkEdge = 0;
    for (int x = 0; x < rgb->w; x += 16) darkEdge += dark(x, 2) + dark(x, rgb->h - 3);
    for (int y = 0; y < rgb->h; y += 16) darkEdge += dark(2, y) + dark(rgb->w - 3, y);
    EXPECT_EQ(darkEdge, 0) << "black at the screen's edges";
    SDL_FreeSurface(rgb);
    SDL_FreeSurface(png);
}

}  // namespace
