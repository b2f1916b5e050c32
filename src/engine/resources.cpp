/*
 * Turns resource paths into files by trying the roots in order and, inside each root, the
 * extensions of the wanted kind in order; the first regular file wins. Both load calls go through
 * Find, read the whole file into memory and return nullopt when nothing matches or the file does
 * not open. List works the other way round: it scans one folder in the roots and merges the names
 * it finds.
 */
#include "engine/resources.h"

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "engine/log.h"

namespace kf {

namespace fs = std::filesystem;

namespace {

std::vector<fs::path> DefaultRoots() {
    std::vector<fs::path> roots;
    // A non-empty variable replaces the built-in folders instead of adding to them. Empty pieces
    // are skipped, so "a::b" gives the two roots a and b.
    if (const char* env = std::getenv("KEYFALL_ASSETS"); env && *env) {
        std::stringstream ss(env);
        std::string part;
        while (std::getline(ss, part, ':'))
            if (!part.empty()) roots.emplace_back(part);
        return roots;
    }
    roots.emplace_back(KF_SOURCE_ASSETS);
    roots.emplace_back(KF_BUILD_ASSETS);
    return roots;
}

// A resource path stays inside its root: relative, no "..", no empty parts.
bool SafeRelative(std::string_view path) {
    if (path.empty() || path.front() == '/' || path.find('\\') != std::string_view::npos) return false;
    fs::path p(path);
    // Any ".." is refused, even in "a/../b", which would stay inside the root.
    for (auto& part : p)
        if (part == ".." || part == ".") return false;
    return true;
}

}  // namespace

Resources::Resources() : roots_(DefaultRoots()) {}
Resources::Resources(std::vector<fs::path> roots) : roots_(std::move(roots)) {}

void Resources::SetRoots(std::vector<fs::path> roots) { roots_ = std::move(roots); }

const std::vector<std::string>& Resources::Extensions(ResourceKind kind) {
    // The order is the priority in Find: a.json is taken before a.txt. The empty entry lets a
    // caller write the extension out, as in "Sheets/canon.json"; audio and pictures have none, so
    // "a.png" asked for as a picture looks for "a.png.png".
    static const std::vector<std::string> text{".json", ".txt", ".csv", ""};
    static const std::vector<std::string> audio{".ogg", ".flac", ".wav", ".mp3"};
    static const std::vector<std::string> picture{".png", ".jpg", ".jpeg"};
    static const std::vector<std::string> any = [] {
        std::vector<std::string> all{".json", ".txt", ".csv", ".ogg", ".flac", ".wav", ".mp3", ".png", ".jpg", ".jpeg", ""};
        return all;
    }();
    switch (kind) {
        case ResourceKind::Text: return text;
        case ResourceKind::Audio: return audio;
        case ResourceKind::Picture: return picture;
        case ResourceKind::Any: return any;
    }
    return any;
}

std::optional<fs::path> Resources::Find(std::string_view path, ResourceKind kind) const {
    if (!SafeRelative(path)) return std::nullopt;
    std::error_code ec;
    // Root order outranks extension order: a.txt in the first root is chosen over a.json in the
    // second.
    for (auto& root : roots_)
        for (auto& ext : Extensions(kind)) {
            fs::path candidate = root / (std::string(path) + ext);
            if (fs::is_regular_file(candidate, ec)) return candidate;
        }
    return std::nullopt;
}

bool Resources::Exists(std::string_view path, ResourceKind kind) const { return Find(path, kind).has_value(); }

std::optional<std::vector<uint8_t>> Resources::LoadBytes(std::string_view path, ResourceKind kind) const {
    auto file = Find(path, kind);
    if (!file) return std::nullopt;
    std::ifstream in(*file, std::ios::binary);
    if (!in) {
        log::Warning("[Resources] Cannot read {}", file->string());
        return std::nullopt;
    }
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::optional<std::string> Resources::LoadText(std::string_view path) const {
    auto file = Find(path, ResourceKind::Text);
    if (!file) return std::nullopt;
    std::ifstream in(*file, std::ios::binary);
    if (!in) {
        log::Warning("[Resources] Cannot read {}", file->string());
        return std::nullopt;
    }
    // The extra parentheses keep this from being parsed as a function declaration.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Text assets may be saved with a byte-order mark.
    if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    return text;
}

std::vector<std::string> Resources::List(std::string_view folder, ResourceKind kind) const {
    // The set both sorts the names and merges duplicates, such as song.ogg in one root and
    // song.wav in another.
    std::set<std::string> names;
    // An empty folder means the roots themselves and is let through first, since SafeRelative
    // refuses empty paths.
    if (!folder.empty() && !SafeRelative(folder)) return {};
    const auto& exts = Extensions(kind);
    std::error_code ec;
    for (auto& root : roots_) {
        fs::path dir = root / std::string(folder);
        if (!fs::is_directory(dir, ec)) continue;
        for (auto& entry : fs::directory_iterator(dir, ec)) {
            if (!entry.is_regular_file(ec)) continue;
            std::string ext = entry.path().extension().string();
            bool known = false;
            // The empty extension is passed over, so a file without one is not listed although
            // Find can return it.
            for (auto& e : exts)
                if (!e.empty() && e == ext) known = true;
            if (!known) continue;
            std::string prefix = folder.empty() ? "" : std::string(folder) + "/";
            names.insert(prefix + entry.path().stem().string());
        }
    }
    return {names.begin(), names.end()};
}

}  // namespace kf
