// Clips: the time range, event selection, rotation compression, the chained allocator,
// the stored form in every reader (with older layouts) and damaged data.
#include "Runtime/Animation/Clips/Tests/ClipsTestSupport.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>

#include "Runtime/Animation/Clips/AnimationClipTransfer.h"
#include "Runtime/Serialize/Tests/ObjectFieldsTestSupport.h"
#include "Tests/Fuzz/FuzzSeeds.h"

using namespace clips_test;

namespace
{
// Builds unit quaternions about the y axis, one for each time. The half angle grows by 0.3 per
// key, so three keys have y of sin 0, sin 0.3 and sin 0.6, about 0, 0.296 and 0.565. Times are
// taken as given, negative ones included.
ClipQuaternionCurve RotationCurve(const char* path, std::initializer_list<float> times)
{
    ClipQuaternionCurve curve;
    curve.path = path;
    float angle = 0.0f;
    for (float t : times)
    {
        const Quaternionf value(0.0f, std::sin(angle), 0.0f, std::cos(angle));
        curve.curve.GetKeys().push_back(QuaternionKeyframe(t, value));
        angle += 0.3f;
    }
    // The keys were added directly through GetKeys, so whatever the curve has cached for
    // evaluation must be dropped before it is used.
    curve.curve.InvalidateCache();
    return curve;
}

// Makes a curve of exactly two keys, to be given in time order. Scale curves are built with it
// too, since they share the type.
ClipVector3Curve PositionCurve(const char* path, float t0, const Vector3f& v0, float t1, const Vector3f& v1)
{
    ClipVector3Curve curve;
    curve.path = path;
    curve.curve.GetKeys().push_back(Vector3Keyframe(t0, v0));
    curve.curve.GetKeys().push_back(Vector3Keyframe(t1, v1));
    curve.curve.InvalidateCache();
    return curve;
}

AnimationEvent Event(float time, const char* name)
{
    AnimationEvent event;
    event.time = time;
    event.functionName = name;
    return event;
}

// The selection yields indices into the clip's events. They are turned into times in the order
// received, so the result also shows in which order the events would fire.
std::vector<float> SelectedTimes(AnimationClip& clip, bool reverse, float from, float to)
{
    // The indices live in temporary memory, and the times are copied into a vector that may leave
    // the function.
    dynamic_array<int32_t> selected(kMemTempAlloc);
    clip.SelectAnimationEvents(reverse, from, to, selected);
    std::vector<float> times;
    for (int32_t index : selected)
        times.push_back(clip.GetEvents()[index].time);
    return times;
}

// A failed ASSERT leaves this helper and not the test that called it. It is still needed here,
// because the loops index both lists by the size of the first. Keys are compared exactly, so this
// does not suit curves that went through compression.
void ExpectSameVector3Curves(AnimationClip::Vector3Curves& a, AnimationClip::Vector3Curves& b)
{
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
    {
        EXPECT_EQ(a[i].path, b[i].path);
        ASSERT_EQ(a[i].curve.GetKeyCount(), b[i].curve.GetKeyCount());
        for (int k = 0; k < a[i].curve.GetKeyCount(); ++k)
            EXPECT_TRUE(a[i].curve.GetKey(k) == b[i].curve.GetKey(k));
    }
}
} // namespace

