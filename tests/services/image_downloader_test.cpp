// The web image cache against a real HTTP server on 127.0.0.1: merged
// downloads, fresh and stale cache files, invalid addresses, undecodable
// bodies, and an image element whose address changes.
#include "services/image_downloader.h"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "engine/components.h"
#include "engine/headless.h"
#include "engine/http.h"
#include "engine/local_http_server.h"
#include "flow/callback_helper.h"
#include "services/sd_web_image.h"

using namespace kf;
using test::LocalHttpReply;
using test::LocalHttpServer;

namespace {

// A PNG (or JPEG) of w x h pixels, as a server would send it.
std::string Picture(int w, int h, bool jpeg = false) {
    // The picture is one plain colour, written to a temporary file in the wanted format and read
    // back as bytes. The file is removed again, so nothing stays behind in the shared temporary
    // folder.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 40, 120, 220, 255));
    auto file = std::filesystem::temp_directory_path() /
                ("kf-picture-" + std::to_string(::getpid()) + (jpeg ? ".jpg" : ".png"));
    if (jpeg)
        IMG_SaveJPG(s, file.c_str(), 90);
    else
        IMG_SavePNG(s, file.c_str());
    SDL_FreeSurface(s);
    // Binary mode and stream-buffer iterators keep each byte as it is, including zeros and white
    // space.
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(file);
    return bytes;
}

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// The served pictures differ in size, so a test can tell by the width alone which one it was
// given: 20 is the server's /fresh.png, for example, and 12 a picture put into the cache
// beforehand.
struct Downloads : ::testing::Test {
    // The server outlives the engine, whose HTTP workers may still talk to it.
    LocalHttpServer server{{
        {"/a.png", {200, Picture(16, 16), {}, 0.2, true}},
        {"/fresh.png", {200, Picture(20, 20), {}, 0.0, true}},
        {"/photo", {200, Picture(24, 12, true), {}, 0.0, true}},
        {"/tiny.png", {200, Picture(8, 8), {}, 0.0, true}},
        {"/junk.png", {200, "not a picture", {}, 0.0, true}},
        {"/empty.png", {200, "", {}, 0.0, true}},
        {"/slow.png", {200, Picture(30, 30), {}, 0.5, true}},
    }};
    HeadlessRunner run;
    ImageDownloader* downloader = nullptr;

