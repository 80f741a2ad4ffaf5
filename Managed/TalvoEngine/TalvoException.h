#pragma once

// The engine's managed exception, raised by internal calls for engine errors.

#include "Platform/AotRuntime/AotCorlib.h"

namespace TalvoEngine
{
class TalvoException final : public System::Exception
{
    AOT_CLASS(TalvoException, System::Exception)
    static constexpr int32_t kHResult = static_cast<int32_t>(0x80004003u);

    TalvoException();
    explicit TalvoException(System::String* message);
    TalvoException(System::String* message, System::Exception* innerException);
    // The serialised form keeps the HResult it was stored with.
    TalvoException(System::Runtime::Serialization::SerializationInfo* info, System::Runtime::Serialization::StreamingContext context)
        : System::Exception(info, context)
    {
    }
};
} // namespace TalvoEngine
