// The back-end managers without devices: argument checks of the Ethernet
// identity records.
#include "sdk/net/NetServices.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST(NetManagers, IdentityRecordChecks) {
    uint8_t buf[64] = {};
    const struct { const char* kind; unsigned length; bool withBuffer; HRESULT read, write; } cases[] = {
        {"mac", 5, true, ZC_E_INVALIDARG, ZC_E_INVALIDARG},
        {"mac", 7, true, ZC_E_INVALIDARG, ZC_E_INVALIDARG}, // a read may ask for more; a write must be exact
        {"ip", 48, true, ZC_E_INVALIDARG, ZC_E_INVALIDARG},
        {"gw", 6, true, ZC_E_INVALIDARG, ZC_E_INVALIDARG},
        {nullptr, 6, true, ZC_E_INVALIDARG, ZC_E_INVALIDARG},
        {"mac", 6, false, ZC_E_POINTER, ZC_E_POINTER},
        {"ip", 49, false, ZC_E_POINTER, ZC_E_POINTER},
        {"mac", 6, true, ZC_E_INVALIDARG, ZC_E_INVALIDARG}, // well formed, but no such camera
    };
    for (const auto& c : cases) {
        EXPECT_EQ(zedra::gige_read_id(u"ip:10.0.0.9", c.kind, c.length, c.withBuffer ? buf : nullptr), c.read)
            << (c.kind ? c.kind : "(null)") << " " << c.length;
        EXPECT_EQ(zedra::gige_write_id(u"ip:10.0.0.9", c.kind, c.length, c.withBuffer ? buf : nullptr), c.write)
            << (c.kind ? c.kind : "(null)") << " " << c.length;
    }
    char ip[64];
    EXPECT_EQ(zedra::gige_getip(u"ip:10.0.0.9", ip), ZC_E_UNEXPECTED) << "no Ethernet manager started";
}
