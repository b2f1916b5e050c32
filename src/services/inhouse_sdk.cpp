/*
 * Keeps the remote configuration and the "is a rewarded video ready" state, and tells listeners
 * when that state changes. Awake applies the stored configuration, starts a download and a
 * one-second watcher, then starts the two ad adapters. Downloads end in HandlePlistData, which
 * accepts and stores only the matching data version; failures schedule another try, and going to
 * the background can start a fresh one. AwardAdObject is a listener that shows or hides an element
 * by the video state.
 */
#include "services/inhouse_sdk.h"

#include <exception>

#include "engine/engine.h"
#include "engine/http.h"
#include "engine/log.h"
#include "engine/prefs.h"
#include "flow/callback_helper.h"
#include "services/ad_admob_manager.h"
#include "services/ad_vexa_manager.h"
#include "services/inhouse_constant.h"

namespace kf {

// --- creation ---

void InhouseSDK::Awake() {
    Engine& engine = Engine::Get();
    CurrentPlistFile = PlistFile{};
    // The download started below counts as the first update, so going to the background fetches
    // again only once kBackgroundRefreshSeconds have passed from here.
    LastUpdateTime = engine.time().unscaledTime();
    // Must be set before the first RefreshVideoState, which does nothing while it is false.
    AdChecking = true;
    // (The engine's log is always on; a quiet run's level is its own choice.)
    std::string cached = engine.prefs().GetString(CACHED_PLIST_DATA);
    if (!cached.empty()) {
        log::Info("[Inhouse SDK] Found cached plist data, handle it first");
        HandlePlistData(cached);
    } else {
        log::Info("[Inhouse SDK] Not found cached plist data, waiting for downloading !!!");
    }
    DownloadPlistFile();
    // The watcher: now, then every second for the object's life.
    RefreshVideoState();
    Timeline(1).AppendInterval(1).AppendCallback([this] { RefreshVideoState(); }).SetLoops(-1);
    // The adapters make and start their networks.
    if (auto* admob = AdAdmobManager::Instance()) admob->Init();
    if (auto* vexa = AdVexaManager::Instance()) vexa->Init();
}

// --- the remote configuration ---

void InhouseSDK::HandlePlistData(const std::string& jsonText) {
    try {
        if (jsonText.empty()) {
            log::Info("Json text failed, return");
            return;
        }
        std::optional<PlistFile> file = PlistFile::FromJson(jsonText);
        // Text that yields no configuration changes nothing: the one in force and the stored text
        // both stay.
        if (!file) return;
        // Stored text passes this test as well, so a configuration saved under another data
        // version is ignored at start until a matching one is downloaded.
        if (file->data_version == InhouseConstant::CURRENT_DATA_VERSION) {
            log::Info("Found matched data with version {} - {}, now handle plist file",
                      InhouseConstant::CURRENT_DATA_VERSION, file->data_version);
            log::Info("[Inhouse SDK] Plist data saved to local storage");
            Preferences& prefs = Engine::Get().prefs();
            // The raw text is stored, not the parsed object, so the next Awake sends it through
            // this same method and its checks.
            prefs.SetString(CACHED_PLIST_DATA, jsonText);
            prefs.Flush();
            CurrentPlistFile = std::move(*file);
        } else {
            log::Info("Data version not matched, do not handle plist file");
        }
    } catch (const std::exception& e) {
        // Even a good configuration in force gives way; the stored text
        // stays for the next start.
        CurrentPlistFile = PlistFile{};
        log::Warning("[Inhouse SDK] Handle Plist File Error !!! [TRY CATCH]: {}", e.what());
    }
}

void InhouseSDK::DownloadPlistFile() {
    log::Info("[Inhouse SDK] Begin downloading plist file");
    Ref<InhouseSDK> self = this;
    // One handler serves both the real transfer and the unset link, so both follow the same retry
    // path. It holds a Ref because the object may be gone when the answer comes.
    auto done = [self](bool ok, const std::string& text, const std::string& error) {
        InhouseSDK* sdk = self.Get();
        if (!sdk) return;
        try {
            if (!ok) {
                const float delay = InhouseConstant::PLIST_FILE_DELAY_AFTER_FAILED();
                log::Info("[Inhouse SDK] Download Data Error !!! [IF ELSE] :\n{}", error);
                log::Info("[Inhouse SDK] Try to download plist file after {} seconds", delay);
                // Each failure schedules one further try, without a limit on their number. The
                // delay is read anew each time; a success schedules nothing.
                CallbackHelper::CallBlock(sdk, delay, [self] {
                    if (InhouseSDK* again = self.Get()) again->DownloadPlistFile();
                });
                return;
            }
            log::Info("[Inhouse SDK] Get data from server success :{}", text);
            sdk->HandlePlistData(text);
        } catch (const std::exception& e) {
            log::Warning("[Inhouse SDK] Download Data Error !!! [TRY CATCH]: {}", e.what());
        }
    };
    const std::string link = InhouseConstant::PLIST_LINK();
    if (link.empty()) {
        // An installation without a remote file: a failed download, answered
        // at the next frame as a transfer would be.
        CallbackHelper::CallBlock(this, 0, [done] { done(false, {}, "PLIST_LINK is not set"); });
        return;
    }
    Engine::Get().http().GetText(link, kDownloadTimeout, std::move(done));
}

void InhouseSDK::OnApplicationPause(bool paused) {
    if (!paused) return;
    const double now = Engine::Get().time().unscaledTime();
    const double elapsed = now - LastUpdateTime;
    if (elapsed >= kBackgroundRefreshSeconds) {
        log::Info("[Inhouse SDK][Background] Re-download plist file");
        // The time is taken when the download starts, not when it succeeds; a failed one is left
        // to its own retry timer.
        LastUpdateTime = now;
        DownloadPlistFile();
    } else {
        log::Info("[Inhouse SDK] Not enough delay, do update later: {} - {}", elapsed, kBackgroundRefreshSeconds);
    }
}

// --- videos ---

bool InhouseSDK::IsThereAnyVideoAdLocal() const {
    // InstanceIfExists keeps this check from creating an adapter, so it simply answers false while
    // none exists, as it can at the first call in Awake. A network switched off in the settings is
    // not asked, even if it has a video loaded.
    if (InhouseConstant::VEXA_REWARD_AD())
        if (AdVexaManager* vexa = AdVexaManager::InstanceIfExists())
            if (vexa->IsInitialized() && vexa->IsRewardAdLoaded()) return true;
    if (InhouseConstant::ADMOB_REWARD_AD())
        if (AdAdmobManager* admob = AdAdmobManager::InstanceIfExists())
            if (admob->IsRewardAdLoaded()) return true;
    return false;
}

// ADMOB is preferred and VEXA steps in when ADMOB is switched off, absent or has nothing loaded.
// The callback is handed on only in the branch that returns true; on false it is never called, so
// the caller must deal with that case itself.
bool InhouseSDK::ShowVideoAdFlow(VideoAdCallback callback) {
    if (InhouseConstant::ADMOB_REWARD_AD())
        if (AdAdmobManager* admob = AdAdmobManager::InstanceIfExists(); admob && admob->IsRewardAdLoaded()) {
            log::Info("[InhouseSDK] Show ADMOB video ad");
            admob->ShowRewardAd(std::move(callback));
            return true;
        }
    if (InhouseConstant::VEXA_REWARD_AD())
        if (AdVexaManager* vexa = AdVexaManager::InstanceIfExists();
            vexa && vexa->IsInitialized() && vexa->IsRewardAdLoaded()) {
            log::Info("[InhouseSDK] Show VEXA video ad");
            vexa->ShowRewardAd(std::move(callback));
            return true;
        }
    return false;
}

void InhouseSDK::RefreshVideoState() {
    if (!AdChecking) return;
    // Only a change is broadcast, not every second's check. The new value is stored before
    // listeners are called, and while AdChecking is false the last value stays.
    const bool old = _videoAdState;
    _videoAdState = IsThereAnyVideoAdLocal();
    if (old != _videoAdState) BoardcastDelegates(InhouseSDKEvent::AwardAd, nullptr);
}

// --- listeners ---

void InhouseSDK::AddDelegate(InhouseSDKListener* obs) {
    // The FirstAdd call gives a new listener the chance to take up the current state; without it,
    // an element would keep its old visibility until the next change.
    Delegates.Add(obs, [](InhouseSDKListener& l) { l.OnInhouseSDKChanged(InhouseSDKEvent::FirstAdd, nullptr); });
}

void InhouseSDK::RemoveDelegate(InhouseSDKListener* obs) { Delegates.Remove(obs); }

void InhouseSDK::BoardcastDelegates(InhouseSDKEvent evt, const void* value) {
    Delegates.Broadcast([evt, value](InhouseSDKListener& l) { l.OnInhouseSDKChanged(evt, value); });
}

// --- AwardAdObject ---

void AwardAdObject::Start() {
    _sharedSDKSingleton = InhouseSDK::Instance();
    if (InhouseSDK* sdk = _sharedSDKSingleton.Get()) sdk->AddDelegate(this);
}

void AwardAdObject::OnDestroy() {
    // Takes this object off the list so that no broadcast reaches it after its end. Going through
    // the stored Ref, rather than Instance, means nothing is done when the SDK went first.
    if (InhouseSDK* sdk = _sharedSDKSingleton.Get()) sdk->RemoveDelegate(this);
}

void AwardAdObject::OnInhouseSDKChanged(InhouseSDKEvent evt, const void*) {
    // FirstAdd is treated like AwardAd, so the element is set right on joining and again at each
    // change.
    if (evt != InhouseSDKEvent::AwardAd && evt != InhouseSDKEvent::FirstAdd) return;
    InhouseSDK* sdk = _sharedSDKSingleton.Get();
    if (!sdk) return;
    // Without a Target the component switches its own object. The two types are exact opposites:
    // with a video ready, ShowOnLoaded activates the element and HideOnLoaded deactivates it.
    GameObject* element = Target ? Target : gameObject();
    if (Type == AwardAdObjectType::ShowOnLoaded)
        element->SetActive(sdk->IsThereAnyVideoAd());
    else if (Type == AwardAdObjectType::HideOnLoaded)
        element->SetActive(!sdk->IsThereAnyVideoAd());
}

}  // namespace kf
