// The device form's platform sources, run on a host against a stand-in of
// bionic's property area (the two calls BionicProperties.h declares).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <map>
#include <string>

#include "BionicProperties.h"
#include "zplatform/DevicePath.h"
#include "zplatform/Properties.h"

struct prop_info {
    std::string name;
    std::string value;
};

namespace {

std::map<std::string, prop_info>& Area() {
    static std::map<std::string, prop_info> area;
    return area;
}

}  // namespace

extern "C" const prop_info* __system_property_find(const char* name) {
    auto it = Area().find(name);
    return it == Area().end() ? nullptr : &it->second;
}

extern "C" void __system_property_read_callback(const prop_info* info,
                                                void (*callback)(void*, const char*, const char*,
                                                                 uint32_t),
                                                void* cookie) {
    callback(cookie, info->name.c_str(), info->value.c_str(), 1);
}

namespace {

// A read-only property may be longer than the fixed-size read's 92 bytes;
// the value comes back whole.
TEST(DeviceFormTest, PropertiesAreReadWhole) {
    const std::string longValue(300, 'x');
    Area()["ro.vendor.long"] = {"ro.vendor.long", longValue};
    Area()["orvex.action"] = {"orvex.action", "tag"};
    Area()["orvex.empty"] = {"orvex.empty", ""};
    struct Case {
        const char* name;
        std::string want;
    };
    const Case cases[] = {
        {"ro.vendor.long", longValue}, {"orvex.action", "tag"}, {"orvex.empty", ""},
        {"orvex.unset", ""},           {nullptr, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zplatform::GetProperty(c.name), c.want) << (c.name ? c.name : "(null)");
}

// On a device paths are the paths, whatever the environment says.
TEST(DeviceFormTest, DevicePathsAreThePaths) {
    setenv("ZELM_HOST_ROOT", "/tmp/root", 1);
    EXPECT_EQ(zplatform::ResolveDevicePath("/vendor/etc/zelm_conf.ini"),
              "/vendor/etc/zelm_conf.ini");
    EXPECT_EQ(zplatform::ResolveDevicePath("relative"), "relative");
}

}  // namespace
