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
    collectorUrl_ = AnalyticsSink::CollectorUrl(dataDir);
    if (!collectorUrl_.empty())
        // The engine's HTTP client only fetches; until it can post, the file
        // is the only copy of the events.
        log::Warning("[Analytics] A collector is configured ({}) but events cannot be posted yet; they stay in {}",
                     HttpLogSafeUrl(collectorUrl_), sink_.File().string());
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
    std::string error;
    if (!sink_.Append(name, nullptr, &error)) log::Warning("[Firebase Analys] Firebase - Record event errors: ==== {}", error);
}

}  // namespace kf
