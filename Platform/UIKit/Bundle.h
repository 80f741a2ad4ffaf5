#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "Platform/Foundation/FoundationText.h"
#include "Platform/UIKit/FoundationObjects.h"
#include "Platform/UIKitNotifications/PropertyList.h"

// Bundles (the application's and the frameworks'), the user defaults the shell reads and
// the user's folders.
namespace uikit
{
class Bundle : public Object
{
    UIKIT_OBJECT_CLASS(Bundle)
public:
    Bundle() = default;
    explicit Bundle(std::string path, std::string framework = std::string());

    // The application's bundle: the program's folder unless SetMainBundlePath moved it.
    static Bundle& Main();
    static void SetMainBundlePath(std::string path);
    // The bundle at a path: a framework's only when the framework is available; a
    // folder's when it exists. Null otherwise.
    static Ref<Bundle> WithPath(std::string_view path);

    const std::string& BundlePath() const { return m_Path; }
    const std::string& ResourcePath() const { return m_Path; }
    // "CFBundleIdentifier" of the information dictionary; empty when there is none.
    std::string BundleIdentifier() const;
    // The bundle's "Info.plist" (XML property list), read once. A missing file gives an
    // empty dictionary; a malformed one is logged and gives an empty dictionary too.
    PropertyListRef InfoDictionary() const;
    PropertyListRef ObjectForInfoDictionaryKey(std::string_view key) const;
    // "<bundle>/<name>.<type>" (or without the dot when type is empty) when that file
    // exists; empty otherwise. Names that could leave the bundle (absolute, "..") are refused.
    std::string PathForResource(std::string_view name, std::string_view type) const;

    bool Load();
    void Unload() { m_Loaded = false; }
    bool IsLoaded() const { return m_Loaded; }
    // A class of this framework by name; null for other bundles or unknown names.
    Class* ClassNamed(std::string_view name) const;

private:
    std::string m_Path;
    std::string m_Framework;
    bool m_Loaded = false;
    mutable bool m_InfoRead = false;
    mutable PropertyListRef m_Info;
};

// The standard user defaults, as far as the shell reads them: "AppleLanguages" comes from
// the Foundation layer (the locale environment on Linux); other keys are kept in memory.
class UserDefaults : public Object
{
    UIKIT_OBJECT_CLASS(UserDefaults)
public:
    static UserDefaults& Standard();
    std::vector<std::string> StringArrayForKey(std::string_view key) const;
    void SetStringArray(std::string_view key, std::vector<std::string> values);
    void RemoveObjectForKey(std::string_view key);

private:
    std::vector<std::pair<std::string, std::vector<std::string>>> m_Values;
};

// NSSearchPathForDirectoriesInDomains for the user domain, tildes expanded: one entry,
// or none when the folder cannot be found. Codes: documents 9, library 5, caches 13.
std::vector<std::string> SearchPathForDirectoriesInDomains(int64_t directory);

// The AdSupport framework's identifier manager (class "ASIdentifierManager"): found only
// while the framework is switched on; its identifier is all zeros and tracking is off.
class AdIdentifierManager : public Object
{
    UIKIT_OBJECT_CLASS(AdIdentifierManager)
public:
    static Object* SharedManager();
    UUID* AdvertisingIdentifier() const { return m_Identifier.Get(); }
    bool IsAdvertisingTrackingEnabled() const { return false; }
    // Tests make the system report another identifier (null: all zeros again).
    static void SetIdentifierForTesting(Ref<UUID> identifier);

private:
    Ref<UUID> m_Identifier = New<UUID>();
};
} // namespace uikit
