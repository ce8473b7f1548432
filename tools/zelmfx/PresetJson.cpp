/*
 * Converts between a JSON description of a preset file and its binary form, in both directions.
 * For compiling, parse helpers check each JSON value and throw an error that carries its path,
 * Compile appends one length-prefixed section after another to a byte vector, and the total size
 * is patched into the header last. For dumping, ZpsBufferReader parses the bytes, the JSON is
 * built from the reader's maps, and the result is compiled again and compared with the input.
 * Differences between the two become warnings, not failures. State travels through arguments only:
 * the output, the error text and a growing list of warnings.
 */
#include "PresetJson.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <stdexcept>

#include "Cross/PresetSet/LinkLawEntrySerializer.h"
#include "Cross/PresetSet/PresetFactory.h"
#include "Cross/PresetSet/PresetUtils.h"
#include "Cross/PresetSet/ZpsBufferReader.h"
#include "Shared/Utils/ByteIo.h"

namespace zelmfx {

using namespace OrvexFX;

namespace {

// Carries the JSON path of the bad value in front of the message, as in "/presets/2/om: must not
// be negative". The root has the empty path, so its messages start with ":", which
// CompilePresetJson looks for.
struct SourceError : std::runtime_error {
    SourceError(const std::string& path, const std::string& what)
        : std::runtime_error(path + ": " + what) {}
};

// The width is a minimum: Hex(0x1A, 4) gives "0x001A", while a value with more digits is printed
// in full. The longest result for width 8 is ten characters and the terminator, which fits the
// buffer.
std::string Hex(uint32_t v, int width) {
    char buf[16];
    std::snprintf(buf, sizeof(buf), "0x%0*X", width, v);
    return buf;
}

std::string Hex64(uint64_t v) {
    char buf[24];
    // The cast matches the argument to %llX, since uint64_t may be a different type from unsigned
    // long long. The result has exactly 16 digits, the count ParseSpecial demands after "nan:0x".
    std::snprintf(buf, sizeof(buf), "0x%016llX", static_cast<unsigned long long>(v));
    return buf;
}

// ---- reading the source ----

uint64_t ParseUnsigned(const Json& j, const std::string& path, uint64_t max) {
    uint64_t v = 0;
    // Tested before is_number_integer, which is also true for unsigned values. Taking a number
    // above INT64_MAX through the signed branch would make it look negative.
    if (j.is_number_unsigned()) {
        v = j.get<uint64_t>();
    } else if (j.is_number_integer()) {
        if (j.get<int64_t>() < 0)
            throw SourceError(path, "must not be negative");
        v = static_cast<uint64_t>(j.get<int64_t>());
    } else if (j.is_string()) {
        const std::string s = j.get<std::string>();
        size_t used = 0;
        try {
            // Base 0 lets the prefix choose: "0x10" is 16, "10" is 10 and "010" is octal 8. Text
            // without digits and values over 64 bits both throw, and used = 0 records that for the
            // test below.
            v = std::stoull(s, &used, 0);
        } catch (const std::exception&) {
            used = 0;
        }
        // A used count short of the length means trailing text, as in "12x". The minus sign needs
        // its own test because stoull accepts it and wraps, turning "-1" into the largest 64-bit
        // value.
        if (used == 0 || used != s.size() || s[0] == '-') {
            throw SourceError(path, "\"" + s + "\" is not an unsigned number");
        }
    } else {
        throw SourceError(path, "must be a number or a \"0x...\" string");
    }
    // The limit is inclusive. Callers cast the result to a narrower type without another check, so
    // the max they pass must fit that type.
    if (v > max)
        throw SourceError(path, std::to_string(v) + " is larger than " + std::to_string(max));
    return v;
}

uint64_t KeyNumber(const std::string& key, const std::string& path, uint64_t max) {
    // Object keys are strings in JSON, so the key is wrapped to go through the string branch of
    // ParseUnsigned. Different spellings such as "16" and "0x10" give the same number, which is
    // why callers check for duplicates after this call.
    return ParseUnsigned(Json(key), path, max);
}

// NaN values keep their sign and payload: "nan" is the default quiet NaN
// and "nan:0x..." gives the whole bit pattern of any other.
constexpr uint64_t kDefaultNan = 0x7FF8000000000000ull;
constexpr uint32_t kDefaultNanF = 0x7FC00000u;

// Reinterprets the bits by copying them, which is well defined where a pointer cast would break
// the aliasing rules. Bits and Real must have the same size, as the copy length is taken from the
// destination.
template <typename Bits, typename Real>
Real FromBits(Bits bits) {
    Real v;
    std::memcpy(&v, &bits, sizeof(v));
    return v;
}

// The inverse of FromBits, with the same size requirement. Bits appears only in the return type
// and can't be deduced, so callers spell out the template arguments.
template <typename Real, typename Bits>
Bits ToBits(Real v) {
    Bits bits;
    std::memcpy(&bits, &v, sizeof(bits));
    return bits;
}

// A special value written as a string; false when `s` is none.
template <typename Real, typename Bits>
bool ParseSpecial(const std::string& s, const std::string& path, Bits defaultNan, Real& out) {
    if (s == "inf" || s == "-inf") {
        out = s[0] == '-' ? -std::numeric_limits<Real>::infinity()
                          : std::numeric_limits<Real>::infinity();
        return true;
    }
    if (s == "nan") {
        out = FromBits<Bits, Real>(defaultNan);
        return true;
    }
    // compare clamps the range to the string's length, so text shorter than six characters just
    // differs and is reported as not special.
    if (s.compare(0, 6, "nan:0x") != 0)
        return false;
    const std::string digits = s.substr(6);
    // Requires 16 digits for a double and 8 for a float, hex only. With that established, stoull
    // below can neither fail nor overflow, and the cast to Bits loses nothing.
    if (digits.size() != 2 * sizeof(Bits) ||
        digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
        throw SourceError(path, "\"" + s + "\": give all " + std::to_string(2 * sizeof(Bits)) +
                                    " hex digits of the bit pattern");
    }
    out = FromBits<Bits, Real>(static_cast<Bits>(std::stoull(digits, nullptr, 16)));
    // Keeps the "nan:" form for NaNs alone. For a float, "nan:0x7FC00001" passes, but
    // "nan:0x3F800000" is the pattern of 1.0 and is refused.
    if (!std::isnan(out))
        throw SourceError(path, "\"" + s + "\" is not a NaN; write the number");
    return true;
}

double ParseDouble(const Json& j, const std::string& path) {
    double v = 0;
    if (j.is_number())
        return j.get<double>();
    // Only the special spellings are accepted as strings; ParseSpecial returns false for text such
    // as "1.5", which then ends in the error below.
    if (j.is_string() && ParseSpecial(j.get<std::string>(), path, kDefaultNan, v))
        return v;
    throw SourceError(path, "must be a number (or \"nan\", \"nan:0x...\", \"inf\", \"-inf\")");
}

float ParseFloat(const Json& j, const std::string& path) {
    float v = 0;
    // The JSON number is read as a double and then narrowed. FloatNumber picks its decimals with a
    // float in mind, so dumped curve values come back through here.
    if (j.is_number())
        return static_cast<float>(j.get<double>());
    if (j.is_string() && ParseSpecial(j.get<std::string>(), path, kDefaultNanF, v))
        return v;
    throw SourceError(path, "must be a number (or \"nan\", \"nan:0x...\", \"inf\", \"-inf\")");
}

// Declared ahead of its definition because ParseText calls it. The default limit stands here only,
// since C++ doesn't allow a default argument to be repeated in the definition.
std::vector<uint8_t> ParseHex(const Json& j, const std::string& path, size_t max = 0xFFFF);

// Text fields hold bytes: a UTF-8 string, or {"hex": "..."} for bytes that
// are not UTF-8.
std::string ParseText(const Json& j, const std::string& path, size_t max = 255) {
    std::string s;
    // The size test refuses an object that has other keys beside "hex", so stray keys are reported
    // instead of dropped.
    if (j.is_object() && j.size() == 1 && j.contains("hex")) {
        const std::vector<uint8_t> bytes = ParseHex(j["hex"], path + "/hex", max);
        s.assign(bytes.begin(), bytes.end());
    } else if (j.is_string()) {
        s = j.get<std::string>();
    } else {
        throw SourceError(path, "must be a string or {\"hex\": \"...\"}");
    }
    // The limit counts bytes, not characters, so a two-byte UTF-8 letter counts twice. The default
    // of 255 is what lets Compile store the length of tags and remarks in one byte.
    if (s.size() > max)
        throw SourceError(path, "longer than " + std::to_string(max) + " bytes");
    return s;
}

std::vector<uint8_t> ParseHex(const Json& j, const std::string& path, size_t max) {
    if (!j.is_string())
        throw SourceError(path, "must be a hex string");
    std::string s;
    // Spaces are dropped anywhere, so "01 02" equals "0102". Other white space stays in and is
    // refused as a non-digit.
    for (char c : j.get<std::string>()) {
        if (c != ' ')
            s += c;
    }
    // Besides catching a lost digit, the even length guarantees that s[i + 1] exists in the loop
    // below. An empty string passes and gives an empty vector.
    if (s.size() % 2 != 0)
        throw SourceError(path, "hex string has an odd number of digits");
    std::vector<uint8_t> out;
    for (size_t i = 0; i < s.size(); i += 2) {
        auto nibble = [&](char c) -> int {
            if (c >= '0' && c <= '9')
                return c - '0';
            if (c >= 'a' && c <= 'f')
                return c - 'a' + 10;
            if (c >= 'A' && c <= 'F')
                return c - 'A' + 10;
            throw SourceError(path, std::string("'") + c + "' is not a hex digit");
        };
        // The first digit is the high half of the byte: "7F" gives 7 * 16 + 15 = 127. Upper and
        // lower case may be mixed.
        out.push_back(static_cast<uint8_t>(nibble(s[i]) * 16 + nibble(s[i + 1])));
    }
    if (out.size() > max)
        throw SourceError(path, "larger than " + std::to_string(max) + " bytes");
    return out;
}

const Json& Need(const Json& obj, const char* key, const std::string& path) {
    // Returns a reference into obj, so obj must outlive the result. The error names the path of
    // the object, as the missing key has none of its own.
    if (!obj.contains(key))
        throw SourceError(path, std::string("missing \"") + key + "\"");
    return obj.at(key);
}

void CheckKeys(const Json& obj, const std::string& path, std::initializer_list<const char*> known) {
    // Refusing unknown keys turns a misspelt optional key into an error instead of a silently used
    // default. It also proves that obj is an object, which the lookups after each call depend on.
    // Required keys are left to Need.
    if (!obj.is_object())
        throw SourceError(path, "must be an object");
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        bool ok = false;
        for (const char* k : known)
            ok = ok || it.key() == k;
        if (!ok)
            throw SourceError(path + "/" + it.key(), "unknown key");
    }
}

CLinkLawEntry ParseLinkLaw(const Json& j, const std::string& path) {
    CheckKeys(j, path,
              {"master", "source", "target", "method", "points", "version", "extraA", "extraB"});
    const uint32_t master =
        static_cast<uint32_t>(ParseUnsigned(Need(j, "master", path), path + "/master", 0xFFFFFFFF));
    // Only "master" is required. For a key that is absent, the entry keeps what its constructor
    // set, and LinkLawsOf leaves out keys on that basis.
    CLinkLawEntry e(master);
    if (j.contains("source"))
        e.m_nSourceControlId =
            static_cast<uint32_t>(ParseUnsigned(j["source"], path + "/source", 0xFFFFFFFF));
    if (j.contains("target"))
        e.m_nTargetParamId =
            static_cast<uint32_t>(ParseUnsigned(j["target"], path + "/target", 0xFFFFFFFF));
    if (j.contains("method"))
        e.m_strConversionMethod = ParseText(j["method"], path + "/method", 0xFFFF);
    if (j.contains("version")) {
        e.m_nVersion =
            static_cast<uint32_t>(ParseUnsigned(j["version"], path + "/version", 0xFFFFFFFF));
        // LinkLawsOf meets this check too: a chunk holding a version 0 entry fails its trial parse
        // and is dumped as hex instead of curves.
        if (e.m_nVersion == 0)
            throw SourceError(path + "/version",
                              "version 0 records carry no extras and cannot be written");
    }
    if (j.contains("extraA"))
        e.m_nExtraA =
            static_cast<uint32_t>(ParseUnsigned(j["extraA"], path + "/extraA", 0xFFFFFFFF));
    if (j.contains("extraB"))
        e.m_nExtraB =
            static_cast<uint32_t>(ParseUnsigned(j["extraB"], path + "/extraB", 0xFFFFFFFF));
    if (j.contains("points")) {
        const Json& pts = j["points"];
        const std::string pp = path + "/points";
        if (!pts.is_array())
            throw SourceError(pp, "must be an array of [master, target] pairs");
        for (size_t i = 0; i < pts.size(); ++i) {
            const std::string ip = pp + "/" + std::to_string(i);
            if (!pts[i].is_array() || pts[i].size() != 2)
                throw SourceError(ip, "must be [master, target]");
            const float x = ParseFloat(pts[i][0], ip + "/0");
            const float y = ParseFloat(pts[i][1], ip + "/1");
            // Written as a negated "greater than" so that NaN fails as well, because comparisons
            // with NaN are false. Equal neighbours are also refused: after 0.5, another 0.5
            // throws. The first point has nothing to compare with.
            if (!e.m_vMasterValues.empty() && !(x > e.m_vMasterValues.back())) {
                throw SourceError(ip, "master values must ascend");
            }
            // The two vectors grow in step, so one index finds both halves of a point; LinkLawsOf
            // reads them that way.
            e.m_vMasterValues.push_back(x);
            e.m_vTargetValues.push_back(y);
        }
    }
    return e;
}

std::shared_ptr<IPreset> ParsePreset(const Json& j, const std::string& path, bool isUser) {
    CheckKeys(j, path,
              {"om", "sm", "mask", "name", "remarks", "flags", "priority", "parameters", "chunks",
               "linklaws"});
    // Both numbers are limited to one byte here, whereas the pairs under "/user/enabled" may go up
    // to 0xFFFF.
    const auto om = static_cast<uint32_t>(ParseUnsigned(Need(j, "om", path), path + "/om", 0xFF));
    const auto sm = static_cast<uint32_t>(ParseUnsigned(Need(j, "sm", path), path + "/sm", 0xFF));
    const auto mask =
        j.contains("mask")
            ? static_cast<uint32_t>(ParseUnsigned(j["mask"], path + "/mask", 0xFFFFFFFF))
            : 0u;
    // Optional fields fall back to an empty text or zero, so a preset needs no more than "om" and
    // "sm".
    const std::string name = j.contains("name") ? ParseText(j["name"], path + "/name") : "";
    const std::string remarks =
        j.contains("remarks") ? ParseText(j["remarks"], path + "/remarks") : "";
    const auto flags =
        j.contains("flags")
            ? static_cast<uint16_t>(ParseUnsigned(j["flags"], path + "/flags", 0xFFFF))
            : uint16_t{0};
    const auto priority =
        j.contains("priority")
            ? static_cast<uint8_t>(ParseUnsigned(j["priority"], path + "/priority", 0xFF))
            : uint8_t{0};
    // User presets are built as the library builds them, so a user chunk 1
    // is normalised (reset entry first) exactly as loading it would.
    auto preset = PresetFactory().Create(om, sm, mask, name, remarks, flags, priority, isUser);
    if (j.contains("parameters")) {
        const Json& params = j["parameters"];
        const std::string pp = path + "/parameters";
        if (!params.is_object())
            throw SourceError(pp, "must be an object of \"id\": value");
        ParameterMap map;
        for (auto it = params.begin(); it != params.end(); ++it) {
            const std::string ip = pp + "/" + it.key();
            const auto id = static_cast<uint32_t>(KeyNumber(it.key(), ip, 0xFFFF));
            // The map is keyed by number, so "16" and "0x10" collide here although they are
            // different JSON keys. Without the check the later one would silently win.
            if (map.count(id))
                throw SourceError(ip, "parameter given twice");
            map[id] = ParseDouble(it.value(), ip);
        }
        // The whole map is handed over in one call. When "parameters" is absent the call is
        // skipped and the preset keeps what the factory gave it.
        preset->SetParameters(map);
    }
    // Chunks are collected first and set on the preset at the end, so that raw chunks and link
    // laws can be checked against each other before the preset sees either.
    ChunkMap chunks;
    if (j.contains("chunks")) {
        const Json& cj = j["chunks"];
        const std::string cp = path + "/chunks";
        if (!cj.is_object())
            throw SourceError(cp, "must be an object of \"id\": \"hex\"");
        for (auto it = cj.begin(); it != cj.end(); ++it) {
            const std::string ip = cp + "/" + it.key();
            const auto id = static_cast<uint32_t>(KeyNumber(it.key(), ip, 0xFFFF));
            if (chunks.count(id))
                throw SourceError(ip, "chunk given twice");
            chunks[id] = ParseHex(it.value(), ip);
        }
    }
    if (j.contains("linklaws")) {
        const Json& lj = j["linklaws"];
        const std::string lp = path + "/linklaws";
        // Link laws are a readable form of chunk 1. Allowing both forms at once would leave two
        // sources for the same bytes, so it is an error even if they agree.
        if (chunks.count(ZAAC_LINKLAWS))
            throw SourceError(lp, "chunk 1 is also given under \"chunks\"");
        if (!lj.is_array())
            throw SourceError(lp, "must be an array of entries");
        std::vector<CLinkLawEntry> entries;
        for (size_t i = 0; i < lj.size(); ++i)
            entries.push_back(ParseLinkLaw(lj[i], lp + "/" + std::to_string(i)));
        CLinkLawEntrySerializer s;
        std::vector<uint8_t> bytes;
        if (s.Serialize(entries))
            bytes.assign(s.GetBuffer(), s.GetBuffer() + s.GetSize());
        // The same upper limit that ParseHex puts on raw chunks by default, so both ways of giving
        // chunk 1 obey one rule.
        if (bytes.size() > 0xFFFF)
            throw SourceError(lp, "link laws larger than 65535 bytes");
        chunks[ZAAC_LINKLAWS] = bytes;
    }
    for (const auto& kv : chunks)
        preset->SetChunk(kv.first, kv.second);
    return preset;
}

using PresetList = std::vector<std::shared_ptr<const IPreset>>;

PresetList ParsePresetList(const Json& j, const std::string& path, bool isUser,
                           std::vector<std::string>& warnings) {
    if (!j.is_array())
        throw SourceError(path, "must be an array of presets");
    // The map decides the order of the result: presets come out sorted by key, not in source
    // order. The second map remembers each key's source position, which the messages need.
    std::map<OmSmSubtypeMask, std::shared_ptr<const IPreset>> byKey;
    std::map<OmSmSubtypeMask, size_t> index;
    for (size_t i = 0; i < j.size(); ++i) {
        const std::string ip = path + "/" + std::to_string(i);
        auto p = ParsePreset(j[i], ip, isUser);
        const OmSmSubtypeMask key{p->GetOutputMode(), p->GetSoundMode(), p->GetSubtypeMask()};
        // The earlier preset's position goes into the message, e.g. "/presets/5: same om, sm and
        // mask as /presets/2".
        if (byKey.count(key)) {
            throw SourceError(ip,
                              "same om, sm and mask as " + path + "/" + std::to_string(index[key]));
        }
        byKey[key] = p;
        index[key] = i;
    }
    // Compile writes the number of presets as a 16-bit count, so a longer list would wrap.
    if (j.size() > 0xFFFF)
        throw SourceError(path, "more than 65535 presets");
    PresetList list;
    std::map<OmSm, bool> hasBase;
    for (const auto& kv : byKey) {
        list.push_back(kv.second);
        // True once one preset of the pair has mask 0. The first lookup of a pair creates a false
        // entry, so pairs without a base stay in the map and are reported below.
        hasBase[kv.first.Pair()] = hasBase[kv.first.Pair()] || kv.first.m_nSubtypeMask == 0;
        const uint32_t m = kv.first.m_nSubtypeMask;
        // m & (m - 1) clears the lowest set bit, so anything left means two or more bits. For 6 it
        // gives 6 & 5 = 4 and warns; for 4 it gives 0, and mask 0 also gives 0.
        if (!isUser && (m & (m - 1)) != 0) {
            warnings.push_back(path + "/" + std::to_string(index[kv.first]) + ": mask " +
                               Hex(m, 8) + " has several tag bits; handles never apply it");
        }
    }
    // Both kinds of warning concern system presets only, and neither stops the compile.
    if (!isUser) {
        for (const auto& kv : hasBase) {
            if (!kv.second) {
                warnings.push_back(path + ": om " + std::to_string(kv.first.m_nOutputMode) +
                                   " sm " + std::to_string(kv.first.m_nSoundMode) +
                                   " has no base preset (mask 0)");
            }
        }
    }
    return list;
}

void AppendSection(std::vector<char>& out, uint8_t id, const std::vector<char>& body) {
    // The length counts the id byte and the body but not its own four bytes: a 20-byte body is
    // stored with length 21, and an empty one with 1. NoteWhatIsNotShown computes section ends by
    // the same rule.
    AppendLE(out, static_cast<uint32_t>(body.size() + 1));
    AppendLE(out, id);
    AppendRaw(out, body.data(), body.size());
}

void Compile(const Json& src, std::vector<char>& out, std::vector<std::string>& warnings) {
    CheckKeys(src, "", {"information", "remarks", "tags", "presets", "user"});
    // out must be empty on entry, because the size field is later patched at absolute offset 4 and
    // takes the full length of out. The zero written next only reserves that field.
    AppendLE(out, kZpsMagic);
    AppendLE(out, uint32_t{0});
    // Sections are written in the fixed order of this function, whatever order the source has. An
    // absent key writes no section, while "presets": [] writes one with count 0; DumpPresetFile
    // keeps that difference.
    if (src.contains("information")) {
        const Json& info = src["information"];
        CheckKeys(info, "/information", {"first", "bytes", "second"});
        std::vector<char> body;
        // ParseUnsigned returns 64 bits, so the cast is what makes this field four bytes wide in
        // the file. The same holds for the other casts around AppendLE.
        AppendLE(body, static_cast<uint32_t>(
                           info.contains("first")
                               ? ParseUnsigned(info["first"], "/information/first", 0xFFFFFFFF)
                               : 0));
        // A missing "bytes" becomes four zeros, so the checks and the loop below serve both cases.
        const Json bytes = info.contains("bytes") ? info["bytes"] : Json::array({0, 0, 0, 0});
        if (!bytes.is_array() || bytes.size() != 4)
            throw SourceError("/information/bytes", "must be four numbers");
        for (size_t i = 0; i < 4; ++i) {
            AppendLE(body, static_cast<uint8_t>(ParseUnsigned(
                               bytes[i], "/information/bytes/" + std::to_string(i), 0xFF)));
        }
        // Limited to 16 bits but stored in four bytes, so the upper half is written as zero. This
        // matches the reader, which keeps only the low 16 bits.
        AppendLE(body, static_cast<uint32_t>(
                           info.contains("second")
                               ? ParseUnsigned(info["second"], "/information/second", 0xFFFF)
                               : 0));
        // Two words the reader doesn't use. They bring the body to 4 + 4 + 4 + 8 = 20 bytes.
        AppendLE(body, uint32_t{0});
        AppendLE(body, uint32_t{0});
        AppendSection(out, ZPS_SECTION_INFORMATION, body);
    }
    if (src.contains("tags")) {
        const Json& tags = src["tags"];
        if (!tags.is_object())
            throw SourceError("/tags", "must be an object of \"number\": \"name\"");
        // Numbers 0 to 255 would allow 256 different tags, one more than the count byte can hold,
        // so the range check on the key is not enough.
        if (tags.size() > 255)
            throw SourceError("/tags", "more than 255 tags");
        // Orders the tags by number, so the output doesn't depend on key order: "10" and "9" are
        // written as 9, then 10.
        std::map<uint8_t, std::string> sorted;
        for (auto it = tags.begin(); it != tags.end(); ++it) {
            const std::string tp = "/tags/" + it.key();
            const auto n = static_cast<uint8_t>(KeyNumber(it.key(), tp, 0xFF));
            if (sorted.count(n))
                throw SourceError(tp, "tag given twice");
            sorted[n] = ParseText(it.value(), tp);
        }
        std::vector<char> body;
        AppendLE(body, static_cast<uint8_t>(sorted.size()));
        for (const auto& kv : sorted) {
            AppendLE(body, kv.first);
            // The cast can't cut the length, since ParseText with its default limit has refused
            // names over 255 bytes.
            AppendLE(body, static_cast<uint8_t>(kv.second.size()));
            AppendRaw(body, kv.second.data(), kv.second.size());
        }
        AppendSection(out, ZPS_SECTION_TAGS, body);
    }
    if (src.contains("remarks")) {
        const std::string r = ParseText(src["remarks"], "/remarks");
        std::vector<char> body;
        AppendLE(body, static_cast<uint8_t>(r.size()));
        AppendRaw(body, r.data(), r.size());
        AppendSection(out, ZPS_SECTION_REMARKS, body);
    }
    if (src.contains("presets")) {
        const PresetList list = ParsePresetList(src["presets"], "/presets", false, warnings);
        std::vector<char> body;
        // Fits 16 bits because ParsePresetList refuses longer lists.
        AppendLE(body, static_cast<uint16_t>(list.size()));
        for (const auto& p : list)
            PresetUtils::AppendPresetRecord(*p, body);
        AppendSection(out, ZPS_SECTION_PRESETS, body);
    }
    if (src.contains("user")) {
        const Json& user = src["user"];
        CheckKeys(user, "/user", {"enabled", "presets"});
        SubtypeMaskMap enabled;
        if (user.contains("enabled")) {
            const Json& en = user["enabled"];
            if (!en.is_array())
                throw SourceError("/user/enabled", "must be an array of {om, sm, mask}");
            for (size_t i = 0; i < en.size(); ++i) {
                const std::string ep = "/user/enabled/" + std::to_string(i);
                CheckKeys(en[i], ep, {"om", "sm", "mask"});
                const OmSm pair{
                    static_cast<uint32_t>(ParseUnsigned(Need(en[i], "om", ep), ep + "/om", 0xFFFF)),
                    static_cast<uint32_t>(
                        ParseUnsigned(Need(en[i], "sm", ep), ep + "/sm", 0xFFFF))};
                // As with parameters, the numbers are compared and not the text, so {om: 1} and
                // {om: "0x1"} with equal sm count as the same pair.
                if (enabled.count(pair))
                    throw SourceError(ep, "pair given twice");
                enabled[pair] = static_cast<uint32_t>(
                    ParseUnsigned(Need(en[i], "mask", ep), ep + "/mask", 0xFFFFFFFF));
            }
        }
        const PresetList list =
            user.contains("presets")
                ? ParsePresetList(user["presets"], "/user/presets", true, warnings)
                : PresetList{};
        // This call receives out itself and not a separate body, so AppendSection isn't used for
        // the user section.
        PresetUtils::AppendUserModesSection(enabled, list, out);
    }
    // Must come last, as it stores the final length, the 8-byte header included. An empty source
    // object gives a file of 8 bytes whose size field says 8.
    PatchLE(out, 4, static_cast<uint32_t>(out.size()));
}

// ---- writing the source ----

Json Number(double v) {
    // JSON has no notation for NaN or infinity, and the library would write null for them, so they
    // become the strings ParseSpecial accepts. A NaN with a sign or payload is written with its
    // whole bit pattern so that it survives the round trip.
    if (std::isnan(v)) {
        const uint64_t bits = ToBits<double, uint64_t>(v);
        return bits == kDefaultNan ? "nan" : "nan:" + Hex64(bits);
    }
    if (std::isinf(v))
        return v > 0 ? "inf" : "-inf";
    return v;
}

// The shortest decimal that reads back as the same float.
Json FloatNumber(float f) {
    if (std::isnan(f)) {
        const uint32_t bits = ToBits<float, uint32_t>(f);
        return bits == kDefaultNanF ? "nan" : "nan:" + Hex(bits, 8);
    }
    if (std::isinf(f))
        return f > 0 ? "inf" : "-inf";
    char buf[32];
    // Nine significant digits are enough to identify any float, so buf holds a matching decimal
    // when the loop ends. For 0.1f the first try, "0.1", already reads back equal.
    for (int digits = 6; digits <= 9; ++digits) {
        std::snprintf(buf, sizeof(buf), "%.*g", digits, static_cast<double>(f));
        if (std::strtof(buf, nullptr) == f)
            break;
    }
    // Returned as the double nearest to the short decimal, so the JSON shows 0.1. Widening the
    // float directly would show 0.10000000149011612.
    return std::strtod(buf, nullptr);
}

// Two lower-case digits per byte without separators, a form ParseHex reads back.
std::string HexBytes(const std::vector<uint8_t>& bytes) {
    std::string s;
    char buf[4];
    for (uint8_t b : bytes) {
        std::snprintf(buf, sizeof(buf), "%02x", b);
        s += buf;
    }
    return s;
}

// Well-formed UTF-8 as the JSON writer checks it: no overlong forms, no
// surrogates, nothing above U+10FFFF.
bool IsUtf8(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<uint8_t>(s[i]);
        size_t len = 1;
        uint32_t cp = c;
        if (c >= 0x80) {
            // C0 and C1 could only start overlong forms, 80 to BF are continuation bytes, and F5
            // and above lie past U+10FFFF; all of these reach the else branch. Starting at C2 also
            // means two-byte forms need no overlong test later.
            if (c >= 0xC2 && c <= 0xDF) {
                len = 2;
                cp = c & 0x1Fu;
            } else if (c >= 0xE0 && c <= 0xEF) {
                len = 3;
                cp = c & 0x0Fu;
            } else if (c >= 0xF0 && c <= 0xF4) {
                len = 4;
                cp = c & 0x07u;
            } else {
                return false;
            }
            // Since i is below the size here, the subtraction can't wrap, and the loop may then
            // read len bytes without a bounds check.
            if (s.size() - i < len)
                return false;
            for (size_t k = 1; k < len; ++k) {
                const auto cc = static_cast<uint8_t>(s[i + k]);
                if ((cc & 0xC0) != 0x80)
                    return false;
                // Each continuation byte adds six bits. E2 82 AC starts as 2, becomes 0x82 and
                // then 0x20AC, the euro sign.
                cp = (cp << 6) | (cc & 0x3Fu);
            }
            // Catches what the lead byte alone can't show: E0 80 80 decodes to 0 and is overlong,
            // and ED A0 80 decodes to the surrogate 0xD800.
            if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
                (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))) {
                return false;
            }
        }
        i += len;
    }
    return true;
}

