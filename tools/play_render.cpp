/*
 * Steps the game at a fixed 60 frames a second, its sound calls going to a loopback device, until
 * the game reports its end. RecordPlay opens the device first, gives the engine a forwarding
 * wrapper around it, seeds the random source, and loads the game scene with an autoplayer already
 * present. A callback on the device counts clips and decides which are audible. Scores are read
 * while the engine lives, the samples once it is gone.
 */
#include "tools/play_render.h"

#include "content/art.h"
#include "content/scenes.h"
#include "content/sound_supply.h"
#include "engine/engine.h"
#include "gameplay/AutoPlayer.h"
#include "gameplay/BirdsManager.h"
#include "gameplay/GM_Game.h"
#include "gameplay/ShotsManager.h"
#include "model/GamePrefs.h"
#include "platform/headless/headless.h"
#include "platform/openal/openal_loopback.h"

namespace playrender {
namespace {

// The headless run's own frame and its limit on a play.
constexpr float kFixedStep = 1.f / 60.f;
// 648,000 frames, which is three hours of play at 60 frames a second; a play still running then is
// reported as an error.
constexpr long long kFrameCap = 60LL * 60 * 60 * 3;

// The engine owns its platform's audio; the render must outlive the engine.
class Borrowed final : public engine::IAudio {
  public:
    explicit Borrowed(engine::IAudio& a) : a_(a) {}
    bool available() const override { return a_.available(); }
    engine::VoiceId CreateVoice() override { return a_.CreateVoice(); }
    void DestroyVoice(engine::VoiceId v) override { a_.DestroyVoice(v); }
    void Play(engine::VoiceId v, const engine::AudioClip& clip, float pitch, float volume,
              bool loop) override {
        a_.Play(v, clip, pitch, volume, loop);
    }
    void Stop(engine::VoiceId v) override { a_.Stop(v); }
    bool IsPlaying(engine::VoiceId v) const override { return a_.IsPlaying(v); }
    void SetVolume(engine::VoiceId v, float volume) override { a_.SetVolume(v, volume); }
    void SetPitch(engine::VoiceId v, float pitch) override { a_.SetPitch(v, pitch); }
    void Tick(float dt) override { a_.Tick(dt); }

  private:
    engine::IAudio& a_;
};

}  // namespace

// Muted clips count too, since plays is filled before the layer mask is applied.
int RecordedPlay::Plays(content::Layer layer) const {
    int n = 0;
    for (const auto& [name, count] : plays)
        if (content::LayerOf(name) == layer) n += count;
    return n;
}

std::optional<RecordedPlay> RecordPlay(const PlaySetup& setup, std::string& error) {
    std::unique_ptr<openal::LoopbackAudio> device =
        openal::LoopbackAudio::Open({setup.rate, false}, error);
    if (!device) return std::nullopt;
    RecordedPlay out;
    out.mode = NameOf(setup.mode);
    out.seed = setup.seed;
    out.rate = setup.rate;
    // Counting comes before the mask test, so a render of one layer still carries the counts of
    // the whole play.
    device->SetAudible([&](const engine::AudioClipData& clip) {
        ++out.plays[clip.name];
        return (setup.layers & static_cast<unsigned>(content::LayerOf(clip.name))) != 0;
    });
    content::RegisterArt();
    {
        engine::Platform platform = headless::MakePlatform();
        platform.audio = std::make_unique<Borrowed>(*device);
        engine::Engine e(std::move(platform));
        // A headless run makes no sounds; this one is here to hear them.
        content::SetSynthesis(content::Synthesis::AtOnce);
        e.random().Seed(setup.seed);
        content::RegisterScenes(e);
        GamePrefs::SetGameMode(setup.mode);
        GamePrefs::SetCanShowMirvoAdInMenu(true);
        engine::Object* player = e.CreateObject("AutoPlayer");
        player->AddComponent<AutoPlayer>()->maxWaves = setup.maxWaves;
        // Created before the scene load below, the autoplayer has to be marked to survive it.
        e.DontDestroyOnLoad(player);
        if (!e.LoadSceneNow("Game")) {
            error = "the game scene did not load";
            return std::nullopt;
        }
        engine::Ref<GM_Game> game;
        long long loads = -1;
        while (e.time().frameCount < kFrameCap) {
            e.Step(kFixedStep);
            // A scene load replaces the objects, so the component is looked up again when the load
            // count moves or the reference is empty.
            if (loads != e.sceneLoads() || !game) {
                loads = e.sceneLoads();
                game = e.FindComponent<GM_Game>("_GM");
            }
            if (game && game->isGameEnd) break;
        }
        // Reached by the frame cap as well as by the break, so the end is tested again before any
        // result is read.
        if (!game || !game->isGameEnd) {
            error = "the play did not end";
            return std::nullopt;
        }
        BirdsManager* bm = game->bm.get();
        ShotsManager* shots = bm ? bm->shotsManager.get() : nullptr;
        out.score = bm ? bm->score : 0;
        out.allShots = shots ? shots->allShots : 0;
        out.frames = e.time().frameCount;
        out.playTime = game->playTime();
        // Comes after frames is read, so the tail adds samples but no frames: one second at 44,100
        // Hz is 44,100 samples more. It runs inside the engine's scope, before teardown can touch
        // the voices.
        device->RenderSeconds(setup.tailSeconds);
    }
    out.samples = device->samples();
    return out;
}

}  // namespace playrender
