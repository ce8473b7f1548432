// Link-law chunks from outside: decode, convert every curve, encode again.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Cross/PresetSet/LinkLawEntrySerializer.h"
#include "Cross/PresetSet/LinkLaws.h"
#include "zplatform/HostControl.h"

// Feeds arbitrary bytes to the link-law decoder and, if they decode, loads the entries into a
// LinkLaws and runs its conversions, with log echo off.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zplatform::SetLogEcho(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace OrvexFX;
    CLinkLawEntrySerializer serializer;
    std::vector<CLinkLawEntry> entries;
    if (!serializer.Deserialize(data, size, entries))
        return 0;
    LinkLaws laws;
    laws.AddEntries(entries);
    // Source i gets 10.0 * i, so source 3 holds 30.0 when the conversions below run.
    for (uint32_t i = 0; i < kLinkLawSourceCount; ++i)
        laws.SetSourceValue(i, 10.0 * i);
    laws.GetTargetValues();
    laws.GetMasterToSource();
    serializer.Serialize(entries);
    return 0;
}
