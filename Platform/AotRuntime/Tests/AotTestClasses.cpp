/*
 * Defines the out-of-line bodies of the managed test classes and describes each class to the
 * runtime's reflection. The AOT_DEFINE blocks list the fields, methods, interfaces and attributes
 * that tests can look up, often under names chosen to create overloads or clashes. TestImage
 * gathers the classes' StaticClass functions into one image, and the test environment calls it
 * before initializing the runtime.
 */
#include "Platform/AotRuntime/Tests/AotTestClasses.h"

namespace AotTests
{
System::Object* Derived::s_Held;
std::atomic<int32_t> Finalizable::s_Finalized{0};

void Finalizable::Finalize()
{
    // The atomic increment keeps the count exact even if finalizers and the reading test run on
    // different threads.
    s_Finalized.fetch_add(1);
}

ThrowingCtor::ThrowingCtor()
{
    aot::RaiseInvalidOperation("constructor failed");
}

// Each argument gets its own decimal weight. With true, 2, 1.5f, "abc", a null object, a vector
// (1, 2), an array of length 3 and kB, the sum is 1 + 20 + 150 + 3000 + 10000 + 300000 + 3000000 +
// 20000000 = 23313171. Larger values can carry into the next weight and blur which argument went
// wrong.
int64_t Calls::Mixed(bool b, int32_t i, float f, System::String* s, System::Object* o, Vec2& v, aot::Array<int32_t>* a, Small e, int64_t l, void* p)
{
    // Folds every argument into one number so the test sees each arrive.
    int64_t r = (b ? 1 : 0) + i * 10 + static_cast<int64_t>(f * 100) + (s != nullptr ? s->Length() * 1000 : 0) +
                (o == nullptr ? 10000 : 0) + static_cast<int64_t>(v.x + v.y) * 100000 + (a != nullptr ? a->Length() * 1000000 : 0) +
                static_cast<int64_t>(e) * 10000000;
    // Written after the sum has read v, so the result reflects the incoming vector while the
    // caller can check that the reference was written back.
    v.x = 42;
    // The last two arguments decide the sign: the result is positive only if l is -1 and p is
    // 0x1234.
    return l == -1 && p == reinterpret_cast<void*>(0x1234) ? r : -r;
}

void Calls::Throw(System::String* message)
{
    AOT_FRAME("AotTests.Calls:ThrowInner");
    aot::Raise(aot::New<System::ArgumentException>(message));
}

void Calls::OutString(System::String*& out)
{
    out = System::String::New("written");
}

void Listener::OnValue(int32_t value)
{
    // Combines listener and value so that call order can be read from the list: id 2 receiving 7
    // adds 207. The constructor does not set m_Seen, so it must be assigned before the first call.
    m_Seen->Add(m_Id * 100 + value);
}

AOT_DEFINE_ENUM(Small, "AotTests", "Small", {"kA", 1}, {"kB", 2})
} // namespace AotTests

using namespace AotTests;

AOT_DEFINE_CLASS(MarkAttribute, "AotTests", "MarkAttribute")
{
    AOT_FIELD(m_Level);
}
AOT_DEFINE_CLASS(SubMarkAttribute, "AotTests", "SubMarkAttribute") {}
AOT_DEFINE_CLASS(IThing, "AotTests", "IThing")
{
    AOT_METHOD(Thing);
}

AOT_DEFINE_CLASS(Base, "AotTests", "Base")
{
    AOT_FIELD(m_Value);
    AOT_FIELD(m_Constructed).Flags(aot::kFieldPrivate | aot::kFieldNotSerialized);
    AOT_METHOD_NAMED(Get, "Get");
    // Shares the name "Get" with the method above, so a lookup has to tell them apart by
    // parameters; Derived adds a two-argument one.
    AOT_METHOD_NAMED(GetOne, "Get");
    AOT_METHOD(StaticGet);
    // Puts a static and an instance method under one name, both without parameters.
    AOT_METHOD_NAMED(StaticGet, "Mixed");
    AOT_METHOD_NAMED(Get, "Mixed");
    AOT_METHOD(Virt).Virtual();
    AOT_METHOD(Only);
}

AOT_DEFINE_CLASS(Derived, "AotTests", "Derived")
{
    d.Interface<IThing>();
    // The unary plus turns the captureless lambda into a plain function pointer. The callback
    // fills in the attribute object it is given.
    d.Attribute<SubMarkAttribute>(+[](System::Object* a) { static_cast<SubMarkAttribute*>(a)->m_Level = 5; });
    AOT_FIELD(m_Name).Attribute<MarkAttribute>();
    AOT_STATIC_FIELD(s_Held);
    d.GenericMethodDefinition("Get", 1);
    AOT_METHOD_NAMED(GetTwo, "Get");
    AOT_METHOD(Virt).Virtual().Attribute<MarkAttribute>();
    AOT_METHOD(Thing).Virtual();
}

