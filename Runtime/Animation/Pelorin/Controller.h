#pragma once

// An animator controller as the runtime keeps it: one read-only ControllerConstant shared
// by every user, and per user (one controller playable) its ControllerMemory (state of
// every state machine, layer weights, parameter values), ControllerInput and
// ControllerWorkspace. Constants that arrive as bytes are checked whole by
// CheckControllerConstantBlob before anything follows their offsets.

#include <cstddef>
#include <cstdint>

#include "Runtime/Animation/Pelorin/HumanPose.h"
#include "Runtime/Animation/Pelorin/StateMachine.h"
#include "Runtime/Animation/Pelorin/ValueArray.h"

namespace pelorin
{
namespace memory
{
class Allocator;
}

enum LayerBlendingMode : int32_t
{
    kLayerOverride = 0,
    kLayerAdditive = 1,
};

struct LayerConstant
{
    uint32_t stateMachineIndex = 0;
    uint32_t motionSetIndex = 0; // 0 for the layer that owns the state machine
    human::HumanPoseMask bodyMask;
    uint32_t layerID = 0; // the layer's name hash
    int32_t blendingMode = kLayerOverride;
    float defaultWeight = 0.0f;
    bool ikPass = false;
    bool timingFlag = false;
};

struct ControllerConstant
{
    uint32_t m_LayerCount = 0;
    OffsetPtr<OffsetPtr<LayerConstant>> m_LayerArray;
    uint32_t m_StateMachineCount = 0;
    OffsetPtr<OffsetPtr<StateMachineConstant>> m_StateMachines;
    OffsetPtr<ValueArrayConstant> m_Values;
    OffsetPtr<ValueArray> m_ValueDefaults;
};

// m_FirstEval values.
enum ControllerFirstEval : int32_t
{
    kControllerNeverEvaluated = 0,
    kControllerFirstEvaluation = 1,
    kControllerEvaluatedBefore = 2,
};

struct ControllerMemory
{
    uint32_t m_StateMachineCount = 0;
    OffsetPtr<OffsetPtr<StateMachineMemory>> m_StateMachineMemory;
    uint32_t m_LayerCount = 0;
    OffsetPtr<float> m_LayerWeights;
    OffsetPtr<ValueArray> m_Values;
    int32_t m_FirstEval = kControllerNeverEvaluated;
    bool m_InPlayback = false;
};

struct ControllerInput
{
    float speedFactor = 1.0f;
    uint64_t reserved[2] = {0, 0};
    GotoStateRequest* gotoRequests = nullptr; // one per layer
    uint32_t layerCount = 0;
};

struct ControllerWorkspace
{
    StateMachineWorkspace** stateMachineWorkspaces = nullptr;
    StateMachineOutput** stateMachineOutputs = nullptr;
    uint8_t* consumedTriggers = nullptr; // one per bool or trigger parameter; null for none
    uint32_t stateMachineCount = 0;
    int32_t* blendTreeScratch = nullptr;
    bool stateMachineFlag = false;
    uint32_t consumedTriggerCount = 0;
    uint32_t blendTreeScratchCount = 0;
};

const LayerConstant* GetLayerConstant(const ControllerConstant& constant, uint32_t layer);
const StateMachineConstant* GetStateMachineConstant(const ControllerConstant& constant, uint32_t stateMachine);
StateMachineMemory* GetStateMachineMemory(const ControllerMemory& memory, uint32_t stateMachine);

// Null when the allocator runs out (nothing stays allocated then).
ControllerMemory* CreateControllerMemory(const ControllerConstant& constant, memory::Allocator& allocator);
void DestroyControllerMemory(ControllerMemory* memory, memory::Allocator& allocator);
ControllerInput* CreateControllerInput(const ControllerConstant& constant, memory::Allocator& allocator);
void DestroyControllerInput(ControllerInput* input, memory::Allocator& allocator);
ControllerWorkspace* CreateControllerWorkspace(const ControllerConstant& constant, memory::Allocator& allocator);
void DestroyControllerWorkspace(ControllerWorkspace* workspace, memory::Allocator& allocator);
// A constant built at run time: its layer and state-machine arrays and the record.
void DestroyControllerConstant(ControllerConstant* constant, memory::Allocator& allocator);

// Checks a controller constant blob that starts at `block` and must lie wholly within
// `size` bytes: every offset, count and index that the runtime follows (layers, state
// machines, states, transitions, conditions, entry and exit nodes, blend trees, the
// parameter constant and defaults), alignment included. Answers the constant when it can
// be used, null otherwise.
const ControllerConstant* CheckControllerConstantBlob(const void* block, size_t size);
} // namespace pelorin
