#pragma once

// The manager's header first: it keeps the object model's interim declarations apart.
#include "Runtime/Serialize/Persistent/PersistentManager.h"

#include <cstddef>
#include <cstdint>

#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialize/ObjectSerialize.h"

// Fuzz entry of the serialized-file reader behind the persistent manager (see
// cmake/TalvoFuzz.cmake): the input is a file that the manager loads completely,
// mapping its references to instance IDs and resolving them.

namespace persistent_fuzz
{
// The persistent tests' asset with references (class 310, "Holder"), laid out alike.
class Holder : public Object
{
    TALVO_OBJECT_CLASS(Holder, Object, 310, false)
    TALVO_DECLARE_OBJECT_SERIALIZE()
public:
    Holder(MemoryLabel label, ObjectCreationMode mode) : Object(label, mode) {}

    int32_t m_Value = 0;
    PPtr<Holder> m_First;
    PPtr<Holder> m_Second;
    Holder* m_Direct = nullptr;
};
} // namespace persistent_fuzz

void PersistentFileFuzzInitialize();
int PersistentFileFuzzOneInput(const uint8_t* data, size_t size);
