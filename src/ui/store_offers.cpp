#include "ui/store_offers.h"

#include <functional>

#include "engine/log.h"
#include "flow/callback_helper.h"
#include "flow/ui_native_popup.h"
#include "i18n/composite_format.h"
#include "i18n/nlang.h"
#include "progress/user_data_manager.h"
#include "services/firebase_manager.h"
#include "services/inhouse_sdk.h"
#include "sound/sound_manager.h"
#include "ui/game_ui.h"

namespace kf {

namespace {

void Record(FirebaseAnalyticsEvent e) {
    if (FirebaseManager* analytics = FirebaseManager::Instance()) analytics->RecordEvent(e);
}

bool VideoReady() {
    InhouseSDK* ads = InhouseSDK::Instance();
    return ads && ads->IsThereAnyVideoAd();
}

// Shows a video and, once it is watched to the end, runs `grant` at the next
// update of the timing facility. The grant is tagged with the screen's
// address but not tied to its life: a shop closed while its video played
// still pays (and its Quit, which stops the shop's own timelines, does not
// reach the grant).
void WatchVideoThen(const GameObject* screen, std::function<void()> grant) {
    InhouseSDK* ads = InhouseSDK::Instance();
    if (!ads) return;
    const void* tag = screen;
    ads->ShowVideoAdFlow([tag, grant = std::move(grant)](VideoAdResult result) {
        if (result != VideoAdResult::Finished) return;
        CallbackHelper::CallBlock(TweenTag(tag), 0, grant);
    });
}

}  // namespace

void StoreOffers::Notice(const std::string& key, const std::vector<std::string>& values) {
    NLANG* lang = NLANG::Instance();
    UINativePopup* notices = UINativePopup::Instance();
    if (!lang || !notices) return;
    std::string format = lang->GetString(key);
    std::optional<std::string> text = values.empty() ? format : CompositeFormat(format, values);
    if (!text) {
        log::Warning("Something wrong, data invalid");
        return;
    }
    notices->ShowNotifier(*text, false);
}

int StoreOffers::MusicPerDiamond(int pack) {
    if (pack < 1 || pack > int(kMusicPacks.size())) return 0;
    const MusicPackOffer& offer = kMusicPacks[size_t(pack - 1)];
    return offer.music / offer.price;
}

void StoreOffers::ShowDiamondIfCan() {
    if (GameUI* menu = GameUI::Instance()) menu->ShowDiamondShop();
}

void StoreOffers::BuyMusicPack(int pack) {
    if (pack < 1 || pack > int(kMusicPacks.size())) {
        log::Warning("Wrong logic, return");
        return;
    }
    const MusicPackOffer& offer = kMusicPacks[size_t(pack - 1)];
    UserDataManager* users = UserDataManager::Instance();
    if (!users) return;
    if (users->CurrentUser.Diamond < offer.price) {
        ShowDiamondIfCan();
        return;
    }
    users->UserChangeMusic(offer.music);
    if (SoundManager* sound = SoundManager::Instance()) sound->PlaySoundName_Other_Money();
    // The plain change: the top bar updates its number without the drop of
    // a diamond spent on a run.
    users->UserChangeDiamond(-offer.price);
    Notice("message_diamond_ex_music", {std::to_string(offer.price), std::to_string(offer.music)});
    Record(offer.event);
}

void StoreOffers::GetFreeDiamond(const GameObject* screen, int diamonds, bool notice, FirebaseAnalyticsEvent event) {
    if (!SDKUtils::HasNetwork() || !VideoReady()) {
        Notice("message_video_not_load");
        return;
    }
    WatchVideoThen(screen, [diamonds, notice, event] {
        if (UserDataManager* users = UserDataManager::Instance()) users->UserChangeDiamond(diamonds);
        if (SoundManager* sound = SoundManager::Instance()) sound->PlaySoundName_Other_Diamond();
        if (notice) Notice("message_receive_diamonds", {std::to_string(diamonds)});
        Record(event);
    });
}

void StoreOffers::GetFreeMusic(const GameObject* screen) {
    // No network test and no notice: without a video the button does nothing.
    if (!VideoReady()) return;
    WatchVideoThen(screen, [] {
        if (UserDataManager* users = UserDataManager::Instance()) users->UserChangeMusic(kFreeMusic);
        if (SoundManager* sound = SoundManager::Instance()) sound->PlaySoundName_Other_Money();
        Notice("message_receive_musics", {std::to_string(kFreeMusic)});
        Record(FirebaseAnalyticsEvent::shop_music_free);
    });
}

}  // namespace kf
