/*
 * Turns an effect's state and one interval's audio findings into lines of text. The control line
 * is got by sending two query commands to the effect, while the audio line is made from values the
 * caller has gathered. Nothing is printed or remembered here, so a caller can compare two lines to
 * see whether something changed.
 */
#include "GraphPrinter.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "Shared/ZelmCommands.h"

namespace zelmfx {

std::string GraphStamp(double t) {
    char text[32];
    std::snprintf(text, sizeof(text), "[%7.3f]", t);
    return text;
}

std::string GraphDb(double v) {
    char text[32];
    // From here down one decimal would print as -200.0 or less; the -200 that GraphAudioLine uses
    // for a zero peak falls in this range.
    if (v <= -199.95)
        return "silence";
    std::snprintf(text, sizeof(text), "%.1f", v);
    return text;
}

std::string GraphControlLine(effect_handle_t h) {
    std::string line;
    // Modes and tags as the companion application reads them.
    uint8_t gui[12] = {};
    uint32_t size = sizeof(gui);
    int32_t ret =
        (*h)->command(h, OrvexFX::SL_CMD_ORVEXFX_GET_PARAMETERS_FOR_GUI, 0, nullptr, &size, gui);
    // The reply counts when its full 12 bytes came back; a shorter one would leave zeros that look
    // like real modes.
    if (ret == 0 && size == sizeof(gui)) {
        uint32_t tags;
        uint16_t om, sm, usm;
        // Tags at offset 0, then three 16-bit modes at 4, 6 and 8; the last two bytes are not
        // shown. memcpy is used as the byte buffer has no alignment to rely on.
        std::memcpy(&tags, gui, 4);
        std::memcpy(&om, gui + 4, 2);
        std::memcpy(&sm, gui + 6, 2);
        std::memcpy(&usm, gui + 8, 2);
        char text[96];
        // The modes are signed: 0xffff prints as -1, not 65535.
        std::snprintf(text, sizeof(text), "om %d sm %d usm %d tags 0x%x", static_cast<int16_t>(om),
                      static_cast<int16_t>(sm), static_cast<int16_t>(usm), tags);
        line = text;
    } else {
        line = "modes not read (returned " + std::to_string(ret) + ", reply size " +
               std::to_string(size) + ")";
    }
    // The handler answers for the effect and its slaves together.
    uint8_t any = 0xff;
    size = 1;
    ret = (*h)->command(h, OrvexFX::SL_CMD_ORVEXFX_IS_ANY_ALG_ENABLED, 0, nullptr, &size, &any);
    // The 0xff set before the call is above 1, so a command that returns 0 without writing its
    // answer is reported as not read.
    if (ret == 0 && size == 1 && any <= 1)
        line += any != 0 ? ", enabled" : ", not enabled";
    else
        line += ", enable not read (returned " + std::to_string(ret) + ", reply size " +
                std::to_string(size) + ")";
    return line;
}

std::string GraphAudioLine(const GraphAudioSeen& e) {
    std::string line;
    if (!e.fed)
        line = "audio idle";
    else if (!e.sound)
        line = "audio silent";
    else
        line = e.changed ? "audio processed" : "audio passed through unchanged";
    auto dbfs = [](float v) {
        return v > 0.0f ? 20.0 * std::log10(static_cast<double>(v)) : -200.0;
    };
    if (e.fed && e.metered)
        line += ", peak in " + GraphDb(e.peakIn) + " out " + GraphDb(e.peakOut) + " dBFS";
    else if (e.fed)
        line += ", measured peak in " + GraphDb(dbfs(e.ownIn)) + " out " + GraphDb(dbfs(e.ownOut)) +
                " dBFS (no engine meters)";
    return line;
}

}  // namespace zelmfx
