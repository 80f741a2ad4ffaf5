/*
 * Forwards script calls to the engine's input, location and on-screen keyboard functions, and
 * registers the types and members by name at the end. Numbers, enumerations and strings cross as
 * they are, booleans as a 32-bit word, and vectors and touches through the address of a local. The
 * only state cached here is the location service object; input values are asked of the engine on
 * each call. A keyboard starts in Open, whose constructor packs its flags into an argument block
 * for the native constructor, and ends in Finalize, which releases it through Destroy.
 */
#include "Managed/TalvoEngine/Input.h"

#include "Managed/TalvoEngine/Application.h"
#include "Managed/TalvoEngine/Object.h"

namespace TalvoEngine
{
// Stays null until the first get_location call, so a program that never asks for location creates
// no service object.
LocationService* Input::s_LocationService = nullptr;

void LocationService::Start(float desiredAccuracyInMeters, float updateDistanceInMeters)
{
    AOT_ICALL(void (*)(LocationService*, float, float), InputCalls::LocationStart)
    (this, desiredAccuracyInMeters, updateDistanceInMeters);
}

bool Input::GetKeyDownInt(int32_t key)
{
    // The native result is a 32-bit word and FromNative treats any nonzero value as true, so a
    // function pointer type returning C++ bool would not match this boundary.
    return icall::FromNative(AOT_ICALL(icall::Bool (*)(int32_t), InputCalls::GetKeyDownInt)(key));
}

float Input::GetAxis(System::String* axisName)
{
    // The name is handed over as a managed string reference with no null or spelling check on this
    // side; whatever the engine does with an unknown name reaches the caller directly.
    return AOT_ICALL(float (*)(System::String*), InputCalls::GetAxis)(axisName);
}

float Input::GetAxisRaw(System::String* axisName)
{
    return AOT_ICALL(float (*)(System::String*), InputCalls::GetAxisRaw)(axisName);
}

bool Input::GetButtonDown(System::String* buttonName)
{
    return icall::FromNative(AOT_ICALL(icall::Bool (*)(System::String*), InputCalls::GetButtonDown)(buttonName));
}

bool Input::GetMouseButton(int32_t button)
{
    return icall::FromNative(AOT_ICALL(icall::Bool (*)(int32_t), InputCalls::GetMouseButton)(button));
}

bool Input::GetMouseButtonDown(int32_t button)
{
    return icall::FromNative(AOT_ICALL(icall::Bool (*)(int32_t), InputCalls::GetMouseButtonDown)(button));
}

bool Input::GetMouseButtonUp(int32_t button)
{
    return icall::FromNative(AOT_ICALL(icall::Bool (*)(int32_t), InputCalls::GetMouseButtonUp)(button));
}

Vector3 Input::get_mousePosition()
{
    // The pointer type in the cast also decides what GetValue returns: Vector3* here, Vector2* for
    // the scroll delta. Changing one means changing the cast, the return type and the signature
    // text in InputCalls together.
    return icall::GetValue(AOT_ICALL(void (*)(Vector3*), InputCalls::INTERNAL_get_mousePosition));
}

Vector2 Input::get_mouseScrollDelta()
{
    return icall::GetValue(AOT_ICALL(void (*)(Vector2*), InputCalls::INTERNAL_get_mouseScrollDelta));
}

bool Input::get_mousePresent()
{
    return icall::FromNative(AOT_ICALL(icall::Bool (*)(), InputCalls::get_mousePresent)());
}

int32_t Input::get_touchCount()
{
    return AOT_ICALL(int32_t (*)(), InputCalls::get_touchCount)();
}

Touch Input::GetTouch(int32_t index)
{
    // Zeroed first so that no stack contents can leak into the result. An all-zero record still
    // looks like a real touch, finger 0 at the origin in phase Began, so its contents cannot be
    // used to tell that nothing was written.
    Touch touch{};
    AOT_ICALL(void (*)(int32_t, Touch*), InputCalls::INTERNAL_CALL_GetTouch)(index, &touch);
    return touch;
}

aot::Array<Touch>* Input::get_touches()
{
    // The count is read once and fixes both the array size and the loop. With two touches this
    // makes three internal calls: the count, then GetTouch(0) and GetTouch(1).
    const int32_t count = get_touchCount();
    // Allocates on every call, even for a count of 0, so code that polls each frame creates less
    // garbage by using get_touchCount and GetTouch.
    aot::Array<Touch>* touches = aot::Array<Touch>::New(count);
    for (int32_t i = 0; i < count; ++i)
        (*touches)[i] = GetTouch(i);
    return touches;
}

void Input::set_imeCompositionMode(IMECompositionMode mode)
{
    AOT_ICALL(void (*)(IMECompositionMode), InputCalls::set_imeCompositionMode)(mode);
}

System::String* Input::get_compositionString()
{
    return AOT_ICALL(System::String* (*)(), InputCalls::get_compositionString)();
}

void Input::set_compositionCursorPos(Vector2 position)
{
    // The engine receives the address of a by-value copy, so it cannot alter the caller's vector.
    icall::SetValue(AOT_ICALL(void (*)(Vector2*), InputCalls::INTERNAL_set_compositionCursorPos), position);
}

LocationService* Input::get_location()
{
    // A plain check without a lock, which is enough only because callers stay on the main thread.
    if (s_LocationService == nullptr)
        s_LocationService = aot::New<LocationService>();
    return s_LocationService;
}

TouchScreenKeyboard::TouchScreenKeyboard(System::String* text, TouchScreenKeyboardType keyboardType, bool autocorrection,
                                         bool multiline, bool secure, bool alert, System::String* textPlaceholder)
{
    // The block is not zeroed, so each of its five fields has to be assigned before the call
    // below. A field added to the struct needs its own assignment here, or the engine would read
    // an indeterminate value.
    TouchScreenKeyboard_InternalConstructorHelperArguments arguments;
    arguments.keyboardType = static_cast<uint32_t>(keyboardType);
    // Each flag is widened to a full word because the engine reads 32-bit fields, not one-byte
    // booleans.
    arguments.autocorrection = autocorrection ? 1u : 0u;
    arguments.multiline = multiline ? 1u : 0u;
    arguments.secure = secure ? 1u : 0u;
    arguments.alert = alert ? 1u : 0u;
    TouchScreenKeyboard_InternalConstructorHelper(this, &arguments, text, textPlaceholder);
}

TouchScreenKeyboard* TouchScreenKeyboard::Open(System::String* text, TouchScreenKeyboardType keyboardType,
                                               bool autocorrection, bool multiline, bool secure, bool alert,
                                               System::String* textPlaceholder)
{
    // The shorter overloads end here too, so this is the one place where a keyboard object is
    // allocated.
    return aot::New<TouchScreenKeyboard>(text, keyboardType, autocorrection, multiline, secure, alert, textPlaceholder);
}

TouchScreenKeyboard* TouchScreenKeyboard::Open(System::String* text, TouchScreenKeyboardType keyboardType,
                                               bool autocorrection, bool multiline, bool secure)
{
    // The flags are positional and all of type bool, so swapping two still compiles. The order is
    // autocorrection, multiline, secure, alert; this form fixes alert to false.
    return Open(text, keyboardType, autocorrection, multiline, secure, false, AOT_STRING(""));
}

TouchScreenKeyboard* TouchScreenKeyboard::Open(System::String* text, TouchScreenKeyboardType keyboardType,
                                               bool autocorrection, bool multiline)
{
    // Fixes both secure and alert to false, so a field for hidden text needs one of the longer
    // forms.
    return Open(text, keyboardType, autocorrection, multiline, false, false, AOT_STRING(""));
}

// Takes the platform as a number instead of reading it, so the answer for a platform other than
// the running one can be asked for as well.
bool TouchScreenKeyboard::IsSupportedOn(int32_t platform)
{
    switch (platform)
    {
    // An explicit list, not a range: 11 gives true, while 12 falls to the default and gives false.
    // A new platform counts as unsupported until its number is added.
    case 8: case 11: case 21: case 22: case 23: case 26: case 30: case 31:
        return true;
    default:
        return false;
    }
}

bool TouchScreenKeyboard::get_isSupported()
{
    return IsSupportedOn(Application::get_platform());
}

System::String* TouchScreenKeyboard::get_text()
{
    return AOT_ICALL(System::String* (*)(TouchScreenKeyboard*), InputCalls::get_text)(this);
}

void TouchScreenKeyboard::set_text(System::String* value)
{
    AOT_ICALL(void (*)(TouchScreenKeyboard*, System::String*), InputCalls::set_text)(this, value);
}

void TouchScreenKeyboard::set_hideInput(bool value)
{
    // No receiver is passed, unlike the other keyboard setters: the setting is not tied to one
    // keyboard object.
    AOT_ICALL(void (*)(icall::Bool), InputCalls::set_hideInput)(icall::ToNative(value));
}

bool TouchScreenKeyboard::get_active()
{
    return icall::FromNative(AOT_ICALL(icall::Bool (*)(TouchScreenKeyboard*), InputCalls::get_active)(this));
}

void TouchScreenKeyboard::set_active(bool value)
{
    AOT_ICALL(void (*)(TouchScreenKeyboard*, icall::Bool), InputCalls::set_active)(this, icall::ToNative(value));
}

bool TouchScreenKeyboard::get_done()
{
    return icall::FromNative(AOT_ICALL(icall::Bool (*)(TouchScreenKeyboard*), InputCalls::get_done)(this));
}

bool TouchScreenKeyboard::get_wasCanceled()
{
    return icall::FromNative(AOT_ICALL(icall::Bool (*)(TouchScreenKeyboard*), InputCalls::get_wasCanceled)(this));
}

void TouchScreenKeyboard::Destroy()
{
    AOT_ICALL(void (*)(TouchScreenKeyboard*), InputCalls::KeyboardDestroy)(this);
}

void TouchScreenKeyboard::Finalize()
{
    // Destroy is handed over as a callback instead of being called first, which lets the helper go
    // on to the base finaliser even when the native release raises.
    ReleaseBeforeBaseFinalizer(this, [this] { Destroy(); });
}

void TouchScreenKeyboard::TouchScreenKeyboard_InternalConstructorHelper(
    TouchScreenKeyboard* self, TouchScreenKeyboard_InternalConstructorHelperArguments* arguments, System::String* text,
    System::String* textPlaceholder)
{
    using Construct = void (*)(TouchScreenKeyboard*, TouchScreenKeyboard_InternalConstructorHelperArguments*,
                               System::String*, System::String*);
    // The alias must follow the native parameter order: the object, the address of the argument
    // block, then the two strings. The strings travel separately because the block holds only
    // 32-bit words.
    AOT_ICALL(Construct, InputCalls::KeyboardConstructor)(self, arguments, text, textPlaceholder);
}

// These name and number pairs repeat the enumerators in the header by hand. Adding or renumbering
// one there needs the same change here, or lookups by name would disagree with the compiled value.
AOT_DEFINE_ENUM(KeyCode, "TalvoEngine", "KeyCode", {"None", 0}, {"Escape", 27}, {"O", 111}, {"P", 112}, {"Mouse0", 323})
AOT_DEFINE_ENUM(TouchPhase, "TalvoEngine", "TouchPhase", {"Began", 0}, {"Moved", 1}, {"Stationary", 2}, {"Ended", 3},
                {"Canceled", 4})
AOT_DEFINE_ENUM(TouchType, "TalvoEngine", "TouchType", {"Direct", 0}, {"Indirect", 1}, {"Stylus", 2})
AOT_DEFINE_ENUM(IMECompositionMode, "TalvoEngine", "IMECompositionMode", {"Auto", 0}, {"On", 1}, {"Off", 2})
AOT_DEFINE_ENUM(TouchScreenKeyboardType, "TalvoEngine", "TouchScreenKeyboardType", {"Default", 0},
                {"ASCIICapable", 1}, {"NumbersAndPunctuation", 2}, {"URL", 3}, {"NumberPad", 4}, {"PhonePad", 5},
                {"NamePhonePad", 6}, {"EmailAddress", 7})
} // namespace TalvoEngine

