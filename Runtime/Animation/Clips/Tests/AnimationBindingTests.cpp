// Curve bindings: name hashes, the registry of custom bindings, field tables built from
// layouts, the game-object active state, and the value functions.
#include "Runtime/Animation/Clips/Tests/ClipsTestSupport.h"

#include <cstring>

#include "Runtime/Core/Startup/Checksums.h"

using namespace clips_test;

TALVO_IMPLEMENT_OBJECT_SERIALIZE(clips_test::BindingProbe)
TALVO_IMPLEMENT_OBJECT_SERIALIZE(clips_test::DerivedBindingProbe)

namespace
{
// Hashes the whole string in one pass, without its terminator, so that the piecewise path hashing
// and the stored binding hashes have a reference to be compared with.
uint32_t Crc(const char* text)
{
    return CRC32End(UpdateCRC32(CRC32Begin(), text, std::strlen(text)));
}

// Accepts one attribute and answers a fixed value class.
class FakeBinding : public IAnimationBinding
{
public:
    // Keeps the pointer and does not copy the text, so the string must outlive the binding. The
    // tests pass literals.
    explicit FakeBinding(const char* accepted) : m_Accepted(accepted) {}
    bool GenerateBinding(const char* attribute, bool, GenericBinding& binding) const override
    {
        // A refusal returns before the record is touched, which leaves it clean for the next
        // registered binding to fill.
        if (std::strcmp(attribute, m_Accepted) != 0)
            return false;
        // The 7 can be followed through the bind: BindValue doubles it to 14 and GetFloatValue
        // answers 14.0f, so a test that reads 14 knows that both steps ran on this record.
        binding.attribute = 7;
        return true;
    }
    int32_t BindValue(Object&, const GenericBinding& binding, BoundCurve& bound) const override
    {
        bound.attribute = binding.attribute * 2;
        // The attribute is written before the answer is given, so a refusal is told by the -1 and
        // not by an unchanged BoundCurve.
        return refuseBind ? -1 : kBoundValueFloat;
    }
    float GetFloatValue(const BoundCurve& bound) const override { return static_cast<float>(bound.attribute); }
    void SetFloatValue(const BoundCurve&, float value) const override { lastSet = value; }

    bool refuseBind = false;
    // Mutable because the interface declares SetFloatValue const, while the test has to see which
    // value arrived.
    mutable float lastSet = 0.0f;

private:
    const char* m_Accepted;
};
} // namespace

TEST(AnimationNameHash, PathsJoinWithSlashAndTheRootHashesToZero)
{
    // The register is carried from segment to segment and finished once. The separator goes
    // between segments and not before the first, so "Arm" then "Hand" must equal the hash of
    // "Arm/Hand" and not of "/Arm/Hand".
    uint32_t reg = CRC32Begin();
    reg = AppendPathCRC32(reg, "Arm");
    reg = AppendPathCRC32(reg, "Hand");
    EXPECT_EQ(FinishPathCRC32(reg), Crc("Arm/Hand"));
    // Finishing with no segment appended must agree with hashing the empty name. Both give 0, so a
    // path of 0 means the root itself.
    EXPECT_EQ(FinishPathCRC32(CRC32Begin()), 0u);
    EXPECT_EQ(ComputeAnimationNameHash(""), 0u);
    EXPECT_EQ(FinishPathCRC32(AppendPathCRC32(AppendPathCRC32(CRC32Begin(), "m_Color", '.'), "r", '.')),
              Crc("m_Color.r"));
}

TEST(AnimatableFieldKind, TypesAndFlagsDecide)
{
    struct Case
    {
        const char* type;
        uint32_t flags;
        int32_t kind;
    };
    // "UInt8" counts as a bool when kMetaCheckBox is set and is a plain number otherwise.
    // kMetaBit23 overrules the type: it turns down "float", and "bool" too, even with the check
    // box flag beside it.
    const Case cases[] = {
        {"float", 0, kBoundFloatField},     {"bool", 0, kBoundBoolField},  {"UInt8", kMetaCheckBox, kBoundBoolField},
        {"UInt8", 0, kBoundUnbound},        {"int", 0, kBoundUnbound},     {"float", kMetaBit23, kBoundUnbound},
        {"bool", kMetaBit23 | kMetaCheckBox, kBoundUnbound},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetAnimatableFieldKind(c.type, c.flags), c.kind) << c.type << " " << c.flags;
}

