/*
 * Runs events one by one on a single thread fed by a locked queue; Raise waits on a count that
 * Loop advances.
 */
#include "services/ad_event_thread.h"

#include <algorithm>
#include <chrono>
#include <pthread.h>

namespace kf {

AdEventThread::AdEventThread(std::string name) {
    thread_ = std::thread([this] { Loop(); });
    name.resize(std::min<size_t>(name.size(), 15));  // the kernel's limit
    pthread_setname_np(thread_.native_handle(), name.c_str());
}

AdEventThread::~AdEventThread() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

bool AdEventThread::Raise(std::function<void()> event) {
    std::unique_lock lock(mutex_);
    queue_.push_back(std::move(event));
    // Tickets match the run order: with 3 raised and 1 done, the next event gets 4 and waits until
    // done_ reaches 4.
    const uint64_t ticket = ++raised_;
    wake_.notify_one();
    // Waiting here would block the very thread that has to advance done_.
    if (OnThread()) return false;  // raised by a handler: it runs after this one
    return ran_.wait_for(lock, std::chrono::duration<double>(kWaitSeconds), [&] { return done_ >= ticket; });
}

void AdEventThread::Loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) return;  // stopping, nothing left
        std::function<void()> event = std::move(queue_.front());
        queue_.pop_front();
        // Unlocked while the event runs, so it can call Raise itself.
        lock.unlock();
        if (event) event();
        lock.lock();
        ++done_;
        ran_.notify_all();
    }
}

}  // namespace kf
