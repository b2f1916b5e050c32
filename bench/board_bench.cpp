// The board under load: one frame of game logic with the screen full of
// tiles being played (sounds, judgement bursts, score bumps, the progress
// bar), the play scene's start, and a long run of passes at rising speed.
// The song is the catalogue's default ("227"); the board runs a stand-in
// mode that reports score and progress to the effects layer the way a mode
// does.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/headless.h"
#include "flow/scenes.h"
#include "gameplay/game_effect.h"
#include "gameplay/piano_tiles.h"
#include "gameplay/play_scenes.h"
#include "gameplay/playfield.h"
#include "gameplay/process_bar.h"
#include "constants/constant.h"
#include "song/music_rs_manager.h"

using namespace kf;

namespace {

class BenchBoard : public Playfield {
public:
    using Playfield::GenerateShortTile;
    void GenerateShortTile(const GSongScore* score, float baseBeat, float periodStick, bool lastTile) override {
        GenerateShortTileNoneGiftTile(score, baseBeat, periodStick, lastTile);
    }
    void UIWaitToStart() override {
        if (GameEffect* fx = Effects()) {
            fx->SetTopScore(0);
            fx->TheProcessBar->SetupForSong(*CurrentSong, ProcessBarStarType::Star);
        }
    }
    void UserGetScore(int score) override {
        UserScore += score;
        UserExp += TPS * float(score) / Constant::TPS_MILSTONE_TO_CALCULATE_EXP;
        if (GameEffect* fx = Effects()) {
            fx->SetExp(UserExp);
            fx->EffectUserScore(UserScore);
        }
    }
    void UserFinishPeriod(float periodStick, bool lastTile) override {
        GameEffect* fx = Effects();
        if (!fx || SongEndPeriod <= SongStartPeriod) return;
        float p = std::clamp((periodStick - SongStartPeriod) / (SongEndPeriod - SongStartPeriod), 0.f, 1.f);
        fx->TheProcessBar->SetPercent(p, true);
        if (lastTile) fx->TheProcessBar->DoOpenForItemIndex(std::max(ParagraphStt - 1, 0));
    }
    void GameOverPanelFlow() override {}
};

// Presses every sound tile at the hit line as its bottom edge reaches it,
// holds long tiles to their end; the next pass is queued before the last
// one runs out, at the speed of the paragraphs passed so far.
class Player {
public:
    explicit Player(bool risingSpeed) : rising_(risingSpeed) {
        HeadlessRunner::Options o;
        run_ = std::make_unique<HeadlessRunner>(o);
        RegisterGameScenes(run_->world());
        run_->world().RegisterScene(kScenePlayMode, [](World& w) { BuildPlayScene<BenchBoard>(w, kScenePlayMode); });
        Playfield::SONGID = "227";
        Playfield::GAMEMODE = GameMode::PlayMode;
    }
    ~Player() {
        run_.reset();
        Playfield::SONGID.clear();
        Playfield::GAMEMODE = GameMode::Unknown;
    }

    HeadlessRunner& run() { return *run_; }
    Playfield* board() const { return Playfield::Instance(); }

    bool Open() {
        if (!run_->LoadScene(kScenePlayMode)) return false;
        run_->Step();
        return board() && board()->CurrentSong;
    }

    void Start() {
        for (PianoTile* t : board()->CurrentPianoTiles)
            if (dynamic_cast<PianoStartTile*>(t)) {
                run_->Tap(run_->ScreenPointOf(t->gameObject()));
                return;
            }
    }

    // Work between frames: fingers up and down, the queue kept fed.
    void Prepare() {
        Playfield* b = board();
        for (auto it = taps_.begin(); it != taps_.end();) {
            auto* held = dynamic_cast<PianoSoundTileLong*>(it->tile.Get());
            if (!held || !held->IsPressing) {
                run_->TouchUp(it->finger, it->at);
                it = taps_.erase(it);
            } else {
                ++it;
            }
        }
        const Camera& camera = run_->engine().camera();
        for (PianoTile* t : b->CurrentPianoTiles) {
            auto* sound = dynamic_cast<PianoSoundTile*>(t);
            if (!sound || sound->IsActived || Pending(sound)) continue;
            if (b->BoardY(t->gameObject()) - t->TileLength() / 2 > b->TileCheckerY) continue;
            Vec2 at = camera.WorldToScreen(
                b->gameObject()->LocalToWorld({t->gameObject()->LocalPosition().x, b->TileCheckerY}));
            run_->TouchDown(nextFinger_, at);
            taps_.push_back({sound, nextFinger_++, at});
        }
        if (b->SchedulingNodes.size() < 40) b->ScheduleGScoreWithSong(*b->CurrentSong, b->CurrentSchedulingPeriod);
        if (rising_) b->SetupSpeedScale(Playfield::CalculateSpeedScaleDueToParagraphStt(b->ParagraphStt));
    }

