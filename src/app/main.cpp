// keyfall: the game. In a window by default; --headless runs the same game
// without a screen (fixed step, recording audio) and reports what happened.
#include <SDL.h>

#include <cmath>
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/files.h"
#include "engine/headless.h"
#include "engine/log.h"
#include "engine/screenshot.h"
#include "engine/sdl/audio_device.h"
#include "engine/sdl/backend.h"
#include "engine/sdl/offscreen.h"
#include "flow/popup_container.h"
#include "flow/scenes.h"
#include "gameplay/autoplayer.h"
#include "gameplay/play_scenes.h"
#include "gameplay/playfield.h"
#include "gameplay/playfield_battle_mode.h"
#include "gameplay/playfield_challenge_mode.h"
#include "progress/iuser.h"
#include "gameplay/playfield_play_mode.h"
#include "progress/lc_data_manager.h"
#include "song/music_rs_manager.h"
#include "sound/song_player.h"
#include "tools/t_playlist_menu.h"
#include "ui/back_key.h"
#include "ui/game_tour.h"
#include "ui/game_ui_intro.h"
#include "ui/game_ui_ol_room.h"

namespace {

struct Options {
    bool headless = false;
    long frames = -1;  // -1: until quit (window) or 240 (headless)
    std::string screenshotDir;
    int screenshotEvery = 0;
    std::string dataDir;
    int width = 0, height = 0;  // 0: 540x960 window, 1080x1920 headless screen
    // --autoplay: a play-mode run played by the autoplayer.
    bool autoplay = false;
    std::string song;   // catalogue song id; empty: the default song
    std::string sheet;  // a sheet file played instead of the catalogue's
    enum class Until { Over, FirstPass, BonusEnd, Seconds } until = Until::Over;
    bool untilGiven = false;
    double untilSeconds = 0;
    long missAfter = -1;
    // --mode: the play mode, a challenge level, or a battle (through its
    // waiting room).
    kf::GameMode mode = kf::GameMode::PlayMode;
    // The autoplayer's answer to the revive dialog; unset: decline when
    // headless, and in the window the dialogs wait for the player.
    std::optional<bool> acceptRevive;
    double step = 0;  // headless fixed step in seconds; 0: 1/120
    std::string wav;  // headless: the mixed sound of the run goes here
    // --tool: the song test tool; with --sheet, that file on its test board.
    bool tool = false;
    // --tour DIR: every screen as a picture, in one language or both.
    std::string tourDir;
    std::string language;  // "en", "vi"; empty: both for a tour
};

void Usage(std::FILE* to) {
    std::fprintf(to,
                 "usage: keyfall [options]\n"
                 "  --headless             run without a window: fixed step, recorded audio; alone, it\n"
                 "                         plays the default song's first pass by itself and reports\n"
                 "  --frames N             stop after N frames; headless, the scenes then run as they\n"
                 "                         come instead of the default song's first pass\n"
                 "  --screenshot DIR       write PNGs to DIR: every named moment (intro, menu_home,\n"
                 "                         music_level, hall, the dialogs...) and the last frame\n"
                 "  --screenshot-every N   also every N-th frame (frame_NNNNNN.png)\n"
                 "  --data-dir DIR         where the settings database lives\n"
                 "  --size WxH             window size in points, or the headless screen in pixels\n"
                 "  --autoplay             play a song by itself (in the window: a demo)\n"
                 "    --song ID            the catalogue song (default: the default song)\n"
                 "    --sheet FILE         a sheet file instead, played as a play-mode run\n"
                 "    --until first-pass|bonus-end|seconds:N   when to stop (default: the run's end)\n"
                 "    --miss-after N       stop tapping after N tiles, so the run ends with a miss\n"
                 "                         (after a revive, N more)\n"
                 "    --mode play|beginner|skilled|master|battle   the kind of run (default: play); a\n"
                 "                         challenge plays --song or its level's next song, a battle\n"
                 "                         opens the waiting room and draws its own song (one the\n"
                 "                         player cannot win goes on until --miss-after or --until)\n"
                 "    --revive accept|decline  the answer to the revive dialog (default: decline;\n"
                 "                         in the window the dialogs wait for you unless given)\n"
                 "  --tool                 the song test tool: every catalogue song to test, play or hear\n"
                 "    --sheet FILE         a sheet file on its test board, reloaded whenever it is saved\n"
                 "  --step SECONDS         headless fixed step (default 1/120)\n"
                 "  --wav FILE             headless: the run's sound, from the game's mixer, as a\n"
                 "                         48 kHz 16-bit WAV file\n"
                 "  --tour DIR             headless: walk every screen by tapping its buttons and\n"
                 "                         write one PNG per screen to DIR (DIR/en and DIR/vi)\n"
                 "    --lang en|vi         one language only, straight into DIR\n"
                 "  --help                 this text\n");
}

// The headless step a run can be stepped with: finer than this is no
// frame rate at all, coarser skips whole tiles.
constexpr double kMinStep = 1e-4, kMaxStep = 0.5;

bool ParseLong(const char* s, long min, long* out) {
    char* end = nullptr;
    long v = std::strtol(s, &end, 10);
    if (!end || *end || v < min) return false;
    *out = v;
    return true;
}

std::optional<Options> Parse(int argc, char** argv, int* exitCode) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        bool hasValue = i + 1 < argc;
        long v = 0;
        if (a == "--headless") {
            o.headless = true;
        } else if (a == "--frames" && hasValue && ParseLong(argv[i + 1], 0, &v)) {
            o.frames = v;
            ++i;
        } else if (a == "--screenshot" && hasValue) {
            o.screenshotDir = argv[++i];
        } else if (a == "--screenshot-every" && hasValue && ParseLong(argv[i + 1], 1, &v)) {
            o.screenshotEvery = int(v);
            ++i;
        } else if (a == "--data-dir" && hasValue) {
            o.dataDir = argv[++i];
        } else if (a == "--size" && hasValue && std::sscanf(argv[i + 1], "%dx%d", &o.width, &o.height) == 2 &&
                   o.width > 0 && o.height > 0) {
            ++i;
        } else if (a == "--step" && hasValue) {
            char* end = nullptr;
            o.step = std::strtod(argv[++i], &end);
            if (!end || *end || !(o.step >= kMinStep && o.step <= kMaxStep)) {
                std::fprintf(stderr, "keyfall: --step takes seconds from %g to %g\n", kMinStep, kMaxStep);
                *exitCode = 2;
                return std::nullopt;
            }
        } else if (a == "--wav" && hasValue) {
            o.wav = argv[++i];
        } else if (a == "--tool") {
            o.tool = true;
        } else if (a == "--autoplay") {
            o.autoplay = true;
        } else if (a == "--song" && hasValue) {
            o.song = argv[++i];
        } else if (a == "--sheet" && hasValue) {
            o.sheet = argv[++i];
        } else if (a == "--miss-after" && hasValue && ParseLong(argv[i + 1], 0, &v)) {
            o.missAfter = v;
            ++i;
        } else if (a == "--mode" && hasValue) {
            std::string_view m = argv[++i];
            if (m == "play") {
                o.mode = kf::GameMode::PlayMode;
            } else if (m == "beginner") {
                o.mode = kf::GameMode::BeginnerMode;
            } else if (m == "skilled") {
                o.mode = kf::GameMode::SkilledMode;
            } else if (m == "master") {
                o.mode = kf::GameMode::MasterMode;
            } else if (m == "battle") {
                o.mode = kf::GameMode::BattleMode;
            } else {
                std::fprintf(stderr, "keyfall: --mode takes play, beginner, skilled, master or battle\n");
                *exitCode = 2;
                return std::nullopt;
            }
        } else if (a == "--revive" && hasValue) {
            std::string_view r = argv[++i];
            if (r != "accept" && r != "decline") {
                std::fprintf(stderr, "keyfall: --revive takes accept or decline\n");
                *exitCode = 2;
                return std::nullopt;
            }
            o.acceptRevive = r == "accept";
        } else if (a == "--until" && hasValue) {
            std::string_view u = argv[++i];
            o.untilGiven = true;
            if (u == "first-pass") {
                o.until = Options::Until::FirstPass;
            } else if (u == "bonus-end") {
                o.until = Options::Until::BonusEnd;
            } else if (u.rfind("seconds:", 0) == 0 && (o.untilSeconds = std::atof(std::string(u.substr(8)).c_str())) > 0) {
                o.until = Options::Until::Seconds;
            } else {
                std::fprintf(stderr, "keyfall: --until takes first-pass, bonus-end or seconds:N\n");
                *exitCode = 2;
                return std::nullopt;
            }
        } else if (a == "--tour" && hasValue) {
            o.tourDir = argv[++i];
            o.headless = true;
        } else if (a == "--lang" && hasValue) {
            std::string_view l = argv[++i];
            if (l != "en" && l != "vi") {
                std::fprintf(stderr, "keyfall: --lang takes en or vi\n");
                *exitCode = 2;
                return std::nullopt;
            }
            o.language = l;
        } else if (a == "--help" || a == "-h") {
            Usage(stdout);
            *exitCode = 0;
            return std::nullopt;
        } else {
            std::fprintf(stderr, "keyfall: bad argument %s\n", argv[i]);
            Usage(stderr);
            *exitCode = 2;
            return std::nullopt;
        }
    }
    if (o.mode == kf::GameMode::BattleMode && (!o.song.empty() || !o.sheet.empty())) {
        std::fprintf(stderr, "keyfall: a battle draws its own song: --song and --sheet do not go with --mode battle\n");
        *exitCode = 2;
        return std::nullopt;
    }
    if (o.tool && o.autoplay) {
        std::fprintf(stderr, "keyfall: --tool and --autoplay do not go together\n");
        *exitCode = 2;
        return std::nullopt;
    }
    return o;
}

