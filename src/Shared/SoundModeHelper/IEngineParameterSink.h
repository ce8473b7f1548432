// Where the sound-mode helper pushes the parameters of the selected preset.
// Implemented by the effect instance (ZelmEffectInterface), which hands them
// to its engine; the helper needs nothing else of the effect.
#pragma once

#include <cstdint>

namespace OrvexFX {

class IEngineParameterSink {
  public:
    // Declared in this order (destructor, then the push) so that an effect
    // deriving from this interface keeps its operations in their slots 0 to 2.
    virtual ~IEngineParameterSink() = default;
    // 0 when the engine took the values.
    virtual int32_t SetParametersArrayAlg(uint32_t count, const uint32_t* pIds,
                                          const double* pValues) = 0;
};

}  // namespace OrvexFX
