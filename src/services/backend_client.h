// Our client of the game's hosted backend: plain HTTPS to the address in the
// setting BACKEND_URL (empty by default: the backend is then unavailable and
// nothing is sent). Plain http is accepted only for this machine (tests, a
// backend run locally), since the requests carry the function key and the
// push token. The endpoints, relative to that address:
//
//   POST /functions/<name>            {"data": null}   → {"result": …}
//   POST /topics/<topic>/subscribe    {"token": "…"}   → 2xx
//   POST /topics/<topic>/unsubscribe  {"token": "…"}   → 2xx
//
// An error answer may carry {"error": {"message": "…", "status": "…"}}.
// Every outcome comes back as a BackendTask on the main thread, at a frame
// after the call, never inside it.
//
// The device's push registration token is made here, once per install, at
// random, and kept in the preferences; it is handed to the token handler as
// the backend's push service would hand over its own.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "services/task_util.h"

namespace kf {

class Settings;

class BackendClient {
public:
    static constexpr const char* kUrlSetting = "BACKEND_URL";
    static constexpr const char* kInstallTokenKey = "BACKEND_INSTALL_TOKEN";
    static constexpr double kFunctionTimeout = 30;
    static constexpr double kTopicTimeout = 15;

    using Done = std::function<void(const BackendTask&)>;
    using TokenHandler = std::function<void(const std::string& token)>;

    // Reads the address from the settings; see UnavailableReason.
    void Configure(const Settings& settings);
    void Configure(std::string url);
    bool Available() const { return !baseUrl_.empty(); }
    // Why the backend cannot be used (no address, an address that is not
    // HTTPS...); empty when it can.
    const std::string& UnavailableReason() const { return unavailable_; }
    // The address without a trailing slash; empty when unavailable.
    const std::string& BaseUrl() const { return baseUrl_; }

    // Calls the callable function `name` with no data. The name is secret
    // (it carries the function key): it is sent, never logged.
    void CallFunction(const std::string& name, Done done) const;
    void SubscribeToTopic(const std::string& topic, Done done) const;
    void UnsubscribeFromTopic(const std::string& topic, Done done) const;
    // This platform has no per-application notification permission to ask
    // for: the request completes at the next frame.
    void RequestNotificationPermission(Done done) const;

    // The handler is given this install's token at the next frame (every
    // time one is set) when the backend is available; a handler removed or
    // replaced before then is not called.
    void SetTokenHandler(TokenHandler handler);
    void ClearTokenHandler() { handler_.reset(); }
    bool HasTokenHandler() const { return handler_ != nullptr; }

    // This install's token: made on first use and kept under kInstallTokenKey.
    static std::string RegistrationToken();

private:
    void PostTopic(const std::string& topic, const char* action, Done done) const;

    std::string baseUrl_;
    std::string unavailable_ = "not configured";
    std::shared_ptr<TokenHandler> handler_;
};

}  // namespace kf
