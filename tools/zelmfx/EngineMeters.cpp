/*
 * Lists the meters the reference engine offers and reads a batch of them with a single command to
 * an effect. Each request goes out as three words; the fixed-size entries that return are put back
 * into the order of the requests. Reading fails as a whole on a malformed reply, while a meter the
 * engine lacks only leaves its own value unread.
 */
#include "EngineMeters.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "Meters/MetersCommand.h"
#include "Shared/ZelmCommands.h"

namespace zelmfx {

using OrvexFX::eMeterType_Float;
using OrvexFX::eMeterType_Int;

std::vector<MeterRequest> ReferenceEngineMeters(uint32_t channels) {
    std::vector<MeterRequest> m;
    // Holds for up to 8 channels: channel 7 takes ids 7 and 15, just below gain reduction at 16.
    for (uint32_t c = 0; c < channels; ++c)
        m.push_back({c, eMeterType_Float, "input peak ch" + std::to_string(c) + " dBFS"});
    for (uint32_t c = 0; c < channels; ++c)
        m.push_back({8 + c, eMeterType_Float, "output peak ch" + std::to_string(c) + " dBFS"});
    m.push_back({16, eMeterType_Float, "gain reduction dB"});
    m.push_back({17, eMeterType_Float, "system volume dB"});
    m.push_back({0, eMeterType_Int, "frames processed"});
    m.push_back({1, eMeterType_Int, "refused blocks"});
    return m;
}

bool ReadMeterValues(effect_handle_t h, const std::vector<MeterRequest>& batch, uint32_t operation,
                     std::vector<MeterValue>& values, int32_t& ret) {
    std::vector<uint32_t> payload;
    for (const MeterRequest& m : batch) {
        payload.push_back(m.id);
        payload.push_back(m.type);
        payload.push_back(operation);
    }
    // The count starts as a value no answer can hold, so a library that
    // ignores the command is told apart from one that answers.
    std::vector<uint8_t> reply(static_cast<size_t>(OrvexFX::MetersReplySize(batch.size())), 0);
    const uint32_t kUnanswered = 0xffffffffu;
    std::memcpy(reply.data(), &kUnanswered, 4);
    uint32_t replySize = static_cast<uint32_t>(reply.size());
    ret = (*h)->command(h, OrvexFX::SL_CMD_ORVEXFX_UPDATE_METERS,
                        static_cast<uint32_t>(payload.size() * sizeof(uint32_t)), payload.data(),
                        &replySize, reply.data());
    uint32_t count = kUnanswered;
    if (replySize >= 4 && replySize <= reply.size())
        std::memcpy(&count, reply.data(), 4);
    // The last test keeps the loop below within the bytes the library says it wrote.
    if (ret != 0 || count != batch.size() || OrvexFX::MetersReplySize(count) > replySize)
        return false;
    // Entries come in ascending id order.
    std::vector<size_t> order(batch.size());
    std::iota(order.begin(), order.end(), size_t{0});
    // order[i] is the request that entry i answers: ids 0, 8, 1, 9 give 0, 2, 1, 3, so the second
    // entry fills values[2].
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return batch[a].id < batch[b].id; });
    values.assign(batch.size(), MeterValue{});
    for (uint32_t i = 0; i < count; ++i) {
        // The size of a reply with i entries is also the offset of entry i.
        const uint8_t* e = reply.data() + OrvexFX::MetersReplySize(i);
        MeterValue& v = values[order[i]];
        v.read = e[0] == 1;
        if (!v.read)
            continue;
        if (batch[order[i]].type == eMeterType_Int) {
            int32_t n;
            std::memcpy(&n, e + 4, 4);
            v.value = n;
        } else {
            float f;
            std::memcpy(&f, e + 4, 4);
            v.value = static_cast<double>(f);
        }
    }
    return true;
}

}  // namespace zelmfx
