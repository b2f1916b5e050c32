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

namespace {
// The listening player's pauses, so that its keeper knows where the stream
// stands against the song: a pause holds the notes and moves the song's end
// on by as long as it lasts.
struct ListeningClock {
    int64_t pausedAt = -1;
    int64_t pausedFrames = 0;
};
ListeningClock& ListeningClockNow() {
    static ListeningClock clock;
    return clock;
}
}  // namespace

void SongListening::Play(const std::shared_ptr<const Song>& song, float speedScale, bool loop,
                         std::function<void(size_t)> onParagraph) {
    Stop();
    if (!song) return;
    ListeningClockNow() = {};
    std::function<void(size_t, int64_t)> told;
    if (onParagraph) told = [onParagraph](size_t i, int64_t) { onParagraph(i); };
    // The keeper is made before the song's schedules, so each frame it runs
    // first: once the song is gone they are stopped before one of them can
    // read it. With a loop it starts the next pass on the frame this one
    // ends, a little ahead, so the two join without a gap.
    Sequence& keeper = Engine::Get().tweens().NewSequence().SetId(Constant::ACTION_TAG_PLAYING_SONG);
    std::weak_ptr<const Song> weak = song;
    auto end = std::make_shared<int64_t>(Play(*song, speedScale, told));  // without the pauses
    std::weak_ptr<Sequence> self = keeper.Handle();
    keeper
        .AppendCallback([weak, self, speedScale, loop, told, end] {
            std::shared_ptr<const Song> s = weak.lock();
            if (!s) {
                Stop();
                return;
            }
            const int64_t now = NoteSchedule::Now();
            const int64_t paused = ListeningClockNow().pausedFrames;
            if (!loop) {
                if (now >= *end + paused)
                    if (auto keeperNow = self.lock()) keeperNow->Kill();
                return;
            }
            if (now + NoteSchedule::Frames(0.1) >= *end + paused)
                *end = Play(*s, speedScale, told, *end + paused) - paused;
        })
        .SetLoops(-1);
}

void SongListening::Pause() {
    if (ListeningClockNow().pausedAt < 0) ListeningClockNow().pausedAt = NoteSchedule::Now();
    Engine::Get().tweens().Pause(Constant::ACTION_TAG_PLAYING_SONG);
}

void SongListening::Resume() {
    if (ListeningClockNow().pausedAt >= 0) ListeningClockNow().pausedFrames += NoteSchedule::Now() - ListeningClockNow().pausedAt;
    ListeningClockNow().pausedAt = -1;
    Engine::Get().tweens().Resume(Constant::ACTION_TAG_PLAYING_SONG);
}

void SongListening::Stop() {
    ListeningClockNow() = {};
    Engine::Get().tweens().Kill(Constant::ACTION_TAG_PLAYING_SONG, false);
}

}  // namespace kf
