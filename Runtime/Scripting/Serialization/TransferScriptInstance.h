/*
 * Maps the static type of a transfer to its kind number at compile time, then passes that number
 * and the transfer's address to one function that takes the kind as an ordinary argument. Forward
 * declarations of the six transfer classes are enough here, since only their types are compared.
 */
#pragma once

// TransferScriptInstance<Kind>: what a script component's six transfer operations call
// after their own fields, with the managed instance (non-null), its class and the
// class's MonoScriptCache (or null).

#include <type_traits>

#include "Runtime/Scripting/Serialization/ScriptCommands.h"

class StreamReadTransfer;
class SwappedStreamReadTransfer;
class StreamWriteTransfer;
class TypeTreeReadTransfer;
class TypeTreeBuildTransfer;
class PPtrRemapTransfer;

template <class TransferFunction>
constexpr uint8_t ScriptTransferKindOf()
{
    // The match is on the exact type: a class derived from one of the six, or a const one, ends at
    // the assertion below.
    if constexpr (std::is_same_v<TransferFunction, StreamReadTransfer>)
        return kScriptTransferStreamRead;
    else if constexpr (std::is_same_v<TransferFunction, SwappedStreamReadTransfer>)
        return kScriptTransferSwappedRead;
    else if constexpr (std::is_same_v<TransferFunction, StreamWriteTransfer>)
        return kScriptTransferStreamWrite;
    else if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
        return kScriptTransferTypeTreeRead;
    else if constexpr (std::is_same_v<TransferFunction, TypeTreeBuildTransfer>)
        return kScriptTransferTypeTreeBuild;
    else
    {
        // The remap kind is what remains after the other five, so without this check an unknown
        // transfer type would quietly be handled as a remap.
        static_assert(std::is_same_v<TransferFunction, PPtrRemapTransfer>, "not a transfer kind of script data");
        return kScriptTransferRemap;
    }
}

template <class TransferFunction>
void TransferScriptInstance(TransferFunction& transfer, ScriptingObjectRef instance, ScriptingClassRef klass,
                            MonoScriptCache* scriptCache)
{
    TransferScriptInstanceOfKind(ScriptTransferKindOf<TransferFunction>(), &transfer, instance, klass, scriptCache);
}
