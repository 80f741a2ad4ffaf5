#pragma once

#include "Runtime/Core/Strings/EngineString.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Serialize/ObjectSerialize.h"

namespace sfile_test
{
// A class of the tests' own: an int, a float that Reset gives a default, a string.
// Every program that uses it implements its serialization once with
// TALVO_IMPLEMENT_OBJECT_SERIALIZE(Sample) (the tests, the fuzz entries).
class Sample : public Object
{
    TALVO_OBJECT_CLASS(Sample, Object, 300, false)
    TALVO_DECLARE_OBJECT_SERIALIZE()
public:
    Sample(MemoryLabel label, ObjectCreationMode mode) : Object(label, mode) {}
    void Reset() override { m_Scale = 1.5f; }

    int32_t m_Value = 0;
    float m_Scale = 0;
    EngineString m_Label;
};

template <class TransferFunction>
void Sample::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Value, "m_Value");
    transfer.Transfer(m_Scale, "m_Scale");
    transfer.Transfer(m_Label, "m_Label");
    transfer.Align();
}
} // namespace sfile_test
