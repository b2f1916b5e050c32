// A score's core node resolved to samples once, so that sounding it costs no
// text work: the separator decided, the pieces cut, every note name looked
// up in the instrument bank. The board resolves every score of its song when
// it builds the game-side song; a score sounded without that is resolved on
// first use. The result is kept on the score (SongScore::Sound).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio.h"
#include "song/gsong.h"
#include "song/song.h"
#include "song/song_parser.h"

namespace kf {

struct ScoreSound {
    struct Piece {
        std::vector<ClipPtr> clips;  // a chord; empty: silent
        // A piece that holds a second kind of separator: silent, and warned
        // about when it would have sounded.
        std::string refused;
    };
    // Nothing for a note or chord, which is one piece sounded at once.
    std::optional<ComplexStep> step;
    std::vector<Piece> pieces;
    std::string core;    // the text it was resolved from, for messages
    int generation = 0;  // the engine whose instrument bank the clips are from

    // `core` on `instrument`, looked up in the running engine's bank.
    static std::shared_ptr<const ScoreSound> Resolve(std::string_view core, std::string_view instrument);
    // The score's own: resolved once per engine and kept on the score.
    static const ScoreSound& Of(const SongScore& score);
    // Every score of a song (or of the song a game-side song was made from).
    static void ResolveAll(const Song& song);
    static void ResolveAll(const GSong& song);
};

}  // namespace kf