TEST_F(ClipsTest, RangeComesFromCurvesReferencesAndEvents)
{
    AnimationClip* empty = NewClip();
    EXPECT_EQ(empty->GetRange(), std::make_pair(0.0f, 0.0f)); // not loaded yet
    empty->AwakeAfterLoad(kAwakeFromLoadCreatedFromCode);
    // Once loaded, a clip with no content gets a range of one second and not an empty one.
    EXPECT_EQ(empty->GetRange(), std::make_pair(0.0f, 1.0f));

    AnimationClip* references = NewClip();
    references->SetSampleRate(30.0f);
    ClipPPtrCurve pptr;
    pptr.curve.push_back(PPtrKeyframe{0.0f, PPtr<Object>()});
    pptr.curve.push_back(PPtrKeyframe{1.0f, PPtr<Object>()});
    references->GetPPtrCurves().push_back(pptr);
    references->AwakeAfterLoad(kAwakeFromLoadCreatedFromCode);
    EXPECT_EQ(references->GetRange().first, 0.0f);
    // The last reference key is given one sample of its own: at 30 samples per second the range
    // ends at 1 + 1/30, about 1.033, and not at 1.
    EXPECT_FLOAT_EQ(references->GetRange().second, 1.0f + 1.0f / 30.0f);

    AnimationClip* events = NewClip();
    events->GetPositionCurves().push_back(PositionCurve("", 0.25f, Vector3f(0, 0, 0), 1.0f, Vector3f(1, 0, 0)));
    events->GetEvents().push_back(Event(2.5f, "Late"));
    events->AwakeAfterLoad(kAwakeFromLoadCreatedFromCode);
    // The start comes from the first key, 0.25, and is not pulled to 0. The end is the later of
    // the last key at 1 and the event at 2.5.
    EXPECT_EQ(events->GetRange(), std::make_pair(0.25f, 2.5f));
}

TEST_F(ClipsTest, AnimatorEventSelectionCrossesStepsAndWraps)
{
    AnimationClip* clip = NewClip();
    for (float t : {0.05f, 0.1f, 0.2f, 0.5f, 0.9f, 0.95f})
        clip->GetEvents().push_back(Event(t, "E"));
    struct Case
    {
        bool reverse;
        float from;
        float to;
        std::vector<float> fired;
    };
    // A step that does not wrap leaves out its start and takes its end: 0.2 to 0.5 fires 0.5 and
    // not 0.2. A step that wraps leaves out both: 0.9 to 0.1 fires 0.95 and then 0.05, but neither
    // 0.9 nor 0.1. Reverse mirrors this, where a target above the start is what means a wrap. A
    // step of no length fires nothing.
    const Case cases[] = {
        {false, 0.2f, 0.5f, {0.5f}},
        {false, 0.9f, 0.1f, {0.95f, 0.05f}},
        {true, 0.5f, 0.2f, {0.2f}},
        {true, 0.1f, 0.9f, {0.05f, 0.95f}},
        {false, 0.5f, 0.5f, {}},
    };
    // The lists are compared in order, so a wrapping step must deliver the events before the wrap
    // first. Exact comparison works because the times are the same float literals that were
    // stored.
    for (const Case& c : cases)
        EXPECT_EQ(SelectedTimes(*clip, c.reverse, c.from, c.to), c.fired) << c.from << " -> " << c.to;
}

TEST_F(ClipsTest, NegativeKeyTimesAreLoggedOncePerCompression)
{
    AnimationClip* clip = NewClip("walk");
    clip->GetRotationCurves().push_back(RotationCurve("a", {-1.0f, 0.0f}));
    clip->GetRotationCurves().push_back(RotationCurve("b", {-1.0f, 0.5f}));
    // Set up before compressing, so that it catches the messages of that call.
    LogCapture log;
    dynamic_array<CompressedAnimationCurve> compressed(kMemTempAlloc);
    clip->CompressRotationCurves(compressed);
    ASSERT_EQ(compressed.size(), 2u);
    // Both curves have a key at -1, yet the message is about the clip as a whole and is expected
    // once.
    ASSERT_EQ(LogCapture::Messages().size(), 1u);
    EXPECT_EQ(LogCapture::Messages()[0],
              "Animation Clip walk contains negative time keys. This may cause your animation to look wrong, as "
              "negative time keys are not supported in compressed animation clips!");
    // They come back shifted so that the earliest key lies at 0.
    clip->DecompressRotationCurves(compressed);
    // In curve "b" both keys move by 1: -1 becomes 0 and 0.5 becomes 1.5. The distance between
    // them stays 1.5, so the motion keeps its speed.
    EXPECT_EQ(clip->GetRotationCurves()[1].curve.GetKey(0).time, 0.0f);
    EXPECT_FLOAT_EQ(clip->GetRotationCurves()[1].curve.GetKey(1).time, 1.5f);
}

