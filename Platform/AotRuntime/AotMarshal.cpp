// The native form of a value handed over by value: a structure's bytes, or a class's
// fields after the object header. Only fields without references can be copied that
// way; strings would need a converted copy that nothing here owns.

#include <string>

#include "Platform/AotRuntime/AotDeclare.h"

namespace aot
{
namespace
{
bool IsReferenceField(const Field* field)
{
    const Class* type = field->type != nullptr ? field->type->klass : nullptr;
    return type == nullptr || !ClassIsValueType(type);
}

// Raises for the first field that holds a reference other than a string, naming it and
// the marshalled class; notes whether a string field was seen.
void CheckFields(const Class* klass, const char* marshalledName, bool& hasString)
{
    if (klass == nullptr)
        return;
    if (!ClassIsValueType(klass) && klass->parent != nullptr)
        CheckFields(klass->parent, marshalledName, hasString);
    for (const Field* field : klass->fields)
    {
        if ((field->flags & kFieldStatic) != 0)
            continue;
        if (IsReferenceField(field))
        {
            if (field->type != nullptr && field->type->typeCode == kTypeString)
            {
                hasString = true;
                continue;
            }
            std::string message = "Cannot marshal field '" + field->name + "' of type '" + marshalledName +
                                  "': Reference type field marshaling is not supported.";
            RaiseByName("System.Runtime.InteropServices", "MarshalDirectiveException", message.c_str());
        }
        if (field->type != nullptr && field->type->klass != klass && ClassIsValueType(field->type->klass))
            CheckFields(field->type->klass, marshalledName, hasString);
    }
}

void CheckMarshallable(const Class* klass)
{
    bool hasString = false;
    CheckFields(klass, klass->name.c_str(), hasString);
    if (hasString)
        RaiseNotSupported("Marshaling a string field is not supported.");
}

size_t NativeSize(const Class* klass)
{
    return static_cast<size_t>(klass->instanceSize - kObjectHeaderSize);
}

const uint8_t* ManagedBytes(const Class* klass, const void* managed)
{
    // A structure is its value; a class's fields follow its header.
    return static_cast<const uint8_t*>(managed) + (ClassIsValueType(klass) ? 0 : kObjectHeaderSize);
}
} // namespace

void MarshalToNative(Class* klass, const void* managed, void* native)
{
    if (klass == nullptr || managed == nullptr)
        RaiseNullReference();
    CheckMarshallable(klass);
    std::memcpy(native, ManagedBytes(klass, managed), NativeSize(klass));
}

void MarshalFromNative(Class* klass, const void* native, void* managed)
{
    if (klass == nullptr || managed == nullptr)
        RaiseNullReference();
    CheckMarshallable(klass);
    std::memcpy(const_cast<uint8_t*>(ManagedBytes(klass, managed)), native, NativeSize(klass));
}
} // namespace aot
