#include "Platform/UIKit/Bundle.h"

#include <sys/stat.h>

#include <mutex>

#include "Platform/Foundation/FoundationString.h"
#include "Platform/UIKitNotifications/PropertyListXML.h"

namespace uikit
{
namespace
{
std::mutex gBundleMutex;
Ref<Bundle> gMainBundle;

bool IsDirectory(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsRegularFile(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Relative names whose components are plain (no "", ".", ".." and no NUL).
bool IsSafeResourceName(std::string_view name)
{
    if (name.empty() || name.front() == '/')
        return false;
    size_t start = 0;
    while (start <= name.size())
    {
        const size_t slash = name.find('/', start);
        const std::string_view part = name.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (part.empty() || part == "." || part == ".." || part.find('\0') != std::string_view::npos)
            return false;
        if (slash == std::string_view::npos)
            break;
        start = slash + 1;
    }
    return true;
}
} // namespace

Class& Bundle::StaticClass()
{
    static Class& cls = Class::Define("NSBundle", &Object::StaticClass(), nullptr, [](Class::Definition& d) {
        d.Method("bundlePath", &Bundle::BundlePath);
        d.Method("load", &Bundle::Load);
        d.Method("unload", &Bundle::Unload);
        d.Method("isLoaded", &Bundle::IsLoaded);
        d.Method("classNamed:", &Bundle::ClassNamed);
        d.Method("infoDictionary", &Bundle::InfoDictionary);
    });
    return cls;
}

Bundle::Bundle(std::string path, std::string framework) : m_Path(std::move(path)), m_Framework(std::move(framework))
{
}

Bundle& Bundle::Main()
{
    std::lock_guard<std::mutex> lock(gBundleMutex);
    if (!gMainBundle)
    {
        gMainBundle = New<Bundle>(foundation::GetExecutableFolder());
        gMainBundle->m_Loaded = true;
    }
    return *gMainBundle;
}

void Bundle::SetMainBundlePath(std::string path)
{
    Ref<Bundle> bundle = New<Bundle>(path.empty() ? foundation::GetExecutableFolder() : std::move(path));
    bundle->m_Loaded = true;
    std::lock_guard<std::mutex> lock(gBundleMutex);
    gMainBundle = bundle;
}

Ref<Bundle> Bundle::WithPath(std::string_view path)
{
    const std::string text(path);
    if (text.rfind("/System/Library/Frameworks/", 0) == 0)
    {
        if (!IsFrameworkPathAvailable(text))
            return nullptr;
        return New<Bundle>(text, text);
    }
    if (!IsDirectory(text))
        return nullptr;
    return New<Bundle>(text);
}

PropertyListRef Bundle::InfoDictionary() const
{
    if (!m_InfoRead)
    {
        m_InfoRead = true;
        const std::string file = m_Path + "/Info.plist";
        if (IsRegularFile(file))
        {
            std::string error;
            m_Info = ReadPropertyListFile(file.c_str(), &error);
            if (!m_Info || !m_Info->IsKind(PropertyList::kDictionary))
            {
                Log("%s is not a property-list dictionary (%s); the bundle has no information",
                    file.c_str(), m_Info ? "not a dictionary" : error.c_str());
                m_Info = nullptr;
            }
        }
        if (!m_Info)
            m_Info = PropertyList::Dictionary({});
    }
    return m_Info;
}

PropertyListRef Bundle::ObjectForInfoDictionaryKey(std::string_view key) const
{
    return InfoDictionary()->Find(std::string(key).c_str());
}

std::string Bundle::BundleIdentifier() const
{
    PropertyListRef value = ObjectForInfoDictionaryKey("CFBundleIdentifier");
    return value && value->IsKind(PropertyList::kString) ? value->Text() : std::string();
}

std::string Bundle::PathForResource(std::string_view name, std::string_view type) const
{
    if (!IsSafeResourceName(name) || type.find('/') != std::string_view::npos || type.find('\0') != std::string_view::npos)
        return std::string();
    std::string path = m_Path + "/" + std::string(name);
    if (!type.empty())
        path += "." + std::string(type);
    return IsRegularFile(path) ? path : std::string();
}

bool Bundle::Load()
{
    if (!m_Framework.empty() && !IsFrameworkPathAvailable(m_Framework))
        return false;
    m_Loaded = true;
    return true;
}

Class* Bundle::ClassNamed(std::string_view name) const
{
    if (m_Framework.empty())
        return nullptr;
    Class* cls = ClassFromString(name);
    return cls != nullptr && cls->Framework() == m_Framework ? cls : nullptr;
}

Class& UserDefaults::StaticClass()
{
    static Class& cls = Class::Define("NSUserDefaults", &Object::StaticClass(), nullptr, nullptr);
    return cls;
}

UserDefaults& UserDefaults::Standard()
{
    static UserDefaults* defaults = new UserDefaults(); // lives for the process
    return *defaults;
}

std::vector<std::string> UserDefaults::StringArrayForKey(std::string_view key) const
{
    for (const auto& entry : m_Values)
        if (entry.first == key)
            return entry.second;
    if (key == "AppleLanguages")
        return foundation::GetPreferredLanguages();
    return {};
}

void UserDefaults::SetStringArray(std::string_view key, std::vector<std::string> values)
{
    for (auto& entry : m_Values)
    {
        if (entry.first == key)
        {
            entry.second = std::move(values);
            return;
        }
    }
    m_Values.emplace_back(std::string(key), std::move(values));
}

void UserDefaults::RemoveObjectForKey(std::string_view key)
{
    std::erase_if(m_Values, [&](const auto& entry) { return entry.first == key; });
}

std::vector<std::string> SearchPathForDirectoriesInDomains(int64_t directory)
{
    if (directory != foundation::kDocumentDirectory && directory != foundation::kLibraryDirectory &&
        directory != foundation::kCachesDirectory)
        return {};
    std::string path = foundation::GetUserDirectory(static_cast<foundation::SearchPathDirectory>(directory));
    if (path.empty())
        return {};
    return {path};
}

Class& AdIdentifierManager::StaticClass()
{
    static Class& cls = Class::Define("ASIdentifierManager", &Object::StaticClass(), nullptr, [](Class::Definition& d) {
        d.ClassMethod("sharedManager", &AdIdentifierManager::SharedManager);
        d.Method("advertisingIdentifier", &AdIdentifierManager::AdvertisingIdentifier);
        d.Method("isAdvertisingTrackingEnabled", &AdIdentifierManager::IsAdvertisingTrackingEnabled);
        d.InFramework(kAdSupportFrameworkPath);
    });
    return cls;
}

void AdIdentifierManager::SetIdentifierForTesting(Ref<UUID> identifier)
{
    static_cast<AdIdentifierManager*>(SharedManager())->m_Identifier = identifier ? identifier : New<UUID>();
}

Object* AdIdentifierManager::SharedManager()
{
    static AdIdentifierManager* manager = new AdIdentifierManager(); // lives for the process
    return manager;
}
} // namespace uikit
