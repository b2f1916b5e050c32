// The game's door to its online backend: the start-up check, analytics,
// push topics and the device's push token. RecordEvent is fire and forget,
// callable from anywhere at any time, and is dropped (with a log line) while
// the backend is not usable. The analytics backend is our own sink
// (services/analytics_sink.h): the check reports it available once its file
// is open. Push topics and callable functions go through BackendClient
// (services/backend_client.h), which needs the setting BACKEND_URL.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "flow/singleton.h"
#include "services/analytics_sink.h"
#include "services/backend_client.h"
#include "services/firebase_analytics_event.h"

namespace kf {

enum class DependencyStatus {
    Available,
    UnavailableMissing,     // no data folder to write to
    UnavailablePermission,  // the folder or file may not be written
    UnavailableOther,
};

const char* DependencyStatusName(DependencyStatus status);

class FirebaseManager : public Singleton<FirebaseManager> {
public:
    // Runs the dependency check; its answer holds for the whole run.
    void Awake() override;
    void OnDestroy() override;
    void Init() {}

    bool IsInitialized() const { return dependencyStatus_ == DependencyStatus::Available; }
    // IsInitialized, logging why online functions are refused when not.
    bool CanUseCommonFunction() const;

    void RecordEvent(FirebaseAnalyticsEvent evt);

    // Where the push registration token is kept (the preferences).
    static constexpr const char* FCM_TOKEN_KEY = "FCM_TOKEN_KEY";
    // The 16 letters and digits shared with the server whose digest names the
    // server-date function (shipped in the default settings).
    static constexpr const char* kFunctionKeySetting = "BACKEND_FUNCTION_KEY";
    static constexpr size_t kFunctionKeyLength = 16;

    // Attaches the token handler, subscribes the topic of the device's system
    // language and unsubscribes the two others, and asks for permission to
    // show notifications. The menu calls it each time its lucky spin closes.
    void RegisterFCMFunctions();
    // Removes the token handler.
    void UnregisterFCMFunctions();
    // The stored push token; nullopt when there is none.
    std::optional<std::string> FCMToken() const;
    void SetFCMToken(const std::string& token);
    // The three topics, the one to subscribe first, for a system language
    // ("zh", "vi", "en", ...).
    static std::vector<std::string> TopicsFor(const std::string& systemLanguage);

    BackendClient& Backend() { return backend_; }
    const BackendClient& Backend() const { return backend_; }

    DependencyStatus dependencyStatus() const { return dependencyStatus_; }
    // Why the check failed; empty when available.
    const std::string& dependencyReason() const { return dependencyReason_; }
    const AnalyticsSink& sink() const { return sink_; }
    // Empty when none is configured.
    const std::string& collectorUrl() const { return collectorUrl_; }

    // Events go to the collector in batches: when this many are waiting, every
    // kPostInterval seconds, and when the game goes to the background. The
    // file keeps them all whatever the collector does.
    static constexpr size_t kBatchSize = 20;
    static constexpr float kPostInterval = 30;
    // Lines kept for a collector that does not answer; older ones are dropped.
    static constexpr size_t kMaxPending = 1000;
    size_t PendingForCollector() const { return pending_.size(); }
    // Posts what is waiting now (if a collector is configured and no post is
    // under way).
    void PostBatch();
    void OnApplicationPause(bool paused) override;

private:
    DependencyStatus CheckDependencies();
    // Names the server-date function from the function key, once the
    // backend is available.
    void PrepareFunctionKey();
    void OnTokenReceived(const std::string& token);
    BackendClient backend_;
    std::vector<std::string> pending_;
    size_t posting_ = 0;  // lines of pending_ in the post under way

    DependencyStatus dependencyStatus_ = DependencyStatus::UnavailableOther;
    std::string dependencyReason_ = "not checked yet";
    AnalyticsSink sink_;
    std::string collectorUrl_;
};

}  // namespace kf
