/*
 * Turns pointer samples into burnt strokes and moves the tool and its smoke along with them. A
 * press anchors the point, a long enough move starts the stroke through BurnMarkManager, later
 * moves extend it, and a release stops the smoke. These steps hang together through strokeState,
 * smokeOn, lastPosition and lastTime, so samples must arrive in order. Tool mode and brush size
 * come in separately, from DrawingSettings events.
 */
#include "Game/LineBurnTool.h"

#include "Game/BurnMarkManager.h"
#include "Game/BurnTool.h"
#include "Game/WorkPieceInputController.h"
#include "Managed/TalvoEngine/Coroutine.h"
#include "Managed/TalvoEngine/Mathf.h"
#include "Platform/AotRuntime/AotCoroutine.h"

using TalvoEngine::Vector3;

AOT_DEFINE_CLASS(Game::StrokeEndedHandler, "", "StrokeEndedHandler") {}

AOT_DEFINE_CLASS(Game::LineBurnTool, "", "LineBurnTool")
{
    d.Flags(aot::kTypeAttrSealed);
    AOT_FIELD(smoke);
    AOT_FIELD(toolVisual);
    AOT_FIELD(tipReference);
    AOT_FIELD(toolExtra);
    AOT_FIELD(lastTime).Flags(aot::kFieldPrivate);
    AOT_FIELD(minStartDistance);
    AOT_FIELD(lastPosition).Flags(aot::kFieldPrivate);
    AOT_FIELD(strokeState).Flags(aot::kFieldPrivate);
    AOT_FIELD(smokeOn).Flags(aot::kFieldPrivate);
    AOT_FIELD(toolDepth);
    AOT_FIELD(burnWeight).Flags(aot::kFieldPrivate);
    AOT_FIELD(smoothedMotion).Flags(aot::kFieldPrivate);
    AOT_FIELD(strokeEnded).Flags(aot::kFieldPrivate);
    AOT_METHOD(Start).Flags(aot::kMethodPrivate);
    AOT_METHOD(OnToolModeChanged);
    AOT_METHOD(OnBrushSizeChanged);
    AOT_METHOD(HandlePointer);
    AOT_METHOD(add_strokeEnded);
    AOT_METHOD(remove_strokeEnded);
}

