// The board of a play scene: four columns on which tiles scroll down. It owns
// the tiles and markers on it (all children of one container that slides
// down every frame), keeps speed, score and state for one run, schedules the
// song into a light queue and turns the head of the queue into tiles as room
// frees up. The three mode controllers derive from it and fill in its
// virtual operations.
#pragma once

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/components.h"
#include "engine/engine.h"
#include "engine/input.h"
#include "flow/singleton.h"
#include "song/gsong.h"

namespace kf {

enum class GameMode { Unknown = 0, PlayMode = 1, SkilledMode = 2, MasterMode = 3, BeginnerMode = 4, BattleMode = 5 };
enum class GameState { Unknown = 0, Waiting = 1, Playing = 2, Resting = 3, WaitingToReborn = 4, Over = 5 };
enum class GiftType { UNKNOWN = 0, RANDOM = 1, MUSIC_SMALL = 2, MUSIC_BIG = 3, DIAMOND = 4 };
enum class ProcessBarStarType;
// The last panel a run put up (what an autoplayed run reports).
enum class RunPanel { None = 0, Revive = 1, Result = 2 };

class GameEffect;
class GameOverPopupContainer;
class PlayfieldPopupContainer;
class PianoTile;
class PianoSoundTileShort;
class PianoSoundTileLong;
class PianoSoundTileDouble;
class PianoRedTile;
class PianoStartTile;
class PianoGiftTile;
class PianoRestTile;
class TileChecker;
class Break;
class BreakPara;
class BreakSong;
class BreakFunction;

// One queued row-to-be: a node of the game-side song and where it begins.
struct SchedulingGScoreNode {
    const GSongScore* score = nullptr;
    float baseBeat = 0;     // beats per period in its paragraph
    float periodStick = 0;  // period position where it begins
    bool lastTile = false;  // the last node of its paragraph
};

// A template the scene assigns: builds a fresh copy under `parent`.
template <typename T>
using Model = std::function<T*(GameObject* parent)>;

// Marks the scene object whose camera the board converts points with.
class SceneCamera : public Component {
public:
    const Camera& camera() const;
};

// Delivers pointer-downs on the empty board to the board. It sits on the
// board's surface, a sibling drawn below the tile container, so a press that
// lands on a tile (whose rectangle is a hit target) never reaches it.
class BoardTouchArea : public Component, public IPointerDownHandler {
public:
    void OnPointerDown(const PointerEvent& e) override;
};

class Playfield : public SingletonMono<Playfield> {
public:
    // --- class-wide, outliving the scene ---
    static inline std::string SONGID;
    static inline std::string DEFAULT_SONGNAME = "Canon";
    static inline GameMode GAMEMODE = GameMode::Unknown;
    // A sheet played in place of the catalogue's (runs of a sheet that is
    // not in the catalogue); kept until cleared.
    static inline std::shared_ptr<const Song> SHEET_OVERRIDE;
    // The "Game Camera" of the loaded play scene (null before one started).
    static inline const Camera* GameCamera = nullptr;
    // Layout scale of the hit line; -1 until computed for this engine.
    static inline float _cached_target_scale_base_on_hd = -1;

    // The camera for screen/board conversions: the scene's, or the engine's
    // when no play scene has set one in this engine.
    static const Camera& BoardCamera();

    // A press that began this frame (touches on a touch device, else the
    // left mouse button as finger -1) and where it lands on NodeContainer.
    struct NewPress {
        Vec2 screen;
        Vec2 onContainer;
        int fingerId;
    };
    // This frame's new presses. Every tile polls them, so they are measured
    // on the container once (again only if it has moved since) rather than
    // through the whole tree by each tile.
    const std::vector<NewPress>& NewPresses() {
        Engine* engine = Engine::Current();
        if (!engine || engine->time().frameCount() != newPressesFrame_ || !NodeContainer ||
            !(NodeContainer->AnchoredPosition() == newPressesContainerAt_))
            MeasureNewPresses();
        return newPresses_;
    }
    // Whether a new press lands in the rectangle of a child of NodeContainer.
    bool PressInside(const GameObject* onContainer, const NewPress& press) const;

