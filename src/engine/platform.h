// Facts about the device: screen, safe area, language, network, and the
// browser. The SDL backend fills them from the system; headless runs set them.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/geometry.h"
#include "engine/http.h"

namespace kf {

class Platform {
public:
    // Screen in pixels, origin bottom left.
    int ScreenWidth() const { return width_; }
    int ScreenHeight() const { return height_; }
    float Dpi() const { return dpi_; }
    // The part of the screen free of notches and rounded corners, in pixels.
    Rect SafeArea() const { return safeArea_.value_or(Rect{0, 0, float(width_), float(height_)}); }
    void SetScreen(int width, int height, float dpi);
    void SetSafeArea(std::optional<Rect> area) { safeArea_ = area; }

    // Language code of the device ("en", "vi", ...), lower case, no region.
    const std::string& SystemLanguage() const { return language_; }
    void SetSystemLanguage(std::string code);

    // Reachability as the device reports it; probed from the system unless
    // a value was set (headless runs and tests).
    NetworkReachability InternetReachability() const;
    void SetInternetReachability(std::optional<NetworkReachability> value) { reachability_ = value; }

    // Opens an address in the browser. Headless runs only record it.
    void OpenURL(const std::string& url);
    void SetUrlOpener(std::function<bool(const std::string&)> opener) { opener_ = std::move(opener); }
    const std::vector<std::string>& OpenedUrls() const { return opened_; }

    // Phones and tablets read touches; desktops the mouse.
    bool IsTouchPlatform() const { return touchPlatform_; }
    void SetTouchPlatform(bool touch) { touchPlatform_ = touch; }

    // Layout units (the 640-unit reference width) per screen pixel.
    float UnitsPerPixel() const { return width_ > 0 ? 640.f / float(width_) : 1.f; }
    Vec2 CanvasSize() const { return {640.f, float(height_) * UnitsPerPixel()}; }

private:
    int width_ = 1080;
    int height_ = 1920;
    float dpi_ = 400;
    std::optional<Rect> safeArea_;
    std::string language_ = "en";
    std::optional<NetworkReachability> reachability_;
    std::function<bool(const std::string&)> opener_;
    std::vector<std::string> opened_;
#if defined(__ANDROID__) || defined(__APPLE__) && defined(TARGET_OS_IPHONE) && TARGET_OS_IPHONE
    bool touchPlatform_ = true;
#else
    bool touchPlatform_ = false;
#endif
};

}  // namespace kf