namespace Game
{
namespace
{
void NoStrokeEndedHandler()
{
}

aot::Enumerator Starting(LineBurnTool* tool)
{
    co_yield aot::New<TalvoEngine::WaitForSeconds>(0.5f);
    DrawingSettings* settings = DrawingSettings::get_Instance();
    // The current values are applied by hand, since the events hooked below report later changes
    // and not what was chosen during the wait.
    tool->OnToolModeChanged(settings->get_ToolMode());
    tool->OnBrushSizeChanged(settings->get_BrushSize());
    settings->add_ToolModeChanged(aot::BindDelegate<ToolModeHandler, &LineBurnTool::OnToolModeChanged>(tool));
    settings->add_BrushSizeChanged(aot::BindDelegate<FloatHandler, &LineBurnTool::OnBrushSizeChanged>(tool));
}

// Every tool starts with the same do-nothing handler, made once.
StrokeEndedHandler* s_NoStrokeEnded = nullptr;
} // namespace

LineBurnTool::LineBurnTool()
{
    minStartDistance = 10.0f;
    strokeState = 3;
    toolDepth = 700.0f;
    burnWeight = 1.0f;
    smoothedMotion = 1.0f;
    // The shared handler keeps strokeEnded from being null, so a release can invoke it with no
    // subscriber.
    if (s_NoStrokeEnded == nullptr)
        s_NoStrokeEnded = aot::BindStaticDelegate<StrokeEndedHandler, &NoStrokeEndedHandler>();
    strokeEnded = s_NoStrokeEnded;
}

System::Collections::IEnumerator* LineBurnTool::Start()
{
    return Starting(this);
}

void LineBurnTool::OnToolModeChanged(DrawingToolMode mode)
{
    Vector3 pan = WorkPiecePanOffset();
    if (mode == DrawingToolMode::TipLine)
    {
        float k = 1.0f / DrawingSettings::get_Instance()->get_Zoom();
        // Placed before it is shown, so the tool does not appear for a moment at an old spot.
        aot::Checked(toolVisual)->get_transform()->set_position(lastPosition * k - pan * k);
        toolVisual->SetActive(true);
        aot::Checked(toolExtra)->SetActive(true);
        return;
    }
    aot::Checked(toolVisual)->SetActive(false);
    aot::Checked(toolExtra)->SetActive(false);
}

void LineBurnTool::OnBrushSizeChanged(float size)
{
    // Maps the size range onto scales 1.0 to 1.6. With limits 8 and 16, size 12 gives (12 - 8) / 8
    // * 0.6 + 1 = 1.3. The two limits must differ, or this divides by zero.
    float s = (size - BrushSizeLimits::Min) / (BrushSizeLimits::Max - BrushSizeLimits::Min) * 0.6f + 1.0f;
    aot::Checked(toolVisual)->get_transform()->set_localScale(Vector3(s, s, 1.0f));
}

void LineBurnTool::HandlePointer(int32_t phase, Vector3 point)
{
    DrawingSettings* settings = DrawingSettings::get_Instance();
    float zoom = settings->get_Zoom();
    Vector3 pan(0.0f, 0.0f, 0.0f);
    if (zoom > 1.0f)
        pan = WorkPiecePanOffset();
    Vector3 tipOffset = aot::Checked(tipReference)->get_transform()->get_position() -
                        aot::Checked(toolVisual)->get_transform()->get_position();
    // Only the tool that shows burns at its tip; otherwise under the finger.
    if (settings->get_ToolMode() != DrawingToolMode::TipLine)
        tipOffset = Vector3(0.0f, 0.0f, 0.0f);

    // Over the UI nothing burns: every sample holds the tool where it is, as a press.
    if (aot::Checked(WorkPieceInputController::get_Instance())->pointerOverUi)
    {
        aot::Checked(smoke)->StopAll();
        // With smokeOn off, a release over the UI raises no strokeEnded. The forced press also
        // resets strokeState, so a drag that comes back off the UI starts a new stroke from the
        // last held point.
        smokeOn = false;
        phase = BurnTool::kPress;
    }

    if (phase == BurnTool::kPress)
    {
        lastPosition = point;
        strokeState = 0;
        lastTime = TalvoEngine::Time::get_realtimeSinceStartup();
        toolVisual->get_transform()->set_position(Vector3(lastPosition.x, lastPosition.y, toolDepth));
        aot::Checked(smoke)->get_transform()->set_position(lastPosition + tipOffset);
        return;
    }
    if (phase != BurnTool::kMove)
    {
        // smokeOn goes true on the first move after the stroke has begun, so a tap, or a drag too
        // short to start one, ends without the event.
        if (smokeOn)
            aot::Checked(strokeEnded)->Invoke();
        aot::Checked(smoke)->StopAll();
        smokeOn = false;
        return;
    }

    // lastTime stays as it is for a still pointer, so the pause counts in full towards the next
    // move and raises its weight.
    if (point.x == lastPosition.x && point.y == lastPosition.y && point.z == lastPosition.z)
        return;
    float k = 1.0f / zoom;
    Vector3 travel = point - lastPosition;
    float elapsed = TalvoEngine::Time::get_realtimeSinceStartup() - lastTime;
    // Averages the new motion with the old: a travel of (3, 4, 0) in 0.02 s gives 25 * 0.02 = 0.5,
    // and with 1.0 from before (0.5 + 1.0) * 0.5 = 0.75, a weight of 0.5625. A press does not
    // reset the average.
    smoothedMotion = (travel.get_sqrMagnitude() * elapsed + smoothedMotion) * 0.5f;
    burnWeight = smoothedMotion * smoothedMotion;

    BurnMarkManager* manager = BurnMarkManager::get_Instance();
    if (strokeState != 0)
    {
        if (!smokeOn)
        {
            aot::Checked(smoke)->Play();
            smokeOn = true;
        }
        toolVisual->get_transform()->set_position(Vector3(point.x, point.y, toolDepth));
        aot::Checked(smoke)->get_transform()->set_position(point + tipOffset);
        // Undoes pan and zoom to get the point on the work piece: along x, a point at 500 with pan
        // 100, tip offset 20 and zoom 2 lands at (500 - 100 + 20) / 2 = 210.
        manager->ContinueStroke(point * k - pan * k + tipOffset * k, burnWeight);
    }
    else
    {
        // Returning here leaves lastPosition at the press, so short moves add up: with a minimum
        // of 10, samples 4, 8 and 12 away start the stroke on the third.
        if (travel.get_magnitude() <= minStartDistance)
            return;
        // The stroke begins where the finger went down (or at a stroke end close by).
        Vector3 start = lastPosition * k - pan * k + tipOffset * k;
        start = manager->SnapToMarks(start);
        manager->StartStroke(start, burnWeight);
    }
    lastTime = TalvoEngine::Time::get_realtimeSinceStartup();
    lastPosition = point;
    strokeState = 1;
}
} // namespace Game