TEST_F(ClipsTest, GameObjectActiveBindsBelowTheRootOnly)
{
    AnimationBindingCache& cache = *GetAnimationBindingCache();
    GameObject* root = Make("root");
    GameObject* child = Make("child", root);

    GenericBinding onRoot;
    CreateGenericBinding(cache, "", 1, 0, "m_IsActive", false, onRoot);
    BoundProperty bound;
    EXPECT_EQ(BindGenericBinding(cache, onRoot, *Tr(root), bound), -1);
    EXPECT_EQ(bound.kind, kBoundUnbound);

    GenericBinding onChild;
    CreateGenericBinding(cache, "child", 1, 0, "m_IsActive", false, onChild);
    EXPECT_EQ(onChild.path, Crc("child"));
    // The second argument pair is the binding and the transform its path leads to. The same
    // attribute and class that were refused with the empty path on the root are accepted here.
    ASSERT_EQ(BindGenericBinding(cache, onChild, *Tr(child), bound), kBoundValueBool);
    EXPECT_EQ(bound.kind, kBoundGameObjectActive);
    EXPECT_EQ(bound.object, child);

    // The object has not been switched off yet, so the active state reads as exactly 1.
    EXPECT_EQ(GetBoundFloat(bound), 1.0f);
    SetBoundFloat(bound, 0.0005f); // not beyond the dead zone: off
    EXPECT_FALSE(child->IsSelfActive());
    // The size of the value decides and not its sign: -0.002 lies outside the dead zone and
    // switches the child on again, where 0.0005 switched it off.
    SetBoundFloat(bound, -0.002f);
    EXPECT_TRUE(child->IsSelfActive());
}

TEST_F(ClipsTest, ComponentFieldsBindThroughTheClassLayout)
{
    AnimationBindingCache& cache = *GetAnimationBindingCache();
    GameObject* go = Make("probe");
    BindingProbe* probe = Add<BindingProbe>(go);
    BindingProbe* second = Add<BindingProbe>(Make("other"));

    struct Case
    {
        const char* attribute;
        bool isReference;
        int32_t result;
        int32_t kind;
        void* target;
    };
    // Each row names the expected result, kind and address together. For a field that cannot be
    // animated the bind must give -1 and leave neither a kind nor a target behind, whatever the
    // reason for the refusal.
    const Case cases[] = {
        {"m_Speed", false, kBoundValueFloat, kBoundFloatField, &probe->m_Speed},
        {"m_Flag", false, kBoundValueBool, kBoundBoolField, &probe->m_Flag},
        {"m_Check", false, kBoundValueBool, kBoundBoolField, &probe->m_Check},
        {"m_Plain", false, -1, kBoundUnbound, nullptr},
        {"m_Locked", false, -1, kBoundUnbound, nullptr},
        {"m_Count", false, -1, kBoundUnbound, nullptr},
        {"m_Missing", false, -1, kBoundUnbound, nullptr},
        // A reference curve on a number field clears the record.
        {"m_Speed", true, -1, kBoundUnbound, nullptr},
    };
    for (const Case& c : cases)
    {
        GenericBinding binding;
        CreateGenericBinding(cache, "", BindingProbe::kClassID, 0, c.attribute, c.isReference, binding);
        // A fresh record for each row, so that a target found for an earlier attribute cannot show
        // up in a later one.
        BoundProperty bound;
        EXPECT_EQ(BindGenericBinding(cache, binding, *Tr(go), bound), c.result) << c.attribute;
        EXPECT_EQ(bound.kind, c.kind) << c.attribute;
        EXPECT_EQ(bound.target, c.target) << c.attribute;
    }

    // The second probe binds through the same table, to its own memory.
    GenericBinding speed;
    CreateGenericBinding(cache, "", BindingProbe::kClassID, 0, "m_Speed", false, speed);
    BoundProperty bound;
    ASSERT_EQ(BindGenericBinding(cache, speed, *Tr(second->GetGameObjectPtr()), bound), kBoundValueFloat);
    EXPECT_EQ(bound.target, &second->m_Speed);
    // Both probes get an equal table although their targets differ, so the address has to be
    // worked out from the component at bind time and cannot be part of the table.
    EXPECT_EQ(cache.GetClassTable(BindingProbe::kClassID, *probe),
              cache.GetClassTable(BindingProbe::kClassID, *second));
}

