// Work posted from any thread, run on the main thread at the start of the
// next frame (before input and behaviours), in posting order.
#pragma once

#include <functional>
#include <mutex>
#include <vector>

namespace kf {

class MainThreadQueue {
public:
    void Post(std::function<void()> task);
    // Runs what was posted before the call; tasks posted while draining wait
    // for the next frame. Returns how many ran.
    size_t Drain();
    size_t Pending() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::function<void()>> tasks_;
};

}  // namespace kf
