// The last facade-level enable, smoothing, system volume and force-bypass
// call, replayed in that order.
#pragma once

#include <string>

namespace OrvexFX {

// Receives the replayed calls, synchronously on the thread that runs RequestCacheCallback.
class IOrvexFxCommandResendHandler {
  public:
    virtual ~IOrvexFxCommandResendHandler() = default;
    virtual bool ResendEnable(const std::string& algName, bool enable) = 0;
    virtual bool ResendSetSmoothingEnable(bool enable) = 0;
    virtual bool ResendSetSystemVolume(double gain, bool bNoFadeIn) = 0;
    virtual bool ResendSetForceBypassAlg(const std::string& algName, bool bypass) = 0;
};

class OrvexFxCommandCache {
  public:
    explicit OrvexFxCommandCache(IOrvexFxCommandResendHandler* pHandler) : m_pHandler(pHandler) {}

    void StoreEnable(const std::string& algName, bool enable);
    void StoreSmoothingEnable(bool enable);
    void StoreSystemVolume(double gain, bool bNoFadeIn);
    void StoreForceBypassAlg(const std::string& algName, bool bypass);
    void RequestCacheCallback();

  private:
    // The flag tells a stored false or empty name from nothing stored yet.
    struct NamedFlag {
        bool m_bSet = false;
        std::string m_strAlgName;
        bool m_bValue = false;
    };

    // Not owned: the cache never deletes it, so it must stay valid for every RequestCacheCallback.
    // Null turns the replay into a logged no-op.
    IOrvexFxCommandResendHandler* m_pHandler;
    NamedFlag m_enable;
    bool m_bSmoothingSet = false;
    bool m_bSmoothing = false;
    bool m_bVolumeSet = false;
    // This default is not sent by itself; the gain is replayed only once m_bVolumeSet is true.
    double m_dGain = 1.0;
    bool m_bNoFadeIn = false;
    NamedFlag m_forceBypass;
};

}  // namespace OrvexFX
