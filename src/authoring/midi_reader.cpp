/*
 * Turns the bytes of a Standard MIDI File into one MidiFile. Parse checks the header, walks the
 * chunks and hands each MTrk chunk to ReadTrack, which appends notes, tempos, signatures and
 * markers to the same MidiFile with ticks counted from the track's start. As tracks are read one
 * after another, Parse sorts the lists at the end. Reads go through ByteCursor, whose nullopt at
 * the end of the data becomes an error text, and the first error discards the whole result.
 */
#include "authoring/midi_reader.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <deque>
#include <map>
#include <tuple>

#include "engine/files.h"
#include "song/text_units.h"

namespace kf {

namespace {

// A forward reader that checks each read against the end of its span. A failed U8, BigEndian or
// Take leaves the position where it was, while VarLen may already have consumed some bytes.
class ByteCursor {
public:
    ByteCursor(std::span<const uint8_t> bytes, size_t base) : bytes_(bytes), base_(base) {}

    bool AtEnd() const { return pos_ >= bytes_.size(); }
    size_t Offset() const { return base_ + pos_; }
    // pos_ never passes the size, so the subtraction cannot wrap. Comparing what is left, rather
    // than pos_ + n, also holds for a huge n taken from the file.
    bool Has(size_t n) const { return bytes_.size() - pos_ >= n; }

    std::optional<uint8_t> U8() {
        if (!Has(1)) return std::nullopt;
        return bytes_[pos_++];
    }
    // Most significant byte first: 01 E0 gives 480. The result holds 32 bits, so n must not exceed
    // 4.
    std::optional<uint32_t> BigEndian(int n) {
        if (!Has(size_t(n))) return std::nullopt;
        uint32_t v = 0;
        for (int i = 0; i < n; ++i) v = (v << 8) | bytes_[pos_++];
        return v;
    }
    // A variable-length quantity: at most four bytes of seven bits.
    std::optional<uint32_t> VarLen() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            auto b = U8();
            if (!b) return std::nullopt;
            // Each byte adds seven bits and its top bit says that another follows: 81 48 gives (1
            // << 7) | 0x48 = 200.
            v = (v << 7) | (*b & 0x7F);
            if (!(*b & 0x80)) return v;
        }
        // A fourth byte that still asks for another is refused, and callers report it like missing
        // data.
        return std::nullopt;
    }
    std::optional<std::span<const uint8_t>> Take(size_t n) {
        if (!Has(n)) return std::nullopt;
        auto out = bytes_.subspan(pos_, n);
        pos_ += n;
        return out;
    }
    // Only valid after a successful read, since at position 0 the decrement would wrap.
    void Back() { --pos_; }

private:
    std::span<const uint8_t> bytes_;
    // Where the span begins in the whole file, so that offsets in error texts count from the
    // file's first byte.
    size_t base_;
    size_t pos_ = 0;
};

std::string Text(std::span<const uint8_t> data) { return std::string(data.begin(), data.end()); }

// Names and markers as valid UTF-8: files from older sequencers write
// Latin-1, whose bytes are the first 256 code points.
std::string Utf8Text(std::span<const uint8_t> data) {
    std::string raw = Text(data);
    if (text_units::IsValidUtf8(raw)) return raw;
    std::string out;
    for (unsigned char c : raw) out += text_units::UnitToUtf8(char16_t(c));
    return out;
}

