// Every internal call that the managed images make has its native side in the lists the
// runtime binds at start-up, and every class and method the engine requires of the engine
// image is there. The calls come from a table the build writes from the AOT_ICALL names of
// Managed/ and Game/ (cmake/TalvoInternalCallNames.cmake), so a wrapper added without its
// registration fails here instead of raising MissingMethodException in a player.
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Classes/ManagedImages.h"
#include "Runtime/Scripting/EngineScriptingClasses.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "Runtime/Scripting/ScriptingRuntimeStartup.h"
#include "Runtime/Startup/RegistrationLists.h"
#include "Tests/Player/KnownStartupErrors.h"

// The managed runtime's collector must see stack references (see docs/MANAGED-RUNTIME.md).
extern "C" const char* __asan_default_options()
{
    return "detect_stack_use_after_return=0";
}

namespace
{
struct ManagedInternalCall
{
    const char* name;   // as the wrapper resolves it, with its parameter list
    const char* source; // the wrapper's file
};

constexpr ManagedInternalCall kManagedInternalCalls[] = {
#include "ManagedInternalCalls.inc"
};

struct KnownMissingCall
{
    const char* key;   // the registration key: the name before "("
    const char* issue; // the issue that adds the native side, by its title
};

// Calls whose native side another issue adds (none today). An entry goes when its
// registration lands, in the same change: an entry that is registered, or that no wrapper
// calls, fails below.
constexpr std::array<KnownMissingCall, 0> kKnownMissingCalls{};

std::string RegistrationKey(std::string_view name)
{
    return std::string(name.substr(0, name.find('(')));
}

std::set<std::string> RegisteredKeys()
{
    std::set<std::string> keys;
    for (const InternalCallRegistration& entry : GetInternalCallRegistrations())
        keys.insert(entry.name);
    return keys;
}

// What is wrong with calls against the registered keys and the known missing ones: a call
// with no registration that is not known, a known one that is registered or called by no
// wrapper. Empty when all is well.
std::vector<std::string> CoverageProblems(std::span<const ManagedInternalCall> calls, const std::set<std::string>& registered,
                                          std::span<const KnownMissingCall> known)
{
    std::set<std::string> knownKeys;
    for (const KnownMissingCall& entry : known)
        knownKeys.insert(entry.key);
    std::vector<std::string> problems;
    std::set<std::string> called;
    for (const ManagedInternalCall& call : calls)
    {
        const std::string key = RegistrationKey(call.name);
        called.insert(key);
        if (registered.count(key) == 0 && knownKeys.count(key) == 0)
            problems.push_back(key + " (" + call.source + ") has no native registration");
    }
    for (const KnownMissingCall& entry : known)
    {
        if (registered.count(entry.key) != 0)
            problems.push_back(std::string(entry.key) + " is registered now: remove it from the known missing calls");
        else if (called.count(entry.key) == 0)
            problems.push_back(std::string(entry.key) + " is called by no wrapper: remove it from the known missing calls");
    }
    return problems;
}

// The log line of a required entry that the images do not have, as the class cache logs it.
struct RequiredEntry
{
    const char* nameSpace;
    const char* className;
    const char* methodName; // null for a class entry
};

std::vector<RequiredEntry> RequiredEngineScriptingEntries()
{
    std::vector<RequiredEntry> entries;
#define TALVO_REQUIRED_CLASS(required, nameSpace, className, field)                                                    \
    if (required)                                                                                                      \
        entries.push_back({nameSpace, className, nullptr});
#define TALVO_REQUIRED_METHOD(required, nameSpace, className, methodName, field)                                       \
    if (required)                                                                                                      \
        entries.push_back({nameSpace, className, methodName});
    TALVO_ENGINE_SCRIPTING_ENTRIES(TALVO_REQUIRED_CLASS, TALVO_REQUIRED_METHOD)
#undef TALVO_REQUIRED_CLASS
#undef TALVO_REQUIRED_METHOD
    return entries;
}

std::string MissingEntryLine(const RequiredEntry& entry)
{
    if (entry.methodName == nullptr)
        return std::string("Unable to find type [TalvoEngine.dll]") + entry.nameSpace + "." + entry.className;
    return std::string("Unable to find method ") + entry.methodName + " in [TalvoEngine.dll]" + entry.nameSpace + "." +
           entry.className;
}
} // namespace

