// An image element showing a picture from the web: the placeholder until the
// picture arrives, then the picture (from ImageDownloader). An answer for an
// address the element no longer shows is dropped, so it only ever shows the
// picture of its current address.
#pragma once

#include <string>

#include "engine/components.h"

namespace kf {

class SDWebImage : public Component {
public:
    std::string imageURL;
    // The picture shown until the download arrives.
    std::string placeholderSprite;
    // Loads imageURL as soon as the element starts.
    bool autoDownload = true;

    void Start() override;
    void SetImage();
    void SetUpImageWithURL(const std::string& url, const std::string& placeholder);
};

}  // namespace kf
