/*
 * Checks the text of the hardware report and the update report, and the moments at which the
 * reporter sends them. The hashing, cleaning and body-building functions are called directly with
 * fixed values. The reporter tests run HardwareInfoReporter through a set of hooks that read and
 * write one Script, so requests, preferences, the clock and pause events are plain data a test can
 * set or inspect. The fixture points gScript at its own Script before it installs the hooks, and
 * clears it after the reporter has been reset.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Platform/iOS/HardwareReport.h"
#include "Runtime/Platform/iOS/SystemLanguage.h"

namespace
{
// Values whose printed form differs from the stored one are chosen on purpose: versionText ends
// with the whole driverText, so a body built from them must carry the cleaned "OpenGL ES 3.0".
HardwareReportValues SampleValues()
{
    HardwareReportValues v;
    v.operatingSystem = "iPhone OS 9.1";
    v.processorType = "arm64";
    v.rendererName = "Apple A9 GPU";
    v.vendorName = "Apple Inc.";
    v.versionText = "OpenGL ES 3.0 Apple A9 GPU - 77.14";
    v.driverText = "Apple A9 GPU - 77.14";
    v.shaderLevel = 30;
    v.hasGraphicsDevice = true;
    v.rendererKind = 11;
    // Written in decimal in the body, so 0x1F appears as gfxtex=31.
    v.textureFormats = 0x1F;
    v.renderTextureFormats = 5;
    v.deviceFlags = 3;
    v.processorCount = 2;
    v.physicalMemoryMB = 1981;
    // The body drops the fraction instead of rounding: 990.7 is sent as vram=990, not 991.
    v.videoMemoryMB = 990.7f;
    v.screenWidth = 750;
    v.screenHeight = 1334;
    v.hasScreenManager = true;
    v.screenDpi = 326;
    // The body sends 3221225473 for this 1, which is 0xC0000001: the top two bits are set in
    // addition to the value given here.
    v.flags = 1;
    v.bundleIdentifier = "com.example.talvo";
    v.deviceIdentifier = "0123abcd";
    v.machineModel = "iPhone8,1";
    v.buildVersion = "5.3.5p8";
    v.cloudProjectId = "";
    return v;
}
} // namespace

TEST(HardwareReport, FormEncodingAndVersionCleaning)
{
    // A space turns into a plus sign, so a real plus has to be escaped as %2b or the two could not
    // be told apart. The hex digits are lower case.
    EXPECT_STREQ(FormEncode("a b+c").c_str(), "a+b%2bc");
    EXPECT_STREQ(FormEncode("@&;:<>=?\"'/\\!#%+").c_str(), "%40%26%3b%3a%3c%3e%3d%3f%22%27%2f%5c%21%23%25%2b");
    // Control bytes, 0x7F and bytes above the ASCII range are escaped one byte at a time, so the
    // two bytes of one accented letter give %c3%a9. The punctuation after them passes unchanged.
    EXPECT_STREQ(FormEncode("\x01\x7F\xC3\xA9~-_.,()").c_str(), "%01%7f%c3%a9~-_.,()");

    // The driver text is cut together with the one character before it, and only when it starts at
    // position 2 or later. In "XYdriver" it starts at 2, so the "Y" goes too and "X" is left. In
    // "a b c b" the cut takes " b" at positions 1 and 2 and joins "a" to " c b".
    struct Case
    {
        const char* version;
        const char* driver;
        const char* cleaned;
    } cases[] = {
        {"OpenGL ES 3.0 Apple A9 GPU - 77.14", "Apple A9 GPU - 77.14", "OpenGL ES 3.0"},
        {"Xdriver", "driver", "Xdriver"}, // at position 1: kept
        {"XYdriver", "driver", "X"},
        {"driver 1", "driver", "driver 1"},
        {"version", "", "version"},
        {"version", "other", "version"},
        {"a b c b", "b", "a c b"}, // only the first occurrence
    };
    for (const Case& c : cases)
        EXPECT_STREQ(CleanGraphicsVersion(c.version, c.driver).c_str(), c.cleaned) << c.version;
}

TEST(HardwareReport, HashCoversTheIdentityFields)
{
    // The version is replaced by one that contains no driver text, so cleaning has nothing to cut
    // and the expected digest does not depend on it.
    HardwareReportValues v = SampleValues();
    v.versionText = "OpenGL ES 3.0";
    v.driverText = "";
    // MD5 of the salt and the six texts, worked out independently.
    EXPECT_STREQ(ComputeHardwareReportHash(v).c_str(), "88168c0f6841b6580a9a86b16e3b111f");
    // Changing one of the hashed texts has to change the digest; the rest of the values stay as
    // they were.
    v.vendorName = "Other";
    EXPECT_STRNE(ComputeHardwareReportHash(v).c_str(), "88168c0f6841b6580a9a86b16e3b111f");
}

TEST(HardwareReport, BodiesHoldTheFieldsInOrder)
{
    HardwareReportValues v = SampleValues();
    // Taken from the function itself, so this test fixes the place of the hash in the body, while
    // the test above fixes its value.
    const std::string hash = ComputeHardwareReportHash(v).c_str();
    // The screen size is one field, "750 x 1334", encoded as a whole, which is why plus signs
    // surround the x. The comma in the model stays as it is.
    const std::string expected = "os=iPhone+OS+9.1&cpu=arm64&gfxname=Apple+A9+GPU&gfxvendor=Apple+Inc."
                                 "&gfxversion=OpenGL+ES+3.0&gfxdriver=Apple+A9+GPU+-+77.14&gfxshader=30&gfxapi=11"
                                 "&gfxtex=31&gfxrt=5&gfxflags=3&cpucount=2&cpufreq=0&ram=1981&vram=990"
                                 "&screen=750+x+1334&dpi=326&platform=8&flags=3221225473&hash=" +
                                 hash +
                                 "&appId=com.example.talvo&uuid=0123abcd&model=iPhone8,1&talvo=5.3.5p8"
                                 "&build=5.3.5p8";
    EXPECT_EQ(std::string(BuildHardwareReportBody(v).c_str()), expected);
    EXPECT_EQ(std::string(BuildHardwareReportBody(v).c_str()).find("projectId"), std::string::npos);

    // Without a graphics device the gfxapi field vanishes altogether, while without a screen
    // manager dpi stays in place and reads 0, although screenDpi still holds 326.
    v.hasGraphicsDevice = false;
    v.hasScreenManager = false;
    v.cloudProjectId = "abc-123";
    const std::string body = BuildHardwareReportBody(v).c_str();
    EXPECT_EQ(body.find("&gfxapi="), std::string::npos);
    EXPECT_NE(body.find("&dpi=0&"), std::string::npos);
    // "&projectId=abc-123" is 18 characters long, so this compares the very end of the body: the
    // project id follows the build field.
    EXPECT_EQ(body.substr(body.size() - 18), "&projectId=abc-123");

    // Texts sent as they are still cannot add fields.
    v.machineModel = "x&platform=1";
    // The genuine field reads platform=8, so a match for "&platform=1" could come only from the
    // model text.
    EXPECT_EQ(std::string(BuildHardwareReportBody(v).c_str()).find("&platform=1"), std::string::npos);

    // The system name keeps its spaces here while the bundle identifier is encoded, so
    // "com.example talvo" becomes "com.example+talvo". The body starts with an ampersand even when
    // lang is its first field.
    EXPECT_STREQ(BuildUpdateReportBody("", "en", "iPhone OS 9.1", "com.example talvo", "0123abcd").c_str(),
                 "&lang=en&talvo=5.3.5p8&os=iPhone OS 9.1&appId=com.example+talvo&uuid=0123abcd&platform=8");
    // The project id leads this body, whereas it ends the hardware report. An empty language still
    // leaves its lang field behind.
    EXPECT_STREQ(BuildUpdateReportBody("p1", "", "iOS", "b", "u").c_str(),
                 "&projectId=p1&lang=&talvo=5.3.5p8&os=iOS&appId=b&uuid=u&platform=8");
    EXPECT_EQ(GetPlatformCode(), 8);
}

namespace
{
// One request as the reporter handed it over, with the header name and value joined as "name:
// value".
struct Sent
{
    std::string url;
    std::string body;
    std::string header;
};

// Holds both what the reporter is told and what it did. statsDone is both at once: the hook that
// stores the preference writes it, so a second Start reads what the first one left.
struct Script
{
    bool batch = false;
    bool submit = true;
    std::string statsDone;
    // Counted in seconds; the tests move it forward by hand, for example by 10 * 60 for ten
    // minutes.
    int64_t now = 1000000;
    std::vector<Sent> sent;
    std::vector<int> released;
    // Starts at 1 so that the first handle made from it is not a null pointer.
    int nextRequest = 1;
    std::vector<void (*)(bool)> listeners;
};
// The hooks capture nothing and reach the running test's Script through this pointer. They do not
// check it, so it must be set whenever a hook can run.
Script* gScript = nullptr;

HardwareReporterHooks ScriptedHooks()
{
    HardwareReporterHooks h;
    h.isBatchOrAutomatedMode = [] { return gScript->batch; };
    h.getSubmitAnalytics = [] { return gScript->submit; };
    h.getStatsDonePreference = [] { return EngineString(gScript->statsDone.c_str()); };
    h.setStatsDonePreference = [](const char* value) { gScript->statsDone = value; };
    h.gatherValues = [](HardwareReportValues& v) { v = SampleValues(); };
    h.gatherUpdateValues = [](EngineString& project, EngineString& os, EngineString& bundle, EngineString& device)
    {
        project = "";
        os = "iPhone OS 9.1";
        bundle = "com.example.talvo";
        device = "0123abcd";
    };
    // The handle is just the counter cast to a pointer and is never dereferenced. releaseRequest
    // casts it back, so tests can compare released handles with plain numbers such as 1 and 2.
    h.sendRequest = [](const char* url, const EngineString& body, const char* name, const char* value) -> void*
    {
        gScript->sent.push_back({url, body.c_str(), std::string(name) + ": " + value});
        return reinterpret_cast<void*>(static_cast<intptr_t>(gScript->nextRequest++));
    };
    h.releaseRequest = [](void* request)
    { gScript->released.push_back(static_cast<int>(reinterpret_cast<intptr_t>(request))); };
    h.now = [] { return gScript->now; };
    // Registrations are appended without looking for duplicates, so a reporter that registered
    // twice would show up as two entries.
    h.registerPauseListener = [](void (*listener)(bool))
    {
        gScript->listeners.push_back(listener);
        return true;
    };
    // Removes the first match and stops, so a doubled registration would leave an entry behind for
    // the test to notice.
    h.unregisterPauseListener = [](void (*listener)(bool))
    {
        for (size_t i = 0; i < gScript->listeners.size(); ++i)
            if (gScript->listeners[i] == listener)
            {
                gScript->listeners.erase(gScript->listeners.begin() + i);
                return;
            }
    };
    return h;
}

class HardwareReporter : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Comes first because the hooks installed below read the pointer unchecked.
        gScript = &m_Script;
        HardwareInfoReporter::ResetForTests();
        HardwareInfoReporter::SetHooks(ScriptedHooks());
        // The region part is there to be dropped: "de-AT" has to reach the update report as
        // lang=de. The cached language is cleared afterwards so that an answer from an earlier
        // test cannot hide this query.
        SetPreferredLanguageQuery([]() -> const char* { return "de-AT"; });
        ResetSystemLanguageCacheForTests();
    }
    void TearDown() override
    {
        // Reset while gScript is still set, so a hook that runs during the reset still finds its
        // Script.
        HardwareInfoReporter::ResetForTests();
        SetPreferredLanguageQuery(nullptr);
        ResetSystemLanguageCacheForTests();
        gScript = nullptr;
    }
    Script m_Script;
};
} // namespace

TEST_F(HardwareReporter, SentOncePerInstallation)
{
    HardwareInfoReporter::Start();
    ASSERT_EQ(m_Script.sent.size(), 1u);
    EXPECT_EQ(m_Script.sent[0].url, kHardwareReportURL);
    EXPECT_EQ(m_Script.sent[0].header, "Content-Type: application/x-www-form-urlencoded");
    EXPECT_EQ(m_Script.sent[0].body, std::string(BuildHardwareReportBody(SampleValues()).c_str()));
    EXPECT_EQ(m_Script.statsDone, "yes");
    EXPECT_EQ(m_Script.listeners.size(), 1u);

    // A second engine start in the same installation sends nothing and registers once.
    HardwareInfoReporter::Start();
    EXPECT_EQ(m_Script.sent.size(), 1u);
    EXPECT_EQ(m_Script.listeners.size(), 1u);

    HardwareInfoReporter::Shutdown();
    // The reporter keeps the handle of the request it sent and gives it back at shutdown, once.
    EXPECT_EQ(m_Script.released, std::vector<int>{1});
    EXPECT_TRUE(m_Script.listeners.empty());
}

TEST_F(HardwareReporter, NothingIsSentInBatchModeOrWithoutAnalytics)
{
    // Either condition alone stops the report, and neither stores "yes", so a later start in the
    // same installation can still send it.
    m_Script.batch = true;
    HardwareInfoReporter::Start();
    m_Script.batch = false;
    m_Script.submit = false;
    HardwareInfoReporter::Start();
    EXPECT_TRUE(m_Script.sent.empty());
    EXPECT_EQ(m_Script.statsDone, "");
    EXPECT_EQ(m_Script.listeners.size(), 1u); // still listening

    m_Script.statsDone = "YES"; // only "yes" counts as done
    m_Script.submit = true;
    HardwareInfoReporter::Start();
    EXPECT_EQ(m_Script.sent.size(), 1u);
}

TEST_F(HardwareReporter, UpdateReportOnResumeAfterHalfAnHour)
{
    // With the report already marked as sent, Start does nothing but register the listener, and
    // every request below is an update report.
    m_Script.statsDone = "yes";
    HardwareInfoReporter::Start();
    ASSERT_TRUE(m_Script.sent.empty());
    void (*listener)(bool) = m_Script.listeners.at(0);

    // The first resume with no earlier pause change is due at once.
    listener(false);
    ASSERT_EQ(m_Script.sent.size(), 1u);
    EXPECT_EQ(m_Script.sent[0].url, kHardwareUpdateReportURL);
    EXPECT_EQ(m_Script.sent[0].body,
              "&lang=de&talvo=5.3.5p8&os=iPhone OS 9.1&appId=com.example.talvo&uuid=0123abcd&platform=8");

    listener(true); // pause
    m_Script.now += 10 * 60;
    listener(false); // resume 10 minutes later
    EXPECT_EQ(m_Script.sent.size(), 1u);

    listener(true);
    // The wait is half an hour, 1800 seconds: the 600 seconds above were too few, these 1860 are
    // enough.
    m_Script.now += 31 * 60;
    listener(false); // 31 minutes later
    ASSERT_EQ(m_Script.sent.size(), 2u);
    EXPECT_EQ(m_Script.released, std::vector<int>{1}); // the earlier update request

    // Without analytics the stored time does not move.
    const int64_t next = HardwareInfoReporter::GetNextUpdateTime();
    m_Script.submit = false;
    // 5000 seconds is well past the 1800 needed, so it is the analytics setting alone that holds
    // the report back here.
    m_Script.now += 5000;
    listener(true);
    listener(false);
    EXPECT_EQ(HardwareInfoReporter::GetNextUpdateTime(), next);
    EXPECT_EQ(m_Script.sent.size(), 2u);

    HardwareInfoReporter::Shutdown();
    // The second request was still held until now, and the first is not released again.
    EXPECT_EQ(m_Script.released, (std::vector<int>{1, 2}));
}

TEST_F(HardwareReporter, NoUpdateBeforeTheReporterStarted)
{
    // Start is not called in this test. The pause change still moves the next update time, to
    // 1000000 + 1800, but sends nothing.
    HardwareInfoReporter::OnPauseChanged(false);
    EXPECT_TRUE(m_Script.sent.empty());
    EXPECT_EQ(HardwareInfoReporter::GetNextUpdateTime(), m_Script.now + 1800);
}

#include "Platform/Sysctl/Sysctl.h"
#include "Runtime/Platform/iOS/ShellCallbacks.h"

TEST(HardwareReport, SystemValuesComeFromTheSystem)
{
    // The model is pinned so that it can be compared exactly; the processor and memory values are
    // not, so they are checked below only for being plausible.
    sysctl::SetTextValueForTesting("hw.machine", "iPhone8,1");
    ShellCallbacks shell;
    shell.querySystemName = [] { return "iOS"; };
    shell.querySystemVersion = [] { return "9.1"; };
    SetShellCallbacks(shell);
    HardwareReportValues v;
    FillHardwareReportSystemValues(v);
    // Both overrides are global, so they are undone as soon as the values are filled in, before
    // any check can end the test.
    sysctl::ResetValuesForTesting();
    SetShellCallbacks(ShellCallbacks());
    EXPECT_STREQ(v.operatingSystem.c_str(), "iOS 9.1");
    EXPECT_STREQ(v.machineModel.c_str(), "iPhone8,1");
    EXPECT_FALSE(v.processorType.empty());
    EXPECT_GE(v.processorCount, 1);
    EXPECT_GT(v.physicalMemoryMB, 0);
}
