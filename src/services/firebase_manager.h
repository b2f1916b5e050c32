// The game's door to its online backend. This part holds the start-up check
// and analytics: RecordEvent is fire and forget, callable from anywhere at
// any time, and is dropped (with a log line) while the backend is not usable.
// The analytics backend is our own sink (services/analytics_sink.h): the
// check reports it available once its file is open.
#pragma once

#include <string>
#include <vector>

#include "flow/singleton.h"
#include "services/analytics_sink.h"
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
    std::vector<std::string> pending_;
    size_t posting_ = 0;  // lines of pending_ in the post under way

    DependencyStatus dependencyStatus_ = DependencyStatus::UnavailableOther;
    std::string dependencyReason_ = "not checked yet";
    AnalyticsSink sink_;
    std::string collectorUrl_;
};

}  // namespace kf
