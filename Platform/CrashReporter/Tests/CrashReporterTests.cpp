/*
 * Checks the stored crash report text from both ends: what WriteCrashReport writes must be read
 * back by ParseCrashReport, and FormatCrashReport must turn the parsed report into a crash log
 * that matches to the byte. The tests start either from one filled-in sample report or from short
 * hand-written texts that begin with the same header line. Parsing goes by a pointer and a byte
 * count, fills a CrashReport and can give a reason on refusal. Each test builds its own data, so
 * they can run in any order.
 */
#include <gtest/gtest.h>

#include <string>

#include "Platform/CrashReporter/CrashReporter.h"

using namespace crashreporter;

namespace
{
// The full-text test spells these values out again, so a change here must be made there too. The
// other tests lean on its shape as well: two threads and two images.
CrashReport SampleReport()
{
    CrashReport r;
    r.hasTimestamp = true;
    // The fraction .75 is exact in binary, so the formatted time ends in .750 with no rounding in
    // doubt.
    r.timestamp = 1765926000.75;
    r.incident = "5D3C1A2B-0000-4000-8000-000000000001";
    r.model = "iPhone8,1";
    r.process = "Talvo";
    r.pid = 412;
    r.path = "/var/containers/Bundle/Application/X/Talvo.app/Talvo";
    r.identifier = "com.example.talvo";
    r.version = "1.0";
    r.codeType = "ARM-64";
    r.os = "iPhone OS 9.1 (13B143)";
    r.exceptionType = "SIGSEGV";
    r.exceptionCodes = "SEGV_ACCERR at 0x0";
    // This matches the index of the main thread below, which is why the log heads that thread
    // "Thread 0 Crashed:" and the other plainly "Thread 1:".
    r.crashedThread = 0;
    Thread main;
    main.index = 0;
    main.name = "main";
    main.frames.push_back({"Talvo", 0x100012345, "PlayerLoop + 12"});
    main.frames.push_back({"UIKit", 0x18a000010, "UIApplicationMain + 208"});
    r.threads.push_back(main);
    // Left without a name, so the log must have no "Thread 1 name:" line. Its frame's library is
    // not among the images either, and the frame is still printed with its own binary name.
    Thread worker;
    worker.index = 1;
    worker.frames.push_back({"libsystem_kernel.dylib", 0x180001000, "__workq_kernreturn + 8"});
    r.threads.push_back(worker);
    // The identifier mixes upper and lower case, and the expected log repeats it unchanged.
    r.images.push_back({0x100000000, 0x100ffffff, "Talvo", "arm64", "0123456789ABCDEF0123456789abcdef",
                        "/var/containers/Bundle/Application/X/Talvo.app/Talvo"});
    r.images.push_back({0x18a000000, 0x18affffff, "UIKit", "arm64", "ffffffffffffffffffffffffffffffff",
                        "/System/Library/Frameworks/UIKit.framework/UIKit"});
    return r;
}
} // namespace

TEST(CrashReporter, WrittenReportParsesBackAndFormatsAsCrashLog)
{
    const std::string stored = WriteCrashReport(SampleReport());
    CrashReport parsed;
    std::string error;
    ASSERT_TRUE(ParseCrashReport(stored.data(), stored.size(), parsed, &error)) << error;
    EXPECT_TRUE(parsed.hasTimestamp);
    EXPECT_DOUBLE_EQ(parsed.timestamp, 1765926000.75);
    // Any finite time a file held is written back whole, however many digits it has.
    CrashReport far = SampleReport();
    far.timestamp = 1.765924444444444e62;
    const std::string farStored = WriteCrashReport(far);
    CrashReport farParsed;
    ASSERT_TRUE(ParseCrashReport(farStored.data(), farStored.size(), farParsed, &error)) << error;
    // Compared exactly, since EXPECT_DOUBLE_EQ would let a difference in the last few bits pass.
    EXPECT_EQ(farParsed.timestamp, far.timestamp);
    // An ASSERT, because the next line indexes threads[0] and must not run on an empty list.
    ASSERT_EQ(parsed.threads.size(), 2u);
    EXPECT_EQ(parsed.threads[0].frames.size(), 2u);
    ASSERT_EQ(parsed.images.size(), 2u);

    // Frame lines pad the binary name to 30 columns before the tab and the address to 16 hex
    // digits, while image ranges are not padded. The last image line ends without a newline.
    const std::string expected = "Incident Identifier: 5D3C1A2B-0000-4000-8000-000000000001\n"
                                 "Hardware Model:  iPhone8,1\n"
                                 "Process:         Talvo [412]\n"
                                 "Path:            /var/containers/Bundle/Application/X/Talvo.app/Talvo\n"
                                 "Identifier:      com.example.talvo\n"
                                 "Version:         1.0\n"
                                 "Code Type:       ARM-64\n"
                                 "\n"
                                 "Date/Time:       2025-12-16 23:00:00.750 +0000\n"
                                 "OS Version:      iPhone OS 9.1 (13B143)\n"
                                 "Report Version:  104\n"
                                 "\n"
                                 "Exception Type:  SIGSEGV\n"
                                 "Exception Codes: SEGV_ACCERR at 0x0\n"
                                 "Crashed Thread:  0\n"
                                 "\n"
                                 "Thread 0 name:  main\n"
                                 "Thread 0 Crashed:\n"
                                 "0   Talvo                         \t0x0000000100012345 PlayerLoop + 12\n"
                                 "1   UIKit                         \t0x000000018a000010 UIApplicationMain + 208\n"
                                 "\n"
                                 "Thread 1:\n"
                                 "0   libsystem_kernel.dylib        \t0x0000000180001000 __workq_kernreturn + 8\n"
                                 "\n"
                                 "Binary Images:\n"
                                 "0x100000000 - 0x100ffffff Talvo arm64  <0123456789ABCDEF0123456789abcdef> "
                                 "/var/containers/Bundle/Application/X/Talvo.app/Talvo\n"
                                 "0x18a000000 - 0x18affffff UIKit arm64  <ffffffffffffffffffffffffffffffff> "
                                 "/System/Library/Frameworks/UIKit.framework/UIKit";
    EXPECT_EQ(FormatCrashReport(parsed, kTextFormatiOS), expected);
}

