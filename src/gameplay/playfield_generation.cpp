// Scheduling a pass of the song into the queue, and turning the queue's head
// into rows of tiles with their columns, gifts and markers.
#include <algorithm>

#include "engine/log.h"
#include "engine/random.h"
#include "gameplay/breaks.h"
#include "gameplay/piano_tiles.h"
#include "gameplay/playfield.h"
#include "constants/constant.h"
#include "progress/gmath.h"

namespace kf {

namespace {

// r(0, 100) of the rules: a uniform float in [0, 100].
float Percent() { return Random::Range(0.f, 100.f); }

}  // namespace

// --- scheduling ---

void Playfield::ScheduleGScoreWithSong(const GSong& song, float fromPeriod) {
    // An earlier period would lay this pass over rows, rest or gifts that already occupy the
    // board, so the call is refused before any state changes.
    if (fromPeriod < CurrentSchedulingPeriod) {
        log::Warning("Something wrong, period invalid");
        return;
    }
    // The list describes the current pass only. Each entry is the period where a paragraph ends,
    // which is also where the next one starts.
    SongParagraphPeriods.clear();
    SongStartPeriod = fromPeriod;
    // Two cursors run side by side: p places the tiles and start places the markers. Neither is
    // reset between paragraphs.
    float p = fromPeriod;
    float start = fromPeriod;
    for (const GSongParagraph& paragraph : song.Paragraphs) {
        GenerateParabreak(&paragraph, start);
        // Markers follow the paragraph's stated length, tiles their scores'.
        start += PeriodsOfParagraph(paragraph.MLength, paragraph.BaseBeats, paragraph.Nodes.size());
        SongParagraphPeriods.push_back(start);
        for (size_t i = 0; i < paragraph.Nodes.size(); ++i) {
            const GSongScore& score = paragraph.Nodes[i];
            // The queue keeps a pointer into the song's own nodes, so the song must stay alive and
            // its node lists unchanged until PushTile has used them up.
            ScheduleTile(&score, paragraph.BaseBeats, p, i + 1 == paragraph.Nodes.size());
            p += PeriodsOfBeats(score.MainScore->Length, paragraph.BaseBeats);
        }
    }
    SongEndPeriod = start;
    GenerateSongbreak(start);
    // The rest tile is created at once, unlike the sound tiles, which wait in the queue. Its
    // length is converted from periods to board units.
    GenerateRestTile(start, Constant::RESTING_PERIOD * PERIOD_LENGTH);
    // The next pass may start only after the rest. A pass from 0 that ends at 20 with a rest of 4
    // leaves 24 here, and a later call with 20 is refused.
    CurrentSchedulingPeriod = start + Constant::RESTING_PERIOD;
}

void Playfield::ScheduleTile(const GSongScore* score, float baseBeat, float periodStick, bool lastTile) {
    SchedulingNodes.push_back({score, baseBeat, periodStick, lastTile});
}

// Turns the head of the queue into one row. With a base beat of 1, a score of length 1 or 2 makes
// a single tile, while two scores of 0.5 are taken together and make one double row. An empty
// queue is left alone.
void Playfield::PushTile() {
    if (SchedulingNodes.empty()) return;
    // The node is copied because pop_front destroys the one in the queue.
    SchedulingGScoreNode a = SchedulingNodes.front();
    SchedulingNodes.pop_front();
    if (a.score->MainScore->Length >= a.baseBeat) {
        GenerateSingleTile(a.score, a.baseBeat, a.periodStick, a.lastTile);
        return;
    }
    // Shorter than a period: paired with whatever comes next into one row.
    if (SchedulingNodes.empty()) return;
    SchedulingGScoreNode b = SchedulingNodes.front();
    SchedulingNodes.pop_front();
    // The row stands at the first score's period and counts as the last one if either score closes
    // its paragraph.
    GenerateDoubleTile(a.score, b.score, std::min(a.baseBeat, b.baseBeat), a.periodStick, a.lastTile || b.lastTile);
}

// --- sound tiles ---

void Playfield::GenerateSingleTile(const GSongScore* score, float baseBeat, float periodStick, bool lastTile) {
    float length = score->MainScore->Length;
    // An exact match gives a short tile and a longer score a long one. The four-argument short
    // version is virtual, so the game mode decides there whether gifts may appear.
    if (length == baseBeat)
        GenerateShortTile(score, baseBeat, periodStick, lastTile);
    else if (length > baseBeat)
        GenerateLongTile(score, baseBeat, periodStick, lastTile);
    else
        log::Warning("Oh no, something wrong, check it immediately");
}

// Lists the columns the previous row did not use, so consecutive rows never share one. After a row
// in column 1 the result is 0, 2 and 3; after a pair in 0 and 2 it is 1 and 3. As long as
// PreviousSlot names one or two columns, at least two stay free for the random picks that index
// this list.
void Playfield::FreeColumns(std::vector<int>& out) const {
    out.clear();
    for (int c = 0; c < 4; ++c)
        if (std::find(PreviousSlot.begin(), PreviousSlot.end(), c) == PreviousSlot.end()) out.push_back(c);
}

// Pairs are always columns 0 and 2 or columns 1 and 3. A row in column 2 is followed by 1 and 3, a
// row in column 3 by 0 and 2. This avoids the previous row as long as PreviousSlot never mixes
// even and odd columns, which the pairs made here respect.
void Playfield::PairColumns(int& first, int& second) const {
    bool evenUsed = std::find(PreviousSlot.begin(), PreviousSlot.end(), 0) != PreviousSlot.end() ||
                    std::find(PreviousSlot.begin(), PreviousSlot.end(), 2) != PreviousSlot.end();
    first = evenUsed ? 1 : 0;
    second = evenUsed ? 3 : 2;
}

void Playfield::GenerateShortTileNoneGiftTile(const GSongScore* score, float baseBeat, float periodStick,
                                              bool lastTile) {
    // The member vector is reused as a buffer, so its content is valid only until the next call of
    // FreeColumns.
    FreeColumns(freeColumns_);
    int column = freeColumns_[size_t(Random::Range(0, int(freeColumns_.size())))];
    GenerateShortTile(score, baseBeat, periodStick, lastTile, column);
}

void Playfield::GenerateShortTileWithGiftTile(const GSongScore* score, float baseBeat, float periodStick,
                                              bool lastTile) {
    // With a gift chance of 5, a draw of 40 ends in a plain row and a draw of 3 goes on to place a
    // gift beside the tile.
    if (Percent() > Constant::GIFT_TILE_PERCENT) {
        GenerateShortTileNoneGiftTile(score, baseBeat, periodStick, lastTile);
        return;
    }
    int first = 0, second = 0;
    PairColumns(first, second);
    // A coin flip decides which side of the pair holds the sound tile, so the gift is not tied to
    // one side.
    bool shortFirst = Percent() <= 50;
    int shortColumn = shortFirst ? first : second;
    int giftColumn = shortFirst ? second : first;
    GenerateShortTile(score, baseBeat, periodStick, lastTile, shortColumn);
    GiftType type = RandomGiftType();
    GenerateGiftTile(type, RandomValueOfGiftType(type), giftColumn, periodStick, PERIOD_LENGTH);
    // This has to follow the short tile, whose generation replaces PreviousSlot with its own
    // column. With the tile in 1 and the gift in 3 the list becomes 1 and 3, and the next row
    // avoids both.
    PreviousSlot.push_back(giftColumn);
}

PianoSoundTileShort* Playfield::GenerateShortTile(const GSongScore* score, float baseBeat, float periodStick,
                                                  bool lastTile, int xIndex) {
    // Without a template nothing is created and PreviousSlot keeps the columns of the row before.
    if (!ShortTileModel) return nullptr;
    PianoSoundTileShort* tile = ShortTileModel(NodeContainer);
    tile->SetupWithScore(score, baseBeat, CurrentSong ? CurrentSong->BeatBaseTime : 0, periodStick, PERIOD_LENGTH);
    tile->LastTile = lastTile;
    AddTile(tile, {XByStt(xIndex), PeriodYByPeriodStick(periodStick), 0});
    // The list is replaced, not extended, because only the latest row limits the next one.
    PreviousSlot.assign(1, xIndex);
    return tile;
}

PianoSoundTileLong* Playfield::GenerateLongTile(const GSongScore* score, float baseBeat, float periodStick,
                                                bool lastTile) {
    if (!LongTileModel) return nullptr;
    FreeColumns(freeColumns_);
    int column = freeColumns_[size_t(Random::Range(0, int(freeColumns_.size())))];
    PianoSoundTileLong* tile = LongTileModel(NodeContainer);
    tile->SetupWithScore(score, baseBeat, CurrentSong ? CurrentSong->BeatBaseTime : 0, periodStick, PERIOD_LENGTH);
    tile->LastTile = lastTile;
    // Bottom edge level with a short tile's at the same period.
    float y = PeriodYByPeriodStick(periodStick) + tile->TileLength() / 2 - PERIOD_LENGTH / 2;
    AddTile(tile, {XByStt(column), y, 0});
    PreviousSlot.assign(1, column);
    return tile;
}

void Playfield::GenerateDoubleTile(const GSongScore* a_score, const GSongScore* b_score, float baseBeat,
                                   float periodStick, bool lastTile) {
    if (!DoubleTileModel) return;
    int columns[2];
    PairColumns(columns[0], columns[1]);
    PianoSoundTileDouble* tiles[2];
    float beatTime = CurrentSong ? CurrentSong->BeatBaseTime : 0;
    for (int i = 0; i < 2; ++i) {
        tiles[i] = DoubleTileModel(NodeContainer);
        // Both tiles receive both scores, in the same order and with the same period.
        tiles[i]->SetupWithScore(a_score, b_score, baseBeat, beatTime, periodStick, PERIOD_LENGTH);
        tiles[i]->LastTile = lastTile;
        AddTile(tiles[i], {XByStt(columns[i]), PeriodYByPeriodStick(periodStick), 0});
    }
    // The tiles are linked only once both exist, so each can reach its partner.
    tiles[0]->PairTile = tiles[1];
    tiles[1]->PairTile = tiles[0];
    // Both columns count as used, so the next row goes to the other two.
    PreviousSlot.assign({columns[0], columns[1]});
}

// --- gifts ---

GiftType Playfield::RandomGiftType() {
    if (Percent() <= Constant::GIFT_TILE_DIAMOND_PERCENT) return GiftType::DIAMOND;
    // Both numbers are drawn up front. r3 either splits small from big music or decides on RANDOM,
    // depending on r2. With a music chance of 50 and a random chance of 30, r2 = 40 and r3 = 60
    // give MUSIC_BIG, while r2 = 70 and r3 = 20 give RANDOM.
    float r2 = Percent();
    float r3 = Percent();
    if (r2 <= Constant::GIFT_TILE_MUSIC_PERCENT) return r3 <= 50 ? GiftType::MUSIC_SMALL : GiftType::MUSIC_BIG;
    if (r3 <= Constant::GIFT_TILE_RANDOM_PERCENT) return GiftType::RANDOM;
    return Random::Range(0, 2) == 0 ? GiftType::MUSIC_SMALL : GiftType::MUSIC_BIG;
}

// Can return only a diamond or one of the two music types. When the music draw fails, the last
// line still flips between small and big music.
GiftType Playfield::RandomGiftTypeWithNoRandom() {
    if (Percent() <= Constant::GIFT_TILE_DIAMOND_PERCENT) return GiftType::DIAMOND;
    if (Percent() <= Constant::GIFT_TILE_MUSIC_PERCENT) return Percent() <= 50 ? GiftType::MUSIC_SMALL : GiftType::MUSIC_BIG;
    return Random::Range(0, 2) == 0 ? GiftType::MUSIC_SMALL : GiftType::MUSIC_BIG;
}

int Playfield::RandomValueOfGiftType(GiftType giftType) {
    switch (giftType) {
        case GiftType::RANDOM: return 1;
        case GiftType::MUSIC_SMALL:
            // The added 1 makes the maximum reachable, since the integer range leaves out its
            // upper bound: limits of 1 and 3 become a range from 1 to 4 and yield 1, 2 or 3.
            return Random::Range(Constant::GIFT_TILE_SMALL_MUSIC_MIN, Constant::GIFT_TILE_SMALL_MUSIC_MAX + 1);
        case GiftType::MUSIC_BIG:
            return Random::Range(Constant::GIFT_TILE_BIG_MUSIC_MIN, Constant::GIFT_TILE_BIG_MUSIC_MAX + 1);
        case GiftType::DIAMOND:
            return Random::Range(Constant::GIFT_TILE_DIAMOND_MIN, Constant::GIFT_TILE_DIAMOND_MAX + 1);
        default: return 0;
    }
}

// Leaves PreviousSlot untouched, so a caller that puts a gift beside a sound tile has to record
// the column itself.
PianoGiftTile* Playfield::GenerateGiftTile(GiftType giftType, int value, int xStt, float period, float length) {
    if (!GiftTileModel) return nullptr;
    PianoGiftTile* tile = GiftTileModel(NodeContainer);
    tile->Setup(giftType, value);
    tile->SetLength(length);
    AddTile(tile, {XByStt(xStt), PeriodYByPeriodStick(period), 0});
    return tile;
}

void Playfield::GenerateGiftTile(GiftType giftType, int value, float period, float length) {
    static const std::vector<int> kColumns = {0, 1, 2, 3};
    // The upper bound is exclusive, so a row asks for one or two gifts, all of the same type and
    // value.
    int n = Random::Range(1, 3);
    for (int column : GMath::RandomSelectedIntFromList(&kColumns, n))
        GenerateGiftTile(giftType, value, column, period, length);
}

void Playfield::ScheduleGiftTileWhenFinishFirstSong(float fromPeriod) {
    if (fromPeriod < CurrentSchedulingPeriod) {
        log::Warning("Something wrong, period invalid");
        return;
    }
    // One gift row per period, created immediately. Starting at 20 with 4 gift periods, the rows
    // stand at 20, 21, 22 and 23, and scheduling goes on from 24.
    for (int i = 0; i < int(Constant::GIFTING_PERIOD); ++i) {
        int value = Random::Range(Constant::GIFT_TILE_MUSIC_WHEN_FINISH_SONG_MIN,
                                  Constant::GIFT_TILE_MUSIC_WHEN_FINISH_SONG_MAX);
        GenerateGiftTile(GiftType::MUSIC_SMALL, value, fromPeriod + float(i), PERIOD_LENGTH);
    }
    CurrentSchedulingPeriod = fromPeriod + Constant::GIFTING_PERIOD;
}

// --- start, rest and fail tiles ---

PianoStartTile* Playfield::GenerateStartTile(float period, float length) {
    if (!StartTileModel) return nullptr;
    // The start tile goes to one of the two middle columns. Recording it below keeps the first
    // sound row out of that column.
    int column = Percent() <= 50 ? 1 : 2;
    PianoStartTile* tile = StartTileModel(NodeContainer);
    tile->SetLength(length);
    AddTile(tile, {XByStt(column), PeriodYByPeriodStick(period), 0});
    PreviousSlot.assign(1, column);
    return tile;
}

PianoRestTile* Playfield::GenerateRestTile(float period, float length) {
    if (!RestTileModel) return nullptr;
    PianoRestTile* tile = RestTileModel(NodeContainer);
    tile->SetLength(length);
    // Outside test mode the rest tile is made fully transparent, yet it still exists on the board
    // with its whole length.
    if (!Constant::TEST_MODE && tile->CoreImage) tile->CoreImage->color.a = 0;
    // The same shift as for long tiles puts the bottom edge at the start of the rest, so the tile
    // covers the rest periods from there upwards.
    AddTile(tile, {0, PeriodYByPeriodStick(period) + tile->TileLength() / 2 - PERIOD_LENGTH / 2, 0});
    return tile;
}

// Takes a ready position instead of a period and column, and does not count as a row for
// PreviousSlot.
PianoRedTile* Playfield::GenerateFailTileAtLocalPosition(Vec3 localPosition, float length) {
    if (!RedTileModel) return nullptr;
    PianoRedTile* tile = RedTileModel(NodeContainer);
    tile->SetLength(length);
    AddTile(tile, localPosition);
    return tile;
}

// New tiles enter CurrentPianoTiles here. A tile missing from that list would not be reached by
// code that walks it, such as the freeze at the end of a battle.
void Playfield::AddTile(PianoTile* tile, Vec3 localPosition) {
    tile->gameObject()->SetLocalPosition(localPosition);
    CurrentPianoTiles.push_back(tile);
}

// --- markers ---

void Playfield::AddBreak(Break* breaker, float period) {
    // Markers have no column and sit at x = 0. They go into a list of their own, so loops over the
    // tiles do not meet them.
    breaker->gameObject()->SetLocalPosition({0, PeriodYByPeriodStick(period), 0});
    SongBreakers.push_back(breaker);
}

BreakPara* Playfield::GenerateParabreak(const GSongParagraph* paragraph, float period) {
    if (!ParaBreakModel) return nullptr;
    BreakPara* breaker = ParaBreakModel(NodeContainer);
    breaker->SetupWithParagraph(paragraph);
    AddBreak(breaker, period);
    return breaker;
}

BreakSong* Playfield::GenerateSongbreak(float period) {
    if (!SongBreakModel) return nullptr;
    BreakSong* breaker = SongBreakModel(NodeContainer);
    AddBreak(breaker, period);
    return breaker;
}

BreakFunction* Playfield::GenerateBreakFunction(float period, std::function<void()> callback) {
    // Without a template the callback is dropped and will not run; the null result is the only
    // sign of it.
    if (!BreakFunctionModel) return nullptr;
    BreakFunction* breaker = BreakFunctionModel(NodeContainer);
    breaker->SetCallbackFunction(std::move(callback));
    AddBreak(breaker, period);
    return breaker;
}

}  // namespace kf
