#pragma once

// Small managed classes the runtime tests reflect over, invoke and collect.

#include "Platform/AotRuntime/AotCoroutine.h"
#include "Platform/AotRuntime/AotDelegate.h"
#include "Platform/AotRuntime/AotReflection.h"

namespace AotTests
{
class MarkAttribute : public System::Attribute
{
    AOT_CLASS(MarkAttribute, System::Attribute)
    MarkAttribute() {}
    int32_t m_Level;
};

class SubMarkAttribute final : public MarkAttribute
{
    AOT_CLASS(SubMarkAttribute, MarkAttribute)
    SubMarkAttribute() {}
};

class IThing
{
    AOT_INTERFACE(IThing)
    virtual int32_t Thing() = 0;
};

class Base : public System::Object
{
    AOT_CLASS(Base, System::Object)
    Base() { m_Constructed = 1; }

    int32_t Get() { return 10; }
    int32_t GetOne(int32_t a) { return a; }
    static int32_t StaticGet() { return 30; }
    virtual int32_t Virt() { return 1; }
    static int32_t Only() { return 2; }

    int32_t m_Value;
    int32_t m_Constructed;
};

class Derived final : public Base, public IThing
{
    AOT_CLASS(Derived, Base)
    Derived() {}

    int32_t GetTwo(int32_t a, int32_t b) { return a + b; }
    int32_t Virt() override { return 2; }
    int32_t Thing() override { return 7; }

    System::String* m_Name;
    static System::Object* s_Held;
};

// Engine-object wrapper layout: instance ID at +16, native pointer at +24.
class Wrapper : public System::Object
{
    AOT_CLASS(Wrapper, System::Object)
    Wrapper() {}
    int32_t m_InstanceID;
    void* m_CachedPtr;
};

// A user class that happens to share the core library's list name.
class FakeList final : public System::Object
{
    AOT_CLASS(FakeList, System::Object)
    FakeList() {}
};

struct Vec2
{
    AOT_STRUCT(Vec2)
    float x;
    float y;
    float Sum() { return x + y; }
    void Scale(float f)
    {
        x *= f;
        y *= f;
    }
};

enum class Small : int16_t
{
    kA = 1,
    kB = 2,
};
AOT_ENUM(Small)

class Finalizable final : public System::Object
{
    AOT_CLASS(Finalizable, System::Object)
    Finalizable() {}
    void Finalize() override;
    int32_t m_Tag;
    static std::atomic<int32_t> s_Finalized;
};

class ThrowingCtor final : public System::Object
{
    AOT_CLASS(ThrowingCtor, System::Object)
    ThrowingCtor();
};

// Static methods exercising every argument kind of the invoker.
class Calls final : public System::Object
{
    AOT_CLASS(Calls, System::Object)
    static int64_t Mixed(bool b, int32_t i, float f, System::String* s, System::Object* o, Vec2& v, aot::Array<int32_t>* a, Small e, int64_t l, void* p);
    static void Throw(System::String* message);
    static void OutString(System::String*& out);
    static int32_t Add(int32_t a, int32_t b) { return a + b; }
};

class Handler final : public aot::DelegateOf<void(int32_t)>
{
    AOT_CLASS(Handler, aot::DelegateOf<void(int32_t)>)
    Handler() {}
};

class Listener final : public System::Object
{
    AOT_CLASS(Listener, System::Object)
    Listener() {}
    void OnValue(int32_t value);
    System::Collections::Generic::List<int32_t>* m_Seen;
    int32_t m_Id;
};

// Attributes along a chain: the base's and the derived class's own.
class Tagged : public Base
{
    AOT_CLASS(Tagged, Base)
    Tagged() {}
};
class TaggedChild final : public Tagged
{
    AOT_CLASS(TaggedChild, Tagged)
    TaggedChild() {}
};

// A structure with its own text, equality and hash, which its boxed form must use.
struct Angle
{
    AOT_STRUCT(Angle)
    float degrees;
    System::String* ToString();
    bool Equals(System::Object* other);
    int32_t GetHashCode() { return static_cast<int32_t>(degrees); }
};

// The class a base constructor sees for the object being built.
class TypeRecorder : public System::Object
{
    AOT_CLASS(TypeRecorder, System::Object)
    TypeRecorder() { m_Seen = GetType(); }
    System::Type* m_Seen;
};
class TypeRecorderChild final : public TypeRecorder
{
    AOT_CLASS(TypeRecorderChild, TypeRecorder)
    TypeRecorderChild() {}
};

// A generic class with a shared form over reference types ("Holder`1").
aot::Class* HolderDefinition();
template <typename T>
class Holder final : public System::Object
{
    AOT_CLASS(Holder, System::Object)
    static constexpr int32_t kVirtualSlotCount = System::Object::kVirtualSlotCount + 1;

    explicit Holder(T value)
    {
        m_Value = value;
        // The real argument, also while the shared form's constructor runs.
        m_SeenArgument = aot::ContextArgumentClass<T>(this, HolderDefinition(), 0);
    }
    virtual System::Object* Held() { return aot::ToObject(m_Value); }

    T m_Value;
    aot::Class* m_SeenArgument;

private:
    static void Describe(aot::ClassBuilder<Holder>& d)
    {
        using Self = Holder;
        d.GetClass()->genericDefinition = HolderDefinition();
        d.GetClass()->genericArguments.push_back(aot::ClassOf<T>());
        AOT_FIELD(m_Value);
        AOT_CONSTRUCTOR(T);
        AOT_METHOD(Held).Virtual();
        if constexpr (aot::kAllSharedArguments<T>)
            d.SharedForm(kVirtualSlotCount);
    }
};

template <typename T>
aot::Class* Holder<T>::StaticClass()
{
    static aot::ClassSlot slot;
    return aot::GetOrBuildClass<Holder>(slot, "AotTests", "Holder`1", &Holder::Describe);
}

using SharedHolder = Holder<aot::SharedArgument<0>*>;

aot::Image* TestImage();
} // namespace AotTests
