/*
 * Checks the small platform helpers one by one: string conversion, request headers, backup marks,
 * network reachability, the font fallback list and the semaphore's reset. Most tests run a table
 * of inputs and expected answers through one function. The route table and the font query are
 * global overrides, so the tests that set them also put them back.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "Platform/SystemConfiguration/Reachability.h"
#include "Runtime/Files/FileSystemTypes.h"
#include "Runtime/Files/ShellPaths.h"
#include "Runtime/Platform/iOS/PlatformUtilities.h"
#include "Runtime/Platform/iOS/Tests/PlatformTestSupport.h"

TEST(PlatformStrings, ConversionsInBothDirections)
{
    EXPECT_STREQ(NSStringToEngineString(foundation::StringRef()).c_str(), "");
    EXPECT_STREQ(NSStringToEngineString(foundation::String::FromUTF8("caf\xC3\xA9")).c_str(), "caf\xC3\xA9");
    EXPECT_STREQ(NSStringToEngineString(*foundation::String::FromUTF8("always")).c_str(), "always");

    // "\xE2\x82" lacks the third byte of the euro sign above it, and "\xC0\x80" is an overlong
    // form that UTF-8 forbids. One bad sequence empties the whole text: the valid "bad " in front
    // is not kept.
    struct Case
    {
        const char* text;
        const char* expected;
    } cases[] = {{"plain", "plain"}, {"\xE2\x82\xAC", "\xE2\x82\xAC"}, {"bad \xC0\x80", ""}, {"cut \xE2\x82", ""}};
    for (const Case& c : cases)
    {
        foundation::StringRef made = EngineStringToNSString(c.text);
        ASSERT_NE(made, nullptr) << c.text; // the empty string, never none
        EXPECT_STREQ(made->UTF8(), c.expected);
        ASSERT_NE(EngineStringToNSString(EngineString(c.text)), nullptr);
    }
    // A null pointer also gives an empty string object, so callers can use the result without a
    // null check.
    ASSERT_NE(EngineStringToNSString(static_cast<const char*>(nullptr)), nullptr);
    EXPECT_STREQ(EngineStringToNSString(static_cast<const char*>(nullptr))->UTF8(), "");
}

TEST(PlatformHeaders, HeadersAreStoredAndInjectionIsRefused)
{
    auto headers = CreateHeaderDictionary(8);
    EXPECT_EQ(headers->InitialCapacity(), 8u);
    EXPECT_TRUE(AddHeader(*headers, EngineString("Content-Type"), EngineString("application/x-www-form-urlencoded")));
    EXPECT_TRUE(AddHeader(*headers, EngineString("X-Empty"), EngineString("")));
    // A line break in a name or value would end the header and begin another one. An empty name, a
    // colon or space in the name, and a value that is not valid UTF-8 are turned down as well.
    struct Case
    {
        const char* name;
        const char* value;
    } refused[] = {{"X-A", "v\r\nSet-Cookie: x"}, {"X-B\r\nEvil", "v"}, {"", "v"}, {"X:B", "v"}, {"X B", "v"},
                   {"X-C", "bad \xC0\x80"}};
    for (const Case& c : refused)
        EXPECT_FALSE(AddHeader(*headers, EngineString(c.name), EngineString(c.value))) << c.name;
    // The explicit length carries the zero byte into the string; without it the value would end
    // after "a" and be accepted.
    EXPECT_FALSE(AddHeader(*headers, EngineString("X-D"), EngineString("a\0b", 3)));
    // The two accepted headers, one of them with an empty value, are all that is stored; refused
    // ones leave nothing behind.
    EXPECT_EQ(headers->Count(), 2u);
    EXPECT_STREQ(headers->ObjectForKey("Content-Type")->UTF8(), "application/x-www-form-urlencoded");
}

TEST(PlatformFileFlags, BackupMarkFollowsMaskAndFlags)
{
    // Bits 1 and 8 matter. If the mask has neither, the mark is left alone. Otherwise either bit
    // in the flags excludes the file, even one the mask does not name, as in {1, 8}. With neither
    // in the flags, the mark is removed only if the mask has bit 8: {8, 0} and {9, 2} include, {1,
    // 0} leaves.
    struct Case
    {
        int32_t mask;
        int32_t flags;
        BackupFlagAction action;
    } cases[] = {
        {0, 1, kBackupFlagLeave},   {2, 2, kBackupFlagLeave},      {1, 0, kBackupFlagLeave},
        {1, 1, kBackupFlagExclude}, {1, 8, kBackupFlagExclude},    {8, 0, kBackupFlagInclude},
        {8, 8, kBackupFlagExclude}, {9, 0, kBackupFlagInclude},    {9, 2, kBackupFlagInclude},
        {2, 1, kBackupFlagLeave},   {0x11, 1, kBackupFlagExclude},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BackupFlagActionFor(c.mask, c.flags), c.action) << c.mask << " " << c.flags;

    TempFolder folder;
    const std::string path = folder.Path() + "/save.dat";
    WriteFileBytes(path, "x");
    EXPECT_TRUE(ApplyBackupFileFlags(path.c_str(), 2, 2)); // nothing to do
    // Mask 1 with flags 0 means leave, so the path is not needed and null succeeds. In the next
    // call there is a mark to write, and null fails.
    EXPECT_TRUE(ApplyBackupFileFlags(nullptr, 1, 0));
    EXPECT_FALSE(ApplyBackupFileFlags(nullptr, 1, 1));
    // The round trip is checked only if the first write succeeds, so a file system that cannot
    // store the mark does not fail the test.
    if (ApplyBackupFileFlags(path.c_str(), kFileFlagExcludeFromBackup, kFileFlagExcludeFromBackup))
    {
        EXPECT_TRUE(IsFileExcludedFromBackup(path.c_str()));
        EXPECT_TRUE(ApplyBackupFileFlags(path.c_str(), kFileFlagDoNotBackUp, 0));
        EXPECT_FALSE(IsFileExcludedFromBackup(path.c_str()));
    }
    EXPECT_FALSE(ApplyBackupFileFlags((folder.Path() + "/missing").c_str(), 1, 1));
}

TEST(PlatformReachability, FlagsGiveTheThreeValues)
{
    using namespace systemconfiguration;
    // Without flags the answer is not reachable, whatever the bits say. A required connection
    // cancels Reachable unless the WWAN bit is set too, and WWAN without Reachable is not enough.
    struct Case
    {
        bool haveFlags;
        uint32_t flags;
        NetworkReachability value;
    } cases[] = {
        {false, kReachabilityReachable, kNotReachable},
        {true, 0, kNotReachable},
        {true, kReachabilityReachable, kReachableViaLocalAreaNetwork},
        {true, kReachabilityReachable | kReachabilityIsWWAN, kReachableViaCarrierDataNetwork},
        {true, kReachabilityReachable | kReachabilityConnectionRequired, kNotReachable},
        {true, kReachabilityReachable | kReachabilityConnectionRequired | kReachabilityIsWWAN,
         kReachableViaCarrierDataNetwork},
        {true, kReachabilityIsWWAN, kNotReachable},
    };
    for (const Case& c : cases)
        EXPECT_EQ(InternetReachabilityFromFlags(c.haveFlags, c.flags), c.value) << c.flags;

    // Rows have the layout of the Linux route table. Destination and mask of zero make a row the
    // default route, and the rows below differ only in the interface name, so wlan0 against rmnet0
    // decides between local network and carrier.
    const std::string header = "Iface\tDestination\tGateway\tFlags\tRefCnt\tUse\tMetric\tMask\tMTU\tWindow\tIRTT\n";
    SetRouteTableForTesting(header + "wlan0\t00000000\t0101A8C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n");
    EXPECT_EQ(GetInternetReachability(), kReachableViaLocalAreaNetwork);
    SetRouteTableForTesting(header + "rmnet0\t00000000\t0101A8C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n");
    EXPECT_EQ(GetInternetReachability(), kReachableViaCarrierDataNetwork);
    SetRouteTableForTesting(header);
    EXPECT_EQ(GetInternetReachability(), kNotReachable);
    SetRouteTableForTesting("", true);
    EXPECT_EQ(GetInternetReachability(), kNotReachable);
    ResetRouteTableForTesting();
}

namespace
{
// The closing null marks the end of the list, since no count goes with it.
const char* const kShellFonts[] = {"Helvetica", "Arial Hebrew", nullptr};
const char* const* ShellFonts()
{
    return kShellFonts;
}
} // namespace

TEST(PlatformFonts, FallbackListComesFromTheShell)
{
    // With no query set, the list is still a valid pointer whose first entry is the closing null,
    // so it can be walked without a check.
    ASSERT_NE(GetFontFallbackList(), nullptr);
    EXPECT_EQ(GetFontFallbackList()[0], nullptr);
    SetFontFallbackListQuery(&ShellFonts);
    EXPECT_STREQ(GetFontFallbackList()[1], "Arial Hebrew");
    EXPECT_EQ(GetFontFallbackList()[2], nullptr);
    SetFontFallbackListQuery(nullptr);
}

#include "Runtime/Core/Threads/Semaphore.h"

TEST(PlatformSemaphore, ResetDropsPendingSignals)
{
    // Two signals are pending, so a reset that removed just one would let the wait below succeed.
    // The later signal proves that the semaphore still works after a reset.
    Semaphore semaphore;
    semaphore.Signal();
    semaphore.Signal();
    semaphore.Reset();
    EXPECT_FALSE(semaphore.TryWaitForSignal()); // a wait would block
    semaphore.Signal();
    EXPECT_TRUE(semaphore.TryWaitForSignal());
}
