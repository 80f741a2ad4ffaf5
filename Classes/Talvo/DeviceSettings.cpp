/*
 * Answers the engine's questions about the device: identifiers, names, processor count, language,
 * generation and screen density. The cached queries ask the platform, keep the answer in a global
 * and return that from then on; null, -1 or 0 there marks a value still to be fetched. Generation,
 * density and stylus support form a chain: the model text is classified into a number, and the
 * other two are looked up from it. The advertising identifier is read anew on each call, and its
 * tracking flag is not cached.
 */
#include "Classes/Talvo/DeviceSettings.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "Classes/IOSVersionFlags.h"
#include "Platform/Sysctl/Sysctl.h"
#include "Platform/UIKit/Bundle.h"
#include "Platform/UIKit/UIKit.h"

namespace
{
bool gGyroscopeFeature = false;
bool gStylusPreciseInputFeature = false;

std::string gAdvertisingIdString;
char* gAdvertisingId = nullptr;
// Copies replaced by a newer identifier: callers may still hold them.
std::vector<char*> gRetiredAdvertisingIds;
char* gVendorId = nullptr;
char* gDeviceIdentifier = nullptr;
char* gSystemName = nullptr;
char* gSystemVersion = nullptr;
char* gMachineModel = nullptr;
char* gFirstLanguage = nullptr;
int32_t gProcessorCount = -1;
uint32_t gDeviceGeneration = 0;
float gScreenDpi = -1.0f;

char* CopyText(const std::string& text)
{
    // The extra byte holds the terminator. An empty text still gives a real one-byte copy, so an
    // empty answer is not null and counts as fetched.
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

void FreeText(char*& text)
{
    // Setting the global back to null is what makes the next query fetch again. A pointer that is
    // already null is fine, as free ignores it.
    std::free(text);
    text = nullptr;
}

// The AdSupport identifier manager when the framework and its class answer what is used.
uikit::Object* AdIdentifierManager()
{
    uikit::Ref<uikit::Bundle> bundle = uikit::Bundle::WithPath("/System/Library/Frameworks/AdSupport.framework");
    if (!bundle)
        return nullptr;
    uikit::Class* cls = bundle->ClassNamed("ASIdentifierManager");
    // Everything the two callers send is tested here, so a non-null manager can be sent both
    // messages without further checks.
    if (cls == nullptr || !cls->RespondsToClassSelector("sharedManager") ||
        !cls->InstancesRespondToSelector("advertisingIdentifier") ||
        !cls->InstancesRespondToSelector("isAdvertisingTrackingEnabled"))
        return nullptr;
    return uikit::SendClass<uikit::Object*()>(cls, "sharedManager");
}

// The whole number after the comma of "Name<major>,<n>"; -1 when there is none.
int MinorModelNumber(std::string_view model)
{
    // No comma, or a comma at the very end, gives -1. "iPad4,7" gives 7.
    const size_t comma = model.find(',');
    if (comma == std::string_view::npos || comma + 1 >= model.size())
        return -1;
    int value = 0;
    for (size_t i = comma + 1; i < model.size(); ++i)
    {
        if (model[i] < '0' || model[i] > '9')
            break;
        value = value * 10 + (model[i] - '0');
        // At most 100000 is carried into another round, so the next value is at most 1000009 and
        // the int cannot overflow.
        if (value > 100000)
            break;
    }
    return value;
}

bool StartsWith(std::string_view text, std::string_view prefix)
{
    // A text shorter than the prefix is compared whole and simply differs.
    return text.substr(0, prefix.size()) == prefix;
}
} // namespace

void ApplyBuildFeatures()
{
    gGyroscopeFeature = false;
    gStylusPreciseInputFeature = false;
}

bool GetGyroscopeBuildFeature()
{
    return gGyroscopeFeature;
}

void SetGyroscopeBuildFeatureForTesting(bool enabled)
{
    gGyroscopeFeature = enabled;
}

bool GetStylusPreciseInputBuildFeature()
{
    return gStylusPreciseInputFeature;
}

const char* QueryAdvertisingId()
{
    uikit::Object* manager = AdIdentifierManager();
    // Without a manager, the copy handed out last is returned, or null if there never was one.
    if (manager != nullptr)
    {
        uikit::UUID* identifier = uikit::Send<uikit::UUID*()>(manager, "advertisingIdentifier");
        const std::string text = identifier != nullptr ? identifier->UUIDString() : std::string();
        // The null test matters on the first call: the remembered text starts out empty, so an
        // empty identifier would look unchanged and no copy would be made.
        if (gAdvertisingId == nullptr || text != gAdvertisingIdString)
        {
            gAdvertisingIdString = text;
            // The engine keeps the texts it was given for the life of the process, so an
            // old copy stays valid; only the copy handed out from now on changes.
            if (gAdvertisingId != nullptr)
                gRetiredAdvertisingIds.push_back(gAdvertisingId);
            gAdvertisingId = CopyText(text);
        }
    }
    return gAdvertisingId;
}

bool QueryAdTrackingEnabled()
{
    uikit::Object* manager = AdIdentifierManager();
    return manager != nullptr && uikit::Send<bool()>(manager, "isAdvertisingTrackingEnabled");
}

const char* QueryVendorId()
{
    if (gVendorId == nullptr)
    {
        uikit::Ref<uikit::UUID> identifier = uikit::Device::Current().IdentifierForVendor();
        // A missing identifier is stored as an empty text and not asked for again.
        gVendorId = CopyText(identifier ? identifier->UUIDString() : std::string());
    }
    return gVendorId;
}

std::string DeviceIdentifierFromHardwareAddress(const uint8_t address[6])
{
    // Six pairs of digits and five colons make 17 characters, plus the terminator. The digest
    // below covers the 17 only.
    char text[18];
    std::snprintf(text, sizeof(text), "%02X:%02X:%02X:%02X:%02X:%02X", address[0], address[1], address[2], address[3],
                  address[4], address[5]);
    uint8_t digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // The empty result on failure makes QueryDeviceIdentifier fall back to the vendor identifier.
    if (EVP_Digest(text, 17, digest, &length, EVP_md5(), nullptr) != 1 || length != 16)
        return std::string();
    std::string hex;
    for (unsigned i = 0; i < length; ++i)
    {
        char byte[3];
        // Two digits and a terminator for each byte, so 16 bytes become 32 characters.
        std::snprintf(byte, sizeof(byte), "%02x", digest[i]);
        hex += byte;
    }
    return hex;
}

const char* QueryDeviceIdentifier()
{
    if (gDeviceIdentifier != nullptr)
        return gDeviceIdentifier;
    std::string identifier;
    if (!GetIOSVersionFlags().isAtLeast70)
    {
        const unsigned index = sysctl::GetInterfaceIndex("en0");
        uint8_t address[6];
        if (index != 0 && sysctl::GetLinkLevelAddress(index, address))
            identifier = DeviceIdentifierFromHardwareAddress(address);
    }
    // Reached on 7.0 and later, and on older systems when the interface, its address or the digest
    // could not be had. Whatever is chosen is then kept.
    if (identifier.empty())
        identifier = QueryVendorId();
    gDeviceIdentifier = CopyText(identifier);
    return gDeviceIdentifier;
}

const char* QuerySystemName()
{
    uikit::Device& device = uikit::Device::Current();
    // If the device does not answer the selector, the cache stays null and the next call tries
    // again.
    if (gSystemName == nullptr && device.RespondsToSelector("systemName"))
        gSystemName = CopyText(device.SystemName());
    return gSystemName;
}

const char* QuerySystemVersion()
{
    uikit::Device& device = uikit::Device::Current();
    if (gSystemVersion == nullptr && device.RespondsToSelector("systemVersion"))
        gSystemVersion = CopyText(device.SystemVersion());
    return gSystemVersion;
}

const char* QueryMachineModel()
{
    if (gMachineModel == nullptr)
    {
        size_t size = 0;
        std::string model;
        // The first call, without a buffer, only reports the size; the second fills the buffer. If
        // either fails, the model is cached as an empty text, which classifies as generation 0.
        if (sysctl::GetValueByName("hw.machine", nullptr, &size) == 0)
        {
            // One byte more than asked for, terminated whatever the call wrote.
            std::vector<char> buffer(size + 1, '\0');
            if (sysctl::GetValueByName("hw.machine", buffer.data(), &size) == 0)
            {
                buffer[std::min(size, buffer.size() - 1)] = '\0';
                model = buffer.data();
            }
        }
        gMachineModel = CopyText(model);
    }
    return gMachineModel;
}

int32_t QueryProcessorCount()
{
    if (gProcessorCount > 0)
        return gProcessorCount;
    int32_t count = 0;
    size_t size = sizeof(count);
    // An answer of another size is ignored, and the -1 that stays is returned and asked for again
    // next time.
    if (sysctl::GetValueByName("hw.ncpu", &count, &size) == 0 && size == sizeof(count))
        gProcessorCount = count;
    return gProcessorCount;
}

const char* QueryPreferredLanguage()
{
    if (gFirstLanguage == nullptr)
    {
        const std::vector<std::string> languages = uikit::UserDefaults::Standard().StringArrayForKey("AppleLanguages");
        if (!languages.empty())
            gFirstLanguage = CopyText(languages.front());
    }
    return gFirstLanguage;
}

uint32_t ClassifyDeviceGeneration(const char* machineModel)
{
    if (machineModel == nullptr)
        return 0;
    const std::string_view m(machineModel);
    const int n = MinorModelNumber(m);
    if (m == "iPhone2,1")
        return 3;
    if (StartsWith(m, "iPhone3,"))
        return 8;
    if (StartsWith(m, "iPhone4,"))
        return 11;
    // The number after the comma splits the family: "iPhone5,2" gives 13 and "iPhone5,3" gives 17.
    if (StartsWith(m, "iPhone5,"))
        return n <= 2 ? 13 : 17;
    if (StartsWith(m, "iPhone6,"))
        return 18;
    if (StartsWith(m, "iPhone7,2"))
        return 21;
    if (StartsWith(m, "iPhone7,1"))
        return 22;
    if (StartsWith(m, "iPhone8,1"))
        return 25;
    if (StartsWith(m, "iPhone8,2"))
        return 26;
    if (StartsWith(m, "iPhone8,4"))
        return 29;
    if (m == "iPod4,1")
        return 9;
    if (StartsWith(m, "iPod5,"))
        return 14;
    if (StartsWith(m, "iPad2,"))
        return n <= 4 ? 10 : 15;
    if (StartsWith(m, "iPad3,"))
        return n <= 3 ? 12 : 16;
    // Three ranges: "iPad4,3" gives 19, "iPad4,6" gives 20 and "iPad4,7" gives 23.
    if (StartsWith(m, "iPad4,"))
        return n < 4 ? 19 : (n <= 6 ? 20 : 23);
    if (StartsWith(m, "iPad5,"))
    {
        if (n == 1 || n == 2)
            return 28;
        if (n >= 3)
            return 24;
    }
    if (StartsWith(m, "iPad6,"))
    {
        // A number outside these pairs falls through to the iPad family value below: "iPad6,11"
        // gives 10002.
        if (n == 7 || n == 8)
            return 27;
        if (n == 3 || n == 4)
            return 30;
    }
    // These tests have to come after the specific ones, since they match the whole family. A model
    // absent from the table, such as "iPhone9,1", gets 10001 and through it a density of 326.
    if (StartsWith(m, "iPhone"))
        return 10001;
    if (StartsWith(m, "iPad"))
        return 10002;
    if (StartsWith(m, "iPod"))
        return 10003;
    return 0;
}

float ScreenDpiForGeneration(uint32_t generation)
{
    // Generations of one family can differ: 10 gives 132 while 15 gives 163, though both come from
    // "iPad2," models. The three family values have densities of their own, so only a generation
    // not listed gives 0.
    switch (generation)
    {
    case 3:
    case 15:
        return 163;
    case 10:
        return 132;
    case 8:
    case 9:
    case 11:
    case 13:
    case 14:
    case 17:
    case 18:
    case 20:
    case 21:
    case 23:
    case 25:
    case 28:
    case 29:
    case 10001:
    case 10003:
        return 326;
    case 12:
    case 16:
    case 19:
    case 24:
    case 27:
    case 30:
    case 10002:
        return 264;
    case 22:
    case 26:
        return 401;
    default:
        return 0;
    }
}

uint32_t QueryDeviceGeneration()
{
    if (gDeviceGeneration == 0)
        gDeviceGeneration = ClassifyDeviceGeneration(QueryMachineModel());
    return gDeviceGeneration;
}

bool QueryStylusCapable()
{
    const uint32_t generation = QueryDeviceGeneration();
    // 27 comes from "iPad6,7" and "iPad6,8", 30 from "iPad6,3" and "iPad6,4".
    return generation == 27 || generation == 30;
}

float QueryScreenDpi()
{
    // 0 counts as an answer here, so the density of an unknown generation is kept after the first
    // call.
    if (gScreenDpi >= 0)
        return gScreenDpi;
    gScreenDpi = ScreenDpiForGeneration(QueryDeviceGeneration());
    return gScreenDpi;
}

void ResetDeviceSettingsForTesting()
{
    gAdvertisingIdString.clear();
    // Retired copies are freed as well, so no text handed out earlier may be used after this call.
    FreeText(gAdvertisingId);
    for (char*& retired : gRetiredAdvertisingIds)
        FreeText(retired);
    gRetiredAdvertisingIds.clear();
    FreeText(gVendorId);
    FreeText(gDeviceIdentifier);
    FreeText(gSystemName);
    FreeText(gSystemVersion);
    FreeText(gMachineModel);
    FreeText(gFirstLanguage);
    gProcessorCount = -1;
    gDeviceGeneration = 0;
    gScreenDpi = -1.0f;
}
