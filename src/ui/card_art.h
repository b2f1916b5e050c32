// The song cards' pictures, drawn from the engine's shapes and icons rather
// than shipped as files: 21 numbered cards ("0" to "20") and seven named
// ones. Each is a rounded square of its own gradient with a motif (ripples,
// a spinning record, an equaliser, keys, a sunset, a night sky...) and, on
// the numbered ones, a small number in the corner. A catalogue row names
// its picture in CardImage; any other name has no picture.
//
// The card back every card sits on is drawn here too: a rounded panel that
// stretches with the card and keeps its corners, the game's nine-slice
// card back.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/components.h"

namespace kf::card_art {

// Every picture name of the card table, numbered ones first.
const std::vector<std::string>& Names();
// Whether `cardImage` names a picture (exact match).
bool HasPicture(std::string_view cardImage);

// Draws the picture into `host`, replacing what it showed before: the
// host's image becomes the picture's ground (clipping the motif) and its
// children the motif, sized to the host as it is now. An unknown name
// clears the host and returns false.
bool Draw(GameObject* host, std::string_view picture);
// The picture `host` shows, empty for none.
const std::string& Shown(const GameObject* host);

// The default card back on `o`.
Image* BackCardDefault(GameObject* o);

// The star and crown pictures of a song's best: "star_light",
// "star_dark", "crown_light", "crown_dark". A star view holds both shapes
// and shows one picture at a time, at that picture's own size times `scale`.
inline constexpr const char* kStarLight = "star_light";
inline constexpr const char* kStarDark = "star_dark";
inline constexpr const char* kCrownLight = "crown_light";
inline constexpr const char* kCrownDark = "crown_dark";
GameObject* MakeStarView(GameObject* parent, float scale = 1);
void ShowStarPicture(GameObject* star, std::string_view picture);
// The picture a star view shows.
std::string StarShown(const GameObject* star);

}  // namespace kf::card_art