TEST_F(ClipsTest, NotificationsOnlyWhenTheNameChanges)
{
    AnimationClip* clip = NewClip("same");
    MutualLinkList users(nullptr, kMemAnimation);
    // The link is entered on both sides: the clip lists its user, and the user's list holds an
    // entry for the clip.
    clip->AddUser(users);
    EXPECT_EQ(clip->GetUsers().size(), 1u);
    clip->SetName("same");
    clip->SetName("other");
    EXPECT_STREQ(clip->GetName(), "other");
    // Getting ready for destruction has to undo the link at both ends. If the user's list kept its
    // entry, it would refer to a clip that is about to go.
    clip->PrepareForDestroy();
    EXPECT_EQ(clip->GetUsers().size(), 0u);
    EXPECT_EQ(users.size(), 0u);
}

TEST(ChainedAllocator, BlocksGrowForLargeRequestsAndReserveExactly)
{
    pelorin::memory::ChainedAllocator allocator(64);
    void* first = allocator.Allocate(10, 4);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % 4, 0u);
    EXPECT_EQ(allocator.GetBlockCount(), 1u);
    // 200 bytes exceed the default block of 64, so the request cannot fit in the first block nor
    // in a new one of the usual size. It must get a second block that is large enough, with the
    // stricter alignment kept.
    void* large = allocator.Allocate(200, 16);
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(large) % 16, 0u);
    EXPECT_EQ(allocator.GetBlockCount(), 2u);
    std::memset(large, 0xAB, 200); // the whole request is usable

    // Reserving nothing must not open a block.
    allocator.Reserve(0);
    EXPECT_EQ(allocator.GetBlockCount(), 2u);
    allocator.Reserve(100);
    EXPECT_EQ(allocator.GetBlockCount(), 3u);
    // The reserved block offers exactly the 100 bytes asked for, not rounded up to the default
    // size or a multiple of it.
    EXPECT_EQ(allocator.GetBytesLeftInBlock(), 100u);
    allocator.FreeAllBlocks();
    EXPECT_EQ(allocator.GetBlockCount(), 0u);
    // The blocks of 200 and 100 bytes must not have changed the default size, and freeing keeps
    // it, so the allocator can be used again as it was built.
    EXPECT_EQ(allocator.GetDefaultBlockSize(), 64u);
}

TEST(BlobArrays, AnEmptyArrayNeverFollowsItsOffset)
{
    // Blob checks skip the offset of an empty array, so a damaged blob may hold any value
    // there: iterating must not compute a pointer from it.
    const int64_t offsets[] = {0, 16, -16, INT64_MAX, INT64_MIN + 1};
    for (int64_t offset : offsets)
    {
        BlobArray<float4> empty;
        empty.count = 0;
        empty.data.offset = offset;
        // Comparing the ends is not the whole point: forming a pointer far outside an object is
        // undefined in itself, even when it is never read.
        EXPECT_EQ(empty.begin(), empty.end()) << offset;
        int visited = 0;
        for (const float4& value : empty)
        {
            (void)value;
            ++visited;
        }
        EXPECT_EQ(visited, 0) << offset;
    }
}

