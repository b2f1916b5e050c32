// The song test tool on a catalogue and sheets of the test's own: the real
// scenes (tool, play mode, menu, dialogs), sheet manager and sound path,
// with short generated clips for the notes, so what sounds can be heard.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/headless.h"
#include "engine/random.h"
#include "flow/scenes.h"
#include "gameplay/play_scenes.h"
#include "gameplay/playfield.h"
#include "support/audio_fixture.h"
#include "tools/t_play_panel.h"
#include "tools/t_playlist_menu.h"
#include "ui/game_ui_intro.h"

namespace kf::tool_test {

struct Paragraph {
    float baseBeats;
    std::string main;
    std::string sub = "T";  // a paragraph needs two lines; one beat of rest
};

// A sheet at 120 bpm: half a second a beat.
inline std::string Sheet(const std::vector<Paragraph>& paragraphs) {
    std::string s = "{\"baseBpm\": 120, \"musics\": [";
    for (size_t i = 0; i < paragraphs.size(); ++i) {
        const Paragraph& p = paragraphs[i];
        s += (i ? ", " : "") + std::string("{\"id\": ") + std::to_string(i + 1) +
             ", \"baseBeats\": " + std::to_string(p.baseBeats) + ", \"scores\": [\"" + p.main + "\", \"" + p.sub +
             "\"]}";
    }
    return s + "]}";
}

inline const char* const kNotes[] = {"C-4", "D-4", "E-4", "F-4", "G-4", "A-4", "B-4", "C-5"};

class ToolTest : public ::testing::Test {
protected:
    test::AssetFolder assets;
    std::unique_ptr<HeadlessRunner> run;

    void SetUp() override {
        Random::SetSeed(20240611);
        for (const char* n : kNotes) assets.Clip(std::string("Audio/Music/piano/") + n);
        std::filesystem::create_directories(assets.Root() / "Data");
        std::filesystem::create_directories(assets.Root() / "Sheets");
        Catalogue({{"1", "Fixture", "fixture"}});
    }
    void TearDown() override {
        run.reset();
        TPlaylistMenu::SHOWED = false;
        TPlaylistMenu::CURRENT_SCROLL_INDEX = 1;
        TPlaylistMenu::SHEET_FILE.clear();
        TPlaylistMenu::OPEN_SHEET_FILE = false;
        Playfield::SONGID.clear();
        Playfield::GAMEMODE = GameMode::Unknown;
        Playfield::SHEET_OVERRIDE.reset();
    }

    struct Row {
        std::string id, name, file;
    };
    void Catalogue(const std::vector<Row>& rows) {
        std::ofstream csv(assets.Root() / "Data/song.csv");
        csv << "SongID,SongName,SongFile,Author,LevelToUnlock,VideoToUnlock,MusicToUnlock,DiamondToUnlock,CardImage\n";
        for (const Row& r : rows) csv << r.id << "," << r.name << "," << r.file << ",Tests,0,0,0,0,\n";
    }
    void WriteSheet(const std::string& file, const std::string& text) {
        std::ofstream(assets.Root() / "Sheets" / (file + ".json")) << text;
    }

    // A fresh engine with every scene of the game registered.
    void Start() {
        HeadlessRunner::Options o;
        o.assetRoots = {assets.Root(), KF_SOURCE_ASSETS};
        run.reset();  // one engine at a time
        run = std::make_unique<HeadlessRunner>(o);
        RegisterGameScenes(run->world());
        RegisterUIScenes(run->world());
        RegisterPlayScenes(run->world());
        RegisterToolScenes(run->world());
    }
    // The tool's list, its first frame run.
    TPlaylistMenu* OpenTool(const std::string& sheetFile = {}) {
        if (!run) Start();
        OpenSongTestTool(run->world(), sheetFile);
        run->Step();
        return TPlaylistMenu::Instance();
    }

    // Steps until `done` holds, at most `seconds` of game time.
    template <typename Done>
    bool StepUntil(Done done, double seconds) {
        double end = run->engine().time().time() + seconds;
        while (!done()) {
            if (run->engine().time().time() > end) return false;
            run->Step();
        }
        return true;
    }

    // (note, game time) of every audible note played since `from` (seconds).
    std::vector<std::pair<std::string, double>> Heard(double from = -1) const {
        std::vector<std::pair<std::string, double>> out;
        for (auto& e : run->audio().OneShots())
            if (e.volume > 0 && e.clip.find("Audio/Music/") == 0 && e.gameTime >= from)
                out.push_back({e.clip.substr(e.clip.rfind('/') + 1), e.gameTime});
        return out;
    }
    std::vector<std::string> HeardNotes(double from = -1) const {
        std::vector<std::string> out;
        for (auto& [note, t] : Heard(from)) out.push_back(note);
        return out;
    }
};

}  // namespace kf::tool_test
