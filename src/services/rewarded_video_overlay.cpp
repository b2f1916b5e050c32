/*
 * Builds and runs the full-screen video. Show creates the root object, stores the spec, events and
 * songs, has Build lay out the tree with its looping timelines, and records the overlay as the
 * current one. Update then drives it: it adds real time to elapsed_, refreshes the countdown and
 * calls Complete once the length is reached. Close can end it before or after that point, and
 * OnDestroy clears the shared reference. started_, completed_ and closed_ are each set before
 * their event goes out, so a handler that calls back in finds the new state.
 */
#include "services/rewarded_video_overlay.h"

#include <algorithm>
#include <cmath>

#include "engine/engine.h"
#include "engine/icons.h"
#include "engine/log.h"
#include "engine/tween.h"

namespace kf {

namespace {

constexpr Color kInk = Color::White();
constexpr Color kInkSoft{1, 1, 1, 0.72f};
constexpr Color kNight = Color::Rgba8(0x12, 0x0A, 0x2A);
constexpr Color kTile = Color::Rgba8(0x10, 0x10, 0x18);
constexpr Color kGold = Color::Rgba8(0xFF, 0xC8, 0x3A);

// Timeline keys of the overlay's own animations.
constexpr int kTilesKey = 1, kSongsKey = 2, kPulseKey = 3, kCardKey = 4;

constexpr float kStageW = 400, kStageH = 540;
constexpr float kTileW = 92, kTileH = 150;
// The columns' tiles: each column falls at its own pace from its own phase,
// so the four never line up.
constexpr float kFall[4] = {1.9f, 1.6f, 2.2f, 1.75f};
// Seconds each column waits before its first fall.
constexpr float kPhase[4] = {0.0f, 0.7f, 0.35f, 1.2f};

// The one overlay, set by Show and reset by OnDestroy. Read it through Current, which also turns
// away an overlay already marked destroyed.
Ref<RewardedVideoOverlay> current;

// A static inside the function is built on first use, so a source can be registered whatever the
// order in which the program's globals are set up.
std::function<std::vector<std::string>()>& SongSource() {
    static std::function<std::vector<std::string>()> source;
    return source;
}

GameObject* Place(GameObject* parent, const char* name, Vec2 at, Vec2 size, Vec2 anchor = {0.5f, 0.5f}) {
    GameObject* o = parent->CreateChild(name);
    o->SetAnchors(anchor, anchor);
    o->SetAnchoredPosition(at);
    o->SetSizeDelta(size);
    return o;
}

// `hits` is false by default so that decoration takes no touches; the backdrop, the close button
// and the call to action ask for them.
Image* Fill(GameObject* o, Image::Shape shape, Color colour, float radius = 0, bool hits = false) {
    auto* image = o->AddComponent<Image>();
    image->shape = shape;
    image->color = colour;
    image->cornerRadius = radius;
    image->raycastTarget = hits;
    return image;
}

Label* Text(GameObject* o, const std::string& text, float size, Color colour, Label::Font font = Label::Font::Text) {
    auto* label = o->AddComponent<Label>();
    label->text = text;
    label->fontSize = size;
    label->color = colour;
    label->font = font;
    label->wrap = false;
    label->bestFit = true;
    return label;
}

// Linear blend, alpha included: t = 0 gives a, t = 1 gives b. t is not clamped.
Color Mix(Color a, Color b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

}  // namespace

RewardedVideoOverlay* RewardedVideoOverlay::Show(Spec spec, Events events) {
    if (IsShowing()) return nullptr;
    World& world = Engine::Get().world();
    GameObject* root = world.Create(kObjectName);
    root->SetAnchors({0, 0}, {1, 1});
    root->SetSizeDelta({0, 0});
    world.SetSortLayer(root, kSortLayer);
    // A scene change behind the video must not cut it short.
    world.DontDestroyOnLoad(root);
    auto* overlay = root->AddComponent<RewardedVideoOverlay>();
    overlay->spec_ = std::move(spec);
    // A negative length becomes 0, which Update takes as already watched.
    overlay->spec_.seconds = std::max(0.f, overlay->spec_.seconds);
    overlay->events_ = std::move(events);
    if (SongSource()) overlay->songs_ = SongSource()();
    // At most four titles take part in the rotation, however many the source returns.
    if (overlay->songs_.size() > 4) overlay->songs_.resize(4);
    overlay->Build();
    current = overlay;
    log::Info("[Rewarded video] A {} s video of the {} network", overlay->spec_.seconds, overlay->spec_.network);
    return overlay;
}

bool RewardedVideoOverlay::IsShowing() { return Current() != nullptr; }

RewardedVideoOverlay* RewardedVideoOverlay::Current() {
    RewardedVideoOverlay* live = current.Get();
    return live && !live->IsDestroyed() ? live : nullptr;
}

void RewardedVideoOverlay::SetAdvertisedSongs(std::function<std::vector<std::string>()> source) {
    SongSource() = std::move(source);
}

float RewardedVideoOverlay::Remaining() const { return std::max(0.f, spec_.seconds - elapsed_); }

void RewardedVideoOverlay::Build() {
    GameObject* root = gameObject();
    const float height = root->world().CanvasSize().y;

    // The backdrop also keeps every touch from the screens behind.
    GameObject* backdrop = root->CreateChild("Backdrop");
    backdrop->SetAnchors({0, 0}, {1, 1});
    backdrop->SetSizeDelta({0, 0});
    Image* back = Fill(backdrop, Image::Shape::Rect, spec_.accent, 0, true);
    back->gradient = true;
    back->gradientBottom = kNight;

    // The middle of the advertisement, shrunk on short screens (tablets).
    GameObject* content = Place(root, "Content", {0, 10}, {640, 860});
    // 280 units of the height are kept for the bars and 860 is the content's own height. A canvas
    // 1140 high or more gives scale 1, 900 gives about 0.72, and below 753 the scale stays at
    // 0.55.
    content->SetLocalScale(std::clamp((height - 280.f) / 860.f, 0.55f, 1.f));

    Text(Place(content, "Logo", {0, 385}, {600, 84}), "Keyfall", 70, kInk, Label::Font::Bold);

    GameObject* stage = Place(content, "Stage", {0, 60}, {kStageW, kStageH});
    Image* stageImage = Fill(stage, Image::Shape::RoundedRect, Color::White().WithAlpha(0.92f), 22);
    // The tiles start and end their fall outside the stage, so it has to clip them.
    stageImage->mask = true;
    for (int lane = 1; lane < 4; ++lane)
        Fill(Place(stage, "Lane", {-kStageW / 2 + kStageW / 4 * float(lane), 0}, {2, kStageH}), Image::Shape::Rect,
             Color::Rgba8(0, 0, 0, 40));
    const float hitY = -kStageH / 2 + 120;
    Fill(Place(stage, "HitLine", {0, hitY}, {kStageW, 4}), Image::Shape::Rect, spec_.accent.WithAlpha(0.8f));
    // Half a tile beyond each edge, 345 and -345, so a tile is wholly out of sight when it jumps
    // back to the top.
    const float top = kStageH / 2 + kTileH / 2, bottom = -kStageH / 2 - kTileH / 2;
    for (int column = 0; column < 4; ++column) {
        // Centres of four equal columns: x = -150, -50, 50 and 150 on a stage 400 wide.
        GameObject* tile = Place(stage, "Tile", {-kStageW / 2 + kStageW / 8 * float(2 * column + 1), top},
                                 {kTileW, kTileH});
        Image* image = Fill(tile, Image::Shape::RoundedRect, kTile, 10);
        image->gradient = true;
        image->gradientBottom = Mix(kTile, spec_.accent, 0.55f);
        const float fall = kFall[column];
        // The outer timeline runs once and only waits out the phase; the loop is a second timeline
        // started from its callback. With the wait inside the loop, the pause would come back on
        // every fall.
        Timeline(kTilesKey).SetRealTime().AppendInterval(kPhase[column]).AppendCallback([this, tile, top, bottom, fall] {
            Timeline(kTilesKey)
                .SetRealTime()
                .AppendCallback([tile, top] { tile->SetAnchoredPosition({tile->AnchoredPosition().x, top}); })
                .Append(tween::LocalMoveY(tile, bottom, fall).SetEase(Ease::Linear))
                .SetLoops(-1);
        });
    }

    Text(Place(content, "Tagline", {0, -250}, {600, 44}), "Tap the tiles. Play the song.", 30, kInk);
    GameObject* song = Place(content, "Song", {0, -330}, {600, 90});
    Text(Place(song, "SongIcon", {-110, 22}, {30, 30}), IconText("music"), 22, kInkSoft, Label::Font::Icons);
    Text(Place(song, "Playing", {10, 22}, {200, 30}), "Now in the game", 22, kInkSoft);
    SongTitle = Text(Place(song, "SongTitle", {0, -18}, {600, 46}), "", 34, kGold, Label::Font::Bold);
    song->SetActive(!songs_.empty());
    // Must follow the assignment of SongTitle, as ShowSong returns without doing anything while it
    // is null.
    if (!songs_.empty()) ShowSong(0);
    if (songs_.size() > 1) {
        Label* title = SongTitle;
        // The title changes while it is fully faded out, so the swap is not seen. One round takes
        // 2.4 + 0.3 + 0.3 = 3 seconds. A single song gets no timeline and simply stays.
        Timeline(kSongsKey)
            .SetRealTime()
            .AppendInterval(2.4f)
            .Append(tween::Fade(title, 0, 0.3f))
            .AppendCallback([this] { ShowSong(songIndex_ + 1); })
            .Append(tween::Fade(title, 1, 0.3f))
            .SetLoops(-1);
    }

    // The top bar: close, the ad's label, the countdown.
    GameObject* close = Place(root, "CloseButton", {60, -64}, {72, 72}, {0, 1});
    Fill(close, Image::Shape::Circle, Color::Black().WithAlpha(0.45f), 0, true);
    Text(Place(close, "Icon", {0, 0}, {72, 72}), IconText("close"), 34, kInk, Label::Font::Icons);
    CloseButton = close->AddComponent<Button>();
    CloseButton->AddListener([this] { Close(); });

    GameObject* badge = Place(root, "AdBadge", {170, -64}, {120, 40}, {0, 1});
    Fill(badge, Image::Shape::RoundedRect, Color::Black().WithAlpha(0.35f), 20);
    Text(Place(badge, "Text", {0, 0}, {164, 36}), spec_.testAd ? "Test ad" : "Ad", 22, kInkSoft);

    GameObject* countdown = Place(root, "Countdown", {-64, -64}, {80, 80}, {1, 1});
    Fill(countdown, Image::Shape::Circle, Color::Black().WithAlpha(0.45f));
    // A full disc of 80; the inner disc of 64 laid over it leaves a visible band 8 wide.
    CountdownRing = Fill(Place(countdown, "Ring", {0, 0}, {80, 80}), Image::Shape::Circle, kGold);
    CountdownRing->type = Image::Type::Filled;
    CountdownRing->fillMethod = Image::Fill::Radial360;
    Fill(Place(countdown, "Inner", {0, 0}, {64, 64}), Image::Shape::Circle, Mix(kNight, spec_.accent, 0.35f));
    CountdownText = Text(Place(countdown, "Seconds", {0, 0}, {60, 44}), "", 30, kInk, Label::Font::Bold);
    Label* rewardIn = Text(Place(root, "RewardIn", {-220, -64}, {200, 36}, {1, 1}), "Reward in", 24, kInkSoft);
    rewardIn->align = Label::Align::Right;

    // The call to action, pulsing gently.
    GameObject* cta = Place(root, "CallToAction", {0, 110}, {380, 100}, {0.5f, 0});
    Image* ctaImage = Fill(cta, Image::Shape::RoundedRect, kGold, 50, true);
    ctaImage->gradient = true;
    ctaImage->gradientBottom = Color::Rgba8(0xFF, 0x8A, 0x2A);
    Text(Place(cta, "Text", {0, 0}, {340, 60}), "Play now", 40, kNight, Label::Font::Bold);
    CallToAction = cta->AddComponent<Button>();
    // A tap only reports the click: the video goes on, and neither the countdown nor the reward
    // changes.
    CallToAction->AddListener([this] {
        if (events_.clicked) events_.clicked();
    });
    Timeline(kPulseKey)
        .SetRealTime()
        .Append(tween::Scale(cta, 1.06f, 0.6f).SetEase(Ease::InOutSine))
        .SetLoops(-1, LoopType::Yoyo);

    // The end card, over the stage once the reward is earned.
    EndCard = Place(content, "EndCard", {0, 60}, {kStageW + 20, 300});
    Fill(EndCard, Image::Shape::RoundedRect, kNight.WithAlpha(0.94f), 26);
    Text(Place(EndCard, "Icon", {0, 80}, {90, 90}), IconText("check"), 70, kGold, Label::Font::Icons);
    Text(Place(EndCard, "Title", {0, -10}, {380, 56}), "Reward earned!", 42, kInk, Label::Font::Bold);
    Text(Place(EndCard, "Hint", {0, -75}, {380, 40}), "Close the ad to collect it", 26, kInkSoft);
    // Built hidden, and shown by Complete.
    EndCard->SetActive(false);

    // In: the advertisement fades up from black.
    GameObject* fade = root->CreateChild("FadeIn");
    fade->SetAnchors({0, 0}, {1, 1});
    fade->SetSizeDelta({0, 0});
    // The veil takes no touches, so the close button already works during the fade.
    Image* veil = Fill(fade, Image::Shape::Rect, Color::Black());
    Timeline(kCardKey).SetRealTime().Append(tween::Fade(veil, 0, 0.35f)).AppendCallback([fade] {
        fade->world().Destroy(fade);
    });
    // Fills the countdown text and the ring before the first frame. No time is added, because
    // started_ is still false.
    Update();
}

void RewardedVideoOverlay::ShowSong(size_t index) {
    if (songs_.empty() || !SongTitle) return;
    // Wraps round, so the rotation can keep asking for songIndex_ + 1: with three songs, index 3
    // shows song 0 again.
    songIndex_ = index % songs_.size();
    SongTitle->text = songs_[songIndex_];
}

void RewardedVideoOverlay::Start() {
    if (started_) return;
    started_ = true;
    if (events_.started) events_.started();
}

void RewardedVideoOverlay::Update() {
    if (closed_) return;
    // The frame that built the overlay counts nothing, nor one that ends a
    // stay in the background.
    if (started_ && !paused_ && !skipNextFrame_) elapsed_ += Engine::Get().time().unscaledDeltaTime();
    // The flag lasts for one Update, so only the first frame after the return goes uncounted.
    skipNextFrame_ = false;
    // completed_ keeps this to one call, although elapsed_ goes on growing while the end card
    // waits.
    if (!completed_ && elapsed_ >= spec_.seconds) Complete();
    // Rounded up, so 14.2 s left reads 15 and 0 appears only when nothing is left.
    if (CountdownText) CountdownText->text = std::to_string(int(std::ceil(Remaining())));
    // A video of length 0 has an empty ring; the test avoids dividing by zero.
    if (CountdownRing) CountdownRing->fillAmount = spec_.seconds > 0 ? Remaining() / spec_.seconds : 0;
}

// Runs once, from Update. It does not close anything: the overlay stays until Close, which passes
// completed_ on to the closed event.
void RewardedVideoOverlay::Complete() {
    completed_ = true;
    if (GameObject* label = gameObject()->FindChild("RewardIn"))
        if (auto* text = label->GetComponent<Label>()) text->text = "Reward earned";
    // The ring's parent is the whole countdown, so its disc and its number are hidden together
    // with it.
    if (CountdownRing) CountdownRing->gameObject()->Parent()->SetActive(false);
    if (EndCard) {
        EndCard->SetActive(true);
        EndCard->SetLocalScale(0.6f);
        Timeline(kCardKey).SetRealTime().Append(tween::Scale(EndCard, 1.f, 0.35f).SetEase(Ease::OutBack));
    }
    if (events_.rewarded) events_.rewarded();
}

void RewardedVideoOverlay::Close() {
    if (closed_) return;
    closed_ = true;
    // The events and the result are taken into locals because the object is given up for
    // destruction before the handler is called. closed_ makes a second Close do nothing and stops
    // Update from counting or granting after this point.
    Events events = std::move(events_);
    events_ = {};
    bool completed = completed_;
    gameObject()->world().Destroy(gameObject());
    if (events.closed) events.closed(completed);
}

void RewardedVideoOverlay::OnApplicationPause(bool paused) {
    paused_ = paused;
    if (!paused) skipNextFrame_ = true;
}

void RewardedVideoOverlay::OnDestroy() {
    // Only its own reference is cleared: if another video has opened by the time this one is torn
    // down, that one stays current.
    if (current.Get() == this) current.Reset();
}

}  // namespace kf
