/*
 * Builds and sends two form-encoded reports: a hardware report, sent once per installation as
 * remembered by a stored preference, and a smaller update report when the application resumes
 * after a long enough interval. The outside effects of the reporter (requests, preferences, clock,
 * pause events) go through a table of hooks, so the hooks must be set before Start. Start
 * registers the pause listener and may send the first report, OnPauseChanged sends the updates,
 * and Shutdown releases the requests and the listener. All of them share one process-wide state.
 */
#include "Runtime/Platform/iOS/HardwareReport.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <openssl/evp.h>

#include "Platform/Sysctl/Sysctl.h"
#include "Runtime/Platform/iOS/DeviceUtilities.h"
#include "Runtime/Platform/iOS/PlatformUtilities.h"
#include "Runtime/Platform/iOS/SystemLanguage.h"

const char* const kHardwareReportEngineVersion = "5.3.5p8";
const char* const kHardwareReportURL = "https://stats.talvo3d.com/HWStats.cgi";
const char* const kHardwareUpdateReportURL = "https://stats.talvo3d.com/HWStatsUpdate.cgi";

namespace
{
// Agreed with the statistics service; the same in every installation.
const char kHashSalt[] = "TalvoHardwareStatsSalt-2016!";
// sizeof counts the terminating zero, which is not hashed; the same "- 1" appears where the salt
// enters the digest.
static_assert(sizeof(kHashSalt) - 1 == 28, "the salt is 28 characters");

// Counted in the unit of the now hook, to whose value it is added.
constexpr int64_t kUpdateInterval = 1800;
const char* const kContentTypeHeader = "Content-Type";
const char* const kContentTypeValue = "application/x-www-form-urlencoded";

const char kHexDigits[] = "0123456789abcdef";

// Writes the byte as '%' and two lower-case digits: '&' (0x26) becomes "%26".
void AppendEscaped(EngineString& out, unsigned char c)
{
    out.push_back('%');
    out.push_back(kHexDigits[c >> 4]);
    out.push_back(kHexDigits[c & 15]);
}

// Fields sent "as is" still must not break the form apart: the bytes that would end or
// re-start a field, or read as an escape, are escaped; ordinary values pass unchanged.
EngineString RawField(std::string_view value)
{
    // Spaces and bytes above 0x7F pass through here, unlike in FormEncode: "a&b c" becomes "a%26b
    // c".
    EngineString out;
    for (char ch : value)
    {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F || c == '&' || c == '=' || c == '%' || c == '+' || c == '#')
            AppendEscaped(out, c);
        else
            out.push_back(ch);
    }
    return out;
}

EngineString Decimal(int64_t value)
{
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "%lld", static_cast<long long>(value));
    return EngineString(buffer);
}

EngineString UnsignedDecimal(uint64_t value)
{
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "%llu", static_cast<unsigned long long>(value));
    return EngineString(buffer);
}

int64_t ToInteger(float value)
{
    // Converting a float that does not fit the integer type is undefined, so NaN, infinities and
    // values near the 64-bit limits become 0 first. Other values lose their fraction: 326.7 gives
    // 326.
    if (!std::isfinite(value) || value <= -9.0e18f || value >= 9.0e18f)
        return 0;
    return static_cast<int64_t>(value);
}

// The two request pointers are handles obtained from the sendRequest hook and held until
// ReleaseRequest hands them back. A nextUpdateTime of 0 lets the first resume send an update at
// once.
struct ReporterState
{
    HardwareReporterHooks hooks;
    void* hardwareRequest = nullptr;
    void* updateRequest = nullptr;
    bool registered = false;
    int64_t nextUpdateTime = 0;
};

ReporterState& State()
{
    static ReporterState state;
    return state;
}

// A missing hook counts as a refusal, so nothing is sent unless the hook exists and agrees.
bool SubmitAnalytics()
{
    const HardwareReporterHooks& hooks = State().hooks;
    return hooks.getSubmitAnalytics != nullptr && hooks.getSubmitAnalytics();
}

