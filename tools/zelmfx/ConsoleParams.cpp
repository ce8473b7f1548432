/*
 * Turns the JSON text of a parameter file into a list of ConsoleParam, or into one message about
 * the first fault met. LoadConsoleParams reads the file, checks its size, hands the text to
 * ParseConsoleParams and puts the path in front of any message that comes back. Entries are
 * checked in file order, and the caller's list changes once the whole document has passed.
 */
#include "ConsoleParams.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

namespace zelmfx {
namespace {

constexpr size_t kMaxFileBytes = 1 << 20;

// Decimal, or hexadecimal after 0x, the whole text.
bool ParseWhole(const std::string& text, long long& out) {
    // "0x" alone has two characters, so it is taken as decimal; strtoull then stops at the x and
    // the text is refused.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const char* begin = text.c_str() + (hex ? 2 : 0);
    // strtoull accepts a sign and would turn "-1" into a huge unsigned value, so signs are refused
    // before it runs.
    if (*begin == '\0' || *begin == '-' || *begin == '+' || *begin == ' ')
        return false;
    char* end = nullptr;
    // strtoull reports overflow through errno and does not clear it on success, so an old error
    // would otherwise look like a new one.
    errno = 0;
    const unsigned long long v = std::strtoull(begin, &end, hex ? 16 : 10);
    if (errno != 0 || *end != '\0' || v > 0xffffffffull)
        return false;
    out = static_cast<long long>(v);
    return true;
}

bool ReadId(const nlohmann::json& v, uint32_t& id) {
    long long n = 0;
    // The unsigned case comes first because is_number_integer is true for unsigned values too. The
    // bound is tested before the cast, so a value above the signed range cannot turn negative. A
    // negative literal takes the next branch and fails the n < 0 test.
    if (v.is_number_unsigned()) {
        if (v.get<uint64_t>() > 0xffffffffull)
            return false;
        n = static_cast<long long>(v.get<uint64_t>());
    } else if (v.is_number_integer()) {
        n = v.get<long long>();
    } else if (v.is_string()) {
        if (!ParseWhole(v.get<std::string>(), n))
            return false;
    } else {
        return false;
    }
    if (n < 0 || n > 0xffffffffLL)
        return false;
    id = static_cast<uint32_t>(n);
    return true;
}

bool ReadNumber(const nlohmann::json& entry, const char* key, double& out) {
    const auto it = entry.find(key);
    if (it == entry.end() || !it->is_number())
        return false;
    out = it->get<double>();
    return std::isfinite(out);
}

}  // namespace

bool ParseConsoleParams(const std::string& text, std::vector<ConsoleParam>& out,
                        std::string& error) {
    // The last two arguments turn exceptions off, so bad JSON comes back as a discarded value, and
    // let the file contain comments.
    const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false, true);
    if (doc.is_discarded() || !doc.is_object() || !doc.contains("parameters") ||
        !doc["parameters"].is_array()) {
        error = "not a parameter description (an object with a \"parameters\" array)";
        return false;
    }
    const nlohmann::json& list = doc["parameters"];
    if (list.size() > kMaxConsoleParams) {
        error = "more than " + std::to_string(kMaxConsoleParams) + " parameters";
        return false;
    }
    std::vector<ConsoleParam> params;
    std::set<uint32_t> seen;
    for (size_t i = 0; i < list.size(); ++i) {
        const nlohmann::json& e = list[i];
        const std::string where = "parameter " + std::to_string(i + 1);
        ConsoleParam p;
        if (!e.is_object() || !e.contains("id") || !ReadId(e["id"], p.id)) {
            error = where + ": \"id\" must be a 32-bit unsigned number";
            return false;
        }
        // Duplicates are found by value, not by spelling: "0x10" and 16 are the same id.
        if (!seen.insert(p.id).second) {
            error = where + ": id " + std::to_string(p.id) + " is listed twice";
            return false;
        }
        if (!e.contains("name") || !e["name"].is_string() || e["name"].get<std::string>().empty()) {
            error = where + ": \"name\" must be a text";
            return false;
        }
        p.name = e["name"].get<std::string>();
        if (e.contains("unit")) {
            if (!e["unit"].is_string()) {
                error = where + ": \"unit\" must be a text";
                return false;
            }
            p.unit = e["unit"].get<std::string>();
        }
        const bool hasMin = e.contains("min"), hasMax = e.contains("max");
        if (hasMin || hasMax) {
            // ReadNumber fails on a missing key, which is how one bound without the other is
            // refused.
            if (!ReadNumber(e, "min", p.min) || !ReadNumber(e, "max", p.max) || !(p.min < p.max)) {
                error = where + ": \"min\" and \"max\" must be numbers with min < max";
                return false;
            }
            p.hasRange = true;
        }
        if (e.contains("step") && (!ReadNumber(e, "step", p.step) || !(p.step > 0))) {
            error = where + ": \"step\" must be a number above 0";
            return false;
        }
        params.push_back(p);
    }
    // Reached when no entry failed; on an error return, out still holds what the caller had.
    out.swap(params);
    return true;
}

bool LoadConsoleParams(const std::string& path, std::vector<ConsoleParam>& out,
                       std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot be read";
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (text.str().size() > kMaxFileBytes) {
        error = path + ": larger than 1 MiB";
        return false;
    }
    if (!ParseConsoleParams(text.str(), out, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

}  // namespace zelmfx