Json Text(const std::string& s) {
    // By default the JSON writer throws on text that isn't valid UTF-8, so other bytes go out as
    // the {"hex": ...} object that ParseText accepts.
    if (IsUtf8(s))
        return s;
    return Json{{"hex", HexBytes(std::vector<uint8_t>(s.begin(), s.end()))}};
}

// Chunk 1 as curves when compiling them gives the same bytes, else null.
Json LinkLawsOf(const std::vector<uint8_t>& chunk) {
    CLinkLawEntrySerializer s;
    std::vector<CLinkLawEntry> entries;
    // Null tells DumpPreset to fall back to hex. An empty chunk takes that way too, without being
    // handed to the serializer.
    if (chunk.empty() || !s.Deserialize(chunk.data(), chunk.size(), entries))
        return nullptr;
    Json list = Json::array();
    for (const auto& e : entries) {
        Json j;
        // The reset id is written as hex text, which is easier to recognise than 4294967293.
        // ParseUnsigned takes either form; the all-ones ids below are treated alike.
        j["master"] = e.IsReset() ? Json("0xFFFFFFFD") : Json(e.m_nMasterControlId);
        j["source"] =
            e.m_nSourceControlId == 0xFFFFFFFF ? Json("0xFFFFFFFF") : Json(e.m_nSourceControlId);
        j["target"] = e.m_nTargetParamId == 0xFFFFFFFF ? Json("0xFFFFFFFF")
                                                       : Json(Hex(e.m_nTargetParamId, 4));
        // From here on a field is written only if it differs from the value a new entry is
        // expected to have. Should the constructor set something else, the comparison at the end
        // would find different bytes and return null.
        if (e.m_strConversionMethod != "Linear")
            j["method"] = Text(e.m_strConversionMethod);
        if (e.m_nVersion != 1)
            j["version"] = e.m_nVersion;
        if (e.m_nExtraA != 0)
            j["extraA"] = e.m_nExtraA;
        if (e.m_nExtraB != 0)
            j["extraB"] = e.m_nExtraB;
        Json pts = Json::array();
        for (size_t i = 0; i < e.m_vMasterValues.size(); ++i) {
            pts.push_back(Json::array(
                {FloatNumber(e.m_vMasterValues[i]), FloatNumber(e.m_vTargetValues[i])}));
        }
        if (!pts.empty())
            j["points"] = pts;
        list.push_back(j);
    }
    // The curves must pass the compiler's own checks and give these bytes.
    try {
        // The trial run uses ParseLinkLaw, so the curves face the same checks as a user's source.
        // The paths passed in don't matter, because the error text is discarded.
        std::vector<CLinkLawEntry> again;
        for (size_t i = 0; i < list.size(); ++i)
            again.push_back(ParseLinkLaw(list[i], "/" + std::to_string(i)));
        CLinkLawEntrySerializer out;
        if (!out.Serialize(again) ||
            std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + out.GetSize()) != chunk) {
            return nullptr;
        }
    } catch (const SourceError&) {
        // Reached for chunks that deserialize but break a source rule, such as repeated master
        // values. They are still dumped, as hex.
        return nullptr;
    }
    return list;
}

