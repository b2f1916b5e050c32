// What a rewarded video tells the screen that asked for it.
#pragma once

#include <cstdint>
#include <functional>

namespace kf {

enum class VideoAdResult : int32_t { Skipped = 0, Finished = 1 };

using VideoAdCallback = std::function<void(VideoAdResult)>;

}  // namespace kf
