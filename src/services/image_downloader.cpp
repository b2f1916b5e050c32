/*
 * Turns web addresses into decoded pictures, with a file cache in front of the HTTP client.
 * DownloadImage answers from disk when it can, then either joins the list waiting in
 * callbackDictionary or opens that list and starts DownloadImageProcess. When the transfer ends,
 * the bytes are decoded, stored and passed to HandleDownloadResult, which removes the list and
 * calls everyone on it. Awake must run before any other disk work, because cache paths are built
 * on cacheDirectoryPath. A failed download reaches the callers as a null picture, while exceptions
 * end in the log.
 */
#include "services/image_downloader.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cctype>
#include <chrono>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "engine/http.h"
#include "engine/log.h"
#include "flow/callback_helper.h"

namespace kf {

namespace fs = std::filesystem;

namespace {

// What the logs show of an address: never its query or user part, which
// may carry keys.
std::string Shown(std::string_view url) { return HttpLogSafeUrl(url); }

// A word character as the pattern \w sees one; bytes of non-ASCII UTF-8
// letters count as word characters too.
bool WordByte(unsigned char c) { return std::isalnum(c) || c == '_' || c >= 0x80; }

// The extension as the platform's path functions give it: from the last "."
// of the last segment (query included), nothing when the dot ends the text.
std::string_view PathExtension(std::string_view url) {
    // The walk goes backwards and stops at the first "/" it meets, even one inside a query:
    // "pic.png?u=a/b" gives nothing, and FilenameForURL then uses ".img". Testing i before
    // lowering it lets the unsigned index end at 0 without wrapping.
    for (size_t i = url.size(); i-- > 0;) {
        if (url[i] == '/') break;
        if (url[i] == '.') return i + 1 == url.size() ? std::string_view() : url.substr(i);
    }
    return {};
}

}  // namespace

void ImageDownloader::Awake() {
    cacheDirectoryPath = Engine::Get().DataDir() / kCacheFolder;
    // The error_code form keeps a failed creation from throwing. Without the folder, reads find no
    // file and writes fail with a log line, but downloaded pictures are still delivered.
    std::error_code ec;
    fs::create_directories(cacheDirectoryPath, ec);
    log::Info("[Image Downloader] Cache Directory Path: {}", cacheDirectoryPath.string());
}

bool ImageDownloader::IsURLValid(std::string_view url) { return !url.empty() && url.substr(0, 4) == "http"; }

std::string ImageDownloader::FilenameForURL(std::string_view url) {
    // The digest covers the whole address, query included, so pic.png?s=1 and pic.png?s=2 are kept
    // in different files.
    std::string name = SDKUtils::Md5(url).value_or("");
    std::string_view extension = PathExtension(url);
    if (extension.empty()) extension = ".img";
    // The first "(\.\w+)".
    for (size_t i = 0; i < extension.size(); ++i) {
        // For "pic.png?s=1" the extension starts as ".png?s=1" and the scan stops at "?", adding
        // ".png". For "a.jpg?v=1.2" the last dot is in the query, so ".2" is added.
        if (extension[i] != '.') continue;
        size_t end = i + 1;
        while (end < extension.size() && WordByte(static_cast<unsigned char>(extension[end]))) ++end;
        // At least one word character must follow the dot. "pic.?x" has none, so its file name is
        // the bare digest; ".img" is only for addresses where PathExtension found nothing.
        if (end > i + 1) {
            name += extension.substr(i, end - i);
            break;
        }
    }
    return name;
}

fs::path ImageDownloader::PathForFilename(std::string_view name) const { return cacheDirectoryPath / name; }
fs::path ImageDownloader::PathForURL(std::string_view url) const { return PathForFilename(FilenameForURL(url)); }

bool ImageDownloader::ImageDataExistsInDisk(std::string_view url) const {
    std::error_code ec;
    return fs::is_regular_file(PathForURL(url), ec);
}

std::optional<CachedImageData> ImageDownloader::LoadImageDataFromDisk(std::string_view url) const {
    if (!ImageDataExistsInDisk(url)) return std::nullopt;
    fs::path path = PathForURL(url);
    // The file can vanish or become unreadable after the check above. The calls here throw in that
    // case, and the handler turns it into a plain cache miss, so DownloadImage goes on to
    // download.
    try {
        CachedImageData cached;
        cached.fileInfo.path = path;
        cached.fileInfo.lastWriteTime = fs::last_write_time(path);
        std::ifstream in(path, std::ios::binary);
        if (!in) throw std::runtime_error("cannot open " + path.string());
        cached.data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (in.bad()) throw std::runtime_error("cannot read " + path.string());
        return cached;
    } catch (const std::exception& e) {
        log::Warning("[Image Downloader] LoadImageByteDataFromDiske error: {}", e.what());
        return std::nullopt;
    }
}

std::optional<std::vector<uint8_t>> ImageDownloader::LoadImageByteDataFromDisk(std::string_view url) const {
    auto cached = LoadImageDataFromDisk(url);
    if (!cached) return std::nullopt;
    // The bytes are a member of a local object, which a plain return would copy; the move hands
    // the buffer over.
    return std::move(cached->data);
}

bool ImageDownloader::StoreImageDataInDisk(std::string_view url, const std::vector<uint8_t>& bytes) const {
    fs::path path = PathForURL(url);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // Closing before the test flushes the buffered bytes, so the one check below covers a failed
    // open, a failed write and a disk that fills up at the last moment.
    out.close();
    if (!out) {
        log::Warning("[Image Downloader] Cannot write the cache file {}", path.string());
        return false;
    }
    return true;
}

bool ImageDownloader::RemoveImageDataFromDisk(std::string_view url) const {
    std::error_code ec;
    // True only when a file was really removed; a missing file and a failed removal both give
    // false without throwing.
    return fs::remove(PathForURL(url), ec);
}

std::shared_ptr<Texture2D> ImageDownloader::TextureFromData(const std::vector<uint8_t>& bytes) {
    auto texture = std::make_shared<Texture2D>();
    if (!bytes.empty()) {
        // The stream reads straight from the caller's bytes without copying them, so it is closed
        // again before this method returns.
        SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), int(bytes.size()));
        // Both probes put the stream back where it was, so they can be chained and the decoder
        // still starts at the first byte. Any other format leaves type null and skips decoding.
        const char* type = !rw ? nullptr : IMG_isPNG(rw) ? "PNG" : IMG_isJPG(rw) ? "JPG" : nullptr;
        SDL_Surface* decoded = type ? IMG_LoadTyped_RW(rw, 0, type) : nullptr;
        if (rw) SDL_RWclose(rw);
        // RGBA32 means the byte order R, G, B, A on every platform, which gives the four bytes per
        // pixel the copy below counts on, whatever the picture's own format was.
        SDL_Surface* rgba = decoded ? SDL_ConvertSurfaceFormat(decoded, SDL_PIXELFORMAT_RGBA32, 0) : nullptr;
        if (decoded) SDL_FreeSurface(decoded);
        if (rgba) {
            texture->width = rgba->w;
            texture->height = rgba->h;
            texture->rgba.resize(size_t(rgba->w) * size_t(rgba->h) * 4);
            SDL_LockSurface(rgba);
            // Rows are copied one by one because a surface row may be padded: a picture 5 pixels
            // wide needs 20 bytes per row, while pitch may be larger. The result is packed without
            // gaps.
            for (int y = 0; y < rgba->h; ++y)
                std::memcpy(texture->rgba.data() + size_t(y) * size_t(rgba->w) * 4,
                            static_cast<const uint8_t*>(rgba->pixels) + size_t(y) * size_t(rgba->pitch),
                            size_t(rgba->w) * 4);
            SDL_UnlockSurface(rgba);
            SDL_FreeSurface(rgba);
        }
    }
    // What failed to decode is left at the size it was made with.
    if (texture->width == 8 && texture->height == 8) return nullptr;
    return texture;
}

