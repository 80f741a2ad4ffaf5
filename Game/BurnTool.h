#pragma once

// The dot tool (tool mode 2): while a finger rests on the work piece it burns dots where
// the dab began, the first after half a dwell period and one more every dwell period.

#include "Game/DrawingSettings.h"
#include "Game/SmokeEmitter.h"

namespace Game
{
class BurnTool final : public TalvoEngine::MonoBehaviour
{
    AOT_CLASS(BurnTool, TalvoEngine::MonoBehaviour)
    BurnTool();

    void Start();
    void OnToolModeChanged(DrawingToolMode mode);
    // One pointer sample at a world point: 0 press, 1 move, 2 hold (adds the frame's
    // time), anything else release.
    void HandlePointer(int32_t phase, TalvoEngine::Vector3 point);

    // Pointer phases the input controller passes to both tools.
    static constexpr int32_t kPress = 0;
    static constexpr int32_t kMove = 1;
    static constexpr int32_t kHold = 2;
    static constexpr int32_t kRelease = 3;

    SmokeEmitter* smoke;
    TalvoEngine::GameObject* toolVisual;
    TalvoEngine::GameObject* tipReference;
    float jumpDistance;
    float dwellTime;
    // The anchor of the dab: where it was pressed, jumped to or burnt its first dot.
    TalvoEngine::Vector3 lastPosition;
    float dwellTimer;
    // 0: the next dot starts a new mark.
    int32_t spawnState;
    bool smokeOn;
    float toolDepth;
};

// The pan offset of the zoomed work piece as the tools take it: the work-piece view's
// surface image position, flat.
TalvoEngine::Vector3 WorkPiecePanOffset();
} // namespace Game
