/*
 * Starts the online services and carries events and push registration through them. Awake
 * configures the backend, opens the event file and, if that works, prepares the key for the
 * server-date function. Events then go to the file first and, when a collector is configured, into
 * pending_, which is posted in batches and trimmed only after a successful answer. Push
 * registration links the device to one language topic and stores the token it is given. Callbacks
 * that need the manager hold a Ref and do nothing once it is gone.
 */
#include "services/firebase_manager.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <exception>

#include "engine/engine.h"
#include "engine/http.h"
#include "engine/log.h"
#include "engine/prefs.h"
#include "flow/callback_helper.h"
#include "services/firebase_constant.h"
#include "services/server_time_manager.h"

namespace kf {

const char* DependencyStatusName(DependencyStatus status) {
    switch (status) {
        case DependencyStatus::Available: return "Available";
        case DependencyStatus::UnavailableMissing: return "UnavailableMissing";
        case DependencyStatus::UnavailablePermission: return "UnavailablePermission";
        case DependencyStatus::UnavailableOther: return "UnavailableOther";
    }
    // Covers a value outside the enum, which the switch lets through.
    return "UnavailableOther";
}

void FirebaseManager::Awake() {
    // Class-wide, so a later engine in the same process starts from the placeholder too.
    FirebaseConstant::FB_DB_KEY_SERVER_TODAY = FirebaseConstant::kServerTodayPlaceholder;
    // Must come before ServerTimeManager is created and before the availability checks below,
    // which read the result.
    backend_.Configure(Engine::Get().settings());
    // Made with this manager (so with the player record manager): it waits
    // for this manager's backend.
    ServerTimeManager::Instance();
    DependencyStatus status;
    try {
        status = CheckDependencies();
    } catch (const std::exception& e) {
        log::Warning("[UserDataManager] Something wrong, failed to get device ID: {}", e.what());
        return;
    }
    // Assigned only when the check returned, so an exception leaves the status as it was and skips
    // the key setup.
    dependencyStatus_ = status;
    if (status == DependencyStatus::Available) {
        log::Info("[Firebase Manager] Init Firebase successfully");
        if (backend_.Available())
            log::Info("[Firebase Manager] Backend at {}", HttpLogSafeUrl(backend_.BaseUrl()));
        else
            log::Info("[Firebase Manager] Backend unavailable, so are push topics and the server date: {}",
                      backend_.UnavailableReason());
        // Depends on the event file alone: with no backend it still runs, and a well-formed key is
        // still digested.
        PrepareFunctionKey();
    } else {
        log::Warning("[Firebase Manager] Analytics unavailable: {}", dependencyReason_);
        log::Error("[Firebase Manager] Could not resolve all Firebase dependencies: {}", DependencyStatusName(status));
    }
}

// The dependency tested is whether the event file opens. The errno kept by the sink picks the
// status: a missing data folder gives ENOENT and so UnavailableMissing, while a read-only file
// system gives EROFS and UnavailablePermission.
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
        // The timer sends batches that stay below kBatchSize; without a collector nothing is
        // queued, so no timer is started.
        Engine::Get().tweens().Repeat(this, kPostInterval, [this] { PostBatch(); });
    }
    return DependencyStatus::Available;
}

void FirebaseManager::OnDestroy() {
    sink_.Close();
    // Dropping the handler also cancels a token delivery that is still waiting for its frame.
    if (IsInitialized()) UnregisterFCMFunctions();
}

void FirebaseManager::PrepareFunctionKey() {
    log::Info("[Firebase Manager] Setting up Firebase Auth");
    std::string key = Engine::Get().settings().String(kFunctionKeySetting);
    // Both length and characters must match exactly; a stray space or newline in the setting makes
    // the key malformed. Each early return in this method leaves the placeholder in place.
    bool wellFormed = key.size() == kFunctionKeyLength &&
                      std::all_of(key.begin(), key.end(), [](unsigned char c) { return std::isalnum(c) != 0; });
    if (!wellFormed) {
        // Only the server-date call uses the key: without a backend it is no fault.
        if (!backend_.Available()) return;
        log::Warning("[Firebase Manager] Decrypt key failed: {} is not {} letters and digits", kFunctionKeySetting,
                     kFunctionKeyLength);
        return;
    }
    std::optional<std::string> digest = SDKUtils::STR2STR(key);
    if (!digest) {
        log::Warning("[Firebase Manager] Decrypt key failed: the digest of {} failed", kFunctionKeySetting);
        return;
    }
    FirebaseConstant::FB_DB_KEY_SERVER_TODAY = *digest;
}

// Order carries the meaning: RegisterFCMFunctions subscribes to the first topic and unsubscribes
// from the rest. "vi" gives Vietnamese, English, Chinese; a language other than "zh" or "vi", such
// as "fr", puts English first.
std::vector<std::string> FirebaseManager::TopicsFor(const std::string& systemLanguage) {
    std::string english = FirebaseConstant::Topic(FirebaseConstant::FIREBASE_FCM_TOPIC_ENGLISH_SUBFIX);
    std::string vietnamese = FirebaseConstant::Topic(FirebaseConstant::FIREBASE_FCM_TOPIC_VIETNAMESE_SUBFIX);
    std::string chinese = FirebaseConstant::Topic(FirebaseConstant::FIREBASE_FCM_TOPIC_CHINESE_SUBFIX);
    if (systemLanguage == "zh") return {chinese, english, vietnamese};
    if (systemLanguage == "vi") return {vietnamese, english, chinese};
    return {english, vietnamese, chinese};
}