AOT_DEFINE_CLASS(Wrapper, "AotTests", "Wrapper")
{
    AOT_FIELD(m_InstanceID);
    AOT_FIELD(m_CachedPtr);
}

AOT_DEFINE_CLASS(FakeList, "AotTests", "List`1") {}

AOT_DEFINE_CLASS(Vec2, "AotTests", "Vec2")
{
    AOT_FIELD(x);
    AOT_FIELD(y);
    AOT_METHOD(Sum);
    AOT_METHOD(Scale);
}

AOT_DEFINE_CLASS(Finalizable, "AotTests", "Finalizable")
{
    AOT_FIELD(m_Tag);
}

AOT_DEFINE_CLASS(ThrowingCtor, "AotTests", "ThrowingCtor") {}

AOT_DEFINE_CLASS(Calls, "AotTests", "Calls")
{
    AOT_METHOD(Mixed);
    AOT_METHOD(Throw);
    AOT_METHOD(OutString);
    AOT_METHOD(Add);
}

AOT_DEFINE_CLASS(Handler, "AotTests", "Handler") {}

AOT_DEFINE_CLASS(Listener, "AotTests", "Listener")
{
    AOT_FIELD(m_Seen);
    AOT_FIELD(m_Id);
    AOT_METHOD(OnValue);
}

AOT_DEFINE_CLASS(Tagged, "AotTests", "Tagged")
{
    d.Attribute<MarkAttribute>(+[](System::Object* a) { static_cast<MarkAttribute*>(a)->m_Level = 1; });
}

AOT_DEFINE_CLASS(TaggedChild, "AotTests", "TaggedChild")
{
    // Level 2 and the derived attribute type distinguish this attribute from the level 1
    // MarkAttribute on Tagged.
    d.Attribute<SubMarkAttribute>(+[](System::Object* a) { static_cast<SubMarkAttribute*>(a)->m_Level = 2; });
}

AOT_DEFINE_CLASS(Angle, "AotTests", "Angle")
{
    AOT_FIELD(degrees);
}

AOT_DEFINE_CLASS(TypeRecorder, "AotTests", "TypeRecorder")
{
    AOT_FIELD(m_Seen);
}
AOT_DEFINE_CLASS(TypeRecorderChild, "AotTests", "TypeRecorderChild") {}

namespace AotTests
{
System::String* Angle::ToString()
{
    return System::String::New(degrees == 90.0f ? "right angle" : "angle");
}

// Equal within a whole degree, so that the test can tell it from a byte comparison.
bool Angle::Equals(System::Object* other)
{
    // The null test must come first because GetClass is called on other. The exact class match
    // then makes the cast of the unboxed data valid.
    if (other == nullptr || other->GetClass() != StaticClass())
        return false;
    // Both sides are truncated: 90.2 equals 90.9, but 89.9 does not equal 90.1. GetHashCode
    // truncates the same way, so equal angles also hash equally.
    return static_cast<int32_t>(static_cast<Angle*>(aot::Unbox(other))->degrees) == static_cast<int32_t>(degrees);
}

aot::Class* HolderDefinition()
{
    // Created on the first call and shared afterwards, so every Holder instantiation refers to the
    // same definition pointer.
    static aot::Class* const definition = aot::NewGenericDefinition("AotTests", "Holder`1", 1);
    return definition;
}

aot::Image* TestImage()
{
    // The static makes repeated calls return the one registered image. Generic classes need an
    // entry per instantiation, hence the definition, the shared form and Holder<Base*> are listed
    // separately.
    static aot::Image* image = aot::RegisterImage("AotTests.dll",
        {&MarkAttribute::StaticClass, &SubMarkAttribute::StaticClass, &IThing::StaticClass, &Base::StaticClass, &Derived::StaticClass,
         &Wrapper::StaticClass, &FakeList::StaticClass, &Vec2::StaticClass, &Finalizable::StaticClass, &ThrowingCtor::StaticClass,
         &Calls::StaticClass, &Handler::StaticClass, &Listener::StaticClass, &Tagged::StaticClass, &TaggedChild::StaticClass,
         &Angle::StaticClass, &TypeRecorder::StaticClass, &TypeRecorderChild::StaticClass, &HolderDefinition, &SharedHolder::StaticClass,
         &Holder<Base*>::StaticClass});
    return image;
}
} // namespace AotTests
