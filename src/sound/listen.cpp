#include "sound/listen.h"

#include <algorithm>
#include <utility>

#include "engine/engine.h"
#include "constants/constant.h"
#include "sound/note_schedule.h"
#include "sound/score_sound.h"

namespace kf {

namespace {

// One line from `anchor`: each score at the sum of the lengths before it.
void PlayLine(const SongLine& line, float beatTime, float speedScale, bool main, int64_t anchor,
              SongPlayerListener* listener, std::function<void(int64_t)> onFirst) {
    NoteSchedule schedule(anchor);
    const float volume = main ? Constant::MAIN_BOARD_LISTEN_VOLUME : Constant::SUB_BOARD_LISTEN_VOLUME;
    double at = 0;
    for (const SongBar& bar : line.SongBars)
        for (const SongScore& score : bar.BarScores) {
            schedule.AddScore(at, ScoreSound::Of(score), score.Length, beatTime, speedScale, volume);
            if (listener)
                schedule.AddCue(at, [listener, &score, main](int64_t) {
                    if (main)
                        listener->PlayMainSongScore(score);
                    else
                        listener->PlaySubSongScore(score);
                });
            if (onFirst) schedule.AddCue(at, std::exchange(onFirst, nullptr));
            at += double(score.Length * beatTime / speedScale);
        }
    schedule.Start(Constant::ACTION_TAG_PLAYING_SONG);
}

}  // namespace

void SongListening::PlayParagraph(const SongParagraph& paragraph, float beatTime, float speedScale, int64_t anchor,
                                  std::function<void(int64_t)> onFirst) {
    if (paragraph.MainLine)
        PlayLine(*paragraph.MainLine, beatTime, speedScale, true, anchor, paragraph.ListenerDelegate, std::move(onFirst));
    for (const SongLine& line : paragraph.SubLines)
        PlayLine(line, beatTime, speedScale, false, anchor, paragraph.ListenerDelegate, nullptr);
}

int64_t SongListening::Play(const Song& song, float speedScale, std::function<void(size_t, int64_t)> onParagraph) {
    return Play(song, speedScale, std::move(onParagraph), NoteSchedule::Now());
}

int64_t SongListening::Play(const Song& song, float speedScale, std::function<void(size_t, int64_t)> onParagraph,
                            int64_t anchor) {
    const float beatTime = song.BeatBaseTime;
    double at = 0;
    for (size_t i = 0; i < song.Paragraphs.size(); ++i) {
        const SongParagraph& paragraph = song.Paragraphs[i];
        if (!(at < NoteSchedule::kNeverSeconds)) break;
        std::function<void(int64_t)> first;
        if (onParagraph) first = [onParagraph, i](int64_t frame) { onParagraph(i, frame); };
        PlayParagraph(paragraph, beatTime, speedScale, anchor + NoteSchedule::Frames(at), std::move(first));
        at += double(beatTime * paragraph.Length / speedScale);
    }
    return anchor + NoteSchedule::Frames(std::min(at, NoteSchedule::kNeverSeconds));
}

}  // namespace kf
