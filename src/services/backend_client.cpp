/*
 * Turns calls on the hosted backend into HTTP posts and their answers into BackendTask results.
 * Configure decides once whether there is a usable base address, and the calls that need one check
 * that first. A refused call completes through Later, so its callback runs at a later frame just
 * like a real answer. Topic requests and the token handler share one install token, which is
 * created on demand and kept in the preferences.
 */
#include "services/backend_client.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <random>

#include "engine/engine.h"
#include "engine/http.h"
#include "engine/log.h"
#include "engine/prefs.h"
#include "engine/settings.h"

namespace kf {

namespace {

std::string Trim(std::string_view text) {
    size_t begin = 0, end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    return std::string(text.substr(begin, end - begin));
}

// The host of "scheme://[user@]host[:port]/...", lower case, brackets kept.
std::string HostOf(std::string_view url) {
    // Works by cutting in order: path, user part, then port. For example "me@[::1]:8080" gives
    // "[::1]" and "Box:80" gives "box". The bracket case comes first because an IPv6 address has
    // colons of its own; with no closing bracket, npos + 1 wraps to 0 and the host is empty, which
    // Configure rejects.
    size_t start = url.find("://");
    if (start == std::string_view::npos) return {};
    std::string_view rest = url.substr(start + 3);
    rest = rest.substr(0, rest.find('/'));
    if (size_t at = rest.rfind('@'); at != std::string_view::npos) rest = rest.substr(at + 1);
    if (!rest.empty() && rest.front() == '[') {
        rest = rest.substr(0, rest.find(']') + 1);
    } else {
        rest = rest.substr(0, rest.find(':'));
    }
    std::string host(rest);
    std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return host;
}

// Topic names are letters, digits and "-_.~%"; anything else is escaped so a
// name can never reach another path.
std::string PathSegment(std::string_view text) {
    // The percent sign is escaped as well, so a name that already holds "%20" is sent as "%2520"
    // and decodes back to the same text. Bytes are handled one at a time, so a UTF-8 letter
    // becomes several escapes.
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~')
            out += static_cast<char>(c);
        else
            out += fmt::format("%{:02X}", c);
    }
    return out;
}

BackendTask FromResponse(const HttpResponse& response, bool wantsResult) {
    // No answer at all: the transfer's own failure, not the backend's.
    if (response.status == 0) return BackendTask::Fault(response.error.empty() ? "no answer" : response.error);
    // With exceptions off, a body that is not JSON yields a discarded value. It fails the
    // is_object tests below, so an HTML error page falls back to the HTTP error text.
    nlohmann::json doc = nlohmann::json::parse(response.Text(), nullptr, false);
    if (!response.ok) {
        std::string message = response.error;
        // The backend's own message wins, then its status word, then the transfer's error text.
        // Types are checked before get, which would throw on a mismatch.
        if (doc.is_object() && doc.contains("error") && doc["error"].is_object()) {
            const nlohmann::json& error = doc["error"];
            if (error.contains("message") && error["message"].is_string())
                message = error["message"].get<std::string>();
            else if (error.contains("status") && error["status"].is_string())
                message = error["status"].get<std::string>();
        }
        return BackendTask::Fault(std::move(message), response.status);
    }
    // Topic calls stop here, so their success does not depend on the body. For function calls the
    // key must exist, but a null result still counts as success.
    if (!wantsResult) return BackendTask::Done();
    if (!doc.is_object() || !doc.contains("result"))
        return BackendTask::Fault("the backend's answer has no result", response.status);
    return BackendTask::Done(doc["result"]);
}

// Completes `done` at the next frame, as an answer from the network would.
void Later(BackendClient::Done done, BackendTask task) {
    Engine::Get().mainThread().Post([done = std::move(done), task = std::move(task)] {
        if (done) done(task);
    });
}

}  // namespace

void BackendClient::Configure(const Settings& settings) { Configure(settings.String(kUrlSetting)); }