using namespace TalvoEngine;

// Eight fields are listed; the trailing m_Platform block has no entry. The Flags calls record the
// fields as private even though the C++ struct leaves them public.
AOT_DEFINE_CLASS(Touch, "TalvoEngine", "Touch")
{
    AOT_FIELD(m_FingerId).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_Position).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_RawPosition).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_PositionDelta).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_TimeDelta).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_TapCount).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_Phase).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_Type).Flags(aot::kFieldPrivate);
    AOT_METHOD(get_fingerId);
    AOT_METHOD(get_position);
    AOT_METHOD(get_deltaPosition);
    AOT_METHOD(get_deltaTime);
    AOT_METHOD(get_tapCount);
    AOT_METHOD(get_phase);
    AOT_METHOD(get_type);
}

AOT_DEFINE_CLASS(LocationService, "TalvoEngine", "LocationService")
{
    d.Flags(aot::kTypeAttrSealed);
    // Start is overloaded, so its bare name would be ambiguous; the member pointer type picks
    // which version each entry describes.
    AOT_METHOD_SIG(Start, void (Self::*)(float, float));
    AOT_METHOD_SIG(Start, void (Self::*)());
}

AOT_DEFINE_CLASS(Input, "TalvoEngine", "Input")
{
    d.Flags(aot::kTypeAttrSealed);
    AOT_STATIC_FIELD(s_LocationService).Flags(aot::kFieldPrivate);
    AOT_METHOD(GetKeyDown);
    AOT_METHOD(GetKeyDownInt);
    AOT_METHOD(GetAxis);
    AOT_METHOD(GetAxisRaw);
    AOT_METHOD(GetButtonDown);
    AOT_METHOD(GetMouseButton);
    AOT_METHOD(GetMouseButtonDown);
    AOT_METHOD(GetMouseButtonUp);
    AOT_METHOD(get_mousePosition);
    AOT_METHOD(get_mouseScrollDelta);
    AOT_METHOD(get_mousePresent);
    AOT_METHOD(get_touchCount);
    AOT_METHOD(GetTouch);
    AOT_METHOD(get_touches);
    AOT_METHOD(get_touchSupported);
    AOT_METHOD(set_imeCompositionMode);
    AOT_METHOD(get_compositionString);
    AOT_METHOD(set_compositionCursorPos);
    AOT_METHOD(get_location);
}

