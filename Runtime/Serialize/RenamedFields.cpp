/*
 * Records under which older names a field may be stored, keyed by type name and current field
 * name, in one registry for the whole engine. The free functions accept that the registry may be
 * gone: registering then does nothing and finding gives null.
 */
#include "Runtime/Serialize/RenamedFields.h"

#include "Runtime/Core/Startup/LazyStaticHolder.h"

namespace
{
LazyStaticHolder<RenamedFieldRegistry> gRenamedFields(kMemSerialization, 16, kLazyStaticCreateAtInit, 0, "Serialize",
                                                      "RenamedFieldRegistry");
}

void RenamedFieldRegistry::Register(const char* typeName, const char* oldName, const char* newName)
{
    // The comparator takes plain pointer pairs, so a search builds no strings; they are made only
    // for a new key.
    auto it = m_Names.find(std::make_pair(typeName, newName));
    if (it == m_Names.end())
        it = m_Names.emplace(Key{EngineString(typeName), EngineString(newName)}, NameSet()).first;
    // Repeating a registration changes nothing. Lookups do not follow chains: after renames a to b
    // to c, both a and b must be registered for c.
    it->second.insert(EngineString(oldName));
}

const RenamedFieldRegistry::NameSet* RenamedFieldRegistry::Find(const char* typeName, const char* newName) const
{
    auto it = m_Names.find(std::make_pair(typeName, newName));
    return it != m_Names.end() ? &it->second : nullptr;
}

bool RenamedFieldRegistry::Contains(const char* typeName, const char* newName, const char* storedName) const
{
    const NameSet* names = Find(typeName, newName);
    // The current name does not count as an old one unless it was registered as such.
    return names != nullptr && names->find(EngineString(storedName)) != names->end();
}

RenamedFieldRegistry* GetRenamedFieldRegistry()
{
    return gRenamedFields.Get();
}

void RegisterRenamedField(const char* typeName, const char* oldName, const char* newName)
{
    if (RenamedFieldRegistry* registry = GetRenamedFieldRegistry())
        registry->Register(typeName, oldName, newName);
}

const RenamedFieldRegistry::NameSet* FindRenamedFieldNames(const RenamedFieldRegistry* registry, const char* typeName,
                                                           const char* newName)
{
    return registry != nullptr ? registry->Find(typeName, newName) : nullptr;
}