void FirebaseManager::RegisterFCMFunctions() {
    if (!IsInitialized()) return;
    if (!backend_.Available()) {
        log::Info("[Firebase Manager] Push topics are unavailable: {}", backend_.UnavailableReason());
        return;
    }
    Ref<FirebaseManager> self(this);
    // The token arrives at a later frame, when this manager may already be destroyed, hence the
    // Ref instead of a plain this.
    backend_.SetTokenHandler([self](const std::string& token) {
        if (FirebaseManager* me = self.Get()) me->OnTokenReceived(token);
    });
    std::vector<std::string> topics = TopicsFor(Engine::Get().platform().SystemLanguage());
    // Started together; each outcome is logged as it comes.
    for (size_t i = 0; i < topics.size(); ++i) {
        std::string operation =
            (i == 0 ? "[FirebaseManager] Subscribe Topic Async: " : "[FirebaseManager] Unsubscribe Topic Async: ") +
            topics[i];
        // Captures operation by value because the answer comes after this loop pass has ended.
        // Unsubscribing from the other topics on each registration is what moves a device over
        // when its language changes.
        auto logOutcome = [operation](const BackendTask& task) { TaskUtil::LogTaskCompletion(&task, operation); };
        if (i == 0)
            backend_.SubscribeToTopic(topics[i], logOutcome);
        else
            backend_.UnsubscribeFromTopic(topics[i], logOutcome);
    }
    backend_.RequestNotificationPermission(
        [](const BackendTask& task) { TaskUtil::LogTaskCompletion(&task, "[FirebaseManager] RequestPermissionAsync"); });
}

void FirebaseManager::UnregisterFCMFunctions() { backend_.ClearTokenHandler(); }

void FirebaseManager::OnTokenReceived(const std::string& token) {
    // A push token addresses this device: only its first characters go to the log.
    log::Info("[Firebase Manager] Received Registration Token: {}", Settings::ForLog(token));
    SetFCMToken(token);
}

std::optional<std::string> FirebaseManager::FCMToken() const {
    std::string token = Engine::Get().prefs().GetString(FCM_TOKEN_KEY);
    // An empty stored string counts as no token, so callers need to test only the optional.
    if (token.empty()) return std::nullopt;
    return token;
}

void FirebaseManager::SetFCMToken(const std::string& token) { Engine::Get().prefs().SetString(FCM_TOKEN_KEY, token); }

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
    // Append fills line even when the write fails, so the event can still reach the collector.
    // Only a closed file leaves it empty, and then nothing is queued.
    if (!sink_.Append(name, nullptr, &error, &line)) log::Warning("[Firebase Analys] Firebase - Record event errors: ==== {}", error);
    if (collectorUrl_.empty() || line.empty()) return;
    pending_.push_back(std::move(line));
    // Over the limit the oldest lines go first, and those may be part of the batch in flight.
    // posting_ counts sent lines at the front, so it shrinks with them: with 3 in flight and 1
    // dropped it becomes 2, and success then erases only those 2.
    if (pending_.size() > kMaxPending) {
        size_t drop = pending_.size() - kMaxPending;
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(drop));
        posting_ = posting_ > drop ? posting_ - drop : 0;
    }
    if (pending_.size() >= kBatchSize) PostBatch();
}

void FirebaseManager::PostBatch() {
    // A non-zero posting_ means a batch is awaiting its answer; new lines wait behind it.
    if (collectorUrl_.empty() || posting_ > 0 || pending_.empty()) return;
    std::string body;
    // Append ends each line with a newline, so joining them gives valid NDJSON.
    for (auto& l : pending_) body += l;
    // The lines stay queued until the answer. If 20 are sent and 3 more arrive meanwhile, success
    // erases the first 20 and keeps the 3.
    posting_ = pending_.size();
    Ref<FirebaseManager> self(this);
    Engine::Get().http().Post(collectorUrl_, std::move(body), "application/x-ndjson", 10,
                              [self](const HttpResponse& response) {
                                  FirebaseManager* me = self.Get();
                                  if (!me) return;
                                  size_t sent = me->posting_;
                                  // Reset on failure too; otherwise one failed request would block
                                  // every later batch.
                                  me->posting_ = 0;
                                  // On failure they stay and go with the next batch.
                                  if (response.ok)
                                      me->pending_.erase(me->pending_.begin(),
                                                         me->pending_.begin() + static_cast<long>(std::min(sent, me->pending_.size())));
                              });
}

void FirebaseManager::OnApplicationPause(bool paused) {
    // Posts what is waiting without relying on the timer, which may not get another turn while the
    // game is in the background.
    if (paused) PostBatch();
}

}  // namespace kf
