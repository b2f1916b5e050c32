/*
 * Shows a song as a scrolling board, with a column for each sheet line and one for the game-side
 * nodes, and sounds the game-side nodes as they cross the bottom edge. SetupWithSong and
 * ReloadWithSong lead to Build, which queues every score by its position in periods and makes the
 * first boxes. Update then moves the container down, handles what has crossed the play line and
 * refills each column from its queue. Paragraph marks set the scrolling speed and the end mark
 * quits. BuildTemplate makes the object tree and wires the container and the node prototypes.
 */
#include "tools/t_play_panel.h"

#include <algorithm>
#include <cmath>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/world.h"
#include "gameplay/piano_tiles.h"
#include "progress/gmath.h"
#include "sound/note_schedule.h"
#include "sound/song_player.h"
#include "tools/tool_look.h"
#include "ui/popup_look.h"

namespace kf {

using namespace popup_look;
using namespace tool_look;

namespace {

constexpr float kGap = 2;          // between a box and the next of its line
constexpr float kScoreWidth = 56;  // columns are 60 apart
// Column 8 ends at 190 + 28 = 218 and this box begins at 270 - 44 = 226, so they do not touch.
constexpr float kGScoreX = 270;    // the game-side line, right of column 8
constexpr float kGScoreWidth = 88;
// Sub-score marks stand in up to three lanes in the right part of a
// game-side node; marks sounding at the same time take different lanes.
constexpr int kMarkLanes = 3;
constexpr float kMarkWidth = 9;
// Three lanes of 9 with 1 beside each, and 3 more for the edge: 33 in all.
constexpr float kMarkStrip = kMarkLanes * (kMarkWidth + 1) + 3;
constexpr float kHeaderHeight = 156;
constexpr float kColumnHeaderHeight = 34;

// Centre of a column, measured from the middle of the board: column 0 is at -290, column 1 at
// -230. A box 56 wide in column 0 thus begins at -318, just inside the 640 wide board.
float ScoreX(int column) { return float(column) * 60 - 290; }

std::string Beats(float beats) { return beats == 1 ? "1 beat" : fmt::format("{} beats", beats); }

// The height of a box standing for `periods`, its gap left free.
float BoxHeight(float periods) { return std::max(2.f, periods * TPlayPanel::PERIOD_LENGTH - kGap); }

TSongNode_Score* MakeScoreNode(GameObject* parent) {
    GameObject* o = parent->CreateChild("Score");
    o->SetAnchors({0.5f, 0}, {0.5f, 0});
    // The pivot is at the bottom, so a box's y is the moment its score begins and its height grows
    // upward from there. BoardY and the checks in Update count on this.
    o->SetPivot({0.5f, 0});
    auto* node = o->AddComponent<TSongNode_Score>();
    node->Picture = Shape(o, Image::Shape::RoundedRect, kPiano, 5);
    node->Picture->raycastTarget = false;
    GameObject* text = o->CreateChild("Text");
    text->SetAnchors({0, 0}, {1, 1});
    text->SetSizeDelta({-4, -2});
    node->CoreNodeString = Text(text, 15, kNodeInk, Label::Font::Bold);
    node->CoreNodeString->minFontSize = 7;
    return node;
}

// Makes the bare mark; TSongNode_GScore::SetSongScore gives it its place, size and final colour.
Image* MakeSubMark(GameObject* parent) {
    GameObject* o = parent->CreateChild("SubScore");
    o->SetAnchors({0.5f, 0}, {0.5f, 0});
    o->SetPivot({0.5f, 0});
    Image* mark = Shape(o, Image::Shape::RoundedRect, kPiano, 3);
    mark->raycastTarget = false;
    return mark;
}

TSongNode_GScore* MakeGScoreNode(GameObject* parent) {
    GameObject* o = parent->CreateChild("GScore");
    o->SetAnchors({0.5f, 0}, {0.5f, 0});
    o->SetPivot({0.5f, 0});
    auto* node = o->AddComponent<TSongNode_GScore>();
    node->Picture = Shape(o, Image::Shape::RoundedRect, kGameSide, 6);
    node->Picture->raycastTarget = false;
    GameObject* text = o->CreateChild("Text");
    // The left part; the marks take the right.
    text->SetAnchors({0, 0}, {1, 1});
    // In a box 88 wide the text gets 88 - 37 = 51. Moved left by 16.5 it spans -42 to 9, clear of
    // the strip of marks that begins at 44 - 33 = 11.
    text->SetSizeDelta({-kMarkStrip - 4, -2});
    text->SetAnchoredPosition({-kMarkStrip / 2, 0});
    node->MainNodeValue = Text(text, 15, kNodeInk, Label::Font::Bold);
    node->MainNodeValue->minFontSize = 7;
    node->SubnodePrototype = [](GameObject* p) { return MakeSubMark(p); };
    return node;
}

// A line across the board with a caption sitting on it at the left.
template <typename T>
T* MakeMark(GameObject* parent, const char* name, Color colour, float thickness) {
    GameObject* o = parent->CreateChild(name);
    o->SetAnchors({0.5f, 0}, {0.5f, 0});
    o->SetPivot({0.5f, 0});
    o->SetSizeDelta({640, thickness});
    auto* mark = o->AddComponent<T>();
    mark->Picture = Shape(o, Image::Shape::Rect, colour);
    mark->Picture->raycastTarget = false;
    return mark;
}

Label* MarkCaption(GameObject* mark, Color fill, float width) {
    // The pill's left edge stays 8 inside the board's edge at -320 whatever its width: 190 wide,
    // its centre is at -320 + 8 + 95 = -217.
    GameObject* pill = Place(mark, "Caption", {-320 + 8 + width / 2, 13}, {width, 24});
    pill->SetPivot({0.5f, 0.5f});
    Shape(pill, Image::Shape::RoundedRect, fill, 12)->raycastTarget = false;
    GameObject* text = Place(pill, "Text", {0, 0}, {width - 12, 22});
    return Text(text, 15, kNodeInk, Label::Font::Bold);
}

TSongNode_Parabreak* MakeParabreak(GameObject* parent) {
    auto* mark = MakeMark<TSongNode_Parabreak>(parent, "Parabreak", kParagraphMark, 2);
    mark->Caption = MarkCaption(mark->gameObject(), kParagraphMark, 190);
    return mark;
}

TSongNode_Songbreak* MakeSongbreak(GameObject* parent) {
    auto* mark = MakeMark<TSongNode_Songbreak>(parent, "Songbreak", kSongMark, 4);
    MarkCaption(mark->gameObject(), kSongMark, 130)->text = "end of song";
    return mark;
}

}  // namespace

// --- nodes ---

void TSongNode::CheckPlayed() {
    // Played keeps Update from handling the node a second time and is also what allows its removal
    // later.
    Played = true;
    if (Picture) Picture->color = Color{1, 0, 0, 1};
}

void TSongNode_Score::SetSongScore(const SongScore& score, bool main) {
    // A bare pointer into the sheet; the panel's CurrentSong keeps the sheet alive while its nodes
    // are in use.
    Score = &score;
    IsMainKey = main;
    InstrumentKey = score.InstrumentKey;
    const bool silent = SongParser::IsEmptySound(score.CoreNode);
    if (Picture) Picture->color = silent ? kRest : InstrumentColour(InstrumentKey);
    if (CoreNodeString) {
        CoreNodeString->text = NodeText(score.CoreNode);
        CoreNodeString->color = silent ? kRestInk : kNodeInk;
        // Too flat a box for any text to be read.
        CoreNodeString->SetEnabled(gameObject()->SizeDelta().y >= 12);
    }
}

void TSongNode_GScore::SetSongScore(const GSongScore& score) {
    Score = &score;
    // A node without a main score has no length to measure the marks against, so it stays as the
    // prototype made it.
    if (!score.MainScore) return;
    const SongScore& main = *score.MainScore;
    if (MainNodeValue) {
        MainNodeValue->text = NodeText(main.CoreNode);
        MainNodeValue->SetEnabled(gameObject()->SizeDelta().y >= 12);
    }
    if (Picture && score.IsEmptyNode()) Picture->color = kRest;
    if (!SubnodePrototype) return;
    // One main score's length is the node's height with its gap.
    const float span = gameObject()->SizeDelta().y + kGap;
    std::array<float, kMarkLanes> laneFreeAt{};  // where each lane's last mark ends
    for (const GSubScore& sub : score.SubScores) {
        if (!sub.Score) continue;
        Image* mark = SubnodePrototype(gameObject());
        if (!mark) continue;
        // The main score's length serves as the base, so a delay of half that length puts the mark
        // halfway up the span.
        const float y = Playfield::PeriodsOfBeats(sub.Delay, main.Length) * span;
        const float h = Playfield::PeriodsOfBeats(sub.Score->Length, main.Length) * span - kGap;
        // Takes the first lane whose last mark has ended at y, with 0.5 of tolerance for rounding.
        // The last lane is taken unchecked: with three marks running from 0 to 20, a fourth at 10
        // shares lane 2 and overlaps there.
        size_t lane = 0;
        while (lane + 1 < laneFreeAt.size() && laneFreeAt[lane] > y + 0.5f) ++lane;
        laneFreeAt[lane] = y + h;
        // Lanes run from left to right, with centres at 16.5, 26.5 and 36.5 from the middle of the
        // box.
        const float x = kGScoreWidth / 2 - 3 - kMarkWidth / 2 - float(kMarkLanes - 1 - lane) * (kMarkWidth + 1);
        mark->gameObject()->SetLocalPosition({x, y, 0});
        mark->gameObject()->SetSizeDelta({kMarkWidth, std::max(2.f, h)});
        mark->color = SongParser::IsEmptySound(sub.Score->CoreNode) ? kRest : InstrumentColour(sub.Score->InstrumentKey);
    }
}

void TSongNode_Parabreak::SetupWithParagraph(const SongParagraph& paragraph) {
    ID = paragraph.ID;
    // HandleSongNode works out the new scrolling speed from this when the mark crosses the play
    // line.
    BaseBeat = paragraph.BaseBeats;
    Paragraph = &paragraph;
    if (Caption) Caption->text = fmt::format("paragraph {} · {}", ID, Beats(BaseBeat));
}

// --- the board ---

float TPlayPanel::BoardY(const GameObject* onContainer) const {
    // Adds up the local positions of the object and its parents, stopping before the panel itself.
    // The container's scroll is therefore included, and the result can be compared with
    // NodeSoundCheckerPosition.y.
    float y = onContainer->LocalPosition().y;
    for (const GameObject* p = onContainer->Parent(); p && p != gameObject(); p = p->Parent())
        y += p->LocalPosition().y;
    return y;
}

float TPlayPanel::CurrentPeriod() const {
    // The container moves down as the song runs, hence the minus sign: at y = -3 * PERIOD_LENGTH
    // the board stands at period 3.
    return NodeContainer ? -NodeContainer->AnchoredPosition().y / PERIOD_LENGTH : 0;
}

void TPlayPanel::SetTitle(const std::string& title) {
    if (TitleLabel) TitleLabel->text = title;
}

void TPlayPanel::SetStatus(const std::string& text, bool problem) {
    if (!StatusLabel) return;
    StatusLabel->text = text;
    StatusLabel->color = problem ? kProblem : kHeaderSoft;
}

void TPlayPanel::RefreshInfo(const SongParagraph* paragraph) {
    if (!InfoLabel || !CurrentSong) return;
    // 0.5 seconds a beat gives 60 / 0.5 = 120 bpm. A song without a beat time shows 0 instead of
    // dividing by zero.
    const float bpm = CurrentSong->BeatBaseTime > 0 ? 60 / CurrentSong->BeatBaseTime : 0;
    InfoLabel->text = paragraph ? fmt::format("{:.0f} bpm · paragraph {} of {} · {} a period", bpm, paragraph->ID,
                                              CurrentSong->Paragraphs.size(), Beats(paragraph->BaseBeats))
                                : fmt::format("{:.0f} bpm", bpm);
}

void TPlayPanel::SetupWithSong(std::shared_ptr<const Song> song, std::function<void()> finish) {
    FinishCallback = std::move(finish);
    CurrentSong = std::move(song);
    CurrentGSong = GSong::ParseFromSong(CurrentSong);
    Build(0);
}

void TPlayPanel::ReloadWithSong(std::shared_ptr<const Song> song) {
    // Has to be read before Build, which clears the board and moves the container. The finish
    // callback of the first setup stays in force.
    float at = CurrentGSong ? CurrentPeriod() : 0;
    CurrentSong = std::move(song);
    CurrentGSong = GSong::ParseFromSong(CurrentSong);
    Build(std::max(at, 0.f));
}

// Empties the boxes on show and the queues of those to come, since both hold pointers into the
// song being replaced.
void TPlayPanel::Clear() {
    World& world = gameObject()->world();
    auto destroy = [&world](TSongNode* n) { world.Destroy(n->gameObject()); };
    for (auto& line : CurrentScoreLine) {
        std::for_each(line.begin(), line.end(), destroy);
        line.clear();
    }
    std::for_each(CurrentGScoreLine.begin(), CurrentGScoreLine.end(), destroy);
    std::for_each(SongBreakers.begin(), SongBreakers.end(), destroy);
    CurrentGScoreLine.clear();
    SongBreakers.clear();
    for (auto& line : SchedulingScoreLine) line.clear();
    SchedulingGscoreLine.clear();
    // What an old version of the song still had to sound.
    Engine::Get().tweens().Kill(TweenTag(this, NoteSchedule::kOwnerKey));
    // Update does nothing at zero speed, so the board stands still until Build finds a usable
    // tempo.
    ScrollDownVelocity = 0;
}

void TPlayPanel::Build(float fromPeriod) {
    Clear();
    // The main column is always counted; sub lines raise the number further down.
    lines_ = 1;
    if (!CurrentSong || !CurrentGSong) {
        RefreshInfo(nullptr);
        LayoutColumnHeader();
        return;
    }
    // A new version may end before where the old one stood: go back to its
    // last paragraph then.
    {
        float start = 0, lastStart = 0;
        for (const GSongParagraph& p : CurrentGSong->Paragraphs) {
            lastStart = start;
            start += Playfield::PeriodsOfParagraph(p.MLength, p.BaseBeats, p.Nodes.size());
        }
        // With paragraphs of 4 and 6 periods, `start` ends at 10 and `lastStart` at 4, so a
        // position of 12 goes back to 4. A song without paragraphs starts at 0.
        if (fromPeriod >= start) fromPeriod = lastStart;
    }
    // Kept for the Push methods, which use it to drop or mark what lies before the start.
    fromPeriod_ = fromPeriod;

    // The sheet lines: each line of a paragraph starts where the paragraph
    // does and runs on score by score, however long it is.
    const SongParagraph* here = nullptr;
    float p = 0;
    for (const SongParagraph& paragraph : CurrentSong->Paragraphs) {
        // Marks before the start are not made; the speed and info they would have set come from
        // `here` instead.
        if (p >= fromPeriod) GenerateParabreak(paragraph, p);
        // Ends as the last paragraph that begins at or before the start, or the first one if none
        // does. With paragraphs at 0, 4 and 10 and a start of 5, it is the one at 4.
        if (!here || p <= fromPeriod) here = &paragraph;
        auto schedule = [&](const SongLine& line, int stt, bool main) {
            float q = p;
            for (const SongBar& bar : line.SongBars)
                for (const SongScore& score : bar.BarScores) {
                    ScheduleScoreNode(score, stt, main, paragraph.BaseBeats, q);
                    q += Playfield::PeriodsOfBeats(score.Length, paragraph.BaseBeats);
                }
        };
        if (paragraph.MainLine) schedule(*paragraph.MainLine, 0, true);
        for (size_t k = 0; k < paragraph.SubLines.size(); ++k) {
            // Column 0 belongs to the main line, so sub line k goes to column k + 1. Lines beyond
            // the last column are logged and left out.
            const int stt = static_cast<int>(k) + 1;
            if (stt >= SCORE_LINES) {
                log::Warning("Something wrong");
                continue;
            }
            schedule(paragraph.SubLines[k], stt, false);
            lines_ = std::max(lines_, stt + 1);
        }
        size_t mainScores = 0;
        if (paragraph.MainLine)
            for (const SongBar& bar : paragraph.MainLine->SongBars) mainScores += bar.BarScores.size();
        // The next paragraph begins after this one's own length, not where its longest line ends.
        // The score count is passed along just as the game side passes its node count.
        p += Playfield::PeriodsOfParagraph(paragraph.Length, paragraph.BaseBeats, mainScores);
    }

    // The game-side song as the board schedules a pass: the nodes one after
    // the other, the song's end where its last paragraph ends.
    float q = 0, end = 0;
    for (const GSongParagraph& paragraph : CurrentGSong->Paragraphs) {
        for (size_t i = 0; i < paragraph.Nodes.size(); ++i) {
            const GSongScore& node = paragraph.Nodes[i];
            ScheduleGScoreNode(node, paragraph.BaseBeats, q, i + 1 == paragraph.Nodes.size());
            q += Playfield::PeriodsOfBeats(node.MainScore->Length, paragraph.BaseBeats);
        }
        end += Playfield::PeriodsOfParagraph(paragraph.MLength, paragraph.BaseBeats, paragraph.Nodes.size());
    }
    GenerateSongbreak(end);

    // One period lasts BaseBeats beats: with 4 beats of 0.5 seconds it scrolls by in 2 seconds.
    // Without a usable tempo the speed stays zero.
    if (here && here->BaseBeats > 0 && CurrentSong->BeatBaseTime > 0)
        ScrollDownVelocity = PERIOD_LENGTH / CurrentSong->BeatBaseTime / here->BaseBeats;
    RefreshInfo(here);
    LayoutColumnHeader();
    // Moves the layer down so that the starting period lies on the play line.
    NodeContainer->SetAnchoredPosition({0, -fromPeriod * PERIOD_LENGTH});
    // Only the first NODES_AHEAD boxes of a column are made now. Update adds one for each box that
    // leaves, so a long song never has all its boxes alive at once.
    for (int k = 0; k < SCORE_LINES; ++k)
        for (int i = 0; i < NODES_AHEAD; ++i)
            if (!PushScoreNode(k)) break;
    for (int i = 0; i < NODES_AHEAD; ++i)
        if (!PushGScoreNode()) break;
}

void TPlayPanel::ScheduleScoreNode(const SongScore& score, int stt, bool main, float baseBeat, float period) {
    if (stt < 0 || stt >= SCORE_LINES) {
        log::Warning("Something wrong");
        return;
    }
    // Entries must arrive in order of their period, as Build adds them, because PushScoreNode only
    // takes from the front.
    SchedulingScoreLine[size_t(stt)].push_back({&score, stt, main, baseBeat, period});
}

void TPlayPanel::ScheduleGScoreNode(const GSongScore& score, float baseBeat, float periodStick, bool lastTile) {
    SchedulingGscoreLine.push_back({&score, baseBeat, periodStick, lastTile});
}

TSongNode_Score* TPlayPanel::PushScoreNode(int line) {
    if (line < 0 || line >= SCORE_LINES) return nullptr;
    auto& queue = SchedulingScoreLine[size_t(line)];
    while (!queue.empty()) {
        SchedulingScoreNode next = queue.front();
        queue.pop_front();
        float periods = Playfield::PeriodsOfBeats(next.score->Length, next.baseBeat);
        // From a start of 5, a score at 3 lasting 2 periods ends at 5 and is dropped, while one
        // lasting 4 is still running and gets a box.
        if (next.period < fromPeriod_ && next.period + periods <= fromPeriod_) continue;  // already past
        TSongNode_Score* node = GenerateScoreNode(next);
        if (!node) return nullptr;
        // A score already begun at the start is shown red and is not handled when Update runs.
        if (next.period < fromPeriod_) node->CheckPlayed();
        CurrentScoreLine[size_t(line)].push_back(node);
        return node;
    }
    return nullptr;
}

// The same for the game-side column. Here a node begun before the start also stays silent, since
// only unplayed nodes reach HandleSongNode.
TSongNode_GScore* TPlayPanel::PushGScoreNode() {
    while (!SchedulingGscoreLine.empty()) {
        SchedulingGScoreNode next = SchedulingGscoreLine.front();
        SchedulingGscoreLine.pop_front();
        float periods = Playfield::PeriodsOfBeats(next.score->MainScore->Length, next.baseBeat);
        if (next.periodStick < fromPeriod_ && next.periodStick + periods <= fromPeriod_) continue;
        TSongNode_GScore* node = GenerateGScoreNode(next);
        if (!node) return nullptr;
        if (next.periodStick < fromPeriod_) node->CheckPlayed();
        CurrentGScoreLine.push_back(node);
        return node;
    }
    return nullptr;
}

void TPlayPanel::PlaceAt(TSongNode* node, float x, float period) {
    node->gameObject()->SetLocalPosition({x, PERIOD_LENGTH * period, 0});
}

TSongNode_Score* TPlayPanel::GenerateScoreNode(const SchedulingScoreNode& s) {
    GameObject* lines = NodeContainer ? NodeContainer->FindChild("Lines") : nullptr;
    // A missing prototype or layer gives no box, which ends the filling loop in Build for this
    // column.
    if (!PrototypeNode_Score || !lines || !s.score) return nullptr;
    TSongNode_Score* node = PrototypeNode_Score(lines);
    if (!node) return nullptr;
    node->Periods = Playfield::PeriodsOfBeats(s.score->Length, s.baseBeat);
    // The size has to be set before SetSongScore, which reads it to decide whether the text is
    // shown.
    node->gameObject()->SetSizeDelta({kScoreWidth, BoxHeight(node->Periods)});
    PlaceAt(node, ScoreX(s.stt), s.period);
    node->SetSongScore(*s.score, s.main);
    return node;
}

TSongNode_GScore* TPlayPanel::GenerateGScoreNode(const SchedulingGScoreNode& s) {
    GameObject* lines = NodeContainer ? NodeContainer->FindChild("Lines") : nullptr;
    if (!PrototypeNode_GScore || !lines || !s.score || !s.score->MainScore) return nullptr;
    TSongNode_GScore* node = PrototypeNode_GScore(lines);
    if (!node) return nullptr;
    node->Periods = Playfield::PeriodsOfBeats(s.score->MainScore->Length, s.baseBeat);
    // SetSongScore lays out the sub marks by this height, so the size must come first.
    node->gameObject()->SetSizeDelta({kGScoreWidth, BoxHeight(node->Periods)});
    PlaceAt(node, kGScoreX, s.periodStick);
    node->SetSongScore(*s.score);
    return node;
}

TSongNode_Parabreak* TPlayPanel::GenerateParabreak(const SongParagraph& paragraph, float period) {
    GameObject* marks = NodeContainer ? NodeContainer->FindChild("Marks") : nullptr;
    if (!PrototypeNode_Parabreak || !marks) return nullptr;
    TSongNode_Parabreak* mark = PrototypeNode_Parabreak(marks);
    if (!mark) return nullptr;
    PlaceAt(mark, 0, period);
    mark->SetupWithParagraph(paragraph);
    // Being in this list is what lets Update see the mark and Clear destroy it.
    SongBreakers.push_back(mark);
    return mark;
}

TSongNode_Songbreak* TPlayPanel::GenerateSongbreak(float period) {
    GameObject* marks = NodeContainer ? NodeContainer->FindChild("Marks") : nullptr;
    if (!PrototypeNode_Songbreak || !marks) return nullptr;
    TSongNode_Songbreak* mark = PrototypeNode_Songbreak(marks);
    if (!mark) return nullptr;
    PlaceAt(mark, 0, period);
    SongBreakers.push_back(mark);
    return mark;
}

void TPlayPanel::HandleSongNode(TSongNode* node) {
    // Acts by the node's type. A sheet score matches no branch, so it only turns red; the sound
    // comes from the game-side nodes alone.
    if (auto* para = dynamic_cast<TSongNode_Parabreak*>(node)) {
        // A paragraph without a usable beat count keeps the speed of the one before.
        if (CurrentSong && CurrentSong->BeatBaseTime > 0 && para->BaseBeat > 0)
            ScrollDownVelocity = PERIOD_LENGTH / CurrentSong->BeatBaseTime / para->BaseBeat;
        RefreshInfo(para->Paragraph);
    } else if (dynamic_cast<TSongNode_Songbreak*>(node)) {
        Quit();
    } else if (auto* game = dynamic_cast<TSongNode_GScore*>(node)) {
        if (game->Score && CurrentGSong)
            PlayGameSideScore(*game->Score, CurrentGSong->BeatBaseTime, ScrollDownSpeedScale, *this);
    }
}

void TPlayPanel::Quit() {
    if (quitting_) return;
    quitting_ = true;
    // Moved out before the panel is destroyed, so the callback runs once at most and from a local
    // copy, not from a member of the dying panel.
    std::function<void()> finish = std::move(FinishCallback);
    FinishCallback = nullptr;
    gameObject()->world().Destroy(gameObject());
    if (finish) finish();
}

// The play line is the panel's bottom edge, half its height below the middle.
void TPlayPanel::Start() { NodeSoundCheckerPosition = {0, -0.5f * gameObject()->Size().y, 0}; }

void TPlayPanel::Update() {
    // The window may have been resized.
    NodeSoundCheckerPosition = {0, -0.5f * gameObject()->Size().y, 0};
    // Written as a negated comparison so that a speed that is not a number stops the board as zero
    // does.
    if (quitting_ || !CurrentGSong || !NodeContainer || !(ScrollDownVelocity > 0)) return;
    Vec2 at = NodeContainer->AnchoredPosition();
    // Scaled by the frame's time, so the pace does not depend on the frame rate.
    at.y -= ScrollDownVelocity * GMath::GameDeltaTime() * ScrollDownSpeedScale;
    NodeContainer->SetAnchoredPosition(at);
    const float line = NodeSoundCheckerPosition.y;

    // Game-side nodes first, then the sheet lines, then the marks.
    auto reached = [&](TSongNode* n) { return !n->Played && BoardY(n->gameObject()) < line; };
    for (TSongNode_GScore* n : CurrentGScoreLine)
        if (reached(n)) {
            HandleSongNode(n);
            n->CheckPlayed();
        }
    for (auto& nodes : CurrentScoreLine)
        for (TSongNode_Score* n : nodes)
            if (reached(n)) {
                HandleSongNode(n);
                n->CheckPlayed();
            }
    // Marks are collected first because handling one erases it from SongBreakers, which must not
    // happen while that list is being walked.
    TempRemovingNodes.clear();
    for (TSongNode* m : SongBreakers)
        if (reached(m)) TempRemovingNodes.push_back(m);
    for (TSongNode* m : TempRemovingNodes) {
        // If several marks cross in one frame they are handled in song order, so the last
        // paragraph sets the speed. Build adds the end mark after all paragraphs.
        HandleSongNode(m);
        m->CheckPlayed();
        std::erase(SongBreakers, m);
        gameObject()->world().Destroy(m->gameObject());
        // The end mark has quit the panel, so no boxes are removed or added any more.
        if (quitting_) return;
    }

    // A handled box stays, red, until its top has left the board; then the
    // next box of its line takes its place.
    auto gone = [&](TSongNode* n) {
        return n->Played && BoardY(n->gameObject()) + n->gameObject()->SizeDelta().y < line;
    };
    World& world = gameObject()->world();
    for (int k = 0; k < SCORE_LINES; ++k) {
        auto& nodes = CurrentScoreLine[size_t(k)];
        size_t before = nodes.size();
        // Destroying the object and dropping its pointer go together, so the list holds no node
        // that has been given up.
        std::erase_if(nodes, [&](TSongNode_Score* n) {
            if (!gone(n)) return false;
            world.Destroy(n->gameObject());
            return true;
        });
        // New boxes are added only after the erasing is done, since they go into the same list.
        // One comes for each box removed, until the queue is empty.
        for (size_t i = nodes.size(); i < before; ++i) PushScoreNode(k);
    }
    size_t before = CurrentGScoreLine.size();
    std::erase_if(CurrentGScoreLine, [&](TSongNode_GScore* n) {
        if (!gone(n)) return false;
        world.Destroy(n->gameObject());
        return true;
    });
    for (size_t i = CurrentGScoreLine.size(); i < before; ++i) PushGScoreNode();
}

// Shows the labels of the columns in use: with lines_ at 3 these are "main", "sub 1" and "sub 2".
void TPlayPanel::LayoutColumnHeader() {
    if (!ColumnHeader) return;
    for (int k = 0; k < SCORE_LINES; ++k)
        if (GameObject* label = ColumnHeader->FindChild(fmt::format("Line{}", k))) label->SetActive(k < lines_);
}

GameObject* TPlayPanel::BuildTemplate(World& world, GameObject* parent) {
    GameObject* root = parent ? parent->CreateChild("TPlayPanel") : world.Create("TPlayPanel");
    // Stretched over the whole parent with nothing added, so the panel follows a change of its
    // size.
    root->SetAnchors({0, 0}, {1, 1});
    root->SetSizeDelta({0, 0});
    // Opaque: it also keeps touches from the list beneath.
    Shape(root, Image::Shape::Rect, kBoard);
    auto* panel = root->AddComponent<TPlayPanel>();

    // A faint lane under every column.
    GameObject* lanes = root->CreateChild("Lanes");
    lanes->SetAnchors({0.5f, 0}, {0.5f, 1});
    lanes->SetSizeDelta({640, 0});
    for (int k = 0; k < SCORE_LINES; ++k) {
        GameObject* lane = lanes->CreateChild(fmt::format("Lane{}", k));
        lane->SetAnchors({0.5f, 0}, {0.5f, 1});
        lane->SetSizeDelta({kScoreWidth + 2, 0});
        lane->SetAnchoredPosition({ScoreX(k), 0});
        Shape(lane, Image::Shape::Rect, k == 0 ? kMainLane : kLane)->raycastTarget = false;
    }
    GameObject* gameLane = lanes->CreateChild("GameLane");
    gameLane->SetAnchors({0.5f, 0}, {0.5f, 1});
    gameLane->SetSizeDelta({kGScoreWidth + 4, 0});
    gameLane->SetAnchoredPosition({kGScoreX, 0});
    Shape(gameLane, Image::Shape::Rect, kMainLane)->raycastTarget = false;

    // The moving layer: its origin is the board's bottom edge, the play line.
    GameObject* container = root->CreateChild("NodeContainer");
    container->SetAnchors({0.5f, 0}, {0.5f, 0});
    container->SetPivot({0.5f, 0});
    container->SetSizeDelta({640, 0});
    container->SetAnchoredPosition({0, 0});
    // The Generate methods find these two layers by name, so the names must stay the same in both
    // places.
    for (const char* layer : {"Lines", "Marks"}) {
        GameObject* o = container->CreateChild(layer);
        o->SetAnchors({0.5f, 0}, {0.5f, 0});
        o->SetPivot({0.5f, 0});
        o->SetSizeDelta({640, 0});
    }
    panel->NodeContainer = container;
    // Plain functions that build a node under a given parent; the Generate methods call them for
    // each new box or mark.
    panel->PrototypeNode_Score = &MakeScoreNode;
    panel->PrototypeNode_GScore = &MakeGScoreNode;
    panel->PrototypeNode_Parabreak = &MakeParabreak;
    panel->PrototypeNode_Songbreak = &MakeSongbreak;

    // The play line at the bottom edge, with a glow above it.
    GameObject* glow = root->CreateChild("PlayLineGlow");
    glow->SetAnchors({0, 0}, {1, 0});
    glow->SetPivot({0.5f, 0});
    glow->SetSizeDelta({0, 46});
    // The base colour is fully clear and only the gradient's bottom has some opacity, so the glow
    // fades out upward.
    Image* g = Shape(glow, Image::Shape::Rect, kPlayLine.WithAlpha(0));
    g->gradient = true;
    g->gradientBottom = kPlayLine.WithAlpha(0.35f);
    g->raycastTarget = false;
    GameObject* playLine = root->CreateChild("PlayLine");
    playLine->SetAnchors({0, 0}, {1, 0});
    playLine->SetPivot({0.5f, 0});
    playLine->SetSizeDelta({0, 4});
    Shape(playLine, Image::Shape::Rect, kPlayLine)->raycastTarget = false;

    // The header: close, title, tempo and paragraph, the sheet's status.
    GameObject* header = root->CreateChild("Header");
    header->SetAnchors({0, 1}, {1, 1});
    header->SetPivot({0.5f, 1});
    header->SetSizeDelta({0, kHeaderHeight});
    Shape(header, Image::Shape::Rect, kHeader);
    // The close button holds a Ref and tests it at the click, so a click after the panel is gone
    // does nothing.
    Ref<TPlayPanel> self(panel);
    Button* close = RoundButton(header, "CloseButton", {0, 0}, 64, "close", kHeaderButton, kHeaderInk, [self] {
        if (TPlayPanel* p = self.Get()) p->Quit();
    });
    close->gameObject()->SetAnchors({0, 0.5f}, {0, 0.5f});
    close->gameObject()->SetAnchoredPosition({52, 0});
    auto headerText = [&](const char* name, float y, float height, float size, Color colour, Label::Font font) {
        GameObject* o = header->CreateChild(name);
        o->SetAnchors({0, 0.5f}, {1, 0.5f});
        o->SetPivot({0, 0.5f});
        // Beginning at 100 and 120 narrower than the header, the text leaves 20 free at the right.
        o->SetSizeDelta({-120, height});
        o->SetAnchoredPosition({100, y});
        Label* label = Text(o, size, colour, font);
        label->align = Label::Align::Left;
        label->wrap = false;
        return label;
    };
    panel->TitleLabel = headerText("Title", 46, 44, 34, kHeaderInk, Label::Font::Bold);
    panel->InfoLabel = headerText("Info", 8, 28, 20, kHeaderSoft, Label::Font::Text);
    panel->StatusLabel = headerText("Status", -22, 26, 18, kHeaderSoft, Label::Font::Text);
    // What the colours mean.
    GameObject* legend = header->CreateChild("Legend");
    legend->SetAnchors({0, 0.5f}, {0, 0.5f});
    legend->SetPivot({0, 0.5f});
    legend->SetSizeDelta({520, 24});
    legend->SetAnchoredPosition({100, -54});
    struct LegendKey {
        const char* name;
        Color colour;
        float width;
    } keys[] = {{"piano", kPiano, 76}, {"bass", kBass, 68}, {"bass2", kBass2, 78}, {"drum", kDrum, 70},
                {"rest", kRest, 62},   {"tiles", kGameSide, 66}, {"played", Color{1, 0, 0, 1}, 80}};
    // The left edge of the next key. A chip covers x to x + 14 and its text starts at x + 20, so
    // "piano" with width 76 has 56 for its text. The widths add up to 500, within the legend's
    // 520.
    float x = 0;
    for (const LegendKey& k : keys) {
        GameObject* chip = Place(legend, k.name, {x + 7, 0}, {14, 14});
        Shape(chip, Image::Shape::RoundedRect, k.colour, 3)->raycastTarget = false;
        GameObject* text = Place(legend, "Text", {x + 20 + (k.width - 20) / 2, 0}, {k.width - 20, 24});
        Label* label = Text(text, 16, kHeaderSoft);
        label->text = k.name;
        label->align = Label::Align::Left;
        label->wrap = false;
        x += k.width;
    }

    // What each column shows, under the header.
    GameObject* columns = root->CreateChild("ColumnHeader");
    columns->SetAnchors({0.5f, 1}, {0.5f, 1});
    columns->SetPivot({0.5f, 1});
    columns->SetSizeDelta({640, kColumnHeaderHeight});
    columns->SetAnchoredPosition({0, -kHeaderHeight});
    Shape(columns, Image::Shape::Rect, kHeader.WithAlpha(0.88f));
    for (int k = 0; k < SCORE_LINES; ++k) {
        // LayoutColumnHeader looks the labels up by these names, "Line0" for the main column.
        GameObject* o = Place(columns, fmt::format("Line{}", k).c_str(), {ScoreX(k), 0}, {kScoreWidth + 2, 28});
        Text(o, 16, k == 0 ? kHeaderInk : kHeaderSoft, Label::Font::Bold)->text =
            k == 0 ? "main" : fmt::format("sub {}", k);
    }
    GameObject* game = Place(columns, "Game", {kGScoreX, 0}, {kGScoreWidth, 28});
    Text(game, 16, kGameSide, Label::Font::Bold)->text = "tiles";
    panel->ColumnHeader = columns;
    return root;
}

}  // namespace kf
