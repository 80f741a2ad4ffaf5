/*
 * Replaces the engine services that controls rely on with ones a test steps by hand. A started
 * coroutine is stored in a table, and Step moves each stored one on by a single MoveNext, with
 * unscaled time advancing by a set amount. SetUp builds the graphic world first, then the canvas,
 * the event system and the stubs. The table, the time step and the canvas group answers are
 * static, so TearDown resets them before the base world goes.
 */
#include "Managed/TalvoEngine.UI/Tests/UiControlWorld.h"

#include "Managed/TalvoEngine/Tests/StubCalls.h"

namespace UiTests
{
using icall::Bool;
using ManagedTests::Stub;

namespace
{
// Started coroutines in static data, a root of the collector.
constexpr int kMaxRoutines = 256;
System::Object* s_Routines[kMaxRoutines] = {};
float s_UnscaledStep = 0.05f;
// Keyed by the group's record number; a group without an entry counts as interactable.
std::map<int, bool> s_Interactable;

void Forget(System::Object* routine)
{
    for (System::Object*& slot : s_Routines)
    {
        if (slot == routine)
            slot = nullptr;
    }
}
} // namespace

void UiControlWorld::SetUp()
{
    UiGraphicWorld::SetUp();
    // The list of selectables and the current event system are global, so both are cleared here
    // and in TearDown to keep one test's controls out of the next.
    Selectable::AllSelectables()->Clear();
    EventSystem::set_current(nullptr);
    m_Canvas = MakeCanvas("Canvas");
    m_System = Enable(Add<EventSystem>(MakeObject("EventSystem"), false));
    Stub<"TalvoEngine.MonoBehaviour::StartCoroutine_Auto(System.Collections.IEnumerator)", Coroutine*(MonoBehaviour*, System::Object*)>::Set(
        [](MonoBehaviour*, System::Object* routine) {
            for (System::Object*& slot : s_Routines)
            {
                if (slot == nullptr)
                {
                    // Starting stores the routine without running it, so its first step comes with
                    // a later Step.
                    slot = routine;
                    break;
                }
            }
            return static_cast<Coroutine*>(nullptr);
        });
    Stub<"TalvoEngine.MonoBehaviour::StopCoroutineViaEnumerator_Auto(System.Collections.IEnumerator)", void(MonoBehaviour*, System::Object*)>::Set(
        [](MonoBehaviour*, System::Object* routine) { Forget(routine); });
    Stub<"TalvoEngine.Time::get_unscaledDeltaTime()", float()>::Set([] { return s_UnscaledStep; });
    // Scaled time stands still, so a fade that used it would make no progress and the tests would
    // notice.
    Stub<"TalvoEngine.Time::get_deltaTime()", float()>::Set([] { return 0.0f; });
    Stub<"TalvoEngine.CanvasGroup::get_interactable()", Bool(CanvasGroup*)>::Set([](CanvasGroup* group) {
        auto found = s_Interactable.find(RecordOf(group));
        return icall::ToNative(found == s_Interactable.end() || found->second);
    });
    // Negating x, y and z gives the inverse for quaternions of unit length, which rotations are.
    Stub<"TalvoEngine.Quaternion::INTERNAL_CALL_Inverse", void(Quaternion*, Quaternion*)>::Set([](Quaternion* q, Quaternion* out) {
        *out = Quaternion(-q->x, -q->y, -q->z, q->w);
    });
}

void UiControlWorld::TearDown()
{
    for (System::Object*& slot : s_Routines)
        slot = nullptr;
    s_Interactable.clear();
    s_UnscaledStep = 0.05f;
    Selectable::AllSelectables()->Clear();
    EventSystem::set_current(nullptr);
    UiGraphicWorld::TearDown();
}

void UiControlWorld::Step()
{
    // The frame walks a copy, so a routine started by another one during this frame waits for the
    // next.
    System::Object* frame[kMaxRoutines];
    std::copy(std::begin(s_Routines), std::end(s_Routines), frame);
    for (System::Object* routine : frame)
    {
        if (routine == nullptr)
            continue;
        // A routine stopped by an earlier one in this frame does not step.
        if (std::find(std::begin(s_Routines), std::end(s_Routines), routine) == std::end(s_Routines))
            continue;
        auto* enumerator = aot::CastClass<System::Collections::IEnumerator*>(routine);
        if (!enumerator->MoveNext())
            Forget(routine);
    }
}

void UiControlWorld::Settle()
{
    // The limit ends the loop even if a coroutine does not finish; at the default step of 0.05 s
    // it allows 10 s of unscaled time.
    for (int frame = 0; frame < 200 && Running() > 0; ++frame)
        Step();
}

int UiControlWorld::Running()
{
    int count = 0;
    for (System::Object* slot : s_Routines)
        count += slot != nullptr ? 1 : 0;
    return count;
}

void UiControlWorld::SetUnscaledStep(float seconds)
{
    s_UnscaledStep = seconds;
}

void UiControlWorld::SetInteractable(CanvasGroup* group, bool interactable)
{
    s_Interactable[RecordOf(group)] = interactable;
}

PointerEventArgs* UiControlWorld::Pointer(PointerButton button, GameObject* pressed)
{
    auto* pointer = aot::New<PointerEventArgs>(m_System);
    pointer->pointerButton = button;
    pointer->set_pressTarget(pressed);
    return pointer;
}

Color UiControlWorld::Shown(Selectable* control)
{
    Settle();
    return RendererOf(control->get_targetGraphic()).color;
}
} // namespace UiTests