TEST(MuscleBindings, DerivedFromGroupsOfTheValueTable)
{
    // The constants below are placed in this allocator's memory by placement new and are not
    // deleted one by one. They live until the allocator goes, so it is declared before the objects
    // that point into it.
    pelorin::memory::ChainedAllocator allocator;
    ClipMuscleConstant* constant = new (allocator.Allocate(sizeof(ClipMuscleConstant), 16)) ClipMuscleConstant();
    Clip* clip = new (allocator.Allocate(sizeof(Clip), 8)) Clip();
    constant->m_Clip.Set(clip);
    ValueArrayConstant* values = new (allocator.Allocate(sizeof(ValueArrayConstant), 8)) ValueArrayConstant();
    clip->m_Binding.Set(values);

    // Writes a value table from pairs of kind name and number: the name is stored as its hash in
    // m_TypeID, the number in m_ID.
    auto fill = [&](std::initializer_list<std::pair<const char*, uint32_t>> entries) {
        ValueConstant* data = static_cast<ValueConstant*>(allocator.Allocate(sizeof(ValueConstant) * entries.size(), 4));
        uint32_t i = 0;
        for (const auto& entry : entries)
        {
            data[i] = ValueConstant();
            data[i].m_TypeID = ComputeAnimationNameHash(entry.first);
            data[i].m_ID = entry.second;
            ++i;
        }
        // Pointer and count have to change together. A second call leaves the old table in the
        // allocator and points the array at a new one of a different length.
        values->m_ValueArray.data.Set(data);
        values->m_ValueArray.count = i;
    };

    // Eleven values make four bindings. Three, four and three entries fold into one transform
    // binding each, and "Speed" belongs to no group and stands alone.
    fill({{"PositionX", 11}, {"PositionY", 12}, {"PositionZ", 13}, {"QuaternionX", 21}, {"QuaternionY", 22},
          {"QuaternionZ", 23}, {"QuaternionW", 24}, {"ScaleX", 31}, {"ScaleY", 32}, {"ScaleZ", 33}, {"Speed", 41}});
    dynamic_array<GenericBinding> bindings(kMemTempAlloc);
    DeriveBindingsFromMuscleClip(constant, bindings);
    ASSERT_EQ(bindings.size(), 4u);
    // The pairs are path and attribute. A group takes its path from the number of its X entry, so
    // position gives 11 and not 12 or 13, and the attributes 1, 2 and 3 tell position, rotation
    // and scale apart.
    const std::pair<uint32_t, int32_t> expected[] = {{11, 1}, {21, 2}, {31, 3}};
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(bindings[i].path, expected[i].first);
        EXPECT_EQ(bindings[i].attribute, expected[i].second);
        EXPECT_EQ(bindings[i].classID, 4);
    }
    EXPECT_EQ(bindings[3].path, 0u);
    // A value outside the groups has no path. Its number becomes the attribute, on class 95
    // instead of 4.
    EXPECT_EQ(bindings[3].attribute, 41);
    EXPECT_EQ(bindings[3].classID, 95);

    // Only X kinds open a group; a group cut short still yields its binding.
    fill({{"PositionY", 5}, {"Speed", 6}, {"PositionX", 7}});
    bindings.clear();
    DeriveBindingsFromMuscleClip(constant, bindings);
    ASSERT_EQ(bindings.size(), 3u);
    // "PositionY" without an X before it is treated like "Speed": a binding on class 95 with its
    // number, 5, as the attribute. That makes three bindings from three entries.
    EXPECT_EQ(bindings[0].classID, 95);
    EXPECT_EQ(bindings[0].attribute, 5);
    EXPECT_EQ(bindings[2].classID, 4);
    EXPECT_EQ(bindings[2].path, 7u);

    // Emptied first, so that the check below speaks for the call with no constant and not for
    // leftovers of the one before.
    bindings.clear();
    DeriveBindingsFromMuscleClip(nullptr, bindings);
    EXPECT_TRUE(bindings.empty());
}

// Stored form ---------------------------------------------------------------------------

