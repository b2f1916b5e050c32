// The game's one door to rewarded videos and to the remote configuration.
//
// Screens ask IsThereAnyVideoAd() (a flag refreshed once a second from the
// two adapters while AdChecking is set) and ShowVideoAdFlow(callback), which
// shows a video of the first network that has one, AdAdmobManager first:
//
//   if (!SDKUtils::HasNetwork() || !sdk->IsThereAnyVideoAd()) { notice "message_video_not_load"; return; }
//   sdk->ShowVideoAdFlow([tag = TweenTag(this)](VideoAdResult r) {
//       if (r == VideoAdResult::Finished) CallbackHelper::CallBlock(tag, 0, [] { GrantReward(); });
//   });
//
// The grant must not need the screen that asked: the player may close it
// while the video plays, and the reward is still owed.
//
// The callback comes at most once, on the main thread, after the video has
// closed: Finished when the reward was earned, else Skipped; never when the
// video failed to show. Listeners (AddDelegate) hear when the flag changes.
//
// The remote configuration (CurrentPlistFile) starts from its defaults, then
// the text cached under CACHED_PLIST_DATA if its data_version is the one
// this build accepts, then each accepted download of PLIST_LINK; a failed
// download is tried again PLIST_FILE_DELAY_AFTER_FAILED seconds later, and
// going to the background an hour or more after the last such refresh
// downloads it again.
#pragma once

#include <functional>
#include <string>

#include "engine/listener_list.h"
#include "flow/singleton.h"
#include "services/plist_file.h"
#include "services/video_ad_result.h"

namespace kf {

enum class InhouseSDKEvent : int32_t { AwardAd = 0, FirstAdd = 1 };

class InhouseSDKListener {
public:
    virtual ~InhouseSDKListener() = default;
    // `value` is always null.
    virtual void OnInhouseSDKChanged(InhouseSDKEvent evt, const void* value) = 0;
};

class InhouseSDK : public Singleton<InhouseSDK> {
public:
    // Where the last accepted remote file is kept, as its text, in the
    // preferences.
    static constexpr const char* CACHED_PLIST_DATA = "CACHED_PLIST_DATA_001";
    // Seconds in the background-refresh rule.
    static constexpr double kBackgroundRefreshSeconds = 3600;
    // Bound of one download of the remote file.
    static constexpr double kDownloadTimeout = 30;

    PlistFile CurrentPlistFile;
    // The engine's real clock (seconds) when the last refresh on going to
    // the background began; the object's creation at first.
    double LastUpdateTime = 0;
    // Whether the once-a-second refresh of the video flag runs: the board
    // clears it while it plays, the menus and result panels set it.
    bool AdChecking = true;

    void Init() {}
    // The flag, as of the last refresh.
    bool IsThereAnyVideoAd() const { return _videoAdState; }
    // The adapters, asked now.
    bool IsThereAnyVideoAdLocal() const;
    // True when a video is being shown; false (and no callback ever) when
    // neither network has one.
    bool ShowVideoAdFlow(VideoAdCallback callback);

    void AddDelegate(InhouseSDKListener* obs);
    void RemoveDelegate(InhouseSDKListener* obs);
    void BoardcastDelegates(InhouseSDKEvent evt, const void* value);
    // A hook for opening a social-network page; nothing yet.
    void IOpenFanpageID(const std::string& ID) {}

    // Applies a configuration text (cached or downloaded).
    void HandlePlistData(const std::string& jsonText);
    // One download of the remote file, and its retries after a failure.
    void DownloadPlistFile();

    void Awake() override;
    void OnApplicationPause(bool paused) override;

private:
    void RefreshVideoState();

    bool _videoAdState = false;
    ListenerList<InhouseSDKListener> Delegates;
};

enum class AwardAdObjectType : int32_t { ShowOnLoaded = 0, HideOnLoaded = 1, Unknown = 2 };

// On a screen element that offers a video: shown only while a video is
// ready (ShowOnLoaded) or only while none is (HideOnLoaded). Put it on an
// object that stays active (the element's parent) with the element as
// Target, or on the element itself — then it still hears while hidden, as
// the ad layer calls its listeners whatever their state.
class AwardAdObject : public Component, public InhouseSDKListener {
public:
    AwardAdObjectType Type = AwardAdObjectType::Unknown;
    // The element shown or hidden; its own object when null.
    GameObject* Target = nullptr;

    void Start() override;
    void OnDestroy() override;
    void OnInhouseSDKChanged(InhouseSDKEvent evt, const void* value) override;

private:
    Ref<InhouseSDK> _sharedSDKSingleton;
};

}  // namespace kf