Json DumpPreset(const IPreset& p) {
    Json j;
    j["om"] = p.GetOutputMode();
    j["sm"] = p.GetSoundMode();
    // Fixed at eight digits so that single mask bits are easy to compare between presets;
    // ParseUnsigned reads the string back.
    j["mask"] = Hex(p.GetSubtypeMask(), 8);
    j["name"] = Text(p.GetName());
    // Empty remarks are left out and read back as empty. Name, flags, priority and parameters are
    // written even when empty or zero.
    if (!p.GetRemarks().empty())
        j["remarks"] = Text(p.GetRemarks());
    j["flags"] = p.GetFlags();
    j["priority"] = p.GetPriority();
    Json params = Json::object();
    for (const auto& kv : p.GetParameters())
        params[Hex(kv.first, 4)] = Number(kv.second);
    j["parameters"] = params;
    Json chunks = Json::object();
    for (const auto& kv : p.GetChunks()) {
        if (kv.first == ZAAC_LINKLAWS) {
            Json laws = LinkLawsOf(kv.second);
            if (!laws.is_null()) {
                j["linklaws"] = laws;
                // Skips the hex form once the curves are in place. Writing both would make
                // ParsePreset reject the dump.
                continue;
            }
        }
        chunks[Hex(kv.first, 4)] = HexBytes(kv.second);
    }
    if (!chunks.empty())
        j["chunks"] = chunks;
    return j;
}

