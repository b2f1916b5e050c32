// The menu scene as a player meets it: the real scenes, the shipped
// catalogue, a fresh record; helpers to tap what the player taps. The
// class-wide state the menus keep across scenes starts afresh for each test.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine/headless.h"
#include "flow/nfader.h"
#include "flow/scenes.h"
#include "gameplay/play_scenes.h"
#include "gameplay/playfield.h"
#include "progress/user_data_manager.h"
#include "ui/game_ui.h"
#include "ui/game_ui_intro.h"
#include "ui/game_ui_music.h"
#include "ui/game_ui_store.h"

namespace kf::test {

struct MenuFixture : ::testing::Test {
    HeadlessRunner run;

    MenuFixture() {
        GameUI::LastSessionIndex = 0;
        GameUIMusic::LastSessionIndex = 0;
        GameUIMusic::ScrollRectLevelLastSessions = 1;
        GameUIMusic::ScrollRectSelectionLastSessions = 1;
        GameUIMusic::ScrollRectFavorLastSessions = 1;
        GameUIStore::LastSessionIndex = 0;
        RegisterGameScenes(run.world());
        RegisterUIScenes(run.world());
        RegisterPlayScenes(run.world());
    }
    ~MenuFixture() override {
        Playfield::SONGID.clear();
        Playfield::GAMEMODE = GameMode::Unknown;
    }

    IUser& User() { return UserDataManager::Instance()->CurrentUser; }
    void OpenMenu() {
        run.LoadScene(kSceneMenu);
        run.Step(2);
    }
    GameUI& Menu() { return *GameUI::Instance(); }
    GameObject* Find(std::string_view name, GameObject* under = nullptr) {
        return under ? under->FindDescendant(name) : run.world().Find(name);
    }
    void TapTab(int index) {
        run.Tap(Find("GameUIBottomTab")->FindDescendant("Tab" + std::to_string(index)));
        run.Step(2);
    }
    void TapSubTab(int index) {
        run.Tap(Find("GameUIMusicTab")->FindDescendant("Tab" + std::to_string(index)));
        run.Step(2);
    }
    // Until the fader has loaded `scene` and finished.
    void WaitForScene(std::string_view scene) {
        for (int i = 0; i < 600 && run.world().ActiveScene() != scene; ++i) run.Step();
        run.StepSeconds(1);
    }
    // The log from a mark on: Mark() now, Since(mark, "text") later.
    size_t Mark() const { return run.log().Lines().size(); }
    bool Since(size_t mark, std::string_view fragment) const {
        auto lines = run.log().Lines();
        for (size_t i = mark; i < lines.size(); ++i)
            if (lines[i].text.find(fragment) != std::string::npos) return true;
        return false;
    }
    bool Recorded(std::string_view event) const {
        return run.log().Contains(std::string("[Firebase Analys]: ") + std::string(event));
    }
};

}  // namespace kf::test
