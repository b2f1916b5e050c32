#include "sound/listen.h"

#include "engine/engine.h"
#include "constants/constant.h"
#include "sound/song_player.h"

namespace kf {

namespace {

using WeakSong = std::weak_ptr<const Song>;

Sequence& NewListeningTimeline() {
    return Engine::Get().tweens().NewSequence().SetId(Constant::ACTION_TAG_PLAYING_SONG);
}

// One line on its own timeline: each score sounds and its paragraph's
// listener hears of it, then the line waits for the score's length.
void PlayLine(const WeakSong& weak, const SongParagraph& paragraph, const SongLine& line, float beatTime,
              float speedScale, bool main, std::function<void()> first) {
    auto& timeline = NewListeningTimeline();
    const float volume = main ? Constant::MAIN_BOARD_LISTEN_VOLUME : Constant::SUB_BOARD_LISTEN_VOLUME;
    for (const SongBar& bar : line.SongBars)
        for (const SongScore& score : bar.BarScores) {
            // The pointers stay good while the song lives: a parsed song
            // never changes.
            timeline.AppendCallback([weak, p = &paragraph, s = &score, beatTime, speedScale, main, volume, first] {
                std::shared_ptr<const Song> song = weak.lock();
                if (!song) return;
                SongParser::PlayScoreNode(s->CoreNode, s->Length, beatTime, main, speedScale, s->InstrumentKey,
                                          volume);
                if (SongPlayerListener* listener = p->ListenerDelegate) {
                    if (main)
                        listener->PlayMainSongScore(*s);
                    else
                        listener->PlaySubSongScore(*s);
                }
                if (first) first();
            });
            first = nullptr;
            timeline.AppendInterval(score.Length * beatTime / speedScale);
        }
}

}  // namespace

void SongListening::PlayParagraph(const std::shared_ptr<const Song>& song, size_t index, float beatTime,
                                  float speedScale, std::function<void()> onFirstMainScore) {
    if (!song || index >= song->Paragraphs.size()) return;
    const SongParagraph& paragraph = song->Paragraphs[index];
    WeakSong weak = song;
    if (paragraph.MainLine)
        PlayLine(weak, paragraph, *paragraph.MainLine, beatTime, speedScale, true, std::move(onFirstMainScore));
    for (const SongLine& line : paragraph.SubLines) PlayLine(weak, paragraph, line, beatTime, speedScale, false, nullptr);
}

void SongListening::Play(const std::shared_ptr<const Song>& song, float speedScale, bool loop,
                         std::function<void(size_t)> onParagraph) {
    Stop();
    if (!song) return;
    auto& timeline = NewListeningTimeline();
    if (loop) timeline.SetLoops(-1);
    WeakSong weak = song;
    const float beatTime = song->BeatBaseTime;
    for (size_t i = 0; i < song->Paragraphs.size(); ++i) {
        timeline.AppendCallback([weak, i, beatTime, speedScale, onParagraph] {
            std::shared_ptr<const Song> s = weak.lock();
            if (!s) return;
            std::function<void()> first;
            if (onParagraph) first = [onParagraph, i] { onParagraph(i); };
            PlayParagraph(s, i, beatTime, speedScale, std::move(first));
        });
        timeline.AppendInterval(beatTime * song->Paragraphs[i].Length / speedScale);
    }
}

void SongListening::Pause() { Engine::Get().tweens().Pause(Constant::ACTION_TAG_PLAYING_SONG); }
void SongListening::Resume() { Engine::Get().tweens().Resume(Constant::ACTION_TAG_PLAYING_SONG); }
void SongListening::Stop() { Engine::Get().tweens().Kill(Constant::ACTION_TAG_PLAYING_SONG, false); }

}  // namespace kf