// Reads one track chunk's events into `file`. Returns an error text or "".
std::string ReadTrack(std::span<const uint8_t> data, size_t base, int track, MidiFile& file) {
    ByteCursor in(data, base);
    MidiTrackInfo info;
    // Open notes per channel and key, first in first out: a key struck again
    // before its release is released in the order it was struck.
    std::map<std::pair<int, int>, std::deque<MidiNote>> open;
    // Kept per track: a program change in one track does not reach notes of another, even on the
    // same channel.
    std::array<int, 16> program;
    program.fill(-1);
    int64_t tick = 0;
    // The last channel status, reused by events that omit theirs; 0 means there is none to reuse.
    int running = 0;
    auto truncated = [&] { return fmt::format("track {} is cut short at byte {}", track, in.Offset()); };

    auto release = [&](int channel, int key) {
        auto it = open.find({channel, key});
        if (it == open.end() || it->second.empty()) return;  // a release without a strike
        MidiNote note = it->second.front();
        it->second.pop_front();
        // A note released at the tick of its strike is taken off the queue but not stored, which
        // keeps end > start.
        if (tick > note.start) {
            note.end = tick;
            file.notes.push_back(note);
            ++info.notes;
        }
    };

    while (!in.AtEnd()) {
        auto delta = in.VarLen();
        if (!delta) return truncated();
        tick += *delta;
        auto first = in.U8();
        if (!first) return truncated();
        int status = *first;
        if (status < 0x80) {
            if (!running)
                return fmt::format("track {} has a data byte without a status at byte {}", track, in.Offset() - 1);
            status = running;
            // The byte is already the event's first data byte, so it is put back for d1. After 90
            // 3C 40, the bytes 00 3E 40 strike key 3E with the same status.
            in.Back();
        }
        if (status == 0xFF) {
            running = 0;
            auto type = in.U8();
            // Each read runs only if the one before it succeeded, so the single test of payload
            // covers type and length too.
            auto length = type ? in.VarLen() : std::nullopt;
            auto payload = length ? in.Take(*length) : std::nullopt;
            if (!payload) return truncated();
            switch (*type) {
                case 0x01:
                    if (info.firstText.empty()) info.firstText = Utf8Text(*payload);
                    break;
                case 0x03:
                    if (info.name.empty()) info.name = Utf8Text(*payload);
                    break;
                case 0x04:
                    if (info.instrumentName.empty()) info.instrumentName = Utf8Text(*payload);
                    break;
                case 0x06: file.markers.push_back({tick, Utf8Text(*payload)}); break;
                case 0x51:
                    if (payload->size() == 3) {
                        // Three bytes of microseconds per quarter: 07 A1 20 is 500000, or 120 BPM.
                        // Zero is dropped because Bpm() divides by it.
                        int us = ((*payload)[0] << 16) | ((*payload)[1] << 8) | (*payload)[2];
                        if (us > 0) file.tempos.push_back({tick, us});
                    }
                    break;
                case 0x58:
                    // The second byte is a power of two: 06 03 is 6/8. The limit of 7 keeps the
                    // denominator at 128 or less, and a numerator of 0 becomes 1.
                    if (payload->size() >= 2 && (*payload)[1] < 8)
                        file.timeSignatures.push_back({tick, std::max(1, int((*payload)[0])), 1 << (*payload)[1]});
                    break;
                default: break;
            }
            // Outside the switch, so this break leaves the event loop. The event's delta is
            // already in tick, so held notes last up to it.
            if (*type == 0x2F) break;  // end of track
            continue;
        }
        if (status == 0xF0 || status == 0xF7) {
            running = 0;
            auto length = in.VarLen();
            if (!length || !in.Take(*length)) return truncated();
            continue;
        }
        // These have no channel and a layout of their own, so reading them as channel events would
        // lose the place in the stream.
        if (status >= 0xF1)
            return fmt::format("track {} has the system message {:#04x} at byte {}", track, status, in.Offset() - 1);
        running = status;
        const int kind = status & 0xF0, channel = status & 0x0F;
        const int dataBytes = (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
        auto d1 = in.U8();
        auto d2 = dataBytes == 2 ? in.U8() : std::optional<uint8_t>(0);
        if (!d1 || !d2) return truncated();
        if (kind == 0x90 && *d2 > 0) {
            MidiNote note;
            note.track = track;
            note.channel = channel;
            note.key = *d1 & 0x7F;
            note.velocity = *d2;
            note.program = program[size_t(channel)];
            note.start = tick;
            open[{channel, note.key}].push_back(note);
        } else if (kind == 0x80 || kind == 0x90) {
            // A note on with velocity 0 arrives here as well and counts as a release.
            release(channel, *d1 & 0x7F);
        } else if (kind == 0xC0) {
            program[size_t(channel)] = *d1 & 0x7F;
        }
    }
    // Notes still held when the track ends last until its end.
    for (auto& [where, notes] : open)
        for (MidiNote& note : notes)
            if (tick > note.start) {
                note.end = tick;
                file.notes.push_back(note);
                ++info.notes;
            }
    file.endTick = std::max(file.endTick, tick);
    file.tracks.push_back(std::move(info));
    return {};
}

}  // namespace

