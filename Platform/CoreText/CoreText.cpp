#include "Platform/CoreText/CoreText.h"

#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include <fontconfig/fontconfig.h>

struct CTObject
{
    enum Kind
    {
        kDescriptor,
        kString,
        kURL,
        kTraits,
    };
    explicit CTObject(Kind k, std::string t = std::string()) : kind(k), text(std::move(t)) {}
    Kind kind;
    // Descriptor: every attribute it holds; string and URL: text; traits: symbolicTrait.
    CTFontAttributes request;
    std::string text;
    std::string familyName;
    std::string fontName;
    std::string styleName;
    std::string path;
    bool hasPath = false;
    uint32_t symbolicTrait = 0;
};

namespace
{
const CTFontTableEntry* gCTFontTable = nullptr;
size_t gCTFontTableCount = 0;
uint64_t gCTFontMatchRequests = 0;

bool EqualsIgnoringASCIICase(const std::string& a, const char* b)
{
    const size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i)
    {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z')
            x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z')
            y = static_cast<unsigned char>(y + 32);
        if (x != y)
            return false;
    }
    return true;
}

CTObject* MatchFromTable(const CTFontAttributes& request)
{
    const CTFontTableEntry* chosen = nullptr;
    for (size_t i = 0; i < gCTFontTableCount; ++i)
    {
        const CTFontTableEntry& e = gCTFontTable[i];
        if (!EqualsIgnoringASCIICase(request.familyName, e.requestedFamily))
            continue;
        if (e.symbolicTrait == request.symbolicTrait)
        {
            chosen = &e;
            break;
        }
        if (chosen == nullptr)
            chosen = &e;
    }
    if (chosen == nullptr)
        return nullptr;
    CTObject* match = new CTObject(CTObject::kDescriptor);
    match->familyName = chosen->familyName != nullptr ? chosen->familyName : "";
    match->fontName = chosen->fontName != nullptr ? chosen->fontName : "";
    match->styleName = chosen->styleName != nullptr ? chosen->styleName : "";
    match->hasPath = chosen->path != nullptr;
    match->path = match->hasPath ? chosen->path : "";
    match->symbolicTrait = chosen->symbolicTrait;
    return match;
}

// The families fontconfig's configuration binds strongly to the requested one: the name
// itself and the aliases configured as its substitutes (a metric-compatible stand-in).
// The weak ones that follow are the system's default families, which the family
// requirement rejects.
bool IsStrongFamily(FcPattern* substituted, const char* family)
{
    FcPatternIter iter;
    if (!FcPatternFindIter(substituted, &iter, FC_FAMILY))
        return false;
    const int count = FcPatternIterValueCount(substituted, &iter);
    for (int i = 0; i < count; ++i)
    {
        FcValue value;
        FcValueBinding binding = FcValueBindingWeak;
        if (FcPatternIterGetValue(substituted, &iter, i, &value, &binding) != FcResultMatch ||
            value.type != FcTypeString || binding == FcValueBindingWeak)
            continue;
        if (EqualsIgnoringASCIICase(reinterpret_cast<const char*>(value.u.s), family))
            return true;
    }
    return false;
}

// Whether one of the matched font's family names is bound strongly to the request.
bool IsFamilyAcceptable(FcPattern* substituted, FcPattern* font)
{
    FcChar8* family = nullptr;
    for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &family) == FcResultMatch; ++i)
    {
        if (IsStrongFamily(substituted, reinterpret_cast<const char*>(family)))
            return true;
    }
    return false;
}

// The device's font set. On the device it is the system's own and the same on every
// device; here it is built from the font folders of the packages the project installs
// (scripts/packages.txt), with the device's family names bound to their metric-compatible
// stand-ins, so that whatever else a machine has installed changes no match. Fontconfig's
// own configuration of the machine is never read. README.md lists the files.
const char* const kDeviceFontFolders[] = {
    "/usr/share/fonts/truetype/dejavu",      // fonts-dejavu-core, fonts-dejavu-extra
    "/usr/share/fonts/truetype/liberation2", // fonts-liberation2
};
// Single files of folders that other packages share (fonts-noto-core fills the same folder).
const char* const kDeviceFontFiles[] = {
    "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf", // fonts-noto-color-emoji
};
// The device's families that the set holds under another name.
const struct
{
    const char* device;
    const char* standIn;
} kDeviceFamilyAliases[] = {
    {"Arial", "Liberation Sans"},
    {"Helvetica", "Liberation Sans"},
    {"Helvetica Neue", "Liberation Sans"},
    {"Times New Roman", "Liberation Serif"},
    {"Times", "Liberation Serif"},
    {"Courier New", "Liberation Mono"},
    {"Courier", "Liberation Mono"},
    {"Apple Color Emoji", "Noto Color Emoji"},
};

