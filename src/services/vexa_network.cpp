/*
 * Plays the part of an ad network on timers: initialising and loading end after a set time, with
 * outcomes decided by settings, connection and chance. VexaAds is a thin shell over a shared Core
 * that holds the state. Initialize must reach Ready before Load is accepted, and Load must put a
 * placement into the loaded set before Show can spend it. Delayed steps run through After and
 * listener answers through Deliver; the functions they run hold Core weakly, so destroying VexaAds
 * silences them.
 */
#include "services/vexa_network.h"

#include <algorithm>
#include <cctype>
#include <random>
#include <set>

#include "engine/engine.h"
#include "engine/log.h"
#include "services/rewarded_video_overlay.h"

namespace kf::vexa {

const char* ToString(VexaAdsInitializationError error) {
    switch (error) {
        case VexaAdsInitializationError::UNKNOWN: return "UNKNOWN";
        case VexaAdsInitializationError::INTERNAL_ERROR: return "INTERNAL_ERROR";
        case VexaAdsInitializationError::INVALID_ARGUMENT: return "INVALID_ARGUMENT";
        case VexaAdsInitializationError::AD_BLOCKER_DETECTED: return "AD_BLOCKER_DETECTED";
    }
    // Covers a value outside the enumerators. With no default case in the switch, a compiler can
    // still warn when a new enumerator is left out.
    return "UNKNOWN";
}

const char* ToString(VexaAdsLoadError error) {
    switch (error) {
        case VexaAdsLoadError::UNKNOWN: return "UNKNOWN";
        case VexaAdsLoadError::INITIALIZE_FAILED: return "INITIALIZE_FAILED";
        case VexaAdsLoadError::INTERNAL_ERROR: return "INTERNAL_ERROR";
        case VexaAdsLoadError::INVALID_ARGUMENT: return "INVALID_ARGUMENT";
        case VexaAdsLoadError::NO_FILL: return "NO_FILL";
        case VexaAdsLoadError::TIMEOUT: return "TIMEOUT";
    }
    return "UNKNOWN";
}

const char* ToString(VexaAdsShowError error) {
    switch (error) {
        case VexaAdsShowError::UNKNOWN: return "UNKNOWN";
        case VexaAdsShowError::NOT_INITIALIZED: return "NOT_INITIALIZED";
        case VexaAdsShowError::NOT_READY: return "NOT_READY";
        case VexaAdsShowError::VIDEO_PLAYER_ERROR: return "VIDEO_PLAYER_ERROR";
        case VexaAdsShowError::INVALID_ARGUMENT: return "INVALID_ARGUMENT";
        case VexaAdsShowError::NO_CONNECTION: return "NO_CONNECTION";
        case VexaAdsShowError::ALREADY_SHOWING: return "ALREADY_SHOWING";
        case VexaAdsShowError::INTERNAL_ERROR: return "INTERNAL_ERROR";
    }
    return "UNKNOWN";
}

const char* ToString(VexaAdsShowCompletionState state) {
    switch (state) {
        case VexaAdsShowCompletionState::SKIPPED: return "SKIPPED";
        case VexaAdsShowCompletionState::COMPLETED: return "COMPLETED";
        case VexaAdsShowCompletionState::UNKNOWN: return "UNKNOWN";
    }
    return "UNKNOWN";
}

namespace {

// Moves from NotStarted to Initializing and then to Ready or Failed, and never back.
enum class InitState { NotStarted, Initializing, Ready, Failed };

// Turns "a, b,,c" into a, b and c. Spaces are removed inside an item too, empty items are dropped
// and duplicates merge in the set.
std::set<std::string> SplitList(const std::string& text) {
    std::set<std::string> out;
    size_t at = 0;
    // A missing comma is read as the end of the text, which puts `at` one past the size and ends
    // the loop. An empty text therefore takes one round and gives an empty set.
    while (at <= text.size()) {
        size_t comma = std::min(text.find(',', at), text.size());
        std::string item = text.substr(at, comma - at);
        std::erase_if(item, [](unsigned char c) { return std::isspace(c); });
        if (!item.empty()) out.insert(item);
        at = comma + 1;
    }
    return out;
}

// The characters go through unsigned char because isdigit is undefined for negative values.
bool ValidGameId(const std::string& id) {
    return id.size() == 7 && std::all_of(id.begin(), id.end(), [](unsigned char c) { return std::isdigit(c); });
}

}  // namespace

// State shared between VexaAds, which owns it, and pending callbacks, which hold weak pointers. It
// has to be created as a shared_ptr, or weak_from_this in Deliver would yield nothing to lock.
struct VexaAds::Core : std::enable_shared_from_this<Core> {
    explicit Core(Engine& e) : engine(e), random(std::random_device{}()) {}

