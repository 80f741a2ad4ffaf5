#include "Classes/Services/HardwareReportServices.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "Classes/Talvo/DeviceSettings.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Startup/CommandLine.h"
#include "Runtime/Core/Startup/GlobalCallbacks.h"
#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/GraphicsCaps.h"
#include "Runtime/Network/Web/WWW.h"
#include "Runtime/Platform/ScreenManager.h"
#include "Runtime/Platform/iOS/HardwareReport.h"
#include "Runtime/Platform/iOS/PlatformEvents.h"
#include "Runtime/Player/EngineStartup.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Settings/PlayerPrefs.h"
#include "Runtime/Settings/PlayerSettings.h"

namespace
{
bool IsBatchOrAutomatedRun()
{
    return IsBatchMode() || HasCommandLineArgument("automated");
}

// The statistics service this player reports to: the base address TALVO_STATS_URL names
// (this project has no service of its own, so nothing is sent unless one is named). An
// address that is not http or https is refused with one warning.
const char* StatsServiceBase()
{
    static bool s_Checked = false;
    static std::string s_Base;
    if (!s_Checked)
    {
        s_Checked = true;
        const char* configured = std::getenv("TALVO_STATS_URL");
        const std::string text = configured != nullptr ? configured : "";
        if (text.rfind("http://", 0) == 0 || text.rfind("https://", 0) == 0)
            s_Base = text;
        else if (!text.empty())
            WarningString("TALVO_STATS_URL is not an http or https address; the hardware report is not sent.");
    }
    return s_Base.empty() ? nullptr : s_Base.c_str();
}

// Analytics run only where there is a service to report to: without one the installation
// has not reported anything, and "StatsDone" stays unset.
bool PlayerSubmitsAnalytics()
{
    const PlayerSettings* settings = FindPlayerSettings();
    return settings != nullptr && settings->GetSubmitAnalytics() && StatsServiceBase() != nullptr;
}

EngineString ReadStatsDone()
{
    return PlayerPrefs::GetString("StatsDone", "");
}

void WriteStatsDone(const char* value)
{
    PlayerPrefs::SetString("StatsDone", value);
}

const char* TextOrEmpty(const char* text)
{
    return text != nullptr ? text : "";
}

void GatherHardwareReport(HardwareReportValues& values)
{
    FillHardwareReportSystemValues(values);
    values.processorCount = QueryProcessorCount();
    values.deviceIdentifier = TextOrEmpty(QueryDeviceIdentifier());
    values.machineModel = TextOrEmpty(QueryMachineModel());
    if (const PlayerSettings* settings = FindPlayerSettings())
    {
        values.bundleIdentifier = settings->bundleIdentifier;
        values.cloudProjectId = settings->cloudProjectId;
    }
    if (const BuildSettings* build = GetBuildSettingsPtr())
        values.buildVersion = build->GetVersion();
    // The report starts once the graphics device exists: its capabilities and the screen.
    if (HasGfxDevice())
    {
        const GraphicsCaps& caps = GetGraphicsCaps();
        values.rendererName = caps.rendererString.c_str();
        values.vendorName = caps.vendorString.c_str();
        values.versionText = caps.versionString.c_str();
        values.driverText = caps.driverString.c_str();
        values.shaderLevel = caps.shaderCaps;
        values.hasGraphicsDevice = true;
        values.rendererKind = static_cast<int32_t>(GetGfxDevice().GetRenderer());
        // Bit n: texture (render-texture) format n is supported, for the first 32 formats.
        for (int format = 0; format < 32; ++format)
        {
            if (format < GraphicsCaps::kTextureFormatCount && caps.supportsTextureFormat[format] != 0)
                values.textureFormats |= 1u << format;
            if (format < GraphicsCaps::kRenderTextureFormatCount && caps.supportsRenderTextureFormat[format] != 0)
                values.renderTextureFormats |= 1u << format;
        }
        // Device features: render textures, compute, instancing, 3D textures, multisampled
        // render textures, full non-power-of-two textures, anisotropic filtering, timer queries.
        const bool features[] = {caps.hasRenderTextures != 0, caps.hasComputeShaders != 0, caps.hasInstancing != 0,
                                 caps.has3DTextures != 0, caps.hasMultisampledRenderTextures != 0,
                                 caps.npotSupport == 2, caps.hasAnisoFilter != 0, caps.hasTimerQuery != 0};
        for (size_t bit = 0; bit < sizeof(features) / sizeof(features[0]); ++bit)
            if (features[bit])
                values.deviceFlags |= 1u << bit;
        values.videoMemoryMB = caps.videoMemoryMB;
    }
    if (const ScreenManager* screen = GetScreenManager())
    {
        values.hasScreenManager = true;
        values.screenWidth = static_cast<uint32_t>(std::max(0, screen->GetWidth()));
        values.screenHeight = static_cast<uint32_t>(std::max(0, screen->GetHeight()));
        values.screenDpi = screen->GetDPI();
    }
}

void GatherUpdateReport(EngineString& cloudProjectId, EngineString& operatingSystem, EngineString& bundleIdentifier,
                        EngineString& deviceIdentifier)
{
    HardwareReportValues values;
    GatherHardwareReport(values);
    cloudProjectId = values.cloudProjectId;
    operatingSystem = values.operatingSystem;
    bundleIdentifier = values.bundleIdentifier;
    deviceIdentifier = values.deviceIdentifier;
}

// The report goes to the configured service, under the report's own path ("HWStats.cgi",
// "HWStatsUpdate.cgi"), as an ordinary web request POST. The request is kept until the
// reporter shuts down; its answer is never read, so it is dropped as it arrives: a server
// (or anyone on the plain-http path) cannot make it cost memory.
void* SendHardwareReportRequest(const char* url, const EngineString& body, const char* headerName,
                                const char* headerValue)
{
    const char* base = StatsServiceBase();
    if (base == nullptr || url == nullptr)
        return nullptr;
    const char* slash = std::strrchr(url, '/');
    std::string address = base;
    if (address.empty() || address.back() != '/')
        address.push_back('/');
    address += slash != nullptr ? slash + 1 : url;
    WWWHeaders headers;
    headers[headerName] = headerValue;
    return WWW::CreateDiscardingAnswer(address.c_str(), body.data(), static_cast<int32_t>(body.size()), headers);
}

void ReleaseHardwareReportRequest(void* request)
{
    WWW::Release(static_cast<WWW*>(request));
}

// The hardware report's date: the calendar's, whatever clock the run keeps.
int64_t SecondsSinceEpoch()
{
    return static_cast<int64_t>(std::time(nullptr));
}

// Engine event list 20 carries no argument: its listeners read the run state.
void (*gPauseListener)(bool paused) = nullptr;

void ForwardPauseChange()
{
    if (gPauseListener != nullptr)
        gPauseListener(GetPlayerRunState() == kPlayerPaused);
}

bool RegisterPauseListener(void (*listener)(bool paused))
{
    gPauseListener = listener;
    if (GetEngineEventCallbacks().event20.IsRegistered(&ForwardPauseChange))
        return true;
    return GetEngineEventCallbacks().event20.Register(&ForwardPauseChange);
}

void UnregisterPauseListener(void (*listener)(bool paused))
{
    if (listener != gPauseListener)
        return;
    GetEngineEventCallbacks().event20.Unregister(&ForwardPauseChange);
    gPauseListener = nullptr;
}

HardwareReporterHooks MakeHardwareReporterHooks()
{
    HardwareReporterHooks hooks;
    hooks.isBatchOrAutomatedMode = &IsBatchOrAutomatedRun;
    hooks.getSubmitAnalytics = &PlayerSubmitsAnalytics;
    hooks.getStatsDonePreference = &ReadStatsDone;
    hooks.setStatsDonePreference = &WriteStatsDone;
    hooks.gatherValues = &GatherHardwareReport;
    hooks.gatherUpdateValues = &GatherUpdateReport;
    hooks.sendRequest = &SendHardwareReportRequest;
    hooks.releaseRequest = &ReleaseHardwareReportRequest;
    hooks.now = &SecondsSinceEpoch;
    hooks.registerPauseListener = &RegisterPauseListener;
    hooks.unregisterPauseListener = &UnregisterPauseListener;
    return hooks;
}
} // namespace

void InstallHardwareReport()
{
    HardwareInfoReporter::SetHooks(MakeHardwareReporterHooks());
}

void RemoveHardwareReport()
{
    HardwareInfoReporter::SetHooks(HardwareReporterHooks());
}
