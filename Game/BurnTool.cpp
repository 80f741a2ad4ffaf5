/*
 * Turns pointer samples into burnt dots and moves the tool picture and its smoke along with the
 * pointer. A press or a jump sets an anchor, holding fills a timer, and a full timer burns through
 * BurnMarkManager: AddDot for the first dot of a dab, AddDotPoint for those after it. The anchor,
 * timer and spawnState carry the dab from one HandlePointer call to the next, so a press must come
 * first.
 */
#include "Game/BurnTool.h"

#include "Game/BurnMarkManager.h"
#include "Game/WorkPieceView.h"
#include "Managed/TalvoEngine/Mathf.h"

using TalvoEngine::Vector3;

AOT_DEFINE_CLASS(Game::BurnTool, "", "BurnTool")
{
    d.Flags(aot::kTypeAttrSealed);
    AOT_FIELD(smoke);
    AOT_FIELD(toolVisual);
    AOT_FIELD(tipReference);
    AOT_FIELD(jumpDistance);
    AOT_FIELD(dwellTime);
    AOT_FIELD(lastPosition).Flags(aot::kFieldPrivate);
    AOT_FIELD(dwellTimer).Flags(aot::kFieldPrivate);
    AOT_FIELD(spawnState).Flags(aot::kFieldPrivate);
    AOT_FIELD(smokeOn).Flags(aot::kFieldPrivate);
    AOT_FIELD(toolDepth);
    AOT_METHOD(Start).Flags(aot::kMethodPrivate);
    AOT_METHOD(OnToolModeChanged);
    AOT_METHOD(HandlePointer);
}

namespace Game
{
Vector3 WorkPiecePanOffset()
{
    WorkPieceView* view = WorkPieceView::get_Instance();
    Vector3 at = aot::Checked(aot::Checked(view)->surfaceImage)->get_transform()->get_position();
    return Vector3(at.x, at.y, 0.0f);
}

BurnTool::BurnTool()
{
    jumpDistance = 1.0f;
    dwellTime = 0.1f;
    spawnState = 3;
    toolDepth = 700.0f;
}

void BurnTool::Start()
{
    DrawingSettings* settings = DrawingSettings::get_Instance();
    // The event reports later changes, so the mode already in force is applied by hand.
    OnToolModeChanged(settings->get_ToolMode());
    settings->add_ToolModeChanged(aot::BindDelegate<ToolModeHandler, &BurnTool::OnToolModeChanged>(this));
}

void BurnTool::OnToolModeChanged(DrawingToolMode mode)
{
    if (mode == DrawingToolMode::Dots)
    {
        aot::Checked(toolVisual)->get_transform()->set_position(lastPosition);
        toolVisual->SetActive(true);
        return;
    }
    aot::Checked(toolVisual)->SetActive(false);
}

void BurnTool::HandlePointer(int32_t phase, Vector3 point)
{
    float zoom = DrawingSettings::get_Instance()->get_Zoom();
    Vector3 pan(0.0f, 0.0f, 0.0f);
    if (zoom > 1.0f)
        pan = WorkPiecePanOffset();
    // Both positions are read before the tool moves, so the offset belongs to a single pose.
    Vector3 tipOffset = aot::Checked(tipReference)->get_transform()->get_position() -
                        aot::Checked(toolVisual)->get_transform()->get_position();
    toolVisual->get_transform()->set_position(Vector3(point.x, point.y, toolDepth));
    aot::Checked(smoke)->get_transform()->set_position(point + tipOffset);

    switch (phase)
    {
    case kPress:
        lastPosition = point;
        spawnState = 0;
        dwellTimer = dwellTime * 0.5f;
        smokeOn = false;
        return;
    case kHold:
        dwellTimer = dwellTimer + TalvoEngine::Time::get_deltaTime();
        break;
    case kMove:
        // A move adds no time; it matters through the jump test below.
        break;
    default:
        smoke->StopAll();
        smokeOn = false;
        return;
    }

    // A pointer that wandered off the dab starts a new one where it is now.
    if (Vector3::Distance(lastPosition, point) > jumpDistance)
    {
        spawnState = 0;
        lastPosition = point;
        dwellTimer = dwellTime * 0.5f;
        smoke->StopAll();
        smokeOn = false;
    }

    float k = 1.0f / zoom;
    // This undoes pan and zoom: with zoom 2, anchor x 100, pan x 20 and tip offset x 4, the burn
    // lands at 50 - 10 + 2 = 42. It uses the anchor, not the current pointer position.
    Vector3 burnPoint = lastPosition * k - pan * k + tipOffset * k;
    if (dwellTimer < dwellTime)
        return;

    BurnMarkManager* manager = BurnMarkManager::get_Instance();
    if (spawnState != 0)
    {
        manager->AddDotPoint(burnPoint, 3.11f);
        // Time beyond the dwell period is dropped, not carried over to the next dot.
        dwellTimer = 0.0f;
        spawnState = 2;
        return;
    }

    // The first dot of a dab: next to the previous dot it burns at least as dark, smaller.
    lastPosition = point;
    BurnMarkRecord* carried = nullptr;
    // The previous mark is recorded before AddDot runs, because GetLastMark is asked again
    // afterwards to reach the new dot.
    BurnMark* previous = manager->GetLastMark();
    if (TalvoEngine::Object::op_Implicit(previous))
        carried = previous->ToRecord();
    if (carried != nullptr)
    {
        MarkPoint* first = aot::Checked(carried->points)->get_Item(0);
        float distance = Vector3::Distance(aot::Checked(first)->ToVector(), burnPoint);
        float& size = (*aot::Checked(carried->sizes))[0];
        if (carried->kind == BurnMarkRecord::kDot && distance < size * DotMark::dotReach)
        {
            carried->points->set_Item(0, aot::New<MarkPoint>(lastPosition.x, lastPosition.y, lastPosition.z));
            // size refers into the record, so this changes what FromRecord will apply. A size of
            // 0.4 reaches 10 units with a dotReach of 25 and shrinks to 0.28; 0.1 stays at 0.1.
            size = TalvoEngine::Mathf::Clamp(size * 0.7f, 0.1f, 1.0f);
        }
        else
        {
            carried = nullptr;
        }
    }
    manager->AddDot(burnPoint, 1.11f);
    dwellTimer = 0.0f;
    spawnState = 2;
    if (carried != nullptr)
        aot::Checked(manager->GetLastMark())->FromRecord(carried);
    // Later dots return earlier, so smoke starts once a dab, with its first dot.
    if (!smokeOn)
    {
        smoke->Play();
        smokeOn = true;
    }
}
} // namespace Game
