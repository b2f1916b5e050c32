#include "ui/store_offers.h"

#include "engine/log.h"
#include "flow/ui_native_popup.h"
#include "i18n/composite_format.h"
#include "i18n/nlang.h"
#include "progress/user_data_manager.h"
#include "services/firebase_manager.h"
#include "sound/sound_manager.h"
#include "ui/game_ui.h"

namespace kf {

namespace {

void Record(FirebaseAnalyticsEvent e) {
    if (FirebaseManager* analytics = FirebaseManager::Instance()) analytics->RecordEvent(e);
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

void StoreOffers::GetFreeDiamond(const GameObject*, int, bool, FirebaseAnalyticsEvent) {
    log::Info("[Store] Rewarded videos are not available yet");
}

void StoreOffers::GetFreeMusic(const GameObject*) { log::Info("[Store] Rewarded videos are not available yet"); }

}  // namespace kf
