// Game and real clocks. The engine advances them once per frame by the real
// time that passed (fixed in headless runs); game time runs at timeScale.
#pragma once

#include <cstdint>

namespace kf {

class Clock {
public:
    // Advances one frame by `realDelta` seconds.
    void Tick(double realDelta);

    float deltaTime() const { return deltaTime_; }            // game seconds this frame
    float unscaledDeltaTime() const { return unscaledDelta_; }  // real seconds this frame
    float smoothDeltaTime() const { return smoothDelta_; }    // smoothed game seconds per frame
    double time() const { return time_; }                     // game seconds since start
    double unscaledTime() const { return unscaledTime_; }     // real seconds since start
    int64_t frameCount() const { return frameCount_; }

    float timeScale() const { return timeScale_; }
    void SetTimeScale(float scale) { timeScale_ = scale < 0 ? 0 : scale; }
    int targetFrameRate() const { return targetFrameRate_; }
    void SetTargetFrameRate(int fps) { targetFrameRate_ = fps; }
    // Longest frame the game clock will advance by; a stall beyond it does not
    // teleport the board.
    float maximumDeltaTime() const { return maxDelta_; }
    void SetMaximumDeltaTime(float seconds) { maxDelta_ = seconds; }

private:
    float deltaTime_ = 0;
    float unscaledDelta_ = 0;
    float smoothDelta_ = 0;
    double time_ = 0;
    double unscaledTime_ = 0;
    int64_t frameCount_ = 0;
    float timeScale_ = 1;
    int targetFrameRate_ = 120;
    float maxDelta_ = 1.f / 3.f;
};

}  // namespace kf
