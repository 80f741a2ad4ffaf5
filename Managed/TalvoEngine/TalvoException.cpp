/*
 * Runs the System::Exception constructor first and then sets m_HResult to kHResult, so an engine
 * error carries the same code whichever of the three constructors here built it.
 */
#include "Managed/TalvoEngine/TalvoException.h"

namespace TalvoEngine
{
TalvoException::TalvoException() : System::Exception(AOT_STRING("A Talvo engine error occurred."))
{
    m_HResult = kHResult;
}

TalvoException::TalvoException(System::String* message) : System::Exception(message)
{
    m_HResult = kHResult;
}

TalvoException::TalvoException(System::String* message, System::Exception* innerException) : System::Exception(message, innerException)
{
    m_HResult = kHResult;
}
} // namespace TalvoEngine

AOT_DEFINE_CLASS(TalvoEngine::TalvoException, "TalvoEngine", "TalvoException")
{
    d.Flags(aot::kTypeAttrSealed | aot::kTypeAttrSerializable);
}
