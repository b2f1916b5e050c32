// The board as the benchmarks play it: the catalogue's default song ("227")
// on a stand-in mode that reports score and progress to the effects layer
// the way a mode does, and a player that presses every sound tile at the
// hit line through the real input path.
#pragma once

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

namespace kf::bench {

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
    explicit Player(bool risingSpeed, int width = 1080, int height = 1920) : rising_(risingSpeed) {
        HeadlessRunner::Options o;
        o.width = width;
        o.height = height;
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

    // Fingers that go down and up at the next step.
    struct Fingers {
        int downs = 0, ups = 0;
    };

    // Work between frames: fingers up and down, the queue kept fed.
    Fingers Prepare() {
        Playfield* b = board();
        Fingers f;
        for (auto it = taps_.begin(); it != taps_.end();) {
            auto* held = dynamic_cast<PianoSoundTileLong*>(it->tile.Get());
            if (!held || !held->IsPressing) {
                run_->TouchUp(it->finger, it->at);
                it = taps_.erase(it);
                ++f.ups;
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
            ++f.downs;
        }
        if (b->SchedulingNodes.size() < 40) b->ScheduleGScoreWithSong(*b->CurrentSong, b->CurrentSchedulingPeriod);
        if (rising_) b->SetupSpeedScale(Playfield::CalculateSpeedScaleDueToParagraphStt(b->ParagraphStt));
        return f;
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

}  // namespace kf::bench
