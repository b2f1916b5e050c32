#include "sound/listen.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <set>

#include "engine/engine.h"
#include "engine/log.h"
#include "constants/constant.h"
#include "sound/song_player.h"

namespace kf {

namespace {

// One line on its own timeline: each score sounds, then the line waits for
// its length.
void PlayLine(const SongLine& line, float beatTime, float speedScale, bool main, std::function<void()> first) {
    auto& timeline = Engine::Get().tweens().NewSequence().SetId(Constant::ACTION_TAG_PLAYING_SONG);
    const float volume = main ? Constant::MAIN_BOARD_LISTEN_VOLUME : Constant::SUB_BOARD_LISTEN_VOLUME;
    for (const SongBar& bar : line.SongBars)
        for (const SongScore& score : bar.BarScores) {
            timeline.AppendCallback([&score, beatTime, speedScale, main, volume, first] {
                SongParser::PlayScoreNode(score.CoreNode, score.Length, beatTime, main, speedScale,
                                          score.InstrumentKey, volume);
                if (first) first();
            });
            first = nullptr;
            timeline.AppendInterval(score.Length * beatTime / speedScale);
        }
}

}  // namespace

void SongListening::Play(const Song& song, float speedScale, std::function<void(size_t)> onParagraph) {
    auto& timeline = Engine::Get().tweens().NewSequence().SetId(Constant::ACTION_TAG_PLAYING_SONG);
    const float beatTime = song.BeatBaseTime;
    for (size_t i = 0; i < song.Paragraphs.size(); ++i) {
        const SongParagraph& paragraph = song.Paragraphs[i];
        timeline.AppendCallback([&paragraph, beatTime, speedScale, i, onParagraph] {
            if (paragraph.MainLine)
                PlayLine(*paragraph.MainLine, beatTime, speedScale, true,
                         onParagraph ? std::function<void()>([onParagraph, i] { onParagraph(i); }) : nullptr);
            for (const SongLine& line : paragraph.SubLines) PlayLine(line, beatTime, speedScale, false, nullptr);
        });
        timeline.AppendInterval(beatTime * paragraph.Length / speedScale);
    }
}

}  // namespace kf
