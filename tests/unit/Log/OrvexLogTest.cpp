#include <gtest/gtest.h>

#include "Log/OrvexLog.h"

namespace OrvexFX {
namespace {

TEST(OrvexLog, DefaultThresholdIsInfo) {
    EXPECT_TRUE(OrvexLog::Passes(ORVEX_LOG_FXModule, ORVEX_LEVEL_INFO));
    EXPECT_FALSE(OrvexLog::Passes(ORVEX_LOG_FXModule, ORVEX_LEVEL_DEBUG));
}

}  // namespace
}  // namespace OrvexFX
