#include "Cross/PresetSet/PresetLoad.h"

#include <mutex>

#include "Log/OrvexLog.h"
#include "Shared/Utils/LoadedFiles.h"
#include "Shared/Utils/ZelmMutex.h"

namespace OrvexFX {

namespace {

std::unique_ptr<ZpsReader> NewReader() {
    return std::make_unique<ZpsReader>(
        std::string(), std::string(), std::make_shared<PresetFactory>(),
        std::make_shared<PresetSetFactory>(), std::make_shared<PresetHandleFactory>());
}

}  // namespace

PresetLoad::~PresetLoad() = default;

ZelmMutex& PresetLoad::BuildMutex() {
    // At most one parse's memory in the process at a time.
    static ZelmMutex s_mutex;
    return s_mutex;
}

std::unique_ptr<PresetLoad> PresetLoad::FromFiles(const std::string& systemFile,
                                                  const std::string& userFile) {
    std::unique_ptr<PresetLoad> load(new PresetLoad());
    load->m_bFiles = true;
    load->m_strSystemFile = systemFile;
    load->m_strUserFile = userFile;
    return load;
}

std::unique_ptr<PresetLoad> PresetLoad::FromBuffer(PresetBytes bytes, bool isUser) {
    std::unique_ptr<PresetLoad> load(new PresetLoad());
    load->m_bytes = std::move(bytes);
    load->m_bUser = isUser;
    return load;
}

bool PresetLoad::Prepare(const std::shared_ptr<IPresetSet>& set) {
    m_pSet = set;
    m_pTarget = set ? set->NewLoadTarget() : nullptr;
    return m_pTarget != nullptr;
}

bool PresetLoad::Build() {
    if (!m_pTarget)
        return false;
    ZelmLock lock(BuildMutex());
    m_pReader = NewReader();
    if (m_bFiles) {
        m_pReader->SetZps(m_strSystemFile, m_strUserFile);
        m_bBuilt = m_pReader->Read(m_pTarget);
    } else {
        // The reader parses a user buffer as one, so that it lands on the
        // system presets the target already holds.
        m_bBuilt = m_pReader->ParseBuffer(m_bytes.Bytes(), m_bUser) &&
                   m_pReader->ZpsBufferReader::Read(m_pTarget);
        m_bytes.Clear();
    }
    return m_bBuilt;
}

bool PresetLoad::Apply() {
    if (!m_bBuilt || !m_pSet)
        return false;
    if (!m_pTarget->IsPresetsLoaded()) {
        ZPLOGE("the load holds no system presets; the presets stay as they were");
        return false;
    }
    if (!m_pSet->TakeLoaded(*m_pTarget)) {
        // The set took another load since Prepare: build on what it holds now.
        m_pTarget = m_pSet->NewLoadTarget();
        const bool rebuilt = m_bFiles ? m_pReader->ReadParsed(m_pTarget)
                                      : m_pReader->ZpsBufferReader::Read(m_pTarget);
        if (!rebuilt || !m_pTarget->IsPresetsLoaded() || !m_pSet->TakeLoaded(*m_pTarget)) {
            ZPLOGE("the load holds no system presets; the presets stay as they were");
            return false;
        }
    }
    for (const FileIdentity& file : m_pReader->GetSystemFiles())
        LoadedFiles::Note(file, LoadedFiles::kSystemPresets);
    for (const FileIdentity& file : m_pReader->GetUserFiles())
        LoadedFiles::Note(file, LoadedFiles::kUserPresets);
    // The old content leaves with the target (freed once the caller drops this load).
    return true;
}

}  // namespace OrvexFX
