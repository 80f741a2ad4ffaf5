/*
 * Describes the test's managed types to the scripting runtime, so that the serializer can look up
 * their fields, flags, attributes and hooks at run time. A descriptor body states what the C++
 * declaration can't: managed names, visibility, the serializable mark and implemented interfaces.
 * Field order and flags here are test input, since the expected streams and the expected order of
 * functor calls depend on them. RegisterScriptDataTestImages then groups the descriptors into two
 * named images. The handle classes get their native objects through internal calls, which
 * ScriptDataTest::SetUp redirects to stores owned by the running test.
 */
#include "Runtime/Scripting/Serialization/Tests/ScriptDataTestClasses.h"

namespace TalvoEngine
{
// The internal call fills m_Ptr. Under the fixture it reaches InitCurve, which ignores the key
// array (so null will do), adds a native curve to Stores() and keeps its address here. The wrapper
// doesn't own that curve: it is freed with the fixture's m_Stores, so the pointer must not be used
// after the test.
AnimationCurve::AnimationCurve()
{
    AOT_ICALL(void (*)(AnimationCurve*, System::Array*), "TalvoEngine.AnimationCurve::Init(TalvoEngine.Keyframe[])")(this, nullptr);
}
Gradient::Gradient()
{
    AOT_ICALL(void (*)(Gradient*), "TalvoEngine.Gradient::Init()")(this);
}
RectOffset::RectOffset()
{
    AOT_ICALL(void (*)(RectOffset*), "TalvoEngine.RectOffset::Init()")(this);
}

// The empty body registers none of the struct's members, unlike Game::ZooPoint below, which lists
// its x and y. The same goes for the value types down to LayerMask.
AOT_DEFINE_CLASS(Vector2, "TalvoEngine", "Vector2") {}
AOT_DEFINE_CLASS(Vector4, "TalvoEngine", "Vector4") {}
AOT_DEFINE_CLASS(Rect, "TalvoEngine", "Rect") {}
AOT_DEFINE_CLASS(Quaternion, "TalvoEngine", "Quaternion") {}
AOT_DEFINE_CLASS(Matrix4x4, "TalvoEngine", "Matrix4x4") {}
AOT_DEFINE_CLASS(Bounds, "TalvoEngine", "Bounds") {}
AOT_DEFINE_CLASS(Color, "TalvoEngine", "Color") {}
AOT_DEFINE_CLASS(Color32, "TalvoEngine", "Color32") {}
AOT_DEFINE_CLASS(LayerMask, "TalvoEngine", "LayerMask") {}
AOT_DEFINE_CLASS(AnimationCurve, "TalvoEngine", "AnimationCurve")
{
    // Private in the managed metadata only; InitHandle still writes it from C++. The field holds
    // an address of this process, which would mean nothing in a stored stream.
    AOT_FIELD(m_Ptr).Flags(aot::kFieldPrivate);
}
AOT_DEFINE_CLASS(Gradient, "TalvoEngine", "Gradient")
{
    AOT_FIELD(m_Ptr).Flags(aot::kFieldPrivate);
}
AOT_DEFINE_CLASS(RectOffset, "TalvoEngine", "RectOffset")
{
    AOT_FIELD(m_Ptr).Flags(aot::kFieldPrivate);
}
AOT_DEFINE_CLASS(SerializeField, "TalvoEngine", "SerializeField") {}
AOT_DEFINE_CLASS(SerializePrivateVariables, "TalvoEngine", "SerializePrivateVariables") {}
AOT_DEFINE_CLASS(ISerializationCallbackReceiver, "TalvoEngine", "ISerializationCallbackReceiver")
{
    AOT_METHOD(OnBeforeSerialize);
    AOT_METHOD(OnAfterDeserialize);
}
} // namespace TalvoEngine

