/*
 * Stands in for the engine's native side in UI tests: objects live as records in one table, and
 * stubs answer engine calls from it. A wrapper leads to its record through an address index, and
 * records refer to each other by table index, with -1 for none. SetUp installs the stubs, the
 * Make, Bind and Attach helpers append records, and TearDown empties the table with the log,
 * journal, input and screen state. The test components at the end write the events they receive to
 * the journal, which tests take and compare.
 */
#include "Managed/TalvoEngine.UI/Tests/UiTestWorld.h"

#include "Managed/TalvoEngine.UI/Tests/UiGraphicWorld.h"

#include <unordered_map>

#include "Managed/TalvoEngine/Tests/StubCalls.h"

namespace ManagedTests
{
// This declaration has to keep to the function's real name and parameters, or the call in TearDown
// does not link.
void ResetStubs();
}

namespace UiTests
{
using ManagedTests::Stub;

namespace
{
// One record type serves every kind of object. A game object has a transform and no owner; a
// component or transform has an owner and no parent. Fields that do not apply keep their defaults.
struct Record
{
    std::string name;
    int owner = -1;     // components and transforms: their game object's record
    int parent = -1;    // game objects: the parent's record
    int transform = -1; // game objects: their transform's record
    // The object's own flag only; ActiveInHierarchy combines it with those of the ancestors.
    bool active = true;
    bool enabled = true;
    // Cameras only.
    float depth = 0.0f;
    std::vector<int> components; // game objects: in order, the transform first
    bool isRect = false;         // transforms: a rectangle transform
    Vector2 anchorMin{0.5f, 0.5f};
    Vector2 anchorMax{0.5f, 0.5f};
    Vector2 anchoredPosition{0.0f, 0.0f};
    // With both default anchors at the centre the parent adds nothing, so a new rectangle is 100 x
    // 100 whatever it is placed in.
    Vector2 sizeDelta{100.0f, 100.0f};
    Vector2 pivot{0.5f, 0.5f};
    bool isRootCanvas = true; // canvases
    int32_t renderMode = 0;
    float scaleFactor = 1.0f;
    float referencePixelsPerUnit = 100.0f;
};

// Counts records, not game objects: each game object takes two, itself and its transform, and each
// component takes one more.
constexpr int kMaxObjects = 512;
// The wrappers, in static data so that the collector keeps them.
System::Object* s_Wrappers[kMaxObjects] = {};
// Entry i here, s_Wrappers[i] and the index stored in s_Index belong together. Records are only
// appended during a test, so an index stays good, but a reference to a record may dangle after the
// next Bind.
std::vector<Record> s_Records;
// Keyed by raw address, so it must be emptied together with s_Wrappers: a later object could get
// the address of a collected one.
std::unordered_map<const System::Object*, int> s_Index;
std::vector<std::string> s_Log;
std::vector<std::string> s_Journal;
FakeInput s_Input;
int32_t s_ScreenWidth = 800;
int32_t s_ScreenHeight = 600;
float s_ScreenDpi = 0.0f;
// Counts each call of the two canvas setters, even when the value is the same, so a test can
// notice needless writes.
int s_CanvasWrites = 0;
Camera* s_MainCamera = nullptr;
std::map<int32_t, int32_t> s_LayerValues;

// Gives -1 for null or an object that was never bound. Callers that pass this on to at() then get
// an exception and not a wrong record.
int IndexOf(const System::Object* wrapper)
{
    auto found = s_Index.find(wrapper);
    return found != s_Index.end() ? found->second : -1;
}

// Gives a wrapper its record and its native identity. Binding the same object twice would make a
// second record and leave the first one unreachable from the wrapper.
int Bind(TalvoEngine::Object* wrapper, std::string name)
{
    int index = static_cast<int>(s_Records.size());
    // Checked before anything is written, so a full table is left as it was.
    if (index >= kMaxObjects)
        throw std::runtime_error("the test scene is full");
    s_Records.push_back(Record{});
    s_Records.back().name = std::move(name);
    s_Wrappers[index] = wrapper;
    s_Index[wrapper] = index;
    // Starts at 1, so no bound object has the ID 0.
    wrapper->m_InstanceID = index + 1;
    // A distinct made-up address that only has to be non-null, as nothing here reads through it:
    // index 3 gives 0x10030. Destroy sets it to null.
    wrapper->m_CachedPtr = reinterpret_cast<void*>(0x10000 + static_cast<uintptr_t>(index) * 16);
    return index;
}

// The cast is not checked, so T must fit what was bound at that index. A negative index gives
// null, which is how a missing owner or parent comes out.
template <typename T>
T* WrapperAt(int index)
{
    return index >= 0 ? static_cast<T*>(s_Wrappers[index]) : nullptr;
}

// One inactive ancestor is enough for false. The walk ends because a parent is set only at
// creation, to an object already in the table, so no cycle can form. An index of -1 counts as
// active.
bool ActiveInHierarchy(int go)
{
    for (; go >= 0; go = s_Records[go].parent)
        if (!s_Records[go].active)
            return false;
    return true;
}

// The objects a component query walks: the object itself, then its ancestors (upward) or
// its descendants depth first (downward); inactive objects are left out unless asked for.
void CollectObjects(int go, bool recursive, bool includeInactive, bool upward, std::vector<int>& out)
{
    if (go < 0)
        return;
    // An inactive object is skipped but the walk goes on below it; its descendants fail the same
    // test, so they are left out too.
    if (includeInactive || ActiveInHierarchy(go))
        out.push_back(go);
    if (!recursive)
        return;
    if (upward)
    {
        for (int parent = s_Records[go].parent; parent >= 0; parent = s_Records[parent].parent)
            if (includeInactive || ActiveInHierarchy(parent))
                out.push_back(parent);
        return;
    }
    // Scans the whole table, so children come in the order they were made. For A with children B
    // and C, and D under B, the result is A, B, D, C.
    for (size_t child = 0; child < s_Records.size(); ++child)
        if (s_Records[child].parent == go && s_Records[child].transform >= 0 && s_Records[child].owner < 0)
            CollectObjects(static_cast<int>(child), true, includeInactive, false, out);
}

// Writes the list's items, count and version in place, as the engine fills a list.
void FillComponents(int go, System::Type* type, System::Object* list, bool recursive = false, bool includeInactive = true, bool upward = false)
{
    aot::Checked(list);
    std::vector<System::Object*> found;
    aot::Class* klass = aot::ClassFromSystemType(type);
    std::vector<int> objects;
    // A query that is not recursive looks at one object only, and finds its components even when
    // that object is inactive.
    CollectObjects(go, recursive, includeInactive || !recursive, upward, objects);
    for (int object : objects)
        for (int component : s_Records[object].components)
            if (aot::ClassIsAssignableFrom(klass, aot::ObjectGetClass(s_Wrappers[component])))
                found.push_back(s_Wrappers[component]);
    // The array gets the list's own element type and not the type searched for, which may be
    // narrower.
    aot::Class* elementClass = aot::ObjectGetClass(list)->genericArguments.at(0);
    auto* items = reinterpret_cast<aot::Array<System::Object*>*>(aot::ArrayNew(elementClass, static_cast<int32_t>(found.size())));
    for (size_t i = 0; i < found.size(); ++i)
        items->Items()[i] = found[i];
    // These offsets are the list's memory layout with 8-byte pointers: items at 16, count at 24,
    // version at 28. If that layout changes, they must change with it, as the compiler cannot
    // notice. Raising the version tells a running enumeration that the list was altered.
    char* fields = reinterpret_cast<char*>(list);
    *reinterpret_cast<System::Object**>(fields + 16) = reinterpret_cast<System::Object*>(items);
    *reinterpret_cast<int32_t*>(fields + 24) = static_cast<int32_t>(found.size());
    *reinterpret_cast<int32_t*>(fields + 28) += 1;
}

// The first match in the order of attachment wins, and the transform comes before all others. Null
// if nothing matches or there is no game object.
System::Object* FirstComponent(int go, System::Type* type)
{
    if (go < 0)
        return nullptr;
    aot::Class* klass = aot::ClassFromSystemType(type);
    for (int component : s_Records[go].components)
        if (aot::ClassIsAssignableFrom(klass, aot::ObjectGetClass(s_Wrappers[component])))
            return s_Wrappers[component];
    return nullptr;
}

// The caller passes the address one pointer past the place for the result, so the answer goes into
// the slot just before it. Null is written too, which clears that slot when nothing was found.
void WriteFastPath(void* spare, System::Object* found)
{
    *(reinterpret_cast<System::Object**>(spare) - 1) = found;
}

// Each stub is chosen by the full text of the managed signature, so that text and the function
// type beside it have to match the engine call exactly.
void InstallObjectModel()
{
    Stub<"TalvoEngine.Component::get_gameObject()", GameObject*(Component*)>::Set(
        [](Component* self) { return WrapperAt<GameObject>(s_Records.at(IndexOf(self)).owner); });
    Stub<"TalvoEngine.Component::get_transform()", Transform*(Component*)>::Set([](Component* self) {
        // Two steps, component to game object to transform. A transform asked for its own
        // transform gets itself back.
        return WrapperAt<Transform>(s_Records.at(s_Records.at(IndexOf(self)).owner).transform);
    });
    Stub<"TalvoEngine.GameObject::get_transform()", Transform*(GameObject*)>::Set(
        [](GameObject* self) { return WrapperAt<Transform>(s_Records.at(IndexOf(self)).transform); });
    Stub<"TalvoEngine.Transform::get_parentInternal()", Transform*(Transform*)>::Set([](Transform* self) {
        // Parents are recorded on game objects only, so the way leads from the transform to its
        // owner, to the owner's parent and to that one's transform.
        int parent = s_Records.at(s_Records.at(IndexOf(self)).owner).parent;
        return parent >= 0 ? WrapperAt<Transform>(s_Records[parent].transform) : nullptr;
    });
    Stub<"TalvoEngine.GameObject::get_activeInHierarchy()", int32_t(GameObject*)>::Set(
        [](GameObject* self) { return ActiveInHierarchy(IndexOf(self)); });
    Stub<"TalvoEngine.Behaviour::get_enabled()", int32_t(Behaviour*)>::Set(
        [](Behaviour* self) { return s_Records.at(IndexOf(self)).enabled; });
    Stub<"TalvoEngine.Behaviour::get_isActiveAndEnabled()", int32_t(Behaviour*)>::Set([](Behaviour* self) {
        const Record& record = s_Records.at(IndexOf(self));
        // A component without a game object has owner -1, which counts as active, so its enabled
        // flag alone decides.
        return record.enabled && ActiveInHierarchy(record.owner);
    });
    Stub<"TalvoEngine.GameObject::GetComponentsInternal(System.Type,System.Boolean,System.Boolean,System.Boolean,System.Boolean,System.Object)",
         System::Array*(GameObject*, System::Type*, int32_t, int32_t, int32_t, int32_t, System::Object*)>::
        Set([](GameObject* self, System::Type* type, int32_t, int32_t recursive, int32_t includeInactive, int32_t upward, System::Object* list) {
            // The answer goes only into the list; the returned array is always null. The unnamed
            // flag is ignored.
            FillComponents(IndexOf(self), type, list, recursive != 0, includeInactive != 0, upward != 0);
            return static_cast<System::Array*>(nullptr);
        });
    Stub<"TalvoEngine.Component::GetComponentsForListInternal(System.Type,System.Object)", void(Component*, System::Type*, System::Object*)>::Set(
        [](Component* self, System::Type* type, System::Object* list) { FillComponents(s_Records.at(IndexOf(self)).owner, type, list); });
    Stub<"TalvoEngine.Component::GetComponentFastPath(System.Type,System.IntPtr)", void(Component*, System::Type*, void*)>::Set(
        [](Component* self, System::Type* type, void* spare) { WriteFastPath(spare, FirstComponent(s_Records.at(IndexOf(self)).owner, type)); });
    Stub<"TalvoEngine.GameObject::GetComponentFastPath(System.Type,System.IntPtr)", void(GameObject*, System::Type*, void*)>::Set(
        [](GameObject* self, System::Type* type, void* spare) { WriteFastPath(spare, FirstComponent(IndexOf(self), type)); });
    Stub<"TalvoEngine.GameObject::GetComponent(System.Type)", Component*(GameObject*, System::Type*)>::Set(
        [](GameObject* self, System::Type* type) { return static_cast<Component*>(FirstComponent(IndexOf(self), type)); });
    Stub<"TalvoEngine.Object::ToString()", System::String*(TalvoEngine::Object*)>::Set([](TalvoEngine::Object* self) {
        int index = IndexOf(self);
        // An unbound object gets a placeholder where the other stubs would throw, so it can still
        // appear in a message.
        return System::String::New(index >= 0 ? s_Records[index].name.c_str() : "?");
    });
}

// The children of a game object's transform, in the order they were made.
std::vector<int> ChildTransforms(int transform)
{
    // Both get_childCount and GetChild build this list anew, so their indices agree as long as no
    // object is made in between.
    std::vector<int> children;
    int go = s_Records.at(transform).owner;
    for (size_t i = 0; i < s_Records.size(); ++i)
        if (s_Records[i].parent == go && s_Records[i].transform >= 0)
            children.push_back(s_Records[i].transform);
    return children;
}

// Works the size out from the outermost rectangle inwards: the parent's size times the anchor
// span, plus sizeDelta. In a parent 400 wide, anchors 0 and 0.5 with a sizeDelta of 20 give 400 x
// 0.5 + 20 = 220.
Vector2 RectSize(int transform)
{
    const Record& record = s_Records.at(transform);
    int parentGo = s_Records.at(record.owner).parent;
    Vector2 parentSize(0.0f, 0.0f);
    // A parent that is not marked isRect counts as size 0, so only the child's sizeDelta remains.
    // Objects from MakeUiObject are not marked.
    if (parentGo >= 0 && s_Records[s_Records[parentGo].transform].isRect)
        parentSize = RectSize(s_Records[parentGo].transform);
    return Vector2(parentSize.x * (record.anchorMax.x - record.anchorMin.x) + record.sizeDelta.x,
                   parentSize.y * (record.anchorMax.y - record.anchorMin.y) + record.sizeDelta.y);
}

// Installs the getter and setter for one Vector2 field. The field is a template argument, so the
// lambdas need no capture.
template <aot::LiteralText Get, aot::LiteralText SetName, Vector2 Record::*Field>
void InstallRectField()
{
    Stub<Get, void(RectTransform*, Vector2*)>::Set([](RectTransform* self, Vector2* out) { *out = s_Records.at(IndexOf(self)).*Field; });
    Stub<SetName, void(RectTransform*, Vector2*)>::Set([](RectTransform* self, Vector2* value) { s_Records.at(IndexOf(self)).*Field = *value; });
}

void InstallRects()
{
    Stub<"TalvoEngine.Transform::get_childCount()", int32_t(Transform*)>::Set(
        [](Transform* self) { return static_cast<int32_t>(ChildTransforms(IndexOf(self)).size()); });
    Stub<"TalvoEngine.Transform::GetChild(System.Int32)", Transform*(Transform*, int32_t)>::Set([](Transform* self, int32_t index) {
        return WrapperAt<Transform>(ChildTransforms(IndexOf(self)).at(static_cast<size_t>(index)));
    });
    Stub<"TalvoEngine.RectTransform::INTERNAL_get_rect(TalvoEngine.Rect&)", void(RectTransform*, Rect*)>::Set([](RectTransform* self, Rect* out) {
        int index = IndexOf(self);
        // The rectangle is local, with the pivot at the origin: 100 x 100 with pivot 0.5 gives
        // (-50, -50, 100, 100). The anchored position has no part in it.
        Vector2 size = RectSize(index);
        Vector2 pivot = s_Records[index].pivot;
        *out = Rect(-pivot.x * size.x, -pivot.y * size.y, size.x, size.y);
    });
    InstallRectField<"TalvoEngine.RectTransform::INTERNAL_get_anchorMin(TalvoEngine.Vector2&)",
                     "TalvoEngine.RectTransform::INTERNAL_set_anchorMin(TalvoEngine.Vector2&)", &Record::anchorMin>();
    InstallRectField<"TalvoEngine.RectTransform::INTERNAL_get_anchorMax(TalvoEngine.Vector2&)",
                     "TalvoEngine.RectTransform::INTERNAL_set_anchorMax(TalvoEngine.Vector2&)", &Record::anchorMax>();
    InstallRectField<"TalvoEngine.RectTransform::INTERNAL_get_anchoredPosition(TalvoEngine.Vector2&)",
                     "TalvoEngine.RectTransform::INTERNAL_set_anchoredPosition(TalvoEngine.Vector2&)", &Record::anchoredPosition>();
    InstallRectField<"TalvoEngine.RectTransform::INTERNAL_get_sizeDelta(TalvoEngine.Vector2&)",
                     "TalvoEngine.RectTransform::INTERNAL_set_sizeDelta(TalvoEngine.Vector2&)", &Record::sizeDelta>();
    InstallRectField<"TalvoEngine.RectTransform::INTERNAL_get_pivot(TalvoEngine.Vector2&)",
                     "TalvoEngine.RectTransform::INTERNAL_set_pivot(TalvoEngine.Vector2&)", &Record::pivot>();
    // Rectangles sit at the origin, unrotated: a screen point is its own local point.
    Stub<"TalvoEngine.Transform::INTERNAL_get_position(TalvoEngine.Vector3&)", void(Transform*, Vector3*)>::Set(
        [](Transform*, Vector3* out) { *out = Vector3(0.0f, 0.0f, 0.0f); });
    Stub<"TalvoEngine.Transform::INTERNAL_get_rotation(TalvoEngine.Quaternion&)", void(Transform*, Quaternion*)>::Set(
        [](Transform*, Quaternion* out) { *out = Quaternion(0.0f, 0.0f, 0.0f, 1.0f); });
    Stub<"TalvoEngine.Transform::INTERNAL_CALL_InverseTransformPoint(TalvoEngine.Transform,TalvoEngine.Vector3&,TalvoEngine.Vector3&)",
         void(Transform*, Vector3*, Vector3*)>::Set([](Transform*, Vector3* point, Vector3* out) { *out = *point; });
    // The screen values are read at each call, so SetScreen also takes effect in the middle of a
    // test.
    Stub<"TalvoEngine.Screen::get_width()", int32_t()>::Set([] { return s_ScreenWidth; });
    Stub<"TalvoEngine.Screen::get_height()", int32_t()>::Set([] { return s_ScreenHeight; });
    Stub<"TalvoEngine.Screen::get_dpi()", float()>::Set([] { return s_ScreenDpi; });
    Stub<"TalvoEngine.Canvas::get_isRootCanvas()", icall::Bool(Canvas*)>::Set(
        [](Canvas* self) { return icall::ToNative(s_Records.at(IndexOf(self)).isRootCanvas); });
    Stub<"TalvoEngine.Canvas::get_renderMode()", int32_t(Canvas*)>::Set([](Canvas* self) { return s_Records.at(IndexOf(self)).renderMode; });
    Stub<"TalvoEngine.Canvas::get_scaleFactor()", float(Canvas*)>::Set([](Canvas* self) { return s_Records.at(IndexOf(self)).scaleFactor; });
    Stub<"TalvoEngine.Canvas::set_scaleFactor(System.Single)", void(Canvas*, float)>::Set([](Canvas* self, float value) {
        s_Records.at(IndexOf(self)).scaleFactor = value;
        ++s_CanvasWrites;
    });
    Stub<"TalvoEngine.Canvas::get_referencePixelsPerUnit()", float(Canvas*)>::Set(
        [](Canvas* self) { return s_Records.at(IndexOf(self)).referencePixelsPerUnit; });
    Stub<"TalvoEngine.Canvas::set_referencePixelsPerUnit(System.Single)", void(Canvas*, float)>::Set([](Canvas* self, float value) {
        s_Records.at(IndexOf(self)).referencePixelsPerUnit = value;
        ++s_CanvasWrites;
    });
}

void InstallLog()
{
    Stub<"TalvoEngine.DebugLogHandler::Internal_Log(TalvoEngine.LogType,System.String,TalvoEngine.Object)",
         void(LogType, System::String*, TalvoEngine::Object*)>::Set([](LogType type, System::String* message, TalvoEngine::Object*) {
        // Only errors get a prefix of their own; every other type, warnings included, is written
        // as Log. The object passed as context is dropped.
        s_Log.push_back((type == LogType::Error ? "Error: " : "Log: ") + aot::StringToUTF8(message));
    });
    Stub<"TalvoEngine.DebugLogHandler::Internal_LogException(System.Exception,TalvoEngine.Object)", void(System::Exception*, TalvoEngine::Object*)>::Set(
        [](System::Exception* exception, TalvoEngine::Object*) {
            // The entry has the form Exception: full class name: message, so a test can check the
            // kind as well as the text.
            s_Log.push_back("Exception: " + exception->GetClass()->fullName + ": " + aot::StringToUTF8(exception->get_Message()));
        });
}

// The whole name must match, with case, after conversion to UTF-8.
bool Contains(const std::vector<std::string>& names, System::String* name)
{
    std::string text = aot::StringToUTF8(name);
    for (const std::string& entry : names)
        if (entry == text)
            return true;
    return false;
}

void InstallInput()
{
    using icall::Bool;
    Stub<"TalvoEngine.Input::INTERNAL_get_mousePosition(TalvoEngine.Vector3&)", void(Vector3*)>::Set(
        [](Vector3* out) { *out = Vector3(s_Input.mouse.x, s_Input.mouse.y, 0.0f); });
    Stub<"TalvoEngine.Input::INTERNAL_get_mouseScrollDelta(TalvoEngine.Vector2&)", void(Vector2*)>::Set([](Vector2* out) { *out = s_Input.scroll; });
    Stub<"TalvoEngine.Input::get_mousePresent()", Bool()>::Set([] { return icall::ToNative(s_Input.mousePresent); });
    // The button number is used directly as an index, so it must be one that FakeInput holds.
    Stub<"TalvoEngine.Input::GetMouseButtonDown(System.Int32)", Bool(int32_t)>::Set([](int32_t b) { return icall::ToNative(s_Input.down[b]); });
    Stub<"TalvoEngine.Input::GetMouseButtonUp(System.Int32)", Bool(int32_t)>::Set([](int32_t b) { return icall::ToNative(s_Input.up[b]); });
    Stub<"TalvoEngine.Input::GetMouseButton(System.Int32)", Bool(int32_t)>::Set([](int32_t b) { return icall::ToNative(s_Input.held[b]); });
    Stub<"TalvoEngine.Input::get_touchCount()", int32_t()>::Set([] { return static_cast<int32_t>(s_Input.touches.size()); });
    Stub<"TalvoEngine.Input::INTERNAL_CALL_GetTouch(System.Int32,TalvoEngine.Touch&)", void(int32_t, Touch*)>::Set(
        [](int32_t index, Touch* out) { *out = s_Input.touches.at(static_cast<size_t>(index)); });
    Stub<"TalvoEngine.Input::GetAxisRaw(System.String)", float(System::String*)>::Set([](System::String* name) {
        auto found = s_Input.axes.find(aot::StringToUTF8(name));
        // An axis the test has not set reads as 0, at rest.
        return found != s_Input.axes.end() ? found->second : 0.0f;
    });
    Stub<"TalvoEngine.Input::GetButtonDown(System.String)", Bool(System::String*)>::Set(
        [](System::String* name) { return icall::ToNative(Contains(s_Input.buttonsDown, name)); });
    Stub<"TalvoEngine.Time::get_unscaledTime()", float()>::Set([] { return s_Input.time; });
}

void InstallCameras()
{
    Stub<"TalvoEngine.Camera::get_depth()", float(Camera*)>::Set([](Camera* self) { return s_Records.at(IndexOf(self)).depth; });
    // All bits set: the camera sees every layer.
    Stub<"TalvoEngine.Camera::get_cullingMask()", int32_t(Camera*)>::Set([](Camera*) { return -1; });
    Stub<"TalvoEngine.Camera::get_nearClipPlane()", float(Camera*)>::Set([](Camera*) { return 0.5f; });
    // Together with the near plane at 0.5 this makes the clipping range exactly 100 units.
    Stub<"TalvoEngine.Camera::get_farClipPlane()", float(Camera*)>::Set([](Camera*) { return 100.5f; });
    Stub<"TalvoEngine.Camera::get_main()", Camera*()>::Set([] { return s_MainCamera; });
    // Every camera looks straight along +z from z -10, and the ray's x and y are those of the
    // screen point: (30, 40) starts at (30, 40, -10).
    Stub<"TalvoEngine.Camera::INTERNAL_CALL_ScreenPointToRay(TalvoEngine.Camera,TalvoEngine.Vector3&,TalvoEngine.Ray&)", void(Camera*, Vector3*, Ray*)>::Set(
        [](Camera*, Vector3* point, Ray* out) { *out = Ray(Vector3(point->x, point->y, -10.0f), Vector3(0.0f, 0.0f, 1.0f)); });
    Stub<"TalvoEngine.SortingLayer::GetLayerValueFromID(System.Int32)", int32_t(int32_t)>::Set([](int32_t id) {
        auto found = s_LayerValues.find(id);
        // A layer without a set value uses its ID as its value.
        return found != s_LayerValues.end() ? found->second : id;
    });
}
} // namespace

// Hands out the live journal, so that other test classes can write into the same sequence.
// TakeJournal swaps only the contents, so the reference stays good.
std::vector<std::string>& Journal()
{
    return s_Journal;
}

// Installs stubs only and resets no data; a test finds empty tables because the TearDown before it
// cleared them.
void UiWorldTest::SetUp()
{
    InstallObjectModel();
    InstallLog();
    InstallInput();
    InstallCameras();
    InstallRects();
}

void UiWorldTest::TearDown()
{
    ManagedTests::ResetStubs();
    // The current event system, the raycaster list and the two rebuild queues are global and
    // outlive a test. Left filled, they would hand the next one objects whose records are gone.
    EventSystem::set_current(nullptr);
    RaycasterRegistry::AllRaycasters()->Clear();
    UiRebuildRegistry::get_instance()->layoutQueue->Clear();
    UiRebuildRegistry::get_instance()->graphicQueue->Clear();
    // These static slots are what keeps the wrappers alive, so clearing them lets the collector
    // take them.
    for (System::Object*& wrapper : s_Wrappers)
        wrapper = nullptr;
    s_Records.clear();
    s_Index.clear();
    s_Log.clear();
    s_Journal.clear();
    s_Input = FakeInput();
    // These values repeat the initial ones at the declarations above. Change both together, or the
    // first test sees another screen than the rest.
    s_ScreenWidth = 800;
    s_ScreenHeight = 600;
    s_ScreenDpi = 0.0f;
    s_CanvasWrites = 0;
    s_MainCamera = nullptr;
    s_LayerValues.clear();
}

namespace
{
// Makes a game object and its transform as two records linked both ways. A null or unbound parent
// makes it a root.
GameObject* MakeWithTransform(const char* name, GameObject* parent, aot::Class* transformClass)
{
    auto* go = static_cast<GameObject*>(aot::ObjectNew(GameObject::StaticClass()));
    // Bound before the transform is allocated, so the table already holds the game object if that
    // allocation starts a collection.
    int index = Bind(go, name);
    s_Records[index].parent = parent != nullptr ? IndexOf(parent) : -1;
    auto* transform = static_cast<Transform*>(aot::ObjectNew(transformClass));
    // This second Bind may move the records, so the code below goes by index and keeps no
    // reference across it.
    int transformIndex = Bind(transform, name);
    s_Records[transformIndex].owner = index;
    s_Records[index].transform = transformIndex;
    // The transform goes first in the component list, the order that component queries rely on.
    s_Records[index].components.push_back(transformIndex);
    return go;
}
} // namespace

GameObject* UiWorldTest::MakeObject(const char* name, GameObject* parent)
{
    return MakeWithTransform(name, parent, Transform::StaticClass());
}

GameObject* UiWorldTest::MakeRectObject(const char* name, GameObject* parent, Vector2 size)
{
    GameObject* go = MakeWithTransform(name, parent, RectTransform::StaticClass());
    // The reference is taken after both records exist, so no append can invalidate it here.
    Record& transform = s_Records.at(s_Records.at(IndexOf(go)).transform);
    // Marks the rectangle as one whose size counts for its children in RectSize.
    transform.isRect = true;
    transform.sizeDelta = size;
    return go;
}

void UiWorldTest::SetScreen(int32_t width, int32_t height, float dpi)
{
    s_ScreenWidth = width;
    s_ScreenHeight = height;
    s_ScreenDpi = dpi;
}

void UiWorldTest::SetCanvas(Canvas* canvas, bool isRoot, int32_t renderMode)
{
    Record& record = s_Records.at(IndexOf(canvas));
    record.isRootCanvas = isRoot;
    record.renderMode = renderMode;
}

int UiWorldTest::CanvasWrites()
{
    return s_CanvasWrites;
}

// Unlike MakeRectObject, this leaves isRect unset: the transform is a RectTransform by class, but
// its children see a parent of size 0.
GameObject* UiWorldTest::MakeUiObject(const char* name, GameObject* parent)
{
    return MakeWithTransform(name, parent, RectTransform::StaticClass());
}

int UiWorldTest::RecordOf(const System::Object* object)
{
    return IndexOf(object);
}

// For objects that belong to no game object. Asked for its game object, such a component gets
// null.
void UiWorldTest::BindObject(TalvoEngine::Object* object, const char* name)
{
    Bind(object, name);
}

void UiWorldTest::Attach(Component* component, GameObject* go, bool enabled)
{
    int goIndex = IndexOf(go);
    // The component takes the game object's name, which is what the journal and ToString show for
    // it. An unbound game object throws here, before any record is made.
    int index = Bind(component, s_Records.at(goIndex).name);
    s_Records[index].owner = goIndex;
    s_Records[index].enabled = enabled;
    s_Records[goIndex].components.push_back(index);
}

// Changes the flag only. No enable or disable method runs, so a test that needs one has to call
// it.
void UiWorldTest::SetActive(GameObject* go, bool active)
{
    s_Records.at(IndexOf(go)).active = active;
}

void UiWorldTest::SetEnabled(Component* component, bool enabled)
{
    s_Records.at(IndexOf(component)).enabled = enabled;
}

// Clears only the native pointer. The record stays, so component queries still list the object and
// its children keep their parent.
void UiWorldTest::Destroy(TalvoEngine::Object* object)
{
    object->m_CachedPtr = nullptr;
}

void UiWorldTest::SetCameraDepth(Camera* camera, float depth)
{
    s_Records.at(IndexOf(camera)).depth = depth;
}

void UiWorldTest::SetMainCamera(Camera* camera)
{
    s_MainCamera = camera;
}

void UiWorldTest::SetLayerValue(int32_t id, int32_t value)
{
    s_LayerValues[id] = value;
}

std::vector<std::string> UiWorldTest::TakeLog()
{
    std::vector<std::string> taken;
    // The swap empties the log, so each call returns only what was written since the last one.
    taken.swap(s_Log);
    return taken;
}

std::vector<std::string> UiWorldTest::TakeJournal()
{
    std::vector<std::string> taken;
    taken.swap(s_Journal);
    return taken;
}

// Fields not set here are zero, from the value initialisation.
RaycastResult UiWorldTest::Hit(RaycasterBase* raycaster, GameObject* go, float distance, float listIndex)
{
    RaycastResult hit{};
    hit.m_GameObject = go;
    hit.raycaster = raycaster;
    hit.hitDistance = distance;
    hit.listIndex = listIndex;
    return hit;
}

// Returns the live state, so a change shows in the next stubbed input call, with no step between.
FakeInput& UiWorldTest::Input()
{
    return s_Input;
}

// Phase and type are raw numbers turned into the enums without a check.
Touch UiWorldTest::MakeTouch(int32_t finger, float x, float y, int32_t phase, int32_t type)
{
    Touch touch{};
    touch.m_FingerId = finger;
    touch.m_Position = Vector2(x, y);
    touch.m_Phase = static_cast<TouchPhase>(phase);
    touch.m_Type = static_cast<TouchType>(type);
    return touch;
}

// ---- Test classes --------------------------------------------------------------------------

void ScriptedRaycaster::Cast(PointerEventArgs* pointer, HitList* results)
{
    for (int32_t i = 0; i < hits->get_Count(); ++i)
    {
        RaycastResult hit{};
        hit.m_GameObject = hits->get_Item(i);
        hit.raycaster = this;
        hit.hitDistance = static_cast<float>(i + 1);
        // Read before the hit is added, so it continues the numbering of raycasters that ran
        // earlier: with two results present, the first hit here gets index 2 but distance 1.
        hit.listIndex = static_cast<float>(results->get_Count());
        hit.screenPoint = pointer->location;
        results->Add(hit);
    }
}

void Recorder::Note(const char* kind, UiEventArgs* eventArgs)
{
    std::string name = s_Records.at(IndexOf(this)).name;
    // Written before any action, so a receiver that fails still leaves its entry.
    s_Journal.push_back(name + ":" + kind);
    // Without actOn the recorder only notes. With it, the action runs for the one kind whose text
    // matches exactly.
    if (actOn == nullptr || !actOn->EqualsUTF8(kind))
        return;
    switch (action)
    {
    case 1:
        // The raise leaves Note, which is why no break follows. It lets a test see how delivery
        // copes with a failing receiver.
        aot::RaiseInvalidOperation("receiver failed");
    case 2:
        // Changes the selection while an event is still being delivered.
        aot::Checked(eventArgs->system)->SelectObject(other);
        break;
    case 3:
        // Starts a second delivery, a submit, from inside the first one, using the same event
        // arguments.
        UiEventDispatcher::DeliverUpward(other, eventArgs, UiEventDispatcher::get_submitCall());
        break;
    case 4:
        eventArgs->Consume();
        break;
    default:
        break;
    }
}

namespace
{
// Uses the same name:kind form as Recorder::Note, so drag entries and other events can be compared
// in one sequence.
void NoteDrag(DragRecorder* self, const char* kind)
{
    s_Journal.push_back(s_Records.at(IndexOf(self)).name + ":" + kind);
}
} // namespace

void DragRecorder::DragInitialized(PointerEventArgs*)
{
    NoteDrag(this, "DragInit");
}
void DragRecorder::DragBegan(PointerEventArgs*)
{
    NoteDrag(this, "DragBegin");
}
void DragRecorder::Dragged(PointerEventArgs*)
{
    NoteDrag(this, "Drag");
}
void DragRecorder::DragEnded(PointerEventArgs*)
{
    NoteDrag(this, "DragEnd");
}

AOT_DEFINE_CLASS(ScriptedRaycaster, "UiTests", "ScriptedRaycaster")
{
    AOT_FIELD(hits);
    AOT_FIELD(camera);
    AOT_FIELD(sortOrder);
    AOT_FIELD(renderOrder);
}

// Component queries match by class, so a Recorder counts as a receiver for just the interfaces
// declared here. Drag events are not among them; DragRecorder takes those, and a test attaches it
// where an object should accept drags.
AOT_DEFINE_CLASS(Recorder, "UiTests", "Recorder")
{
    d.Interface<IPointerEnterReceiver>();
    d.Interface<IPointerExitReceiver>();
    d.Interface<IPointerDownReceiver>();
    d.Interface<IPointerUpReceiver>();
    d.Interface<IPointerClickReceiver>();
    d.Interface<IDropReceiver>();
    d.Interface<IScrollReceiver>();
    d.Interface<ISelectReceiver>();
    d.Interface<IDeselectReceiver>();
    d.Interface<IMoveReceiver>();
    d.Interface<ISubmitReceiver>();
    d.Interface<ICancelReceiver>();
    d.Interface<ISelectionUpdateReceiver>();
    AOT_FIELD(actOn);
    AOT_FIELD(action);
    AOT_FIELD(other);
}

AOT_DEFINE_CLASS(DragRecorder, "UiTests", "DragRecorder")
{
    d.Interface<IDragInitReceiver>();
    d.Interface<IDragBeginReceiver>();
    d.Interface<IDragReceiver>();
    d.Interface<IDragEndReceiver>();
}

// Declares no interface, so it gives an object a component that receives no events.
AOT_DEFINE_CLASS(Inert, "UiTests", "Inert") {}

// A layout source whose answers come from plain fields, which a test can set directly.
AOT_DEFINE_CLASS(SizeSource, "UiTests", "SizeSource")
{
    d.Interface<ILayoutSizeSource>();
    AOT_FIELD(minimum);
    AOT_FIELD(preferred);
    AOT_FIELD(flexible);
    AOT_FIELD(priority);
}

// A test class has to be in this list as well as having its definition, including those defined
// for the graphic tests.
void RegisterUiTestImage()
{
    aot::RegisterImage("UiTests.dll", {&ScriptedRaycaster::StaticClass, &Recorder::StaticClass, &DragRecorder::StaticClass, &Inert::StaticClass,
                                      &TestGraphic::StaticClass, &MaterialSwap::StaticClass, &FixedFilter::StaticClass, &ProbeElement::StaticClass,
                                      &SizeSource::StaticClass});
}
} // namespace UiTests
