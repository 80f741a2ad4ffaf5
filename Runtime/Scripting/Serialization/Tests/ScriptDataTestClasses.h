#pragma once

// Managed classes of the script data tests: the engine's serialized value types, the
// built-in handle classes, the serialization attributes and callback interface of the
// test "TalvoEngine.dll", and the "field zoo" of "Game.dll": every field kind, nested
// classes and structs, arrays and lists of each, enums, a delegate, a self-typed node,
// an A -> B -> A cycle and both serialization callbacks.

#include "Platform/AotRuntime/AotCorlib.h"
#include "Platform/AotRuntime/AotDelegate.h"
#include "Runtime/Scripting/Tests/ScriptComponentTestClasses.h"

namespace TalvoEngine
{
struct Vector2
{
    AOT_STRUCT(Vector2)
    float x;
    float y;
};
struct Vector4
{
    AOT_STRUCT(Vector4)
    float x, y, z, w;
};
struct Rect
{
    AOT_STRUCT(Rect)
    float m_XMin, m_YMin, m_Width, m_Height;
};
struct Quaternion
{
    AOT_STRUCT(Quaternion)
    float x, y, z, w;
};
// Column by column: element (row r, column c) is m[4c + r].
struct Matrix4x4
{
    AOT_STRUCT(Matrix4x4)
    float m[16];
};
struct Bounds
{
    AOT_STRUCT(Bounds)
    Vector3 m_Center;
    Vector3 m_Extents;
};
struct Color
{
    AOT_STRUCT(Color)
    float r, g, b, a;
};
struct Color32
{
    AOT_STRUCT(Color32)
    uint8_t r, g, b, a;
};
struct LayerMask
{
    AOT_STRUCT(LayerMask)
    int32_t m_Mask;
};

// Handle classes: the native value's address is the first field; the test's internal
// calls "TalvoEngine.<Class>::Init()" make it.
class AnimationCurve final : public System::Object
{
    AOT_CLASS(AnimationCurve, System::Object)
    AnimationCurve();
    void* m_Ptr;
};
class Gradient final : public System::Object
{
    AOT_CLASS(Gradient, System::Object)
    Gradient();
    void* m_Ptr;
};
class RectOffset final : public System::Object
{
    AOT_CLASS(RectOffset, System::Object)
    RectOffset();
    void* m_Ptr;
};

class SerializeField final : public System::Attribute
{
    AOT_CLASS(SerializeField, System::Attribute)
    SerializeField() {}
};
class SerializePrivateVariables final : public System::Attribute
{
    AOT_CLASS(SerializePrivateVariables, System::Attribute)
    SerializePrivateVariables() {}
};
class ISerializationCallbackReceiver
{
    AOT_INTERFACE(ISerializationCallbackReceiver)
    virtual void OnBeforeSerialize() = 0;
    virtual void OnAfterDeserialize() = 0;
};
} // namespace TalvoEngine

