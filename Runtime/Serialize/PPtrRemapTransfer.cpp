/*
 * Walks the graph of strong references: each newly reached object goes through a remap transfer
 * without write-back whose functor is the collector itself, so a cycle ends at the first ID
 * already in the set.
 */
#include "Runtime/Serialize/PPtrRemapTransfer.h"

#include "Runtime/Objects/BaseObject.h"

PPtrRemapTransfer::PPtrRemapTransfer(int32_t flags, GenerateIDFunctor* functor, bool writeBack)
    : m_Functor(functor), m_MetaFlags(kMemDynamicArray), m_CurrentMetaFlags(0), m_WriteBack(writeBack)
{
    m_Flags = flags;
    m_MetaFlags.reserve(4);
    // The bottom entry stays in place, so back() is valid for the first push and after the last
    // pop.
    m_MetaFlags.push_back(0);
}

int32_t IDCollectorFunctor::GenerateInstanceID(int32_t instanceID, uint32_t metaFlags)
{
    if ((metaFlags & kMetaStrongReference) == 0)
        return instanceID;
    Object* object = LookupObjectByInstanceID(instanceID, kLookupMayLoad);
    if (object == nullptr || !m_Collected.insert(instanceID).second)
        return instanceID;
    PPtrRemapTransfer transfer(0, this, false);
    object->RemapPPtrs(transfer);
    return instanceID;
}

void CollectStrongReferences(Object& object, std::set<int32_t>& collected)
{
    IDCollectorFunctor collector(collected);
    collector.GenerateInstanceID(object.GetInstanceID(), kMetaStrongReference);
}