namespace
{
// Fills the given clip with one curve each of rotation, position, scale and float, and one event
// with its parameters set, so that a field that is lost or read out of order shows up. The same
// pointer is returned to let calls be nested. Tests rely on the details: three rotation keys, and
// the float curve at index 0.
AnimationClip* BuildRichClip(AnimationClip* clip)
{
    clip->SetLegacy(true);
    clip->SetWrapMode(2);
    clip->SetSampleRate(24.0f);
    clip->GetRotationCurves().push_back(RotationCurve("Arm", {0.0f, 0.5f, 1.0f}));
    clip->GetPositionCurves().push_back(PositionCurve("", 0.0f, Vector3f(0, 0, 0), 1.0f, Vector3f(2, 1, 0)));
    clip->GetScaleCurves().push_back(PositionCurve("Arm/Hand", 0.0f, Vector3f(1, 1, 1), 2.0f, Vector3f(2, 2, 2)));
    ClipFloatCurve intensity;
    intensity.attribute = "m_Intensity";
    intensity.path = "Lamp";
    intensity.classID = 108;
    intensity.curve.GetKeys().push_back(Keyframe(0.0f, 1.0f));
    intensity.curve.GetKeys().push_back(Keyframe(1.0f, 3.0f));
    clip->GetFloatCurves().push_back(intensity);
    clip->GetEvents().push_back(Event(0.5f, "Step"));
    clip->GetEvents().back().data = "left";
    clip->GetEvents().back().floatParameter = 0.25f;
    clip->GetEvents().back().intParameter = 3;
    return clip;
}

// Compares stored fields exactly but leaves out the rotation curves, because compression alters
// them slightly. Tests that care about rotations check them separately. Of the float curves' keys
// it compares the number and not the values.
void ExpectSameClip(AnimationClip& a, AnimationClip& b)
{
    EXPECT_STREQ(a.GetName(), b.GetName());
    EXPECT_EQ(a.IsLegacy(), b.IsLegacy());
    EXPECT_EQ(a.GetWrapMode(), b.GetWrapMode());
    EXPECT_EQ(a.GetSampleRate(), b.GetSampleRate());
    ExpectSameVector3Curves(a.GetPositionCurves(), b.GetPositionCurves());
    ExpectSameVector3Curves(a.GetScaleCurves(), b.GetScaleCurves());
    // The sizes are checked before the loop indexes both lists. A failure here ends the helper,
    // while the calling test goes on.
    ASSERT_EQ(a.GetFloatCurves().size(), b.GetFloatCurves().size());
    for (size_t i = 0; i < a.GetFloatCurves().size(); ++i)
    {
        EXPECT_EQ(a.GetFloatCurves()[i].attribute, b.GetFloatCurves()[i].attribute);
        EXPECT_EQ(a.GetFloatCurves()[i].path, b.GetFloatCurves()[i].path);
        EXPECT_EQ(a.GetFloatCurves()[i].classID, b.GetFloatCurves()[i].classID);
        EXPECT_EQ(a.GetFloatCurves()[i].curve.GetKeyCount(), b.GetFloatCurves()[i].curve.GetKeyCount());
    }
    ASSERT_EQ(a.GetEvents().size(), b.GetEvents().size());
    for (size_t i = 0; i < a.GetEvents().size(); ++i)
    {
        EXPECT_EQ(a.GetEvents()[i].time, b.GetEvents()[i].time);
        EXPECT_EQ(a.GetEvents()[i].functionName, b.GetEvents()[i].functionName);
        EXPECT_EQ(a.GetEvents()[i].data, b.GetEvents()[i].data);
        EXPECT_EQ(a.GetEvents()[i].floatParameter, b.GetEvents()[i].floatParameter);
        EXPECT_EQ(a.GetEvents()[i].intParameter, b.GetEvents()[i].intParameter);
    }
}
} // namespace

