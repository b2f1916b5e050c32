// Delayed calls on the tweening facility, tagged so an owner can cancel them.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/tween.h"

namespace kf {

class CallbackHelper {
public:
    // Waits `delay` seconds of game time, then calls `callback` (if any). A
    // delay of 0 runs it at the facility's next update, never at once.
    static void CallBlock(TweenTag id, float delay, std::function<void()> callback);
    // With an object as the tag the call also dies with it: a destroyed owner
    // never gets a late callback. (A component's own delayed steps go on
    // its Component::Timeline.)
    static void CallBlock(const Object* owner, float delay, std::function<void()> callback);
    // Stops every sequence tagged `id` (an owner alone: all its keys); with
    // complete false their callbacks never run, with complete true pending
    // ones run now.
    static void KillActions(TweenTag id, bool complete);
    static void KillActions(const Object* owner, bool complete);
};

class SDKUtils {
public:
    // False only when the device reports the internet as not reachable.
    static bool HasNetwork();
    // The MD5 digest of the text's bytes (UTF-8) as 32 lowercase hexadecimal
    // digits; nothing, with a warning, for an empty text.
    static std::optional<std::string> Md5(std::string_view text);
    // The digest that names the server-date function: Md5 under its
    // established name.
    static std::optional<std::string> STR2STR(std::string_view text) { return Md5(text); }
};

}  // namespace kf
