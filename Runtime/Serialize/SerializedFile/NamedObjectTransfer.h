#pragma once

#include "Runtime/Core/Strings/EngineString.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Serialize/FieldTraits.h"

// The m_Name field of a named asset, transferred first by every subclass: a string
// followed by padding to 4. Reads keep the name under the String label.
template <class TransferFunction>
void TransferNamedObjectName(NamedObject& object, TransferFunction& transfer)
{
    EngineString name(object.GetName());
    transfer.Transfer(name, CommonString(kCommonString_m_Name));
    transfer.Align();
    if constexpr (TransferFunction::IsReading())
        object.SetNameFromRead(name.c_str());
}
