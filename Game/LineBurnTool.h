#pragma once

// The line tool (tool modes 0 and 1): burns strokes along the pointer's path once it has
// travelled far enough from the press, each stretch as dark as the pointer's smoothed
// motion makes it.

#include "Game/DrawingSettings.h"
#include "Game/SmokeEmitter.h"

namespace Game
{
class StrokeEndedHandler final : public aot::DelegateOf<void()>
{
    AOT_CLASS(StrokeEndedHandler, aot::DelegateOf<void()>)
    StrokeEndedHandler() {}
};

class LineBurnTool final : public TalvoEngine::MonoBehaviour
{
    AOT_CLASS(LineBurnTool, TalvoEngine::MonoBehaviour)
    LineBurnTool();

    // Waits half a second for the scene to settle, then follows the tool mode and size.
    System::Collections::IEnumerator* Start();
    void OnToolModeChanged(DrawingToolMode mode);
    void OnBrushSizeChanged(float size);
    // One pointer sample at a world point: 0 press, 1 move, anything else release.
    void HandlePointer(int32_t phase, TalvoEngine::Vector3 point);

    void add_strokeEnded(StrokeEndedHandler* handler) { strokeEnded = aot::CombineDelegates(strokeEnded, handler); }
    void remove_strokeEnded(StrokeEndedHandler* handler) { strokeEnded = aot::RemoveDelegate(strokeEnded, handler); }

    SmokeEmitter* smoke;
    TalvoEngine::GameObject* toolVisual;
    TalvoEngine::GameObject* tipReference;
    TalvoEngine::GameObject* toolExtra;
    float lastTime;
    float minStartDistance;
    TalvoEngine::Vector3 lastPosition;
    // 0 after a press; anything else once the stroke runs.
    int32_t strokeState;
    bool smokeOn;
    float toolDepth;
    float burnWeight;
    float smoothedMotion;
    StrokeEndedHandler* strokeEnded;
};
} // namespace Game
