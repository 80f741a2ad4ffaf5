#pragma once

// Script and engine-like classes the managed engine's tests use ("ManagedTests.dll").

#include "Managed/TalvoEngine/Attributes.h"
#include "Managed/TalvoEngine/GameObject.h"

namespace ManagedTests
{
// Component classes to search for.
class Rigid final : public TalvoEngine::Component
{
    AOT_CLASS(Rigid, TalvoEngine::Component)
    Rigid() {}
};
class Glow final : public TalvoEngine::Behaviour
{
    AOT_CLASS(Glow, TalvoEngine::Behaviour)
    Glow() {}
};

// Component requirements: one attribute right below MonoBehaviour, two attributes, and
// one on a derived class.
class OneRequirement : public TalvoEngine::MonoBehaviour
{
    AOT_CLASS(OneRequirement, TalvoEngine::MonoBehaviour)
    OneRequirement() {}
};
class TwoRequirements final : public TalvoEngine::MonoBehaviour
{
    AOT_CLASS(TwoRequirements, TalvoEngine::MonoBehaviour)
    TwoRequirements() {}
};
class DerivedRequirement final : public OneRequirement
{
    AOT_CLASS(DerivedRequirement, OneRequirement)
    DerivedRequirement() {}
};

// Multiple-inclusion and editor markers along a chain.
class DisallowBase : public TalvoEngine::MonoBehaviour
{
    AOT_CLASS(DisallowBase, TalvoEngine::MonoBehaviour)
    DisallowBase() {}
};
class DisallowMiddle : public DisallowBase
{
    AOT_CLASS(DisallowMiddle, DisallowBase)
    DisallowMiddle() {}
};
class DisallowLeaf final : public DisallowMiddle
{
    AOT_CLASS(DisallowLeaf, DisallowMiddle)
    DisallowLeaf() {}
};
class EditorTool : public TalvoEngine::MonoBehaviour
{
    AOT_CLASS(EditorTool, TalvoEngine::MonoBehaviour)
    EditorTool() {}
};
class EditorToolChild final : public EditorTool
{
    AOT_CLASS(EditorToolChild, EditorTool)
    EditorToolChild() {}
};
class Plain final : public TalvoEngine::MonoBehaviour
{
    AOT_CLASS(Plain, TalvoEngine::MonoBehaviour)
    Plain() {}
};

class Settings final : public TalvoEngine::ScriptableObject
{
    AOT_CLASS(Settings, TalvoEngine::ScriptableObject)
    Settings() {}
};

// A serialized field that had another name.
class Renamed final : public TalvoEngine::MonoBehaviour
{
    AOT_CLASS(Renamed, TalvoEngine::MonoBehaviour)
    Renamed() {}
    int32_t m_Speed;
};

void RegisterTestImage();

// A live wrapper as the engine binds one: the instance ID and a native pointer.
template <typename T>
T* BoundWrapper(int32_t instanceID, uintptr_t native = 0x1000)
{
    auto* wrapper = static_cast<T*>(aot::ObjectNew(T::StaticClass()));
    wrapper->m_InstanceID = instanceID;
    wrapper->m_CachedPtr = reinterpret_cast<void*>(native);
    return wrapper;
}
} // namespace ManagedTests