    // --- fields, set up by the scene and the run ---
    GameState CurrentState = GameState::Unknown;
    GameObject* NodeContainer = nullptr;
    Model<PianoSoundTileShort> ShortTileModel;
    Model<PianoSoundTileLong> LongTileModel;
    Model<PianoSoundTileDouble> DoubleTileModel;
    Model<PianoRedTile> RedTileModel;
    Model<PianoStartTile> StartTileModel;
    Model<PianoGiftTile> GiftTileModel;
    Model<PianoRestTile> RestTileModel;
    Model<BreakPara> ParaBreakModel;
    Model<BreakSong> SongBreakModel;
    Model<BreakFunction> BreakFunctionModel;
    kf::TileChecker* TileChecker = nullptr;
    GameObject* TileCheckerPerfect = nullptr;
    GameObject* TileCheckerGreat = nullptr;
    std::deque<SchedulingGScoreNode> SchedulingNodes;
    std::vector<PianoTile*> CurrentPianoTiles;
    std::vector<Break*> SongBreakers;
    std::shared_ptr<GSong> CurrentSong;
    float TileCheckerY = 0;
    float ScrollDownVelocity = 0;
    float ScrollDownSpeedScale = 1;
    float ScrollDownTargetSpeedScale = 1;
    Vec3 NodeSoundCheckerPosition{0, 0, 0};
    std::vector<int> PreviousSlot;
    int PassedSong = 0;
    int ParagraphStt = 0;
    float TPS = 0;
    std::vector<PianoTile*> TempRemovingTiles;
    float UserExp = 0;
    int UserScore = 0;
    int UserLevel = 0;
    float PERIOD_LENGTH = 0;
    float PERIOD_LENGTH_EXTRAS = 0;
    float CurrentSchedulingPeriod = 0;
    float SongStartPeriod = 0;
    float SongEndPeriod = 0;
    std::vector<float> SongParagraphPeriods;
    // The scene's popup containers: during a run (the revive dialog) and
    // after it (the level-up dialog, the listening panel).
    PlayfieldPopupContainer* PlayfieldPopups = nullptr;
    GameOverPopupContainer* GameOverPopups = nullptr;
    // Where the end-of-run panel goes: over the effects, under the dialogs.
    GameObject* ResultPanels = nullptr;
    RunPanel LastPanel = RunPanel::None;

    float SpeedScale() const { return ScrollDownSpeedScale; }

    // Periods that `beats` cover at `baseBeats` a period, cut to a finite
    // bound: an unknown letter's length is the largest float, and a tile or
    // a marker built from it would sit at infinity or have no size at all.
    static constexpr float MAX_PERIODS_OF_A_LENGTH = 64;
    static float PeriodsOfBeats(float beats, float baseBeats, float limit = MAX_PERIODS_OF_A_LENGTH) {
        float periods = beats / baseBeats;
        if (!(periods >= 0)) return 0;
        return std::min(periods, limit);
    }
    // A paragraph of `scores` main-line scores: as long as it says, cut only
    // where no tiles of that many could reach (an unknown letter's length).
    static float PeriodsOfParagraph(float beats, float baseBeats, size_t scores) {
        return PeriodsOfBeats(beats, baseBeats, MAX_PERIODS_OF_A_LENGTH * float(std::max<size_t>(1, scores)));
    }

    // --- virtual operations, in slot order ---
    // 1. Creation: input, the period sizes, the managers, the frame rate.
    void Awake() override;
    // 2. The mode's look for the waiting board.
    virtual void UIWaitToStart();
    // 3, 4. A paragraph or song-end marker reached the bottom line.
    virtual void HandleParagraphBreaker(BreakPara* breaker);
    virtual void HandleSongBreaker(BreakSong* breaker);
    // 5. Speed changes while the board moves.
    virtual void UpdateSpeed() {}
    // 6. Every frame, in every state.
    virtual void UpdateUI() {}
    // 7. The mode's choice of short tile; the base board makes none.
    // (The column overload below is hidden in modes that override this one;
    // they reach it through Playfield:: or a using-declaration.)
    virtual void GenerateShortTile(const GSongScore* score, float baseBeat, float periodStick, bool lastTile) {}
    // 8. Ends the run (only while playing).
    virtual void GameOver();
    // 9. What follows the end of a run: revive offer or result panel.
    virtual void GameOverPanelFlow();
    // 10. The start tile was tapped (only while waiting).
    virtual void StartGame();
    // 11, 12. Reports of the tiles.
    virtual void UserFinishPeriod(float periodStick, bool lastTile);
    virtual void UserGetScore(int score);
    // Every sound tile calls this when it is played; only a mode that can
    // hold the board for a revive has anything to do.
    virtual void RebornIfIsWaiting() {}

    // --- scene start and the run ---
    void Start() override;
    void Update() override;  // the frame step

