#pragma once

#include "Runtime/Core/Strings/EngineString.h"
#include "Runtime/Objects/EditorExtension.h"
#include "Runtime/Objects/SharedConstString.h"
#include "Runtime/Serialize/CommonString.h"
#include "Runtime/Serialize/ObjectSerialize.h"

// Base of every asset that carries a name. Serialized field: "m_Name" (string, meta
// flag 1), transferred first by every subclass.
class NamedObject : public EditorExtension
{
    TALVO_OBJECT_CLASS(NamedObject, EditorExtension, 130, true)
    TALVO_DECLARE_OBJECT_SERIALIZE()

public:
    NamedObject(MemoryLabel label, ObjectCreationMode mode) : EditorExtension(label, mode) {}

    const char* GetName() const override { return m_Name.c_str(); }
    void SetName(const char* name) override;
    // Names read from data are kept under the String label.
    void SetNameFromRead(const char* name) { m_Name.SetText(name, kMemString); }

private:
    SharedConstString m_Name;
};

// The name travels as a string followed by padding to 4. A read that finds no stored
// name (an older layout) keeps the current one.
template <class TransferFunction>
void NamedObject::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (TransferFunction::IsRemapping())
        return;
    EngineString name(m_Name.c_str());
    transfer.Transfer(name, CommonString(kCommonString_m_Name), kMetaHidden);
    transfer.Align();
    if constexpr (TransferFunction::IsReading())
    {
        if (name != m_Name.c_str())
            SetNameFromRead(name.c_str());
    }
}

// Same length and no difference within that length (bytes after an embedded NUL are
// not compared).
bool StringsEqual(const char* a, size_t aLength, const char* b, size_t bLength);