std::string At(size_t offset) {
    return "byte offset " + std::to_string(offset);
}

std::string IgnoredText(const ZpsIgnored& n) {
    const std::string at = At(n.m_nOffset) + ": ";
    // What m_nValue holds depends on the kind: a word, a length, an item type, an id or a mask.
    // The number format of each message follows from that. The return after the switch serves a
    // kind that has no case.
    switch (n.m_eKind) {
        case ZpsIgnoredKind::kInformationWord:
            return at + "Information word " + Hex(n.m_nValue, 8) + " is not read (written as 0)";
        case ZpsIgnoredKind::kSecondWordHigh:
            return at + "only the low 16 bits of Information's second word " + Hex(n.m_nValue, 8) +
                   " are kept";
        case ZpsIgnoredKind::kUserModesWord:
            return at + "the first field of User modes (" + Hex(n.m_nValue, 4) +
                   ") is not read (written as 0)";
        case ZpsIgnoredKind::kReservedByte:
            return at + "a preset record's reserved byte " + Hex(n.m_nValue, 2) +
                   " is not read (written as 0)";
        case ZpsIgnoredKind::kRecordSize:
            return at + "a preset record's size field says " + std::to_string(n.m_nValue) +
                   ", not the record's size; the reader does not use it";
        case ZpsIgnoredKind::kParameterLength:
            return at + "a parameter item's length field says " + std::to_string(n.m_nValue) +
                   "; the reader reads 8 bytes (written as 8)";
        case ZpsIgnoredKind::kUnknownItem:
            return at + "an item of type " + std::to_string(n.m_nValue) + " is skipped";
        case ZpsIgnoredKind::kRepeatedItem:
            return at + "item " + Hex(n.m_nValue, 4) +
                   " is given again in its record; the later one is kept";
        case ZpsIgnoredKind::kRepeatedTag:
            return at + "tag " + std::to_string(n.m_nValue) +
                   " is named again; the later name is kept";
        case ZpsIgnoredKind::kRepeatedPreset:
            return at + "a preset with the same om, sm and mask (" + Hex(n.m_nValue, 8) +
                   ") came before; the later one is kept";
        case ZpsIgnoredKind::kRepeatedPair:
            return at + "enabled tags of this om and sm came before; the later mask " +
                   Hex(n.m_nValue, 8) + " is kept";
    }
    return at + "ignored value";
}