void ImageDownloader::DownloadImage(const std::string& url, ImageDownloaderCallback callback) {
    try {
        if (!IsURLValid(url)) {
            log::Info("[Image Downloader] Invalid URL: {}", Shown(url));
            if (callback) callback(nullptr);
            return;
        }
        // An empty cache file counts as a miss, so the caller gets no early answer and a download
        // follows.
        if (auto cached = LoadImageDataFromDisk(url); cached && !cached->data.empty()) {
            std::shared_ptr<Texture2D> texture = TextureFromData(cached->data);
            if (texture) texture->file = cached->fileInfo.path;
            if (callback) callback(texture);
            using Days = std::chrono::duration<double, std::ratio<86400>>;
            // The age is kept as a fraction of a day: 2 hours is about 0.083, below 0.1, so the
            // request ends here; 3 hours is 0.125, so the same callback goes on to the download
            // and is called a second time. A write time in the future gives a negative age and
            // counts as fresh.
            auto age = fs::file_time_type::clock::now() - cached->fileInfo.lastWriteTime;
            if (std::chrono::duration_cast<Days>(age).count() < double(MAX_CACHE_AGE)) return;
        }
        if (auto waiting = callbackDictionary.find(url); waiting != callbackDictionary.end()) {
            waiting->second.push_back(std::move(callback));
            log::Info("[Image Downloader] Image is downloading, add callback to quere and call later: {}", Shown(url));
            return;
        }
        log::Info("[Image Downloader] Create new download process: {}", Shown(url));
        // The entry must exist before the transfer starts: it makes later requests for the address
        // wait, and HandleDownloadResult drops a result that has no entry. A null callback is
        // listed too, so a request without one still fills the cache.
        callbackDictionary[url].push_back(std::move(callback));
        DownloadImageProcess(url);
    } catch (const std::exception& e) {
        log::Warning("[Image Downloader] DownloadImage error: {}", e.what());
    }
}

