// A log output that keeps the lines it is given, for tests of the engine call
// log.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Log/AlgFXCallRecorder.h"
#include "Log/LogOutput.h"

namespace OrvexFX {

class CaptureLogOutput : public LogOutput {
  public:
    CaptureLogOutput() : LogOutput("CAPTURE") {}
    void Log(const std::string&, int, int, uint32_t level, const char* tag,
             const char* message) override {
        m_vLevels.push_back(level);
        m_vTags.push_back(tag);
        m_vLines.push_back(message);
    }
    std::vector<uint32_t> m_vLevels;
    std::vector<std::string> m_vTags;
    std::vector<std::string> m_vLines;
};

// Enables the engine call log into a capture for the lifetime of the object.
class ScopedCallRecording {
  public:
    ScopedCallRecording() : m_pOutput(std::make_shared<CaptureLogOutput>()) {
        AlgFXCallRecorder::Instance().SetOutput(m_pOutput);
        AlgFXCallRecorder::Instance().SetEnabled(true);
    }
    ~ScopedCallRecording() {
        AlgFXCallRecorder::Instance().SetEnabled(false);
        AlgFXCallRecorder::Instance().SetOutput(nullptr);
    }
    const std::vector<std::string>& Lines() const { return m_pOutput->m_vLines; }
    std::shared_ptr<CaptureLogOutput> m_pOutput;
};

}  // namespace OrvexFX
