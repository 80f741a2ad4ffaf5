// Texture drawing, gizmos, gradients and culling groups: the event dispatch the engine
// calls by name, disposal, and the finalizers that release native memory only in the
// runtime's finalizer pass on the main thread.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "Managed/TalvoEngine/Graphics.h"
#include "Managed/TalvoEngine/Tests/ManagedTestClasses.h"
#include "Managed/TalvoEngine/Tests/ManagedTestSupport.h"
#include "Managed/TalvoEngine/Tests/StubCalls.h"

using namespace ManagedTests;
using namespace TalvoEngine;

namespace
{
// Managed drawing, gradient and culling-group code runs here with its native calls stubbed, and
// native memory is followed from assignment to release. Culling groups carry made-up addresses in
// m_Ptr, and both ways of releasing one end in FreeGroup, which counts the release in g_Native and
// clears the pointer. g_Native and g_Events are shared between tests, so each test that reads them
// resets them first. The collector test depends on its order: abandon objects in another frame,
// collect, check that nothing was released, then run the finalizers.
const char kNotDisposedMessage[] = "Culling group was not disposed. You have to call Dispose explicitly from the main "
                                   "thread. This will likely result in a crash.";

// Native culling groups as the engine's bindings treat them: what was freed, and the
// errors logged.
struct NativeGroups
{
    // Counts releases that found a non-null address, not calls, so disposing a group twice adds
    // one.
    int frees = 0;
    std::vector<std::string> errors;
    std::map<uintptr_t, int> reports; // per address, how often the finalizer reported it
    std::thread::id reportThread;
};
NativeGroups g_Native;

// Clearing m_Ptr makes a second release do nothing. It is also what tells the group's finalizer
// that there is nothing left to report.
void FreeGroup(CullingGroup* group)
{
    if (group->m_Ptr != nullptr)
    {
        ++g_Native.frees;
        group->m_Ptr = nullptr;
    }
}

using CullingGroupDisposeStub = Stub<"TalvoEngine.CullingGroup::Dispose()", void(CullingGroup*)>;
using FinalizerFailureStub = Stub<"TalvoEngine.CullingGroup::FinalizerFailure()", void(CullingGroup*)>;
using CleanupStub = Stub<"TalvoEngine.Gradient::Cleanup()", void(Gradient*)>;

// Starts from an empty record, so totals from an earlier test do not count. Call it before
// creating groups whose release is to be measured.
void InstallNativeGroups()
{
    g_Native = NativeGroups();
    CullingGroupDisposeStub::Set([](CullingGroup* group) { FreeGroup(group); });
    FinalizerFailureStub::Set(
        [](CullingGroup* group)
        {
            g_Native.errors.push_back(kNotDisposedMessage);
            // The address has to be read before FreeGroup clears it. Otherwise every report would
            // be filed under address 0 and groups could not be told apart.
            ++g_Native.reports[reinterpret_cast<uintptr_t>(group->m_Ptr)];
            g_Native.reportThread = std::this_thread::get_id();
            FreeGroup(group);
        });
}

// The address serves only as an identity; nothing in these tests dereferences it. It is written
// after construction, so it replaces whatever the constructor left in m_Ptr.
CullingGroup* GroupWithNative(uintptr_t address)
{
    CullingGroup* group = aot::New<CullingGroup>();
    group->m_Ptr = reinterpret_cast<void*>(address);
    return group;
}

// Each event appends "index:previous>current " with a trailing space, which the expected strings
// must include.
std::string g_Events;

CullingGroup::StateChanged* RecordingCallback()
{
    return aot::MakeDelegate<CullingGroup::StateChanged>(
        [](CullingGroupEvent e)
        {
            g_Events += std::to_string(e.m_Index) + ":" + std::to_string(e.m_PrevState) + ">" +
                        std::to_string(e.m_ThisState) + " ";
            e.m_Index = -1; // the callback has its own copy
        });
}

// The groups below live only in this frame, so the collector finds none of them on the
// test's stack afterwards. Addresses at kUndisposedBase are never disposed.
constexpr uintptr_t kUndisposedBase = 0x7A000000;
// 200 groups at 16 bytes apart take up 0xC80 addresses, so the undisposed range ends at
// 0x7A000C80, well short of this base.
constexpr uintptr_t kDisposedBase = 0x7B000000;
constexpr int kGroupCount = 200;

// Each pass leaves one undisposed group, one disposed group and one gradient. The gradients share
// one address because they are only counted, while each group needs its own address to be
// recognised in the reports.
[[gnu::noinline]] void AbandonGroupsAndGradients()
{
    for (int i = 0; i < kGroupCount; ++i)
    {
        GroupWithNative(kUndisposedBase + static_cast<uintptr_t>(i) * 16);
        GroupWithNative(kDisposedBase + static_cast<uintptr_t>(i) * 16)->Dispose();
        aot::New<Gradient>()->m_Ptr = reinterpret_cast<void*>(kUndisposedBase);
    }
}

// Runs between abandoning the objects and collecting. Its calls can overwrite stale pointers left
// on the stack, which a conservative scan would otherwise take for live references.
[[gnu::noinline]] void ChurnManagedHeap()
{
    for (int i = 0; i < 2000; ++i)
        System::String::New("churn churn churn churn churn churn");
}

// The order matters: the collection finds the dead objects and the second call finalizes them.
// Reversed, the newly found ones would stay pending.
void FlushFinalizers()
{
    aot::CollectGarbage();
    aot::RunPendingFinalizers();
}
} // namespace