namespace Game
{
// The four bytes of kHigh all differ, so a wrong byte order shows: reversed, 0x01020304 becomes
// 0x04030201. A value such as 0 would look the same both ways.
AOT_DEFINE_ENUM(ZooIntEnum, "Game", "ZooIntEnum", {"kLow", 1}, {"kHigh", 0x01020304})
AOT_DEFINE_ENUM(ZooByteEnum, "Game", "ZooByteEnum", {"kOne", 1}, {"kSeven", 7})
AOT_DEFINE_ENUM(ZooLongEnum, "Game", "ZooLongEnum", {"kBig", 1})

ZooItem::ZooItem()
{
    // With these defaults an item takes 12 bytes in the layout of the Bytes helper: 4 for the id,
    // 4 for the text length 2, then "it" and two bytes of padding.
    id = 7;
    name = AOT_STRING("it");
}

int32_t Zoo::s_Shared = 0;

AOT_DEFINE_CLASS(ZooHandler, "Game", "ZooHandler") {}
AOT_DEFINE_CLASS(ZooItem, "Game", "ZooItem")
{
    AOT_FIELD(id);
    AOT_FIELD(name);
    d.Flags(aot::kTypeAttrSerializable);
}
AOT_DEFINE_CLASS(ZooPoint, "Game", "ZooPoint")
{
    AOT_FIELD(x);
    AOT_FIELD(y);
    d.Flags(aot::kTypeAttrSerializable);
}
AOT_DEFINE_CLASS(ZooNode, "Game", "ZooNode")
{
    AOT_FIELD(value);
    // Listed like any ordinary field, so leaving it out is the work of the serializer's field
    // rules and not of this descriptor.
    AOT_FIELD(next);
    d.Flags(aot::kTypeAttrSerializable);
}
// Neither ZooA nor ZooB holds its own class directly, so a check for self-typed fields alone
// doesn't end the walk: b leads to ZooB, whose a leads back to ZooA. A limit on depth has to stop
// it.
AOT_DEFINE_CLASS(ZooA, "Game", "ZooA")
{
    AOT_FIELD(a);
    AOT_FIELD(b);
    d.Flags(aot::kTypeAttrSerializable);
}
AOT_DEFINE_CLASS(ZooB, "Game", "ZooB")
{
    AOT_FIELD(b);
    AOT_FIELD(a);
    d.Flags(aot::kTypeAttrSerializable);
}
// Has no kTypeAttrSerializable, which is what sets it apart from ZooItem and the other nested
// classes.
AOT_DEFINE_CLASS(ZooPlain, "Game", "ZooPlain")
{
    AOT_FIELD(value);
}
AOT_DEFINE_CLASS(ZooBase, "Game", "ZooBase")
{
    AOT_FIELD(baseValue);
}
// baseValue is registered by ZooBase and not repeated here. Moving a line changes the order of the
// stream: the remap test, for one, expects target to be visited before the elements of targets.
AOT_DEFINE_CLASS(Zoo, "Game", "Zoo")
{
    AOT_FIELD(flag);
    AOT_FIELD(number);
    AOT_FIELD(letter);
    AOT_FIELD(s8);
    AOT_FIELD(u8);
    AOT_FIELD(s16);
    AOT_FIELD(u16);
    AOT_FIELD(u32);
    AOT_FIELD(s64);
    AOT_FIELD(u64);
    AOT_FIELD(f32);
    AOT_FIELD(f64);
    AOT_FIELD(text);
    AOT_FIELD(nullText);
    AOT_FIELD(v2);
    AOT_FIELD(v3);
    AOT_FIELD(v4);
    AOT_FIELD(rect);
    AOT_FIELD(rotation);
    AOT_FIELD(matrix);
    AOT_FIELD(bounds);
    AOT_FIELD(color);
    AOT_FIELD(color32);
    AOT_FIELD(mask);
    AOT_FIELD(intEnum);
    AOT_FIELD(byteEnum);
    AOT_FIELD(longEnum);
    AOT_FIELD(curve);
    AOT_FIELD(gradient);
    AOT_FIELD(offsets);
    AOT_FIELD(target);
    AOT_FIELD(item);
    AOT_FIELD(point);
    AOT_FIELD(node);
    // This field and the next two are to be skipped. They stand between supported ones, so a value
    // wrongly written for any of them would shift ints and everything after it in a stream read by
    // position.
    AOT_FIELD(plain);
    AOT_FIELD(handler);
    AOT_FIELD(anything);
    AOT_FIELD(ints);
    AOT_FIELD(bytes);
    AOT_FIELD(bools);
    AOT_FIELD(names);
    AOT_FIELD(targets);
    AOT_FIELD(matrices);
    AOT_FIELD(curves);
    AOT_FIELD(items);
    AOT_FIELD(points);
    AOT_FIELD(intList);
    AOT_FIELD(nullList);
    AOT_FIELD(itemList);
    AOT_FIELD(hidden).Flags(aot::kFieldPrivate);
    // Differs from hidden only by the attribute, so the pair shows whether the attribute alone
    // brings a private field in.
    AOT_FIELD(kept).Flags(aot::kFieldPrivate).Attribute<TalvoEngine::SerializeField>();
    // Public like the ordinary fields, so only the init-only bit can keep it out, not its
    // visibility. notSerialized isolates its own bit in the same way.
    AOT_FIELD(readOnly).Flags(aot::kFieldPublic | aot::kFieldInitOnly);
    AOT_FIELD(notSerialized).Flags(aot::kFieldPublic | aot::kFieldNotSerialized);
    // The managed name has characters that no C++ identifier may contain, so it is given apart
    // from the member's name.
    AOT_FIELD_NAMED(dotted, "<dotted>k.backing");
    AOT_STATIC_FIELD(s_Shared);
    // Kept out of the stream so that reading data into a zoo can't overwrite the counts its hooks
    // are keeping.
    AOT_FIELD(beforeCalls).Flags(aot::kFieldPublic | aot::kFieldNotSerialized);
    AOT_FIELD(afterCalls).Flags(aot::kFieldPublic | aot::kFieldNotSerialized);
    AOT_METHOD(OnBeforeSerialize);
    AOT_METHOD(OnAfterDeserialize);
    d.Interface<TalvoEngine::ISerializationCallbackReceiver>();
}
AOT_DEFINE_CLASS(ZooPrivate, "Game", "ZooPrivate")
{
    AOT_FIELD(secret).Flags(aot::kFieldPrivate);
    // Set on this class and not on ZooPrivateChild. A lookup of the attribute that also searched
    // base classes would wrongly take in the child's own field.
    d.Attribute<TalvoEngine::SerializePrivateVariables>();
}
AOT_DEFINE_CLASS(ZooPrivateChild, "Game", "ZooPrivateChild")
{
    AOT_FIELD(own).Flags(aot::kFieldPrivate);
}
AOT_DEFINE_CLASS(ZooCycle, "Game", "ZooCycle")
{
    AOT_FIELD(first);
    AOT_FIELD(second);
    AOT_FIELD(many);
    AOT_FIELD(more);
}
ZooNew::ZooNew()
{
    // ZooOld has no newName, keptArray or added, so a read by name finds nothing stored for them.
    // Their non-zero defaults tell a field left alone from one that was cleared; nullArray covers
    // the same case starting from null.
    newName = 21;
    wide = 99;
    notText = AOT_STRING("kept");
    keptArray = aot::Array<int32_t>::New(2);
    added = 42;
}
AOT_DEFINE_CLASS(ZooOld, "Game", "ZooOld")
{
    AOT_FIELD(first);
    AOT_FIELD(second);
    AOT_FIELD(gone);
    AOT_FIELD(oldName);
    AOT_FIELD(asFloat);
    AOT_FIELD(wide);
    AOT_FIELD(narrow);
    AOT_FIELD(precise);
    AOT_FIELD(wasBool);
    AOT_FIELD(notText);
    AOT_FIELD(values);
    AOT_FIELD(floats);
    AOT_FIELD(counts);
    AOT_FIELD(single);
    AOT_FIELD(link);
    AOT_FIELD(links);
    AOT_FIELD(path);
    AOT_FIELD(same);
    AOT_FIELD(resized);
    AOT_FIELD(item);
}
AOT_DEFINE_CLASS(ZooNew, "Game", "ZooNew")
{
    // The reverse of ZooOld's order. A reader going by position would put the old first into
    // second, so correct values prove that fields were matched by name.
    AOT_FIELD(second);
    AOT_FIELD(first);
    AOT_FIELD(newName);
    AOT_FIELD(asFloat);
    AOT_FIELD(wide);
    AOT_FIELD(narrow);
    AOT_FIELD(precise);
    AOT_FIELD(wasBool);
    AOT_FIELD(notText);
    AOT_FIELD(values);
    AOT_FIELD(floats);
    AOT_FIELD(counts);
    AOT_FIELD(single);
    AOT_FIELD(link);
    AOT_FIELD(links);
    AOT_FIELD(path);
    AOT_FIELD(same);
    AOT_FIELD(resized);
    AOT_FIELD(item);
    AOT_FIELD(keptArray);
    AOT_FIELD(nullArray);
    AOT_FIELD(added);
}
AOT_DEFINE_CLASS(ZooEmpty, "Game", "ZooEmpty") {}
AOT_DEFINE_CLASS(ZooLinks, "Game", "ZooLinks")
{
    // The remap test expects the functor to be asked about child before owner, which follows this
    // order.
    AOT_FIELD(child);
    AOT_FIELD(owner);
    AOT_FIELD(children);
}

// Raises on every call. ZooHooks lists last, set to 9, after its thrower, so that field shows
// whether the transfer carried on past the exception.
void ZooThrower::OnBeforeSerialize()
{
    aot::RaiseByName("System", "InvalidOperationException", "not now");
}
AOT_DEFINE_CLASS(ZooCounter, "Game", "ZooCounter")
{
    AOT_FIELD(count);
    AOT_METHOD(OnBeforeSerialize);
    AOT_METHOD(OnAfterDeserialize);
    // ZooCounter is a struct with no C++ base and no virtual methods, so this line is its only
    // link to the callback interface.
    d.Interface<TalvoEngine::ISerializationCallbackReceiver>();
    d.Flags(aot::kTypeAttrSerializable);
}
AOT_DEFINE_CLASS(ZooThrower, "Game", "ZooThrower")
{
    AOT_FIELD(value);
    AOT_METHOD(OnBeforeSerialize);
    AOT_METHOD(OnAfterDeserialize);
    d.Interface<TalvoEngine::ISerializationCallbackReceiver>();
    d.Flags(aot::kTypeAttrSerializable);
}
AOT_DEFINE_CLASS(ZooHooks, "Game", "ZooHooks")
{
    AOT_FIELD(counter);
    AOT_FIELD(thrower);
    AOT_FIELD(last);
}
// The managed name is not the C++ one, so a lookup by name needs the long string.
AOT_DEFINE_CLASS(ZooLongName, "Game", "LLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLL") {}
AOT_DEFINE_CLASS(OrderKept, "Game", "OrderKept")
{
    // Listed first here and in the other five Order classes, so its place doesn't change when the
    // second field is absent from the stored layout.
    AOT_FIELD(kept);
}
AOT_DEFINE_CLASS(OrderNumber, "Game", "OrderNumber")
{
    AOT_FIELD(kept);
    AOT_FIELD(number);
}
AOT_DEFINE_CLASS(OrderText, "Game", "OrderText")
{
    AOT_FIELD(kept);
    AOT_FIELD(text);
}
AOT_DEFINE_CLASS(OrderItem, "Game", "OrderItem")
{
    AOT_FIELD(kept);
    AOT_FIELD(item);
}
AOT_DEFINE_CLASS(OrderPoints, "Game", "OrderPoints")
{
    AOT_FIELD(kept);
    AOT_FIELD(points);
}
AOT_DEFINE_CLASS(OrderLink, "Game", "OrderLink")
{
    AOT_FIELD(kept);
    // Stored as a reference, not as the object's contents: in the Bytes helper's layout a 4-byte
    // file ID and an 8-byte path ID, 12 bytes in all.
    AOT_FIELD(link);
}
} // namespace Game