AOT_DEFINE_CLASS(TouchScreenKeyboard_InternalConstructorHelperArguments, "TalvoEngine",
                 "TouchScreenKeyboard_InternalConstructorHelperArguments")
{
    AOT_FIELD(keyboardType);
    AOT_FIELD(autocorrection);
    AOT_FIELD(multiline);
    AOT_FIELD(secure);
    AOT_FIELD(alert);
}

AOT_DEFINE_CLASS(TouchScreenKeyboard, "TalvoEngine", "TouchScreenKeyboard")
{
    d.Flags(aot::kTypeAttrSealed);
    AOT_FIELD(m_Ptr).Flags(aot::kFieldPrivate);
    // Open is static, hence plain function pointers and not Self::* types. The three entries
    // differ in their number of booleans, four, three and two, and must stay in step with the
    // header.
    AOT_METHOD_SIG(Open, TouchScreenKeyboard* (*)(System::String*, TouchScreenKeyboardType, bool, bool, bool, bool,
                                                  System::String*));
    AOT_METHOD_SIG(Open, TouchScreenKeyboard* (*)(System::String*, TouchScreenKeyboardType, bool, bool, bool));
    AOT_METHOD_SIG(Open, TouchScreenKeyboard* (*)(System::String*, TouchScreenKeyboardType, bool, bool));
    AOT_METHOD(get_isSupported);
    AOT_METHOD(get_text);
    AOT_METHOD(set_text);
    AOT_METHOD(set_hideInput);
    AOT_METHOD(get_active);
    AOT_METHOD(set_active);
    AOT_METHOD(get_done);
    AOT_METHOD(get_wasCanceled);
    // Registered as protected and virtual to match a managed finaliser, although the C++ override
    // is public.
    AOT_METHOD(Finalize).Flags(aot::kMethodFamily | aot::kMethodVirtual);
}