TEST(ManagedGraphics, DrawTextureHandsOverTheRecordItself)
{
    InternalDrawTextureArguments arguments{};
    arguments.screenRect = Rect(1.0f, 2.0f, 3.0f, 4.0f);
    arguments.texture = BoundWrapper<Texture2D>(-2);
    arguments.leftBorder = 5;
    arguments.bottomBorder = 8;
    arguments.color = Color32(10, 20, 30, 40);
    // Receives the address the engine call was given. Equality with &arguments proves that the
    // caller's record was passed and not a copy.
    InternalDrawTextureArguments* seen = nullptr;
    Stub<"TalvoEngine.Graphics::DrawTexture(TalvoEngine.InternalDrawTextureArguments&)",
         void(InternalDrawTextureArguments*)>::Set([&](InternalDrawTextureArguments* record) { seen = record; });
    Graphics::DrawTexture(arguments);
    EXPECT_EQ(seen, &arguments);

    // The layout the engine reads, through the metadata.
    aot::Class* klass = InternalDrawTextureArguments::StaticClass();
    // Offsets count from the start of a boxed object, so the first field sits at 16. Each Rect
    // takes 16 bytes and each reference 8. The colour ends at 76, and the material reference is
    // then aligned up to 80.
    const std::pair<const char*, int32_t> offsets[] = {{"screenRect", 16},   {"texture", 32},     {"sourceRect", 40},
                                                       {"leftBorder", 56},   {"rightBorder", 60}, {"topBorder", 64},
                                                       {"bottomBorder", 68}, {"color", 72},       {"material", 80}};
    for (const auto& [name, offset] : offsets)
    {
        aot::Field* field = aot::ClassGetFieldByName(klass, name);
        // Stops here on a misspelt or missing field, since the next check would ask for the offset
        // of a null field.
        ASSERT_NE(field, nullptr) << name;
        EXPECT_EQ(aot::FieldGetOffset(field), offset) << name;
    }
}

TEST(ManagedGraphics, GizmosHandOverCopies)
{
    Vector3 from, to;
    Color color;
    Stub<"TalvoEngine.Gizmos::INTERNAL_CALL_DrawLine(TalvoEngine.Vector3&,TalvoEngine.Vector3&)",
         void(Vector3*, Vector3*)>::
        Set(
            [&](Vector3* a, Vector3* b)
            {
                // The values are copied out during the call, because the pointers refer to the
                // callee's arguments and must not be kept after it returns.
                from = *a;
                to = *b;
            });
    Stub<"TalvoEngine.Gizmos::INTERNAL_set_color(TalvoEngine.Color&)", void(Color*)>::Set([&](Color* c)
                                                                                          { color = *c; });
    Gizmos::DrawLine(Vector3(1.0f, 2.0f, 3.0f), Vector3(4.0f, 5.0f, 6.0f));
    Gizmos::set_color(Color(0.0f, 1.0f, 0.0f, 1.0f));
    EXPECT_EQ(from.z, 3.0f);
    EXPECT_EQ(to.x, 4.0f);
    EXPECT_EQ(color.g, 1.0f);
}

