// The battle bar: one slot per participant over the top of the board, the
// player's first, each with avatar, name and score, crossed out (X) when the
// participant drops out and marked (V) for the winner.
#pragma once

#include <vector>

#include "engine/components.h"
#include "engine/world.h"
#include "progress/ol_user.h"

namespace kf {

class OLAvatarView;

class OLBarSlot : public Component {
public:
    static OLBarSlot* Create(GameObject* parent);

    OLAvatarView* Avatar = nullptr;  // shows the default avatar when there is no address
    Image* Background = nullptr;
    Label* Name = nullptr;
    Label* Score = nullptr;
    GameObject* X = nullptr;  // dropped out
    GameObject* V = nullptr;  // the winner
    OLUserPtr TargetUser;

    void Start() override;
    void Update() override;
    void SetupWithUser(OLUserPtr user);

private:
    void ShowScore(int score);
    int shownScore_ = -1;
};

class OLBar : public Component {
public:
    // Four slots in two columns either side of the top label.
    static OLBar* Create(World& world, GameObject* parent, int slots);

    OLUserList Users;
    std::vector<OLBarSlot*> Bars;

    // Slot k shows user k; nothing (a warning) when the counts differ.
    void SetupWithUsers(const OLUserList& users);
};

}  // namespace kf