int64_t Now()
{
    const HardwareReporterHooks& hooks = State().hooks;
    return hooks.now != nullptr ? hooks.now() : 0;
}

// Takes the pointer by reference and clears it, so a second release of the same slot does nothing.
void ReleaseRequest(void*& request)
{
    if (request != nullptr && State().hooks.releaseRequest != nullptr)
        State().hooks.releaseRequest(request);
    request = nullptr;
}

void* Send(const char* url, const EngineString& body)
{
    const HardwareReporterHooks& hooks = State().hooks;
    if (hooks.sendRequest == nullptr)
        return nullptr;
    return hooks.sendRequest(url, body, kContentTypeHeader, kContentTypeValue);
}
} // namespace

int32_t GetPlatformCode()
{
    return 8;
}

namespace
{
EngineString SysctlText(const char* name)
{
    size_t size = 0;
    // The first call asks only for the size, which sets the buffer for the second call; an empty
    // or unexpectedly large value gives an empty text.
    if (sysctl::GetValueByName(name, nullptr, &size) != 0 || size == 0 || size > 4096)
        return EngineString();
    EngineString text(size, '\0');
    if (sysctl::GetValueByName(name, text.data(), &size) != 0 || size == 0)
        return EngineString();
    // The reported size can include the terminating zero, so the text is cut at the first one:
    // "abc" reported as 4 bytes ends with length 3.
    text.resize(strnlen(text.c_str(), size));
    return text;
}
} // namespace

void FillHardwareReportSystemValues(HardwareReportValues& values)
{
    values.operatingSystem = GetOperatingSystem();
    values.processorType = GetProcessorType();
    int32_t processors = 0;
    size_t size = sizeof(processors);
    // The report claims one processor when the query fails.
    values.processorCount = sysctl::GetValueByName("hw.ncpu", &processors, &size) == 0 ? processors : 1;
    values.physicalMemoryMB = GetPhysicalMemoryMB();
    values.machineModel = SysctlText("hw.machine");
}

EngineString FormEncode(std::string_view value)
{
    // '+' has to be in this list because a space is sent as '+': "A+B 1" becomes "A%2bB+1", which
    // can be told apart when decoded.
    static const char kReserved[] = "@&;:<>=?\"'/\\!#%+";
    EngineString out;
    for (char ch : value)
    {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c == ' ')
            out.push_back('+');
        else if (c < 0x20 || c > 0x7E || std::memchr(kReserved, c, sizeof(kReserved) - 1) != nullptr)
            AppendEscaped(out, c);
        else
            out.push_back(ch);
    }
    return out;
}

// Removes the first occurrence of the driver text from the version, together with the one
// character in front of it. For "ES 3.0 drv5" and "drv5" the match is at 7, so 5 characters are
// erased from 6 on and "ES 3.0" remains. A match at 0 has no character in front, and one at 1
// would leave nothing before it; both return the version unchanged.
EngineString CleanGraphicsVersion(std::string_view version, std::string_view driver)
{
    EngineString out(version);
    if (driver.empty())
        return out;
    const size_t at = version.find(driver);
    if (at == std::string_view::npos || at < 2)
        return out;
    out.erase(at - 1, driver.size() + 1);
    return out;
}

EngineString ComputeHardwareReportHash(const HardwareReportValues& values)
{
    const EngineString cleaned = CleanGraphicsVersion(values.versionText.c_str(), values.driverText.c_str());
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    bool ok = context != nullptr && EVP_DigestInit_ex(context, EVP_md5(), nullptr) == 1;
    // Once a step has failed, ok stays false and later updates are skipped, so the context is not
    // used after an error or when it is null.
    auto update = [&](const char* data, size_t size) { ok = ok && EVP_DigestUpdate(context, data, size) == 1; };
    update(kHashSalt, sizeof(kHashSalt) - 1);
    // The parts are hashed unescaped and without separators, so their order and exact bytes
    // determine the result; a change to either changes the hash for the same device.
    for (const EngineString* part : {&values.deviceIdentifier, &values.operatingSystem, &values.processorType,
                                     &values.rendererName, &values.vendorName, &cleaned})
        update(part->data(), part->size());
    ok = ok && EVP_DigestFinal_ex(context, digest, &digestLength) == 1 && digestLength == 16;
    EVP_MD_CTX_free(context);
    EngineString out;
    if (!ok)
        return out;
    for (unsigned int i = 0; i < digestLength; ++i)
    {
        out.push_back(kHexDigits[digest[i] >> 4]);
        out.push_back(kHexDigits[digest[i] & 15]);
    }
    return out;
}

