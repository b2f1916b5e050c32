// The progress bar of a run: a slim rounded bar whose fill eases towards the
// fraction of the song played, with one mark where each paragraph ends. A
// mark lights up (its filling pops in) when its paragraph is finished.
#pragma once

#include <vector>

#include "engine/components.h"
#include "engine/world.h"
#include "gameplay/effects/effect_picture.h"

namespace kf {

struct GSong;

enum class ProcessBarStarType { Unknown = 0, Star = 1, Paragraph = 2, Brown = 3 };

class ProcessBarStar : public Component {
public:
    // A mark with the game's pictures and nothing shown yet.
    static ProcessBarStar* Create(World& world, GameObject* parent);
    // A new mark under `parent` with this mark's pictures and look.
    ProcessBarStar* Clone(GameObject* parent) const;

    int IndexTag = 0;  // paragraph index
    PictureImage* OutImage = nullptr;  // the mark's outline
    PictureImage* InImage = nullptr;   // its filling
    EffectPicture OutImageStar;
    EffectPicture OutImageBrown;
    EffectPicture OutImagePara;
    EffectPicture InImageStar;
    EffectPicture InImageBrown;
    EffectPicture InImagePara;

    void SetupForType(ProcessBarStarType type);
    // An empty mark: outline shown, filling scaled to nothing.
    void Invisible();
    // The filling pops in (a small overshoot) over 0.2 s.
    void DoOpenAnim();

    static constexpr float kOpenTime = 0.2f;
};

class ProcessBar : public Component {
public:
    // The bar at the top of `parent` (the effects layer): track, fill and
    // an empty mark template.
    static ProcessBar* Create(World& world, GameObject* parent);

    PictureImage* OutImage = nullptr;  // the empty bar
    PictureImage* InImage = nullptr;   // the fill, grown from the left
    ProcessBarStar* StarModel = nullptr;  // template of the marks (inactive)
    GameObject* StarContainer = nullptr;  // the marks; x from the bar's left end
    float max_length = 0;        // width of OutImage when the bar was made
    float _current_percent = 0;  // highest fraction reported; not shown
    float _target_length = 0;    // width the fill moves towards

    // One mark per paragraph of `song` where the paragraph ends, tagged with
    // its index; then the bar is emptied at once.
    void SetupForSong(const GSong& song, ProcessBarStarType type);
    void SetPercent(float percent, bool anim);
    // Every mark tagged `index` lights up; other indices change nothing.
    void DoOpenForItemIndex(int index);

    // The marks in paragraph order (destroyed ones left out).
    std::vector<ProcessBarStar*> Marks() const;
    // Current width of the fill.
    float FillLength() const;

    void Update() override;

    // How fast the fill closes on its target, per second.
    static constexpr float kFillRate = 10;
};

}  // namespace kf