// What every run does first: the scenes, and the song-sheet manager, whose
// notation alphabet every sheet needs. False when the game cannot start.
bool StartGame(kf::Engine& engine, const Options& o) {
    kf::RegisterGameScenes(engine.world());
    kf::RegisterUIScenes(engine.world());
    kf::RegisterPlayScenes(engine.world());
    kf::RegisterToolScenes(engine.world());
    if (kf::MusicRSManager* sheets = kf::MusicRSManager::Instance()) sheets->Init();
    if (!kf::SongParser::AlphabetError().empty()) {
        std::fprintf(stderr, "keyfall: cannot start: the notation alphabet \"%s\" is unusable: %s\n",
                     std::string(kf::SongParser::kAlphabetResource).c_str(), kf::SongParser::AlphabetError().c_str());
        return false;
    }
    if (o.tool) {
        std::string why;
        if (!o.sheet.empty() && !kf::ReadRegularFile(o.sheet, kf::SongParser::kMaxSheetBytes, why)) {
            std::fprintf(stderr, "keyfall: cannot read the sheet %s: %s\n", o.sheet.c_str(), why.c_str());
            return false;
        }
        kf::OpenSongTestTool(engine.world(), o.sheet);
        return true;
    }
    if (!o.autoplay) {
        engine.world().LoadSceneNow(kf::kSceneIntro);
        return true;
    }
    // Straight onto the board: the managers the loading scene would make
    // are made on first use.
    if (o.mode == kf::GameMode::BattleMode) {
        // Through the waiting room, which loads the battle when it fills;
        // the player's fingers go along.
        engine.world().LoadSceneNow(kf::kSceneMenu);
        kf::GameUIOLRoom::Open(engine.world());
        kf::GameObject* fingers = engine.world().Create("Autoplayer");
        engine.world().DontDestroyOnLoad(fingers);
        fingers->AddComponent<kf::Autoplayer>()->missAfter = int(o.missAfter);
        return true;
    }
    std::string songID = o.song;
    const bool challenge = kf::Playfield_ChallengeMode::SpeedScaleAlpha(o.mode) > 0;
    if (challenge && o.song.empty() && o.sheet.empty()) {
        // The song the level's next run would play.
        auto row = kf::Playfield_ChallengeMode::NextChallengeSong(o.mode);
        if (!row) {
            std::fprintf(stderr, "keyfall: the catalogue has no song for this challenge\n");
            return false;
        }
        songID = row->SongID;
    }
    if (!o.sheet.empty()) {
        std::string why;
        auto text = kf::ReadRegularFile(o.sheet, kf::SongParser::kMaxSheetBytes, why);
        if (!text) {
            std::fprintf(stderr, "keyfall: cannot read the sheet %s: %s\n", o.sheet.c_str(), why.c_str());
            return false;
        }
        auto song = kf::SongParser::ParseSong(kf::TextAsset(o.sheet, std::move(*text)));
        if (!song) {
            std::fprintf(stderr, "keyfall: the sheet %s does not load\n", o.sheet.c_str());
            return false;
        }
        kf::Playfield::SHEET_OVERRIDE = song;
    } else if (!songID.empty()) {
        // The board would only warn and go back to the menu; a run asked for
        // on the command line says why it cannot start instead.
        auto* data = kf::LCDataManager::Instance();
        auto row = data ? data->SongTable()->FindByID(songID) : nullptr;
        if (!row) {
            std::fprintf(stderr, "keyfall: no song with id \"%s\" in the catalogue\n", songID.c_str());
            return false;
        }
        auto* sheets = kf::MusicRSManager::Instance();
        if (!sheets || !sheets->ParsedSongByFileName(row->SongFile)) {
            std::fprintf(stderr, "keyfall: the sheet \"%s\" of song %s does not load\n", row->SongFile.c_str(),
                         songID.c_str());
            return false;
        }
    }
    kf::Playfield::SONGID = songID;
    kf::Playfield::GAMEMODE = o.mode;
    engine.world().LoadSceneNow(challenge ? kf::kSceneChallengeMode : kf::kScenePlayMode);
    auto* player = engine.world().Create("Autoplayer")->AddComponent<kf::Autoplayer>();
    player->missAfter = int(o.missAfter);
    player->answersDialogs = o.headless || o.acceptRevive.has_value();
    player->acceptRevive = o.acceptRevive.value_or(false);
    return true;
}