namespace Game
{
enum class ZooIntEnum : int32_t
{
    kLow = 1,
    kHigh = 0x01020304,
};
AOT_ENUM(ZooIntEnum)
enum class ZooByteEnum : uint8_t
{
    kOne = 1,
    kSeven = 7,
};
AOT_ENUM(ZooByteEnum)
enum class ZooLongEnum : int64_t
{
    kBig = 1,
};
AOT_ENUM(ZooLongEnum)

class ZooHandler final : public aot::DelegateOf<void(int32_t)>
{
    AOT_CLASS(ZooHandler, aot::DelegateOf<void(int32_t)>)
    ZooHandler() {}
};

// A serializable class: id 7 and the name "it" by default.
class ZooItem final : public System::Object
{
    AOT_CLASS(ZooItem, System::Object)
    ZooItem();
    int32_t id;
    System::String* name;
};

// A serializable struct.
struct ZooPoint
{
    AOT_STRUCT(ZooPoint)
    int16_t x;
    int32_t y;
};

// A node holding its own class: `next` is never serialized inside it.
class ZooNode final : public System::Object
{
    AOT_CLASS(ZooNode, System::Object)
    ZooNode() { value = 5; }
    int32_t value;
    ZooNode* next;
};

class ZooB;
class ZooA final : public System::Object
{
    AOT_CLASS(ZooA, System::Object)
    ZooA() { a = 1; }
    int32_t a;
    ZooB* b;
};
class ZooB final : public System::Object
{
    AOT_CLASS(ZooB, System::Object)
    ZooB() { b = 2; }
    int32_t b;
    ZooA* a;
};

// Not serializable: never nested.
class ZooPlain final : public System::Object
{
    AOT_CLASS(ZooPlain, System::Object)
    ZooPlain() {}
    int32_t value;
};

class ZooBase : public TalvoEngine::MonoBehaviour
{
    AOT_CLASS(ZooBase, TalvoEngine::MonoBehaviour)
    ZooBase() {}
    int32_t baseValue;
};

// Every kind of field, in the order the stream carries them (skipped ones between).
class Zoo final : public ZooBase, public TalvoEngine::ISerializationCallbackReceiver
{
    AOT_CLASS(Zoo, ZooBase)
    Zoo() {}
    bool flag;
    int32_t number;
    char16_t letter;
    int8_t s8;
    uint8_t u8;
    int16_t s16;
    uint16_t u16;
    uint32_t u32;
    int64_t s64;
    uint64_t u64;
    float f32;
    double f64;
    System::String* text;
    System::String* nullText;
    TalvoEngine::Vector2 v2;
    TalvoEngine::Vector3 v3;
    TalvoEngine::Vector4 v4;
    TalvoEngine::Rect rect;
    TalvoEngine::Quaternion rotation;
    TalvoEngine::Matrix4x4 matrix;
    TalvoEngine::Bounds bounds;
    TalvoEngine::Color color;
    TalvoEngine::Color32 color32;
    TalvoEngine::LayerMask mask;
    ZooIntEnum intEnum;
    ZooByteEnum byteEnum;
    ZooLongEnum longEnum;          // unsupported: logged, skipped
    TalvoEngine::AnimationCurve* curve;
    TalvoEngine::Gradient* gradient;
    TalvoEngine::RectOffset* offsets;
    TalvoEngine::Object* target;
    ZooItem* item;
    ZooPoint point;
    ZooNode* node;
    ZooPlain* plain;               // not serializable
    ZooHandler* handler;           // delegate
    System::Object* anything;      // System.Object
    aot::Array<int32_t>* ints;
    aot::Array<uint8_t>* bytes;
    aot::Array<bool>* bools;
    aot::Array<System::String*>* names;
    aot::Array<TalvoEngine::Object*>* targets;
    aot::Array<TalvoEngine::Matrix4x4>* matrices;
    aot::Array<TalvoEngine::AnimationCurve*>* curves;
    aot::Array<ZooItem*>* items;
    aot::Array<ZooPoint>* points;
    System::Collections::Generic::List<int32_t>* intList;
    System::Collections::Generic::List<int32_t>* nullList;
    System::Collections::Generic::List<ZooItem*>* itemList;
    int32_t hidden;                // private
    int32_t kept;                  // private with SerializeField
    int32_t readOnly;              // init-only
    int32_t notSerialized;         // not serialized
    int32_t dotted;                // a name with a dot
    static int32_t s_Shared;

