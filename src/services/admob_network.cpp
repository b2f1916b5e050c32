/*
 * Simulates an ad network inside the engine: timers stand in for its start and its loads, settings
 * decide timing and failures, and an overlay plays the video. MobileAds owns the shared Core,
 * while ads and timers keep weak pointers to it and do nothing once it is gone. An ad goes from
 * Fresh through Loading to Loaded, then Showing and Shown, with Failed and Destroyed as side
 * exits. A finished load or a close changes the state first and then raises its handler on Core's
 * event thread, holding up the raising thread until the handler has run or the wait runs out.
 */
#include "services/admob_network.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <mutex>
#include <random>

#include "engine/engine.h"
#include "engine/log.h"
#include "flow/callback_helper.h"
#include "services/ad_event_thread.h"
#include "services/rewarded_video_overlay.h"

namespace kf::admob {

namespace {

// Moves forward only: once Ready or Failed, Initialize never starts again.
enum class InitState { NotStarted, Initializing, Ready, Failed };

// "9B30FF" as a colour; the default accent for anything else.
Color ColourOf(const std::string& hex, Color fallback) {
    if (hex.size() != 6 || !std::all_of(hex.begin(), hex.end(), [](unsigned char c) { return std::isxdigit(c); }))
        return fallback;
    // The check above leaves exactly six hex digits, so stoul cannot throw. "9B30FF" gives 155, 48
    // and 255, the casts dropping the higher bits.
    unsigned long v = std::stoul(hex, nullptr, 16);
    return Color::Rgba8(uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v));
}

bool AllDigits(std::string_view s, size_t n) {
    return s.size() == n && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

}  // namespace

// Shared by the network and its ads. Only MobileAds holds it for long, so ending the network also
// ends the event thread, whose destructor runs what is queued and joins.
struct RewardedAd::Core {
    explicit Core(Engine& e) : engine(e), events("admob-events"), random(std::random_device{}()) {}

    Engine& engine;
    AdEventThread events;
    std::atomic<InitState> init{InitState::NotStarted};
    std::vector<std::function<void(const InitializationStatus&)>> waiting;  // main thread
    RequestConfiguration configuration;
    bool pauseWhileShowing = false;
    std::mt19937 random;

