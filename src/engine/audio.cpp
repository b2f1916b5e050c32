/*
 * Decodes sound files held in memory into 16-bit clips, writes float samples to WAV files, and
 * implements the audio device that records starts instead of sounding. Decoding hands libsndfile a
 * set of callbacks that read a byte vector as if it were a file. In the recording device,
 * one-shots and player changes all end in Record, which stamps them from the time source, counts
 * starts and remembers grouped one-shots so that Withdraw can take them back. Players keep a
 * reference to their device, so the device must outlive them.
 */
#include "engine/audio.h"

#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include <fmt/format.h>

#include "engine/log.h"

namespace kf {

namespace {

struct MemoryFile {
    const std::vector<uint8_t>* bytes;
    sf_count_t pos = 0;
};

sf_count_t VioLength(void* user) { return sf_count_t(static_cast<MemoryFile*>(user)->bytes->size()); }
// A target outside the data is clamped, not refused: in 100 bytes, SEEK_END with offset 10 lands
// at 100. The returned position tells libsndfile where it really is.
sf_count_t VioSeek(sf_count_t offset, int whence, void* user) {
    auto* f = static_cast<MemoryFile*>(user);
    sf_count_t size = sf_count_t(f->bytes->size());
    sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? f->pos : size;
    f->pos = std::clamp<sf_count_t>(base + offset, 0, size);
    return f->pos;
}
sf_count_t VioRead(void* ptr, sf_count_t count, void* user) {
    auto* f = static_cast<MemoryFile*>(user);
    // The last read is cut short: with pos at 90 of 100 bytes, a request for 64 gives 10, and the
    // next one gives 0, which means end of file.
    sf_count_t n = std::min(count, sf_count_t(f->bytes->size()) - f->pos);
    if (n <= 0) return 0;
    std::memcpy(ptr, f->bytes->data() + f->pos, size_t(n));
    f->pos += n;
    return n;
}
sf_count_t VioWrite(const void*, sf_count_t, void*) { return 0; }
sf_count_t VioTell(void* user) { return static_cast<MemoryFile*>(user)->pos; }

}  // namespace

ClipPtr DecodeAudio(const std::string& name, const std::vector<uint8_t>& bytes) {
    SF_VIRTUAL_IO io{VioLength, VioSeek, VioRead, VioWrite, VioTell};
    // Only points at the caller's bytes, so both must stay alive until sf_close.
    MemoryFile file{&bytes};
    SF_INFO info{};
    SNDFILE* sf = sf_open_virtual(&io, SFM_READ, &info, &file);
    if (!sf) {
        log::Warning("[Audio] Cannot decode \"{}\": {}", name, sf_strerror(nullptr));
        return nullptr;
    }
    // A readable file without frames still yields a clip, empty but not null.
    auto clip = std::make_shared<AudioClip>();
    clip->name = name;
    clip->sampleRate = info.samplerate;
    clip->channels = info.channels;
    // Read as floats and rounded here, in blocks: libsndfile's own float to
    // 16-bit reading would scale a floating-point file by its peak.
    if (info.frames > 0 && info.channels > 0) {
        const size_t ch = size_t(info.channels);
        clip->samples.resize(size_t(info.frames) * ch);
        constexpr sf_count_t kBlock = 4096;
        std::vector<float> block(size_t(kBlock) * ch);
        size_t at = 0;
        // libsndfile counts frames while the vector counts samples: a full stereo block is 4096
        // frames, 8192 samples. The loop ends at the announced length or at the first block that
        // brings nothing.
        for (sf_count_t got; at < clip->samples.size() && (got = sf_readf_float(sf, block.data(), kBlock)) > 0;) {
            size_t n = std::min(size_t(got) * ch, clip->samples.size() - at);
            int16_t* out = clip->samples.data() + at;
            for (size_t i = 0; i < n; ++i) out[i] = AudioClip::ToSample(block[i]);
            at += n;
        }
        // Drops what the header announced but the file did not deliver, so a truncated file gives
        // a shorter clip and not a silent tail.
        clip->samples.resize(at);
    }
    sf_close(sf);
    return clip;
}

// A destructor cannot report failure; callers who care whether the file was finished must call
// Close themselves.
WavWriter::~WavWriter() {
    std::string ignored;
    Close(ignored);
}

bool WavWriter::Open(const std::filesystem::path& path, int sampleRate, int channels, std::string& error) {
    std::string ignored;
    // A writer can be reused: the earlier file is finished first, and its error is dropped.
    Close(ignored);
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    file_ = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file_) {
        error = fmt::format("cannot write {}: {}", path.string(), sf_strerror(nullptr));
        return false;
    }
    // Without this, libsndfile lets a value beyond full scale wrap round to the opposite sign,
    // which is heard as a loud click.
    sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    path_ = path;
    frames_ = 0;
    return true;
}