    void OnBeforeSerialize() override { ++beforeCalls; }
    void OnAfterDeserialize() override { ++afterCalls; }
    int32_t beforeCalls;           // notes (not serialized)
    int32_t afterCalls;
};

// Private fields of a class marked SerializePrivateVariables are serialized; a
// derived class's own private ones are not.
class ZooPrivate : public TalvoEngine::MonoBehaviour
{
    AOT_CLASS(ZooPrivate, TalvoEngine::MonoBehaviour)
    ZooPrivate() { secret = 11; }
    int32_t secret;
};
class ZooPrivateChild final : public ZooPrivate
{
    AOT_CLASS(ZooPrivateChild, ZooPrivate)
    ZooPrivateChild() { own = 12; }
    int32_t own;
};

// The depth limit: a cycle through a field and twice through arrays.
class ZooCycle final : public TalvoEngine::MonoBehaviour
{
    AOT_CLASS(ZooCycle, TalvoEngine::MonoBehaviour)
    ZooCycle() {}
    ZooA* first;
    ZooA* second;
    aot::Array<ZooA*>* many;
    aot::Array<ZooB*>* more;
};

// Serialization callbacks on a struct's storage and a callback that throws.
struct ZooCounter
{
    AOT_STRUCT(ZooCounter)
    int32_t count;
    void OnBeforeSerialize() { ++count; }
    void OnAfterDeserialize() {}
};
class ZooThrower final : public System::Object, public TalvoEngine::ISerializationCallbackReceiver
{
    AOT_CLASS(ZooThrower, System::Object)
    ZooThrower() { value = 3; }
    int32_t value;
    void OnBeforeSerialize() override;
    void OnAfterDeserialize() override {}
};
class ZooHooks final : public TalvoEngine::MonoBehaviour
{
    AOT_CLASS(ZooHooks, TalvoEngine::MonoBehaviour)
    ZooHooks() { last = 9; }
    ZooCounter counter;
    ZooThrower* thrower;
    int32_t last;
};

// A class with a name of 150 letters.
class ZooLongName final : public TalvoEngine::Object
{
    AOT_CLASS(ZooLongName, TalvoEngine::Object)
    ZooLongName() {}
};

// Typed references to engine objects: a wrapper of another class must never land here.
class ZooLinks final : public TalvoEngine::MonoBehaviour
{
    AOT_CLASS(ZooLinks, TalvoEngine::MonoBehaviour)
    ZooLinks() {}
    TalvoEngine::Transform* child;
    TalvoEngine::GameObject* owner;
    aot::Array<TalvoEngine::Transform*>* children;
};

// A script as it was when its data was written (ZooOld) and as it is now (ZooNew).
class ZooOld final : public TalvoEngine::MonoBehaviour
{
    AOT_CLASS(ZooOld, TalvoEngine::MonoBehaviour)
    ZooOld() {}
    int32_t first;
    int32_t second;
    aot::Array<System::String*>* gone;      // removed
    int32_t oldName;                        // renamed to newName
    int32_t asFloat;                        // now a float
    int64_t wide;                           // now an int
    int32_t narrow;                         // now a long
    double precise;                         // now a float
    bool wasBool;                           // now an int
    int32_t notText;                        // now a string
    aot::Array<int32_t>* values;            // now a list
    aot::Array<int32_t>* floats;            // now a float array
    aot::Array<float>* counts;              // now an int array
    int32_t single;                         // now an int array
    TalvoEngine::Object* link;              // now a transform
    aot::Array<TalvoEngine::Object*>* links; // now transforms
    aot::Array<TalvoEngine::Vector3>* path;
    aot::Array<ZooItem*>* same;
    aot::Array<ZooItem*>* resized;
    ZooItem* item;
};
class ZooNew final : public TalvoEngine::MonoBehaviour
{
    AOT_CLASS(ZooNew, TalvoEngine::MonoBehaviour)
    ZooNew();
    int32_t second;
    int32_t first;
    int32_t newName;
    float asFloat;
    int32_t wide;
    int64_t narrow;
    float precise;
    int32_t wasBool;
    System::String* notText;
    System::Collections::Generic::List<int32_t>* values;
    aot::Array<float>* floats;
    aot::Array<int32_t>* counts;
    aot::Array<int32_t>* single;
    TalvoEngine::Transform* link;
    aot::Array<TalvoEngine::Transform*>* links;
    aot::Array<TalvoEngine::Vector3>* path;
    aot::Array<ZooItem*>* same;
    aot::Array<ZooItem*>* resized;
    ZooItem* item;
    aot::Array<int32_t>* keptArray;         // added
    aot::Array<int32_t>* nullArray;         // added, null
    int32_t added;                          // added
};

// No serialized fields at all.
class ZooEmpty final : public TalvoEngine::MonoBehaviour
{
    AOT_CLASS(ZooEmpty, TalvoEngine::MonoBehaviour)
    ZooEmpty() {}
};

// Scripts of the load-order tests: each keeps one int and one field of a kind; the first
// is also the layout of them all without that field.
class OrderKept final : public TalvoEngine::MonoBehaviour
{
    AOT_CLASS(OrderKept, TalvoEngine::MonoBehaviour)
    OrderKept() {}
    int32_t kept;
};
class OrderNumber final : public TalvoEngine::MonoBehaviour
{
    AOT_CLASS(OrderNumber, TalvoEngine::MonoBehaviour)
    OrderNumber() {}
    int32_t kept;
    int32_t number;
};
class OrderText final : public TalvoEngine::MonoBehaviour
{
    AOT_CLASS(OrderText, TalvoEngine::MonoBehaviour)
    OrderText() {}
    int32_t kept;
    System::String* text;
};
class OrderItem final : public TalvoEngine::MonoBehaviour
{
    AOT_CLASS(OrderItem, TalvoEngine::MonoBehaviour)
    OrderItem() {}
    int32_t kept;
    ZooItem* item;
};
class OrderPoints final : public TalvoEngine::MonoBehaviour
{
    AOT_CLASS(OrderPoints, TalvoEngine::MonoBehaviour)
    OrderPoints() {}
    int32_t kept;
    aot::Array<ZooPoint>* points;
};
class OrderLink final : public TalvoEngine::MonoBehaviour
{
    AOT_CLASS(OrderLink, TalvoEngine::MonoBehaviour)
    OrderLink() {}
    int32_t kept;
    TalvoEngine::GameObject* link;
};
} // namespace Game

namespace ScriptingTests
{
void RegisterScriptDataTestImages();
} // namespace ScriptingTests
