// The song test board: every line of a sheet scrolls down as a column of
// boxes (column 0 the main line, column k the k-th sub line) beside the
// game-side line, the nodes a tile would be made of. Each box is handled as
// its bottom edge crosses the board's bottom edge: a game-side node sounds
// exactly as a tapped tile would, sheet boxes only turn red, a paragraph mark
// takes its paragraph's tempo and the song mark ends the test.
#pragma once

#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/components.h"
#include "gameplay/playfield.h"
#include "song/gsong.h"
#include "song/song.h"

namespace kf {

// One waiting box of a sheet line.
struct SchedulingScoreNode {
    const SongScore* score = nullptr;
    int stt = 0;        // column: 0 the main line, k the k-th sub line
    bool main = false;  // of the main line
    float baseBeat = 0;
    float period = 0;   // where its bottom edge stands
};

class TSongNode : public Component {
public:
    bool Played = false;
    Image* Picture = nullptr;
    // Its periods on the board (the height it stands for, gap included).
    float Periods = 0;

    // Marks the node handled; its picture turns red.
    virtual void CheckPlayed();
};

// A box of a sheet line: one score with its core node as text.
class TSongNode_Score : public TSongNode {
public:
    const SongScore* Score = nullptr;
    Label* CoreNodeString = nullptr;
    bool IsMainKey = false;
    std::string InstrumentKey;

    void SetSongScore(const SongScore& score, bool main);
};

// A game-side node: the main score as text, one mark per sub score at its
// delay, as long as the sub score lasts.
class TSongNode_GScore : public TSongNode {
public:
    const GSongScore* Score = nullptr;
    Label* MainNodeValue = nullptr;
    bool IsMainKey = true;
    // The template of a sub-score mark, made once per sub score.
    Model<Image> SubnodePrototype;

    // Lays the marks out over the node's current height.
    void SetSongScore(const GSongScore& score);
};

// A paragraph's start, across the board.
class TSongNode_Parabreak : public TSongNode {
public:
    int ID = 0;
    float BaseBeat = 0;
    const SongParagraph* Paragraph = nullptr;
    Label* Caption = nullptr;

    void SetupWithParagraph(const SongParagraph& paragraph);
};

// The end of the song.
class TSongNode_Songbreak : public TSongNode {};

class TPlayPanel : public Component {
public:
    // Height of one board period in the test view.
    static constexpr float PERIOD_LENGTH = 60;
    // Sheet lines shown: the main line and eight sub lines.
    static constexpr int SCORE_LINES = 9;
    // Nodes of each line kept on the board ahead of the play line.
    static constexpr int NODES_AHEAD = 50;
    // The template's name.
    static constexpr const char* kTemplate = "Tools/TPlayPanel";

    GameObject* NodeContainer = nullptr;
    Model<TSongNode_Score> PrototypeNode_Score;
    Model<TSongNode_Songbreak> PrototypeNode_Songbreak;
    Model<TSongNode_Parabreak> PrototypeNode_Parabreak;
    Model<TSongNode_GScore> PrototypeNode_GScore;

    // Waiting, in order: SchedulingScoreLine[k] is sheet line k (00 to 08).
    std::array<std::deque<SchedulingScoreNode>, SCORE_LINES> SchedulingScoreLine;
    std::deque<SchedulingGScoreNode> SchedulingGscoreLine;
    // Shown.
    std::array<std::vector<TSongNode_Score*>, SCORE_LINES> CurrentScoreLine;
    std::vector<TSongNode_GScore*> CurrentGScoreLine;
    std::vector<TSongNode*> SongBreakers;  // paragraph and song marks
    std::vector<TSongNode*> TempRemovingNodes;

    float ScrollDownVelocity = 0;  // units per second
    float ScrollDownSpeedScale = 1;
    Vec3 NodeSoundCheckerPosition{0, 0, 0};
    std::shared_ptr<const Song> CurrentSong;
    std::shared_ptr<GSong> CurrentGSong;
    std::function<void()> FinishCallback;

    // The parts of the look the board keeps up to date (may be null).
    Label* TitleLabel = nullptr;
    Label* InfoLabel = nullptr;
    Label* StatusLabel = nullptr;
    GameObject* ColumnHeader = nullptr;

    float SpeedScale() const { return ScrollDownSpeedScale; }
    void SetupSpeedScale(float scale) { ScrollDownSpeedScale = scale; }

    // Schedules the whole song from its start and shows its first nodes;
    // `finish` runs once the test ends.
    void SetupWithSong(std::shared_ptr<const Song> song, std::function<void()> finish);
    // The same song again, or a new version of it, from about where the play
    // line stands now: nodes already past it are not shown again, one that
    // straddles it shows as handled, and the tempo is that of the paragraph
    // there. Pending sub-notes of the old version are dropped.
    void ReloadWithSong(std::shared_ptr<const Song> song);
    // The board period at the play line.
    float CurrentPeriod() const;
    // The title and a status line (red when `problem`).
    void SetTitle(const std::string& title);
    void SetStatus(const std::string& text, bool problem);

    void ScheduleScoreNode(const SongScore& score, int stt, bool main, float baseBeat, float period);
    void ScheduleGScoreNode(const GSongScore& score, float baseBeat, float periodStick, bool lastTile);
    // The next waiting node of a sheet line, or of the game-side line.
    TSongNode_Score* PushScoreNode(int line);
    TSongNode_GScore* PushGScoreNode();
    TSongNode_Score* GenerateScoreNode(const SchedulingScoreNode& node);
    TSongNode_GScore* GenerateGScoreNode(const SchedulingGScoreNode& node);
    TSongNode_Parabreak* GenerateParabreak(const SongParagraph& paragraph, float period);
    TSongNode_Songbreak* GenerateSongbreak(float period);
    void HandleSongNode(TSongNode* node);
    // Ends the test: the board goes, then the finish action runs.
    void Quit();

    void Start() override;
    void Update() override;

    // y of a node's bottom edge in the board's own rectangle.
    float BoardY(const GameObject* onContainer) const;

    // The board's template: its look, the node templates, its header.
    static GameObject* BuildTemplate(World& world, GameObject* parent);

private:
    // Clears the board and schedules the current song, showing it from
    // `fromPeriod` on.
    void Build(float fromPeriod);
    void Clear();
    void RefreshInfo(const SongParagraph* paragraph);
    void LayoutColumnHeader();
    void PlaceAt(TSongNode* node, float x, float period);

    float fromPeriod_ = 0;  // nodes below it are not shown again
    bool quitting_ = false;
    int lines_ = 1;  // sheet lines the song uses, at most SCORE_LINES
};

}  // namespace kf