TEST(ManagedGradient, ConstructorAllocatesAndFinalizerReleases)
{
    Gradient* initialised = nullptr;
    Stub<"TalvoEngine.Gradient::Init()", void(Gradient*)>::Set(
        [&](Gradient* self)
        {
            initialised = self;
            // The constructor does not return the native pointer; Init stores it in the object.
            // Seeing 0x40 afterwards shows that the constructor called Init and left the result
            // alone.
            self->m_Ptr = reinterpret_cast<void*>(0x40);
        });
    Gradient* released = nullptr;
    CleanupStub::Set([&](Gradient* self) { released = self; });
    Gradient* gradient = aot::New<Gradient>();
    EXPECT_EQ(initialised, gradient);
    EXPECT_EQ(gradient->m_Ptr, reinterpret_cast<void*>(0x40));
    // Called directly, so this check does not depend on when the collector runs.
    gradient->Finalize();
    EXPECT_EQ(released, gradient);

    // A release that raises still leaves the finalizer (the runtime reports it).
    CleanupStub::Set([](Gradient*) { aot::RaiseInvalidOperation("cleanup failed"); });
    EXPECT_EQ(RaisedClass([&] { gradient->Finalize(); }), "System.InvalidOperationException");
}

TEST(ManagedCullingGroup, SendEventsCallsTheCallbackPerRecordInOrder)
{
    g_Events.clear();
    CullingGroup* group = aot::New<CullingGroup>();
    // Fields are index, previous state and current state. The value 0x90 must arrive as 144, which
    // shows that the state is passed on unsigned with no bits masked off.
    CullingGroupEvent events[3] = {{4, 0, 1}, {0, 1, 0}, {9, 0x10, 0x90}};

    // Without a callback, or without records, nothing happens.
    CullingGroup::SendEvents(group, events, 3);
    group->m_OnStateChanged = RecordingCallback();
    CullingGroup::SendEvents(group, events, 0);
    // A null record pointer is accepted as long as the count is 0.
    CullingGroup::SendEvents(group, nullptr, 0);
    EXPECT_EQ(g_Events, "");

    CullingGroup::SendEvents(group, events, 3);
    EXPECT_EQ(g_Events, "4:0>1 0:1>0 9:16>144 ");
    // The callback set its copy's index to -1; the engine's record must still hold 4.
    EXPECT_EQ(events[0].m_Index, 4);

    EXPECT_EQ(RaisedClass([&] { CullingGroup::SendEvents(nullptr, events, 3); }), "System.NullReferenceException");
}

TEST(ManagedCullingGroup, EngineFindsSendEventsByName)
{
    g_Events.clear();
    aot::Class* klass = aot::ClassFromName(aot::FindImage("TalvoEngine.dll"), "TalvoEngine", "CullingGroup");
    ASSERT_EQ(klass, CullingGroup::StaticClass());
    EXPECT_EQ(aot::ClassFromName(aot::FindImage("TalvoEngine.dll"), "TalvoEngine", "CullingGroup/StateChanged"),
              CullingGroup::StateChanged::StaticClass());
    // Found by name and argument count, so renaming SendEvents or changing its three parameters
    // breaks the engine's lookup. It must also stay static, because the call below passes no
    // target object.
    const aot::Method* sendEvents = aot::ClassGetMethodByName(klass, "SendEvents", 3);
    ASSERT_NE(sendEvents, nullptr);
    EXPECT_FALSE(aot::MethodIsInstance(sendEvents));

    CullingGroup* group = aot::New<CullingGroup>();
    group->m_OnStateChanged = RecordingCallback();
    CullingGroupEvent events[2] = {{1, 0, 3}, {2, 3, 0}};
    void* records = events;
    int32_t count = 2;
    // Reference arguments are passed as they are, and value arguments by address. The record
    // pointer is itself a value, so its address is passed, not the address of the first event.
    void* arguments[] = {group, &records, &count};
    // An exception raised by the invoked method is handed back here and not thrown, so it has to
    // be checked explicitly.
    System::Exception* exception = nullptr;
    aot::MethodInvoke(sendEvents, nullptr, arguments, &exception);
    EXPECT_EQ(exception, nullptr);
    EXPECT_EQ(g_Events, "1:0>3 2:3>0 ");
}

