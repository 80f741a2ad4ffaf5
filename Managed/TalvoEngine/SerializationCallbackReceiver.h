#pragma once

// Classes that prepare their data before the engine serializes them and fix it up after
// it deserialized them. The engine finds the interface and both methods by name.

#include "Platform/AotRuntime/AotDeclare.h"

namespace TalvoEngine
{
class ISerializationCallbackReceiver
{
    AOT_INTERFACE(ISerializationCallbackReceiver)
    virtual void OnBeforeSerialize() = 0;
    virtual void OnAfterDeserialize() = 0;
};
} // namespace TalvoEngine
