// The link laws of one preset handle: up to five source values and the
// entries that map them through curves to target parameters.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "Cross/PresetSet/LinkLawEntry.h"
#include "Cross/PresetSet/PresetTypes.h"

namespace OrvexFX {

class ILinkLawsListener {
  public:
    virtual ~ILinkLawsListener() = default;
    virtual void OnLinkLawsChanged() = 0;
};

class LinkLaws {
  public:
    LinkLaws() = default;
    virtual ~LinkLaws() = default;

    virtual bool IsActive() const { return false; }
    virtual bool IsSimulation() const { return false; }
    virtual void AddEntry(const CLinkLawEntry& entry);
    virtual void AddEntries(const std::vector<CLinkLawEntry>& entries);
    virtual void ClearEntries();
    virtual std::vector<CLinkLawEntry> GetEntries() const { return Entries(); }
    // Takes these entries as its own (shared, not copied, until a change).
    void SetEntries(std::shared_ptr<const std::vector<CLinkLawEntry>> entries);
    virtual std::map<uint32_t, uint32_t> GetMasterToSource();
    virtual std::map<uint32_t, double> GetSourceParameters() const { return m_mapSourceParams; }
    virtual std::map<uint32_t, double> GetTargetValues();
    virtual bool SetSourceValue(uint32_t index, double value);
    virtual bool SetSourceValues(const std::map<uint32_t, double>& values);
    virtual bool ClearSource(uint32_t index);
    virtual bool ClearSources(const std::vector<uint32_t>& indexes);
    virtual void ClearAllSources();
    virtual void ClearAll();
    virtual std::map<uint32_t, double> GetSources() const { return m_mapSources; }
    bool HasSources() const { return !m_mapSources.empty(); }
    // Nothing in the library installs one; it is there for clients that want
    // to hear about changes (told after every change).
    virtual void SetListener(ILinkLawsListener* listener) { m_pListener = listener; }

    // The same as GetSourceParameters and GetTargetValues, without the copy:
    // what a handle lays over its merged parameters.
    const std::map<uint32_t, double>& SourceParameters() const { return m_mapSourceParams; }
    const ParameterList& TargetValues();

    // Whether TargetValues converts the entry (its method is "Linear").
    static bool Converts(const CLinkLawEntry& entry);
    // One entry's curve at the given source value; false when it does not convert.
    static bool Convert(const CLinkLawEntry& entry, double sourceValue, float& result);

  private:
    const std::vector<CLinkLawEntry>& Entries() const {
        return m_pSharedEntries ? *m_pSharedEntries : m_vEntries;
    }
    // The entries to change: shared ones are copied first.
    std::vector<CLinkLawEntry>& OwnEntries();
    void EntriesChanged();
    void SourcesChanged();

    ILinkLawsListener* m_pListener = nullptr;
    std::vector<CLinkLawEntry> m_vEntries;
    std::shared_ptr<const std::vector<CLinkLawEntry>> m_pSharedEntries;  // set: the entries
    std::map<uint32_t, double> m_mapSources;
    std::map<uint32_t, double> m_mapSourceParams;
    ParameterList m_targetValues;
    bool m_bTargetValuesValid = false;
    std::map<uint32_t, uint32_t> m_mapMasterToSource;
    bool m_bMasterToSourceValid = false;
};

// Turns a master control value into a link-law source value.
class IMasterValueConverter {
  public:
    virtual ~IMasterValueConverter() = default;
    virtual bool Convert(float input, float& output) = 0;
};

// Volume in dB (-96..0) to a source value 0..100 in steps of 0.1.
class VolumeMasterValueConverter : public IMasterValueConverter {
  public:
    bool Convert(float input, float& output) override;
};

}  // namespace OrvexFX