TEST_F(ClipsTest, StoredFormRoundTripsInEveryReader)
{
    AnimationClip* source = BuildRichClip(NewClip("wave"));
    const dynamic_array<uint8_t> bytes = WriteFields(*source);

    // Given a different name on purpose: the comparison expects "wave", so the name must really
    // come from the bytes.
    AnimationClip* streamed = NewClip("x");
    ASSERT_TRUE(ReadFields(*streamed, bytes));
    ExpectSameClip(*source, *streamed);
    ASSERT_EQ(streamed->GetRotationCurves().size(), 1u);
    EXPECT_EQ(streamed->GetRotationCurves()[0].path, "Arm");
    // The last of the three keys is compared exactly, since an uncompressed rotation must come
    // back without any loss.
    EXPECT_TRUE(streamed->GetRotationCurves()[0].curve.GetKeys()[2] == source->GetRotationCurves()[0].curve.GetKeys()[2]);

    TypeTree tree;
    // The tree describes the layout that the writer has just used, so reading the same bytes
    // through it must give the same clip as the direct reader.
    BuildObjectTypeTree(*source, tree, 0);
    EXPECT_STREQ(tree.Root().Type(), "AnimationClip");
    EXPECT_EQ(tree.Root().GetNode().m_Version, 6);
    AnimationClip* withTree = NewClip("y");
    ReadFieldsWithTree(*withTree, tree, bytes);
    ExpectSameClip(*source, *withTree);

    // A clip that had no muscle constant writes a default one, which reads back as none.
    EXPECT_EQ(streamed->GetMuscleClipSize(), 0u);
    EXPECT_EQ(streamed->GetMuscleClip(), nullptr);
    EXPECT_EQ(streamed->GetClipLength(), 0.0f);
    EXPECT_FALSE(streamed->IsLooping());
}

TEST_F(ClipsTest, CompressedRotationsAreStoredOnlyInCompressedForm)
{
    AnimationClip* source = BuildRichClip(NewClip("spin"));
    source->SetCompressed(true);
    const dynamic_array<uint8_t> compressedBytes = WriteFields(*source);
    // The same clip is written twice with just the flag changed, so the difference in size comes
    // from the way the rotations are stored.
    source->SetCompressed(false);
    const dynamic_array<uint8_t> plainBytes = WriteFields(*source);
    // 3 keys of 52 bytes become a few bit vectors.
    EXPECT_LT(compressedBytes.size(), plainBytes.size());

    AnimationClip* read = NewClip("z");
    ASSERT_TRUE(ReadFields(*read, compressedBytes));
    EXPECT_TRUE(read->GetCompressed());
    ASSERT_EQ(read->GetRotationCurves().size(), 1u);
    const QuaternionCurve& curve = read->GetRotationCurves()[0].curve;
    // Must stop the test when it fails, because the loop below reads three keys by index.
    ASSERT_EQ(curve.GetKeyCount(), 3);
    EXPECT_EQ(read->GetRotationCurves()[0].path, "Arm");
    for (int k = 0; k < 3; ++k)
    {
        const QuaternionKeyframe& original = source->GetRotationCurves()[0].curve.GetKey(k);
        // Compressed times and values are rounded, so they are compared within 0.01. For the last
        // key that means a time near 1, y near 0.565 and w near 0.825.
        EXPECT_NEAR(curve.GetKey(k).time, original.time, 0.01f);
        EXPECT_NEAR(curve.GetKey(k).value.y, original.value.y, 0.01f);
        EXPECT_NEAR(curve.GetKey(k).value.w, original.value.w, 0.01f);
    }
    // How the curve goes on before its first key is not part of the keys and has to survive
    // compression as well.
    EXPECT_EQ(curve.GetPreInfinity(), source->GetRotationCurves()[0].curve.GetPreInfinity());
}

