#include "Managed/TalvoEngine.UI/LayoutRebuildEntry.h"

namespace TalvoEngine::UI
{
// Layout roots come with the layout groups; until then no rectangle has one to rebuild.
void LayoutRebuildEntry::MarkForRebuild(RectTransform*) {}

AOT_DEFINE_CLASS(LayoutRebuildEntry, "TalvoEngine.UI", "LayoutRebuildEntry")
{
    AOT_METHOD(MarkForRebuild);
}
} // namespace TalvoEngine::UI