const char* PanelName(kf::RunPanel p) {
    switch (p) {
        case kf::RunPanel::None: return "none";
        case kf::RunPanel::Revive: return "revive";
        case kf::RunPanel::Result: return "result";
    }
    return "none";
}

// Whether a dialog of the run is open: its end flow is still going.
bool AnyPopupOpen(kf::World& world) {
    for (kf::PopupContainer* c : world.FindObjectsOfType<kf::PopupContainer>())
        if (c->HasAnyPopup()) return true;
    return false;
}

const char* StateName(kf::GameState s) {
    switch (s) {
        case kf::GameState::Unknown: return "Unknown";
        case kf::GameState::Waiting: return "Waiting";
        case kf::GameState::Playing: return "Playing";
        case kf::GameState::Resting: return "Resting";
        case kf::GameState::WaitingToReborn: return "WaitingToReborn";
        case kf::GameState::Over: return "Over";
    }
    return "Unknown";
}

// Writes the screenshots due at this frame with the offscreen renderer.
struct ScreenshotTaker {
    std::unique_ptr<kf::OffscreenCanvas> canvas;
    int written = 0;
    void TakeDue(kf::HeadlessRunner& runner) {
        for (auto& file : kf::Screenshots::TakeDue(runner.engine().time().frameCount())) {
            if (!canvas) {
                auto& p = runner.engine().platform();
                canvas = std::make_unique<kf::OffscreenCanvas>(p.ScreenWidth(), p.ScreenHeight(),
                                                               &runner.engine().resources());
            }
            canvas->Render(runner.world());
            written += canvas->SavePng(file) ? 1 : 0;
        }
    }
    // With --screenshot, the screen as the run left it.
    void TakeLastFrame(kf::HeadlessRunner& runner) {
        if (!kf::Screenshots::Enabled()) return;
        kf::Screenshots::Request("last_frame");
        TakeDue(runner);
    }
};

