#pragma once

#include <cstdint>

#include "Runtime/Core/Strings/EngineString.h"
#include "Runtime/Serialize/CommonString.h"
#include "Runtime/Serialize/TransferFlags.h"

// A string element of a stored vector or map whose characters are padded to 4 bytes,
// as tag names, dependency names and container keys are stored.
struct AlignedString
{
    static const char* GetTypeName() { return CommonString(kCommonString_string); }
    static constexpr bool kMayHoldReferences = false;
    static constexpr uint64_t kMinimumStreamSize = 4;

    EngineString text;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferSequence(text, kMetaHidden);
        transfer.Align();
    }
};