TEST(CrashReporter, TextsCannotBreakTheStoredLines)
{
    CrashReport r = SampleReport();
    // After the newline comes a well-formed image line with a 32-digit identifier. Were the
    // newline stored raw, the parser would read a third image, so the count of two below shows
    // that it stayed inside the process text.
    r.process = "Evil\nimage 0x0\t0x1\tX\tarm64\t00000000000000000000000000000000\t/x";
    const std::string stored = WriteCrashReport(r);
    CrashReport parsed;
    ASSERT_TRUE(ParseCrashReport(stored.data(), stored.size(), parsed));
    EXPECT_EQ(parsed.images.size(), 2u);
    EXPECT_EQ(parsed.process.find('\n'), std::string::npos);
}

TEST(CrashReporter, BadFilesAreRefusedWithAReason)
{
    const std::string good = WriteCrashReport(SampleReport());
    struct Case
    {
        const char* name;
        // A std::string rather than a C string, as one case holds a NUL. That case passes its
        // length, 26 (19 for the header line, 7 for the rest), since the text would otherwise end
        // at the NUL.
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"other file", "PNG\n"},
        {"frame before thread", "TalvoCrashReport 1\nframe a\t0x1\tb\n"},
        {"bad address", "TalvoCrashReport 1\nthread 0\nframe a\tzz\tb\n"},
        {"bad uuid", "TalvoCrashReport 1\nimage 0x0\t0x10\ta\tarm64\t1234\t/p\n"},
        {"end before base", "TalvoCrashReport 1\nimage 0x10\t0x0\ta\tarm64\t" + std::string(32, 'a') + "\t/p\n"},
        {"bad timestamp", "TalvoCrashReport 1\ntimestamp nan\n"},
        {"bad thread", "TalvoCrashReport 1\nthread -1\n"},
        {"huge pid", "TalvoCrashReport 1\npid 99999999999\n"},
        {"NUL byte", std::string("TalvoCrashReport 1\nos a\0b\n", 26)},
        {"long line", "TalvoCrashReport 1\nos " + std::string(kMaxLineBytes, 'x') + "\n"},
    };
    for (const Case& c : cases)
    {
        CrashReport parsed;
        // Fresh for each case, so a reason left by an earlier one cannot satisfy the check that it
        // is not empty.
        std::string error;
        EXPECT_FALSE(ParseCrashReport(c.bytes.data(), c.bytes.size(), parsed, &error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }

    std::string manyThreads = "TalvoCrashReport 1\n";
    // The <= makes one thread more than the limit, numbered 0 to kMaxThreads, each line valid by
    // itself, so the count is what gets refused.
    for (size_t i = 0; i <= kMaxThreads; ++i)
        manyThreads += "thread " + std::to_string(i) + "\n";
    CrashReport parsed;
    EXPECT_FALSE(ParseCrashReport(manyThreads.data(), manyThreads.size(), parsed));

    // Every truncation of a good report either parses or is refused; none crashes.
    for (size_t cut = 1; cut < good.size(); cut += 7)
    {
        CrashReport partial;
        ParseCrashReport(good.data(), cut, partial);
    }
}

TEST(CrashReporter, UnknownKeysAreSkippedAndMissingTimestampIsKept)
{
    // The known key comes after the unknown one, so finding process "P" shows that parsing went on
    // past the skipped line. With no timestamp line the flag stays false, and the formatter prints
    // "(unknown)" instead of a date made from a default number.
    const std::string stored = "TalvoCrashReport 1\nfuture-key something\nprocess P\n";
    CrashReport parsed;
    ASSERT_TRUE(ParseCrashReport(stored.data(), stored.size(), parsed));
    EXPECT_FALSE(parsed.hasTimestamp);
    EXPECT_EQ(parsed.process, "P");
    EXPECT_NE(FormatCrashReport(parsed, kTextFormatiOS).find("Date/Time:       (unknown)\n"), std::string::npos);
}
