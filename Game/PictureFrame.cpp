#include "Game/PictureFrame.h"

#include "Game/WorkPieceView.h"
#include "Managed/TalvoEngine/Geometry.h"

AOT_DEFINE_CLASS(Game::PictureFrame, "", "PictureFrame")
{
    d.Flags(aot::kTypeAttrSealed);
    AOT_METHOD(LateUpdate).Flags(aot::kMethodPrivate);
}

namespace Game
{
void PictureFrame::LateUpdate()
{
    TalvoEngine::Transform* frame = get_transform();
    auto* piece = aot::As<TalvoEngine::RectTransform*>(frame->get_parent());
    if (piece == nullptr)
        return;
    // The piece's own rect, not its zoomed size: the zoom scales the frame with the piece.
    const float scale = piece->get_rect().get_width() / static_cast<float>(WorkPieceView::kReferenceWidth);
    if (!(scale > 0.0f))
        return;
    if (frame->get_localScale().x != scale)
        frame->set_localScale(TalvoEngine::Vector3(scale, scale, 1.0f));
}
} // namespace Game
