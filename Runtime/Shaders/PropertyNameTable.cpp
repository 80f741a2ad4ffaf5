#include "Runtime/Shaders/FastPropertyName.h"

#include <cstring>
#include <map>
#include <mutex>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Memory/StlAllocator.h"
#include "Runtime/Core/Startup/Checksums.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Core/Strings/StringUtilities.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"

namespace
{
struct CStringLess
{
    bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
};

// Name text to full id (kind bits included). Keys are the table's own copies; for user
// names the user-name array points at the same copy.
using NameMap =
    std::map<const char*, int32_t, CStringLess, StlAllocator<std::pair<const char* const, int32_t>, kMemShader>>;
using UserNameArray = dynamic_array<const char*>;

struct PendingName
{
    FastPropertyName* id;
    const char* name;
};

const char kNotInitialisedName[] = "<noninit>";

// Everything below is constant-initialised: static initialisers of other source files may
// register names before this file's own dynamic initialisation has run.
constinit std::mutex s_Lock;
constinit NameMap* s_Names = nullptr;
constinit UserNameArray* s_UserNames = nullptr;
constinit int32_t s_NextUserIndex = 0;
constinit PendingName s_Pending[kMaxPendingPropertyNames] = {};
constinit int s_PendingCount = 0;
constinit int s_PendingRefused = 0;

char* CopyName(const char* name)
{
    const size_t size = std::strlen(name) + 1;
    auto* copy = static_cast<char*>(TALVO_MALLOC(kMemShader, size));
    std::memcpy(copy, name, size);
    return copy;
}

// With s_Lock held and the table present.
void InternLocked(FastPropertyName& id, const char* name)
{
    NameMap::const_iterator found = s_Names->find(name);
    if (found != s_Names->end())
    {
        id.index = found->second;
        return;
    }

    int number = 0;
    uint32_t value;
    if (FindBuiltinVectorParam(name, number))
        value = static_cast<uint32_t>(number) | kPropertyNameKindBuiltinVector;
    else if (FindBuiltinMatrixParam(name, number))
        value = static_cast<uint32_t>(number) | kPropertyNameKindBuiltinMatrix;
    else if (FindBuiltinTextureParam(name, number))
        value = static_cast<uint32_t>(number) | kPropertyNameKindBuiltinTexture;
    else
    {
        // A further user index would carry kind bits and read as a built-in.
        if (static_cast<uint32_t>(s_NextUserIndex) > kPropertyNameIndexMask)
        {
            ErrorString("Too many shader property names; the name is not registered.");
            id.index = -1;
            return;
        }
        value = static_cast<uint32_t>(s_NextUserIndex);
        char* copy = CopyName(name);
        s_UserNames->push_back(copy);
        ++s_NextUserIndex;
        s_Names->emplace(copy, static_cast<int32_t>(value));
        id.index = static_cast<int32_t>(value);
        return;
    }
    s_Names->emplace(CopyName(name), static_cast<int32_t>(value));
    id.index = static_cast<int32_t>(value);
}

const char* BuiltinOrNotInitialised(const char* name)
{
    // The built-in name lists answer "" for a number beyond their end.
    return name[0] != '\0' ? name : kNotInitialisedName;
}

InitCleanupRegistration s_PropertyNameTableRegistration(&InitPropertyNameTable, &CleanupPropertyNameTable, 0);
} // namespace

void FastPropertyName::Init(FastPropertyName& id, const char* name)
{
    if (name == nullptr)
    {
        id.index = -1;
        return;
    }
    std::lock_guard<std::mutex> lock(s_Lock);
    if (s_Names == nullptr)
    {
        // Nothing may be logged or allocated this early; the table's initialiser reports
        // what was refused.
        if (s_PendingCount < kMaxPendingPropertyNames)
            s_Pending[s_PendingCount++] = PendingName{&id, name};
        else
            ++s_PendingRefused;
        return;
    }
    InternLocked(id, name);
}