// Where and why reading ended before the end of the buffer.
std::string StopText(const std::vector<uint8_t>& bytes, size_t stop) {
    ByteCursor in(bytes.data(), bytes.size());
    uint32_t length = 0;
    uint8_t id = 0;
    // Reads the header again at the point where the reader gave up: four bytes of length, then the
    // id. If one of the reads fails, fewer than five bytes were left, and the first message
    // applies.
    if (!in.Seek(stop) || !in.Read(length) || !in.Read(id)) {
        return "reading stopped at " + At(stop) + ": the last " +
               std::to_string(bytes.size() - stop) + " bytes do not hold a section header";
    }
    // The length shown includes the id byte, as in AppendSection. The bytes that follow are
    // counted after the id has been read.
    return "reading stopped at " + At(stop) + ": section " + std::to_string(id) +
           " there runs past the end of the file (its length field says " + std::to_string(length) +
           ", " + std::to_string(in.Remaining()) + " bytes follow)";
}

// What the reader met but a dump cannot show: the notes of the whole file
// first, then the rest in the order of their byte offsets.
void NoteWhatIsNotShown(const ZpsBufferReader& reader, const std::vector<uint8_t>& bytes,
                        std::vector<std::string>& warnings) {
    uint32_t totalSize = 0;
    // Reads bytes 4 to 7 without a check, so the buffer must hold at least eight bytes.
    // DumpPresetFile calls this only after ParseBuffer has succeeded.
    std::memcpy(&totalSize, bytes.data() + 4, 4);
    if (totalSize != bytes.size()) {
        warnings.push_back("the size field says " + std::to_string(totalSize) +
                           " bytes, the file has " + std::to_string(bytes.size()) +
                           "; the reader reads to the end of the file");
    }
    // Notes tied to a position are gathered from three sources and sorted by offset at the end.
    // Notes on the whole file go straight into warnings and so come first.
    std::vector<std::pair<size_t, std::string>> placed;
    uint8_t lastKnown = 0;
    bool ordered = true;
    for (const ZpsSection& sec : reader.GetSections()) {
        const bool known =
            sec.m_nId >= ZPS_SECTION_INFORMATION && sec.m_nId <= ZPS_SECTION_USER_MODES;
        if (!known) {
            placed.emplace_back(
                sec.m_nOffset, At(sec.m_nOffset) + ": section " + std::to_string(sec.m_nId) + " (" +
                                   std::to_string(sec.m_nLength) + " bytes) is not read; skipped");
            // Leaves lastKnown alone, so an unknown section between two known ones doesn't count
            // as disorder.
            continue;
        }
        // Strictly greater, so a repeated id clears the flag just as a lower one does. Once false,
        // it stays false.
        ordered = ordered && sec.m_nId > lastKnown;
        lastKnown = sec.m_nId;
        // Four bytes for the length field plus the length itself, which counts the id. At offset 8
        // with length 21 the end is 33. A length of 0 is taken as 1, because the id byte is there
        // in any case.
        const size_t declaredEnd = sec.m_nOffset + 4 + std::max<uint32_t>(sec.m_nLength, 1);
        if (sec.m_nEnd != declaredEnd) {
            placed.emplace_back(
                sec.m_nOffset, At(sec.m_nOffset) + ": section " + std::to_string(sec.m_nId) +
                                   " ends at " + At(declaredEnd) +
                                   " by its length field; the reader went on at " + At(sec.m_nEnd));
        }
    }
    if (!ordered)
        warnings.push_back("sections are repeated or out of order; the dump merges them");
    for (const ZpsIgnored& n : reader.GetIgnored())
        placed.emplace_back(n.m_nOffset, IgnoredText(n));
    if (reader.GetStopOffset() < bytes.size())
        placed.emplace_back(reader.GetStopOffset(), StopText(bytes, reader.GetStopOffset()));
    // Stable, so notes with equal offsets keep the order they were added in: section notes, then
    // ignored values, then the stop note.
    std::stable_sort(placed.begin(), placed.end(),
                     [](const auto& x, const auto& y) { return x.first < y.first; });
    for (auto& p : placed)
        warnings.push_back(std::move(p.second));
}

}  // namespace

