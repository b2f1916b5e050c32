/*
 * Builds a round avatar from two stacked children of equal size, a drawn default and an image for
 * the participant's own picture, and switches between them by activating one and deactivating the
 * other. Both Create and SetupWithAddress leave the default showing.
 */
#include "gameplay/ol_avatar.h"

#include "engine/icons.h"

namespace kf {

OLAvatarView* OLAvatarView::Create(GameObject* parent, float size) {
    GameObject* o = parent->CreateChild("OLAvatar");
    o->SetSizeDelta({size, size});
    auto* view = o->AddComponent<OLAvatarView>();

    GameObject* fallback = view->DefaultAvatar = o->CreateChild("DefaultAvatar");
    fallback->SetSizeDelta({size, size});
    auto* disc = fallback->AddComponent<Image>();
    disc->shape = Image::Shape::Circle;
    disc->gradient = true;
    disc->color = Color::Rgba8(150, 170, 205);
    disc->gradientBottom = Color::Rgba8(96, 112, 150);
    disc->raycastTarget = false;
    GameObject* figure = fallback->CreateChild("Figure");
    figure->SetSizeDelta({size, size});
    // Nudged down in proportion to the size: 1.76 units for an avatar of 44.
    figure->SetAnchoredPosition({0, -size * 0.04f});
    auto* glyph = figure->AddComponent<Label>();
    glyph->font = Label::Font::Icons;
    glyph->text = IconText("user");
    glyph->fontSize = size * 0.62f;
    glyph->color = Color::Rgba8(240, 244, 252);

    GameObject* picture = o->CreateChild("Avatar");
    picture->SetSizeDelta({size, size});
    view->Avatar = picture->AddComponent<Image>();
    view->Avatar->shape = Image::Shape::Circle;
    view->Avatar->raycastTarget = false;
    picture->SetActive(false);
    return view;
}

void OLAvatarView::SetupWithAddress(const std::string& address) {
    address_ = address;
    // Dropping the old sprite keeps a reused view from showing the previous participant's picture.
    Avatar->sprite.clear();
    Avatar->gameObject()->SetActive(false);
    DefaultAvatar->SetActive(true);
}

}  // namespace kf