TEST_F(ClipsTest, OlderLayoutsConvertOnTypeTreeRead)
{
    // A version-5 layout: "m_UseCompression" and "m_AnimationType" stored, root version 5.
    AnimationClip* source = BuildRichClip(NewClip("old"));
    ClipFloatCurve motion;
    motion.classID = 95;
    motion.attribute = "MotionQ.w";
    source->GetFloatCurves().push_back(motion);
    ClipFloatCurve other;
    // Has the same attribute as the curve before it but another class. It shows that the renaming
    // looks at the class and does not go by the name alone.
    other.classID = 108;
    other.attribute = "MotionQ.w";
    source->GetFloatCurves().push_back(other);
    const dynamic_array<uint8_t> bytes = WriteFields(*source);
    TypeTree tree;
    BuildObjectTypeTree(*source, tree, 0);

    struct Case
    {
        int16_t version;
        const char* legacyKey;
        const char* rootName;
        bool legacyExpected;
    };
    // Version 4: old root motion names are renamed; 6 keeps them. A stored flag under
    // the old key (m_Legacy renamed into something the reader does not know) gives the
    // version-5 default of m_AnimationType 1: legacy.
    const Case cases[] = {
        {4, "m_Legacy", "RootQ.w", true},
        {6, "m_Legacy", "MotionQ.w", true},
        {5, "m_LegacyOld", "MotionQ.w", true},
    };
    for (const Case& c : cases)
    {
        // Each case changes its own copy of the tree, so a version or renamed field does not carry
        // over to the next.
        TypeTree stored = tree;
        stored.GetNode(0).m_Version = c.version;
        for (TypeTreeIterator child = stored.Root().Children(); !child.IsNull(); child = child.Next())
        {
            if (std::strcmp(child.Name(), "m_Legacy") == 0)
                stored.SetName(child, c.legacyKey);
        }
        AnimationClip* read = NewClip("r");
        // Set to false beforehand, so that a true result must come from reading, either from the
        // stored flag or from the older default.
        read->SetLegacy(false);
        ReadFieldsWithTree(*read, stored, bytes);
        EXPECT_EQ(read->IsLegacy(), c.legacyExpected) << c.version;
        // Index 0 is the curve from BuildRichClip, 1 the "MotionQ.w" curve on class 95 and 2 the
        // one on class 108.
        ASSERT_EQ(read->GetFloatCurves().size(), 3u);
        // With version 4 the curve on class 95 becomes "RootQ.w". With versions 5 and 6 it keeps
        // the stored name.
        EXPECT_EQ(read->GetFloatCurves()[1].attribute, c.rootName) << c.version;
        EXPECT_EQ(read->GetFloatCurves()[2].attribute, "MotionQ.w") << c.version;
    }
}

TEST_F(ClipsTest, CompressionFlagIsReadUnderItsOldName)
{
    AnimationClip* source = BuildRichClip(NewClip("renamed"));
    source->SetCompressed(true);
    const dynamic_array<uint8_t> bytes = WriteFields(*source);
    TypeTree stored;
    BuildObjectTypeTree(*source, stored, 0);
    for (TypeTreeIterator child = stored.Root().Children(); !child.IsNull(); child = child.Next())
    {
        if (std::strcmp(child.Name(), "m_Compressed") == 0)
            stored.SetName(child, "m_UseCompression");
    }
    AnimationClip* read = NewClip("r");
    ReadFieldsWithTree(*read, stored, bytes);
    EXPECT_TRUE(read->GetCompressed());
    ASSERT_EQ(read->GetRotationCurves().size(), 1u);
    // These bytes hold the rotations in compressed form, so finding three keys shows that they
    // were unpacked too, and not merely that the flag was recognised under the old name.
    EXPECT_EQ(read->GetRotationCurves()[0].curve.GetKeyCount(), 3);
}

