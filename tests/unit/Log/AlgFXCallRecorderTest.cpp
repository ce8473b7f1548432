#include <gtest/gtest.h>

#include "Log/OrvexLog.h"
#include "unit/Log/CaptureLogOutput.h"

namespace OrvexFX {
namespace {

TEST(AlgFXCallRecorder, WritesFormattedDebugLinesOnlyWhileEnabled) {
    AlgFXCallRecorder& recorder = AlgFXCallRecorder::Instance();
    auto output = std::make_shared<CaptureLogOutput>();
    recorder.SetOutput(output);
    EXPECT_FALSE(recorder.IsEnabled());
    recorder.Record("dropped %d", 1);
    recorder.SetEnabled(true);
    // The module threshold (info by default) does not apply.
    recorder.Record("ALGFX_Uninitialize this %p", static_cast<void*>(nullptr));
    std::string longText(2000, 'x');
    recorder.Record("%s", longText.c_str());
    recorder.SetEnabled(false);
    recorder.Record("dropped %d", 2);
    recorder.SetOutput(nullptr);

    ASSERT_EQ(output->m_vLines.size(), 2u);
    EXPECT_EQ(output->m_vLines[0], "ALGFX_Uninitialize this (nil)");
    EXPECT_EQ(output->m_vLevels[0], static_cast<uint32_t>(ORVEX_LEVEL_DEBUG));
    EXPECT_EQ(output->m_vTags[0], "ORVEX_LOG_FXModule");
    EXPECT_EQ(output->m_vLines[1].size(), 1023u);  // bounded by the line buffer
}

}  // namespace
}  // namespace OrvexFX
