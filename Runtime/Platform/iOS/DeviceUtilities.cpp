/*
 * Answers small questions about the device, mostly by forwarding to callbacks that the shell
 * supplies, and otherwise through sysctl, UIKit or OpenSSL. The callbacks are looked up again on
 * each call, and a missing one leads to a neutral answer instead of a call through a null pointer.
 * The only state kept here is the table of display records, which callers receive pointers into.
 */
#include "Runtime/Platform/iOS/DeviceUtilities.h"

#include <openssl/evp.h>

#include <string>
#include <vector>

#include "Platform/Sysctl/Sysctl.h"
#include "Platform/UIKit/UIKit.h"
#include "Runtime/Core/Modules/AdvertisingIdService.h"
#include "Runtime/Files/ShellPaths.h"
#include "Runtime/Platform/iOS/ShellCallbacks.h"

namespace
{
// Turns both a missing callback and a null answer into "", so the text getters below never return
// null.
const char* ShellText(const char* (*query)())
{
    const char* text = query != nullptr ? query() : nullptr;
    return text != nullptr ? text : "";
}

// Static storage keeps a returned DisplayInfo pointer valid after the call; the next successful
// query for the same index overwrites the record.
DisplayInfo gDisplays[kMaxDisplays];
} // namespace

void OpenURL(const char* url)
{
    if (url != nullptr && GetShellCallbacks().openURL != nullptr)
        GetShellCallbacks().openURL(url);
}

// With empty shell texts the result is a single space, not an empty string.
EngineString GetOperatingSystem()
{
    EngineString text = GetDeviceSystemName();
    text += " ";
    text += GetDeviceSystemVersion();
    return text;
}

EngineString GetProcessorType()
{
    const std::string architecture = sysctl::GetLocalArchitectureName();
    return architecture.empty() ? EngineString("UNKNOWN") : EngineString(architecture.c_str());
}

int32_t GetProcessorFrequencyMHz()
{
    return 0;
}

bool GetAdvertisingIdentifier(AdvertisingIdService& service)
{
    const ShellCallbacks& shell = GetShellCallbacks();
    const char* identifier = ShellText(shell.queryAdvertisingId);
    const bool tracking = shell.queryAdTrackingEnabled != nullptr && shell.queryAdTrackingEnabled();
    service.SetIdentifier(identifier, tracking);
    return true;
}

bool ComputeMD5(const void* data, size_t length, uint8_t digest[16])
{
    if (data == nullptr && length != 0)
        return false;
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int outLength = 0;
    static const unsigned char kNothing = 0;
    // An empty range may come with a null pointer; the placeholder byte gives the library a valid
    // address, and with length 0 it is not hashed. The digest is written only after success, so a
    // failure leaves the caller's buffer unchanged.
    if (EVP_Digest(data != nullptr ? data : &kNothing, length, out, &outLength, EVP_md5(), nullptr) != 1 ||
        outLength != 16)
        return false;
    for (unsigned int i = 0; i < 16; ++i)
        digest[i] = out[i];
    return true;
}

int32_t GetDeviceProcessorCount()
{
    const ShellCallbacks& shell = GetShellCallbacks();
    return shell.queryProcessorCount != nullptr ? shell.queryProcessorCount() : 0;
}

const char* GetDeviceModel()
{
    return ShellText(GetShellCallbacks().queryMachineModel);
}

const char* GetDeviceUniqueIdentifier()
{
    return ShellText(GetShellCallbacks().queryDeviceIdentifier);
}

const char* GetDeviceSystemName()
{
    return ShellText(GetShellCallbacks().querySystemName);
}

const char* GetDeviceSystemVersion()
{
    return ShellText(GetShellCallbacks().querySystemVersion);
}

EngineString GetDocumentsPath()
{
    return GetDocumentsDirectoryPath();
}

bool IsMainDisplay(int32_t displayIndex)
{
    return displayIndex == 0;
}

const DisplayInfo* GetDisplayInfo(int32_t displayIndex)
{
    if (displayIndex < 0 || displayIndex >= kMaxDisplays)
        return nullptr;
    const auto resolution = GetShellCallbacks().displayRenderingResolution;
    if (resolution == nullptr)
        return nullptr;
    // The vector holds references to the screens, so the one passed to the callback stays alive
    // during the call.
    const std::vector<uikit::Ref<uikit::Screen>> screens = uikit::Screen::Screens();
    if (static_cast<size_t>(displayIndex) >= screens.size())
        return nullptr;
    DisplayInfo& info = gDisplays[displayIndex];
    int32_t width = 0;
    int32_t height = 0;
    resolution(screens[static_cast<size_t>(displayIndex)].Get(), &width, &height);
    info.renderingWidth = width;
    info.renderingHeight = height;
    return &info;
}