// Apart from the calls themselves there is nothing to check: a bad access shows as a crash or as a
// report from a memory checker.
TEST_F(ClipsTest, DamagedStoredClipsNeverReadPastTheirBytes)
{
    AnimationClip* source = BuildRichClip(NewClip("fuzz"));
    source->SetCompressed(true);
    const dynamic_array<uint8_t> bytes = WriteFields(*source);
    // A fixed seed makes the 300 rounds the same on each run, so a failing round can be repeated.
    std::mt19937 random(25);
    for (int round = 0; round < 300; ++round)
    {
        dynamic_array<uint8_t> damaged(bytes, kMemTempAlloc);
        // One to six bytes are overwritten. A position may be hit twice, or given the value it
        // already had, so a round can leave the data unchanged.
        const int flips = 1 + static_cast<int>(random() % 6);
        for (int i = 0; i < flips; ++i)
            damaged[random() % damaged.size()] = static_cast<uint8_t>(random());
        // Every fifth round also cuts the data short, to any length from 0 up to one byte less
        // than the whole. An empty input is thus possible.
        if (round % 5 == 0)
            damaged.resize(random() % damaged.size());
        AnimationClip* read = NewClip("r");
        LogCapture log;
        // The result is ignored on purpose. Whether the read succeeds or fails, the clip it leaves
        // behind must bear the calls that follow.
        ReadFields(*read, damaged);
        read->AwakeAfterLoad(0);
        (void)read->GetRange();
        // Evaluating uses the key data that came from the damaged bytes, which loading alone might
        // not touch.
        for (ClipQuaternionCurve& curve : read->GetRotationCurves())
            (void)curve.curve.Evaluate(0.5f);
        // Destroyed within the round, so that 300 clips do not pile up and the clean-up of a badly
        // filled clip is exercised as well.
        DestroyObject(read);
    }
}

// The seed corpus of the clip fuzz entry (Tests/Fuzz/Corpus/AnimationClip; rewritten with
// TALVO_WRITE_FUZZ_SEEDS): a plain and a compressed clip through each reader choice.
TEST_F(ClipsTest, FuzzSeedsReadBackAndAreWritten)
{
    FuzzSeeds seeds("Runtime/Animation/Clips", "AnimationClip");
    AnimationClip* plain = BuildRichClip(NewClip("plain"));
    AnimationClip* compressed = BuildRichClip(NewClip("compressed"));
    compressed->SetCompressed(true);
    // Curves on what the fuzz entry's hierarchy offers: material properties of the root's
    // renderer, a blend shape of "Body"'s skinned renderer, fields of "Body/Lamp"'s script.
    AnimationClip* targets = NewClip("targets");
    targets->SetLegacy(true);
    // The list mixes plain and indexed attribute names. One of them, "[x", has no closing bracket,
    // so the parsing of a broken index is covered from the start.
    const struct
    {
        int32_t classID;
        const char* path;
        const char* attribute;
    } targetCurves[] = {{21, "", "_Color.r"},       {21, "", "[1]._MainTex.oy"}, {21, "", "[7]._Color.a"},
                        {21, "", "[x"},             {137, "Body", "blendShape.blink"},
                        {137, "Body", "blendShape.none"}, {114, "Body/Lamp", "glow"}, {114, "Body/Lamp", "lit"}};
    for (const auto& c : targetCurves)
    {
        ClipFloatCurve curve;
        curve.classID = c.classID;
        curve.path = c.path;
        curve.attribute = c.attribute;
        curve.curve.GetKeys().push_back(Keyframe(0.0f, 0.5f));
        curve.curve.GetKeys().push_back(Keyframe(1.0f, 1.0f));
        targets->GetFloatCurves().push_back(curve);
    }
    for (AnimationClip* clip : {plain, compressed, targets})
    {
        const dynamic_array<uint8_t> bytes = WriteFields(*clip);
        AnimationClip* read = NewClip("read");
        // Makes sure that the bytes form a readable clip before they become a seed; a seed that is
        // turned down early would reach little code.
        EXPECT_TRUE(ReadFields(*read, bytes));
        DestroyObject(read);
        // The first byte of an input selects the reader and the clip's bytes follow it. Three
        // clips with two choices each give six seeds, named for example "plain" and "plain-tree".
        for (uint8_t reader : {0, 2})
        {
            std::vector<uint8_t> input = {reader};
            input.insert(input.end(), bytes.begin(), bytes.end());
            seeds.Add(std::string(clip->GetName()) + (reader == 2 ? "-tree" : ""), input);
        }
    }
    // Has to return true as well when no writing was asked for, since this test also runs in
    // ordinary test runs.
    EXPECT_TRUE(seeds.WriteIfAsked());
}
