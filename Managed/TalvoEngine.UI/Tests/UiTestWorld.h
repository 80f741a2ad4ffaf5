#pragma once

// A small scene held by the UI tests: game objects with transforms, parents, an active
// flag and components in order, answering the object-model internal calls the way the
// engine does; input, time, cameras and sorting layers from values the test sets; and
// the engine's log, kept as text. Managed wrappers live in a static table (a root of the
// collector); the engine-side records are plain data.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Managed/TalvoEngine.UI/InputModules.h"
#include "Managed/TalvoEngine.UI/LayoutSystem.h"
#include "Managed/TalvoEngine.UI/Raycasters.h"
#include "Managed/TalvoEngine.UI/UiEventDispatcher.h"
#include "Managed/TalvoEngine/Canvas.h"

namespace UiTests
{
using namespace TalvoEngine;
using namespace TalvoEngine::UI;

void RegisterUiTestImage();

// A managed text, such as the kind a Recorder acts on.
inline System::String* Kind(const char* kind)
{
    return System::String::New(kind);
}

// What the test's receivers saw, as "object:Kind" entries.
std::vector<std::string>& Journal();

struct FakeInput
{
    Vector2 mouse;
    Vector2 scroll;
    bool mousePresent = true;
    bool down[3] = {};
    bool up[3] = {};
    bool held[3] = {};
    std::vector<Touch> touches;
    std::map<std::string, float> axes;
    std::vector<std::string> buttonsDown;
    float time = 0.0f;
};

class UiWorldTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    static GameObject* MakeObject(const char* name, GameObject* parent = nullptr);
    // An object whose transform is a rectangle transform: anchors (0.5, 0.5), pivot
    // (0.5, 0.5), the given size.
    static GameObject* MakeRectObject(const char* name, GameObject* parent = nullptr, Vector2 size = Vector2(100.0f, 100.0f));
    static RectTransform* RectOf(GameObject* go) { return aot::CastClass<RectTransform*>(go->get_transform()); }
    // The screen and the canvases the tests read.
    static void SetScreen(int32_t width, int32_t height, float dpi);
    static void SetCanvas(Canvas* canvas, bool isRoot, int32_t renderMode);
    // How often each canvas setter reached the canvas.
    static int CanvasWrites();
    template <typename T>
    static T* Add(GameObject* go, bool enabled = true)
    {
        T* component = aot::New<T>();
        Attach(component, go, enabled);
        return component;
    }
    static void Attach(Component* component, GameObject* go, bool enabled);
    static void SetActive(GameObject* go, bool active);
    static void SetEnabled(Component* component, bool enabled);
    // The native side is gone; the wrapper stays.
    static void Destroy(TalvoEngine::Object* object);
    static void SetCameraDepth(Camera* camera, float depth);
    static void SetMainCamera(Camera* camera);
    static void SetLayerValue(int32_t id, int32_t value);

    // The engine's log since the last take: "Error: text" or "Exception: Class: message".
    static std::vector<std::string> TakeLog();
    static std::vector<std::string> TakeJournal();

    // A hit of the raycaster on the object, as a raycaster would append it.
    static RaycastResult Hit(RaycasterBase* raycaster, GameObject* go, float distance, float listIndex);

    static FakeInput& Input();
    static Touch MakeTouch(int32_t finger, float x, float y, int32_t phase, int32_t type = 0);
};

// A raycaster whose hits the test sets: every cast appends them with the list's index.
class ScriptedRaycaster final : public RaycasterBase
{
    AOT_CLASS(ScriptedRaycaster, RaycasterBase)
    ScriptedRaycaster() { hits = aot::New<System::Collections::Generic::List<GameObject*>>(); }

    void Cast(PointerEventArgs* pointer, HitList* results) override;
    Camera* get_castCamera() override { return camera; }
    int32_t get_sortOrderPriority() override { return sortOrder; }
    int32_t get_renderOrderPriority() override { return renderOrder; }

