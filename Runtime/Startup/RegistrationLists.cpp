/*
 * Turns the start-up fragments into constant tables of modules, engine classes and internal calls,
 * and hands them to the engine's registries. The same fragment list is included once per table,
 * with the entry macros defined so that one kind expands and the others vanish. Apart from the
 * late classes, the tables are sorted at compile time, so the order of the fragments does not
 * decide the order of modules or classes. Static assertions then stop the build on an unknown,
 * repeated or malformed entry, which is why the registration functions at the end check no
 * entries.
 */
#include "Runtime/Startup/RegistrationLists.h"

#include <array>

#include "Runtime/Core/Startup/GlobalCallbacks.h"
#include "Runtime/Scripting/InternalCallGroups.h"

// Every fragment once for its headers, then once per list for its entries. The build
// generates StartupListFragments.inc with one include per file in Lists/.
#define TALVO_STARTUP_LIST_HEADERS
#include "StartupListFragments.inc"
#undef TALVO_STARTUP_LIST_HEADERS

namespace
{
// The entries in fragment order, each list closed by an end marker so that a list
// without entries is still a valid array.
constexpr StaticModuleRegistration kModuleEntries[] = {
#define TALVO_STATIC_MODULE(NAME, INITIALIZE, CLEANUP) StaticModuleRegistration{#NAME, INITIALIZE, CLEANUP},
#define TALVO_ENGINE_CLASS(NAME, CLASS_ID, REGISTER, INIT, POST_INIT, CLEANUP)
#define TALVO_INTERNAL_CALL(NAME, FUNCTION)
#define TALVO_LATE_ENGINE_CLASS(NAME, CLASS_ID, REGISTER, INIT, POST_INIT, CLEANUP)
#include "StartupListFragments.inc"
#undef TALVO_STATIC_MODULE
#undef TALVO_ENGINE_CLASS
#undef TALVO_INTERNAL_CALL
#undef TALVO_LATE_ENGINE_CLASS
    StaticModuleRegistration{nullptr, nullptr, nullptr},
};

// The # operator turns the class name into text, which is later matched against the engine's list.
// The marker at the end keeps the array from being empty.
constexpr EngineClassRegistration kClassEntries[] = {
#define TALVO_STATIC_MODULE(NAME, INITIALIZE, CLEANUP)
#define TALVO_ENGINE_CLASS(NAME, CLASS_ID, REGISTER, INIT, POST_INIT, CLEANUP)                                         \
    EngineClassRegistration{#NAME, CLASS_ID, REGISTER, INIT, POST_INIT, CLEANUP},
#define TALVO_INTERNAL_CALL(NAME, FUNCTION)
#define TALVO_LATE_ENGINE_CLASS(NAME, CLASS_ID, REGISTER, INIT, POST_INIT, CLEANUP)
#include "StartupListFragments.inc"
#undef TALVO_STATIC_MODULE
#undef TALVO_ENGINE_CLASS
#undef TALVO_INTERNAL_CALL
#undef TALVO_LATE_ENGINE_CLASS
    EngineClassRegistration{nullptr, -1, nullptr, nullptr, nullptr, nullptr},
};

// Classes the engine builds beyond its fixed list, registered after it in fragment order
// so that player data holding them loads.
constexpr EngineClassRegistration kLateClassEntries[] = {
#define TALVO_STATIC_MODULE(NAME, INITIALIZE, CLEANUP)
#define TALVO_ENGINE_CLASS(NAME, CLASS_ID, REGISTER, INIT, POST_INIT, CLEANUP)
#define TALVO_INTERNAL_CALL(NAME, FUNCTION)
#define TALVO_LATE_ENGINE_CLASS(NAME, CLASS_ID, REGISTER, INIT, POST_INIT, CLEANUP)                                    \
    EngineClassRegistration{#NAME, CLASS_ID, REGISTER, INIT, POST_INIT, CLEANUP},
#include "StartupListFragments.inc"
#undef TALVO_STATIC_MODULE
#undef TALVO_ENGINE_CLASS
#undef TALVO_INTERNAL_CALL
#undef TALVO_LATE_ENGINE_CLASS
    EngineClassRegistration{nullptr, -1, nullptr, nullptr, nullptr, nullptr},
};

// NAME is used as it stands, without #, because a name with "::" has to arrive as a string literal
// already. The lambda puts off fetching the native function until registration calls it.
constexpr InternalCallRegistration kInternalCallEntries[] = {
#define TALVO_STATIC_MODULE(NAME, INITIALIZE, CLEANUP)
#define TALVO_ENGINE_CLASS(NAME, CLASS_ID, REGISTER, INIT, POST_INIT, CLEANUP)
#define TALVO_INTERNAL_CALL(NAME, FUNCTION)                                                                            \
    InternalCallRegistration{NAME, []() { return ScriptingNativeCall<&FUNCTION>(); }},
#define TALVO_LATE_ENGINE_CLASS(NAME, CLASS_ID, REGISTER, INIT, POST_INIT, CLEANUP)
#include "StartupListFragments.inc"
#undef TALVO_STATIC_MODULE
#undef TALVO_ENGINE_CLASS
#undef TALVO_INTERNAL_CALL
#undef TALVO_LATE_ENGINE_CLASS
    InternalCallRegistration{nullptr, nullptr},
};

// Leaves out the end marker, so a list without entries has a count of 0. Code that walks the raw
// arrays must use these counts, or it would reach the null name.
constexpr size_t kModuleCount = std::size(kModuleEntries) - 1;
constexpr size_t kClassCount = std::size(kClassEntries) - 1;
constexpr size_t kLateClassCount = std::size(kLateClassEntries) - 1;
constexpr size_t kInternalCallCount = std::size(kInternalCallEntries) - 1;

// Compares the characters, since equal literals need not share an address. Neither pointer may be
// null, as a string_view cannot be built from one.
constexpr bool SameText(const char* a, const char* b)
{
    return std::string_view(a) == std::string_view(b);
}

// The position in the engine's fixed order serves as sort key. An unknown name gives -1 and sorts
// to the front, where ModulesAreKnownAndUnique refuses it.
constexpr int ModuleOrderIndex(const char* name)
{
    for (size_t i = 0; i < std::size(kStaticModuleOrder); ++i)
    {
        if (SameText(kStaticModuleOrder[i], name))
            return static_cast<int>(i);
    }
    return -1;
}

// Name and ID must both match the same entry, so a known name with a wrong ID counts as unknown
// and gives -1.
constexpr int ClassOrderIndex(const char* name, int32_t classID)
{
    for (size_t i = 0; i < std::size(kEngineClassOrder); ++i)
    {
        if (SameText(kEngineClassOrder[i].name, name) && kEngineClassOrder[i].classID == classID)
            return static_cast<int>(i);
    }
    return -1;
}

// Stable bottom-up merge sort: equal keys keep their fragment order. The lists are sorted
// while compiling, where the compiler counts every step: hundreds of internal calls are
// beyond what a quadratic sort may spend.
template <class T, size_t N, class Less>
constexpr std::array<T, N> SortedCopy(const T* entries, Less less)
{
    std::array<T, N> out{};
    std::array<T, N> scratch{};
    for (size_t i = 0; i < N; ++i)
        out[i] = entries[i];
    // Sorted runs double in length with each pass: 1, 2, 4 and so on. With no entries or one, the
    // loop does not run and the copy is returned as it is.
    for (size_t width = 1; width < N; width *= 2)
    {
        for (size_t begin = 0; begin < N; begin += 2 * width)
        {
            // Both limits are clamped to N. With N = 5, width 2 and begin 4, middle and end are
            // both 5: the right run is empty and the last element is just copied.
            const size_t middle = begin + width < N ? begin + width : N;
            const size_t end = begin + 2 * width < N ? begin + 2 * width : N;
            size_t left = begin, right = middle, to = begin;
            // The right element goes first only when it is strictly less. On a tie the left one
            // wins, which is what keeps the sort stable.
            while (left < middle && right < end)
                scratch[to++] = less(out[right], out[left]) ? out[right++] : out[left++];
            while (left < middle)
                scratch[to++] = out[left++];
            while (right < end)
                scratch[to++] = out[right++];
        }
        // Each pass fills scratch completely, leftover runs included, so the whole array can be
        // copied back for the next pass.
        out = scratch;
    }
    return out;
}

// Modules start in the order of kStaticModuleOrder, whatever order their fragments are included
// in.
constexpr std::array<StaticModuleRegistration, kModuleCount> kModules =
    SortedCopy<StaticModuleRegistration, kModuleCount>(kModuleEntries, [](const auto& a, const auto& b)
                                                       { return ModuleOrderIndex(a.name) < ModuleOrderIndex(b.name); });

constexpr std::array<EngineClassRegistration, kClassCount> kClasses = SortedCopy<EngineClassRegistration, kClassCount>(
    kClassEntries, [](const auto& a, const auto& b)
    { return ClassOrderIndex(a.name, a.classID) < ClassOrderIndex(b.name, b.classID); });

// Sorts by class name alone, so calls of one class end up together and keep their fragment order
// among themselves.
constexpr std::array<InternalCallRegistration, kInternalCallCount> kInternalCalls =
    SortedCopy<InternalCallRegistration, kInternalCallCount>(
        kInternalCallEntries, [](const auto& a, const auto& b)
        { return CompareClassNamesIgnoringCase(InternalCallClassName(a.name), InternalCallClassName(b.name)) < 0; });

// Build-time checks of what the fragments contribute.
constexpr bool ModulesAreKnownAndUnique()
{
    for (size_t i = 0; i < kModuleCount; ++i)
    {
        if (ModuleOrderIndex(kModules[i].name) < 0)
            return false;
        // Looking at neighbours is enough, because the list is sorted by this same index and a
        // repeat has to stand next to its twin.
        if (i > 0 && ModuleOrderIndex(kModules[i - 1].name) == ModuleOrderIndex(kModules[i].name))
            return false;
    }
    return true;
}

constexpr bool ClassesAreKnownAndUnique()
{
    for (size_t i = 0; i < kClassCount; ++i)
    {
        if (ClassOrderIndex(kClasses[i].name, kClasses[i].classID) < 0)
            return false;
        // Equal positions mean the same name and ID twice; the sort has put such entries side by
        // side.
        if (i > 0 && ClassOrderIndex(kClasses[i - 1].name, kClasses[i - 1].classID) ==
                         ClassOrderIndex(kClasses[i].name, kClasses[i].classID))
            return false;
    }
    return true;
}

constexpr bool InternalCallsAreWellFormedAndUnique()
{
    for (size_t i = 0; i < kInternalCallCount; ++i)
    {
        const std::string_view name(kInternalCalls[i].name);
        const size_t separator = name.find("::");
        // Requires text on both sides of the first "::". "A::" has its separator at 1 and a size
        // of 3, so 1 + 2 >= 3 refuses it. Brackets and spaces are refused, so a name cannot carry
        // a parameter list.
        if (separator == std::string_view::npos || separator == 0 || separator + 2 >= name.size() ||
            name.find('(') != std::string_view::npos || name.find(' ') != std::string_view::npos)
            return false;
    }
    // Repeats sit side by side once the names are sorted whole.
    const std::array<InternalCallRegistration, kInternalCallCount> byName =
        SortedCopy<InternalCallRegistration, kInternalCallCount>(
            kInternalCallEntries,
            [](const auto& a, const auto& b) { return std::string_view(a.name) < std::string_view(b.name); });
    // The sort by class cannot serve here: A::x, A::y, A::x would keep its two equal names apart.
    for (size_t i = 1; i < kInternalCallCount; ++i)
    {
        if (std::string_view(byName[i - 1].name) == std::string_view(byName[i].name))
            return false;
    }
    return true;
}

// The count may be lower than the full one, so a build with fewer modules passes.
static_assert(kModuleCount <= kFullStaticModuleCount && ModulesAreKnownAndUnique(),
              "a start-up module fragment names an unknown module or one twice");
static_assert(kClassCount <= kFullEngineClassCount && ClassesAreKnownAndUnique(),
              "a class fragment names a class (or class ID) outside the engine's class list, or one twice");
// A late class is one the fixed list does not name, listed once.
constexpr bool LateClassesAreOutsideTheListAndUnique()
{
    for (size_t i = 0; i < kLateClassCount; ++i)
    {
        for (const EngineClassOrderEntry& fixed : kEngineClassOrder)
        {
            // One match is enough to refuse the entry, on the ID or on the name. A late class may
            // not reuse either of them, even paired with a new partner.
            if (fixed.classID == kLateClassEntries[i].classID || SameText(fixed.name, kLateClassEntries[i].name))
                return false;
        }
        // Late classes stay in fragment order, so repeats need not be neighbours and each ID is
        // compared with those before it.
        for (size_t j = 0; j < i; ++j)
        {
            if (kLateClassEntries[j].classID == kLateClassEntries[i].classID)
                return false;
        }
    }
    return true;
}
static_assert(LateClassesAreOutsideTheListAndUnique(),
              "a late class fragment names a class of the engine's class list, or one twice");
// Casts and component queries know only the classes of the derived-class matrix.
constexpr bool LateClassIDsAreInTheClassMatrix()
{
    for (size_t i = 0; i < kLateClassCount; ++i)
    {
        // Valid IDs run from 1 to kClassMatrixSize - 1.
        if (kLateClassEntries[i].classID <= 0 || kLateClassEntries[i].classID >= kClassMatrixSize)
            return false;
    }
    return true;
}
static_assert(LateClassIDsAreInTheClassMatrix(), "a late class's ID lies outside the class matrix");
static_assert(kInternalCallCount <= kFullInternalCallCount && InternalCallsAreWellFormedAndUnique(),
              "an internal-call fragment has a malformed or repeated name");

// Stands in for a callback that a module does not provide.
void DoNothing() {}
} // namespace

// The span covers constant data that lives as long as the program, so callers may keep it. The
// sorted tables hold no end marker.
std::span<const StaticModuleRegistration> GetStaticModuleRegistrations()
{
    return std::span<const StaticModuleRegistration>(kModules.data(), kModules.size());
}

std::span<const EngineClassRegistration> GetEngineClassRegistrations()
{
    return std::span<const EngineClassRegistration>(kClasses.data(), kClasses.size());
}

// Points into the raw array, so the count has to leave the marker out. The entries are in fragment
// order.
std::span<const EngineClassRegistration> GetLateEngineClassRegistrations()
{
    return std::span<const EngineClassRegistration>(kLateClassEntries, kLateClassCount);
}

std::span<const InternalCallRegistration> GetInternalCallRegistrations()
{
    return std::span<const InternalCallRegistration>(kInternalCalls.data(), kInternalCalls.size());
}

// Adds exactly one callback per module to each of the three lists. DoNothing fills the gaps, so a
// module without a cleanup still takes its place and the lists grow in step.
void RegisterStaticModules()
{
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    for (const StaticModuleRegistration& module : kModules)
    {
        callbacks.moduleRegistered.Register(&DoNothing);
        callbacks.initializeEngine.Register(module.initialize != nullptr ? module.initialize : &DoNothing);
        callbacks.shutdownEngine.Register(module.cleanup != nullptr ? module.cleanup : &DoNothing);
    }
}

// The fixed classes go first, in the engine's order, and the late ones follow.
void RegisterEngineClasses()
{
    for (const EngineClassRegistration& entry : kClasses)
        RegisterClassCallbacks(entry.classID, entry.registerFunction, entry.init, entry.postInit, entry.cleanup);
    // Counts instead of ranging over the array, which would also register the end marker with its
    // class ID of -1.
    for (size_t i = 0; i < kLateClassCount; ++i)
    {
        const EngineClassRegistration& entry = kLateClassEntries[i];
        RegisterClassCallbacks(entry.classID, entry.registerFunction, entry.init, entry.postInit, entry.cleanup);
    }
}

void RegisterInternalCallGroups(InternalCallRegisterFunction registerInternalCall)
{
    // Without a function to call there is nothing to register with, so this returns quietly.
    if (registerInternalCall == nullptr)
        return;
    // The native function is fetched here, one call per entry, at the moment its name is
    // registered.
    for (const InternalCallRegistration& entry : kInternalCalls)
        registerInternalCall(entry.name, entry.implementation());
}
