// Sounding a score of a sheet: notes and chords at once, complex nodes as a
// short timeline of steps, tagged so a stopping tile or player can cancel
// every pending sub-note at once.
#include <vector>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/text.h"
#include "constants/constant.h"
#include "sound/song_player.h"
#include "sound/sound_manager.h"

namespace kf {


void SongParser::PlaySoundName(std::string_view text, bool main, std::string_view instrument, float volume) {
    std::string_view name = IsEmptySound(text) ? std::string_view("empty") : text;
    if (SoundManager* sound = SoundManager::Instance()) sound->PlayBoard(name, instrument, volume);
}

void SongParser::PlaySimpleNode(std::string_view text, bool main, std::string_view instrument, float volume) {
    if (IsComplexNode(text)) {
        log::Warning("Something wrong, this is a complex node: {}", text);
        return;
    }
    std::string plain = RemoveAll(RemoveAll(text, "("), ")");
    if (plain.find('.') == std::string::npos) {
        PlaySoundName(plain, main, instrument, volume);
        return;
    }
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
    std::optional<ComplexCut> cut = CutComplexNode(text);
    if (!cut) return;
    const float L = length, T = beatTime, s = speedScale;
    auto& timeline = Engine::Get().tweens().NewSequence().SetId(Constant::ACTION_TAG_PLAYING_SONG);
    std::string inst(instrument);
    auto step = [&](const std::string& piece, float wait) {
        timeline.AppendCallback([piece, main, inst, volume] { PlaySimpleNode(piece, main, inst, volume); });
        timeline.AppendInterval(wait);
    };
    if (cut->step == ComplexStep::Roll) {
        float n = (L / (T * 0.25f)) * 0.5f;
        for (int i = 0; static_cast<float>(i) < n; ++i)
            for (const std::string& piece : cut->parts) step(piece, T * 0.125f / s);
        return;
    }
    float fraction = cut->step == ComplexStep::Quarter ? 0.25f : cut->step == ComplexStep::Eighth ? 0.125f : 0.0625f;
    for (const std::string& piece : cut->parts) step(piece, L * T * fraction / s);
}

}  // namespace kf
