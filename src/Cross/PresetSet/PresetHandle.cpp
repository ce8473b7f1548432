/*
 * Gives one effect its view of a pair's parameters: the merged values of the shared list, with the
 * handle's link-law values laid over them. Changes do no merging; they mark what is stale and tell
 * the listener, and the next read of a final value runs Recalculate first. Recalculate brings the
 * list up to the handle's mask and uses the list's counters to decide which of entries, super
 * preset and overlay to redo. A super preset makes the handle keep a merged copy of its own.
 * Beside this runs a record of untaken ids, from which the Take methods hand out just what changed
 * since the last take.
 */
#include "Cross/PresetSet/PresetHandle.h"

#include <algorithm>
#include <new>

#include "Log/OrvexLog.h"

namespace OrvexFX {

// Turns each event of the super preset into the same full invalidation of its handle. The owner is
// a plain pointer, so the handle must take the relay off the source before it goes away; its
// destructor does so.
class PresetHandle::SuperPresetRelay : public ISuperPresetListener {
  public:
    explicit SuperPresetRelay(PresetHandle* owner) : m_pOwner(owner) {}
    void OnParametersChanged() override { m_pOwner->OnSuperPresetChanged(); }
    void OnChunksChanged() override { m_pOwner->OnSuperPresetChanged(); }
    void OnLinkLawsChanged() override { m_pOwner->OnSuperPresetChanged(); }
    void OnCleared() override { m_pOwner->OnSuperPresetChanged(); }
    void OnReloaded() override { m_pOwner->OnSuperPresetChanged(); }