bool WavWriter::Write(const float* samples, size_t frames, std::string& error) {
    if (!file_) {
        error = "no file open";
        return false;
    }
    if (frames == 0) return true;
    // A short count is a failure too. frames_ grows only after a complete write.
    if (sf_writef_float(file_, samples, sf_count_t(frames)) != sf_count_t(frames)) {
        error = fmt::format("cannot write {}: {}", path_.string(), sf_strerror(file_));
        return false;
    }
    frames_ += frames;
    return true;
}

bool WavWriter::Close(std::string& error) {
    if (!file_) return true;
    bool ok = sf_close(file_) == 0;
    // Cleared even when closing fails, because the handle is gone either way; a second Close then
    // returns true. frames_ stays readable until the next Open.
    file_ = nullptr;
    if (!ok) error = fmt::format("cannot finish {}", path_.string());
    return ok;
}

std::vector<float> AudioClip::Floats() const {
    std::vector<float> out(samples.size());
    for (size_t i = 0; i < samples.size(); ++i) out[i] = Sample(i);
    return out;
}

// Full scale is not symmetric: 0.5 becomes 16384 and reads back as 0.5, but 1.0 is clipped to
// 32767 and reads back slightly lower.
void AudioClip::SetFloats(const std::vector<float>& interleaved) {
    samples.resize(interleaved.size());
    for (size_t i = 0; i < interleaved.size(); ++i) samples[i] = ToSample(interleaved[i]);
}

namespace {

// Holds the state of a player and reports its changes to the device. Repeating Play, Stop or an
// unchanged mute records nothing, while Rewind is recorded each time.
class RecordingPlayer : public AudioPlayer {
public:
    RecordingPlayer(RecordingAudioDevice& device, ClipPtr clip) : device_(device), clip_(std::move(clip)) {}
    void Play() override {
        if (playing_) return;
        playing_ = true;
        // A muted start is recorded at volume 0; the other events carry the set volume even while
        // muted.
        device_.Record(AudioEvent::Kind::PlayerPlay, clip_, mute_ ? 0.f : volume_);
    }
    void Stop() override {
        if (!playing_) return;
        playing_ = false;
        device_.Record(AudioEvent::Kind::PlayerStop, clip_, volume_);
    }
    void Pause() override {
        if (!playing_) return;
        playing_ = false;
        device_.Record(AudioEvent::Kind::PlayerPause, clip_, volume_);
    }
    void Rewind() override { device_.Record(AudioEvent::Kind::PlayerRewind, clip_, volume_); }
    bool IsPlaying() const override { return playing_; }
    void SetLoop(bool loop) override { loop_ = loop; }
    void SetVolume(float v) override { volume_ = std::clamp(v, 0.f, 1.f); }
    float Volume() const override { return volume_; }
    void SetMute(bool m) override {
        if (m == mute_) return;
        mute_ = m;
        device_.Record(m ? AudioEvent::Kind::PlayerMute : AudioEvent::Kind::PlayerUnmute, clip_, volume_);
    }
    bool Mute() const override { return mute_; }
    const ClipPtr& Clip() const override { return clip_; }

private:
    RecordingAudioDevice& device_;
    ClipPtr clip_;
    bool playing_ = false;
    bool loop_ = true;
    bool mute_ = false;
    float volume_ = 1;
};

}  // namespace