namespace ScriptingTests
{
// Lists the classes by the functions that return their descriptors. A type defined above has to be
// added to its image's list as well. The using directive makes names such as RectOffset ambiguous
// if a header declaring a global class of that name is included here.
void RegisterScriptDataTestImages()
{
    using namespace TalvoEngine;
    aot::RegisterImage("TalvoEngine.dll",
                       {&Vector2::StaticClass, &Vector4::StaticClass, &Rect::StaticClass, &Quaternion::StaticClass,
                        &Matrix4x4::StaticClass, &Bounds::StaticClass, &Color::StaticClass, &Color32::StaticClass,
                        &LayerMask::StaticClass, &AnimationCurve::StaticClass, &Gradient::StaticClass,
                        &RectOffset::StaticClass, &SerializeField::StaticClass, &SerializePrivateVariables::StaticClass,
                        &ISerializationCallbackReceiver::StaticClass});
    // The enums have no StaticClass member, so lambdas around ClassOf stand in for it. The unary
    // plus turns each captureless lambda into a plain function pointer, like the other entries.
    aot::RegisterImage("Game.dll",
                       {&Game::ZooHandler::StaticClass, &Game::ZooItem::StaticClass, &Game::ZooPoint::StaticClass,
                        &Game::ZooNode::StaticClass, &Game::ZooA::StaticClass, &Game::ZooB::StaticClass,
                        &Game::ZooPlain::StaticClass, &Game::ZooBase::StaticClass, &Game::Zoo::StaticClass,
                        &Game::ZooPrivate::StaticClass, &Game::ZooPrivateChild::StaticClass, &Game::ZooCycle::StaticClass,
                        &Game::ZooEmpty::StaticClass, &Game::ZooLongName::StaticClass,
                        &Game::ZooCounter::StaticClass, &Game::ZooThrower::StaticClass, &Game::ZooHooks::StaticClass, &Game::ZooLinks::StaticClass, &Game::ZooOld::StaticClass, &Game::ZooNew::StaticClass, &Game::OrderKept::StaticClass, &Game::OrderNumber::StaticClass, &Game::OrderText::StaticClass, &Game::OrderItem::StaticClass, &Game::OrderPoints::StaticClass, &Game::OrderLink::StaticClass, +[]() -> aot::Class* { return aot::ClassOf<Game::ZooIntEnum>(); },
                        +[]() -> aot::Class* { return aot::ClassOf<Game::ZooByteEnum>(); },
                        +[]() -> aot::Class* { return aot::ClassOf<Game::ZooLongEnum>(); }});
}
} // namespace ScriptingTests
