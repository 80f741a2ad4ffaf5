/*
 * Supplies the runtime metadata of the test component and script classes and gathers them into one
 * image. Each AOT_DEFINE_CLASS body adds attributes or field details through d, and an empty body
 * adds none. RegisterTestImage then hands the StaticClass accessors to the runtime, which the test
 * environment does before it initialises the runtime.
 */
#include "Managed/TalvoEngine/Tests/ManagedTestClasses.h"

using namespace ManagedTests;
using TalvoEngine::RequiredComponentAttribute;

AOT_DEFINE_CLASS(Rigid, "ManagedTests", "Rigid") {}
AOT_DEFINE_CLASS(Glow, "ManagedTests", "Glow") {}

AOT_DEFINE_CLASS(OneRequirement, "ManagedTests", "OneRequirement")
{
    d.Attribute<RequiredComponentAttribute>(&RequiredComponentAttribute::Of<Rigid>);
}
AOT_DEFINE_CLASS(TwoRequirements, "ManagedTests", "TwoRequirements")
{
    d.Attribute<RequiredComponentAttribute>(&RequiredComponentAttribute::Of<Rigid>);
    // One attribute can name several components. With the line above, this class has two
    // attributes naming three classes: Rigid, Glow and Transform.
    d.Attribute<RequiredComponentAttribute>(&RequiredComponentAttribute::Of<Glow, TalvoEngine::Transform>);
}
AOT_DEFINE_CLASS(DerivedRequirement, "ManagedTests", "DerivedRequirement")
{
    // The base class OneRequirement already names Rigid, so this chain holds one requirement on
    // each of two levels.
    d.Attribute<RequiredComponentAttribute>(&RequiredComponentAttribute::Of<Glow>);
}

AOT_DEFINE_CLASS(DisallowBase, "ManagedTests", "DisallowBase")
{
    d.Attribute<TalvoEngine::DisallowMultipleInclusionAttribute>();
}
AOT_DEFINE_CLASS(DisallowMiddle, "ManagedTests", "DisallowMiddle")
{
    d.Attribute<TalvoEngine::DisallowMultipleInclusionAttribute>();
}
// Carries no marker itself. Walking up from here meets the one on DisallowMiddle before the one on
// DisallowBase.
AOT_DEFINE_CLASS(DisallowLeaf, "ManagedTests", "DisallowLeaf") {}
AOT_DEFINE_CLASS(EditorTool, "ManagedTests", "EditorTool")
{
    d.Attribute<TalvoEngine::EditorScriptAttribute>();
}
AOT_DEFINE_CLASS(EditorToolChild, "ManagedTests", "EditorToolChild") {}
AOT_DEFINE_CLASS(Plain, "ManagedTests", "Plain") {}
AOT_DEFINE_CLASS(Settings, "ManagedTests", "Settings") {}

AOT_DEFINE_CLASS(Renamed, "ManagedTests", "Renamed")
{
    // The metadata marks the field private although the C++ member is public, and it records
    // m_Velocity as the earlier serialized name.
    AOT_FIELD(m_Speed)
        .Flags(aot::kFieldPrivate)
        .Attribute<TalvoEngine::SerializeField>()
        .Attribute<TalvoEngine::Serialization::FormerlySerializedAsAttribute>(&TalvoEngine::Serialization::FormerlySerializedAsAttribute::Named<"m_Velocity">);
}

namespace ManagedTests
{
void RegisterTestImage()
{
    // A new test class needs an entry here as well as its definition above, or the image will not
    // list it.
    aot::RegisterImage("ManagedTests.dll", {&Rigid::StaticClass, &Glow::StaticClass, &OneRequirement::StaticClass, &TwoRequirements::StaticClass,
                                            &DerivedRequirement::StaticClass, &DisallowBase::StaticClass, &DisallowMiddle::StaticClass,
                                            &DisallowLeaf::StaticClass, &EditorTool::StaticClass, &EditorToolChild::StaticClass, &Plain::StaticClass,
                                            &Settings::StaticClass, &Renamed::StaticClass});
}
} // namespace ManagedTests
