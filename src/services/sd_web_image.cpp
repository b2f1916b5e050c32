/*
 * Puts a placeholder on the object's Image, then asks ImageDownloader for the picture and swaps it
 * in when the answer comes. imageURL is the shared state that tells a current answer from a stale
 * one.
 */
#include "services/sd_web_image.h"

#include "engine/log.h"
#include "services/image_downloader.h"

namespace kf {

void SDWebImage::Start() {
    if (autoDownload) SetImage();
}

void SDWebImage::SetImage() {
    if (!imageURL.empty()) SetUpImageWithURL(imageURL, placeholderSprite);
}

void SDWebImage::SetUpImageWithURL(const std::string& url, const std::string& placeholder) {
    imageURL = url;
    placeholderSprite = placeholder;
    // A call made before Start must not be followed by a second load from there.
    autoDownload = false;
    Image* image = gameObject()->GetComponent<Image>();
    if (!image) {
        log::Warning("[SDWebImage] Not found any Image Component, wrong logic, return");
        return;
    }
    image->sprite = placeholder;
    if (url.empty()) return;
    ImageDownloader* downloader = ImageDownloader::Instance();
    if (!downloader) return;
    // The answer may come after the element has gone, so the callback holds a Ref and checks it
    // instead of using `this`.
    Ref<SDWebImage> self(this);
    downloader->DownloadImage(url, [self, url](TexturePtr texture) {
        SDWebImage* element = self.Get();
        if (!element || element->IsDestroyed() || element->imageURL.empty() || element->imageURL != url) return;
        if (!texture) return;  // the placeholder stays
        // The renderer draws a picture file by its path, whole, centred on
        // the element.
        if (Image* shown = element->gameObject()->GetComponent<Image>()) shown->sprite = texture->file.string();
    });
}

}  // namespace kf
