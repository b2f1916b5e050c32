// The board's look: the templates of every tile and marker, the hit line,
// the judgement zones and the board's surface. The game has no bitmap
// artwork; everything is drawn with the engine's shapes, gradients and
// glyphs. Each Make* builds a fresh copy under `parent`.
#pragma once

#include "engine/components.h"
#include "gameplay/breaks.h"
#include "gameplay/piano_tiles.h"
#include "gameplay/playfield.h"

namespace kf {

// Width of a tile's rectangle: one column.
inline constexpr float kTileWidth = 160;

PianoSoundTileShort* MakeShortTile(GameObject* parent);
PianoSoundTileLong* MakeLongTile(GameObject* parent);
PianoSoundTileDouble* MakeDoubleTile(GameObject* parent);
PianoStartTile* MakeStartTile(GameObject* parent);
PianoGiftTile* MakeGiftTile(GameObject* parent);
PianoRedTile* MakeRedTile(GameObject* parent);
PianoRestTile* MakeRestTile(GameObject* parent);
LongTileStarEffect* MakeLongTileStarEffect(GameObject* parent);
BreakPara* MakeParaBreak(GameObject* parent);
BreakSong* MakeSongBreak(GameObject* parent);
BreakFunction* MakeBreakFunction(GameObject* parent);

// Assigns all of the above as the board's templates.
void AssignBoardModels(Playfield& board);

// The light surface with faint column lines, stretched over `board`; it
// takes the presses on the empty board (BoardTouchArea).
GameObject* MakeBoardSurface(GameObject* board);
// The pulsing hit line across the board.
TileChecker* MakeTileChecker(GameObject* board);
// The two judgement zones (hidden unless the test mode shows them), centred
// on the hit line by the board when it starts.
void MakeJudgementZones(Playfield& board);

}  // namespace kf
