/*
 * Checks the device queries against simulated platform values: sysctl entries, a network
 * interface, the UIKit device, the ad framework switch and the preferred languages. Many answers
 * are kept between calls, so tests that query them run in a fixture that clears both the kept
 * answers and the simulated values before and after. Answers that depend on the iOS version go
 * through flags computed from the version string, so a test that changes the version recomputes
 * the flags before it asks. The model table and the version flags are tested without the fixture.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Classes/IOSVersionFlags.h"
#include "Classes/Talvo/DeviceSettings.h"
#include "Platform/Foundation/FoundationString.h"
#include "Platform/Sysctl/Sysctl.h"
#include "Platform/UIKit/Bundle.h"
#include "Platform/UIKit/UIKit.h"

namespace
{
// Kept answers and simulated values are process-wide, so clearing at both ends protects each test
// from the one before it and the plain TESTs from these. Reset is static and can also be called in
// mid-test to start over with another device.
struct DeviceSettingsFixture : ::testing::Test
{
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset()
    {
        ResetDeviceSettingsForTesting();
        sysctl::ResetValuesForTesting();
        uikit::Device::Current().ResetForTesting();
        uikit::SetFrameworkAvailable(uikit::Framework::kAdSupport, false);
        foundation::SetPreferredLanguagesForTesting(nullptr);
        // Has to come last: the flags are computed from the system version that the device reset
        // above puts back. Computed earlier, they would still describe the previous test's
        // version.
        ComputeIOSVersionFlags();
    }
};
} // namespace

TEST(DeviceGeneration, TableOfMachineModels)
{
    // A row chains two lookups: the model gives a generation, and that number alone gives the
    // density. "iPhone2,10" giving 10001 while "iPhone2,1" gives 3 shows that a listed model does
    // not match as a mere prefix. "iPhone9,1" shares 10001, as "iPad5,0" and "iPad6,1" share
    // 10002, while another family or an empty string gives generation 0 and density 0.
    struct Case
    {
        const char* model;
        uint32_t generation;
        float dpi;
    } cases[] = {
        {"iPhone2,1", 3, 163},  {"iPhone2,10", 10001, 326}, {"iPhone3,3", 8, 326},   {"iPhone5,2", 13, 326},
        {"iPhone5,3", 17, 326}, {"iPhone7,1", 22, 401},     {"iPhone7,2", 21, 326},  {"iPhone8,4", 29, 326},
        {"iPod4,1", 9, 326},    {"iPod5,1", 14, 326},       {"iPod7,1", 10003, 326}, {"iPad2,4", 10, 132},
        {"iPad2,5", 15, 163},   {"iPad3,3", 12, 264},       {"iPad3,4", 16, 264},    {"iPad4,1", 19, 264},
        {"iPad4,4", 20, 326},   {"iPad4,6", 20, 326},       {"iPad4,7", 23, 326},    {"iPad5,1", 28, 326},
        {"iPad5,3", 24, 264},   {"iPad5,0", 10002, 264},    {"iPad6,1", 10002, 264}, {"iPad6,3", 30, 264},
        {"iPad6,8", 27, 264},   {"iPhone9,1", 10001, 326},  {"AppleTV5,3", 0, 0},    {"", 0, 0},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(ClassifyDeviceGeneration(c.model), c.generation) << c.model;
        EXPECT_EQ(ScreenDpiForGeneration(c.generation), c.dpi) << c.model;
    }
    EXPECT_EQ(ClassifyDeviceGeneration(nullptr), 0u);
}

TEST_F(DeviceSettingsFixture, GenerationAndDensityAreCachedOnlyWhenKnown)
{
    sysctl::SetTextValueForTesting("hw.machine", "iPad4,4");
    EXPECT_STREQ(QueryMachineModel(), "iPad4,4");
    EXPECT_EQ(QueryDeviceGeneration(), 20u);
    EXPECT_EQ(QueryScreenDpi(), 326.0f);
    EXPECT_FALSE(QueryStylusCapable());
    // EXPECT_EQ on two char pointers compares addresses, not text, so this fails if a second call
    // makes a new copy even with equal contents.
    const char* model = QueryMachineModel();
    EXPECT_EQ(QueryMachineModel(), model); // one copy for the process

    // Needed before the next model: the first one is held for the process, so a new "hw.machine"
    // value alone would not be seen.
    Reset();
    sysctl::SetTextValueForTesting("hw.machine", "AppleTV5,3");
    EXPECT_EQ(QueryDeviceGeneration(), 0u); // not kept: asked again on every call
    EXPECT_EQ(QueryDeviceGeneration(), 0u);
    EXPECT_EQ(QueryScreenDpi(), 0.0f);
    EXPECT_EQ(QueryScreenDpi(), 0.0f);
}

TEST_F(DeviceSettingsFixture, DeviceIdentifierBeforeAndFromSeven)
{
    const uint8_t address[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
    EXPECT_EQ(DeviceIdentifierFromHardwareAddress(address), "4a7074688ea4a32cd257f7c672d56365");
    const uint8_t letters[6] = {0xAB, 0xCD, 0xEF, 0x01, 0x02, 0x03};
    EXPECT_EQ(DeviceIdentifierFromHardwareAddress(letters).size(), 32u);

    uikit::Ref<uikit::UUID> vendor = uikit::UUID::FromString("11111111-2222-3333-4444-555555555555");
    // The vendor identifier and the "en0" address are both present for the next two parts, so only
    // the system version decides which of them is reported.
    uikit::Device::Current().SetIdentifierForVendor(vendor);
    sysctl::SetInterfaceForTesting("en0", address);

    uikit::Device::Current().SetSystemVersion("6.1.3");
    ComputeIOSVersionFlags();
    EXPECT_STREQ(QueryDeviceIdentifier(), "4a7074688ea4a32cd257f7c672d56365");

    // Drops only what the queries have kept. The fixture's own Reset would also reset the
    // simulated device and sysctl values that the next part still needs.
    ResetDeviceSettingsForTesting();
    uikit::Device::Current().SetSystemVersion("7.0");
    ComputeIOSVersionFlags();
    EXPECT_STREQ(QueryDeviceIdentifier(), "11111111-2222-3333-4444-555555555555");
    EXPECT_STREQ(QueryVendorId(), "11111111-2222-3333-4444-555555555555");

    // Before 7.0 without the interface (as on Linux): the vendor identifier.
    ResetDeviceSettingsForTesting();
    sysctl::SetInterfaceForTesting("en0", nullptr);
    uikit::Device::Current().SetSystemVersion("6.0");
    ComputeIOSVersionFlags();
    EXPECT_STREQ(QueryDeviceIdentifier(), "11111111-2222-3333-4444-555555555555");
}

TEST_F(DeviceSettingsFixture, AdvertisingIdentifierOnlyWithTheFramework)
{
    EXPECT_EQ(QueryAdvertisingId(), nullptr);
    EXPECT_FALSE(QueryAdTrackingEnabled());
    uikit::SetFrameworkAvailable(uikit::Framework::kAdSupport, true);
    // Null means that the framework is absent. With the framework there but no identifier set, the
    // answer is the all-zero text instead, so callers have two cases to tell apart.
    EXPECT_STREQ(QueryAdvertisingId(), "00000000-0000-0000-0000-000000000000");
    const char* first = QueryAdvertisingId();
    EXPECT_EQ(QueryAdvertisingId(), first); // unchanged identifier, same copy
    EXPECT_FALSE(QueryAdTrackingEnabled());

    // A new identifier gives a new copy; the one handed out before stays readable.
    uikit::AdIdentifierManager::SetIdentifierForTesting(
        uikit::UUID::FromString("ABCDEF01-2345-6789-ABCD-EF0123456789"));
    EXPECT_STREQ(QueryAdvertisingId(), "ABCDEF01-2345-6789-ABCD-EF0123456789");
    EXPECT_STREQ(first, "00000000-0000-0000-0000-000000000000");
    // The fixture's Reset switches the framework off but does not touch the identifier, so it is
    // cleared here for tests that expect the zeros.
    uikit::AdIdentifierManager::SetIdentifierForTesting(nullptr);
}

TEST_F(DeviceSettingsFixture, SystemFactsAndLanguage)
{
    uikit::Device::Current().SetSystemVersion("9.1");
    EXPECT_STREQ(QuerySystemName(), "iOS");
    EXPECT_STREQ(QuerySystemVersion(), "9.1");
    const char* version = QuerySystemVersion();
    uikit::Device::Current().SetSystemVersion("9.2");
    EXPECT_EQ(QuerySystemVersion(), version); // copied once

    EXPECT_GT(QueryProcessorCount(), 0);
    sysctl::SetTextValueForTesting("hw.ncpu", nullptr, true);
    EXPECT_GT(QueryProcessorCount(), 0); // cached

    // A pointer to an empty list simulates a device without preferred languages, and the query
    // answers null for it. Reset passes a null pointer instead, which takes the simulated list
    // away.
    std::vector<std::string> none;
    foundation::SetPreferredLanguagesForTesting(&none);
    EXPECT_EQ(QueryPreferredLanguage(), nullptr);
    std::vector<std::string> languages = {"sv-SE", "en"};
    foundation::SetPreferredLanguagesForTesting(&languages); // asked again after an empty list
    EXPECT_STREQ(QueryPreferredLanguage(), "sv-SE");
}

TEST_F(DeviceSettingsFixture, BuildFeaturesAreOff)
{
    ApplyBuildFeatures();
    EXPECT_FALSE(GetGyroscopeBuildFeature());
    EXPECT_FALSE(GetStylusPreciseInputBuildFeature());
    sysctl::SetTextValueForTesting("hw.machine", "iPad6,8");
    EXPECT_TRUE(QueryStylusCapable()); // capable, yet the touch table uses no precise input
}

// "10.0" is the telling case: compared as text it sorts before "7.0", and the flags would come out
// false.
TEST(IOSVersionFlags, ComputedNumerically)
{
    uikit::Device::Current().SetSystemVersion("10.0");
    ComputeIOSVersionFlags();
    // Bound by reference, so the second ComputeIOSVersionFlags shows through the same variable
    // without fetching the flags again.
    const IOSVersionFlags& flags = GetIOSVersionFlags();
    EXPECT_TRUE(flags.isAtLeast70 && flags.isAtLeast80 && flags.isAtLeast81 && flags.isAtLeast82 && flags.isAtLeast90 &&
                flags.isAtLeast91);
    uikit::Device::Current().SetSystemVersion("8.1.3");
    ComputeIOSVersionFlags();
    EXPECT_TRUE(flags.isAtLeast81);
    EXPECT_FALSE(flags.isAtLeast82);
    // No fixture cleans up after this test, so it restores the version and then the flags derived
    // from it, in that order.
    uikit::Device::Current().ResetForTesting();
    ComputeIOSVersionFlags();
}
