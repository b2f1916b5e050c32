// Pictures that live on the web (the battle opponents' avatars), kept as
// files in the "SDWebImage" folder of the data folder. A request is answered
// from its file when there is one; a file younger than MAX_CACHE_AGE days is
// the answer, an older one answers at once and again once it has been
// downloaded afresh. Requests for an address already downloading wait for
// that download. Downloads go through the engine's HTTP client, so nothing
// blocks a frame; every answer comes on the main thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "flow/singleton.h"

namespace kf {

// A decoded picture: its pixels, and the cache file it is kept in (what an
// image element shows it by).
struct Texture2D {
    int width = 8;
    int height = 8;
    std::vector<uint8_t> rgba;  // width x height x 4, top row first
    std::filesystem::path file;
};
using TexturePtr = std::shared_ptr<const Texture2D>;

// Receives the picture, or null when there is none.
using ImageDownloaderCallback = std::function<void(TexturePtr)>;

struct CachedImageData {
    struct FileInfo {
        std::filesystem::path path;
        // A file's age counts from its last write: a refreshed file is new.
        std::filesystem::file_time_type lastWriteTime;
    };
    std::vector<uint8_t> data;
    FileInfo fileInfo;
};

class ImageDownloader : public Singleton<ImageDownloader> {
public:
    // In days (2 h 24 min).
    static constexpr float MAX_CACHE_AGE = 0.1f;
    static constexpr double DOWNLOAD_TIMEOUT = 120;
    static constexpr const char* kCacheFolder = "SDWebImage";

    std::filesystem::path cacheDirectoryPath;
    // The callbacks waiting for each address; an address is here exactly
    // while its download runs.
    std::map<std::string, std::vector<ImageDownloaderCallback>, std::less<>> callbackDictionary;

    void Awake() override;
    void Init() {}

    // The callback (which may be null) gets the picture: from the cache
    // file at once when there is one, and from a download when there is
    // none or it is stale. Invalid addresses get null at once.
    void DownloadImage(const std::string& url, ImageDownloaderCallback callback);

    // Not empty and beginning with "http".
    static bool IsURLValid(std::string_view url);
    // PNG or JPEG bytes as a picture; null when they do not decode. The
    // decoder fills a picture made at 8 x 8 pixels, so one still exactly 8 x 8
    // counts as undecodable.
    static std::shared_ptr<Texture2D> TextureFromData(const std::vector<uint8_t>& bytes);

    std::optional<CachedImageData> LoadImageDataFromDisk(std::string_view url) const;
    std::optional<std::vector<uint8_t>> LoadImageByteDataFromDisk(std::string_view url) const;
    bool ImageDataExistsInDisk(std::string_view url) const;
    bool StoreImageDataInDisk(std::string_view url, const std::vector<uint8_t>& bytes) const;
    bool RemoveImageDataFromDisk(std::string_view url) const;
    std::filesystem::path PathForFilename(std::string_view name) const;

    // The MD5 of the address in hex, and the extension of its last path
    // segment's first "(\.\w+)" (".img" when it has none): pic.png?s=1 is
    // "<digest>.png".
    static std::string FilenameForURL(std::string_view url);
    std::filesystem::path PathForURL(std::string_view url) const;

private:
    void DownloadImageProcess(const std::string& url);
    void HandleDownloadResult(const std::string& url, TexturePtr texture);
};

}  // namespace kf
