// A play scene on a small sheet of the test's own: the real scene builder,
// catalogue, sheet manager, sound path and effects, with a board mode that
// only adds up what the tiles report (as a real mode does) and counts the
// end-of-run flows.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/headless.h"
#include "engine/random.h"
#include "flow/scenes.h"
#include "gameplay/breaks.h"
#include "gameplay/g_input_manager.h"
#include "gameplay/game_effect.h"
#include "gameplay/piano_tiles.h"
#include "gameplay/play_scenes.h"
#include "gameplay/playfield.h"
#include "support/audio_fixture.h"

namespace kf::board_test {

class RecordingBoard : public Playfield {
public:
    int waitCalls = 0;
    int panelFlows = 0;
    std::vector<int> scores;
    std::vector<std::pair<float, bool>> finished;

    using Playfield::GenerateShortTile;
    void GenerateShortTile(const GSongScore* score, float baseBeat, float periodStick, bool lastTile) override {
        GenerateShortTileNoneGiftTile(score, baseBeat, periodStick, lastTile);
    }
    void UIWaitToStart() override { ++waitCalls; }
    void UserGetScore(int score) override {
        UserScore += score;
        scores.push_back(score);
    }
    void UserFinishPeriod(float periodStick, bool lastTile) override { finished.push_back({periodStick, lastTile}); }
    void GameOverPanelFlow() override { ++panelFlows; }
};

struct Paragraph {
    float baseBeats;
    std::string main;
    std::string sub = "T";  // a paragraph needs two lines; one beat of rest
    std::string sub2 = "";   // a third line, when not empty
};

// A sheet at 120 bpm (half a second per beat) unless told otherwise.
inline std::string Sheet(const std::vector<Paragraph>& paragraphs, int bpm = 120) {
    std::string s = "{\"baseBpm\": " + std::to_string(bpm) + ", \"musics\": [";
    for (size_t i = 0; i < paragraphs.size(); ++i) {
        const Paragraph& p = paragraphs[i];
        s += (i ? ", " : "") + std::string("{\"id\": ") + std::to_string(i + 1) +
             ", \"baseBeats\": " + std::to_string(p.baseBeats) +
             ", \"instruments\": [\"piano\", \"piano\", \"piano\"], \"scores\": [\"" + p.main + "\", \"" + p.sub + "\"" +
             (p.sub2.empty() ? "" : ", \"" + p.sub2 + "\"") + "]}";
    }
    return s + "]}";
}

inline const char* const kNotes[] = {"C-4", "D-4", "E-4", "F-4", "G-4", "A-4", "B-4", "C-5", "#A-3", "C-3", "E-3"};

class BoardTest : public ::testing::Test {
protected:
    test::AssetFolder assets;
    std::unique_ptr<HeadlessRunner> run;
    RecordingBoard* board = nullptr;
    PlayScene scene;

    void SetUp() override {
        Random::SetSeed(20240611);
        for (const char* n : kNotes) assets.Clip(std::string("Audio/Music/piano/") + n);
        std::filesystem::create_directories(assets.Root() / "Data");
        std::filesystem::create_directories(assets.Root() / "Sheets");
        std::ofstream(assets.Root() / "Data/song.csv")
            << "SongID,SongName,SongFile,Author,LevelToUnlock,VideoToUnlock,MusicToUnlock,DiamondToUnlock,CardImage\n"
               "1,Fixture,fixture,Tests,0,0,0,0,\n"
               "2,Canon,canon_fixture,Tests,0,0,0,0,\n";
        Playfield::SONGID = "1";
        Playfield::GAMEMODE = GameMode::PlayMode;
    }
    void TearDown() override {
        run.reset();
        Playfield::SONGID.clear();
        Playfield::GAMEMODE = GameMode::Unknown;
        Playfield::SHEET_OVERRIDE.reset();
    }

    // Writes the sheet for song "1" and opens the play scene (its first
    // frame has run: the board is waiting with its start tile).
    void Open(const std::string& sheet, HeadlessRunner::Options o = {}) {
        std::ofstream(assets.Root() / "Sheets/fixture.json") << sheet;
        std::ofstream(assets.Root() / "Sheets/canon_fixture.json") << sheet;
        o.assetRoots = {assets.Root(), KF_SOURCE_ASSETS};
        run.reset();  // one engine at a time
        board = nullptr;
        run = std::make_unique<HeadlessRunner>(o);
        RegisterGameScenes(run->world());
        run->world().RegisterScene(kScenePlayMode, [this](World& w) {
            scene = BuildPlayScene<RecordingBoard>(w, kScenePlayMode);
            board = static_cast<RecordingBoard*>(scene.board);
        });
        ASSERT_TRUE(run->LoadScene(kScenePlayMode));
        run->Step();
    }

