#include <gtest/gtest.h>

#include "engine/log.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // Tests read the log through LogCapture; keep the console for gtest itself.
    kf::log::SetStderrEnabled(std::getenv("KF_TEST_LOG") != nullptr);
    return RUN_ALL_TESTS();
}