    bool Over() const { return board()->CurrentState == GameState::Over; }

private:
    struct Tap {
        Ref<PianoSoundTile> tile;
        int finger;
        Vec2 at;
    };
    bool Pending(const PianoSoundTile* t) const {
        for (const Tap& tap : taps_)
            if (tap.tile.Get() == t) return true;
        return false;
    }

    std::unique_ptr<HeadlessRunner> run_;
    std::vector<Tap> taps_;
    int nextFinger_ = 1;
    bool rising_;
};

void BM_BoardFrameStep(benchmark::State& state) {
    Player player(false);
    if (!player.Open()) {
        state.SkipWithError("the default song does not load");
        return;
    }
    player.Start();
    // Into the song, so that the screen is full and bursts are running.
    for (int i = 0; i < 600; ++i) {
        player.Prepare();
        player.run().Step();
    }
    double tiles = 0;
    for (auto _ : state) {
        state.PauseTiming();
        player.Prepare();
        tiles += double(player.board()->CurrentPianoTiles.size());
        state.ResumeTiming();
        player.run().Step();
    }
    if (player.Over()) state.SkipWithError("the player missed a tile");
    state.counters["tiles"] = tiles / double(state.iterations());
    state.counters["timelines"] = double(player.run().engine().tweens().Count());
    state.counters["objects"] = double(player.run().world().ObjectCount());
}
BENCHMARK(BM_BoardFrameStep)->Unit(benchmark::kMicrosecond);

// Catalogue lookup, sheet parse, conversion, scheduling and the first rows:
// the play scene built and through its first frame.
void BM_BoardSceneStart(benchmark::State& state) {
    Player player(false);
    for (auto _ : state) {
        if (!player.Open()) {
            state.SkipWithError("the default song does not load");
            return;
        }
    }
    state.counters["tiles"] = double(player.board()->CurrentPianoTiles.size());
}
BENCHMARK(BM_BoardSceneStart)->Unit(benchmark::kMillisecond);

// Passes of the song back to back for a stretch of game time, faster and
// faster: what is alive stays within the board's bound.
void BM_BoardLongRun(benchmark::State& state) {
    const int minutes = int(state.range(0));
    for (auto _ : state) {
        Player player(true);
        if (!player.Open()) {
            state.SkipWithError("the default song does not load");
            return;
        }
        player.Start();
        size_t maxObjects = 0, maxTimelines = 0, maxQueue = 0, maxTiles = 0;
        size_t objectsAfterAMinute = 0;
        const int frames = minutes * 60 * 120;
        for (int f = 0; f < frames && !player.Over(); ++f) {
            player.Prepare();
            player.run().Step();
            Playfield* b = player.board();
            maxObjects = std::max(maxObjects, player.run().world().ObjectCount());
            maxTimelines = std::max(maxTimelines, player.run().engine().tweens().Count());
            maxQueue = std::max(maxQueue, b->SchedulingNodes.size());
            maxTiles = std::max(maxTiles, b->CurrentPianoTiles.size());
            if (f == 60 * 120) objectsAfterAMinute = maxObjects;
        }
        Playfield* b = player.board();
        if (player.Over()) state.SkipWithError("the player missed a tile");
        state.counters["passes"] = double(b->PassedSong);
        state.counters["paragraphs"] = double(b->ParagraphStt);
        state.counters["final_speed_scale"] = double(b->ScrollDownSpeedScale);
        state.counters["max_objects"] = double(maxObjects);
        state.counters["max_objects_first_minute"] = double(objectsAfterAMinute);
        state.counters["max_timelines"] = double(maxTimelines);
        state.counters["max_queue"] = double(maxQueue);
        state.counters["max_tiles"] = double(maxTiles);
    }
}
BENCHMARK(BM_BoardLongRun)->Arg(10)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
