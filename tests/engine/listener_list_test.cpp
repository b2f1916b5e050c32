/*
 * Checks how ListenerList treats listeners that are added, removed or destroyed, also while a
 * broadcast is running. Each listener writes "name:event" to a shared journal, so one comparison
 * covers both who was called and in what order. Add and Tell wrap the list's own calls, with
 * "first" marking the greeting a new listener gets.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "engine/listener_list.h"

using namespace kf;

namespace {

using Journal = std::vector<std::string>;

// Does not derive from Object, so the list receives plain and engine-object listeners through the
// same pointer type.
struct Hearer {
    virtual ~Hearer() = default;
    virtual void Hear(const std::string& what) = 0;
};

// Not an engine object: kept until removed.
struct Plain : Hearer {
    Plain(std::string n, Journal* j) : name(std::move(n)), journal(j) {}
    void Hear(const std::string& what) override {
        journal->push_back(name + ":" + what);
        // Runs after the entry is written, so whatever the hook causes appears in the journal
        // behind this listener's own line.
        if (onHear) onHear();
    }
    std::string name;
    Journal* journal;
    std::function<void()> onHear;
};

// An engine object: dropped once it is gone.
struct Watched : Object, Hearer {
    Watched(std::string n, Journal* j) : name(std::move(n)), journal(j) {}
    void Hear(const std::string& what) override { journal->push_back(name + ":" + what); }
    std::string name;
    Journal* journal;
};

bool Add(ListenerList<Hearer>& list, Hearer* h) {
    return list.Add(h, [](Hearer& l) { l.Hear("first"); });
}

void Tell(ListenerList<Hearer>& list, const std::string& what) {
    list.Broadcast([&](Hearer& l) { l.Hear(what); });
}

}  // namespace

TEST(ListenerList, FirstCallOnceDuplicatesIgnoredAndBroadcastOverASnapshot) {
    Journal j;
    ListenerList<Hearer> list;
    Plain a("a", &j), b("b", &j), c("c", &j);
    auto doomed = std::make_unique<Watched>("doomed", &j);
    EXPECT_TRUE(Add(list, &a));
    EXPECT_FALSE(Add(list, &a)) << "a live duplicate";
    EXPECT_FALSE(Add(list, nullptr));
    EXPECT_TRUE(Add(list, doomed.get()));
    EXPECT_TRUE(Add(list, &b));
    EXPECT_EQ(j, (Journal{"a:first", "doomed:first", "b:first"}));
    EXPECT_EQ(list.Live(), (std::vector<Hearer*>{&a, doomed.get(), &b}));

    // During the broadcast a removes b, adds c and destroys doomed: b still
    // hears this one, c is called only for its first add, doomed not at all.
    bool once = true;
    // Installed after the adds, so the "first" calls did not trigger it; the exchange limits the
    // changes to the first broadcast.
    a.onHear = [&] {
        if (!std::exchange(once, false)) return;
        list.Remove(&b);
        Add(list, &c);
        doomed.reset();
    };
    j.clear();
    Tell(list, "one");
    // "c:first" stands between the two because Add greets c at once, inside a's turn; b then
    // follows from the snapshot.
    EXPECT_EQ(j, (Journal{"a:one", "c:first", "b:one"}));
    EXPECT_EQ(list.Live(), (std::vector<Hearer*>{&a, &c}));

    j.clear();
    Tell(list, "two");
    EXPECT_EQ(j, (Journal{"a:two", "c:two"}));
}

TEST(ListenerList, NewListenerAtADeadListenersAddressIsNew) {
    Journal j;
    ListenerList<Hearer> list;
    Plain before("before", &j), after("after", &j);
    Add(list, &before);
    // Fixed storage forces the second object onto the address of the first, which the heap would
    // not guarantee.
    alignas(Watched) unsigned char storage[sizeof(Watched)];
    auto* dead = new (storage) Watched("dead", &j);
    Add(list, dead);
    Add(list, &after);
    dead->~Watched();  // never removed
    auto* reborn = new (storage) Watched("reborn", &j);
    // If the addresses differed, the checks below would pass without testing address reuse.
    ASSERT_EQ(static_cast<Hearer*>(reborn), static_cast<Hearer*>(dead));

    j.clear();
    EXPECT_TRUE(Add(list, reborn));
    EXPECT_EQ(j, (Journal{"reborn:first"}));
    EXPECT_EQ(list.Live(), (std::vector<Hearer*>{&before, &after, reborn})) << "registered now, so last";
    j.clear();
    Tell(list, "news");
    EXPECT_EQ(j, (Journal{"before:news", "after:news", "reborn:news"}));
    // Placement new needs an explicit destructor call, made while the storage still exists.
    reborn->~Watched();
}