// The first name has no '&' and the others bring their own, so "os=" must stay first. Two fields
// are conditional: gfxapi needs a graphics device and projectId a non-empty identifier. If hashing
// fails, the hash field is still present but empty.
EngineString BuildHardwareReportBody(const HardwareReportValues& v)
{
    const EngineString cleaned = CleanGraphicsVersion(v.versionText.c_str(), v.driverText.c_str());
    char screen[64];
    std::snprintf(screen, sizeof(screen), "%u x %u", v.screenWidth, v.screenHeight);

    EngineString body;
    auto field = [&body](const char* name, const EngineString& value)
    {
        body += name;
        body += value;
    };
    field("os=", FormEncode(v.operatingSystem.c_str()));
    field("&cpu=", FormEncode(v.processorType.c_str()));
    field("&gfxname=", FormEncode(v.rendererName.c_str()));
    field("&gfxvendor=", FormEncode(v.vendorName.c_str()));
    field("&gfxversion=", FormEncode(cleaned.c_str()));
    field("&gfxdriver=", FormEncode(v.driverText.c_str()));
    field("&gfxshader=", Decimal(v.shaderLevel));
    if (v.hasGraphicsDevice)
        field("&gfxapi=", Decimal(v.rendererKind));
    field("&gfxtex=", UnsignedDecimal(v.textureFormats));
    field("&gfxrt=", UnsignedDecimal(v.renderTextureFormats));
    field("&gfxflags=", UnsignedDecimal(v.deviceFlags));
    field("&cpucount=", Decimal(v.processorCount));
    field("&cpufreq=", Decimal(0));
    field("&ram=", Decimal(v.physicalMemoryMB));
    field("&vram=", Decimal(ToInteger(v.videoMemoryMB)));
    // The spaces around the x are encoded too: 1136 by 640 is sent as "1136+x+640".
    field("&screen=", FormEncode(screen));
    field("&dpi=", Decimal(v.hasScreenManager ? ToInteger(v.screenDpi) : 0));
    field("&platform=", Decimal(GetPlatformCode()));
    // The two highest bits are set whatever the caller passes: flags of 5 are sent as 3221225477.
    field("&flags=", UnsignedDecimal(v.flags | 0xC0000000u));
    field("&hash=", ComputeHardwareReportHash(v));
    field("&appId=", FormEncode(v.bundleIdentifier.c_str()));
    field("&uuid=", RawField(v.deviceIdentifier.c_str()));
    field("&model=", RawField(v.machineModel.c_str()));
    field("&talvo=", EngineString(kHardwareReportEngineVersion));
    field("&build=", RawField(v.buildVersion.c_str()));
    if (!v.cloudProjectId.empty())
        field("&projectId=", RawField(v.cloudProjectId.c_str()));
    return body;
}

// Here the first field starts with '&' as well, whether or not a project identifier is present.
// The operating system goes through RawField and keeps its spaces, while the hardware report
// form-encodes it.
EngineString BuildUpdateReportBody(std::string_view cloudProjectId, std::string_view languageCode,
                                   std::string_view operatingSystem, std::string_view bundleIdentifier,
                                   std::string_view deviceIdentifier)
{
    EngineString body;
    if (!cloudProjectId.empty())
    {
        body += "&projectId=";
        body += RawField(cloudProjectId);
    }
    body += "&lang=";
    body += RawField(languageCode);
    body += "&talvo=";
    body += kHardwareReportEngineVersion;
    body += "&os=";
    body += RawField(operatingSystem);
    body += "&appId=";
    body += FormEncode(bundleIdentifier);
    body += "&uuid=";
    body += RawField(deviceIdentifier);
    body += "&platform=";
    body += Decimal(GetPlatformCode());
    return body;
}

