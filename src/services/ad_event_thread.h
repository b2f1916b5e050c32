// The thread an ad network's SDK delivers its events on. Events run one at
// a time in the order raised. Raise waits (briefly) until the thread has run
// the event, as an SDK's callback arrives before the app's next frame: what
// a handler hands to the main thread is then there for the next frame.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace kf {

class AdEventThread {
public:
    // How long Raise waits for the event to have run.
    static constexpr double kWaitSeconds = 0.25;

    explicit AdEventThread(std::string name);
    // Runs what is queued, then joins.
    ~AdEventThread();
    AdEventThread(const AdEventThread&) = delete;
    AdEventThread& operator=(const AdEventThread&) = delete;

    // Queues `event` for the thread; true when it has run within kWaitSeconds.
    bool Raise(std::function<void()> event);
    bool OnThread() const { return std::this_thread::get_id() == thread_.get_id(); }

private:
    void Loop();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable ran_;
    std::deque<std::function<void()>> queue_;
    uint64_t raised_ = 0;
    uint64_t done_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace kf
