// The challenge and battle boards on the fixture's scene and catalogue, with
// their result panels (not built yet) recorded instead of opened.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "board_fixture.h"
#include "gameplay/autoplayer.h"
#include "gameplay/battle_scene.h"
#include "gameplay/playfield_battle_mode.h"
#include "gameplay/playfield_challenge_mode.h"
#include "progress/user_data_manager.h"

namespace kf::board_test {

class RecordingChallenge : public Playfield_ChallengeMode {
public:
    struct Panel {
        GameMode mode;
        std::string songID;
        double tps;
        bool newBest;
    };
    std::vector<Panel> panels;
    void OpenResultPanel(GameMode m, const std::string& songID, double tps, bool newBest) override {
        panels.push_back({m, songID, tps, newBest});
    }
};

class RecordingBattle : public Playfield_BattleMode {
public:
    std::vector<bool> panels;  // won, per panel opened
    void OpenResultPanel(bool won) override { panels.push_back(won); }
};

template <typename Mode>
class ModeTest : public BoardTest {
protected:
    Mode* mode = nullptr;

    void TearDown() override {
        BoardTest::TearDown();
        Playfield_BattleMode::OLUsers.clear();
    }

    // Writes the sheet of both fixture songs and opens the scene of the
    // mode (its first frame has run).
    void OpenMode(const char* sceneName, const std::string& sheet, std::function<void(const PlayScene&)> extra = {}) {
        std::ofstream(assets.Root() / "Sheets/fixture.json") << sheet;
        std::ofstream(assets.Root() / "Sheets/canon_fixture.json") << sheet;
        HeadlessRunner::Options o;
        o.assetRoots = {assets.Root(), KF_SOURCE_ASSETS};
        run.reset();
        mode = nullptr;
        run = std::make_unique<HeadlessRunner>(o);
        RegisterGameScenes(run->world());
        run->world().RegisterScene(sceneName, [this, sceneName, extra](World& w) {
            scene = BuildPlayScene<Mode>(w, sceneName);
            mode = static_cast<Mode*>(scene.board);
            if (extra) extra(scene);
        });
        ASSERT_TRUE(run->LoadScene(sceneName));
        run->Step();
        board = nullptr;  // the fixture's recording board is not used here
    }

    PianoStartTile* ModeStartTile() const {
        for (PianoTile* t : mode->CurrentPianoTiles)
            if (auto* s = dynamic_cast<PianoStartTile*>(t)) return s;
        return nullptr;
    }
    void TapModeStart() {
        ASSERT_NE(ModeStartTile(), nullptr);
        run->Tap(run->ScreenPointOf(ModeStartTile()->gameObject()));
    }
    Autoplayer* AddAutoplayer() { return run->world().Create("Autoplayer")->AddComponent<Autoplayer>(); }
    double Now() const { return run->engine().time().time(); }
    UserDataManager& Users() const { return *UserDataManager::Instance(); }
};

}  // namespace kf::board_test
