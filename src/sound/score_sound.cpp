/*
 * Turns the text of a score's core node into audio clips and keeps the result on the score, so
 * that playing it later needs no parsing. Of is the cached way in: it calls Resolve when a score
 * has no result or one from another engine generation, and both ResolveAll overloads walk a song's
 * scores through it. Resolve makes one chord of simple text and several pieces of a complex node.
 * Names that cannot be found give silence, not an error.
 */
#include "sound/score_sound.h"

#include "engine/engine.h"
#include "engine/text.h"
#include "sound/instrument_manager.h"
#include "sound/song_player.h"
#include "sound/sound_manager.h"

namespace kf {

namespace {

// The clips of a note or chord, as PlaySimpleNode would sound them: pieces
// cut at ".", silent letters and unknown names sounding nothing.
std::vector<ClipPtr> ChordClips(std::string_view text, const InstrumentManagerPQ2Piano::NoteMap* notes) {
    std::vector<ClipPtr> clips;
    if (!notes) return clips;
    // Brackets go before the cut, so "(a.b)" becomes the names "a" and "b".
    std::string plain = RemoveAll(RemoveAll(text, "("), ")");
    auto add = [&](std::string_view name) {
        if (SongParser::IsEmptySound(name) || name == "empty" || name == "mute") return;
        auto it = notes->find(name);
        if (it == notes->end() || !it->second || !it->second->CurrentAudioSource) return;
        if (const ClipPtr& clip = it->second->CurrentAudioSource->clip) clips.push_back(clip);
    };
    if (plain.find('.') == std::string::npos) {
        add(plain);
        return clips;
    }
    for (const std::string& piece : Split(plain, '.')) add(piece);
    return clips;
}

}  // namespace

std::shared_ptr<const ScoreSound> ScoreSound::Resolve(std::string_view core, std::string_view instrument) {
    auto sound = std::make_shared<ScoreSound>();
    sound->generation = Engine::Generation();
    sound->core = std::string(core);
    // The bank comes with the sound manager, as PlayBoard reaches it.
    SoundManager::Instance();
    const InstrumentManagerPQ2Piano* bank = InstrumentManagerPQ2Piano::Instance();
    const InstrumentManagerPQ2Piano::NoteMap* notes = bank ? bank->Notes(instrument) : nullptr;
    if (!SongParser::IsComplexNode(core)) {
        sound->pieces.push_back({ChordClips(core, notes), {}});
        return sound;
    }
    std::optional<ComplexCut> cut = SongParser::CutComplexNode(core);
    // Text that cannot be cut gives a result without step or pieces, which PlayComplexNode takes
    // as nothing to play.
    if (!cut) return sound;
    sound->step = cut->step;
    for (const std::string& part : cut->parts) {
        if (SongParser::IsComplexNode(part))
            sound->pieces.push_back({{}, part});
        else
            sound->pieces.push_back({ChordClips(part, notes), {}});
    }
    return sound;
}

const ScoreSound& ScoreSound::Of(const SongScore& score) {
    // Clips belong to one engine's bank, so a result of another generation is replaced. The
    // returned reference points into the result held by the score; do not keep it past the next
    // resolve.
    if (!score.Sound || score.Sound->generation != Engine::Generation())
        score.Sound = Resolve(score.CoreNode, score.InstrumentKey);
    return *score.Sound;
}

void ScoreSound::ResolveAll(const Song& song) {
    for (const SongParagraph& p : song.Paragraphs) {
        if (p.MainLine)
            for (const SongBar& bar : p.MainLine->SongBars)
                for (const SongScore& s : bar.BarScores) Of(s);
        for (const SongLine& line : p.SubLines)
            for (const SongBar& bar : line.SongBars)
                for (const SongScore& s : bar.BarScores) Of(s);
    }
}

void ScoreSound::ResolveAll(const GSong& song) {
    // With a source the sheet itself is walked, sub lines included; the nodes are used only
    // without one.
    if (song.Source) {
        ResolveAll(*song.Source);
        return;
    }
    for (const GSongParagraph& p : song.Paragraphs)
        for (const GSongScore& node : p.Nodes) {
            if (node.MainScore) Of(*node.MainScore);
            for (const GSubScore& sub : node.SubScores)
                if (sub.Score) Of(*sub.Score);
        }
}

}  // namespace kf
