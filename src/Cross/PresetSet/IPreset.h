// A named set of engine parameters and opaque chunks for one (OM, SM, tag mask).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Cross/PresetSet/LinkLawEntry.h"

namespace OrvexFX {

using ParameterMap = std::map<uint32_t, double>;
using ChunkMap = std::map<uint32_t, std::vector<uint8_t>>;

// IPresetSet hands out system presets as pointers to const and user presets as mutable ones, so
// only the const methods here can be called on a system preset.
class IPreset {
  public:
    virtual ~IPreset() = default;

    virtual void SetParameter(uint32_t id, double value) = 0;
    virtual void SetParameters(const std::vector<uint32_t>& ids,
                               const std::vector<double>& values) = 0;
    // A map holds an id once and iterates in ascending order, whereas the two-vector overload can
    // be given the same id twice.
    virtual void SetParameters(const ParameterMap& parameters) = 0;
    virtual bool GetParameter(uint32_t id, double& value) const = 0;
    virtual bool GetParameters(const std::vector<uint32_t>& ids,
                               std::vector<double>& values) const = 0;
    virtual bool GetAllParameters(std::vector<uint32_t>& ids,
                                  std::vector<double>& values) const = 0;
    // Returned by value, so changing the map does not change the preset; edits have to go through
    // the setters.
    virtual ParameterMap GetParameters() const = 0;
    virtual bool HasParameter(uint32_t id) const = 0;
    virtual void ClearParameter(uint32_t id) = 0;
    virtual void ClearParameters(const std::vector<uint32_t>& ids) = 0;
    virtual void ClearAllParameters() = 0;
    virtual void SetChunk(uint32_t id, const std::vector<uint8_t>& bytes) = 0;
    virtual bool GetChunk(uint32_t id, std::vector<uint8_t>& bytes) const = 0;
    virtual ChunkMap GetChunks() const = 0;
    virtual std::vector<uint32_t> GetChunkIds() const = 0;
    virtual size_t GetChunkCount() const = 0;
    virtual void ClearChunk(uint32_t id) = 0;
    virtual void ClearAllChunks() = 0;
    virtual void ClearAll() = 0;
    virtual bool IsDefault() const = 0;
    // A reference, unlike the containers returned by value above; do not keep it longer than the
    // preset.
    virtual const std::string& GetName() const = 0;
    virtual const std::string& GetRemarks() const = 0;
    virtual uint32_t GetOutputMode() const = 0;
    virtual uint32_t GetSoundMode() const = 0;
    // Together with the output and sound mode this is the third part of the key under which a
    // PresetMap files a preset.
    virtual uint32_t GetSubtypeMask() const = 0;
    virtual uint8_t GetPriority() const = 0;
    virtual uint16_t GetFlags() const = 0;
    virtual size_t GetParameterCount() const = 0;
    virtual bool IsEmpty() const = 0;
    virtual void Dump() const = 0;
    virtual const IPreset& Self() const = 0;
    virtual IPreset& Self() = 0;
    // Const, yet it yields a pointer to a mutable IPreset, so it can be called on a const system
    // preset.
    virtual std::shared_ptr<IPreset> Clone() const = 0;
    virtual std::vector<CLinkLawEntry> GetLinkLawEntries() const = 0;
    virtual void DumpLinkLawEntries() const = 0;
};

}  // namespace OrvexFX