// With --wav: the sound still ringing at the end, and the file closed.
bool FinishWav(kf::HeadlessRunner& runner, const Options& o) {
    if (o.wav.empty()) return true;
    if (!runner.FinishWav()) {
        std::fprintf(stderr, "keyfall: %s\n", runner.WavError().c_str());
        return false;
    }
    std::printf("keyfall: %.2f s of sound written to %s\n", runner.WavSeconds(), o.wav.c_str());
    return true;
}

// What an autoplayed run has done so far, read from the board after each
// frame, and whether its stop condition has come; the same in the window
// and headless.
struct RunWatch {
    explicit RunWatch(const Options& options) : o(options) {}
    const Options& o;
    bool sawResting = false, missed = false, bonusOver = false;
    double overAt = -1;
    std::string song = kf::Playfield::SONGID;
    int state = 0, score = 0, passed = 0, paragraphs = 0, tiles = 0, revived = 0;
    kf::RunPanel panel = kf::RunPanel::None;
    float exp = 0;
    bool sawBoard = kf::Playfield::Instance() != nullptr;
    std::optional<double> tps;  // a challenge's recorded result
    bool newBest = false, won = false;

    // Reads the frame just run; true when the run is to stop.
    bool Frame(kf::Engine& engine) {
        kf::Playfield* board = kf::Playfield::Instance();
        if (!board) return sawBoard;  // the run left the board (back to the menu), or a room still fills
        sawBoard = true;
        if (auto* c = dynamic_cast<kf::Playfield_ChallengeMode*>(board); c && c->HasResult) {
            tps = c->ResultTPS;
            newBest = c->ResultNewBest;
        }
        if (auto* b = dynamic_cast<kf::Playfield_BattleMode*>(board); b && b->Me)
            won = b->Me->CurrentState == kf::OLUserState::Win;
        song = kf::Playfield::SONGID;
        state = int(board->CurrentState);
        score = board->UserScore;
        passed = board->PassedSong;
        paragraphs = board->ParagraphStt;
        exp = board->UserExp;
        panel = board->LastPanel;
        if (auto* mode = dynamic_cast<kf::Playfield_PlayMode*>(board)) revived = mode->rebornCount;
        if (auto* player = engine.world().FindObjectOfType<kf::Autoplayer>()) tiles = player->SoundTilesPlayed();
        sawResting |= board->CurrentState == kf::GameState::Resting;
        // The end flow has its time once the result panel is up, its
        // animation no longer holds the input and no dialog is open (a
        // revive dialog may yet give the run back).
        if (board->CurrentState == kf::GameState::Over) missed = true;
        bool settled = board->CurrentState == kf::GameState::Over && board->LastPanel == kf::RunPanel::Result &&
                       engine.events().Enabled() && !AnyPopupOpen(engine.world());
        if (!settled)
            overAt = -1;
        else if (overAt < 0)
            overAt = engine.time().time();
        double t = engine.time().time();
        if (o.until == Options::Until::FirstPass && passed >= 1) return true;
        if (o.until == Options::Until::BonusEnd && sawResting && board->CurrentState == kf::GameState::Playing)
            return bonusOver = true;
        if (o.until == Options::Until::Seconds && t >= o.untilSeconds) return true;
        return overAt >= 0 && t - overAt > 2.0;  // the end flow has had its time
    }

