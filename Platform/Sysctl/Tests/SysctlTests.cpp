/*
 * Reads system values, interfaces, memory statistics and the architecture name through the sysctl
 * functions, both as the machine gives them and with values set by the test. Values set through
 * the ForTesting functions outlast the call that sets them, so the tests that use them call
 * ResetValuesForTesting before they expect the machine's own values again. Text wraps the two
 * calls a text value needs, one for the size and one for the bytes.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Platform/Sysctl/Sysctl.h"

namespace
{
std::string Text(const char* name)
{
    size_t size = 0;
    // A null buffer asks for the size alone. Refusing size 0 also keeps size - 1 below from
    // wrapping round.
    if (sysctl::GetValueByName(name, nullptr, &size) != 0 || size == 0)
        return "<none>";
    std::string buffer(size, '\0');
    if (sysctl::GetValueByName(name, buffer.data(), &size) != 0)
        return "<none>";
    // The size counts the terminating nul, which the returned string must not contain.
    buffer.resize(size - 1);
    return buffer;
}
} // namespace

TEST(Sysctl, ValuesHaveTheDeviceTypes)
{
    int32_t cpus = 0;
    size_t size = sizeof(cpus);
    ASSERT_EQ(sysctl::GetValueByName("hw.ncpu", &cpus, &size), 0);
    EXPECT_EQ(size, sizeof(int32_t));
    EXPECT_GE(cpus, 1);

    uint64_t memory = 0;
    // size is the room on entry and the value's length on return, so it is set anew for the wider
    // type.
    size = sizeof(memory);
    ASSERT_EQ(sysctl::GetValueByName("hw.memsize", &memory, &size), 0);
    EXPECT_GT(memory, 0u);

    // A buffer that is too small is refused and left alone.
    char small[2] = {'x', 'y'};
    // Two bytes of room against the ten that iPhone8,1 takes with its nul.
    size = sizeof(small);
    sysctl::SetTextValueForTesting("hw.machine", "iPhone8,1");
    EXPECT_EQ(sysctl::GetValueByName("hw.machine", small, &size), -1);
    EXPECT_EQ(small[0], 'x');
    EXPECT_EQ(Text("hw.machine"), "iPhone8,1");

    EXPECT_EQ(Text("kern.ostype"), "Linux");
    EXPECT_NE(Text("kern.osrelease"), "<none>");
    EXPECT_EQ(sysctl::GetValueByName("hw.unknown", nullptr, &size), -1);
    EXPECT_EQ(sysctl::GetValueByName("hw.ncpu", nullptr, nullptr), -1);
    // Null text with true makes the name fail as if it did not exist, until the reset below.
    sysctl::SetTextValueForTesting("kern.ostype", nullptr, true);
    EXPECT_EQ(Text("kern.ostype"), "<none>");
    sysctl::ResetValuesForTesting();
    EXPECT_FALSE(sysctl::GetLocalArchitectureName().empty());
}

TEST(Sysctl, DeviceModelFromTheEnvironmentIsBounded)
{
    setenv("TALVO_DEVICE_MODEL", "iPad6,7", 1);
    EXPECT_EQ(Text("hw.machine"), "iPad6,7");
    // The 500 letters alone overrun the bound of 128, so the newline and control byte behind them
    // never show. The next case puts a control byte within the bound, where it reads back as a
    // question mark.
    setenv("TALVO_DEVICE_MODEL", (std::string(500, 'a') + "\n\x01").c_str(), 1);
    EXPECT_EQ(Text("hw.machine").size(), 128u);
    setenv("TALVO_DEVICE_MODEL", "bad\x01model", 1);
    EXPECT_EQ(Text("hw.machine"), "bad?model");
    unsetenv("TALVO_DEVICE_MODEL");
    EXPECT_NE(Text("hw.machine"), "<none>");
}

TEST(Sysctl, InterfaceTableWithTestInterfaces)
{
    // Index 0 means no such interface, and asking for the address of index 0 fails.
    EXPECT_EQ(sysctl::GetInterfaceIndex("en0-no-such"), 0u);
    EXPECT_EQ(sysctl::GetInterfaceIndex(nullptr), 0u);
    uint8_t address[6] = {};
    EXPECT_FALSE(sysctl::GetLinkLevelAddress(0, address));

    const uint8_t mac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
    sysctl::SetInterfaceForTesting("en0", mac);
    const unsigned index = sysctl::GetInterfaceIndex("en0");
    ASSERT_NE(index, 0u);
    ASSERT_TRUE(sysctl::GetLinkLevelAddress(index, address));
    EXPECT_EQ(std::vector<uint8_t>(address, address + 6), std::vector<uint8_t>(mac, mac + 6));
    sysctl::ResetValuesForTesting();
    EXPECT_FALSE(sysctl::GetLinkLevelAddress(index, address)); // gone, and its index finds nothing
    EXPECT_EQ(sysctl::GetInterfaceIndex("en0"), 0u);

    // The kernel's loopback interface, when the machine has one, reads as a real entry.
    if (const unsigned loopback = sysctl::GetInterfaceIndex("lo"))
    {
        EXPECT_TRUE(sysctl::GetLinkLevelAddress(loopback, address));
    }
}

TEST(Sysctl, HostMemoryStatisticsComeFromTheSystemOrTheTest)
{
    sysctl::HostMemoryStatistics system;
    ASSERT_TRUE(sysctl::GetHostMemoryStatistics(system));
    EXPECT_GT(system.pageSize, 0u);
    EXPECT_GT(system.freePages + system.activePages + system.inactivePages, 0u);

    sysctl::HostMemoryStatistics given;
    given.freePages = 1;
    given.activePages = 2;
    given.inactivePages = 3;
    given.wiredPages = 4;
    given.pageSize = 16384;
    sysctl::SetHostMemoryStatisticsForTesting(&given);
    sysctl::HostMemoryStatistics read;
    ASSERT_TRUE(sysctl::GetHostMemoryStatistics(read));
    EXPECT_EQ(read.wiredPages, 4u);
    EXPECT_EQ(read.pageSize, 16384u);
    // Null makes the reading fail; it does not bring back the machine's statistics, which takes
    // ResetValuesForTesting.
    sysctl::SetHostMemoryStatisticsForTesting(nullptr);
    EXPECT_FALSE(sysctl::GetHostMemoryStatistics(read));
    sysctl::ResetValuesForTesting();
    EXPECT_TRUE(sysctl::GetHostMemoryStatistics(read));
}

// An override stays in force until the next one or the reset, after which a name is found without
// the test's help again.
TEST(Sysctl, ArchitectureCanBeUnknown)
{
    EXPECT_FALSE(sysctl::GetLocalArchitectureName().empty());
    sysctl::SetLocalArchitectureForTesting("");
    EXPECT_TRUE(sysctl::GetLocalArchitectureName().empty());
    sysctl::SetLocalArchitectureForTesting("arm64");
    EXPECT_EQ(sysctl::GetLocalArchitectureName(), "arm64");
    sysctl::ResetValuesForTesting();
    EXPECT_FALSE(sysctl::GetLocalArchitectureName().empty());
}
