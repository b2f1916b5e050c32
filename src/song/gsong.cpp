/*
 * Turns a parsed song into the form the game plays: each main-line score becomes a node, with the
 * sub-line scores that start during it attached. GSong::ParseFromSong walks the paragraphs, and
 * ParseFromParagraph matches the main line against the time-sorted list from SubScoreSticks. Nodes
 * point into the source song instead of copying scores.
 */
#include "song/gsong.h"

#include <algorithm>

#include "engine/log.h"
#include "song/song_parser.h"

namespace kf {

bool GSongScore::IsEmptyNode() const {
    if (!SongNotation::IsEmptySound(MainScore->CoreNode)) return false;
    return std::all_of(SubScores.begin(), SubScores.end(),
                       [](const GSubScore& sub) { return SongNotation::IsEmptySound(sub.Score->CoreNode); });
}

// With a base of 1, a length of 1 is Short, 2 is Long and 0.5 is Double. The match is exact,
// without tolerance.
GTileKind GSongScore::TileKind(float baseBeats) const {
    if (MainScore->Length == baseBeats) return GTileKind::Short;
    return MainScore->Length > baseBeats ? GTileKind::Long : GTileKind::Double;
}

// Each sub line starts again at 0, so its times compare directly with the main line's. The
// pointers are valid only while the paragraph lives.
std::vector<GTempStick> GSongParagraph::SubScoreSticks(const SongParagraph& paragraph) {
    std::vector<GTempStick> sticks;
    for (const SongLine& line : paragraph.SubLines) {
        float t = 0.0f;  // runs on across the bars of one line
        for (const SongBar& bar : line.SongBars)
            for (const SongScore& score : bar.BarScores) {
                sticks.push_back({&score, t});
                t += score.Length;
            }
    }
    // Stable, so that scores starting together keep sheet order.
    std::stable_sort(sticks.begin(), sticks.end(),
                     [](const GTempStick& a, const GTempStick& b) { return a.PeriodStick < b.PeriodStick; });
    return sticks;
}

GSongParagraph GSongParagraph::ParseFromParagraph(const SongParagraph& paragraph) {
    GSongParagraph g;
    g.ID = paragraph.ID;
    g.BaseBeats = paragraph.BaseBeats;
    g.MLength = paragraph.Length;
    if (!paragraph.MainLine) return g;
    const std::vector<GTempStick> sticks = SubScoreSticks(paragraph);
    size_t attached = 0;
    float start = 0.0f;
    for (const SongBar& bar : paragraph.MainLine->SongBars)
        for (const SongScore& main : bar.BarScores) {
            GSongScore node;
            node.MainScore = &main;
            const float end = start + main.Length;
            // Main scores of length 1 and 1 with sticks at 0, 0.5 and 1 give the first node
            // offsets 0 and 0.5, and the second offset 0. `attached` skips sticks already given
            // out; those past the main line's end join no node.
            for (size_t i = attached; i < sticks.size(); ++i) {
                const float at = sticks[i].PeriodStick;
                // Sorted: once one stick starts at or after the window's end,
                // so do all the later ones.
                if (!(at < end)) break;
                if (start <= at) {
                    node.SubScores.push_back({sticks[i].Score, at - start});
                    ++attached;
                }
            }
            start = end;
            g.Nodes.push_back(std::move(node));
        }
    return g;
}

std::shared_ptr<GSong> GSong::ParseFromSong(std::shared_ptr<const Song> song) {
    if (!song) {
        log::Warning("Something wrong, data invalid");
        return nullptr;
    }
    auto g = std::make_shared<GSong>();
    g->BeatBaseTime = song->BeatBaseTime;
    for (const SongParagraph& p : song->Paragraphs) {
        // Counted before the check below, so paragraphs left out still add to the length.
        g->Length += p.Length;
        if (!p.MainLine) {
            log::Warning("Paragraph {} has fewer than 2 score lines and is left out of the game", p.ID);
            continue;
        }
        g->Paragraphs.push_back(GSongParagraph::ParseFromParagraph(p));
    }
    if (g->Paragraphs.empty()) {
        log::Warning("No paragraph left to play, the song does not load");
        return nullptr;
    }
    // The nodes point at scores inside the song, so it must live as long as they do.
    g->Source = std::move(song);
    return g;
}

}  // namespace kf
