// keyfall-assets: renders the game's sound assets from a General MIDI
// soundfont at build time, and measures how fast the game decodes them.
//
//   keyfall-assets --soundfont FILE --out DIR [--jobs N] [--format ogg|flac] [--quality Q]
//   keyfall-assets --measure DIR [--jobs N]

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "engine/log.h"
#include "authoring/assets/builder.h"

namespace {

// Parses the command line into build options, then takes one of two paths: timing the decoding of
// an existing asset directory, or rendering a soundfont into an output directory. Parsing finishes
// before either path starts, so options may come in any order, and a bad one ends the run before
// any work is done. Exit codes are 0 for success or help, 2 for a usage error and 1 for an
// exception thrown while working.
constexpr const char* kUsage =
    "usage: keyfall-assets --soundfont FILE --out DIR [--jobs N] [--format ogg|flac] [--quality 0..1]\n"
    "       keyfall-assets --measure DIR [--jobs N]\n";

int Usage(std::string_view problem) {
    // The precision argument bounds the print, because a string_view need not end in a null.
    std::fprintf(stderr, "keyfall-assets: %.*s\n%s", int(problem.size()), problem.data(), kUsage);
    return 2;
}

void PrintDecode(const char* what, const kf::assets::DecodeReport& r) {
    // File sizes are in decimal megabytes but decoded sizes in binary ones: 10,485,760 bytes print
    // as 10.5 MB or as 10.0 MiB.
    kf::log::Info("[Assets] Decoded {} files ({:.1f} s of audio, {:.1f} MB of files) into {:.1f} MiB on {}: {:.0f} ms",
                  r.files, r.audioSeconds, double(r.fileBytes) / 1e6, double(r.decodedBytes) / (1024.0 * 1024.0),
                  what, r.seconds * 1000);
}

}  // namespace

int main(int argc, char** argv) {
    kf::assets::BuildOptions options;
    std::optional<std::string> measure;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        // Unknown names are turned away before a value is looked for, so the last else below can
        // only mean --quality. A new option needs both an entry here and its own branch.
        if (arg != "--soundfont" && arg != "--out" && arg != "--jobs" && arg != "--format" && arg != "--quality" &&
            arg != "--measure")
            return Usage("unknown option " + std::string(arg));
        if (i + 1 >= argc) return Usage(std::string(arg) + " needs a value");
        std::string v = argv[++i];
        if (arg == "--soundfont") {
            options.soundfont = v;
        } else if (arg == "--out") {
            options.out = v;
        } else if (arg == "--measure") {
            measure = v;
        } else if (arg == "--jobs") {
            options.jobs = std::atoi(v.c_str());
            // atoi gives 0 for text that does not start with a number, so "abc" is refused here
            // along with 0 and negatives.
            if (options.jobs <= 0) return Usage("--jobs needs a positive number");
        } else if (arg == "--format") {
            if (v == "ogg") options.format = kf::assets::FileFormat::Ogg;
            else if (v == "flac") options.format = kf::assets::FileFormat::Flac;
            else return Usage("--format is ogg or flac");
        } else {
            char* end = nullptr;
            options.quality = std::strtod(v.c_str(), &end);
            // strtod leaves end at the first character it could not use, so "0.5x" is refused.
            if (*end || options.quality < 0 || options.quality > 1) return Usage("--quality is between 0 and 1");
        }
    }

    try {
        // --measure wins when build options are given as well, and needs neither --soundfont nor
        // --out.
        if (measure) {
            // hardware_concurrency may return 0 when the count is unknown; only the
            // single-threaded pass runs then.
            int threads = options.jobs > 0 ? options.jobs : int(std::thread::hardware_concurrency());
            // The one-thread pass is the baseline, and the per-folder lines come from it alone.
            kf::assets::DecodeReport single = kf::assets::MeasureDecoding(*measure, 1);
            for (const auto& f : single.folders)
                kf::log::Info("[Assets] {}: {} files, {:.1f} MiB decoded", f.folder, f.files,
                              double(f.decodedBytes) / (1024.0 * 1024.0));
            PrintDecode("1 thread", single);
            if (threads > 1)
                PrintDecode(std::to_string(threads).append(" threads").c_str(),
                            kf::assets::MeasureDecoding(*measure, threads));
            return 0;
        }
        if (options.soundfont.empty() || options.out.empty()) return Usage("--soundfont and --out are required");
        kf::assets::BuildReport r = kf::assets::BuildAssets(options);
        kf::log::Info("[Assets] Rendered {} sounds ({:.1f} s of audio, {:.1f} MB) into {} in {:.1f} s on {} thread{}",
                      r.sounds, r.audioSeconds, double(r.bytes) / 1e6, options.out.string(), r.seconds, r.jobs,
                      r.jobs == 1 ? "" : "s");
        if (r.removed > 0) kf::log::Info("[Assets] Removed {} stale files", r.removed);
        return 0;
    } catch (const std::exception& e) {
        kf::log::Error("[Assets] {}", e.what());
        return 1;
    }
}
