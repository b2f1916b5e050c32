// The list of listeners a manager keeps and calls. Listeners are held by
// plain pointer; one that is an engine Object is also watched through its
// Token, so a listener destroyed without removing itself is dropped, never
// called, and a new listener that happens to get its address is a new one.
#pragma once

#include <algorithm>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/object.h"

namespace kf {

template <typename L>
class ListenerList {
public:
    // Adds `listener` at the end and calls `firstCall(listener)` at once.
    // Nothing happens for null or for a listener already in the list and
    // alive; a dead entry at the same address is replaced by the newcomer.
    // True when the listener was added.
    template <typename FirstCall>
    bool Add(L* listener, FirstCall&& firstCall) {
        if (!listener) return false;
        for (const Entry& e : entries_)
            if (e.listener == listener && !e.Gone()) return false;
        std::erase_if(entries_, [listener](const Entry& e) { return e.listener == listener; });
        entries_.push_back(Entry::For(listener));
        firstCall(*listener);
        return true;
    }

    void Remove(L* listener) {
        std::erase_if(entries_, [listener](const Entry& e) { return e.listener == listener; });
    }

    // Calls `call(listener)` for every live listener, in registration order.
    // It walks a copy of the list as it was when the broadcast began: a
    // listener added meanwhile is first called by the next broadcast, one
    // removed meanwhile still gets this one. One that dies meanwhile is not
    // called.
    template <typename Call>
    void Broadcast(Call&& call) {
        std::erase_if(entries_, [](const Entry& e) { return e.Gone(); });
        std::vector<Entry> snapshot = entries_;
        for (const Entry& e : snapshot)
            if (!e.Gone()) call(*e.listener);
    }

    // The live listeners, in registration order.
    std::vector<L*> Live() const {
        std::vector<L*> out;
        for (const Entry& e : entries_)
            if (!e.Gone()) out.push_back(e.listener);
        return out;
    }

private:
    struct Entry {
        L* listener = nullptr;
        std::weak_ptr<char> token;
        bool hasToken = false;

        bool Gone() const { return hasToken && token.expired(); }
        static Entry For(L* listener) {
            Entry e{listener, {}, false};
            const Object* object = nullptr;
            if constexpr (std::is_base_of_v<Object, L>)
                object = listener;
            else if constexpr (std::is_polymorphic_v<L>)
                object = dynamic_cast<const Object*>(listener);
            if (object) {
                e.token = object->Token();
                e.hasToken = true;
            }
            return e;
        }
    };

    std::vector<Entry> entries_;
};

}  // namespace kf
