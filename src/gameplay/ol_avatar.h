// A battle participant's avatar: a round picture, the default one unless
// the participant has an avatar address.
#pragma once

#include <string>

#include "engine/components.h"

namespace kf {

class OLAvatarView : public Component {
public:
    // A round avatar of `size` units under `parent`.
    static OLAvatarView* Create(GameObject* parent, float size);

    Image* Avatar = nullptr;             // the participant's own picture
    GameObject* DefaultAvatar = nullptr;  // a figure on a disc

    // Empty: the default avatar. An address: its picture, fetched by the web
    // image cache; the default stays until a picture has arrived, which is
    // always for now: the cache comes with the online services.
    void SetupWithAddress(const std::string& address);
    const std::string& Address() const { return address_; }
    bool ShowsDefault() const { return DefaultAvatar->ActiveSelf(); }

private:
    std::string address_;
};

}  // namespace kf
