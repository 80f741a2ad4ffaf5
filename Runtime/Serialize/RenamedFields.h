#pragma once

#include <cstring>
#include <map>
#include <set>
#include <utility>

#include "Runtime/Core/Memory/StlAllocator.h"
#include "Runtime/Core/Strings/EngineString.h"

// Old names under which a field may still be stored, by (type name, new field name).
class RenamedFieldRegistry
{
public:
    using NameSet = std::set<EngineString, std::less<>, StlAllocator<EngineString, kMemSerialization>>;

    void Register(const char* typeName, const char* oldName, const char* newName);
    // The old names of (typeName, newName), or null.
    const NameSet* Find(const char* typeName, const char* newName) const;
    bool Contains(const char* typeName, const char* newName, const char* storedName) const;
    bool IsEmpty() const { return m_Names.empty(); }

private:
    struct Key
    {
        EngineString typeName;
        EngineString newName;
    };
    struct KeyLess
    {
        using is_transparent = void;
        static int Compare(const char* typeA, const char* nameA, const char* typeB, const char* nameB)
        {
            const int byType = std::strcmp(typeA, typeB);
            return byType != 0 ? byType : std::strcmp(nameA, nameB);
        }
        bool operator()(const Key& a, const Key& b) const
        {
            return Compare(a.typeName.c_str(), a.newName.c_str(), b.typeName.c_str(), b.newName.c_str()) < 0;
        }
        bool operator()(const Key& a, const std::pair<const char*, const char*>& b) const
        {
            return Compare(a.typeName.c_str(), a.newName.c_str(), b.first, b.second) < 0;
        }
        bool operator()(const std::pair<const char*, const char*>& a, const Key& b) const
        {
            return Compare(a.first, a.second, b.typeName.c_str(), b.newName.c_str()) < 0;
        }
    };
    std::map<Key, NameSet, KeyLess, StlAllocator<std::pair<const Key, NameSet>, kMemSerialization>> m_Names;
};

// The engine-wide registry, made at start-up (or on first use) and freed at shutdown;
// null after shutdown.
RenamedFieldRegistry* GetRenamedFieldRegistry();

// Declares that the field now called newName of typeName may be stored as oldName.
void RegisterRenamedField(const char* typeName, const char* oldName, const char* newName);
// The set of old names, or null (a null registry has none).
const RenamedFieldRegistry::NameSet* FindRenamedFieldNames(const RenamedFieldRegistry* registry, const char* typeName,
                                                           const char* newName);