void BackendClient::Configure(std::string url) {
    // Cleared first so that every early return below leaves the client unavailable, with
    // unavailable_ giving the reason.
    baseUrl_.clear();
    url = Trim(url);
    while (!url.empty() && url.back() == '/') url.pop_back();
    if (url.empty()) {
        unavailable_ = fmt::format("no backend address ({} is empty)", kUrlSetting);
        return;
    }
    // The lower-case copy serves only the checks; the address is stored with its own case, since
    // paths can be case-sensitive.
    std::string lower = url;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    const bool https = lower.rfind("https://", 0) == 0, http = lower.rfind("http://", 0) == 0;
    std::string host = HostOf(lower);
    if ((!https && !http) || host.empty()) {
        unavailable_ = fmt::format("{} is not an http(s) address", kUrlSetting);
        return;
    }
    // Endpoint paths are appended to this address, and after a "?" or "#" they would become part
    // of the query or fragment.
    if (url.find_first_of("?#") != std::string::npos) {
        unavailable_ = fmt::format("{} must be a plain address, without a query or fragment", kUrlSetting);
        return;
    }
    // The whole host is compared, so a name that merely begins with "localhost" is refused over
    // plain http.
    if (http && host != "127.0.0.1" && host != "localhost" && host != "[::1]") {
        unavailable_ = fmt::format("{} must use https (plain http is for this machine only)", kUrlSetting);
        return;
    }
    baseUrl_ = std::move(url);
    unavailable_.clear();
}

void BackendClient::CallFunction(const std::string& name, Done done) const {
    if (!Available()) return Later(std::move(done), BackendTask::Fault("the backend is unavailable: " + unavailable_));
    std::string url = baseUrl_ + "/functions/" + PathSegment(name);
    // The real URL contains the secret name, so a second one is built for the log from the log
    // form of the base and of the name. Trailing slashes are dropped to leave a single one at the
    // join.
    std::string logUrl = HttpLogSafeUrl(baseUrl_);
    while (!logUrl.empty() && logUrl.back() == '/') logUrl.pop_back();
    logUrl += "/functions/" + Settings::ForLog(name, 3);
    Engine::Get().http().Post(
        std::move(url), R"({"data":null})", "application/json", kFunctionTimeout,
        [done = std::move(done)](const HttpResponse& response) {
            if (done) done(FromResponse(response, true));
        },
        std::move(logUrl));
}

void BackendClient::SubscribeToTopic(const std::string& topic, Done done) const {
    PostTopic(topic, "subscribe", std::move(done));
}

void BackendClient::UnsubscribeFromTopic(const std::string& topic, Done done) const {
    PostTopic(topic, "unsubscribe", std::move(done));
}

void BackendClient::PostTopic(const std::string& topic, const char* action, Done done) const {
    if (!Available()) return Later(std::move(done), BackendTask::Fault("the backend is unavailable: " + unavailable_));
    // May create and save the token if this is the first use on this install. The action needs no
    // escaping because both callers pass a fixed word.
    nlohmann::json body = {{"token", RegistrationToken()}};
    Engine::Get().http().Post(baseUrl_ + "/topics/" + PathSegment(topic) + "/" + action, body.dump(),
                              "application/json", kTopicTimeout, [done = std::move(done)](const HttpResponse& response) {
                                  if (done) done(FromResponse(response, false));
                              });
}

void BackendClient::RequestNotificationPermission(Done done) const { Later(std::move(done), BackendTask::Done()); }

void BackendClient::SetTokenHandler(TokenHandler handler) {
    // handler_ is the only lasting owner and the posted task holds a weak pointer, so clearing or
    // replacing the handler makes a waiting delivery do nothing. Availability is read here and not
    // in the task, so Configure has to come first. While the handler runs, the locked pointer
    // keeps it alive even if it clears itself.
    handler_ = std::make_shared<TokenHandler>(std::move(handler));
    if (!Available()) return;
    Engine::Get().mainThread().Post([weak = std::weak_ptr<TokenHandler>(handler_)] {
        if (auto live = weak.lock(); live && *live) (*live)(RegistrationToken());
    });
}

std::string BackendClient::RegistrationToken() {
    Preferences& prefs = Engine::Get().prefs();
    std::string token = prefs.GetString(kInstallTokenKey);
    if (!token.empty()) return token;
    std::random_device random;
    // Eight padded draws give 64 hex digits. The token is flushed at once so that the next run
    // finds the same one.
    for (int i = 0; i < 8; ++i) token += fmt::format("{:08x}", static_cast<uint32_t>(random()));
    prefs.SetString(kInstallTokenKey, token);
    prefs.Flush();
    return token;
}

}  // namespace kf