void AppendEscaped(std::string& xml, const char* text)
{
    for (const char* c = text; *c != '\0'; ++c)
    {
        switch (*c)
        {
        case '&':
            xml += "&amp;";
            break;
        case '<':
            xml += "&lt;";
            break;
        case '>':
            xml += "&gt;";
            break;
        default:
            xml += *c;
        }
    }
}

std::string DeviceFontConfigText()
{
    std::string xml = "<?xml version=\"1.0\"?>\n<fontconfig>\n";
    // A strong alias: the stand-in is taken as the family itself.
    for (const auto& alias : kDeviceFamilyAliases)
    {
        xml += "  <alias binding=\"same\"><family>";
        AppendEscaped(xml, alias.device);
        xml += "</family><accept><family>";
        AppendEscaped(xml, alias.standIn);
        xml += "</family></accept></alias>\n";
    }
    xml += "</fontconfig>\n";
    return xml;
}

// The font files of the set: each folder's files in name order, then the single files.
std::vector<std::string> DeviceFontFiles()
{
    // TALVO_DEVICE_FONT_ROOT moves the whole set under another root (a copy of the
    // packages' files unpacked elsewhere); it adds nothing else.
    const char* rootVariable = std::getenv("TALVO_DEVICE_FONT_ROOT");
    const std::string root = rootVariable != nullptr && rootVariable[0] == '/' ? rootVariable : "";
    std::vector<std::string> files;
    for (const char* path : kDeviceFontFolders)
    {
        const std::string folder = root + path;
        std::vector<std::string> names;
        if (DIR* dir = opendir(folder.c_str()))
        {
            while (const dirent* entry = readdir(dir))
            {
                const std::string name = entry->d_name;
                if (name.size() > 4 && (name.compare(name.size() - 4, 4, ".ttf") == 0 ||
                                        name.compare(name.size() - 4, 4, ".otf") == 0))
                    names.push_back(name);
            }
            closedir(dir);
        }
        std::sort(names.begin(), names.end());
        for (const std::string& name : names)
            files.push_back(folder + "/" + name);
    }
    for (const char* file : kDeviceFontFiles)
        files.push_back(root + file);
    return files;
}

FcConfig* gDeviceFontConfig = nullptr;

void ReleaseDeviceFontConfig()
{
    if (gDeviceFontConfig != nullptr)
        FcConfigDestroy(gDeviceFontConfig);
    gDeviceFontConfig = nullptr;
    // Fontconfig keeps shared caches until FcFini: hand them back when the process ends
    // rather than leave them to the leak checker.
    FcFini();
}

// Built on first use, kept for the process; null when fontconfig cannot build it (then
// nothing matches).
FcConfig* DeviceFontConfig()
{
    static bool s_Built = false;
    if (s_Built)
        return gDeviceFontConfig;
    s_Built = true;
    FcConfig* config = FcConfigCreate();
    if (config == nullptr)
        return nullptr;
    const std::string xml = DeviceFontConfigText();
    if (FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(xml.c_str()), FcTrue) == FcFalse)
    {
        FcConfigDestroy(config);
        return nullptr;
    }
    if (FcConfigBuildFonts(config) == FcFalse)
    {
        FcConfigDestroy(config);
        return nullptr;
    }
    // Files are added one by one, not as folders: a folder would be cached, and the set
    // has no cache folder of its own to write to. A missing file is no font.
    for (const std::string& file : DeviceFontFiles())
        FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(file.c_str()));
    gDeviceFontConfig = config;
    std::atexit(&ReleaseDeviceFontConfig);
    return config;
}