std::optional<MidiFile> MidiReader::Parse(std::span<const uint8_t> bytes, std::string& error) {
    ByteCursor in(bytes, 0);
    auto magic = in.Take(4);
    auto headerLength = in.BigEndian(4);
    // The minimum of 6 also keeps the subtraction below from wrapping; a longer header has its
    // extra bytes skipped.
    if (!magic || Text(*magic) != "MThd" || !headerLength || *headerLength < 6) {
        error = "not a Standard MIDI File (no MThd header)";
        return std::nullopt;
    }
    auto format = in.BigEndian(2);
    auto trackCount = in.BigEndian(2);
    auto division = in.BigEndian(2);
    if (!format || !trackCount || !division || !in.Take(*headerLength - 6)) {
        error = "the MIDI header is cut short";
        return std::nullopt;
    }
    if (*format > 1) {
        error = fmt::format("MIDI format {} is not supported (only 0 and 1)", *format);
        return std::nullopt;
    }
    // With the top bit set the field counts frames per second, not ticks per quarter.
    if (*division & 0x8000) {
        error = "SMPTE time division is not supported (only ticks per quarter note)";
        return std::nullopt;
    }
    if (*division == 0) {
        error = "the MIDI header gives 0 ticks per quarter note";
        return std::nullopt;
    }
    MidiFile file;
    file.format = int(*format);
    file.ticksPerQuarter = int(*division);
    // Only MTrk chunks count towards the declared number. A file with fewer tracks is accepted as
    // long as it has one.
    while (!in.AtEnd() && int(file.tracks.size()) < int(*trackCount)) {
        size_t offset = in.Offset();
        auto id = in.Take(4);
        auto length = in.BigEndian(4);
        if (!id || !length) break;  // trailing bytes after the last chunk
        auto data = in.Take(*length);
        if (!data) {
            error = fmt::format("the chunk at byte {} is cut short", offset);
            return std::nullopt;
        }
        if (Text(*id) != "MTrk") continue;  // unknown chunks are skipped, as the format asks
        // The id and length take 8 bytes. ReadTrack adds one entry to tracks on success, so the
        // current size is this track's index.
        std::string why = ReadTrack(*data, offset + 8, int(file.tracks.size()), file);
        if (!why.empty()) {
            error = why;
            return std::nullopt;
        }
    }
    if (file.tracks.empty()) {
        error = "the MIDI file has no track";
        return std::nullopt;
    }
    // Notes were appended as they ended, track after track, so even a single track is not in order
    // of starts.
    std::sort(file.notes.begin(), file.notes.end(), [](const MidiNote& a, const MidiNote& b) {
        return std::tie(a.start, a.track, a.channel, a.key) < std::tie(b.start, b.track, b.channel, b.key);
    });
    auto byTick = [](const auto& a, const auto& b) { return a.tick < b.tick; };
    // Stable, so that events at the same tick keep the order in which they were read.
    std::stable_sort(file.tempos.begin(), file.tempos.end(), byTick);
    std::stable_sort(file.timeSignatures.begin(), file.timeSignatures.end(), byTick);
    std::stable_sort(file.markers.begin(), file.markers.end(), byTick);
    return file;
}

// Only a failed read names the path in its error; an error from Parse comes back without it.
std::optional<MidiFile> MidiReader::ReadFile(const std::filesystem::path& path, std::string& error) {
    // Real MIDI files are kilobytes; a cap keeps a device or a huge file out.
    constexpr size_t kMaxMidiBytes = size_t(16) << 20;
    std::string why;
    std::optional<std::string> read = ReadRegularFile(path, kMaxMidiBytes, why);
    if (!read) {
        error = fmt::format("cannot read {}: {}", path.string(), why);
        return std::nullopt;
    }
    std::vector<uint8_t> bytes(read->begin(), read->end());
    return Parse(bytes, error);
}

}  // namespace kf