    void WaitToStart();
    void SetupWithSong(std::shared_ptr<const Song> song);

    // --- geometry ---
    static float XByStt(int stt);
    static int SttByX(float x);
    // NodeContainer-local y of the centre of a one-period tile at `period`.
    float PeriodYByPeriodStick(float period) const;
    static float CalculateSpeedScaleDueToParagraphStt(int stt);
    float CalculateTPS() const;

    // --- speed ---
    void SetupSpeedScale(float scale);
    void SetupSpeedScale(float scale, bool continuous);
    void SetScrollDownVelocity(float velocity);

    // --- the end of a run ---
    void PushOverCallback(std::function<void()> callback);
    void BounceBack(float length, std::function<void()> callback);

    // --- user actions ---
    // A press on the empty board (screen pixels in data.position).
    void OnPointerDown(const PointerEvent& data);
    void UserHitTileAtScreenPos(Vec2 screenPos);
    void UserClickStartTile();
    void UserClickOnGiftTile(GiftType giftType, int value, Vec2 screenPos);
    void UserReceiveGift(GiftType giftType, int value, Vec2 screenPos);

    // --- scheduling and generation ---
    void ScheduleGScoreWithSong(const GSong& song, float fromPeriod);
    void ScheduleTile(const GSongScore* score, float baseBeat, float periodStick, bool lastTile);
    void PushTile();
    void GenerateSingleTile(const GSongScore* score, float baseBeat, float periodStick, bool lastTile);
    void GenerateDoubleTile(const GSongScore* a_score, const GSongScore* b_score, float baseBeat, float periodStick,
                            bool lastTile);
    PianoSoundTileLong* GenerateLongTile(const GSongScore* score, float baseBeat, float periodStick, bool lastTile);
    void GenerateShortTileNoneGiftTile(const GSongScore* score, float baseBeat, float periodStick, bool lastTile);
    void GenerateShortTileWithGiftTile(const GSongScore* score, float baseBeat, float periodStick, bool lastTile);
    PianoSoundTileShort* GenerateShortTile(const GSongScore* score, float baseBeat, float periodStick, bool lastTile,
                                           int xIndex);
    static GiftType RandomGiftType();
    static GiftType RandomGiftTypeWithNoRandom();
    static int RandomValueOfGiftType(GiftType giftType);
    PianoGiftTile* GenerateGiftTile(GiftType giftType, int value, int xStt, float period, float length);
    void GenerateGiftTile(GiftType giftType, int value, float period, float length);
    void ScheduleGiftTileWhenFinishFirstSong(float fromPeriod);
    PianoStartTile* GenerateStartTile(float period, float length);
    PianoRestTile* GenerateRestTile(float period, float length);
    PianoRedTile* GenerateFailTileAtLocalPosition(Vec3 localPosition, float length);
    void GenerateFailTileAtScreenPosition(Vec2 screenPos);
    BreakPara* GenerateParabreak(const GSongParagraph* paragraph, float period);
    BreakSong* GenerateSongbreak(float period);
    BreakFunction* GenerateBreakFunction(float period, std::function<void()> callback);

    // --- helpers for the modes ---
    void SetAllTilesInteractive(bool interactive);
    // The progress bar after a finished period: the fill grows to the
    // period's place in the pass, and the last tile of a paragraph lights
    // its mark.
    void ShowProgressOfPeriod(float periodStick, bool lastTile);
    // Another pass of the song from `fromPeriod`: its tiles, and the
    // progress bar reset with `marks`.
    void ScheduleNextPassOfSong(float fromPeriod, ProcessBarStarType marks);
    // y of a child of NodeContainer in the board's own rectangle.
    float BoardY(const GameObject* onContainer) const;
    // The scene's effects layer, if it has one.
    GameEffect* Effects() const;

private:
    void AddTile(PianoTile* tile, Vec3 localPosition);
    void AddBreak(Break* breaker, float period);
    // Columns 0..3 not used by the last row, ascending.
    void FreeColumns(std::vector<int>& out) const;
    // (1, 3) after a row in column 0 or 2, else (0, 2).
    void PairColumns(int& first, int& second) const;
    void ReturnToMenuWithNotice(const char* why);

    void MeasureNewPresses();

    std::vector<NewPress> newPresses_;
    int64_t newPressesFrame_ = -1;
    Vec2 newPressesContainerAt_;
    Rect containerRect_;
    std::vector<Break*> tempRemovingBreaks_;
    std::vector<int> freeColumns_;
    Ref<GameEffect> effects_;
};

}  // namespace kf