TEST(InternalCallRegistration, EveryCallOfTheManagedImagesHasItsNativeSide)
{
    // The generated table holds the calls of each way a wrapper names one: string literals,
    // a name constant, and a macro that builds names from its arguments.
    std::set<std::string> names;
    for (const ManagedInternalCall& call : kManagedInternalCalls)
        names.insert(call.name);
    for (const char* expected : {"TalvoEngine.Transform::INTERNAL_get_position(TalvoEngine.Vector3&)",
                                 "TalvoEngine.Object::get_name()", "TalvoEngine.GUIStyle::get_fixedWidth()",
                                 "TalvoEngine.iOS.LocalNotification::set_alertBody(System.String)"})
        EXPECT_EQ(1u, names.count(expected)) << expected << " is not in the generated table";

    const std::vector<std::string> problems = CoverageProblems(kManagedInternalCalls, RegisteredKeys(), kKnownMissingCalls);
    for (const std::string& problem : problems)
        ADD_FAILURE() << problem;
}

// A name added to a wrapper without its registration, and a known missing call whose
// registration has landed, both fail the check.
TEST(InternalCallRegistration, AWrapperWithoutItsRegistrationFails)
{
    const ManagedInternalCall calls[] = {
        {"TalvoEngine.Transform::INTERNAL_get_position(TalvoEngine.Vector3&)", "Managed/TalvoEngine/Transform.cpp"},
        {"TalvoEngine.Transform::INTERNAL_get_brandNew(TalvoEngine.Vector3&)", "Managed/TalvoEngine/Transform.cpp"},
        {"TalvoEngine.Collider2D::get_attachedRigidbody()", "Managed/TalvoEngine/RaycastHit.cpp"},
    };
    const std::set<std::string> registered = {"TalvoEngine.Transform::INTERNAL_get_position",
                                              "TalvoEngine.Collider2D::get_attachedRigidbody"};
    const KnownMissingCall known[] = {{"TalvoEngine.Collider2D::get_attachedRigidbody", "an issue"},
                                      {"TalvoEngine.Gone::Call", "another issue"}};
    EXPECT_EQ((std::vector<std::string>{
                  "TalvoEngine.Transform::INTERNAL_get_brandNew (Managed/TalvoEngine/Transform.cpp) has no native registration",
                  "TalvoEngine.Collider2D::get_attachedRigidbody is registered now: remove it from the known missing calls",
                  "TalvoEngine.Gone::Call is called by no wrapper: remove it from the known missing calls"}),
              CoverageProblems(calls, registered, known));

    // Without the known entry, the unregistered call of the real table is reported too.
    const std::vector<std::string> real = CoverageProblems(kManagedInternalCalls, RegisteredKeys(), {});
    EXPECT_EQ(std::size(kKnownMissingCalls), real.size());
}

// The other way round: every class and method that the engine's class cache requires of the
// engine image resolves in the registered images, but for the lines that other issues remove
// (the start-up allow-list, Tests/Player/KnownStartupErrors.h), which must still be missing.
TEST(InternalCallRegistration, TheClassCachesRequiredEntriesResolveInTheImages)
{
    RegisterManagedImages();
    ASSERT_TRUE(InitializeScriptingRuntime(nullptr, nullptr, 0, nullptr));

    std::set<std::string> allowed;
    for (const KnownStartupError& entry : kKnownStartupErrors)
        allowed.insert(entry.line);
    std::set<std::string> missing;
    std::set<std::string> entryLines;
    for (const RequiredEntry& entry : RequiredEngineScriptingEntries())
    {
        const std::string line = MissingEntryLine(entry);
        entryLines.insert(line);
        const bool found = entry.methodName == nullptr
                               ? FindScriptingClass("TalvoEngine.dll", entry.nameSpace, entry.className) != nullptr
                               : FindScriptingMethod("TalvoEngine.dll", entry.nameSpace, entry.className, entry.methodName) != nullptr;
        if (!found)
            missing.insert(line);
    }
    for (const std::string& line : missing)
        EXPECT_EQ(1u, allowed.count(line)) << line;
    for (const std::string& line : allowed)
    {
        if (entryLines.count(line) != 0)
        {
            EXPECT_EQ(1u, missing.count(line)) << line << " resolves now: remove it from the allow-list";
        }
    }
    ShutdownScriptingRuntime();
}
