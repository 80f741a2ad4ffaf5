/*
 * Moves a list of object references and a list of dependency names through a transfer, and hands
 * out the references as instance IDs. The references always go before the names, so that order is
 * part of the stored layout.
 */
#include "Runtime/Serialize/SerializedFile/PreloadData.h"

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Serialize/AlignedString.h"

PreloadData::PreloadData(MemoryLabel label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_Assets(kMemDynamicArray)
{
}

void PreloadData::GetAssetInstanceIDs(dynamic_array<int32_t>& out) const
{
    out.resize_uninitialized(m_Assets.size());
    for (size_t i = 0; i < m_Assets.size(); ++i)
        out[i] = m_Assets[i].GetInstanceID();
}

template <class TransferFunction>
void PreloadData::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);

    // An array that owns no storage yet takes the reading transfer's label.
    if constexpr (TransferFunction::IsReading())
    {
        if (m_Assets.capacity() == 0)
            m_Assets.set_memory_label(transfer.GetMemoryLabel());
    }
    transfer.Transfer(m_Assets, "m_Assets");

    // A remapping transfer leaves here, after the references, so the temporary copy of the names
    // is never built for it.
    if constexpr (TransferFunction::IsRemapping())
        return;
    // The names travel as plain strings; reads store them under the String label.
    dynamic_array<AlignedString> names(kMemTempAlloc);
    names.resize(m_Dependencies.size());
    for (size_t i = 0; i < m_Dependencies.size(); ++i)
        names[i].text = m_Dependencies[i].c_str();
    transfer.Transfer(names, "m_Dependencies");
    if constexpr (TransferFunction::IsReading())
    {
        // Resizing to the count that came back drops surplus names from an earlier read; existing
        // entries are overwritten in place.
        m_Dependencies.resize(names.size());
        for (size_t i = 0; i < names.size(); ++i)
            m_Dependencies[i].SetText(names[i].text.c_str(), kMemString);
    }
}

TALVO_IMPLEMENT_OBJECT_SERIALIZE(PreloadData)

void RegisterPreloadDataClass()
{
    RegisterClass<PreloadData>();
}