    // --- where things are ---
    Vec2 ScreenOfBoardPoint(Vec2 boardLocal) const {
        return run->engine().camera().WorldToScreen(board->gameObject()->LocalToWorld(boardLocal));
    }
    Vec2 ScreenOf(const GameObject* o, Vec2 local = {0, 0}) const {
        return run->engine().camera().WorldToScreen(o->LocalToWorld(local));
    }
    // Board-local centre of a tile.
    float BoardY(const PianoTile* t) const { return board->BoardY(t->gameObject()); }
    float ScreenHeight() const { return float(run->engine().platform().ScreenHeight()); }

    template <typename T>
    std::vector<T*> TilesOf() const {
        std::vector<T*> out;
        for (PianoTile* t : board->CurrentPianoTiles)
            if (auto* x = dynamic_cast<T*>(t)) out.push_back(x);
        return out;
    }
    PianoStartTile* StartTile() const {
        auto tiles = TilesOf<PianoStartTile>();
        return tiles.empty() ? nullptr : tiles.front();
    }
    int ColumnOf(const PianoTile* t) const { return Playfield::SttByX(t->gameObject()->LocalPosition().x); }

    void TapStart() {
        ASSERT_NE(StartTile(), nullptr);
        run->Tap(ScreenOf(StartTile()->gameObject()));
    }

    // Steps until the tile's bottom edge reaches the hit line, then puts a
    // finger down there (the press lands in the frame this steps).
    Vec2 PressAtLine(PianoTile* t, int finger) {
        while (BoardY(t) - t->TileLength() / 2 > board->TileCheckerY) run->Step();
        Vec2 at = ScreenOfBoardPoint({t->gameObject()->LocalPosition().x, board->TileCheckerY});
        run->TouchDown(finger, at);
        run->Step();
        return at;
    }

    // (note, seconds on the output stream) of every audible note one-shot,
    // in the order they were started or queued.
    std::vector<std::pair<std::string, double>> Heard() const {
        std::vector<std::pair<std::string, double>> out;
        for (auto& e : run->audio().OneShots())
            if (e.volume > 0 && e.clip.find("Audio/Music/") == 0)
                out.push_back({e.clip.substr(e.clip.rfind('/') + 1), double(e.streamFrame) / AudioDevice::kStreamRate});
        return out;
    }

    // Plays like a careful player through the real input path: every sound
    // tile is pressed at the hit line once its bottom edge reaches it (both
    // tiles of a double with two fingers), long tiles are held until they
    // finish. Stops early when the run is over.
    void PlayFor(double seconds) {
        double end = run->engine().time().unscaledTime() + seconds - 1e-9;
        while (run->engine().time().unscaledTime() < end && board->CurrentState != GameState::Over) {
            for (auto it = taps_.begin(); it != taps_.end();) {
                auto* long_ = dynamic_cast<PianoSoundTileLong*>(it->tile.Get());
                if (!long_ || (long_->IsActived && !long_->IsPressing) || !it->hold) {
                    run->TouchUp(it->finger, it->at);
                    it = taps_.erase(it);
                } else {
                    ++it;
                }
            }
            float hitY = board->TileCheckerY;
            for (PianoTile* t : board->CurrentPianoTiles) {
                auto* sound = dynamic_cast<PianoSoundTile*>(t);
                if (!sound || sound->IsActived || !sound->UserInteractive || Pending(sound)) continue;
                if (BoardY(t) - t->TileLength() / 2 > hitY) continue;
                Vec2 at = ScreenOfBoardPoint({t->gameObject()->LocalPosition().x, hitY});
                int finger = nextFinger_++;
                run->TouchDown(finger, at);
                taps_.push_back({sound, finger, at, dynamic_cast<PianoSoundTileLong*>(t) != nullptr});
                pending_.push_back(sound);
            }
            run->Step();
            std::erase_if(pending_, [](const Ref<PianoSoundTile>& r) { return !r || r->IsActived; });
        }
    }

private:
    struct Tap {
        Ref<PianoSoundTile> tile;
        int finger;
        Vec2 at;
        bool hold;
    };
    std::vector<Tap> taps_;
    // Pressed, waiting for the press to land (it lands in the next frame).
    std::vector<Ref<PianoSoundTile>> pending_;
    bool Pending(const PianoSoundTile* t) const {
        for (const auto& r : pending_)
            if (r.Get() == t) return true;
        return false;
    }
    int nextFinger_ = 1;
};

}  // namespace kf::board_test