    Engine& engine;
    InitState init = InitState::NotStarted;
    std::string gameId;
    bool testMode = false;
    std::set<std::string> loaded;   // placements holding an ad
    std::set<std::string> loading;  // placements with a load under way
    std::mt19937 random;

    Settings& settings() { return engine.settings(); }
    // A negative setting counts as 0, which After takes as no interval at all.
    float Seconds(const char* key, double fallback) {
        return std::max(0.f, static_cast<float>(settings().Number(key, fallback)));
    }
    // Rates of 1 and above or 0 and below are decided without drawing, so these ends are certain.
    // In between, a rate of 0.25 succeeds when the draw from 0 up to 1 falls below 0.25.
    bool Roll(const char* key, double fallback) {
        double rate = settings().Number(key, fallback);
        if (rate >= 1) return true;
        if (rate <= 0) return false;
        return std::uniform_real_distribution<double>(0, 1)(random) < rate;
    }
    bool Offline() const {
        return engine.platform().InternetReachability() == NetworkReachability::NotReachable;
    }
    // The sequences are tagged with this Core's address, which is how the destructor finds them
    // all.
    void After(float seconds, std::function<void()> fn) {
        Sequence& s = engine.tweens().NewSequence().SetId(TweenTag(this)).SetRealTime();
        if (seconds > 0) s.AppendInterval(seconds);
        s.AppendCallback(std::move(fn));
    }
    // Listener callbacks come on the main thread at the next frame, and
    // never once the network is gone.
    void Deliver(std::function<void()> callback) {
        engine.mainThread().Post([weak = weak_from_this(), callback = std::move(callback)] {
            if (weak.lock()) callback();
        });
    }
    // An empty text means the placement is accepted; callers test for that, so a refusal must
    // always carry a message.
    std::string PlacementError(const std::string& placementId) {
        std::set<std::string> placements = SplitList(settings().String(
            kPlacementsKey, "Rewarded_Android,Rewarded_iOS,Interstitial_Android,Interstitial_iOS"));
        if (placements.count(placementId)) return {};
        return "Placement \"" + placementId + "\" does not exist for game " + gameId;
    }
};

VexaAds::VexaAds(Engine& engine) : core_(std::make_shared<Core>(engine)) {}

// Cancels initialisations and loads still waiting. The Engine is held by reference, so it must
// outlive this object.
VexaAds::~VexaAds() { core_->engine.tweens().Kill(TweenTag(core_.get())); }

void VexaAds::Initialize(const std::string& gameId, bool testMode, IVexaAdsInitializationListener* listener) {
    Core& core = *core_;
    // Failed also counts as started, so a failed initialisation is final for this object.
    if (core.init != InitState::NotStarted) {
        log::Warning("[Vexa network] Initialize called again; ignored");
        return;
    }
    // Set before the delay, so that a second call during the wait is refused as well.
    core.init = InitState::Initializing;
    core.gameId = gameId;
    core.testMode = testMode;
    core.After(core.Seconds(kInitSecondsKey, 1), [weak = std::weak_ptr<Core>(core_), listener] {
        auto network = weak.lock();
        if (!network) return;
        std::string message;
        auto error = VexaAdsInitializationError::UNKNOWN;
        // The checks run in order and the first failure wins. An empty message marks success
        // below, so each failing branch must set one.
        if (!ValidGameId(network->gameId)) {
            error = VexaAdsInitializationError::INVALID_ARGUMENT;
            message = "Game id \"" + network->gameId + "\" is not a valid game id";
        } else if (network->Offline()) {
            error = VexaAdsInitializationError::INTERNAL_ERROR;
            message = "No connection to the ad server";
        } else if (network->settings().Bool(kInitFailsKey, false)) {
            error = VexaAdsInitializationError::INTERNAL_ERROR;
            message = "The ad server refused the game's configuration";
        }
        // The state changes before the answer is posted, so a listener can call Load from within
        // OnInitializationComplete.
        network->init = message.empty() ? InitState::Ready : InitState::Failed;
        if (!listener) return;
        if (message.empty())
            network->Deliver([listener] { listener->OnInitializationComplete(); });
        else
            network->Deliver([listener, error, message] { listener->OnInitializationFailed(error, message); });
    });
}

bool VexaAds::IsInitialized() const { return core_->init == InitState::Ready; }

bool VexaAds::IsReady(const std::string& placementId) const { return core_->loaded.count(placementId) > 0; }

void VexaAds::Load(const std::string& placementId, IVexaAdsLoadListener* listener) {
    Core& core = *core_;
    // Early refusals are posted too, so the listener is never called from inside Load. The posted
    // function copies what it needs, because the references captured here end with this call.
    auto fail = [&](VexaAdsLoadError error, std::string message) {
        if (listener)
            core.Deliver([listener, placementId, error, message] {
                listener->OnVexaAdsFailedToLoad(placementId, error, message);
            });
    };
    if (core.init != InitState::Ready) return fail(VexaAdsLoadError::INITIALIZE_FAILED, "Vexa Ads is not initialized");
    if (std::string why = core.PlacementError(placementId); !why.empty())
        return fail(VexaAdsLoadError::INVALID_ARGUMENT, why);
    // No second timer starts, and the answer goes to the listener of the first call.
    if (core.loading.count(placementId)) return;  // answered when that load ends
    // An ad already held is given up when a new load starts: IsReady turns false at once, and
    // stays so if the load finds no ad.
    core.loaded.erase(placementId);
    core.loading.insert(placementId);
    core.After(core.Seconds(kLoadSecondsKey, 2), [weak = std::weak_ptr<Core>(core_), placementId, listener] {
        auto network = weak.lock();
        if (!network) return;
        // Cleared whatever the outcome and before the listener hears of it; otherwise a retry from
        // the callback would be taken for a load under way.
        network->loading.erase(placementId);
        std::string message;
        auto error = VexaAdsLoadError::UNKNOWN;
        if (network->Offline()) {
            error = VexaAdsLoadError::INTERNAL_ERROR;
            message = "No connection to the ad server";
        } else if (!network->Roll(kFillRateKey, 1)) {
            error = VexaAdsLoadError::NO_FILL;
            message = "No fill for placement " + placementId;
        }
        if (message.empty()) network->loaded.insert(placementId);
        if (!listener) return;
        if (message.empty())
            network->Deliver([listener, placementId] { listener->OnVexaAdsAdLoaded(placementId); });
        else
            network->Deliver([listener, placementId, error, message] {
                listener->OnVexaAdsFailedToLoad(placementId, error, message);
            });
    });
}

// The checks up to ALREADY_SHOWING leave the loaded ad in place, so the same placement can be
// shown later without a new load. Failures after that point cost the ad.
void VexaAds::Show(const std::string& placementId, IVexaAdsShowListener* listener) {
    Core& core = *core_;
    auto fail = [&](VexaAdsShowError error, std::string message) {
        if (listener)
            core.Deliver([listener, placementId, error, message] {
                listener->OnVexaAdsShowFailure(placementId, error, message);
            });
    };
    if (core.init != InitState::Ready) return fail(VexaAdsShowError::NOT_INITIALIZED, "Vexa Ads is not initialized");
    if (std::string why = core.PlacementError(placementId); !why.empty())
        return fail(VexaAdsShowError::INVALID_ARGUMENT, why);
    if (!core.loaded.count(placementId))
        return fail(VexaAdsShowError::NOT_READY, "Placement " + placementId + " is not ready");
    if (RewardedVideoOverlay::IsShowing())
        return fail(VexaAdsShowError::ALREADY_SHOWING, "Another ad is on screen");
    // The ad is spent whether it plays or not.
    core.loaded.erase(placementId);
    if (core.Offline()) return fail(VexaAdsShowError::NO_CONNECTION, "No connection to the ad server");
    if (core.Roll(kShowFailRateKey, 0))
        return fail(VexaAdsShowError::VIDEO_PLAYER_ERROR, "The video could not be played");

    RewardedVideoOverlay::Spec spec;
    spec.network = "second";
    spec.seconds = core.Seconds(kVideoSecondsKey, 15);
    spec.accent = Color::Rgba8(0x22, 0x8B, 0xE6);
    spec.testAd = core.testMode;
    std::weak_ptr<Core> weak = core_;
    RewardedVideoOverlay::Events events;
    // The overlay's events hold Core only weakly, so a video still on screen does not keep the
    // network alive, and its later events are dropped.
    auto tell = [weak](std::function<void()> callback) {
        if (auto network = weak.lock()) network->Deliver(std::move(callback));
    };
    // Without a listener the events stay unset, but the overlay is shown all the same.
    if (listener) {
        events.started = [tell, listener, placementId] { tell([=] { listener->OnVexaAdsShowStart(placementId); }); };
        events.clicked = [tell, listener, placementId] { tell([=] { listener->OnVexaAdsShowClick(placementId); }); };
        // The overlay reports only whether the video was completed, so UNKNOWN is never passed on
        // from here.
        events.closed = [tell, listener, placementId](bool completed) {
            auto state = completed ? VexaAdsShowCompletionState::COMPLETED : VexaAdsShowCompletionState::SKIPPED;
            tell([=] { listener->OnVexaAdsShowComplete(placementId, state); });
        };
    }
    RewardedVideoOverlay::Show(std::move(spec), std::move(events));
}

}  // namespace kf::vexa
