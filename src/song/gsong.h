// The game-side song: for each paragraph the main-line scores in playing
// order (each a node the board turns into tiles) and, attached to each, the
// sub-line scores that start while it lasts, with their delay. Lengths,
// sticks and delays are single-precision beats.
#pragma once

#include <memory>
#include <vector>

#include "song/song.h"

namespace kf {

// How the board shows a node, by its length against the paragraph's
// BaseBeats: exactly one period is a short tile, more a long tile, less half
// of a double tile paired with the next node.
enum class GTileKind { Short, Long, Double };

struct GSubScore {
    const SongScore* Score = nullptr;  // a sub-line score of the source song
    float Delay = 0.0f;                // beats from the start of the main score
};

struct GSongScore {
    const SongScore* MainScore = nullptr;
    std::vector<GSubScore> SubScores;  // ascending by delay

    // Silent main score and silent sub scores: the node sounds nothing.
    bool IsEmptyNode() const;
    // Board periods the node spans.
    float Periods(float baseBeats) const { return MainScore->Length / baseBeats; }
    GTileKind TileKind(float baseBeats) const;
};

// Working record of the conversion: a sub-line score and its start in beats
// from the start of the paragraph.
struct GTempStick {
    const SongScore* Score = nullptr;
    float PeriodStick = 0.0f;
};

struct GSongParagraph {
    int ID = 0;
    float BaseBeats = 0.0f;
    float MLength = 0.0f;  // the main line's length
    std::vector<GSongScore> Nodes;

    float Periods() const { return MLength / BaseBeats; }

    // A paragraph without a main line gives no nodes.
    static GSongParagraph ParseFromParagraph(const SongParagraph& paragraph);
    // Every score of every sub line with its start, sorted by start.
    static std::vector<GTempStick> SubScoreSticks(const SongParagraph& paragraph);
};

struct GSong {
    float BeatBaseTime = 0.0f;
    float Length = 0.0f;  // the sum of the source paragraphs' lengths
    std::vector<GSongParagraph> Paragraphs;
    // The nodes point into this song; holding it keeps them valid.
    std::shared_ptr<const Song> Source;

    // Paragraphs without a main line are left out with a warning; nullptr
    // (with a warning) when no paragraph is left or there is no song.
    static std::shared_ptr<GSong> ParseFromSong(std::shared_ptr<const Song> song);
};

}  // namespace kf
