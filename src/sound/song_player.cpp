// Sounding a score of a sheet: notes and chords at once, complex nodes as a
// schedule of steps on exact stream frames, tagged so a stopping tile or
// player can cancel every pending sub-note at once.
#include "sound/song_player.h"

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/text.h"
#include "constants/constant.h"
#include "sound/note_schedule.h"
#include "sound/score_sound.h"
#include "sound/sound_manager.h"

namespace kf {

void SongParser::PlaySoundName(std::string_view text, bool main, std::string_view instrument, float volume) {
    // Every silent spelling is passed on under the one name "empty".
    std::string_view name = IsEmptySound(text) ? std::string_view("empty") : text;
    if (SoundManager* sound = SoundManager::Instance()) sound->PlayBoard(name, instrument, volume);
}

void SongParser::PlaySimpleNode(std::string_view text, bool main, std::string_view instrument, float volume) {
    // The code below cuts only at ".", so text with a complex node's separators is refused here.
    if (IsComplexNode(text)) {
        log::Warning("Something wrong, this is a complex node: {}", text);
        return;
    }
    std::string plain = RemoveAll(RemoveAll(text, "("), ")");
    if (plain.find('.') == std::string::npos) {
        PlaySoundName(plain, main, instrument, volume);
        return;
    }
    // The pieces start in one loop with no delay between them, which is what makes "a.b" a chord.
    for (const std::string& piece : Split(plain, '.')) PlaySoundName(piece, main, instrument, volume);
}

void SongParser::PlayScoreNode(std::string_view text, float length, float beatTime, bool main, float speedScale,
                               std::string_view instrument, float volume) {
    if (IsComplexNode(text))
        PlayComplexNode(text, length, beatTime, main, speedScale, instrument, volume);
    else
        PlaySimpleNode(text, main, instrument, volume);
}

void SongParser::PlayComplexNode(std::string_view text, float length, float beatTime, bool main, float speedScale,
                                 std::string_view instrument, float volume) {
    // There is no score here to keep a result on, so the text is resolved anew on each call.
    std::shared_ptr<const ScoreSound> sound = ScoreSound::Resolve(text, instrument);
    if (!sound->step) return;
    NoteSchedule schedule;
    schedule.AddScore(0, *sound, length, beatTime, speedScale, volume);
    schedule.Start();
}

void SongParser::PlayNode(const GSongScore& node, float beatTime, float speedScale, Component* owner) {
    if (!node.MainScore) return;
    // All scores of the node share this schedule and so one anchor, which keeps the distances
    // between them exact however long the calls below take.
    NoteSchedule schedule;
    const SongScore& main = *node.MainScore;
    schedule.AddScore(0, ScoreSound::Of(main), main.Length, beatTime, speedScale, Constant::MAIN_BOARD_PLAY_VOLUME);
    for (const GSubScore& sub : node.SubScores) {
        if (!sub.Score) continue;
        // The delay is in beats and becomes seconds here: 2 beats of 0.5 seconds at speed scale 2
        // start 2 * 0.5 / 2 = 0.5 seconds after the main score. The speed scale must not be zero.
        schedule.AddScore(double(sub.Delay * beatTime / speedScale), ScoreSound::Of(*sub.Score), sub.Score->Length,
                          beatTime, speedScale, Constant::SUB_BOARD_PLAY_VOLUME);
    }
    schedule.Start(Constant::ACTION_TAG_PLAYING_SONG, owner);
}

}  // namespace kf