const char* FastPropertyName::GetName(FastPropertyName id)
{
    if (id.index == -1)
        return kNotInitialisedName;
    switch (id.GetKind())
    {
    case kPropertyNameKindBuiltinVector:
        return BuiltinOrNotInitialised(GetBuiltinVectorParamName(id.GetNumber()));
    case kPropertyNameKindBuiltinMatrix:
        return BuiltinOrNotInitialised(GetBuiltinMatrixParamName(id.GetNumber()));
    case kPropertyNameKindBuiltinTexture:
        return BuiltinOrNotInitialised(GetBuiltinTextureParamName(id.GetNumber()));
    default:
        break;
    }
    std::lock_guard<std::mutex> lock(s_Lock);
    if (s_UserNames != nullptr && static_cast<size_t>(id.index) < s_UserNames->size())
        return (*s_UserNames)[static_cast<size_t>(id.index)];
    return kNotInitialisedName;
}

FastPropertyName GetPropertyNameID(const char* name)
{
    FastPropertyName id;
    if (name == nullptr)
        return id;
    std::lock_guard<std::mutex> lock(s_Lock);
    // Queueing here would leave the queue pointing at this function's local id and at a
    // name the caller may free.
    if (s_Names == nullptr)
        return id;
    InternLocked(id, name);
    return id;
}

uint32_t GetPropertyNameHash(const char* name)
{
    const size_t length = name != nullptr ? std::strlen(name) : 0;
    return CRC32End(UpdateCRC32(CRC32Begin(), name, length)) & 0x0FFFFFFFu;
}

void FindPropertyNameByHash(FastPropertyName& id, uint32_t hash)
{
    id.index = -1;
    std::lock_guard<std::mutex> lock(s_Lock);
    if (s_Names == nullptr)
        return;
    for (const auto& entry : *s_Names)
    {
        if (GetPropertyNameHash(entry.first) == hash)
            id.index = entry.second;
    }
}

void InitPropertyNameTable(void*)
{
    int refused = 0;
    {
        std::lock_guard<std::mutex> lock(s_Lock);
        if (s_Names != nullptr)
            return;
        InitBuiltinParamNameTables();
        s_Names = TALVO_NEW(NameMap, kMemShader)();
        s_UserNames = TALVO_NEW(UserNameArray, kMemShader)(kMemDynamicArray);
        s_NextUserIndex = 0;
        for (int i = 0; i < s_PendingCount; ++i)
            InternLocked(*s_Pending[i].id, s_Pending[i].name);
        s_PendingCount = 0;
        refused = s_PendingRefused;
        s_PendingRefused = 0;
    }
    if (refused > 0)
    {
        ErrorString(FormatTempString("%d shader property names registered before start-up were refused: "
                                     "the start-up queue holds %d (kMaxPendingPropertyNames).",
                                     refused, kMaxPendingPropertyNames));
    }
}

void CleanupPropertyNameTable(void*)
{
    std::lock_guard<std::mutex> lock(s_Lock);
    if (s_Names != nullptr)
    {
        for (const auto& entry : *s_Names)
            TALVO_FREE(kMemShader, const_cast<char*>(entry.first));
        TALVO_DELETE(s_Names, kMemShader);
        TALVO_DELETE(s_UserNames, kMemShader);
        s_Names = nullptr;
        s_UserNames = nullptr;
        s_NextUserIndex = 0;
    }
    CleanupBuiltinParamNameTables();
}

bool IsPropertyNameTableInitialized()
{
    std::lock_guard<std::mutex> lock(s_Lock);
    return s_Names != nullptr;
}

// Shared by several modules; defined beside the table so that it is registered wherever
// the table is linked.
FastPropertyName kPropertyMainTex;
namespace
{
struct RegisterSharedPropertyNames
{
    RegisterSharedPropertyNames() { FastPropertyName::Init(kPropertyMainTex, "_MainTex"); }
} s_RegisterSharedPropertyNames;
} // namespace