TEST(ManagedCullingGroup, DisposeTwiceFreesOnceAndTheFinalizerThenReportsNothing)
{
    InstallNativeGroups();
    CullingGroup* group = GroupWithNative(0x5000);
    group->Dispose();
    group->Dispose();
    // Both calls reach the binding; only the first finds an address to free.
    EXPECT_EQ(CullingGroupDisposeStub::Calls(), 2);
    EXPECT_EQ(g_Native.frees, 1);
    group->Finalize();
    EXPECT_EQ(FinalizerFailureStub::Calls(), 0);
    EXPECT_TRUE(g_Native.errors.empty());

    // An undisposed group is reported once and freed there.
    CullingGroup* forgotten = GroupWithNative(0x6000);
    forgotten->Finalize();
    EXPECT_EQ(g_Native.errors, std::vector<std::string>{kNotDisposedMessage});
    EXPECT_EQ(g_Native.frees, 2);
    EXPECT_EQ(forgotten->m_Ptr, nullptr);
    // The first finalizer run cleared m_Ptr, so a repeated run does not report the group again.
    forgotten->Finalize();
    EXPECT_EQ(FinalizerFailureStub::Calls(), 1);
}

TEST(ManagedCullingGroup, CollectedGroupsAreReleasedOnlyInTheMainThreadFinalizerPass)
{
    if (!aot::CollectionEnabled())
        GTEST_SKIP() << "this build never collects";
    // Finalizes what earlier tests left behind before the record is reset, so those reports do not
    // count here.
    FlushFinalizers();
    InstallNativeGroups();
    Stub<"TalvoEngine.Gradient::Init()", void(Gradient*)>::Set();
    int gradientsReleased = 0;
    // Counts only gradients that carry this test's address, so one left over from another test
    // does not inflate the total.
    CleanupStub::Set([&](Gradient* gradient)
                     { gradientsReleased += gradient->m_Ptr == reinterpret_cast<void*>(kUndisposedBase); });

    AbandonGroupsAndGradients();
    // Dispose releases at once, without the collector. The undisposed groups have added nothing
    // yet.
    EXPECT_EQ(g_Native.frees, kGroupCount); // the disposed half
    ChurnManagedHeap();
    aot::CollectGarbage();
    aot::CollectGarbage();
    // Collecting finds them dead but releases nothing by itself ...
    EXPECT_TRUE(g_Native.reports.empty());
    EXPECT_EQ(gradientsReleased, 0);

    // ... the engine's finalizer pass does, on its own thread.
    aot::RunPendingFinalizers();
    int reported = 0;
    for (const auto& [address, times] : g_Native.reports)
    {
        if (address < kUndisposedBase || address >= kUndisposedBase + kGroupCount * 16)
            continue; // a group another test left behind
        EXPECT_EQ(times, 1) << std::hex << address;
        ++reported;
    }
    // The scan is conservative: a few may survive; most must not.
    EXPECT_GT(reported, kGroupCount / 2);
    // Finalizers must run on the thread that asked for the pass, as releasing a group is
    // main-thread work.
    EXPECT_EQ(g_Native.reportThread, std::this_thread::get_id());
    for (const std::string& error : g_Native.errors)
        EXPECT_EQ(error, kNotDisposedMessage);
    EXPECT_GT(gradientsReleased, kGroupCount / 2);
    // Groups that were disposed (address 0 since) are never reported.
    EXPECT_EQ(g_Native.reports.count(0), 0u);
    // Runs again while gradientsReleased, which the Cleanup stub writes to, is still in scope.
    FlushFinalizers();
}
