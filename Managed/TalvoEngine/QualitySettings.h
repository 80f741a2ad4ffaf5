#pragma once

// The one member of the quality settings that managed code reads.

#include "Managed/TalvoEngine/InternalCalls.h"

namespace TalvoEngine
{
class QualitySettings final : public System::Object
{
    AOT_CLASS(QualitySettings, System::Object)
    static constexpr int32_t kLinearColorSpace = 1;

    // The player's colour space, 0 (gamma) when the graphics device offers no choice.
    static int32_t get_activeColorSpace();
};
} // namespace TalvoEngine
