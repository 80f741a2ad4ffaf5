#pragma once

// A small transform hierarchy held by the tests, answering the transform and rectangle
// transform internal calls the way the engine does for the values it stores: each
// wrapper has a slot of plain values, and every write is recorded in order, as is what
// managed code logs.

#include <string>
#include <vector>

#include "Managed/TalvoEngine/Debug.h"
#include "Managed/TalvoEngine/RectTransform.h"
#include "Managed/TalvoEngine/Tests/ManagedTestClasses.h"
#include "Managed/TalvoEngine/Tests/StubCalls.h"

namespace ManagedTests
{
struct StubTransformValues
{
    TalvoEngine::Vector3 position;
    TalvoEngine::Vector3 localPosition;
    TalvoEngine::Vector3 localScale{1.0f, 1.0f, 1.0f};
    TalvoEngine::Quaternion rotation{0.0f, 0.0f, 0.0f, 1.0f};
    TalvoEngine::Quaternion localRotation{0.0f, 0.0f, 0.0f, 1.0f};
    TalvoEngine::Vector2 anchorMin;
    TalvoEngine::Vector2 anchorMax;
    TalvoEngine::Vector2 anchoredPosition;
    TalvoEngine::Vector2 sizeDelta;
    TalvoEngine::Vector2 pivot;
    TalvoEngine::Rect rect;
    int parent = -1;           // slot index, -1 for a root
    std::vector<int> children; // slot indices
};

class StubTransforms
{
public:
    static constexpr int kSlots = 8;

    // Installs the stubs and empties the slots.
    static void Install();
    // A new bound wrapper of the class (Transform or RectTransform) in the next free slot.
    template <typename T>
    static T* Make(int32_t instanceID)
    {
        T* wrapper = BoundWrapper<T>(instanceID, 0x1000 + static_cast<uintptr_t>(s_Count) * 16);
        s_Wrappers[s_Count++] = wrapper;
        return wrapper;
    }
    static StubTransformValues& Of(TalvoEngine::Transform* wrapper);
    static void AddChild(TalvoEngine::Transform* parent, TalvoEngine::Transform* child);
    static void RemoveChildAt(TalvoEngine::Transform* parent, int index);
    // The writes in order: "name x y [z [w]]" (numbers as %g).
    static std::vector<std::string>& Writes();
    // The indices GetChild was asked for.
    static std::vector<int32_t>& ChildRequests();
    // What reached the engine's log: "type|message|context instance ID".
    static std::vector<std::string>& Log();

private:
    static int IndexOf(TalvoEngine::Transform* wrapper);

    // Static data, so the collector sees the wrappers.
    static inline TalvoEngine::Transform* s_Wrappers[kSlots] = {};
    static inline int s_Count = 0;
    static inline StubTransformValues s_Values[kSlots];
};
} // namespace ManagedTests