void ImageDownloader::DownloadImageProcess(const std::string& url) {
    // The transfer can outlast this object, so the handler holds a Ref and drops the answer when
    // it no longer resolves. The address is captured by value for the same reason.
    Ref<ImageDownloader> self(this);
    Engine::Get().http().Get(url, DOWNLOAD_TIMEOUT, [self, url](const HttpResponse& response) {
        ImageDownloader* downloader = self.Get();
        if (!downloader) return;
        TexturePtr result;
        // Whatever goes wrong inside, control must reach HandleDownloadResult. If an exception
        // skipped it, the address would stay in callbackDictionary and every later download
        // request for it would wait without end.
        try {
            if (!response.ok) {
                log::Info("[Image Downloader] Download image failed: {} - {}", Shown(url), response.error);
            } else if (!response.body.empty()) {
                std::shared_ptr<Texture2D> texture = TextureFromData(response.body);
                if (texture) {
                    log::Info("[Image Downloader] Get data from image success, now save it to cached: {}", Shown(url));
                    // Bytes are stored only once they have decoded, so an error page sent as a
                    // success cannot replace a good cached picture. The write's outcome is not
                    // checked here: the callers get the picture either way.
                    downloader->StoreImageDataInDisk(url, response.body);
                    texture->file = downloader->PathForURL(url);
                    result = texture;
                } else {
                    log::Info("[Image Downloader] Failed to get image from data: {}", Shown(url));
                }
            } else {
                log::Info("[Image Downloader] DownloadImageProcess: {}", Shown(url));
            }
        } catch (const std::exception& e) {
            log::Warning("[Image Downloader] DownloadImageProcess error: {}", e.what());
        }
        downloader->HandleDownloadResult(url, result);
    });
}

void ImageDownloader::HandleDownloadResult(const std::string& url, TexturePtr texture) {
    if (!IsURLValid(url)) {
        log::Warning("[Image Downloader] Invalid URL, wrong logic, return");
        return;
    }
    auto it = callbackDictionary.find(url);
    if (it == callbackDictionary.end()) {
        log::Warning("[Image Downloader] Not found any ImageDownloaderCallback, wrong logic, return");
        return;
    }
    // Out of the map before anyone is called: a callback that asks for the
    // address again starts afresh (from the file just written).
    std::vector<ImageDownloaderCallback> callbacks = std::move(it->second);
    callbackDictionary.erase(it);
    for (auto& callback : callbacks) {
        if (!callback) continue;
        // Each call has its own handler, so a callback that throws does not keep the others from
        // their answer. They all share the same read-only picture.
        try {
            callback(texture);
        } catch (const std::exception& e) {
            log::Warning("[Image Downloader] HandleDownloadResult error: {}", e.what());
        }
    }
}

}  // namespace kf
