#include <gtest/gtest.h>

#include <filesystem>

#include "Platform/CrashReporter/CrashReporter.h"
#include "Runtime/Files/ShellPaths.h"
#include "Runtime/Platform/iOS/CrashReports.h"
#include "Runtime/Platform/iOS/Tests/PlatformTestSupport.h"

namespace
{
class CrashReports : public ::testing::Test
{
protected:
    void SetUp() override { SetCachesDirectoryPath(m_Caches.Path().c_str()); }
    void TearDown() override { SetCachesDirectoryPath(nullptr); }

    std::string Folder() const { return m_Caches.Path() + "/CrashReports"; }
    void Store(const std::string& name, const crashreporter::CrashReport& report)
    {
        WriteFileBytes(Folder() + "/" + name, crashreporter::WriteCrashReport(report));
    }

    TempFolder m_Caches;
};
} // namespace

TEST_F(CrashReports, FolderListingAndRemoval)
{
    EXPECT_EQ(std::string(GetCrashReportFolder().c_str()), Folder());
    EXPECT_TRUE(GetCrashReports().empty()); // missing folder
    std::filesystem::create_directories(Folder());
    EXPECT_TRUE(GetCrashReports().empty()); // empty folder

    Store("b.crash", CrashReportWithImage(std::string(32, 'a'), 1.0));
    Store("a.crash", CrashReportWithImage(std::string(32, 'a'), 2.0));
    auto reports = GetCrashReports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_STREQ(reports[0].c_str(), "a.crash");
    EXPECT_STREQ(reports[1].c_str(), "b.crash");

    EXPECT_TRUE(RemoveCrashReport("a.crash"));
    EXPECT_FALSE(RemoveCrashReport("missing.crash"));
    reports = GetCrashReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_STREQ(reports[0].c_str(), "b.crash");
}

TEST_F(CrashReports, NamesFromScriptsCannotLeaveTheFolder)
{
    WriteFileBytes(m_Caches.Path() + "/keep.txt", "precious");
    Store("x.crash", CrashReportWithImage(std::string(32, 'a'), 1.0));
    for (const char* name : {"../keep.txt", "..", ".", "", "sub/../../keep.txt", "/etc/passwd"})
        EXPECT_FALSE(RemoveCrashReport(name));
    EXPECT_FALSE(RemoveCrashReport(nullptr));
    EXPECT_TRUE(std::filesystem::exists(m_Caches.Path() + "/keep.txt"));
    EXPECT_TRUE(std::filesystem::exists(Folder() + "/x.crash"));

    ConsoleCapture console;
    double time = 5;
    EngineString text("before");
    EXPECT_FALSE(GetCrashReportData("../keep.txt", time, text));
    EXPECT_EQ(time, 5);
    EXPECT_STREQ(text.c_str(), "before");
}

TEST_F(CrashReports, UnreadableReportLogsAndLeavesOutputs)
{
    std::filesystem::create_directories(Folder());
    WriteFileBytes(Folder() + "/junk.crash", "not a report");
    for (const char* name : {"missing.crash", "junk.crash"})
    {
        ConsoleCapture console;
        double time = 7.5;
        EngineString text("unchanged");
        EXPECT_FALSE(GetCrashReportData(name, time, text));
        EXPECT_EQ(time, 7.5);
        EXPECT_STREQ(text.c_str(), "unchanged");
        ASSERT_EQ(ConsoleCapture::Lines().size(), 1u) << name;
        EXPECT_EQ(ConsoleCapture::Lines()[0], "CrashReporter: failed to init crash report\n");
    }
}

TEST_F(CrashReports, ReportOfThisBuildEndsEveryLineOthersStayAsFormatted)
{
    const std::string buildId = GetExecutableBuildIdentifier().c_str();
    ASSERT_EQ(buildId.size(), 32u);
    std::string upper = buildId;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

    Store("ours.crash", CrashReportWithImage(upper, 1765926000.9));
    Store("other.crash", CrashReportWithImage(std::string(32, '0'), -12.7));

    double time = 0;
    EngineString text;
    ASSERT_TRUE(GetCrashReportData("ours.crash", time, text));
    EXPECT_EQ(time, 1765926000.0);
    std::string s = text.c_str();
    const std::string formatted =
        crashreporter::FormatCrashReport(CrashReportWithImage(upper, 1765926000.9), crashreporter::kTextFormatiOS);
    EXPECT_EQ(s, formatted + "\n");

    ASSERT_TRUE(GetCrashReportData("other.crash", time, text));
    EXPECT_EQ(time, -12.0); // truncated towards zero
    EXPECT_EQ(std::string(text.c_str()), crashreporter::FormatCrashReport(CrashReportWithImage(std::string(32, '0'), -12.7),
                                                                          crashreporter::kTextFormatiOS));

    crashreporter::CrashReport noTime = CrashReportWithImage(upper, 0);
    noTime.hasTimestamp = false;
    Store("notime.crash", noTime);
    time = 99;
    ASSERT_TRUE(GetCrashReportData("notime.crash", time, text));
    EXPECT_EQ(time, 0.0);
}

TEST(CrashReportText, ImagesSectionDecidesWhetherLinesAreEnded)
{
    const char* id = "0123456789abcdef0123456789abcdef";
    struct Case
    {
        const char* name;
        const char* text;
        const char* expected;
    } cases[] = {
        {"ours, no final feed", "A\n\nBinary Images:\n0x1 - 0x2 T arm64  <0123456789ABCDEF0123456789ABCDEF> /p",
         "A\n\nBinary Images:\n0x1 - 0x2 T arm64  <0123456789ABCDEF0123456789ABCDEF> /p\n"},
        {"ours, final feed kept single", "Binary Images:\nx <0123456789abcdef0123456789abcdef>\n",
         "Binary Images:\nx <0123456789abcdef0123456789abcdef>\n"},
        {"other build", "Binary Images:\nx <ffffffffffffffffffffffffffffffff>", nullptr},
        {"no images section", "Thread 0:\nx <0123456789abcdef0123456789abcdef>", nullptr},
        {"header only", "Binary Images:", nullptr},
        {"short identifier", "Binary Images:\nx <0123456789abcdef>", nullptr},
        {"bracket first", "Binary Images:\n<0123456789abcdef0123456789abcdef>", nullptr},
        {"description section wins",
         "Binary Images Description:\nx <0123456789abcdef0123456789abcdef>\n\nBinary Images:\ny "
         "<ffffffffffffffffffffffffffffffff>",
         "Binary Images Description:\nx <0123456789abcdef0123456789abcdef>\n\nBinary Images:\n"
         "y <ffffffffffffffffffffffffffffffff>\n"},
        {"empty line ends the section", "Binary Images:\n\nx <0123456789abcdef0123456789abcdef>", nullptr},
    };
    for (const Case& c : cases)
    {
        const char* expected = c.expected != nullptr ? c.expected : c.text;
        EXPECT_STREQ(FinishCrashReportText(c.text, id).c_str(), expected) << c.name;
    }
    // Without an identity of our own nothing matches.
    EXPECT_STREQ(FinishCrashReportText("Binary Images:\nx <>", "").c_str(), "Binary Images:\nx <>");
}
