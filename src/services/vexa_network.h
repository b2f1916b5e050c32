// The second ad network, the one AdVexaManager talks to: our own rewarded
// video network with the shape of a listener-based ad SDK. It starts with a
// game id, loads and shows by placement id, and answers through listener
// callbacks that it delivers on the main thread (at the frame after the
// fact). A video is the full-screen RewardedVideoOverlay.
//
// What it accepts: a game id of seven digits, and the placements of that
// game (VEXA_NET_PLACEMENTS); anything else fails with INVALID_ARGUMENT.
// Installation settings (read at each operation):
//   VEXA_NET_INIT_SECONDS    initialisation time                       1
//   VEXA_NET_INIT_FAILS      initialisation fails (INTERNAL_ERROR)     false
//   VEXA_NET_LOAD_SECONDS    time a load takes                         2
//   VEXA_NET_FILL_RATE       share of loads that get an ad (0..1)      1
//   VEXA_NET_SHOW_FAIL_RATE  share of shows that fail to play (0..1)   0
//   VEXA_NET_VIDEO_SECONDS   length of a video                         15
//   VEXA_NET_PLACEMENTS      the game's placements, comma separated
//                            "Rewarded_Android,Rewarded_iOS,Interstitial_Android,Interstitial_iOS"
// Timings run on the engine's real clock.
#pragma once

#include <memory>
#include <string>

namespace kf {

class Engine;

namespace vexa {

inline constexpr const char* kInitSecondsKey = "VEXA_NET_INIT_SECONDS";
inline constexpr const char* kInitFailsKey = "VEXA_NET_INIT_FAILS";
inline constexpr const char* kLoadSecondsKey = "VEXA_NET_LOAD_SECONDS";
inline constexpr const char* kFillRateKey = "VEXA_NET_FILL_RATE";
inline constexpr const char* kShowFailRateKey = "VEXA_NET_SHOW_FAIL_RATE";
inline constexpr const char* kVideoSecondsKey = "VEXA_NET_VIDEO_SECONDS";
inline constexpr const char* kPlacementsKey = "VEXA_NET_PLACEMENTS";

enum class VexaAdsInitializationError { UNKNOWN, INTERNAL_ERROR, INVALID_ARGUMENT, AD_BLOCKER_DETECTED };
enum class VexaAdsLoadError { UNKNOWN, INITIALIZE_FAILED, INTERNAL_ERROR, INVALID_ARGUMENT, NO_FILL, TIMEOUT };
enum class VexaAdsShowError {
    UNKNOWN,
    NOT_INITIALIZED,
    NOT_READY,
    VIDEO_PLAYER_ERROR,
    INVALID_ARGUMENT,
    NO_CONNECTION,
    ALREADY_SHOWING,
    INTERNAL_ERROR,
};
enum class VexaAdsShowCompletionState { SKIPPED, COMPLETED, UNKNOWN };

const char* ToString(VexaAdsInitializationError error);
const char* ToString(VexaAdsLoadError error);
const char* ToString(VexaAdsShowError error);
const char* ToString(VexaAdsShowCompletionState state);

class IVexaAdsInitializationListener {
public:
    virtual ~IVexaAdsInitializationListener() = default;
    virtual void OnInitializationComplete() = 0;
    virtual void OnInitializationFailed(VexaAdsInitializationError error, const std::string& message) = 0;
};

class IVexaAdsLoadListener {
public:
    virtual ~IVexaAdsLoadListener() = default;
    virtual void OnVexaAdsAdLoaded(const std::string& placementId) = 0;
    virtual void OnVexaAdsFailedToLoad(const std::string& placementId, VexaAdsLoadError error,
                                       const std::string& message) = 0;
};

class IVexaAdsShowListener {
public:
    virtual ~IVexaAdsShowListener() = default;
    virtual void OnVexaAdsShowFailure(const std::string& placementId, VexaAdsShowError error,
                                      const std::string& message) = 0;
    virtual void OnVexaAdsShowStart(const std::string& placementId) = 0;
    virtual void OnVexaAdsShowClick(const std::string& placementId) = 0;
    virtual void OnVexaAdsShowComplete(const std::string& placementId, VexaAdsShowCompletionState state) = 0;
};

// The network: one per engine, owned by its adapter. Listeners must outlive
// it (the adapter is all three); nothing is delivered once it is gone.
class VexaAds {
public:
    explicit VexaAds(Engine& engine);
    ~VexaAds();
    VexaAds(const VexaAds&) = delete;
    VexaAds& operator=(const VexaAds&) = delete;

    void Initialize(const std::string& gameId, bool testMode, IVexaAdsInitializationListener* listener);
    bool IsInitialized() const;
    bool IsReady(const std::string& placementId) const;
    void Load(const std::string& placementId, IVexaAdsLoadListener* listener);
    void Show(const std::string& placementId, IVexaAdsShowListener* listener);

private:
    struct Core;
    std::shared_ptr<Core> core_;
};

}  // namespace vexa
}  // namespace kf
