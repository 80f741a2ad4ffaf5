#pragma once

// Queues the layout root above a rectangle for the next layout pass.

#include "Managed/TalvoEngine/RectTransform.h"

namespace TalvoEngine::UI
{
class LayoutRebuildEntry final : public System::Object
{
    AOT_CLASS(LayoutRebuildEntry, System::Object)
    static void MarkForRebuild(RectTransform* rect);
};
} // namespace TalvoEngine::UI