void HardwareInfoReporter::SetHooks(const HardwareReporterHooks& hooks)
{
    State().hooks = hooks;
}

const HardwareReporterHooks& HardwareInfoReporter::GetHooks()
{
    return State().hooks;
}

void HardwareInfoReporter::Start()
{
    ReporterState& state = State();
    const HardwareReporterHooks& hooks = state.hooks;
    // Registration comes before the early returns below, so update reports keep working on later
    // runs, when the hardware report has already been sent. The flag keeps a repeated Start from
    // adding the listener twice.
    if (!state.registered)
    {
        state.registered = true;
        if (hooks.registerPauseListener != nullptr)
            hooks.registerPauseListener(&HardwareInfoReporter::OnPauseChanged);
    }
    if (hooks.isBatchOrAutomatedMode != nullptr && hooks.isBatchOrAutomatedMode())
        return;
    if (!SubmitAnalytics())
        return;
    if (hooks.getStatsDonePreference != nullptr && hooks.getStatsDonePreference() == "yes")
        return;
    // Stored before sending: a send that fails is not repeated on the next run.
    if (hooks.setStatsDonePreference != nullptr)
        hooks.setStatsDonePreference("yes");

    HardwareReportValues values;
    if (hooks.gatherValues != nullptr)
        hooks.gatherValues(values);
    // A handle from an earlier Start must be given back before the slot is overwritten.
    ReleaseRequest(state.hardwareRequest);
    state.hardwareRequest = Send(kHardwareReportURL, BuildHardwareReportBody(values));
}

// The next allowed time moves on every pause and every resume, not only after a send. A pause at
// 1000 sets it to 2800; a resume at 2000 sends nothing and moves it to 3800, whereas a resume at
// 2800 would have sent an update. With analytics off the function returns before touching it.
void HardwareInfoReporter::OnPauseChanged(bool paused)
{
    ReporterState& state = State();
    if (!SubmitAnalytics())
        return;
    const int64_t now = Now();
    if (state.registered && !paused && now >= state.nextUpdateTime)
    {
        EngineString projectId, os, bundle, device;
        if (state.hooks.gatherUpdateValues != nullptr)
            state.hooks.gatherUpdateValues(projectId, os, bundle, device);
        const EngineString body = BuildUpdateReportBody(projectId.c_str(), SystemLanguageToCode(GetSystemLanguage()),
                                                        os.c_str(), bundle.c_str(), device.c_str());
        ReleaseRequest(state.updateRequest);
        state.updateRequest = Send(kHardwareUpdateReportURL, body);
    }
    state.nextUpdateTime = now + kUpdateInterval;
}

// Needs the hooks still in place, since the releases and the unregistering go through them. The
// hooks and the next update time survive, so a later Start continues with the same interval.
void HardwareInfoReporter::Shutdown()
{
    ReporterState& state = State();
    ReleaseRequest(state.hardwareRequest);
    ReleaseRequest(state.updateRequest);
    if (state.registered && state.hooks.unregisterPauseListener != nullptr)
        state.hooks.unregisterPauseListener(&HardwareInfoReporter::OnPauseChanged);
    // A later start (a second engine run in one process) registers again.
    state.registered = false;
}

int64_t HardwareInfoReporter::GetNextUpdateTime()
{
    return State().nextUpdateTime;
}

// Replaces the whole state, hooks included, without calling any hook; held requests and a
// registered listener have to be given up through Shutdown first.
void HardwareInfoReporter::ResetForTests()
{
    ReporterState& state = State();
    state = ReporterState();
}