TEST_F(ClipsTest, WritingBoundValuesReportsChanges)
{
    AnimationBindingCache& cache = *GetAnimationBindingCache();
    GameObject* go = Make("probe");
    BindingProbe* probe = Add<BindingProbe>(go);
    GenericBinding flag;
    CreateGenericBinding(cache, "", BindingProbe::kClassID, 0, "m_Flag", false, flag);
    BoundProperty bound;
    ASSERT_EQ(BindGenericBinding(cache, flag, *Tr(go), bound), kBoundValueBool);

    struct Case
    {
        float value;
        bool stored;
        bool changed;
    };
    // The rows are one sequence on the same flag, so their order matters. 0.001 is still inside
    // the dead zone and the flag stays false; 0.0011 turns it on; -0.002 also means on, so nothing
    // changes; 0 turns it off, which is a change again.
    const Case cases[] = {{0.001f, false, false}, {0.0011f, true, true}, {-0.002f, true, false}, {0.0f, false, true}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(SetBoundFloat(bound, c.value), c.changed) << c.value;
        EXPECT_EQ(probe->m_Flag, c.stored) << c.value;
        // A bool reads back as exactly 1 or 0 and not as the value written: after 0.0011 the curve
        // reads 1.
        EXPECT_EQ(GetBoundFloat(bound), c.stored ? 1.0f : 0.0f);
    }

    GenericBinding speed;
    CreateGenericBinding(cache, "", BindingProbe::kClassID, 0, "m_Speed", false, speed);
    ASSERT_EQ(BindGenericBinding(cache, speed, *Tr(go), bound), kBoundValueFloat);
    // This expects the probe to start with m_Speed at 1.5. If that default is changed, the write
    // becomes a real change and the check fails.
    EXPECT_FALSE(SetBoundFloat(bound, 1.5f));
    EXPECT_TRUE(SetBoundFloat(bound, 2.5f));
    EXPECT_EQ(probe->m_Speed, 2.5f);
}

TEST_F(ClipsTest, RegisteredBindingsServeDerivedClassesInRegistrationOrder)
{
    AnimationBindingCache& cache = *GetAnimationBindingCache();
    FakeBinding refusing("m_Other");
    FakeBinding accepting("m_Glow");
    // Registered on the base class (Component) and found for the derived probe.
    RegisterAnimationBinding(cache, Component::kClassID, 21, &refusing);
    // The cache holds registered bindings by address, as the later check on bound.binding shows,
    // so these objects must live as long as anything binds through them.
    RegisterAnimationBinding(cache, Component::kClassID, 22, &accepting);

    GenericBinding binding;
    CreateGenericBinding(cache, "", BindingProbe::kClassID, 0, "m_Glow", false, binding);
    // The first one registered, type 21, is asked for "m_Glow" and declines, so the search has to
    // go on to 22. The record then carries the attribute that the accepting binding chose and not
    // a name hash.
    EXPECT_EQ(binding.customType, 22);
    EXPECT_EQ(binding.attribute, 7);

    GameObject* go = Make("probe");
    Add<BindingProbe>(go);
    BoundProperty bound;
    ASSERT_EQ(BindGenericBinding(cache, binding, *Tr(go), bound), kBoundValueFloat);
    EXPECT_EQ(bound.kind, 22);
    EXPECT_EQ(bound.binding, &accepting);
    EXPECT_EQ(GetBoundFloat(bound), 14.0f);
    // For this custom binding the setter returns false although lastSet moves from 0 to 3, so
    // false does not mean that the value failed to arrive.
    EXPECT_FALSE(SetBoundFloat(bound, 3.0f));
    EXPECT_EQ(accepting.lastSet, 3.0f);

    // A refused bind leaves the caller's record as it was.
    accepting.refuseBind = true;
    BoundProperty untouched;
    untouched.kind = 99;
    EXPECT_EQ(BindGenericBinding(cache, binding, *Tr(go), untouched), -1);
    EXPECT_EQ(untouched.kind, 99);

    // Nothing accepts: a built-in binding on the attribute hash.
    CreateGenericBinding(cache, "", BindingProbe::kClassID, 0, "m_Speed", false, binding);
    EXPECT_EQ(binding.customType, 0);
    // The attribute field is signed while the hash is unsigned. A hash with its top bit set is
    // stored as a negative number, hence the cast before comparing.
    EXPECT_EQ(static_cast<uint32_t>(binding.attribute), Crc("m_Speed"));

    // Types past the slots are refused, not written past the table.
    LogCapture log;
    // Slots run from 0 to kCustomBindingSlots - 1, so this type is the first one outside. The
    // registry must stay at the two earlier entries and one message must be logged.
    RegisterAnimationBinding(cache, Component::kClassID, kCustomBindingSlots, &accepting);
    EXPECT_EQ(cache.GetRegistry().size(), 2u);
    EXPECT_EQ(log.messages().size(), 1u);
}

