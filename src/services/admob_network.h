// The first ad network, the one AdAdmobManager talks to: our own rewarded
// video network with the shape of a mobile ad SDK. Initialisation completes
// asynchronously and is reported once; an ad object per ad unit loads (which
// takes time and can fail), reports its state, and shows as a full-screen
// video (RewardedVideoOverlay). Every event of the network is delivered on
// the network's own thread (AdEventThread); ExecuteInUpdate is its way back
// to the main thread, at the next frame.
//
// Timings run on the engine's real clock. Installation settings (read at
// each operation, so a test can change them as it goes):
//   ADMOB_NET_INIT_SECONDS   initialisation time                     0.5
//   ADMOB_NET_INIT_FAILS     the network fails to start: every load
//                            then fails                               false
//   ADMOB_NET_LOAD_SECONDS   time a load takes                        2
//   ADMOB_NET_FILL_RATE      share of loads that get an ad (0..1)     1
//   ADMOB_NET_VIDEO_SECONDS  length of a video                        15
// An ad unit id has the form "kf-app-pub-<16 digits>/<10 digits>"; any
// other fails to load. A device listed among the request configuration's
// test devices gets test ads (labelled so); a device without a phone's
// identity (a headless run) is the "SIMULATOR".
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kf {

class Engine;
class MainThreadQueue;

namespace admob {

inline constexpr const char* kInitSecondsKey = "ADMOB_NET_INIT_SECONDS";
inline constexpr const char* kInitFailsKey = "ADMOB_NET_INIT_FAILS";
inline constexpr const char* kLoadSecondsKey = "ADMOB_NET_LOAD_SECONDS";
inline constexpr const char* kFillRateKey = "ADMOB_NET_FILL_RATE";
inline constexpr const char* kVideoSecondsKey = "ADMOB_NET_VIDEO_SECONDS";

struct AdRequest {
    std::vector<std::string> Keywords;
    std::map<std::string, std::string> Extras;

    class Builder;
};

class AdRequest::Builder {
public:
    Builder& AddKeyword(std::string keyword) {
        request_.Keywords.push_back(std::move(keyword));
        return *this;
    }
    Builder& AddExtra(std::string key, std::string value) {
        request_.Extras[std::move(key)] = std::move(value);
        return *this;
    }
    AdRequest Build() const { return request_; }

private:
    AdRequest request_;
};

enum class ChildDirectedTreatment { Unspecified = -1, False = 0, True = 1 };

struct RequestConfiguration {
    std::vector<std::string> TestDeviceIds;
    ChildDirectedTreatment TagForChildDirectedTreatment = ChildDirectedTreatment::Unspecified;
};

struct InitializationStatus {
    bool ready = false;
    std::string description;
};

struct AdValue {
    int64_t ValueMicros = 0;
    std::string CurrencyCode;
};

struct Reward {
    std::string Type;
    double Amount = 0;
};

class MobileAds;

// One rewarded ad of one ad unit. Handlers are set before LoadAd, on the
// main thread, and called on the network's thread; an ad shows once.
class RewardedAd : public std::enable_shared_from_this<RewardedAd> {
public:
    std::function<void()> OnAdLoaded;
    std::function<void(const std::string& message)> OnAdFailedToLoad;
    std::function<void()> OnAdOpening;
    std::function<void()> OnAdClosed;
    std::function<void()> OnAdDidRecordImpression;
    std::function<void(const AdValue&)> OnPaidEvent;
    std::function<void(const Reward&)> OnUserEarnedReward;

    const std::string& AdUnitId() const { return adUnitId_; }
    // The request of the last load.
    const AdRequest& Request() const { return request_; }
    // Any thread.
    bool IsLoaded() const { return state_.load() == State::Loaded; }
    // Main thread. A load while one runs, or of a shown or destroyed ad, is
    // ignored.
    void LoadAd(const AdRequest& request);
    // Main thread; only a loaded ad shows.
    void Show();
    // No event comes after this.
    void Destroy();

    enum class State { Fresh, Loading, Loaded, Failed, Showing, Shown, Destroyed };
    State CurrentState() const { return state_.load(); }

private:
    friend class MobileAds;
    struct Core;
    RewardedAd(std::weak_ptr<Core> network, std::string adUnitId);
    void Raise(std::function<void()> event);
    void FinishLoad();

    std::weak_ptr<Core> network_;
    std::string adUnitId_;
    AdRequest request_;
    std::atomic<State> state_{State::Fresh};
    float savedTimeScale_ = 1;
};

// The network: one per engine, owned by its adapter.
class MobileAds {
public:
    explicit MobileAds(Engine& engine);
    // Stops the network's timers and joins its thread.
    ~MobileAds();
    MobileAds(const MobileAds&) = delete;
    MobileAds& operator=(const MobileAds&) = delete;

    // Completion is reported once, on the network's thread.
    void Initialize(std::function<void(const InitializationStatus&)> done);
    bool Initialized() const;
    void SetRequestConfiguration(RequestConfiguration configuration);
    const RequestConfiguration& GetRequestConfiguration() const;
    // While one of its ads covers the screen the game's clock stands still.
    void SetiOSAppPauseOnBackground(bool pause);

    std::shared_ptr<RewardedAd> CreateRewardedAd(std::string adUnitId);

    // Runs `action` on the main thread at the next frame; any thread.
    void ExecuteInUpdate(std::function<void()> action);
    // The same as a callable that handlers on the network's thread may keep:
    // it posts to the engine's queue, which outlives the network.
    using Executor = std::function<void(std::function<void()>)>;
    Executor MainThreadExecutor() const;

    // This device's id as the test-device list names it.
    std::string DeviceId() const;
    static bool ValidAdUnitId(const std::string& id);

private:
    std::shared_ptr<RewardedAd::Core> core_;
};

}  // namespace admob
}  // namespace kf