    // The summary; its JSON is the last line.
    void Report(kf::Engine& engine) {
        missed = missed && !won;  // a won battle ends the board without a miss
        std::string title = song;
        if (auto* data = kf::LCDataManager::InstanceIfExists())
            if (auto row = data->SongTable()->FindByID(song)) title = row->SongName;
        if (title.empty() && !o.sheet.empty()) title = std::filesystem::path(o.sheet).filename().string();
        const char* where = bonusOver ? "bonus time over" : passed >= 1 ? "the first pass complete" : "in its first pass";
        std::printf("keyfall: played \"%s\" by itself: %s, %d tiles, score %d, %s, %.1f s of game time\n", title.c_str(),
                    where, tiles, score, missed ? "ended by a miss" : "no miss", engine.time().time());
        nlohmann::ordered_json summary = {
            {"song", song},         {"state", StateName(kf::GameState(state))},
            {"score", score},       {"tiles", tiles},
            {"passedSong", passed}, {"paragraphStt", paragraphs},
            {"exp", std::round(double(exp) * 1000) / 1000},
            {"missed", missed},     {"seconds", std::round(engine.time().time() * 1000) / 1000},
            {"revived", revived},   {"panel", PanelName(panel)},
        };
        if (kf::Playfield_ChallengeMode::SpeedScaleAlpha(o.mode) > 0) {
            // The result as recorded: three decimals; none before the end flow.
            summary["tps"] = tps ? nlohmann::ordered_json(kf::RoundToThreeDecimals(*tps)) : nlohmann::ordered_json();
            summary["newBest"] = newBest;
        }
        if (o.mode == kf::GameMode::BattleMode) summary["won"] = won;
        std::printf("%s\n", summary.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
    }
};

// Steps an autoplayed run until its stop condition; prints the summary as
// the last line.
int RunAutoplay(kf::HeadlessRunner& runner, const Options& o) {
    kf::Engine& engine = runner.engine();
    const long maxFrames = o.frames >= 0 ? o.frames : long(3 * 3600 / runner.engine().config().headlessStep);
    RunWatch watch(o);
    ScreenshotTaker shots;
    for (long n = 0; n < maxFrames && !engine.QuitRequested(); ++n) {
        runner.Step();
        shots.TakeDue(runner);
        if (watch.Frame(engine)) break;
    }
    shots.TakeLastFrame(runner);
    if (!FinishWav(runner, o)) return 1;
    watch.Report(engine);
    return 0;
}

// Both languages unless one is asked for; one JSON line lists the pictures.
int RunTour(const Options& o) {
    std::vector<std::string> languages = o.language.empty() ? std::vector<std::string>{"en", "vi"}
                                                            : std::vector<std::string>{o.language};
    nlohmann::ordered_json screens = nlohmann::ordered_json::array();
    for (const std::string& lang : languages) {
        kf::GameTour::Options to;
        to.dir = o.language.empty() ? std::filesystem::path(o.tourDir) / lang : std::filesystem::path(o.tourDir);
        to.language = lang;
        if (o.width > 0) to.width = o.width, to.height = o.height;
        kf::GameTour tour(to);
        for (const std::string& file : tour.Run())
            screens.push_back(o.language.empty() ? lang + "/" + file : file);
    }
    nlohmann::ordered_json line = {{"tour", o.tourDir}, {"screens", screens}};
    std::printf("%s\n", line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
    return screens.empty() ? 1 : 0;
}

int RunHeadless(const Options& o) {
    if (!o.tourDir.empty()) return RunTour(o);
    kf::HeadlessRunner::Options ro;
    if (o.width > 0) ro.width = o.width, ro.height = o.height;
    if (!o.dataDir.empty()) ro.dataDir = o.dataDir;
    if (o.step > 0) ro.step = o.step;
    ro.record = false;  // a run of any length keeps its memory flat
    ro.wav = o.wav;
    kf::HeadlessRunner runner(ro);
    if (!runner.WavError().empty()) {
        std::fprintf(stderr, "keyfall: %s\n", runner.WavError().c_str());
        return 1;
    }
    if (!StartGame(runner.engine(), o)) return 1;
    if (o.autoplay) return RunAutoplay(runner, o);

    ScreenshotTaker shots;
    long frames = o.frames >= 0 ? o.frames : 240;
    for (long n = 0; n < frames && !runner.engine().QuitRequested(); ++n) {
        runner.Step();
        shots.TakeDue(runner);
    }
    shots.TakeLastFrame(runner);
    int written = shots.written;
    if (!FinishWav(runner, o)) return 1;
    size_t sounds = runner.SoundsStarted();
    auto& clock = runner.engine().time();
    std::printf("keyfall: scene \"%s\", %lld frames, %.2f s of game time, %zu objects, %zu sounds played",
                runner.world().ActiveScene().c_str(), static_cast<long long>(clock.frameCount()), clock.time(),
                runner.world().ObjectCount(), sounds);
    if (kf::Screenshots::Enabled())
        std::printf(", %d screenshots in %s", written, kf::Screenshots::Directory().c_str());
    std::printf("\n");
    return 0;
}

bool DisplayMissing() {
#if defined(__linux__) && !defined(__ANDROID__)
    // Without these SDL would try the console's framebuffer, or fail late.
    return !std::getenv("SDL_VIDEODRIVER") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY");
#else
    return false;
#endif
}

int NoDisplay(const char* why) {
    std::fprintf(stderr,
                 "keyfall: no display to open a window on (%s).\n"
                 "Run the game without a window instead: ./play --headless\n",
                 why);
    return 3;
}

int RunWindow(const Options& o) {
    if (DisplayMissing()) return NoDisplay("DISPLAY and WAYLAND_DISPLAY are not set");
    // The mouse is turned into a touch by our own input mapping.
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return NoDisplay(SDL_GetError());
    {
        kf::SdlWindowOptions wo;
        if (o.width > 0) wo.width = o.width, wo.height = o.height;
        std::string error;
        auto backend = kf::SdlBackend::Create(wo, &error);
        if (!backend) {
            SDL_Quit();
            return NoDisplay(error.c_str());
        }
        kf::SdlBackend* window = backend.get();
        auto audio = std::make_unique<kf::SdlAudioDevice>();
        kf::SdlAudioDevice* device = audio.get();

        kf::EngineConfig config;
        config.dataDir = o.dataDir;
        config.screenWidth = window->PixelWidth();
        config.screenHeight = window->PixelHeight();
        config.dpi = window->Dpi();
        kf::Engine engine(config, std::move(backend), std::move(audio));
        window->Attach(engine, device);
        // The demo's fingers are touches; the window maps the mouse to a
        // touch as well, so a player can still join in.
        if (o.autoplay) engine.platform().SetTouchPlatform(true);
        if (!StartGame(engine, o)) {
            SDL_Quit();
            return 1;
        }
        kf::GameUIBackKey::Instance();  // Escape in every scene, the demo's too
        if (o.autoplay && o.untilGiven) {
            // --until ends a window's run where it ends a headless one.
            RunWatch watch(o);
            for (long n = 0; (o.frames < 0 || n < o.frames) && !engine.QuitRequested(); ++n) {
                engine.Step();
                if (watch.Frame(engine)) break;
            }
            watch.Report(engine);
        } else {
            engine.Run(o.frames);
        }
        if (kf::Screenshots::Enabled()) {
            // One more frame, presented with the last-frame picture.
            kf::Screenshots::Request("last_frame");
            engine.Step();
        }
        auto& clock = engine.time();
        if (clock.unscaledTime() > 0)
            kf::log::Info("[Sdl] {} frames in {:.2f} s: {:.1f} per second", clock.frameCount(), clock.unscaledTime(),
                          double(clock.frameCount()) / clock.unscaledTime());
    }
    SDL_Quit();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    int exitCode = 0;
    auto options = Parse(argc, argv, &exitCode);
    if (!options) return exitCode;
    // Plain --headless: the default song played by itself through its first
    // pass, with a report. --frames N runs the scenes as they come instead.
    // Headless runs report on stdout; the console shows only warnings and
    // errors unless KEYFALL_LOG=info asks for everything.
    if (options->headless && !(std::getenv("KEYFALL_LOG") && std::string_view(std::getenv("KEYFALL_LOG")) == "info"))
        kf::log::SetMinLevel(kf::LogLevel::Warning);
    if (!options->wav.empty() && !options->headless) {
        std::fprintf(stderr, "keyfall: --wav records a --headless run\n");
        return 2;
    }
    if (options->headless && !options->autoplay && !options->tool && options->frames < 0) {
        options->autoplay = true;
        if (options->until == Options::Until::Over) options->until = Options::Until::FirstPass;
    }
    if (!options->screenshotDir.empty()) kf::Screenshots::Configure(options->screenshotDir, options->screenshotEvery);
    return options->headless ? RunHeadless(*options) : RunWindow(*options);
}