CTObject* MatchWithFontconfig(const CTFontAttributes& request)
{
    FcConfig* config = DeviceFontConfig();
    if (config == nullptr)
        return nullptr;
    FcPattern* pattern = FcPatternCreate();
    if (pattern == nullptr)
        return nullptr;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(request.familyName.c_str()));
    const bool bold = (request.symbolicTrait & kCTFontBoldTrait) != 0;
    const bool italic = (request.symbolicTrait & kCTFontItalicTrait) != 0;
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // A fixed language: the machine's locale would otherwise weigh in among faces.
    FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("en"));
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);

    CTObject* match = nullptr;
    FcResult result = FcResultNoMatch;
    FcPattern* font = FcFontMatch(config, pattern, &result);
    FcChar8* family = nullptr;
    if (font != nullptr && result == FcResultMatch &&
        FcPatternGetString(font, FC_FAMILY, 0, &family) == FcResultMatch &&
        IsFamilyAcceptable(pattern, font))
    {
        match = new CTObject(CTObject::kDescriptor);
        match->familyName = reinterpret_cast<const char*>(family);
        FcChar8* text = nullptr;
        if (FcPatternGetString(font, FC_POSTSCRIPT_NAME, 0, &text) == FcResultMatch ||
            FcPatternGetString(font, FC_FULLNAME, 0, &text) == FcResultMatch)
            match->fontName = reinterpret_cast<const char*>(text);
        if (FcPatternGetString(font, FC_STYLE, 0, &text) == FcResultMatch)
            match->styleName = reinterpret_cast<const char*>(text);
        if (FcPatternGetString(font, FC_FILE, 0, &text) == FcResultMatch)
        {
            match->path = reinterpret_cast<const char*>(text);
            match->hasPath = true;
        }
        int weight = FC_WEIGHT_REGULAR;
        int slant = FC_SLANT_ROMAN;
        FcPatternGetInteger(font, FC_WEIGHT, 0, &weight);
        FcPatternGetInteger(font, FC_SLANT, 0, &slant);
        match->symbolicTrait = (weight >= FC_WEIGHT_BOLD ? kCTFontBoldTrait : 0u) |
                               (slant != FC_SLANT_ROMAN ? kCTFontItalicTrait : 0u);
    }
    if (font != nullptr)
        FcPatternDestroy(font);
    FcPatternDestroy(pattern);
    return match;
}

bool CopyText(const std::string& text, char* buffer, size_t bufferSize)
{
    if (buffer == nullptr || text.size() + 1 > bufferSize)
        return false;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return true;
}
} // namespace

CTFontDescriptorRef CTFontDescriptorCreateWithAttributes(const CTFontAttributes& attributes)
{
    if (attributes.familyName.empty())
        return nullptr;
    CTObject* descriptor = new CTObject(CTObject::kDescriptor);
    descriptor->request = attributes;
    descriptor->familyName = attributes.familyName;
    descriptor->symbolicTrait = attributes.hasTraits ? attributes.symbolicTrait : 0;
    return descriptor;
}

CTFontDescriptorRef CTFontDescriptorCreateMatchingFontDescriptor(CTFontDescriptorRef descriptor,
                                                                 uint32_t mandatoryAttributes)
{
    (void)mandatoryAttributes; // the family is always kept
    if (descriptor == nullptr || descriptor->kind != CTObject::kDescriptor)
        return nullptr;
    ++gCTFontMatchRequests;
    CTFontAttributes request = descriptor->request;
    if (!request.hasTraits)
        request.symbolicTrait = 0;
    return gCTFontTable != nullptr ? MatchFromTable(request) : MatchWithFontconfig(request);
}

CFTypeRef CTFontDescriptorCopyAttribute(CTFontDescriptorRef descriptor, CTFontAttributeKey key)
{
    if (descriptor == nullptr || descriptor->kind != CTObject::kDescriptor)
        return nullptr;
    switch (key)
    {
    case kCTFontURLAttribute:
        if (!descriptor->hasPath)
            return nullptr;
        return new CTObject(CTObject::kURL, descriptor->path);
    case kCTFontFamilyNameAttribute:
        return new CTObject(CTObject::kString, descriptor->familyName);
    case kCTFontNameAttribute:
        return new CTObject(CTObject::kString, descriptor->fontName);
    case kCTFontStyleNameAttribute:
        return new CTObject(CTObject::kString, descriptor->styleName);
    case kCTFontTraitsAttribute:
    {
        CTObject* traits = new CTObject(CTObject::kTraits);
        traits->symbolicTrait = descriptor->symbolicTrait;
        return traits;
    }
    }
    return nullptr;
}

bool CFStringGetCString(CFTypeRef string, char* buffer, size_t bufferSize)
{
    return string != nullptr && string->kind == CTObject::kString && CopyText(string->text, buffer, bufferSize);
}

bool CFURLGetFileSystemRepresentation(CFTypeRef url, bool resolveAgainstBase, uint8_t* buffer, size_t bufferSize)
{
    (void)resolveAgainstBase; // paths from the font list are absolute
    return url != nullptr && url->kind == CTObject::kURL && !url->text.empty() &&
           CopyText(url->text, reinterpret_cast<char*>(buffer), bufferSize);
}

bool CTFontTraitsGetSymbolicTrait(CFTypeRef traits, uint32_t& symbolicTrait)
{
    if (traits == nullptr || traits->kind != CTObject::kTraits)
        return false;
    symbolicTrait = traits->symbolicTrait;
    return true;
}

void CFRelease(CFTypeRef object)
{
    delete object;
}

void SetCTFontTableForTesting(const CTFontTableEntry* entries, size_t count)
{
    gCTFontTable = entries;
    gCTFontTableCount = entries != nullptr ? count : 0;
}

uint64_t GetCTFontMatchRequestCount()
{
    return gCTFontMatchRequests;
}