bool CompilePresetJson(const Json& source, std::vector<uint8_t>& out, std::string& error,
                       std::vector<std::string>& warnings) {
    try {
        // Compiled into a local buffer, so out changes only on success. Warnings are added
        // directly and may already contain entries when the compile fails.
        std::vector<char> bytes;
        Compile(source, bytes, warnings);
        out.assign(bytes.begin(), bytes.end());
        return true;
    } catch (const SourceError& e) {
        error = e.what();
    } catch (const Json::exception& e) {
        error = e.what();
    }
    // Gives errors at the root a visible path: ": must be an object" becomes "/: must be an
    // object".
    if (!error.empty() && error[0] == ':')
        error = "/" + error;
    return false;
}

bool DumpPresetFile(const std::vector<uint8_t>& bytes, Json& out, std::string& error,
                    std::vector<std::string>& warnings) {
    ZpsBufferReader reader(nullptr, nullptr, nullptr);
    // Switched on before parsing, since the values noted during the parse are what
    // NoteWhatIsNotShown later turns into warnings.
    reader.NoteIgnored(true);
    if (!reader.ParseBuffer(bytes, false)) {
        // The stop offset tells the cases apart: 0 is the header, 4 is the size field, and
        // anything later is placed in the last section the reader recorded. On this path out and
        // warnings stay untouched.
        const size_t stop = reader.GetStopOffset();
        error = "malformed preset file: reading stopped at " + At(stop) + " of " +
                std::to_string(bytes.size());
        if (stop == 0) {
            error += " (no \"BPAZ\" header)";
        } else if (stop == 4 && bytes.size() >= 8) {
            uint32_t totalSize = 0;
            std::memcpy(&totalSize, bytes.data() + 4, 4);
            error += " (the size field says " + std::to_string(totalSize) +
                     " bytes: the file is cut at " + At(bytes.size()) + ")";
        } else if (stop == 4) {
            error += " (no size field)";
        } else if (!reader.GetSections().empty()) {
            const ZpsSection& sec = reader.GetSections().back();
            error += " (in section " + std::to_string(sec.m_nId) + " at " + At(sec.m_nOffset) + ")";
        }
        return false;
    }
    const auto& sections = reader.GetSections();
    // Looks at the sections themselves, because an empty map can't tell an absent section from an
    // empty one. Writing the key for an empty section lets the compiler produce that section
    // again.
    auto has = [&](uint8_t id) {
        return std::any_of(sections.begin(), sections.end(),
                           [id](const ZpsSection& sec) { return sec.m_nId == id; });
    };
    out = Json::object();
    const ZpsInformation& info = reader.GetSystemInformation();
    if (info.m_bHasInformation) {
        // The library turns a braced list into an object only if each element is a pair starting
        // with a string. The outer list therefore becomes an object, while the four numbers under
        // "bytes" become an array.
        out["information"] = {
            {"first", info.m_nFirstWord},
            {"bytes", {info.m_aBytes[0], info.m_aBytes[1], info.m_aBytes[2], info.m_aBytes[3]}},
            {"second", info.m_nSecondWord}};
    }
    if (info.m_bHasRemarks)
        out["remarks"] = Text(info.m_strRemarks);
    if (has(ZPS_SECTION_TAGS)) {
        Json tags = Json::object();
        // Tag numbers are turned into decimal text because JSON keys must be strings; KeyNumber
        // converts them back.
        for (const auto& kv : reader.GetTagNames())
            tags[std::to_string(kv.first)] = Text(kv.second);
        out["tags"] = tags;
    }
    if (has(ZPS_SECTION_PRESETS)) {
        Json presets = Json::array();
        for (const auto& kv : reader.GetSystemPresetMap())
            presets.push_back(DumpPreset(*kv.second));
        out["presets"] = presets;
    }
    if (has(ZPS_SECTION_USER_MODES)) {
        Json enabled = Json::array();
        for (const auto& kv : reader.GetEnabledMasks()) {
            enabled.push_back({{"om", kv.first.m_nOutputMode},
                               {"sm", kv.first.m_nSoundMode},
                               {"mask", Hex(kv.second, 8)}});
        }
        Json presets = Json::array();
        for (const auto& kv : reader.GetUserPresetMap())
            presets.push_back(DumpPreset(*kv.second));
        // Both lists are written even when empty, since the key itself records that the section
        // was there.
        out["user"] = {{"enabled", enabled}, {"presets", presets}};
    }
    NoteWhatIsNotShown(reader, bytes, warnings);
    // Whatever the notes above miss (the order of records or tags, a user
    // chunk 1 without its reset entry, ...) still shows here.
    std::vector<uint8_t> again;
    std::string compileError;
    std::vector<std::string> compileWarnings;
    // The trial compile has its own error and warning variables. Its warnings are dropped, so the
    // caller sees only notes about the dump and the file.
    if (!CompilePresetJson(out, again, compileError, compileWarnings)) {
        warnings.push_back("this dump does not compile: " + compileError);
    } else if (again != bytes) {
        // The form with four iterators stops at the end of the shorter buffer. If the first 40
        // bytes agree and one buffer ends there, the reported offset is 40.
        const auto diff = std::mismatch(again.begin(), again.end(), bytes.begin(), bytes.end());
        warnings.push_back("compiling this dump gives other bytes than the file (first at " +
                           At(static_cast<size_t>(diff.second - bytes.begin())) + ")");
    }
    // A dump that doesn't reproduce the file still counts as success; the caller learns of it from
    // the warnings.
    return true;
}

}  // namespace zelmfx

namespace zelmfx {

bool LinkLawFromJson(const Json& source, OrvexFX::CLinkLawEntry& out, std::string& error) {
    try {
        // The empty path makes messages relative to the entry, as in "/points/0: must be [master,
        // target]". The assignment happens only after parsing has finished, so out keeps its old
        // value on an error.
        out = ParseLinkLaw(source, "");
        return true;
    } catch (const SourceError& e) {
        error = e.what();
        return false;
    }
}

}  // namespace zelmfx
