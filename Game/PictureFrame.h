#pragma once

// The frame the picked picture is fitted in. The work-piece view sizes the picture in units
// of a frame as wide as the screen at the reference width (1536 across, the screen's aspect
// down), while the work canvas is laid out by the screen's height: this component, on the
// picture's parent inside the work piece, scales itself so that the reference width spans
// the work piece's width on every screen and after every turn. The picture then fits the
// screen with its aspect kept, and zooms and pans with the wood as a child of the piece.

#include "Managed/TalvoEngine/RectTransform.h"

namespace Game
{
class PictureFrame final : public TalvoEngine::MonoBehaviour
{
    AOT_CLASS(PictureFrame, TalvoEngine::MonoBehaviour)
    PictureFrame() {}

    // Every frame before the canvases are drawn: a turn changes the piece's width.
    void LateUpdate();
};
} // namespace Game