VoiceGroup AudioDevice::NewGroup() {
    // Starts at 1 because 0 means no group. One counter serves all devices, and relaxed order is
    // enough since only the uniqueness of the number matters.
    static std::atomic<VoiceGroup> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

void RecordingAudioDevice::Record(AudioEvent::Kind kind, const ClipPtr& clip, float volume, int64_t streamFrame,
                                  VoiceGroup group) {
    // Counted before the event is stored, so Starts() holds even when events are not kept.
    if (kind == AudioEvent::Kind::OneShot || kind == AudioEvent::Kind::PlayerPlay) ++starts_;
    AudioEvent e{kind, clip ? clip->name : std::string(), volume};
    if (now_) now_(e.gameTime, e.realTime, e.frame);
    int64_t current = static_cast<int64_t>(e.realTime * kStreamRate + 0.5);
    // A frame already past, or the default -1, becomes the current one: at 1.5 s the stream is at
    // 72000, so 70000 is recorded as 72000 and 80000 stays.
    e.streamFrame = streamFrame < current ? current : streamFrame;
    e.group = group;
    if (group) {
        // Entries whose frame has passed can no longer be withdrawn. They are cleared out only
        // once the list reaches 256, which spares most calls the scan.
        if (waiting_.size() >= 256)
            std::erase_if(waiting_, [&](const Waiting& w) { return w.streamFrame < current; });
        waiting_.push_back({group, e.streamFrame});
    }
    if (keepEvents_) events_.push_back(std::move(e));
}

void RecordingAudioDevice::Withdraw(VoiceGroup group, int64_t fromFrame) {
    if (!group) return;
    const int64_t current = StreamFrame();
    // Whatever began before the current frame counts as sounded. With fromFrame 1000 and the
    // stream at 5000, a one-shot at 4800 stays and one at 5200 goes.
    const int64_t from = std::max(fromFrame, current);
    std::erase_if(waiting_, [&](const Waiting& w) { return w.streamFrame < current; });
    auto withdrawn = [&](VoiceGroup g, int64_t frame) { return g == group && frame >= from; };
    // The count is corrected from waiting_ and not from events_, which may be switched off or
    // cleared.
    starts_ -= size_t(std::erase_if(waiting_, [&](const Waiting& w) { return withdrawn(w.group, w.streamFrame); }));
    std::erase_if(events_, [&](const AudioEvent& e) {
        return e.kind == AudioEvent::Kind::OneShot && withdrawn(e.group, e.streamFrame);
    });
}

int64_t RecordingAudioDevice::StreamFrame() const {
    double game = 0, real = 0;
    int64_t frame = 0;
    if (now_) now_(game, real, frame);
    // Must round exactly as Record does, since Withdraw compares this frame with the ones stored
    // there.
    return static_cast<int64_t>(real * kStreamRate + 0.5);
}

void RecordingAudioDevice::PlayOneShotAt(const ClipPtr& clip, float volume, int64_t streamFrame, VoiceGroup group) {
    if (!clip) return;
    Record(AudioEvent::Kind::OneShot, clip, volume, streamFrame, group);
}

void RecordingAudioDevice::PlayOneShot(const ClipPtr& clip, float volume) {
    if (!clip) return;
    Record(AudioEvent::Kind::OneShot, clip, volume);
}

std::unique_ptr<AudioPlayer> RecordingAudioDevice::CreatePlayer(ClipPtr clip) {
    return std::make_unique<RecordingPlayer>(*this, std::move(clip));
}

// Nothing sounds here, so there is nothing to stop; the record and the players' states stay as
// they are.
void RecordingAudioDevice::StopAll() {}

std::vector<AudioEvent> RecordingAudioDevice::OneShots() const {
    std::vector<AudioEvent> out;
    for (auto& e : events_)
        if (e.kind == AudioEvent::Kind::OneShot) out.push_back(e);
    return out;
}

}  // namespace kf
