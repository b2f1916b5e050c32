/*
 * Builds the objects the board shows out of shapes, gradients and glyphs. A tile builder starts
 * with TileRoot, which makes the rectangle that takes presses, then hangs a drawn body and any
 * extras under it and stores pointers to them in the fields of the tile's component. MarkerRoot
 * does the same job for the thin markers. AssignBoardModels gives the board the builders
 * themselves, so no tile exists until the board calls one with a parent. Children made later are
 * drawn over earlier ones, so the order of the CreateChild calls is part of the look.
 */
#include "gameplay/board_look.h"

#include "engine/icons.h"
#include "i18n/nlang.h"
#include "constants/constant.h"

namespace kf {

namespace {

// With a tile width of 160 this is 156, which leaves 2 units free on each side of a centred body.
constexpr float kBodyWidth = kTileWidth - 4;  // a sliver of board between columns
constexpr float kBodyCorner = 6;

constexpr Color kTileTop = Color::Rgba8(58, 62, 78);
constexpr Color kTileBottom = Color::Rgba8(8, 9, 14);
constexpr Color kStartTop = Color::Rgba8(86, 170, 255);
constexpr Color kStartBottom = Color::Rgba8(34, 96, 226);
constexpr Color kGiftTop = Color::Rgba8(255, 222, 128);
constexpr Color kGiftBottom = Color::Rgba8(255, 146, 64);
constexpr Color kRed = Color::Rgba8(236, 62, 72);
constexpr Color kFillTop = Color::Rgba8(150, 226, 255);
constexpr Color kFillBottom = Color::Rgba8(40, 124, 236);
constexpr Color kStar = Color::Rgba8(255, 208, 72);
// Lets the background's colour through a little, more towards the top.
constexpr Color kSurfaceTop = Color::Rgba8(246, 247, 251, 200);
constexpr Color kSurfaceBottom = Color::Rgba8(248, 249, 252, 246);
constexpr Color kColumnLine = Color::Rgba8(30, 34, 52, 24);
constexpr Color kHitLine = Color::Rgba8(64, 140, 255);

// Makes `o` fill its parent less `inset` on each side. With the anchors in opposite corners the
// size delta is added to the parent's size, so the inset counts twice: {8, 0} gives a delta of
// -16, a child 16 units narrower than its parent.
void Stretch(GameObject* o, Vec2 inset = {0, 0}) {
    o->SetAnchors({0, 0}, {1, 1});
    o->SetSizeDelta({-2 * inset.x, -2 * inset.y});
    o->SetAnchoredPosition({0, 0});
}

// `hit` is off by default, so decoration drawn over a tile does not take the press meant for the
// tile's root.
Image* AddImage(GameObject* o, Color color, bool hit = false) {
    auto* image = o->AddComponent<Image>();
    image->color = color;
    image->raycastTarget = hit;
    return image;
}

// The tile's own rectangle: a transparent hit target, so a press that lands
// on a tile never reaches the empty board's handler.
template <typename T>
T* TileRoot(GameObject* parent, const char* name, float width = kTileWidth) {
    GameObject* o = parent->CreateChild(name);
    // One period high to begin with. A StretchedBody follows later changes of this size, while a
    // FixedBody has to be sized along with it.
    o->SetSizeDelta({width, Constant::PERIOD_LENGTH});
    AddImage(o, Color::Clear(), true);
    return o->AddComponent<T>();
}

// A body of fixed height centred on the tile (sound and gift tiles size it).
Image* FixedBody(GameObject* tile, Color top, Color bottom) {
    GameObject* o = tile->CreateChild("CoreImage");
    o->SetSizeDelta({kBodyWidth, Constant::PERIOD_LENGTH});
    Image* body = AddImage(o, top);
    body->shape = Image::Shape::RoundedRect;
    body->cornerRadius = kBodyCorner;
    body->gradient = true;
    body->gradientBottom = bottom;
    return body;
}

// A body that follows the tile's rectangle (start, red and rest tiles).
Image* StretchedBody(GameObject* tile, Color color) {
    GameObject* o = tile->CreateChild("CoreImage");
    // The inset is (160 - 156) / 2 = 2 on each side whatever the tile's width, so a 160 wide tile
    // gets a body of 156 and the 640 wide rest tile one of 636.
    Stretch(o, {(kTileWidth - kBodyWidth) / 2, 0});
    Image* body = AddImage(o, color);
    body->shape = Image::Shape::RoundedRect;
    body->cornerRadius = kBodyCorner;
    return body;
}

// The font and the text belong together: IconText gives the glyph of a named icon, which has to be
// drawn in the icon face.
Label* IconLabel(GameObject* o, std::string_view icon, float size, Color color) {
    auto* label = o->AddComponent<Label>();
    label->font = Label::Font::Icons;
    label->text = IconText(icon);
    label->fontSize = size;
    label->color = color;
    label->wrap = false;
    return label;
}

// Makes a strip 4 units high across all four columns (4 * 160 = 640). The image is added outside
// the test mode too, only clear, and it is no hit target, so a marker does not block presses on
// what lies under it.
template <typename T>
T* MarkerRoot(GameObject* parent, const char* name, Color testColor) {
    GameObject* o = parent->CreateChild(name);
    o->SetSizeDelta({640, 4});
    AddImage(o, Constant::TEST_MODE ? testColor : Color::Clear());
    return o->AddComponent<T>();
}

}  // namespace

PianoSoundTileShort* MakeShortTile(GameObject* parent) {
    auto* tile = TileRoot<PianoSoundTileShort>(parent, "PianoSoundTileShort");
    tile->CoreImage = FixedBody(tile->gameObject(), kTileTop, kTileBottom);
    return tile;
}

// Looks just like the short tile. The component's type is what sets the two apart, so a change to
// the look of one usually belongs in both.
PianoSoundTileDouble* MakeDoubleTile(GameObject* parent) {
    auto* tile = TileRoot<PianoSoundTileDouble>(parent, "PianoSoundTileDouble");
    tile->CoreImage = FixedBody(tile->gameObject(), kTileTop, kTileBottom);
    return tile;
}

// The parts are made from back to front: body, centre line, press hint, fill, star. The growing
// fill therefore covers the line and the hint, and the star stays visible above the fill.
PianoSoundTileLong* MakeLongTile(GameObject* parent) {
    auto* tile = TileRoot<PianoSoundTileLong>(parent, "PianoSoundTileLong");
    GameObject* o = tile->gameObject();
    tile->CoreImage = FixedBody(o, kTileTop, kTileBottom);

    GameObject* line = o->CreateChild("CenterLine");
    // No height yet, because the builder does not know how long the tile will be. The line shows
    // once it is given a height through CenterLine.
    line->SetSizeDelta({4, 0});
    tile->CenterLine = AddImage(line, Color::White().WithAlpha(0.22f));
    tile->CenterLine->shape = Image::Shape::RoundedRect;
    tile->CenterLine->cornerRadius = 2;

    // The press hint: a soft ring where the finger goes.
    GameObject* press = o->CreateChild("ThePress");
    press->SetSizeDelta({70, 70});
    AddImage(press, Color::White().WithAlpha(0.16f))->shape = Image::Shape::Circle;
    // The dot is a child of the ring, so moving or hiding ThePress takes both along.
    GameObject* dot = press->CreateChild("Dot");
    dot->SetSizeDelta({34, 34});
    AddImage(dot, Color::White().WithAlpha(0.7f))->shape = Image::Shape::Circle;
    tile->ThePress = press;

    // The fill grows upwards from the body's bottom edge.
    GameObject* fill = o->CreateChild("TheBreaker");
    // With the pivot on the bottom edge a larger height extends the fill upwards only. A centred
    // pivot would make it grow both ways.
    fill->SetPivot({0.5f, 0});
    // 156 - 10 = 146 wide, so 5 units of the body stay visible on each side of the fill.
    fill->SetSizeDelta({kBodyWidth - 10, 0});
    Image* breaker = AddImage(fill, kFillTop);
    breaker->shape = Image::Shape::RoundedRect;
    breaker->cornerRadius = 10;
    breaker->gradient = true;
    breaker->gradientBottom = kFillBottom.WithAlpha(0.9f);
    tile->TheBreaker = breaker;

    GameObject* star = o->CreateChild("Star");
    star->SetSizeDelta({48, 48});
    IconLabel(star, "star", 40, kStar);
    tile->TheStarModel = star->AddComponent<LongTileStar>();

    // An empty object without size: it draws nothing and takes no presses, and gives the tile just
    // a place in its hierarchy.
    tile->StarEffectStick = o->CreateChild("StarEffectStick");
    tile->StarEffectStick->SetSizeDelta({0, 0});
    // Stores the builder and not a built effect, so each call makes a new one under the parent it
    // is given.
    tile->StarEffectModel = &MakeLongTileStarEffect;
    return tile;
}

// The halo is made before the star so that it lies behind it. Both are stored in the component,
// which can then animate them separately.
LongTileStarEffect* MakeLongTileStarEffect(GameObject* parent) {
    GameObject* o = parent->CreateChild("LongTileStarEffect");
    o->SetSizeDelta({48, 48});
    auto* effect = o->AddComponent<LongTileStarEffect>();
    GameObject* halo = o->CreateChild("CoreEffect");
    halo->SetSizeDelta({40, 40});
    Image* ring = AddImage(halo, kStar.WithAlpha(0.55f));
    ring->shape = Image::Shape::Circle;
    effect->CoreEffect = ring;
    GameObject* star = o->CreateChild("CoreImage");
    star->SetSizeDelta({48, 48});
    effect->CoreImage = IconLabel(star, "star", 40, Color::White());
    return effect;
}

PianoStartTile* MakeStartTile(GameObject* parent) {
    auto* tile = TileRoot<PianoStartTile>(parent, "PianoStartTile");
    GameObject* o = tile->gameObject();
    tile->CoreImage = StretchedBody(o, kStartTop);
    tile->CoreImage->gradient = true;
    tile->CoreImage->gradientBottom = kStartBottom;
    GameObject* text = o->CreateChild("Text");
    Stretch(text, {8, 0});
    auto* label = text->AddComponent<Label>();
    label->font = Label::Font::Bold;
    label->fontSize = 38;
    // Translations differ in length. Best fit may shrink the word down to 18 to keep it on one
    // line within the tile's width less 8 on each side, 144 of 160 units.
    label->bestFit = true;
    label->minFontSize = 18;
    label->wrap = false;
    // Without a language instance the tile is still built, with an empty label.
    if (NLANG* lang = NLANG::Instance()) label->text = lang->GetString("playfield_start");
    tile->Text = label;
    return tile;
}

PianoGiftTile* MakeGiftTile(GameObject* parent) {
    auto* tile = TileRoot<PianoGiftTile>(parent, "PianoGiftTile");
    GameObject* o = tile->gameObject();
    tile->CoreImage = FixedBody(o, kGiftTop, kGiftBottom);

    struct Decoration {
        // A pointer to member lets one loop build each decoration and store it in its own field of
        // the tile. A new decoration needs one more row and its field.
        GameObject* PianoGiftTile::*field;
        const char* name;
        Color color;
    };
    static constexpr Decoration kDecorations[] = {
        {&PianoGiftTile::CoreImgMuz, "CoreImgMuz", Color::Rgba8(150, 84, 240, 110)},
        {&PianoGiftTile::CoreImgDiamond, "CoreImgDiamond", Color::Rgba8(40, 170, 255, 110)},
        {&PianoGiftTile::CoreImgRandom, "CoreImgRandom", Color::Rgba8(255, 255, 255, 150)},
    };
    // The three decorations share one place and are left active here, so which of them is seen is
    // up to the code that uses the fields.
    for (const Decoration& d : kDecorations) {
        GameObject* ring = o->CreateChild(d.name);
        ring->SetSizeDelta({104, 104});
        AddImage(ring, d.color)->shape = Image::Shape::Circle;
        GameObject* inner = ring->CreateChild("Inner");
        // The inner disc covers all but the rim of the outer one: (104 - 84) / 2 = 10 units of the
        // decoration's colour stay visible around it.
        inner->SetSizeDelta({84, 84});
        AddImage(inner, kGiftTop.WithAlpha(0.9f))->shape = Image::Shape::Circle;
        tile->*(d.field) = ring;
    }
    // Made after the decorations so that it is drawn over them. It holds no picture yet and draws
    // nothing until one is set, such as one of the three sprites below.
    tile->CoreItem = PictureImage::Create(o, "CoreItem");
    tile->CoreItem->gameObject()->SetSizeDelta({64, 64});
    const Color halo = Color::Rgba8(255, 255, 255, 160);
    tile->MusicSmallSprite = EffectPicture::Glyph("MusicSmallSprite", IconText("music"), Label::Font::Icons, 50,
                                                  {60, 60}, Color::Rgba8(120, 56, 220))
                                 .WithGlow(halo, 2, 0.2f);
    tile->DiamondSprite = EffectPicture::Glyph("DiamondSprite", IconText("diamond"), Label::Font::Icons, 50, {60, 60},
                                               Color::Rgba8(20, 140, 240))
                              .WithGlow(halo, 2, 0.2f);
    tile->RandomSprite = EffectPicture::Glyph("RandomSprite", IconText("gift"), Label::Font::Icons, 50, {60, 60},
                                              Color::Rgba8(226, 60, 90))
                             .WithGlow(halo, 2, 0.2f);
    return tile;
}

PianoRedTile* MakeRedTile(GameObject* parent) {
    auto* tile = TileRoot<PianoRedTile>(parent, "PianoRedTile");
    tile->CoreImage = StretchedBody(tile->gameObject(), kRed);
    return tile;
}

PianoRestTile* MakeRestTile(GameObject* parent) {
    // Full width, so the rows after a song stay free of wrong taps.
    auto* tile = TileRoot<PianoRestTile>(parent, "PianoRestTile", 640);
    tile->CoreImage = StretchedBody(tile->gameObject(), Color::Rgba8(90, 200, 130, 60));
    return tile;
}

// The component's type decides what a marker does. The colours of the three markers serve to tell
// them apart in the test mode.
BreakPara* MakeParaBreak(GameObject* parent) {
    return MarkerRoot<BreakPara>(parent, "BreakPara", Color::Rgba8(220, 40, 220, 200));
}

BreakSong* MakeSongBreak(GameObject* parent) {
    return MarkerRoot<BreakSong>(parent, "BreakSong", Color::Rgba8(40, 200, 220, 200));
}

BreakFunction* MakeBreakFunction(GameObject* parent) {
    return MarkerRoot<BreakFunction>(parent, "BreakFunction", Color::Rgba8(240, 200, 40, 200));
}

// Stores only the addresses of the builders, so it needs no parent and builds nothing. Call it
// before the board makes its first tile.
void AssignBoardModels(Playfield& board) {
    board.ShortTileModel = &MakeShortTile;
    board.LongTileModel = &MakeLongTile;
    board.DoubleTileModel = &MakeDoubleTile;
    board.RedTileModel = &MakeRedTile;
    board.StartTileModel = &MakeStartTile;
    board.GiftTileModel = &MakeGiftTile;
    board.RestTileModel = &MakeRestTile;
    board.ParaBreakModel = &MakeParaBreak;
    board.SongBreakModel = &MakeSongBreak;
    board.BreakFunctionModel = &MakeBreakFunction;
}

// The surface has to be a hit target for BoardTouchArea to get presses. Objects made later under
// the same board lie over it, so make it before the tiles, or it would cover them.
GameObject* MakeBoardSurface(GameObject* board) {
    GameObject* surface = board->CreateChild("BoardSurface");
    Stretch(surface);
    Image* light = AddImage(surface, kSurfaceTop, true);
    light->gradient = true;
    light->gradientBottom = kSurfaceBottom;
    surface->AddComponent<BoardTouchArea>();
    for (int i = 1; i < 4; ++i) {
        GameObject* line = surface->CreateChild("ColumnLine");
        // Both horizontal anchors are in the middle and the vertical ones at the edges, so a size
        // delta of {2, 0} means 2 units wide and as high as the surface.
        line->SetAnchors({0.5f, 0}, {0.5f, 1});
        line->SetSizeDelta({2, 0});
        // Gives -160, 0 and 160, the three inner borders of four columns that span -320 to 320.
        line->SetAnchoredPosition({float(i) * 160 - 320, 0});
        AddImage(line, kColumnLine);
    }
    return surface;
}

TileChecker* MakeTileChecker(GameObject* board) {
    GameObject* o = board->CreateChild("TileChecker");
    o->SetSizeDelta({640, 6});
    auto* checker = o->AddComponent<TileChecker>();
    // The line is not a hit target, so a press on it still reaches the tile below.
    checker->CoreImage = AddImage(o, kHitLine);
    return checker;
}

// Once centred on the hit line, the great zone reaches one period to each side and the perfect
// zone half a period. Perfect is made second, so it is drawn over the larger zone. Both are left
// active here, and hiding them is the board's part.
void MakeJudgementZones(Playfield& board) {
    GameObject* parent = board.gameObject();
    GameObject* great = parent->CreateChild("TileCheckerGreat");
    great->SetSizeDelta({640, 2 * Constant::PERIOD_LENGTH});
    AddImage(great, Color::Rgba8(255, 200, 0, 40));
    GameObject* perfect = parent->CreateChild("TileCheckerPerfect");
    perfect->SetSizeDelta({640, Constant::PERIOD_LENGTH});
    AddImage(perfect, Color::Rgba8(0, 220, 120, 50));
    board.TileCheckerGreat = great;
    board.TileCheckerPerfect = perfect;
}

}  // namespace kf