    System::Collections::Generic::List<GameObject*>* hits;
    Camera* camera;
    int32_t sortOrder;
    int32_t renderOrder;
};

// Receives pointer, selection and navigation kinds and writes them to the journal. A
// per-object action runs inside a receiver when its kind matches.
class Recorder : public MonoBehaviour,
                 public IPointerEnterReceiver,
                 public IPointerExitReceiver,
                 public IPointerDownReceiver,
                 public IPointerUpReceiver,
                 public IPointerClickReceiver,
                 public IDropReceiver,
                 public IScrollReceiver,
                 public ISelectReceiver,
                 public IDeselectReceiver,
                 public IMoveReceiver,
                 public ISubmitReceiver,
                 public ICancelReceiver,
                 public ISelectionUpdateReceiver
{
    AOT_CLASS(Recorder, MonoBehaviour)
    Recorder() {}

    void Note(const char* kind, UiEventArgs* eventArgs);
    void PointerEntered(PointerEventArgs* e) override { Note("Enter", e); }
    void PointerExited(PointerEventArgs* e) override { Note("Exit", e); }
    void PointerPressed(PointerEventArgs* e) override { Note("Down", e); }
    void PointerReleased(PointerEventArgs* e) override { Note("Up", e); }
    void PointerClicked(PointerEventArgs* e) override { Note("Click", e); }
    void Dropped(PointerEventArgs* e) override { Note("Drop", e); }
    void Scrolled(PointerEventArgs* e) override { Note("Scroll", e); }
    void Selected(UiEventArgs* e) override { Note("Select", e); }
    void Deselected(UiEventArgs* e) override { Note("Deselect", e); }
    void Moved(MoveEventArgs* e) override { Note("Move", e); }
    void Submitted(UiEventArgs* e) override { Note("Submit", e); }
    void Cancelled(UiEventArgs* e) override { Note("Cancel", e); }
    void SelectionUpdated(UiEventArgs* e) override { Note("Update", e); }

    // What to do inside a receiver of the kind `actOn`: 1 throw, 2 select `other`,
    // 3 deliver submit upward from `other`, 4 consume.
    System::String* actOn;
    int32_t action;
    GameObject* other;
};

// Receives only the drag kinds.
class DragRecorder final : public MonoBehaviour,
                           public IDragInitReceiver,
                           public IDragBeginReceiver,
                           public IDragReceiver,
                           public IDragEndReceiver
{
    AOT_CLASS(DragRecorder, MonoBehaviour)
    DragRecorder() {}

    void DragInitialized(PointerEventArgs*) override;
    void DragBegan(PointerEventArgs*) override;
    void Dragged(PointerEventArgs*) override;
    void DragEnded(PointerEventArgs*) override;
};

// A size source with values the test sets (all -1 at first) and its own priority.
class SizeSource final : public MonoBehaviour, public ILayoutSizeSource
{
    AOT_CLASS(SizeSource, MonoBehaviour)
    SizeSource()
    {
        minimum = Vector2(-1.0f, -1.0f);
        preferred = Vector2(-1.0f, -1.0f);
        flexible = Vector2(-1.0f, -1.0f);
    }

    void ComputeWidthInputs() override { ++widthInputs; }
    void ComputeHeightInputs() override { ++heightInputs; }
    float get_widthMinimum() override { return minimum.x; }
    float get_widthPreferred() override { return preferred.x; }
    float get_widthFlexible() override { return flexible.x; }
    float get_heightMinimum() override { return minimum.y; }
    float get_heightPreferred() override { return preferred.y; }
    float get_heightFlexible() override { return flexible.y; }
    int32_t get_sizePriority() override { return priority; }

    Vector2 minimum;
    Vector2 preferred;
    Vector2 flexible;
    int32_t priority;
    int32_t widthInputs;
    int32_t heightInputs;
};

// A plain component with no receivers.
class Inert final : public MonoBehaviour
{
    AOT_CLASS(Inert, MonoBehaviour)
    Inert() {}
};
} // namespace UiTests