    // A failed ASSERT here keeps the test's body from running, so the tests use `downloader`
    // without checking it again.
    void SetUp() override {
        downloader = ImageDownloader::Instance();
        ASSERT_NE(downloader, nullptr);
    }
    // Steps frames (and lets real time pass for the transfers) until `done`.
    template <typename Pred>
    bool StepUntil(Pred done, double seconds = 5) {
        // Measured in real time and not game time, because the transfers run on other threads and
        // don't follow the frames.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            run.Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    // A cache file for `url` written `hours` ago.
    void CacheFile(const std::string& url, const std::string& bytes, double hours) {
        // Stored through the downloader itself, so that the file has the name it will look for.
        ASSERT_TRUE(downloader->StoreImageDataInDisk(url, Bytes(bytes)));
        // The ratio of 3600 makes the unit one hour, so 3.0 becomes 10800 seconds, converted to
        // the file clock's own ticks.
        auto when = std::filesystem::file_time_type::clock::now() -
                    std::chrono::duration_cast<std::filesystem::file_time_type::duration>(
                        std::chrono::duration<double, std::ratio<3600>>(hours));
        // Storing has just set the time to now, so it is moved back afterwards; the other order
        // would lose the age.
        std::filesystem::last_write_time(downloader->PathForURL(url), when);
    }
};

}  // namespace

// No download has been asked for yet, so the folder must already exist once the downloader has
// been fetched.
TEST_F(Downloads, TheCacheFolderIsMadeInTheDataFolder) {
    EXPECT_EQ(downloader->cacheDirectoryPath, run.DataDir() / "SDWebImage");
    EXPECT_TRUE(std::filesystem::is_directory(downloader->cacheDirectoryPath));
    EXPECT_TRUE(run.log().Has(LogLevel::Info, "[Image Downloader] Cache Directory Path: " +
                                                  downloader->cacheDirectoryPath.string()));
}

TEST_F(Downloads, FileNamesAreTheDigestOfTheAddressAndItsExtension) {
    struct Case {
        const char* url;
        const char* extension;
    };
    // The less obvious rows: a dot in an earlier part of the path or with nothing after it gives
    // ".img", and so does a slash in the query, even after ".png". A dot followed by a dash gives
    // no extension at all.
    for (const Case& c : {Case{"http://h/a/pic.png?s=1", ".png"}, Case{"http://h/a/avatar", ".img"},
                          Case{"http://h/a.b/avatar", ".img"}, Case{"https://h/pic.jpeg", ".jpeg"},
                          Case{"http://h/x.tar.gz", ".gz"}, Case{"http://h/pic.", ".img"},
                          Case{"http://h/pic.-x", ""}, Case{"http://h/p.png?u=a/b", ".img"},
                          Case{"http://h/p.we_bp2#top", ".we_bp2"}}) {
        // The digest covers the whole address with its query, so two queries on one path have
        // separate cache files. `*` takes the digest out of its optional result.
        EXPECT_EQ(ImageDownloader::FilenameForURL(c.url), *SDKUtils::Md5(c.url) + c.extension) << c.url;
    }
    EXPECT_EQ(downloader->PathForURL("http://h/a.png"),
              downloader->cacheDirectoryPath / (*SDKUtils::Md5("http://h/a.png") + ".png"));
}

TEST_F(Downloads, TwoRequestsForANewAddressMakeOneDownloadAndBothHearInOrder) {
    std::string url = server.Url("/a.png");
    // The number says which request was answered, so the order can be checked as well as the
    // count.
    std::vector<std::pair<int, TexturePtr>> heard;
    downloader->DownloadImage(url, [&](TexturePtr t) { heard.push_back({1, t}); });
    downloader->DownloadImage(url, [&](TexturePtr t) { heard.push_back({2, t}); });
    downloader->DownloadImage(url, nullptr);  // a request may want no answer
    EXPECT_TRUE(heard.empty()) << "nothing cached yet";
    // Three requests, but one entry: the later two joined the download already under way.
    EXPECT_EQ(downloader->callbackDictionary.count(url), 1u);
    // Two answers and not three, since the last request passed no callback.
    ASSERT_TRUE(StepUntil([&] { return heard.size() == 2; }));
    EXPECT_EQ(server.Hits("/a.png"), 1u) << "one download";
    EXPECT_EQ(heard[0].first, 1);
    EXPECT_EQ(heard[1].first, 2);
    ASSERT_TRUE(heard[0].second);
    // Compares pointers: both callbacks share one texture instead of decoding it twice.
    EXPECT_EQ(heard[0].second, heard[1].second) << "the same picture";
    EXPECT_EQ(heard[0].second->width, 16);
    // Four bytes for each pixel, 1024 in all.
    EXPECT_EQ(heard[0].second->rgba.size(), 16u * 16u * 4u);
    EXPECT_EQ(heard[0].second->file, downloader->PathForURL(url));
    EXPECT_TRUE(downloader->ImageDataExistsInDisk(url)) << "kept for the next time";
    // The entry has to go once the answers are given, or a later request would wait for a download
    // that is already over.
    EXPECT_TRUE(downloader->callbackDictionary.empty());
    EXPECT_TRUE(run.log().Has(LogLevel::Info, "[Image Downloader] Create new download process: " + url));
    EXPECT_TRUE(run.log().Has(LogLevel::Info,
                              "[Image Downloader] Image is downloading, add callback to quere and call later: " + url));
}

// The age limit lies between the two cases. A file of 1 hour gives the width 12 and no download;
// one of 3 hours gives 12 at once, then 20 after one download.
TEST_F(Downloads, AFreshCacheFileAnswersAloneAndAStaleOneAnswersTwice) {
    const std::string cachedPicture = Picture(12, 12);
    struct Case {
        double hoursOld;
        size_t answers, downloads;
    };
    for (const Case& c : {Case{1, 1, 0}, Case{3, 2, 1}}) {
        SCOPED_TRACE(c.hoursOld);
        // The query gives each case its own address and so its own cache file, while the server
        // still answers from the same path.
        std::string url = server.Url("/fresh.png?age=" + std::to_string(int(c.hoursOld)));
        CacheFile(url, cachedPicture, c.hoursOld);
        // The server's count runs on through both cases, so only the difference belongs to this
        // one.
        size_t before = server.Hits("/fresh.png");
        std::vector<int> widths;
        downloader->DownloadImage(url, [&](TexturePtr t) { widths.push_back(t ? t->width : 0); });
        // No frame has been stepped yet, so this answer came from within the call.
        EXPECT_EQ(widths, std::vector<int>{12}) << "answered from the file at once";
        // The result is ignored on purpose: if the time runs out, the exact counts below fail.
        StepUntil([&] { return widths.size() == c.answers && downloader->callbackDictionary.empty(); }, 2);
        // A few more frames, in which one answer too many would show.
        run.StepSeconds(0.2);
        EXPECT_EQ(widths.size(), c.answers);
        EXPECT_EQ(server.Hits("/fresh.png") - before, c.downloads);
        if (c.answers == 2) {
            EXPECT_EQ(widths[1], 20) << "then with the new picture";
            EXPECT_EQ(ImageDownloader::TextureFromData(*downloader->LoadImageByteDataFromDisk(url))->width, 20)
                << "which replaced the file";
        }
    }
}

TEST_F(Downloads, InvalidAddressesAnswerNullAtOnceAndDownloadNothing) {
    // The ftp address names the running server, so a download started by mistake could reach it.
    // The empty string is the other invalid input.
    for (std::string url : {"ftp://127.0.0.1:" + std::to_string(server.Port()) + "/a.png", std::string()}) {
        int calls = 0;
        // Starts as a real object, so that a null afterwards must have come from the callback.
        TexturePtr got = std::make_shared<Texture2D>();
        downloader->DownloadImage(url, [&](TexturePtr t) {
            ++calls;
            got = t;
        });
        EXPECT_EQ(calls, 1) << url;
        EXPECT_EQ(got, nullptr);
        EXPECT_TRUE(downloader->callbackDictionary.empty());
        EXPECT_TRUE(run.log().Has(LogLevel::Info, "[Image Downloader] Invalid URL: " + HttpLogSafeUrl(url)));
    }
    // Calling an empty `std::function` throws, so the invalid-address path has to check for a
    // missing callback too.
    downloader->DownloadImage("ftp://elsewhere/a.png", nullptr);
    run.StepSeconds(0.3);
    // Checked after some frames, since a stray transfer would not arrive at once.
    EXPECT_EQ(server.Hits("/a.png"), 0u);
    // Shorter than any accepted beginning, so the check must cope with texts that end too soon.
    EXPECT_FALSE(ImageDownloader::IsURLValid("htt"));
    EXPECT_TRUE(ImageDownloader::IsURLValid("https://x"));
}

TEST_F(Downloads, BodiesThatAreNoPictureAnswerNullAndAreNotKept) {
    struct Case {
        const char* path;
        const char* log;
    };
    // Three kinds of failure with different log lines: bytes that don't count as a picture, an
    // empty body and an HTTP error. /tiny.png is a valid PNG, refused for its size alone.
    for (const Case& c : {Case{"/tiny.png", "[Image Downloader] Failed to get image from data: "},
                          Case{"/junk.png", "[Image Downloader] Failed to get image from data: "},
                          Case{"/empty.png", "[Image Downloader] DownloadImageProcess: "},
                          Case{"/missing.png", "[Image Downloader] Download image failed: "}}) {
        SCOPED_TRACE(c.path);
        std::string url = server.Url(c.path);
        bool answered = false;
        TexturePtr got = std::make_shared<Texture2D>();
        downloader->DownloadImage(url, [&](TexturePtr t) {
            answered = true;
            got = t;
        });
        ASSERT_TRUE(StepUntil([&] { return answered; }));
        EXPECT_EQ(got, nullptr);
        // A bad body kept on disk would be found in the cache by the next request for this
        // address.
        EXPECT_FALSE(downloader->ImageDataExistsInDisk(url));
        std::string expected = std::string(c.log) + url;
        // Only the HTTP error adds its reason to the line. Wrapping the path in a `string_view`
        // compares the characters and not the pointers.
        if (std::string_view(c.path) == "/missing.png") expected += " - HTTP 404";
        EXPECT_TRUE(run.log().Has(LogLevel::Info, expected)) << expected;
    }
    // Decoding alone: a picture of exactly 8 x 8 counts as none; JPEG decodes.
    EXPECT_EQ(ImageDownloader::TextureFromData(Bytes(Picture(8, 8))), nullptr);
    // One more row of pixels is enough: 8 x 9 is a picture, so a width of 8 alone doesn't rule one
    // out.
    EXPECT_NE(ImageDownloader::TextureFromData(Bytes(Picture(8, 9))), nullptr);
    auto photo = ImageDownloader::TextureFromData(Bytes(Picture(24, 12, true)));
    ASSERT_NE(photo, nullptr);
    EXPECT_EQ(photo->width, 24);
    EXPECT_EQ(photo->height, 12);
}

// The element asks for a slow picture and then at once for another. The late arrival of the first
// must still fill the cache but not touch the element.
TEST_F(Downloads, AnElementWhoseAddressChangedShowsOnlyTheNewPicture) {
    GameObject* o = run.world().Create("Avatar");
    Image* image = o->AddComponent<Image>();
    auto* web = o->AddComponent<SDWebImage>();
    std::string first = server.Url("/slow.png"), second = server.Url("/photo");
    web->SetUpImageWithURL(first, "Avatars/default");
    EXPECT_EQ(image->sprite, "Avatars/default") << "the placeholder until the picture arrives";
    // Setting an address by call leaves the element's own loading off; `other` below, which gets
    // only `imageURL`, loads when it starts.
    EXPECT_FALSE(web->autoDownload);
    web->SetUpImageWithURL(second, "Avatars/default");

    std::vector<std::string> shown;
    // Notes the sprite only when it changes, so the list is the sequence of pictures shown and a
    // brief wrong one would add an entry.
    auto watch = [&] {
        if (shown.empty() || shown.back() != image->sprite) shown.push_back(image->sprite);
    };
    ASSERT_TRUE(StepUntil([&] {
        // Runs with each test of the condition, so before every frame, and catches a picture shown
        // for a single frame.
        watch();
        // An empty dictionary after the slow request was served means that both downloads have
        // been answered, including the outdated one.
        return server.Hits("/slow.png") == 1 && downloader->callbackDictionary.empty();
    }));
    run.StepSeconds(0.1);
    watch();
    // The sprite becomes the path of the cached file. The first address's path must not appear
    // between the two entries.
    EXPECT_EQ(shown, (std::vector<std::string>{"Avatars/default", downloader->PathForURL(second).string()}));
    EXPECT_TRUE(downloader->ImageDataExistsInDisk(first)) << "the first picture arrived and was kept, not shown";

    // An element with its address set before it starts loads it by itself.
    GameObject* other = run.world().Create("Other");
    Image* otherImage = other->AddComponent<Image>();
    // Set after the component is added but before the first frame, in time for its start.
    other->AddComponent<SDWebImage>()->imageURL = second;
    run.Step();
    // One frame is enough because the picture was cached by the first half of the test.
    EXPECT_EQ(otherImage->sprite, downloader->PathForURL(second).string()) << "from the cache, at once";

    // Without an `Image` beside it there is nothing to show the picture on; the call must warn and
    // return instead of using a null pointer.
    GameObject* bare = run.world().Create("NoImage");
    bare->AddComponent<SDWebImage>()->SetUpImageWithURL(second, "");
    EXPECT_TRUE(run.log().Has(LogLevel::Warning, "[SDWebImage] Not found any Image Component, wrong logic, return"));
}