  private:
    PresetHandle* m_pOwner;
};

// Builds a list for this handle alone. The serializer given here is used by GetChunk ahead of the
// list's own.
PresetHandle::PresetHandle(uint32_t om, uint32_t sm, SubtypeMasks supportedMask,
                           const ConstPresetSet& systemPresets, const MutablePresetSet& userPresets,
                           std::shared_ptr<CLinkLawEntrySerializer> serializer,
                           std::shared_ptr<LinkLaws> linkLaws)
    : PresetHandle(std::make_shared<MergedPairList>(om, sm, systemPresets, userPresets),
                   supportedMask, std::move(linkLaws)) {
    m_pLinkLawSerializer = std::move(serializer);
}

// The list must not be null. Members are initialised in the order the class declares them, so m_om
// and m_sm must be declared before m_pList: once the list is moved from, it can no longer be read.
// In the same way m_pGivenLinkLaws must come before m_pLinkLaws. Being noexcept matters to Renew,
// which has no object left to return to if construction fails.
PresetHandle::PresetHandle(std::shared_ptr<MergedPairList> list, SubtypeMasks supportedMask,
                           std::shared_ptr<LinkLaws> linkLaws) noexcept
    : m_om(list->GetOutputMode()),
      m_sm(list->GetSoundMode()),
      m_nSupportedMask(supportedMask),
      m_pList(std::move(list)),
      m_pGivenLinkLaws(std::move(linkLaws)),
      m_pLinkLaws(m_pGivenLinkLaws ? m_pGivenLinkLaws.get() : &m_ownLinkLaws) {}

PresetHandle::~PresetHandle() {
    if (m_pSuperPreset)
        m_pSuperPreset->RemoveListener(m_pRelay);
}

// The object must be exactly a PresetHandle, not of a derived class. Listener, super preset and
// enabled tags are not carried over; the renewal count is, one higher, so a holder can tell that
// the handle started anew.
void PresetHandle::Renew(PresetHandle& handle, std::shared_ptr<MergedPairList> list,
                         SubtypeMasks supportedMask) {
    // A new object of the same type in the same storage: every member starts
    // as in a new handle, and the owners' pointers reach the new object.
    const uint64_t renewals = handle.m_nRenewals + 1;
    // The list came in by value, so it stays alive even if the old handle held the last other
    // reference to it.
    handle.~PresetHandle();
    new (&handle) PresetHandle(std::move(list), supportedMask);
    handle.m_nRenewals = renewals;
}

// Returns true whether or not the mask moves; the listener is told only when it does.
bool PresetHandle::SetSubtypeMasks(SubtypeMasks disable, SubtypeMasks enable) {
    ZPLOGD("SetSubtypeMasks om [%d] sm [%d] tag disable [0x%08x] tag enable [0x%08x]", m_om, m_sm,
           disable, enable);
    const SubtypeMasks final =
        GetFinalEnabledSubtypeMasks(m_nSupportedMask, m_subTypeMask, disable, enable);
    if (final != m_subTypeMask) {
        // The list is merged for the new mask at the next read.
        m_subTypeMask = final;
        UntakenAll();
        NotifyListenerChanged();
    }
    return true;
}

// Serial 0 names no particular change, and null ids mean that any parameter may have changed.
void PresetHandle::NotifyChanged(SubtypeMasks masks) {
    OnSetChanged(0, masks, nullptr);
}

void PresetHandle::OnSetChanged(uint64_t serial, SubtypeMasks masks,
                                const std::vector<uint32_t>* ids) {
    ZPLOGD("%s m_om %u m_sm %u m_subTypeMask 0x%x subTypeMasks 0x%x", "NotifyChanged", m_om, m_sm,
           m_subTypeMask, masks);
    // A change confined to tags that are off cannot alter this handle's result: with 0x4 enabled,
    // masks 0x3 gives 0 and returns. Enabling such a tag later changes the mask, which makes the
    // list merge again. Masks 0 always passes, as it concerns the base preset or all of them.
    if (masks != 0 && (masks & m_subTypeMask) == 0)
        return;
    // The list is marked before the listener is told, because a listener may read the handle from
    // within its callback.
    m_pList->NoteChanged(serial, masks, ids);
    // The sizes are added before duplicates are dropped, so the record may switch to "all"
    // slightly early but never outgrows kMaxTakenIds here.
    if (ids == nullptr || m_pSuperPreset != nullptr ||
        m_vUntakenIds.size() + ids->size() > kMaxTakenIds) {
        UntakenAll();
    } else if (!m_bUntakenAll) {
        for (uint32_t id : *ids) {
            if (std::find(m_vUntakenIds.begin(), m_vUntakenIds.end(), id) == m_vUntakenIds.end())
                m_vUntakenIds.push_back(id);
        }
    }
    NotifyListenerChanged();
}

void PresetHandle::NotifyListenerChanged() {
    if (m_pListener != nullptr)
        m_pListener->OnPresetHandleChanged(m_om, m_sm);
}

// Nothing is merged yet; the flag makes the next Recalculate merge the source again.
void PresetHandle::OnSuperPresetChanged() {
    m_bSuperPresetChanged = true;
    UntakenAll();
    NotifyListenerChanged();
}

// Lays the super preset over the list's result as the top layer. With 5=1.0 and 9=2.0 in the list
// and 9=3.0 and 12=4.0 in the source, m_merged becomes 5=1.0, 9=3.0, 12=4.0. The list must be up
// to date, and it is left untouched because other handles share it.
void PresetHandle::MergeSuperPreset() {
    m_merged = m_pList->Parameters();
    const ParameterMap params = m_pSuperPreset->GetParameters();
    for (const auto& kv : params)
        m_merged.Set(kv.first, kv.second);
    // Entries of the previous merge go first, or each merge would add to them. The list's entries
    // precede the super preset's to keep the layer order.
    m_pLinkLaws->ClearEntries();
    m_pLinkLaws->AddEntries(m_pList->Entries());
    m_pLinkLaws->AddEntries(m_pSuperPreset->GetLinkLawEntries());
    m_vMergedEntries = m_pLinkLaws->GetEntries();
}

// A missing parameter counts as off. The merged parameters must be current, as this does not
// recalculate.
bool PresetHandle::FlagSet(uint32_t id) const {
    double v = 0;
    return Merged().Get(id, v) && v != 0;
}

// Rebuilds the overlay and m_nFinalCount when relay is set; otherwise it changes neither and at
// most logs.
void PresetHandle::ApplyLinkLaws(bool relay) {
    // Without a relay the switches are read only for the debug line.
    const bool logs = OrvexLog::Passes(ORVEX_LOG_Preset, ORVEX_LEVEL_DEBUG);
    if (!relay && !logs)
        return;
    // A handle without link-law values over the list's own entries lays
    // nothing over them (every target needs a source value): the usual
    // handle of a mode change.
    const bool bare = !m_pSuperPreset && m_pLinkLaws == &m_ownLinkLaws &&
                      !m_ownLinkLaws.HasSources() && m_pList->EntriesConvert();
    // Relay is certain to be set here, since a call with neither relay nor logging has returned
    // above.
    if (bare && !logs) {
        m_overlay.Clear();
        m_nFinalCount = Merged().Size();
        return;
    }
    // The list reads the switches once for all its handles.
    const bool active = m_pSuperPreset ? FlagSet(kLinkLawActiveParam) : m_pList->LinkLawsActive();
    const bool simulation =
        m_pSuperPreset ? FlagSet(kLinkLawSimulationParam) : m_pList->LinkLawsSimulation();
    if (active && !simulation) {
        ZPLOGD("LinkLaws is active");
    } else if (active) {
        ZPLOGD("LinkLaws is simulation");
    } else {
        ZPLOGD("LinkLaws is inactive");
    }
    if (!relay)
        return;
    // The link-law values are few: they are laid over the merged parameters
    // as a list of their own, so a source change touches only the source and
    // target ids.
    m_overlay.Clear();
    // In simulation the overlay stays empty, so readers get the merged values unchanged.
    if (active && !simulation && !bare) {
        for (const auto& kv : m_pLinkLaws->SourceParameters())
            m_overlay.Set(kv.first, kv.second);
        // Targets are set after sources, so an id that is both ends up with its target value.
        for (const auto& e : m_pLinkLaws->TargetValues())
            m_overlay.Set(e.m_nId, e.m_dValue);
    }
    const ParameterList& merged = Merged();
    m_nFinalCount = merged.Size();
    // Only overlay ids that the merged list lacks add to the count: merged ids 1, 4, 7 with
    // overlay ids 4, 9 give 3 + 1 = 4. CopyFinal sizes its output by this number.
    for (const auto& e : m_overlay) {
        if (!merged.Has(e.m_nId))
            ++m_nFinalCount;
    }
}

// Brings the handle up to date, or returns early when nothing moved. The order matters: the list
// first, then the entries taken from it, then the super preset merged over both, and last the
// overlay, which needs all of these.
void PresetHandle::Recalculate() {
    // The list is merged for one mask at a time, and another handle may have updated it for a
    // different one, so the handle's own mask goes in with each read.
    m_pList->Update(m_subTypeMask);
    // The first run must go through even if the list's counters equal the handle's starting
    // values, hence m_bSeenAny.
    const bool listChanged = !m_bSeenAny || m_pList->Version() != m_nSeenVersion;
    if (!listChanged && !m_bSuperPresetChanged && !m_bLinkLawSourcesChanged)
        return;
    const bool rebuilt = !m_bSeenAny || m_pList->Rebuilds() != m_nSeenRebuilds;
    const bool reshaped = rebuilt || m_pList->Reshaped() != m_nSeenReshaped;
    // The overlay and the count stay as they are after a patch that neither
    // switched link laws nor added or removed a merged parameter.
    const bool relay =
        reshaped || m_bSuperPresetChanged || m_bLinkLawSourcesChanged || m_pSuperPreset != nullptr;
    // With a super preset this is left to MergeSuperPreset, which fills the link laws from both
    // sources.
    if (rebuilt && !m_pSuperPreset) {
        // New layers: the link-law entries are taken from them again
        // (shared with the list by the handle's own link laws).
        if (m_pGivenLinkLaws) {
            m_pLinkLaws->ClearEntries();
            m_pLinkLaws->AddEntries(m_pList->Entries());
        } else {
            m_ownLinkLaws.SetEntries(m_pList->SharedEntries());
        }
    }
    // A reshaped list may differ in more than the noted ids. This has to precede the test of
    // m_bUntakenAll below, which picks between noting single ids and noting none.
    if (reshaped || m_pSuperPreset)
        UntakenAll();
    if (m_pSuperPreset && (listChanged || m_bSuperPresetChanged))
        MergeSuperPreset();
    if (relay && !m_bUntakenAll) {
        // Only the link-law values moved: the ids that leave the overlay and
        // those in it are the values that changed.
        for (const auto& e : m_overlay)
            NoteUntaken(e.m_nId);
        // The old overlay is noted before this call clears it. If it held 10 and 20 and the new
        // one holds 20 and 30, all three ids are noted, and 10 is then handed out with its merged
        // value again.
        ApplyLinkLaws(true);
        for (const auto& e : m_overlay)
            NoteUntaken(e.m_nId);
    } else {
        ApplyLinkLaws(relay);
    }
    // The counters and flags are settled last, so an exception on the way leaves the handle stale
    // and the next read tries again.
    m_nSeenVersion = m_pList->Version();
    m_nSeenRebuilds = m_pList->Rebuilds();
    m_nSeenReshaped = m_pList->Reshaped();
    m_bSeenAny = true;
    m_bSuperPresetChanged = m_bLinkLawSourcesChanged = false;
}

// Records an id once. A new id that finds the record full turns it into "all"; an id already noted
// never does.
void PresetHandle::NoteUntaken(uint32_t id) {
    if (m_bUntakenAll)
        return;
    if (std::find(m_vUntakenIds.begin(), m_vUntakenIds.end(), id) != m_vUntakenIds.end())
        return;
    if (m_vUntakenIds.size() >= kMaxTakenIds) {
        UntakenAll();
        return;
    }
    m_vUntakenIds.push_back(id);
}

// Walks two ascending lists as one, passing each id once and in ascending order. Merged 1=0.1,
// 4=0.4, 7=0.7 under overlay 4=9, 5=2 gives 1=0.1, 4=9, 5=2, 7=0.7. Callers rely on both the order
// and the number of calls.
template <typename Fn>
void PresetHandle::ForEachFinal(Fn fn) const {
    // The overlay is a handful of ids: runs of merged parameters between them
    // are walked by a tight loop.
    const ParameterList& merged = Merged();
    auto m = merged.begin();
    const auto end = merged.end();
    for (const auto& o : m_overlay) {
        for (; m != end && m->m_nId < o.m_nId; ++m)
            fn(m->m_nId, m->m_dValue);
        // The overlay replaces this merged value, so it is skipped; otherwise the id would be
        // passed twice.
        if (m != end && m->m_nId == o.m_nId)
            ++m;
        fn(o.m_nId, o.m_dValue);
    }
    for (; m != end; ++m)
        fn(m->m_nId, m->m_dValue);
}

// The overlay is asked first, so a link-law value wins over the merged one. Callers recalculate
// beforehand.
bool PresetHandle::FindFinal(uint32_t id, double& value) const {
    return m_overlay.Get(id, value) || Merged().Get(id, value);
}

bool PresetHandle::GetParameter(uint32_t id, double& value) {
    Recalculate();
    return FindFinal(id, value);
}

// values[i] belongs to ids[i], and a missing id keeps its slot, so the two stay aligned. With two
// of three ids found, the result is false if requireAll is set and true if not.
bool PresetHandle::GetParameterArray(const std::vector<uint32_t>& ids, std::vector<double>& values,
                                     bool requireAll) {
    ZPLOGD("%s om %u sm %u subTypeMask 0x%x", "GetParameterArray", m_om, m_sm, m_subTypeMask);
    Recalculate();
    values.resize(ids.size());
    size_t found = 0;
    for (size_t i = 0; i < ids.size(); ++i) {
        if (!FindFinal(ids[i], values[i])) {
            auto at =
                std::lower_bound(m_vReportedMissing.begin(), m_vReportedMissing.end(), ids[i]);
            // The warning comes once per id and handle. Inserting at the lower bound keeps the
            // vector sorted for the next search; once it is full, further missing ids go unlogged.
            if ((at == m_vReportedMissing.end() || *at != ids[i]) &&
                m_vReportedMissing.size() < kMaxReportedMissing) {
                m_vReportedMissing.insert(at, ids[i]);
                ZPLOGW("GetParameterArray: Could not find parameter %u", ids[i]);
            }
            continue;
        }
        ++found;
    }
    // An empty request succeeds with requireAll (0 == 0) and fails without it (0 > 0).
    const bool ret = requireAll ? found == ids.size() : found > 0;
    ZPLOGD("GetParameterArray ret %s", ret ? "True" : "False");
    return ret;
}

// Leaves the record of untaken ids alone, so a later take still hands out the same changes.
bool PresetHandle::GetAllParameters(std::vector<uint32_t>& ids, std::vector<double>& values) {
    Recalculate();
    CopyFinal(ids, values);
    return true;
}

// The lambda writes without a bounds check, so m_nFinalCount must equal the number of values
// ForEachFinal passes; Recalculate has to run first.
void PresetHandle::CopyFinal(std::vector<uint32_t>& ids, std::vector<double>& values) const {
    ids.resize(m_nFinalCount);
    values.resize(m_nFinalCount);
    // Through plain pointers: the stores cannot alias the vectors' own fields.
    uint32_t* pId = ids.data();
    double* pValue = values.data();
    ForEachFinal([&pId, &pValue](uint32_t id, double value) {
        *pId++ = id;
        *pValue++ = value;
    });
}

bool PresetHandle::TakeParameters(std::vector<uint32_t>& ids, std::vector<double>& values,
                                  bool& all) {
    Recalculate();
    TakeRecalculated(ids, values, all);
    return true;
}

// On entry, all set to true asks for the whole list; on return it tells whether the whole list was
// given. When it is false, the output holds only changed values, to be laid over those taken
// earlier. Either way the record is emptied, so a change is handed out once.
void PresetHandle::TakeRecalculated(std::vector<uint32_t>& ids, std::vector<double>& values,
                                    bool& all) {
    if (all || m_bUntakenAll) {
        all = true;
        m_bUntakenAll = false;
        m_vUntakenIds.clear();
        CopyFinal(ids, values);
        return;
    }
    // Ids were noted in order of change; sorting makes a partial take ascending, as a full one is.
    if (m_vUntakenIds.size() > 1)
        std::sort(m_vUntakenIds.begin(), m_vUntakenIds.end());
    ids.clear();
    values.clear();
    for (uint32_t id : m_vUntakenIds) {
        double value = 0;
        // An id that no longer has a final value is left out rather than passed as 0.
        if (FindFinal(id, value)) {
            ids.push_back(id);
            values.push_back(value);
        }
    }
    m_vUntakenIds.clear();
}

// Callers must read the result through taken, since ids and values are not filled when the list's
// arrays are lent. Those arrays belong to the list and are remade after its version moves, so the
// pointers are for use before the next update.
bool PresetHandle::TakeParametersLent(std::vector<uint32_t>& ids, std::vector<double>& values,
                                      bool& all, TakenParameters& taken) {
    Recalculate();
    // An overlay or a super preset makes the final values this handle's own, and the list's arrays
    // would then be wrong for it.
    if ((all || m_bUntakenAll) && m_overlay.Empty() && !m_pSuperPreset) {
        // The final parameters are the list's: lent, as every handle of the
        // list would copy the same arrays.
        all = true;
        m_bUntakenAll = false;
        m_vUntakenIds.clear();
        m_pList->Arrays(taken.ids, taken.values, taken.count);
        return true;
    }
    TakeRecalculated(ids, values, all);
    // These point into the caller's vectors, which must stay unchanged while taken is in use.
    taken = {ids.data(), values.data(), ids.size()};
    return true;
}

ParameterMap PresetHandle::GetParameters() {
    Recalculate();
    ParameterMap out;
    // Ids arrive ascending, so the end is the right hint for each insertion and no search is
    // needed.
    ForEachFinal([&out](uint32_t id, double value) { out.emplace_hint(out.end(), id, value); });
    return out;
}

// The values beneath the overlay, as they are before link laws apply.
ParameterMap PresetHandle::GetMergedParameters() {
    Recalculate();
    ParameterMap out;
    for (const auto& e : Merged())
        out.emplace_hint(out.end(), e.m_nId, e.m_dValue);
    return out;
}

size_t PresetHandle::GetParameterCount() {
    Recalculate();
    return m_nFinalCount;
}

bool PresetHandle::HasParameter(uint32_t id) {
    Recalculate();
    return m_overlay.Has(id) || Merged().Has(id);
}

// Gives the merged link-law entries as bytes. Another index fails and leaves bytes as they were;
// having no entries is a success with empty bytes; a failed serialisation leaves them empty.
bool PresetHandle::GetChunk(uint32_t index, std::vector<uint8_t>& bytes) {
    if (index != ZAAC_LINKLAWS) {
        ZPLOGE("support index as ZAAC_LINKLAWS only");
        return false;
    }
    Recalculate();
    bytes.clear();
    if (MergedEntries().empty())
        return true;
    CLinkLawEntrySerializer& serializer =
        m_pLinkLawSerializer ? *m_pLinkLawSerializer : m_pList->Serializer();
    if (!serializer.Serialize(MergedEntries())) {
        ZPLOGE("serialize LinkLaws fail");
        return false;
    }
    const uint8_t* p = serializer.GetBuffer();
    // Copied out because the buffer belongs to the serializer, which may be the list's and so in
    // use by other handles.
    bytes.assign(p, p + serializer.GetSize());
    return true;
}

void PresetHandle::Dump() const {
    ZPLOGI("PresetHandle om %u sm %u supported subtype mask 0x%x subtype mask 0x%x", m_om, m_sm,
           m_nSupportedMask, m_subTypeMask);
}

// Recalculates first, because the entries are taken from the list only then.
std::map<uint32_t, uint32_t> PresetHandle::GetLinkLawMasterToSource() {
    Recalculate();
    return m_pLinkLaws->GetMasterToSource();
}

// Returns whether the link laws took the value, independently of whether the listener is told.
// That happens only while the active flag is set, in simulation too.
bool PresetHandle::SetLinkLawValue(uint32_t index, double value) {
    ZPLOGD("PresetHandle::SetLinkLawValue %u %lf", index, value);
    const bool ok = m_pLinkLaws->SetSourceValue(index, value);
    m_bLinkLawSourcesChanged = true;
    // The active flag lives in the merged parameters, which must be current.
    Recalculate();
    if (FlagSet(kLinkLawActiveParam))
        NotifyListenerChanged();
    return ok;
}

// Does not recalculate, and tells the listener whether or not link laws are active; the next read
// lays the overlay anew.
bool PresetHandle::ClearLinkLawSource(uint32_t index) {
    ZPLOGD("PresetHandle::ClearLinkLawSource %u", index);
    m_pLinkLaws->ClearSource(index);
    m_bLinkLawSourcesChanged = true;
    NotifyListenerChanged();
    return true;
}

// Needs no recalculation: sources are set directly on the link laws, not merged from presets.
std::map<uint32_t, double> PresetHandle::GetLinkLawSources() const {
    return m_pLinkLaws->GetSources();
}

bool PresetHandle::HasLinkLawSources() const {
    // Link laws given at construction may answer GetSources their own way.
    return m_pLinkLaws == &m_ownLinkLaws ? m_ownLinkLaws.HasSources()
                                         : !m_pLinkLaws->GetSources().empty();
}

bool PresetHandle::IsLinkLawSimulation() {
    Recalculate();
    double v = 0;
    // The merged parameter decides when present, even if it is 0; only without it are the link
    // laws asked.
    if (Merged().Get(kLinkLawSimulationParam, v))
        return v != 0;
    return m_pLinkLaws->IsSimulation();
}

std::vector<CLinkLawEntry> PresetHandle::GetLinkLawEntries() {
    Recalculate();
    return m_pLinkLaws->GetEntries();
}

// A null source or the current one is ignored, so the source in place stays.
void PresetHandle::SetSuperPreset(const std::shared_ptr<ISuperPresetSource>& source) {
    if (!source || source == m_pSuperPreset)
        return;
    // The old source must let go of the relay before its pointer is replaced, or its events would
    // go on marking this handle stale.
    if (m_pSuperPreset)
        m_pSuperPreset->RemoveListener(m_pRelay);
    // One relay serves each source in turn, as it knows only the handle.
    if (!m_pRelay)
        m_pRelay = std::make_shared<SuperPresetRelay>(this);
    m_pSuperPreset = source;
    m_pSuperPreset->AddListener(m_pRelay);
    // Merged even when empty (the merged view now includes it); only a source
    // with contents changes the result, so only that one is told.
    m_bSuperPresetChanged = true;
    UntakenAll();
    if (!m_pSuperPreset->IsEmpty())
        NotifyListenerChanged();
}

}  // namespace OrvexFX