    Settings& settings() { return engine.settings(); }
    float Seconds(const char* key, double fallback) {
        return std::max(0.f, static_cast<float>(settings().Number(key, fallback)));
    }
    // A timer of the network on the real clock, stopped with the network.
    void After(float seconds, std::function<void()> fn) {
        // Tagged with Core's address so that ~MobileAds can cancel it, and on real time because a
        // showing ad may set the time scale to 0.
        Sequence& s = engine.tweens().NewSequence().SetId(TweenTag(this)).SetRealTime();
        if (seconds > 0) s.AppendInterval(seconds);
        s.AppendCallback(std::move(fn));
    }
    // Hashes the machine id, or a fixed word when the file gives none. The upper-case result must
    // equal a TestDeviceIds entry exactly to mark a video as a test ad.
    std::string DeviceId() const {
        if (dynamic_cast<HeadlessBackend*>(&engine.backend())) return "SIMULATOR";
        std::string identity;
        std::ifstream("/etc/machine-id") >> identity;
        std::string digest = SDKUtils::Md5(identity.empty() ? std::string("keyfall") : identity).value_or("");
        std::transform(digest.begin(), digest.end(), digest.begin(), [](unsigned char c) { return std::toupper(c); });
        return digest;
    }
    // A rate of 0.25 fills about one load in four; 1 or more always fills, 0 or less never.
    bool Fills() {
        double rate = settings().Number(kFillRateKey, 1);
        if (rate >= 1) return true;
        if (rate <= 0) return false;
        return std::uniform_real_distribution<double>(0, 1)(random) < rate;
    }
};

// --- the ad ---

RewardedAd::RewardedAd(std::weak_ptr<Core> network, std::string adUnitId)
    : network_(std::move(network)), adUnitId_(std::move(adUnitId)) {}

void RewardedAd::Raise(std::function<void()> event) {
    auto core = network_.lock();
    if (!core || !event) return;
    // The ad is looked up again on the event thread, so an event queued before Destroy or before
    // the ad's release is dropped instead of run.
    core->events.Raise([self = weak_from_this(), event = std::move(event)] {
        auto ad = self.lock();
        if (ad && ad->state_.load() != State::Destroyed) event();
    });
}

void RewardedAd::LoadAd(const AdRequest& request) {
    auto core = network_.lock();
    State state = state_.load();
    // Only a Fresh or Failed ad loads; a shown one needs a new ad object.
    if (!core || (state != State::Fresh && state != State::Failed)) return;
    request_ = request;
    state_ = State::Loading;
    core->After(core->Seconds(kLoadSecondsKey, 2), [self = weak_from_this()] {
        if (auto ad = self.lock()) ad->FinishLoad();
    });
}

void RewardedAd::FinishLoad() {
    auto core = network_.lock();
    // Destroy may have come during the wait, and the state is then no longer Loading. Below, the
    // first failing check gives the message, so an offline device with a bad id reports the
    // network error.
    if (!core || state_.load() != State::Loading) return;
    std::string error;
    if (core->init.load() == InitState::Failed)
        error = "Internal error: the network failed to initialise.";
    else if (core->engine.platform().InternetReachability() == NetworkReachability::NotReachable)
        error = "Network error: the device is offline.";
    else if (!MobileAds::ValidAdUnitId(adUnitId_))
        error = "Invalid ad unit id: \"" + adUnitId_ + "\".";
    else if (!core->Fills())
        error = "No fill.";
    if (!error.empty()) {
        state_ = State::Failed;
        if (auto handler = OnAdFailedToLoad) Raise([handler, error] { handler(error); });
        return;
    }
    state_ = State::Loaded;
    Raise(OnAdLoaded);
}

void RewardedAd::Show() {
    auto core = network_.lock();
    if (!core || state_.load() != State::Loaded) return;
    if (RewardedVideoOverlay::IsShowing()) {
        log::Warning("[Admob network] Another ad is on screen; this one waits");
        return;
    }
    const auto& devices = core->configuration.TestDeviceIds;
    RewardedVideoOverlay::Spec spec;
    spec.network = "first";
    spec.seconds = core->Seconds(kVideoSecondsKey, 15);
    auto colour = request_.Extras.find("color_bg");
    if (colour != request_.Extras.end()) spec.accent = ColourOf(colour->second, spec.accent);
    spec.testAd = std::find(devices.begin(), devices.end(), core->DeviceId()) != devices.end();

    std::weak_ptr<RewardedAd> self = weak_from_this();
    RewardedVideoOverlay::Events events;
    // These copies serve this showing even if the members change later; after Destroy, the state
    // check in Raise silences them.
    auto opening = OnAdOpening, impression = OnAdDidRecordImpression;
    auto paid = OnPaidEvent;
    auto earned = OnUserEarnedReward;
    auto closed = OnAdClosed;
    events.started = [self, opening, impression, paid] {
        auto ad = self.lock();
        if (!ad) return;
        ad->Raise(opening);
        ad->Raise(impression);
        // Checked here because the wrapping lambda is never empty, so Raise could not tell that no
        // handler is set.
        if (paid) ad->Raise([paid] { paid(AdValue{12000, "USD"}); });
    };
    events.rewarded = [self, earned] {
        auto ad = self.lock();
        if (ad && earned) ad->Raise([earned] { earned(Reward{"Reward", 1}); });
    };
    events.closed = [self, closed](bool) {
        auto ad = self.lock();
        if (!ad) return;
        auto network = ad->network_.lock();
        // Restored only if still 0: a scale set by other code during the video is kept.
        if (network && network->pauseWhileShowing && network->engine.time().timeScale() == 0)
            network->engine.time().SetTimeScale(ad->savedTimeScale_);
        if (ad->state_.load() == State::Showing) ad->state_ = State::Shown;
        ad->Raise(closed);
    };
    // If the overlay refuses, the ad stays Loaded and the clock keeps running.
    if (!RewardedVideoOverlay::Show(std::move(spec), std::move(events))) return;
    state_ = State::Showing;
    if (core->pauseWhileShowing) {
        savedTimeScale_ = core->engine.time().timeScale();
        core->engine.time().SetTimeScale(0);
    }
}

void RewardedAd::Destroy() {
    state_ = State::Destroyed;
    OnAdLoaded = nullptr;
    OnAdFailedToLoad = nullptr;
    OnAdOpening = nullptr;
    OnAdClosed = nullptr;
    OnAdDidRecordImpression = nullptr;
    OnPaidEvent = nullptr;
    OnUserEarnedReward = nullptr;
}

// --- the network ---

MobileAds::MobileAds(Engine& engine) : core_(std::make_shared<RewardedAd::Core>(engine)) {}

MobileAds::~MobileAds() {
    if (!core_) return;
    core_->engine.tweens().Kill(TweenTag(core_.get()));
}

// Three calls before completion start one timer and all three handlers are told; a call after
// completion is answered at once with the known result.
void MobileAds::Initialize(std::function<void(const InitializationStatus&)> done) {
    auto& core = *core_;
    InitState state = core.init.load();
    if (state == InitState::Ready || state == InitState::Failed) {
        InitializationStatus status{state == InitState::Ready, state == InitState::Ready ? "Ready" : "Failed"};
        if (done) core.events.Raise([done, status] { done(status); });
        return;
    }
    if (done) core.waiting.push_back(std::move(done));
    if (state == InitState::Initializing) return;
    core.init = InitState::Initializing;
    std::weak_ptr<RewardedAd::Core> weak = core_;
    core.After(core.Seconds(kInitSecondsKey, 0.5), [weak] {
        auto network = weak.lock();
        if (!network) return;
        bool fails = network->settings().Bool(kInitFailsKey, false);
        // Set before the handlers run, so a load they trigger sees the final state.
        network->init = fails ? InitState::Failed : InitState::Ready;
        InitializationStatus status{!fails, fails ? "The network's services did not start" : "Ready"};
        auto waiting = std::move(network->waiting);
        network->waiting.clear();
        // Completion is reported even when the network failed to start, as
        // such SDKs do; its loads then fail.
        for (auto& handler : waiting) network->events.Raise([handler, status] { handler(status); });
    });
}

// False after a failed start, although the completion handlers were called.
bool MobileAds::Initialized() const { return core_->init.load() == InitState::Ready; }

void MobileAds::SetRequestConfiguration(RequestConfiguration configuration) {
    core_->configuration = std::move(configuration);
}

const RequestConfiguration& MobileAds::GetRequestConfiguration() const { return core_->configuration; }

// The flag makes Show stop the game clock while a video is on screen.
void MobileAds::SetiOSAppPauseOnBackground(bool pause) { core_->pauseWhileShowing = pause; }

std::shared_ptr<RewardedAd> MobileAds::CreateRewardedAd(std::string adUnitId) {
    // Held by a shared_ptr from the start, which weak_from_this in the ad depends on.
    return std::shared_ptr<RewardedAd>(new RewardedAd(core_, std::move(adUnitId)));
}

void MobileAds::ExecuteInUpdate(std::function<void()> action) { core_->engine.mainThread().Post(std::move(action)); }

MobileAds::Executor MobileAds::MainThreadExecutor() const {
    // Captures the engine's queue, not Core, so a handler's copy does not keep the network alive;
    // the engine must outlive it.
    MainThreadQueue* queue = &core_->engine.mainThread();
    return [queue](std::function<void()> action) { queue->Post(std::move(action)); };
}

std::string MobileAds::DeviceId() const { return core_->DeviceId(); }

// Accepts the prefix, 16 digits, a slash and 10 digits, 38 characters in all; a second slash fails
// the digit check.
bool MobileAds::ValidAdUnitId(const std::string& id) {
    constexpr std::string_view kPrefix = "kf-app-pub-";
    if (id.compare(0, kPrefix.size(), kPrefix) != 0) return false;
    std::string_view rest = std::string_view(id).substr(kPrefix.size());
    size_t slash = rest.find('/');
    return slash != std::string_view::npos && AllDigits(rest.substr(0, slash), 16) &&
           AllDigits(rest.substr(slash + 1), 10);
}

}  // namespace kf::admob
