/*
 * Answers transform, rectangle transform and log calls from a fixed table of slots, one per
 * wrapper made by the test. A handler finds its slot by searching for the wrapper pointer, then
 * reads or stores plain values there. Setters also append a line of text to a shared list, which
 * tests compare with what they expect. A test calls Install first, then makes wrappers and links
 * them, because Install empties the slots and lists.
 */
#include "Managed/TalvoEngine/Tests/TransformStubs.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace ManagedTests
{
using namespace TalvoEngine;

namespace
{
// Builds one record line, so position (1, 2.5, 0) becomes "position 1 2.5 0". Tests compare these
// strings exactly, and %g drops trailing zeros.
std::string Text(const char* name, std::initializer_list<float> values)
{
    std::string out = name;
    for (float v : values)
    {
        // %g prints at most six significant digits, so sign, exponent and leading space fit well
        // within 32 characters.
        char buffer[32];
        std::snprintf(buffer, sizeof(buffer), " %g", static_cast<double>(v));
        out += buffer;
    }
    return out;
}

template <aot::LiteralText Name, typename V>
using Access = Stub<Name, void(Transform*, V*)>;

// The getter and setter of one stored value, the setter recording its write.
template <aot::LiteralText GetName, aot::LiteralText SetName, typename V, V StubTransformValues::*Field>
void InstallValue(const char* label)
{
    // Reads the slot at call time, so a value the test puts in through Of is seen by the next
    // managed read.
    Access<GetName, V>::Set([](Transform* self, V* out) { *out = StubTransforms::Of(self).*Field; });
    // The handler keeps the label pointer, not a copy of the text, so labels must be string
    // literals. The write touches one field only: setting position leaves localPosition as it was.
    Access<SetName, V>::Set([label](Transform* self, V* in) {
        StubTransforms::Of(self).*Field = *in;
        if constexpr (std::is_same_v<V, Vector2>)
            StubTransforms::Writes().push_back(Text(label, {in->x, in->y}));
        else if constexpr (std::is_same_v<V, Vector3>)
            StubTransforms::Writes().push_back(Text(label, {in->x, in->y, in->z}));
        else
            StubTransforms::Writes().push_back(Text(label, {in->x, in->y, in->z, in->w}));
    });
}
} // namespace

std::vector<std::string>& StubTransforms::Writes()
{
    static std::vector<std::string> writes;
    return writes;
}

std::vector<std::string>& StubTransforms::Log()
{
    static std::vector<std::string> log;
    return log;
}

std::vector<int32_t>& StubTransforms::ChildRequests()
{
    static std::vector<int32_t> requests;
    return requests;
}

// A linear search over the slots in use. An unknown wrapper fails the test without stopping it,
// and the caller goes on with slot 0.
int StubTransforms::IndexOf(Transform* wrapper)
{
    for (int i = 0; i < s_Count; ++i)
        if (s_Wrappers[i] == wrapper)
            return i;
    ADD_FAILURE() << "a transform the test did not make";
    return 0;
}

// The reference points into the static table, so it stays usable while more wrappers are made;
// Install resets the value behind it.
StubTransformValues& StubTransforms::Of(Transform* wrapper)
{
    return s_Values[IndexOf(wrapper)];
}

// Links both sides, as the child count reads the list and the parent getter reads the index. It
// records no write. A previous parent's list isn't touched, so link a child that has no parent.
void StubTransforms::AddChild(Transform* parent, Transform* child)
{
    Of(parent).children.push_back(IndexOf(child));
    Of(child).parent = IndexOf(parent);
}

// The index must be in range, as nothing checks it here. Later children move down one place:
// removing index 0 from slots {1, 2, 3} leaves {2, 3}. The removed child keeps its slot and
// becomes a root.
void StubTransforms::RemoveChildAt(Transform* parent, int index)
{
    std::vector<int>& children = Of(parent).children;
    // Must come before the erase, which shifts the entry holding the child's slot.
    s_Values[children[static_cast<size_t>(index)]].parent = -1;
    children.erase(children.begin() + index);
}

void StubTransforms::Install()
{
    for (int i = 0; i < kSlots; ++i)
    {
        s_Wrappers[i] = nullptr;
        // Back to the defaults: scale 1, identity rotations, no parent and no children.
        s_Values[i] = StubTransformValues();
    }
    s_Count = 0;
    Writes().clear();
    ChildRequests().clear();
    Log().clear();
    Stub<"TalvoEngine.DebugLogHandler::Internal_Log(TalvoEngine.LogType,System.String,TalvoEngine.Object)",
         void(LogType, System::String*, TalvoEngine::Object*)>::Set([](LogType type, System::String* message, TalvoEngine::Object* context) {
        // A null context is logged as ID 0, so such a line ends in "|0".
        Log().push_back(std::to_string(static_cast<int>(type)) + "|" + aot::StringToUTF8(message) + "|" +
                        std::to_string(context != nullptr ? context->m_InstanceID : 0));
    });

    InstallValue<"TalvoEngine.Transform::INTERNAL_get_position(TalvoEngine.Vector3&)",
                 "TalvoEngine.Transform::INTERNAL_set_position(TalvoEngine.Vector3&)", Vector3, &StubTransformValues::position>(
        "position");
    InstallValue<"TalvoEngine.Transform::INTERNAL_get_localPosition(TalvoEngine.Vector3&)",
                 "TalvoEngine.Transform::INTERNAL_set_localPosition(TalvoEngine.Vector3&)", Vector3,
                 &StubTransformValues::localPosition>("localPosition");
    InstallValue<"TalvoEngine.Transform::INTERNAL_get_localScale(TalvoEngine.Vector3&)",
                 "TalvoEngine.Transform::INTERNAL_set_localScale(TalvoEngine.Vector3&)", Vector3, &StubTransformValues::localScale>(
        "localScale");
    InstallValue<"TalvoEngine.Transform::INTERNAL_get_rotation(TalvoEngine.Quaternion&)",
                 "TalvoEngine.Transform::INTERNAL_set_rotation(TalvoEngine.Quaternion&)", Quaternion, &StubTransformValues::rotation>(
        "rotation");
    InstallValue<"TalvoEngine.Transform::INTERNAL_get_localRotation(TalvoEngine.Quaternion&)",
                 "TalvoEngine.Transform::INTERNAL_set_localRotation(TalvoEngine.Quaternion&)", Quaternion,
                 &StubTransformValues::localRotation>("localRotation");
    // These handlers take a Transform pointer too, since the slot table holds both kinds of
    // wrapper under that type.
    InstallValue<"TalvoEngine.RectTransform::INTERNAL_get_anchorMin(TalvoEngine.Vector2&)",
                 "TalvoEngine.RectTransform::INTERNAL_set_anchorMin(TalvoEngine.Vector2&)", Vector2, &StubTransformValues::anchorMin>(
        "anchorMin");
    InstallValue<"TalvoEngine.RectTransform::INTERNAL_get_anchorMax(TalvoEngine.Vector2&)",
                 "TalvoEngine.RectTransform::INTERNAL_set_anchorMax(TalvoEngine.Vector2&)", Vector2, &StubTransformValues::anchorMax>(
        "anchorMax");
    InstallValue<"TalvoEngine.RectTransform::INTERNAL_get_anchoredPosition(TalvoEngine.Vector2&)",
                 "TalvoEngine.RectTransform::INTERNAL_set_anchoredPosition(TalvoEngine.Vector2&)", Vector2,
                 &StubTransformValues::anchoredPosition>("anchoredPosition");
    InstallValue<"TalvoEngine.RectTransform::INTERNAL_get_sizeDelta(TalvoEngine.Vector2&)",
                 "TalvoEngine.RectTransform::INTERNAL_set_sizeDelta(TalvoEngine.Vector2&)", Vector2, &StubTransformValues::sizeDelta>(
        "sizeDelta");
    InstallValue<"TalvoEngine.RectTransform::INTERNAL_get_pivot(TalvoEngine.Vector2&)",
                 "TalvoEngine.RectTransform::INTERNAL_set_pivot(TalvoEngine.Vector2&)", Vector2, &StubTransformValues::pivot>("pivot");
    // The rectangle is whatever the test stored through Of; it isn't worked out from the anchors,
    // size or pivot, and there is no setter stub.
    Stub<"TalvoEngine.RectTransform::INTERNAL_get_rect(TalvoEngine.Rect&)", void(Transform*, Rect*)>::Set(
        [](Transform* self, Rect* out) { *out = Of(self).rect; });

    // World conversions over the stored world pose (no scale).
    using Convert = void(Transform*, Vector3*, Vector3*);
    // Directions turn with the rotation and ignore the position.
    Stub<"TalvoEngine.Transform::INTERNAL_CALL_TransformDirection(TalvoEngine.Transform,TalvoEngine.Vector3&,TalvoEngine.Vector3&)",
         Convert>::Set([](Transform* self, Vector3* in, Vector3* out) { *out = Of(self).rotation * *in; });
    Stub<"TalvoEngine.Transform::INTERNAL_CALL_TransformPoint(TalvoEngine.Transform,TalvoEngine.Vector3&,TalvoEngine.Vector3&)",
         Convert>::Set([](Transform* self, Vector3* in, Vector3* out) { *out = Of(self).position + Of(self).rotation * *in; });
    Stub<"TalvoEngine.Transform::INTERNAL_CALL_InverseTransformPoint(TalvoEngine.Transform,TalvoEngine.Vector3&,TalvoEngine."
         "Vector3&)",
         Convert>::Set([](Transform* self, Vector3* in, Vector3* out) {
        // Undoes TransformPoint in reverse order: subtract the position, then turn by the
        // conjugate, which is the inverse for a unit rotation. With position (1, 0, 0) and no
        // rotation, (3, 0, 0) gives (2, 0, 0).
        Quaternion r = Of(self).rotation;
        *out = Quaternion(-r.x, -r.y, -r.z, r.w) * (*in - Of(self).position);
    });
    // Only records the target and up vector; the stored rotation doesn't change.
    Stub<"TalvoEngine.Transform::INTERNAL_CALL_LookAt(TalvoEngine.Transform,TalvoEngine.Vector3&,TalvoEngine.Vector3&)",
         void(Transform*, Vector3*, Vector3*)>::Set([](Transform*, Vector3* at, Vector3* up) {
        Writes().push_back(Text("LookAt", {at->x, at->y, at->z, up->x, up->y, up->z}));
    });

    Stub<"TalvoEngine.Transform::get_childCount()", int32_t(Transform*)>::Set(
        [](Transform* self) { return static_cast<int32_t>(Of(self).children.size()); });
    Stub<"TalvoEngine.Transform::GetChild(System.Int32)", Transform*(Transform*, int32_t)>::Set([](Transform* self, int32_t index) {
        // Recorded before the range check, so a refused index shows up too: with two children,
        // asking for 2 is listed and then raises.
        ChildRequests().push_back(index);
        const std::vector<int>& children = Of(self).children;
        if (index < 0 || static_cast<size_t>(index) >= children.size())
            aot::RaiseByName("System", "IndexOutOfRangeException", "child index");
        return s_Wrappers[children[static_cast<size_t>(index)]];
    });
    Stub<"TalvoEngine.Transform::get_parentInternal()", Transform*(Transform*)>::Set([](Transform* self) {
        const int parent = Of(self).parent;
        return parent < 0 ? nullptr : s_Wrappers[parent];
    });
    // Records the request without relinking, so get_parentInternal still answers with the parent
    // set by AddChild.
    Stub<"TalvoEngine.Transform::set_parentInternal(TalvoEngine.Transform)", void(Transform*, Transform*)>::Set(
        [](Transform*, Transform* parent) { Writes().push_back(parent == nullptr ? "parent null" : "parent " + std::to_string(parent->m_InstanceID)); });
    Stub<"TalvoEngine.Transform::SetParent(TalvoEngine.Transform,System.Boolean)", void(Transform*, Transform*, int32_t)>::Set(
        [](Transform*, Transform* parent, int32_t stays) {
            // A null parent is written as 0 here, not as "null": SetParent(null, true) with a flag
            // of 1 reads "SetParent 0 1".
            Writes().push_back("SetParent " + std::to_string(parent != nullptr ? parent->m_InstanceID : 0) + " " + std::to_string(stays));
        });
}
} // namespace ManagedTests
