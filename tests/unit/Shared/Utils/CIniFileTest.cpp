#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "Shared/Utils/CIniFile.h"
#include "support/TempDir.h"
#include "zplatform/HostControl.h"

namespace OrvexFX {
namespace {

using namespace std::string_literals;

struct GrammarCase {
    std::string text;
    const char* section;
    const char* key;
    const char* expected;  // null: the key must be missing
};

TEST(CIniFile, Grammar) {
    const GrammarCase cases[] = {
        // Leading spaces of a value stay; trailing spaces too.
        {"[S]\nkey = 5", "S", "key", " 5"},
        {"[S]\nkey=5  ", "S", "key", "5  "},
        // Names are trimmed and compared without regard to letter case.
        {"[S]\n\t  Key \t=v", "s", "  KEY ", "v"},
        {"  [ Sec One ]  \t\nk=v", "sec one", "k", "v"},
        // Comments only at the start of a line; later ';' or '#' are text.
        {"[S]\n;k=1\n  #k=2", "S", "k", nullptr},
        {"[S]\nk=a;b#c", "S", "k", "a;b#c"},
        // The value starts after the first '='.
        {"[S]\nk=a=b", "S", "k", "a=b"},
        // '=' as first character, no '=' at all, keys before any header.
        {"[S]\n=k", "S", "", nullptr},
        {"[S]\nk", "S", "k", nullptr},
        {"k=1\n[S]", "S", "k", nullptr},
        // A lone '[' is no header: the key stays in the section before it.
        {"[S]\n[\nk=1", "S", "k", "1"},
        // CRLF lines; the last line needs no line feed.
        {"[S]\r\nk=1\r\nm=2", "S", "k", "1"},
        {"[S]\r\nk=1\r\nm=2", "S", "m", "2"},
        // Repeated sections (any letter case) merge; a repeated key replaces.
        {"[A]\nk=1\n[b]\nx=0\n[a]\nm=2\nk=3", "A", "k", "3"},
        {"[A]\nk=1\n[b]\nx=0\n[a]\nm=2\nk=3", "A", "m", "2"},
        // The text ends at its first NUL.
        {"[S]\nk=1\0\nm=2"s, "S", "m", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CIniFile ini;
        ini.LoadFromString(c.text);
        const CIniSection* section = ini.GetSection(c.section);
        ASSERT_NE(section, nullptr);
        const CIniKey* key = section->GetKey(c.key);
        if (c.expected == nullptr) {
            EXPECT_EQ(key, nullptr);
            EXPECT_EQ(ini.GetValue(c.section, c.key), "");
        } else {
            ASSERT_NE(key, nullptr);
            EXPECT_EQ(key->GetValue(), c.expected);
            EXPECT_EQ(key->GetOwner(), section);
            EXPECT_EQ(ini.GetValue(c.section, c.key), c.expected);
        }
    }
}

TEST(CIniFile, OrderMergeAndReload) {
    CIniFile ini;
    ini.LoadFromString("[B]\nz=1\na=2\n[A]\nk=1\n[b]\nz=3\nm=4");
    ASSERT_EQ(ini.GetSections().size(), 2u);
    EXPECT_EQ(ini.GetSections()[0]->GetName(), "B");
    EXPECT_EQ(ini.GetSections()[0]->GetOwner(), &ini);
    const auto& keys = ini.GetSections()[0]->GetKeys();
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[0]->GetName() + keys[1]->GetName() + keys[2]->GetName(), "zam");
    EXPECT_EQ(keys[0]->GetValue(), "3");

    ini.LoadFromString("[C]\nq=1", true);
    EXPECT_NE(ini.GetSection("A"), nullptr);
    EXPECT_NE(ini.GetSection("C"), nullptr);

    ini.LoadFromString("[C]\nq=1");
    EXPECT_EQ(ini.GetSection("A"), nullptr);
    EXPECT_EQ(ini.GetSections().size(), 1u);
}

TEST(CIniFile, LoadFromFile) {
    zelmtest::TempDir dir("zelm_ini");
    ASSERT_TRUE(dir.Ok());
    const std::string path = dir.Path("conf.ini");
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    const std::string content = "[S]\r\nk = 7\r\n"s + '\0' + "m=1\n";
    fwrite(content.data(), 1, content.size(), f);
    fclose(f);

    CIniFile ini;
    ASSERT_TRUE(ini.LoadFromFile(path));
    EXPECT_EQ(ini.GetValue("s", "K"), " 7");
    EXPECT_EQ(ini.GetValue("S", "m"), "");

    // A missing file keeps the content when merging and clears it otherwise.
    EXPECT_FALSE(ini.LoadFromFile(path + ".none", true));
    EXPECT_EQ(ini.GetValue("S", "k"), " 7");
    EXPECT_FALSE(ini.LoadFromFile(path + ".none"));
    EXPECT_TRUE(ini.GetSections().empty());
}

TEST(CIniFile, LoadIntVal) {
    struct Case {
        const char* value;
        bool ok;
        int32_t expected;
        bool error;  // "sscanf failed" reported
    } cases[] = {
        {" 5", true, 5, false},
        {"-12abc", true, -12, false},
        {"0x1F", true, 0, false},  // decimal conversion stops at 'x'
        {"99999999999", true, INT32_MAX, false},
        {"abc", false, 42, true},
        {" ", false, 42, true},
        {"", false, 42, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        CIniFile ini;
        ini.LoadFromString(std::string("[S]\nk=") + c.value);
        int32_t n = 42;
        zplatform::StartLogCapture();
        EXPECT_EQ(ini.LoadIntVal("S", "k", n), c.ok);
        bool error = false;
        for (const auto& line : zplatform::StopLogCapture())
            error |= line.priority == 6 && line.text == "sscanf failed";
        EXPECT_EQ(n, c.expected);
        EXPECT_EQ(error, c.error);
    }
    int32_t n = 42;
    CIniFile empty;
    EXPECT_FALSE(empty.LoadIntVal("S", "k", n));
    EXPECT_EQ(n, 42);
}

}  // namespace
}  // namespace OrvexFX
