/*
 * Builds the hall tab's cards, opens or locks each by the player's level, and starts a challenge
 * or a battle from their buttons. Create must fill the widget pointers before Start runs, since
 * SetupUI uses them unchecked. Start scales the layout, sets the gates and the first player
 * counts, and then begins two one-second repeats, one rereading the records and one drifting the
 * counts. A challenge tap leaves its song and mode in Playfield's statics for the play scene, then
 * fades to it. VerticalLayout stacks the cards and sizes the scrolled content.
 */
#include "ui/game_ui_hall.h"

#include <fmt/format.h>

#include "constants/constant.h"
#include "engine/engine.h"
#include "engine/icons.h"
#include "engine/log.h"
#include "engine/random.h"
#include "engine/scroll_view.h"
#include "flow/ipad_scaler.h"
#include "flow/nfader.h"
#include "gameplay/playfield_challenge_mode.h"
#include "i18n/n_multi_language.h"
#include "progress/user_data_manager.h"
#include "services/firebase_manager.h"
#include "sound/sound_manager.h"
#include "ui/game_ui.h"
#include "ui/menu_look.h"

namespace kf {

using namespace menu_look;

namespace {

// The hall's cards are light, so that the red and green of the records'
// marks read as well as they do on paper.
constexpr Color kPaperTop = Color::Rgba8(255, 255, 255);
constexpr Color kPaperBottom = Color::Rgba8(238, 234, 252);
constexpr Color kPaperInk = Color::Rgba8(30, 24, 54);
constexpr Color kPaperSoft = Color::Rgba8(104, 98, 134);
constexpr Color kLocked = Color::Rgba8(120, 116, 140);
// Positions inside a card are mostly offsets from its centre, so x runs from -300 to 300 and y
// from -131 to 131.
constexpr Vec2 kCard{600, 262};
constexpr float kMedal = 116;

// How a medal looks once open. The locked look is the same for every medal and lives in ShowMedal.
struct MedalLook {
    Color top, bottom;
    const char* icon;
};

// Which picture a medal shows.
class MedalPictureName : public Component {
public:
    // Empty until the first ShowMedal; MedalPicture reads it back.
    std::string name;
};

// Repaints a medal made by Medal(), whose Ring, Icon and MedalPictureName it needs.
void ShowMedal(GameObject* medal, const std::string& picture, const MedalLook& open) {
    // The state is read from the picture's name: "medal_skilled_locked" gives the grey disc and
    // the lock, "medal_skilled" the colours and glyph of `open`. A locked picture's name must
    // therefore keep the word "locked".
    bool locked = picture.find("locked") != std::string::npos;
    Image* disc = medal->GetComponent<Image>();
    disc->color = locked ? Color::Rgba8(206, 202, 222) : open.top;
    disc->gradientBottom = locked ? Color::Rgba8(170, 166, 190) : open.bottom;
    Image* ring = medal->FindChild("Ring")->GetComponent<Image>();
    ring->color = Color::White().WithAlpha(locked ? 0.35f : 0.28f);
    Label* glyph = medal->FindChild("Icon")->GetComponent<Label>();
    glyph->text = IconText(locked ? "lock" : open.icon);
    glyph->color = locked ? kLocked : Color::White();
    medal->GetComponent<MedalPictureName>()->name = picture;
}

GameObject* Medal(GameObject* card) {
    // The centre lies at -300 + 26 + 58 = -216, which leaves a margin of 26 between the card's
    // edge and the medal.
    GameObject* medal = Place(card, "Medal", {-kCard.x / 2 + 26 + kMedal / 2, 0}, {kMedal, kMedal});
    // These colours and the lock glyph below are only a starting state; SetupUI repaints every
    // medal through ShowMedal.
    Gradient(medal, Image::Shape::Circle, kLocked, kLocked)->raycastTarget = false;
    GameObject* ring = Place(medal, "Ring", {0, 0}, {kMedal - 18, kMedal - 18});
    Shape(ring, Image::Shape::Circle, Color::White().WithAlpha(0.3f))->raycastTarget = false;
    GameObject* inner = Place(ring, "Inner", {0, 0}, {kMedal - 30, kMedal - 30});
    Shape(inner, Image::Shape::Circle, Color::Black().WithAlpha(0.06f))->raycastTarget = false;
    Icon(Place(medal, "Icon", {0, 0}, {kMedal, kMedal}), "lock", 46, Color::White());
    medal->AddComponent<MedalPictureName>();
    return medal;
}

// A line of the text column right of the medal.
GameObject* Column(GameObject* card, const char* name, float y, float height) {
    // The medal takes 26 + 116 + 22 = 164 on the left and the margin 24 on the right, so on a 600
    // wide card the column is 412 wide and its centre is shifted right by 70.
    const float left = 26 + kMedal + 22, right = 24;
    GameObject* o = card->CreateChild(name);
    o->SetAnchors({0, 0.5f}, {1, 0.5f});
    o->SetSizeDelta({-(left + right), height});
    o->SetAnchoredPosition({(left - right) / 2, y});
    return o;
}

// Attaches a translated text to the label's object. The values are placeholders until
// SetMultiLanguageValues supplies the real ones; the battle tips pass two because SetupUI gives
// them two.
NMultiLanguageUIText* Localised(Label* label, const char* key, std::vector<std::string> values = {""}) {
    auto* text = label->gameObject()->AddComponent<NMultiLanguageUIText>();
    text->Key = key;
    text->Values = std::move(values);
    return text;
}

// The widgets of one challenge card that change after it is built, returned together so that
// Create can store them in the hall's fields.
struct ChallengeParts {
    Label* users;
    NMultiLanguageUIText* world;
    NMultiLanguageUIText* yours;
    Button* action;
    NMultiLanguageUIText* warning;
    GameObject* medal;
};

GameObject* Card(GameObject* content, const char* name, const char* titleKey) {
    GameObject* card = content->CreateChild(name);
    // Only the size matters here: VerticalLayout sets the card's position, and the order in which
    // cards are created is their order on screen.
    card->SetAnchors({0.5f, 1}, {0.5f, 1});
    card->SetSizeDelta(kCard);
    Gradient(card, Image::Shape::RoundedRect, kPaperTop, kPaperBottom, kCardRadius)->raycastTarget = false;
    Line(Column(card, "Title", 92, 44), 32, kPaperInk, Label::Font::Bold);
    Localised(card->FindChild("Title")->GetComponent<Label>(), titleKey);
    return card;
}

// The action's place at the card's lower right: the button, or the
// warning naming the level to reach.
Button* Action(GameObject* card, const char* name, const char* icon, const char* key, std::function<void()> onClick,
               NMultiLanguageUIText** warning) {
    // The button's centre is (186, -75), so its right edge is 24 and its bottom edge 22 from the
    // card's. The warning shares the right edge but is wider, and SetupUI shows just one of the
    // two.
    Button* button = AccentPill(card, name, {kCard.x / 2 - 24 - 90, -kCard.y / 2 + 22 + 34}, {180, 68}, icon, key,
                                std::move(onClick));
    GameObject* lock = Place(card, (std::string(name) + "Warning").c_str(), {kCard.x / 2 - 24 - 120, -kCard.y / 2 + 54},
                             {240, 60});
    Shape(lock, Image::Shape::RoundedRect, Color::Rgba8(30, 24, 54, 18), 32)->raycastTarget = false;
    Icon(Place(lock, "Lock", {-96, 0}, {40, 40}), "lock", 22, kPaperSoft);
    // The text must stay a direct child of the lock pill: callers get only the text back, and
    // SetupUI hides the whole pill through its parent.
    Label* text = Line(Place(lock, "Text", {18, 0}, {186, 52}), 22, kPaperSoft, Label::Font::Bold, Label::Align::Center);
    *warning = Localised(text, "hall_level_required");
    return button;
}

ChallengeParts ChallengeCard(GameObject* content, const char* name, const char* titleKey, std::function<void()> onClick) {
    ChallengeParts parts{};
    GameObject* card = Card(content, name, titleKey);
    parts.medal = Medal(card);
    parts.world = Localised(Line(Column(card, "WorldText", 14, 34), 23, kPaperSoft), "hall_world_best");
    parts.yours = Localised(Line(Column(card, "YourText", -20, 34), 23, kPaperSoft), "hall_your_best");

    // Players now: a green dot, the count, and what it counts.
    GameObject* players = Column(card, "Players", 54, 32);
    GameObject* dot = players->CreateChild("Dot");
    dot->SetAnchors({0, 0.5f}, {0, 0.5f});
    dot->SetAnchoredPosition({7, 0});
    dot->SetSizeDelta({12, 12});
    Shape(dot, Image::Shape::Circle, Color::Rgba8(40, 190, 110))->raycastTarget = false;
    GameObject* count = players->CreateChild("Count");
    count->SetAnchors({0, 0.5f}, {0, 0.5f});
    // With the pivot on the left, x is where the text begins: the count at 22, past the dot, and
    // the caption at 90.
    count->SetPivot({0, 0.5f});
    count->SetAnchoredPosition({22, 0});
    count->SetSizeDelta({70, 34});
    parts.users = Line(count, 22, kPaperInk, Label::Font::Bold);
    GameObject* caption = players->CreateChild("Caption");
    caption->SetAnchors({0, 0.5f}, {0, 0.5f});
    caption->SetPivot({0, 0.5f});
    caption->SetAnchoredPosition({90, 0});
    caption->SetSizeDelta({130, 34});
    LocalisedLine(caption, "hall_playing_now", 20, kPaperSoft);

    parts.action = Action(card, "Action", "play", "button_play", std::move(onClick), &parts.warning);
    return parts;
}

const MedalLook kBeginnerLook{Color::Rgba8(255, 190, 120), Color::Rgba8(205, 110, 60), "star"};
const MedalLook kSkilledLook{Color::Rgba8(150, 214, 255), Color::Rgba8(70, 120, 230), "fire"};
const MedalLook kMasterLook{Color::Rgba8(255, 226, 110), Color::Rgba8(240, 140, 30), "trophy"};
const MedalLook kBattleLook{Color::Rgba8(255, 110, 180), Color::Rgba8(126, 82, 255), "users"};

// Matches by pointer against the hall's medal fields, so those must be set first. Anything that is
// not one of the three named here gets the beginner's look.
const MedalLook& LookOf(const GameObject* medal, const GameUIHall& hall) {
    if (medal == hall.SkilledMedal) return kSkilledLook;
    if (medal == hall.MasteredMedal) return kMasterLook;
    if (medal == hall.BattleMedal) return kBattleLook;
    return kBeginnerLook;
}

// Wraps a value in a colour tag, so Mark("red", "5.250") gives "<color=red>5.250</color>".
std::string Mark(const char* colour, const std::string& text) { return fmt::format("<color={}>{}</color>", colour, text); }
// Three fixed decimals: 5.25 becomes "5.250", so the texts keep their form as the records change.
std::string Tps(double v) { return fmt::format("{:.3f}", v); }

}  // namespace

GameUIHall* GameUIHall::Create(GameObject* area) {
    GameObject* panel = Fill(area, "HallPanel");
    auto* hall = panel->AddComponent<GameUIHall>();
    ScrollRect* scroll = ScrollRect::Create(panel->world(), panel, "ScrollView", {600, 600});
    scroll->gameObject()->AddComponent<FitArea>()->followScreen = true;
    GameObject* content = hall->LayoutContent = scroll->content;
    auto* layout = content->AddComponent<VerticalLayout>();
    layout->spacing = 22;
    layout->paddingTop = 20;
    layout->paddingBottom = 36;

    GameObject* header = content->CreateChild("Header");
    header->SetAnchors({0.5f, 1}, {0.5f, 1});
    header->SetSizeDelta({600, 96});
    LocalisedLine(Place(header, "Title", {0, 20}, {600, 52}), "hall_title", 42, kInk, Label::Font::Bold, Label::Align::Center);
    LocalisedLine(Place(header, "Subtitle", {0, -26}, {600, 34}), "hall_subtitle", 24, kInkSoft, Label::Font::Text,
                  Label::Align::Center);

    Ref<GameUIHall> ref(hall);
    // Makes a button listener from a member function. It holds a Ref and checks it on each tap, so
    // a tap that comes after the hall is gone does nothing.
    auto call = [ref](void (GameUIHall::*what)()) {
        return [ref, what] {
            if (auto* self = ref.Get()) (self->*what)();
        };
    };
    ChallengeParts b = ChallengeCard(content, "BeginnerCard", "hall_beginner_challenge", call(&GameUIHall::OnBeginnerClick));
    ChallengeParts s = ChallengeCard(content, "SkilledCard", "hall_skilled_challenge", call(&GameUIHall::OnSkilledClick));
    ChallengeParts m = ChallengeCard(content, "MasterCard", "hall_master_challenge", call(&GameUIHall::OnMasterClick));
    hall->BeginnerUser = b.users, hall->SkilledUser = s.users, hall->MasterUser = m.users;
    hall->BeginnerWorldText = b.world, hall->SkilledWorldText = s.world, hall->MasterWorldText = m.world;
    hall->BeginnerYourText = b.yours, hall->SkilledYourText = s.yours, hall->MasterYourText = m.yours;
    hall->BeginnerAction = b.action, hall->SkillerAction = s.action, hall->MasterAction = m.action;
    hall->BeginnerWarning = b.warning, hall->SkillerWarning = s.warning, hall->MasterWarning = m.warning;
    hall->BeginnerMedal = b.medal, hall->SkilledMedal = s.medal, hall->MasteredMedal = m.medal;
    // ChallengeCard names every button "Action"; these names tell the three apart. Their warnings
    // were named earlier and all remain "ActionWarning".
    b.action->gameObject()->SetName("BeginnerAction");
    s.action->gameObject()->SetName("SkillerAction");
    m.action->gameObject()->SetName("MasterAction");

    GameObject* battle = Card(content, "BattleCard", "hall_battle");
    hall->BattleMedal = Medal(battle);
    Label* tips = Text(Column(battle, "OLTips", 20, 76), 23, kPaperSoft);
    tips->align = Label::Align::TopLeft;
    hall->OLTips = Localised(tips, "hall_battle_tips", {"", ""});
    hall->OLButton = Action(battle, "OLButton", "bolt", "hall_battle_go", call(&GameUIHall::OnOLBattleClick), &hall->OLWanring);
    return hall;
}

void GameUIHall::Start() {
    // The spacing and paddings are multiplied in place, so this must run only once per panel. With
    // k = 1.25 the spacing goes from 22 to 27.5 and the paddings from 20 and 36 to 25 and 45; the
    // paddings are cut to whole numbers.
    float k = IpadScaler::TargetScaleBaseOn4S();
    if (auto* layout = LayoutContent->GetComponent<VerticalLayout>()) {
        layout->spacing *= k;
        layout->paddingTop = int(float(layout->paddingTop) * k);
        layout->paddingBottom = int(float(layout->paddingBottom) * k);
        // Lays the cards out at once with the scaled values instead of waiting for the next
        // LateUpdate.
        layout->Apply();
    }
    // Comes before CheatData, whose first drift step starts from the counts set here.
    SetupUI();
    if (UserDataManager* users = UserDataManager::Instance()) {
        registered_ = true;
        users->AddDelegate(this);
    }
    ASetupBestWorldInfo();
    CheatData();
}

void GameUIHall::OnDestroy() {
    // True only if Start found a user data manager and added this hall to it; otherwise there is
    // nothing to remove.
    if (!registered_) return;
    if (UserDataManager* users = UserDataManager::InstanceIfExists()) users->RemoveDelegate(this);
}

void GameUIHall::SetupUI() {
    const int cost = Constant::DIAMOND_COST_PER_ONLINE_BATTLE;
    // The first value is what a player pays, the second that price times the number of players. A
    // price of 10 with 4 players would show 10 in red and 40 in green.
    OLTips->SetMultiLanguageValues({Mark("red", std::to_string(cost)), Mark("green", std::to_string(cost * Constant::ONLINE_MAX_USERS))});
    _BeginnerUser = Random::Range(2000, 2500);
    _SkilledUser = Random::Range(1000, 1800);
    _MasterUser = Random::Range(200, 600);
    UserDataManager* users = UserDataManager::Instance();
    // Without user data the level counts as 0, so every gate that requires a higher level is
    // locked.
    int level = users ? users->CurrentUser.Level : 0;
    struct Gate {
        Button* action;
        NMultiLanguageUIText* warning;
        GameObject* medal;
        // References are enough here: the picture names are static strings of GameUIHall and
        // outlive the table.
        const std::string& locked;
        const std::string& open;
        int required;
    };
    const Gate gates[] = {
        {OLButton, OLWanring, BattleMedal, BattleNullSprite, BattleAvailSprite, Constant::LEVEL_REQUIRE_OLBATTLE},
        {BeginnerAction, BeginnerWarning, BeginnerMedal, BeginnerNullSprite, BeginnerAvailSprite,
         Constant::LEVEL_REQUIRE_BEGINNER_CHALLENGE},
        {SkillerAction, SkillerWarning, SkilledMedal, SkilledNullSprite, SkilledAvailSprite,
         Constant::LEVEL_REQUIRE_SKILLED_CHALLENGE},
        {MasterAction, MasterWarning, MasteredMedal, MasteredNullSprite, MasteredAvailSprite,
         Constant::LEVEL_REQUIRE_MASTERED_CHALLENGE},
    };
    for (const Gate& g : gates) {
        // Reaching the level is enough: with 5 required, level 4 sees the warning and level 5 the
        // button.
        bool locked = level < g.required;
        g.action->gameObject()->SetActive(!locked);
        GameObject* warning = g.warning->gameObject()->Parent();
        warning->SetActive(locked);
        if (locked) g.warning->SetMultiLanguageValues({std::to_string(g.required)});
        ShowMedal(g.medal, locked ? g.locked : g.open, LookOf(g.medal, *this));
    }
    UpdateUserNum();
}

// Reads the records afresh on each call, so a changed best appears at the next repeat. World bests
// are red and the player's own green. Without user data the texts stay as they were.
void GameUIHall::SetupBestWorldInfo() {
    UserDataManager* users = UserDataManager::Instance();
    if (!users) return;
    const IUser& user = users->CurrentUser;
    BeginnerWorldText->SetMultiLanguageValues({Mark("red", Tps(users->LocalBeginnerWorldRecord()))});
    SkilledWorldText->SetMultiLanguageValues({Mark("red", Tps(users->LocalSkilledWorldRecord()))});
    MasterWorldText->SetMultiLanguageValues({Mark("red", Tps(users->LocalMasterWorldRecord()))});
    BeginnerYourText->SetMultiLanguageValues({Mark("green", Tps(user.BestBeginnerChallenge))});
    SkilledYourText->SetMultiLanguageValues({Mark("green", Tps(user.BestSkilledChallenge))});
    MasterYourText->SetMultiLanguageValues({Mark("green", Tps(user.BestMasterChallenge))});
}

void GameUIHall::UpdateUserNum() {
    BeginnerUser->text = std::to_string(_BeginnerUser);
    SkilledUser->text = std::to_string(_SkilledUser);
    MasterUser->text = std::to_string(_MasterUser);
}

void GameUIHall::ASetupBestWorldInfo() {
    // Called directly first, so the texts are filled at once whatever the timing of the first
    // repeat.
    SetupBestWorldInfo();
    Engine::Get().tweens().Repeat(this, 1, [this] { SetupBestWorldInfo(); });
}

void GameUIHall::CheatData() {
    DriftUserNum();
    Engine::Get().tweens().Repeat(this, 1, [this] { DriftUserNum(); });
}

// One random step for each count, with larger steps for the busier challenges. A count stops at
// zero: 30 with a step of -50 shows 0, not -20. No upper limit is applied, so counts can leave
// their starting ranges.
void GameUIHall::DriftUserNum() {
    _BeginnerUser = std::max(0, _BeginnerUser + Random::Range(-80, 80));
    _SkilledUser = std::max(0, _SkilledUser + Random::Range(-40, 40));
    _MasterUser = std::max(0, _MasterUser + Random::Range(-10, 10));
    UpdateUserNum();
}

void GameUIHall::StartChallenge(GameMode mode) {
    if (SoundManager* sound = SoundManager::Instance()) sound->PlaySoundName_Other_Life();
    SongTable::RowPtr row = Playfield_ChallengeMode::NextChallengeSong(mode);
    if (!row) return;  // the catalogue and the lists disagree; logged there
    // The song and mode are set before the fade because the play scene takes them from these
    // statics. Returning earlier when no song is found leaves both unchanged and records no event.
    Playfield::SONGID = row->SongID;
    Playfield::GAMEMODE = mode;
    NFader::DoFade_PlayScene_ChallengeMode();
    // Any mode other than beginner or skilled is recorded as mastered; the only callers are the
    // three click handlers, which pass exactly the three challenge modes.
    FirebaseAnalyticsEvent event = mode == GameMode::BeginnerMode  ? FirebaseAnalyticsEvent::play_beginner_challenge
                                   : mode == GameMode::SkilledMode ? FirebaseAnalyticsEvent::play_skilled_challenge
                                                                   : FirebaseAnalyticsEvent::play_mastered_challenge;
    if (FirebaseManager* analytics = FirebaseManager::Instance()) analytics->RecordEvent(event);
}

void GameUIHall::OnOLBattleClick() {
    GameUI* menu = GameUI::Instance();
    UserDataManager* users = UserDataManager::Instance();
    if (!menu || !users) return;
    // Holding exactly the price is enough for the battle room; one diamond less leads to the shop.
    // Nothing is deducted here.
    if (users->CurrentUser.Diamond < Constant::DIAMOND_COST_PER_ONLINE_BATTLE)
        menu->ShowDiamondShop();
    else
        menu->ShowOLBattleRoom();
}

const std::string& GameUIHall::MedalPicture(const GameObject* medal) {
    // A static, so that the reference returned for a null or untagged medal stays valid after the
    // call.
    static const std::string none;
    auto* tag = medal ? medal->GetComponent<MedalPictureName>() : nullptr;
    return tag ? tag->name : none;
}

// Walks down from the top edge, with y negative below it. With the hall's unscaled values the 96
// high header spans -20 to -116 and the first card -138 to -400; if those were all, the height
// would be 400 + 36 = 436.
void VerticalLayout::Apply() {
    GameObject* o = gameObject();
    float y = -float(paddingTop);
    bool first = true;
    for (size_t i = 0; i < o->ChildCount(); ++i) {
        GameObject* child = o->Child(i);
        // Hidden children take neither height nor spacing, so the ones after them close the gap.
        if (!child->ActiveSelf() || child->IsDestroyed()) continue;
        if (!first) y -= spacing;
        first = false;
        // Any pivot: the child's top edge goes at y.
        float h = child->Size().y;
        child->SetAnchors({0.5f, 1}, {0.5f, 1});
        // The position is that of the pivot, so a centred pivot goes half the height below y: the
        // header at -20 - 48 = -68.
        child->SetAnchoredPosition({0, y - (1 - child->Pivot().y) * h});
        y -= h;
    }
    Vec2 size = o->SizeDelta();
    size.y = -y + float(paddingBottom);
    // Apply runs on every LateUpdate, so the size is written only when it differs. The width is
    // kept as it was.
    if (!(o->SizeDelta() == size)) o->SetSizeDelta(size);
}

}  // namespace kf
