#include "services/firebase_manager.h"

#include <cerrno>
#include <exception>

#include "engine/engine.h"
#include "engine/http.h"
#include "engine/log.h"

namespace kf {

const char* DependencyStatusName(DependencyStatus status) {
    switch (status) {
        case DependencyStatus::Available: return "Available";
        case DependencyStatus::UnavailableMissing: return "UnavailableMissing";
        case DependencyStatus::UnavailablePermission: return "UnavailablePermission";
        case DependencyStatus::UnavailableOther: return "UnavailableOther";
    }
    return "UnavailableOther";
}

void FirebaseManager::Awake() {
    DependencyStatus status;
    try {
        status = CheckDependencies();
    } catch (const std::exception& e) {
        log::Warning("[UserDataManager] Something wrong, failed to get device ID: {}", e.what());
        return;
    }
    dependencyStatus_ = status;
    if (status == DependencyStatus::Available) {
        log::Info("[Firebase Manager] Init Firebase successfully");
    } else {
        log::Warning("[Firebase Manager] Analytics unavailable: {}", dependencyReason_);
        log::Error("[Firebase Manager] Could not resolve all Firebase dependencies: {}", DependencyStatusName(status));
    }
}

DependencyStatus FirebaseManager::CheckDependencies() {
    const std::filesystem::path& dataDir = Engine::Get().DataDir();
    std::string error;
    if (!sink_.Open(dataDir / AnalyticsSink::kFileName, &error)) {
        dependencyReason_ = error;
        switch (sink_.LastErrno()) {
            case ENOENT: return DependencyStatus::UnavailableMissing;
            case EACCES:
            case EPERM:
            case EROFS: return DependencyStatus::UnavailablePermission;
            default: return DependencyStatus::UnavailableOther;
        }
    }
    dependencyReason_.clear();
    collectorUrl_ = AnalyticsSink::CollectorUrl(Engine::Get().settings());
    if (!collectorUrl_.empty()) {
        log::Info("[Analytics] Events are posted to {}", HttpLogSafeUrl(collectorUrl_));
        Engine::Get().tweens().Repeat(this, kPostInterval, [this] { PostBatch(); });
    }
    return DependencyStatus::Available;
}

void FirebaseManager::OnDestroy() { sink_.Close(); }

bool FirebaseManager::CanUseCommonFunction() const {
    if (IsInitialized()) return true;
    log::Info("[Firebase Manager] Firebase not IsInitialized, can not use online function");
    return false;
}

void FirebaseManager::RecordEvent(FirebaseAnalyticsEvent evt) {
    if (!CanUseCommonFunction()) return;
    std::string name = FirebaseAnalyticsEventName(evt);
    log::Info("[Firebase Analys]: {}", name);
    std::string error, line;
    if (!sink_.Append(name, nullptr, &error, &line)) log::Warning("[Firebase Analys] Firebase - Record event errors: ==== {}", error);
    if (collectorUrl_.empty() || line.empty()) return;
    pending_.push_back(std::move(line));
    if (pending_.size() > kMaxPending) {
        size_t drop = pending_.size() - kMaxPending;
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(drop));
        posting_ = posting_ > drop ? posting_ - drop : 0;
    }
    if (pending_.size() >= kBatchSize) PostBatch();
}

void FirebaseManager::PostBatch() {
    if (collectorUrl_.empty() || posting_ > 0 || pending_.empty()) return;
    std::string body;
    for (auto& l : pending_) body += l;
    posting_ = pending_.size();
    Ref<FirebaseManager> self(this);
    Engine::Get().http().Post(collectorUrl_, std::move(body), "application/x-ndjson", 10,
                              [self](const HttpResponse& response) {
                                  FirebaseManager* me = self.Get();
                                  if (!me) return;
                                  size_t sent = me->posting_;
                                  me->posting_ = 0;
                                  // On failure they stay and go with the next batch.
                                  if (response.ok)
                                      me->pending_.erase(me->pending_.begin(),
                                                         me->pending_.begin() + static_cast<long>(std::min(sent, me->pending_.size())));
                              });
}

void FirebaseManager::OnApplicationPause(bool paused) {
    if (paused) PostBatch();
}

}  // namespace kf