TEST_F(ClipsTest, AnimatorCurvesUseTheHumanCurveLookup)
{
    AnimationBindingCache& cache = *GetAnimationBindingCache();
    SetHumanCurveIndexFunction([](uint32_t hash) { return hash == ComputeAnimationNameHash("RootT.x") ? 0 : -1; });
    GenericBinding human;
    CreateGenericBinding(cache, "", 95, 0, "RootT.x", false, human);
    EXPECT_TRUE(IsAnimatorHumanBinding(human));
    // For a human curve the attribute is the index from the lookup, here 0, and not the hash of
    // "RootT.x".
    EXPECT_EQ(human.attribute, 0);

    // A reference curve on the same name goes through the registry instead.
    GenericBinding reference;
    CreateGenericBinding(cache, "", 95, 0, "RootT.x", true, reference);
    EXPECT_FALSE(IsAnimatorHumanBinding(reference));

    // Other animator curves are the animator's own: 100002 and nothing bound.
    GenericBinding other;
    CreateGenericBinding(cache, "", 95, 0, "Speed", false, other);
    GameObject* go = Make("animated");
    BoundProperty bound;
    // No component is added to this object here, yet the bind answers with a float value class. A
    // caller must therefore look at the kind as well before it expects a target.
    EXPECT_EQ(BindGenericBinding(cache, other, *Tr(go), bound), kBoundValueFloat);
    EXPECT_EQ(bound.kind, kBoundUnbound);
    // The lookup function is global and would stay in force for later tests. The checks above are
    // EXPECTs, which do not return early; an ASSERT that failed would skip this reset.
    SetHumanCurveIndexFunction(nullptr);
}

TEST_F(ClipsTest, FieldTablesFollowTheComponentsOwnClass)
{
    // The binding names the base class; the first component met derives from it and has
    // a field more. A base-class component must not bind that field.
    AnimationBindingCache& cache = *GetAnimationBindingCache();
    GameObject* derivedObject = Make("derived");
    DerivedBindingProbe* derived = Add<DerivedBindingProbe>(derivedObject);
    GameObject* baseObject = Make("base");
    Add<BindingProbe>(baseObject);

    GenericBinding extra;
    CreateGenericBinding(cache, "", BindingProbe::kClassID, 0, "m_Extra", false, extra);
    BoundProperty bound;
    // The derived component has to be bound first. If its field table were kept under the class
    // named by the binding, the base probe would be given it next, and m_Extra would lead to an
    // address beyond the smaller object.
    ASSERT_EQ(BindGenericBinding(cache, extra, *Tr(derivedObject), bound), kBoundValueFloat);
    EXPECT_EQ(bound.target, &derived->m_Extra);
    BoundProperty onBase;
    EXPECT_EQ(BindGenericBinding(cache, extra, *Tr(baseObject), onBase), -1);
    EXPECT_EQ(onBase.kind, kBoundUnbound);
}
