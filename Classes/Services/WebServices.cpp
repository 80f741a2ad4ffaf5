#include "Classes/Services/WebServices.h"

#include <cstdint>
#include <cstdlib>
#include <string>

#include "Classes/Talvo/WWWConnection.h"
#include "Platform/GameKit/GameKit.h"
#include "Platform/URLLoading/URLLoading.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Network/GameCenter/GameCenterBridge.h"
#include "Runtime/Network/Multiplayer/NetworkEndpoints.h"
#include "Runtime/Network/Multiplayer/NetworkUtility.h"
#include "Runtime/Network/Web/WWW.h"
#include "Runtime/Network/Web/WWWBindings.h"
#include "Runtime/Network/Web/WebRequest.h"
#include "Runtime/Platform/Services/URLConnectionExtension.h"
#include "Runtime/Player/EngineStartup.h"
#include "Runtime/Scripting/Coroutine.h"

namespace
{
// The engine's transport speaks to the shell's connection; the shell answers through the
// transport's five callbacks.
void* CreateWebConnection(void* userData, const char* method, const WebHeaderTable* headers, const char* url)
{
    if (headers == nullptr)
        return WebConnectionCreate(userData, method, nullptr, url);
    foundation::MutableDictionary dictionary(headers->size());
    for (const auto& [name, value] : *headers)
        dictionary.SetObject(foundation::String::FromUTF8(value.data(), value.size()),
                             foundation::String::FromUTF8(name.data(), name.size()));
    return WebConnectionCreate(userData, method, &dictionary, url);
}

const WebRequestShellFunctions kWebRequestShell = {
    &CreateWebConnection,
    [](void* connection, const void* body, uint32_t length, bool wait)
    { WebConnectionStart(static_cast<TalvoWWWConnectionDelegate*>(connection), body, length, wait); },
    [](void* connection) { return WebConnectionIsDone(static_cast<TalvoWWWConnectionDelegate*>(connection)); },
    [](void* connection) { WebConnectionWaitUntilDone(static_cast<TalvoWWWConnectionDelegate*>(connection)); },
    [](void* connection) { WebConnectionAbort(static_cast<TalvoWWWConnectionDelegate*>(connection)); },
    [](void* connection) { WebConnectionDestroy(static_cast<TalvoWWWConnectionDelegate*>(connection)); },
};

const WebConnectionEngineCallbacks kWebConnectionCallbacks = {
    &WebRequestOnError, &WebRequestOnResponse, &WebRequestOnData, &WebRequestOnFinished, &WebRequestOnBodySent,
};

// The most a download holds in memory, in MiB: TALVO_WEB_BODY_LIMIT_MB (1 to 2047, the most a
// script's byte array takes), 256 unless set. Anything else is one warning and the default.
uint64_t ConfiguredWebBodyLimit()
{
    const char* text = std::getenv("TALVO_WEB_BODY_LIMIT_MB");
    if (text == nullptr || *text == '\0')
        return kDefaultWebBodyLimit;
    uint64_t megabytes = 0;
    bool valid = true;
    for (const char* c = text; *c != '\0' && valid; ++c)
    {
        valid = *c >= '0' && *c <= '9' && megabytes <= 2047;
        megabytes = megabytes * 10 + static_cast<uint64_t>(*c - '0');
    }
    if (!valid || megabytes < 1 || megabytes > 2047)
    {
        WarningString("TALVO_WEB_BODY_LIMIT_MB is not a whole number from 1 to 2047; downloads hold at most 256 MiB.");
        return kDefaultWebBodyLimit;
    }
    return megabytes * 1024u * 1024u;
}

// The threads of the shell's web and file queues (a request nobody answers keeps one
// busy until it is aborted) and the social kit's handler threads, stopped before the
// engine's memory goes.
void StopShellWorkerThreads()
{
    StopWebConnections();
    gamekit::LocalPlayer::WaitForHandlers();
}
} // namespace

static void ConnectWebRequests(bool install)
{
    SetWebConnectionEngineCallbacks(install ? &kWebConnectionCallbacks : nullptr);
    SetWebRequestShellFunctions(install ? &kWebRequestShell : nullptr);
    SetWebBodyLimit(install ? ConfiguredWebBodyLimit() : kDefaultWebBodyLimit);
    EngineStartupHooks startup = GetEngineStartupHooks();
    startup.stopShellWorkers = install ? &StopShellWorkerThreads : nullptr;
    SetEngineStartupHooks(startup);
    // Coroutines that yield a WWW wait on it through delayed calls.
    SetCoroutineDownloadWait(install ? CoroutineDownloadWait{&WaitForManagedDownload, &WWW::PollWait}
                                     : CoroutineDownloadWait{});
    // Servers see the engine and its version in every request's "User-Agent".
    uikit::SetDefaultUserAgent(install ? std::string("Talvo/") + kWWWEngineVersion : std::string("Talvo"));
}

void InstallWebRequests()
{
    ConnectWebRequests(true);
}

void RemoveWebRequests()
{
    ConnectWebRequests(false);
}

// The kit's local player lives in the folder TALVO_GAME_CENTER names (none: no Game Center);
// queued answers reach the scripts one per frame near the end of the frame.
void InstallGameCenter()
{
    const char* folder = std::getenv("TALVO_GAME_CENTER");
    gamekit::SetSettings({folder != nullptr ? folder : ""});
}

void RemoveGameCenter()
{
    ShutdownGameCenter();
    gamekit::SetSettings({});
}

void InstallNetworkEndpoints()
{
    // The multiplayer layer learns the device's outgoing address by routing toward a
    // public address (no traffic is sent); the address is the player's setting.
    SetLocalIPProbeAddress(kDefaultLocalIPProbeAddress);
    // The outside services of the multiplayer layer (master server, relay proxy, NAT
    // facilitator, connection tester) are named by the player's settings, "host" or
    // "host:port" each. Unset, nothing is contacted and an operation needing one fails with
    // its resolve error.
    NetworkEndpoints endpoints;
    ParseNetworkEndpoint(std::getenv("TALVO_MASTER_SERVER"), endpoints.masterServerHost, endpoints.masterServerPort);
    ParseNetworkEndpoint(std::getenv("TALVO_NETWORK_PROXY"), endpoints.proxyHost, endpoints.proxyPort);
    ParseNetworkEndpoint(std::getenv("TALVO_NAT_FACILITATOR"), endpoints.facilitatorHost, endpoints.facilitatorPort);
    ParseNetworkEndpoint(std::getenv("TALVO_CONNECTION_TESTER"), endpoints.connectionTesterHost,
                         endpoints.connectionTesterPort);
    if (const char* password = std::getenv("TALVO_NETWORK_PROXY_PASSWORD"))
        endpoints.proxyPassword = password;
    SetNetworkEndpoints(endpoints);
}

void InstallWebConnectionClasses()
{
    // Web requests' connection classes are named by the build settings and looked up by
    // name; the platform layer adds its class method to the URL connection.
    RegisterWWWConnectionClasses();
    InstallURLConnectionExtension();
}
