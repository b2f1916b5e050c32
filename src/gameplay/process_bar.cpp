/*
 * Builds the progress bar and its marks, and animates both. ProcessBar::Create makes the track,
 * the fill and an inactive StarModel; SetupForSong then clones that model along the track and
 * empties the fill. SetPercent sets a target width which Update eases the fill towards, frame by
 * frame. Marks are found again by IndexTag, so DoOpenForItemIndex can light the one for a finished
 * paragraph. The layout code takes x from the track's left end and scales it by max_length, so
 * Create has to run first.
 */
#include "gameplay/process_bar.h"

#include <algorithm>

#include "engine/engine.h"
#include "engine/icons.h"
#include "engine/log.h"
#include "song/gsong.h"

namespace kf {

namespace {

constexpr Vec2 kBarSize{520, 10};
constexpr float kBarTop = 34;  // from the top of the screen to the bar's centre
constexpr Vec2 kMarkSize{36, 36};

constexpr Color kTrack = Color::Rgba8(20, 24, 40, 46);
constexpr Color kFillTop = Color::Rgba8(104, 214, 255);
constexpr Color kFillBottom = Color::Rgba8(48, 132, 255);
constexpr Color kUnlit = Color::Rgba8(20, 24, 40, 60);
constexpr Color kGold = Color::Rgba8(255, 206, 64);
constexpr Color kGoldGlow = Color::Rgba8(255, 150, 30, 90);
constexpr Color kBronze = Color::Rgba8(214, 132, 62);
constexpr Color kBronzeUnlit = Color::Rgba8(120, 70, 36, 80);
constexpr Color kBronzeGlow = Color::Rgba8(150, 80, 30, 90);
constexpr Color kParaLit = Color::Rgba8(255, 255, 255);

void Place(GameObject* o, Vec2 anchor, Vec2 pivot, Vec2 pos, Vec2 size) {
    o->SetAnchors(anchor, anchor);
    o->SetPivot(pivot);
    o->SetAnchoredPosition(pos);
    o->SetSizeDelta(size);
}

}  // namespace

// --- ProcessBarStar ---

ProcessBarStar* ProcessBarStar::Create(World& world, GameObject* parent) {
    GameObject* o = parent ? parent->CreateChild("ProcessBarStar") : world.Create("ProcessBarStar");
    o->SetSizeDelta(kMarkSize);
    auto* mark = o->AddComponent<ProcessBarStar>();
    mark->OutImage = PictureImage::Create(o, "OutImage");
    mark->InImage = PictureImage::Create(o, "InImage");
    mark->OutImage->gameObject()->SetSizeDelta(kMarkSize);
    mark->InImage->gameObject()->SetSizeDelta(kMarkSize);

    const std::string star = IconText("star"), crown = IconText("crown");
    // These pictures are just stored on the mark; SetupForType later puts one pair of them on the
    // two images.
    mark->OutImageStar = EffectPicture::Glyph("OutImageStar", star, Label::Font::Icons, 30, {34, 34}, kUnlit);
    mark->InImageStar = EffectPicture::Glyph("InImageStar", star, Label::Font::Icons, 30, {34, 34}, kGold)
                            .WithGlow(kGoldGlow, 2, 0.18f);
    mark->OutImageBrown = EffectPicture::Glyph("OutImageBrown", crown, Label::Font::Icons, 28, {34, 34}, kBronzeUnlit);
    mark->InImageBrown = EffectPicture::Glyph("InImageBrown", crown, Label::Font::Icons, 28, {34, 34}, kBronze)
                             .WithGlow(kBronzeGlow, 2, 0.18f);
    // The filling is 4 units smaller than the outline, which leaves a rim of 2 all round when the
    // mark is lit.
    mark->OutImagePara = EffectPicture::Shape("OutImagePara", {16, 16}, kUnlit, Image::Shape::Circle);
    mark->InImagePara = EffectPicture::Shape("InImagePara", {12, 12}, kParaLit, Image::Shape::Circle);
    mark->Invisible();
    return mark;
}

// Create gives the copy the default pictures, which are then overwritten by this mark's own, so
// changes made to a template carry over. The active flag is not copied, which lets the inactive
// StarModel produce visible marks, and a lit mark yields an unlit copy.
ProcessBarStar* ProcessBarStar::Clone(GameObject* parent) const {
    ProcessBarStar* copy = Create(gameObject()->world(), parent);
    copy->gameObject()->SetSizeDelta(gameObject()->SizeDelta());
    copy->IndexTag = IndexTag;
    copy->OutImageStar = OutImageStar;
    copy->OutImageBrown = OutImageBrown;
    copy->OutImagePara = OutImagePara;
    copy->InImageStar = InImageStar;
    copy->InImageBrown = InImageBrown;
    copy->InImagePara = InImagePara;
    // A template that was never given a type may have no picture yet, and then the copy's image is
    // left as created.
    if (!OutImage->Picture().IsNone()) copy->OutImage->SetPicture(OutImage->Picture());
    if (!InImage->Picture().IsNone()) copy->InImage->SetPicture(InImage->Picture());
    copy->OutImage->gameObject()->SetSizeDelta(OutImage->gameObject()->SizeDelta());
    copy->InImage->gameObject()->SetSizeDelta(InImage->gameObject()->SizeDelta());
    copy->Invisible();
    return copy;
}

void ProcessBarStar::SetupForType(ProcessBarStarType type) {
    const EffectPicture* out = nullptr;
    const EffectPicture* in = nullptr;
    switch (type) {
        case ProcessBarStarType::Star: out = &OutImageStar, in = &InImageStar; break;
        case ProcessBarStarType::Paragraph: out = &OutImagePara, in = &InImagePara; break;
        case ProcessBarStarType::Brown: out = &OutImageBrown, in = &InImageBrown; break;
        case ProcessBarStarType::Unknown: break;
    }
    if (out) {
        OutImage->SetPicture(*out);
        // The pictures differ in size, 34 for a star or crown and 16 for a dot, so each image is
        // resized after its picture changes.
        OutImage->SetNativeSize();
        InImage->SetPicture(*in);
        InImage->SetNativeSize();
    }
    // Runs for Unknown too: that type keeps the pictures already there but still puts the mark
    // out.
    Invisible();
}

void ProcessBarStar::Invisible() {
    // The running pop-in must be stopped before the scales are reset, or its next step would
    // enlarge the filling again.
    Engine::Get().tweens().Kill(this);
    OutImage->gameObject()->SetLocalScale(1);
    InImage->gameObject()->SetLocalScale(0);
}

void ProcessBarStar::DoOpenAnim() {
    // Starting from the empty state lets a repeated call replay the pop-in from zero. It also sets
    // the outline's scale to 1, which is the end value read on the next line.
    Invisible();
    Vec3 to = OutImage->gameObject()->LocalScale();
    Timeline().Append(tween::Scale(InImage->gameObject(), to, kOpenTime).SetEase(Ease::OutBack));
}

// --- ProcessBar ---

ProcessBar* ProcessBar::Create(World& world, GameObject* parent) {
    GameObject* o = parent ? parent->CreateChild("ProcessBar") : world.Create("ProcessBar");
    Place(o, {0.5f, 1}, {0.5f, 0.5f}, {0, -kBarTop}, {kBarSize.x, kMarkSize.y});
    auto* bar = o->AddComponent<ProcessBar>();

    bar->OutImage = PictureImage::Create(o, "OutImage");
    // The corner radius used below is half the bar's height, 5, which makes the ends fully round.
    Place(bar->OutImage->gameObject(), {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, kBarSize);
    bar->OutImage->SetPicture(
        EffectPicture::Shape("Track", kBarSize, kTrack, Image::Shape::RoundedRect, kBarSize.y / 2));

    // The fill and the marks hang from the track's left end.
    bar->InImage = PictureImage::Create(bar->OutImage->gameObject(), "InImage");
    Place(bar->InImage->gameObject(), {0, 0.5f}, {0, 0.5f}, {0, 0}, {0, kBarSize.y});
    bar->InImage->SetPicture(EffectPicture::Shape("Fill", kBarSize, kFillTop, Image::Shape::RoundedRect, kBarSize.y / 2)
                                 .WithGradient(kFillBottom));

    // A container of no size at the track's left end, so a mark's x is simply its distance along
    // the bar.
    bar->StarContainer = bar->OutImage->gameObject()->CreateChild("StarContainer");
    Place(bar->StarContainer, {0, 0.5f}, {0, 0.5f}, {0, 0}, {0, 0});

    bar->StarModel = ProcessBarStar::Create(world, o);
    bar->StarModel->gameObject()->SetName("StarModel");
    bar->StarModel->gameObject()->SetActive(false);

    // Read after the track has been placed, because the width comes from that layout. Fill and
    // marks are both scaled by it.
    bar->max_length = bar->OutImage->gameObject()->Size().x;
    return bar;
}

void ProcessBar::SetupForSong(const GSong& song, ProcessBarStarType type) {
    World& world = gameObject()->world();
    // Counting upwards relies on destroyed children staying in the list for the moment, which is
    // why DoOpenForItemIndex and Marks skip destroyed ones.
    for (size_t i = 0; i < StarContainer->ChildCount(); ++i) world.Destroy(StarContainer->Child(i));

    float total = 0;
    for (const auto& p : song.Paragraphs) total += p.Periods();
    // Written as a negation so that a NaN total is refused along with zero and negative ones; the
    // division below needs a positive total.
    if (!(total > 0)) {
        log::Warning("Something wrong, data invalid");
    } else {
        // Marks closer than one mark's width would be drawn over each other:
        // a song of many short paragraphs keeps a mark only where it shows.
        const float minGap = kMarkSize.x * 0.5f;
        // Starting one gap before the bar lets the first paragraph's mark pass the test wherever
        // it falls.
        float sum = 0, lastMarkAt = -minGap;
        const size_t n = song.Paragraphs.size();
        for (size_t i = 0; i < n; ++i) {
            sum += song.Paragraphs[i].Periods();
            // Paragraphs of 10, 20 and 30 periods on a 520 wide bar put their marks at about 87,
            // 260 and 520.
            float at = sum / total * max_length;
            // The last paragraph is exempt, so the bar's end keeps its mark. With 40 equal
            // paragraphs the ends are 13 apart and the gap is 18: indices 0, 2, 4 and so on up to
            // 38 get a mark, and 39 gets one as the last.
            if (i + 1 < n && at - lastMarkAt < minGap) continue;
            lastMarkAt = at;
            ProcessBarStar* mark = StarModel->Clone(StarContainer);
            mark->gameObject()->SetName("ProcessBarStar");
            mark->gameObject()->SetAnchoredPosition({at, 0});
            mark->SetupForType(type);
            // The tag is the paragraph's index, not the mark's position among its siblings, since
            // paragraphs may have been skipped. Lighting a skipped index finds no mark and does
            // nothing.
            mark->IndexTag = static_cast<int>(i);
        }
    }
    SetPercent(0, false);
}

void ProcessBar::SetPercent(float percent, bool anim) {
    _current_percent = std::max(_current_percent, std::min(percent, 1.f));
    // The target follows the value passed in, not the highest one so far, so SetupForSong can
    // bring the fill back to zero. At 0.25 of a 520 wide bar it is 130.
    _target_length = max_length * percent;
    // With anim the width is left to Update. Without it the fill jumps to the target, and Update
    // then has no distance left to cover.
    if (!anim) {
        GameObject* fill = InImage->gameObject();
        fill->SetSizeDelta({_target_length, fill->SizeDelta().y});
    }
}

void ProcessBar::DoOpenForItemIndex(int index) {
    for (size_t i = 0; i < StarContainer->ChildCount(); ++i) {
        GameObject* child = StarContainer->Child(i);
        if (child->IsDestroyed()) continue;
        if (auto* mark = child->GetComponent<ProcessBarStar>(); mark && mark->IndexTag == index) mark->DoOpenAnim();
    }
}

std::vector<ProcessBarStar*> ProcessBar::Marks() const {
    // Children are added in paragraph order by SetupForSong, so walking them by index keeps that
    // order without sorting.
    std::vector<ProcessBarStar*> out;
    for (size_t i = 0; i < StarContainer->ChildCount(); ++i) {
        GameObject* child = StarContainer->Child(i);
        if (child->IsDestroyed()) continue;
        if (auto* mark = child->GetComponent<ProcessBarStar>()) out.push_back(mark);
    }
    return out;
}

// The width as drawn now, which lags behind the target while the fill is easing.
float ProcessBar::FillLength() const { return InImage->gameObject()->SizeDelta().x; }

void ProcessBar::Update() {
    // A frame of 0.016 s covers 0.16 of the remaining distance, so a fill at 0 with a target of
    // 130 grows to 20.8. From 0.1 s upwards the clamp makes it land on the target instead of
    // passing it.
    float t = std::clamp(kFillRate * Engine::Get().time().smoothDeltaTime(), 0.f, 1.f);
    GameObject* fill = InImage->gameObject();
    Vec2 size = fill->SizeDelta();
    size.x += (_target_length - size.x) * t;
    fill->SetSizeDelta(size);
}

}  // namespace kf
