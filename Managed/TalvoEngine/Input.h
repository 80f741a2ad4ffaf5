/*
 * Declares the input interface for scripts together with the data layouts it shares with the
 * engine. InputCalls holds the full member names by which the wrappers find their native
 * functions, so names, C++ signatures and layouts have to change together. Touch and the
 * keyboard's argument block are passed by address, and size checks guard both. Input has static
 * members only, whereas TouchScreenKeyboard is an object tied to a native keyboard that its
 * finaliser releases.
 */
#pragma once

// Keys, mouse, axes and touches as scripts read them, the on-screen keyboard and
// location updates. Almost every member is one internal call; touches arrive as copies
// of the engine's touch records.

#include "Managed/TalvoEngine/InternalCalls.h"
#include "Managed/TalvoEngine/Vector.h"

namespace TalvoEngine
{
// Each string is a lookup key made of the type, the member and the managed parameter types. The
// compiler cannot compare it with the function pointer type used at the call, so a misspelt name
// or wrong parameter shows up only when the call is first resolved.
struct InputCalls
{
    static constexpr char GetKeyDownInt[] = "TalvoEngine.Input::GetKeyDownInt(System.Int32)";
    static constexpr char GetAxis[] = "TalvoEngine.Input::GetAxis(System.String)";
    static constexpr char GetAxisRaw[] = "TalvoEngine.Input::GetAxisRaw(System.String)";
    static constexpr char GetButtonDown[] = "TalvoEngine.Input::GetButtonDown(System.String)";
    static constexpr char GetMouseButton[] = "TalvoEngine.Input::GetMouseButton(System.Int32)";
    static constexpr char GetMouseButtonDown[] = "TalvoEngine.Input::GetMouseButtonDown(System.Int32)";
    static constexpr char GetMouseButtonUp[] = "TalvoEngine.Input::GetMouseButtonUp(System.Int32)";
    // The & marks a value passed by address and pairs with the Vector3* in the wrapper's cast.
    static constexpr char INTERNAL_get_mousePosition[] = "TalvoEngine.Input::INTERNAL_get_mousePosition(TalvoEngine.Vector3&)";
    static constexpr char INTERNAL_get_mouseScrollDelta[] =
        "TalvoEngine.Input::INTERNAL_get_mouseScrollDelta(TalvoEngine.Vector2&)";
    static constexpr char get_mousePresent[] = "TalvoEngine.Input::get_mousePresent()";
    static constexpr char get_touchCount[] = "TalvoEngine.Input::get_touchCount()";
    static constexpr char INTERNAL_CALL_GetTouch[] = "TalvoEngine.Input::INTERNAL_CALL_GetTouch(System.Int32,TalvoEngine.Touch&)";
    static constexpr char set_imeCompositionMode[] =
        "TalvoEngine.Input::set_imeCompositionMode(TalvoEngine.IMECompositionMode)";
    static constexpr char get_compositionString[] = "TalvoEngine.Input::get_compositionString()";
    static constexpr char INTERNAL_set_compositionCursorPos[] =
        "TalvoEngine.Input::INTERNAL_set_compositionCursorPos(TalvoEngine.Vector2&)";
    // The constant is not called just Start because the calls of three classes share this struct;
    // the text after :: is the name that counts for lookup.
    static constexpr char LocationStart[] = "TalvoEngine.LocationService::Start(System.Single,System.Single)";
    // Adjacent literals are joined with nothing between them, so the break after the dot must not
    // gain a space.
    static constexpr char KeyboardConstructor[] =
        "TalvoEngine.TouchScreenKeyboard::TouchScreenKeyboard_InternalConstructorHelper(TalvoEngine."
        "TouchScreenKeyboard_InternalConstructorHelperArguments&,System.String,System.String)";
    static constexpr char KeyboardDestroy[] = "TalvoEngine.TouchScreenKeyboard::Destroy()";
    static constexpr char get_text[] = "TalvoEngine.TouchScreenKeyboard::get_text()";
    static constexpr char set_text[] = "TalvoEngine.TouchScreenKeyboard::set_text(System.String)";
    static constexpr char set_hideInput[] = "TalvoEngine.TouchScreenKeyboard::set_hideInput(System.Boolean)";
    static constexpr char get_active[] = "TalvoEngine.TouchScreenKeyboard::get_active()";
    static constexpr char set_active[] = "TalvoEngine.TouchScreenKeyboard::set_active(System.Boolean)";
    static constexpr char get_done[] = "TalvoEngine.TouchScreenKeyboard::get_done()";
    static constexpr char get_wasCanceled[] = "TalvoEngine.TouchScreenKeyboard::get_wasCanceled()";
};

// Key codes by number (1 to 569); only the ones the engine's own code names are listed.
enum class KeyCode : int32_t
{
    // The letter codes equal lowercase ASCII, 111 for o and 112 for p, and 27 is the ASCII escape
    // code. Because the underlying type is fixed, a code without an enumerator can still be cast
    // to KeyCode and passed on.
    None = 0,
    Escape = 27,
    O = 111,
    P = 112,
    Mouse0 = 323,
};
AOT_ENUM(KeyCode)

enum class TouchPhase : int32_t
{
    Began = 0,
    Moved = 1,
    Stationary = 2,
    Ended = 3,
    Canceled = 4,
};
AOT_ENUM(TouchPhase)

enum class TouchType : int32_t
{
    Direct = 0,
    Indirect = 1,
    Stylus = 2,
};
AOT_ENUM(TouchType)

enum class IMECompositionMode : int32_t
{
    Auto = 0,
    On = 1,
    Off = 2,
};
AOT_ENUM(IMECompositionMode)

enum class TouchScreenKeyboardType : int32_t
{
    Default = 0,
    ASCIICapable = 1,
    NumbersAndPunctuation = 2,
    URL = 3,
    NumberPad = 4,
    PhonePad = 5,
    NamePhonePad = 6,
    EmailAddress = 7,
};
AOT_ENUM(TouchScreenKeyboardType)

// One touch as the engine's touch table holds it: seventeen 4-byte fields copied
// unchanged; the fields without a member are the platform's.
struct Touch
{
    AOT_STRUCT(Touch)
    int32_t get_fingerId() const { return m_FingerId; }
    Vector2 get_position() const { return m_Position; }
    // The script-facing name differs from the field's: deltaPosition reads m_PositionDelta, just
    // as deltaTime reads m_TimeDelta.
    Vector2 get_deltaPosition() const { return m_PositionDelta; }
    float get_deltaTime() const { return m_TimeDelta; }
    int32_t get_tapCount() const { return m_TapCount; }
    TouchPhase get_phase() const { return m_Phase; }
    TouchType get_type() const { return m_Type; }

    int32_t m_FingerId;
    Vector2 m_Position;
    // Has no getter, but it has to stay in place: removing it would shift every later field away
    // from where the engine writes it.
    Vector2 m_RawPosition;
    Vector2 m_PositionDelta;
    float m_TimeDelta;
    int32_t m_TapCount;
    TouchPhase m_Phase;
    TouchType m_Type;
    // Six words, 24 bytes, that nothing here reads. They keep the record at full size; without
    // them the engine's copy in GetTouch would write past the end of the local.
    float m_Platform[6];
};
// The sum is 4 for the finger, 24 for three vectors, 16 for time, taps, phase and type, and 24 for
// the platform block. The check catches a changed size but not two swapped fields of equal size.
static_assert(sizeof(Touch) == 68, "a touch is seventeen 4-byte fields");

class LocationService final : public System::Object
{
    AOT_CLASS(LocationService, System::Object)
    LocationService() {}
    // Desired accuracy and update distance in metres.
    void Start(float desiredAccuracyInMeters, float updateDistanceInMeters);
    // Without arguments, both the accuracy and the update distance are 10 metres.
    void Start() { Start(10.0f, 10.0f); }
};

class Input final : public System::Object
{
    AOT_CLASS(Input, System::Object)
    static bool GetKeyDown(KeyCode key) { return GetKeyDownInt(static_cast<int32_t>(key)); }
    // The integer form also accepts codes that have no enumerator in KeyCode; GetKeyDown only
    // casts and forwards to it.
    static bool GetKeyDownInt(int32_t key);
    static float GetAxis(System::String* axisName);
    static float GetAxisRaw(System::String* axisName);
    static bool GetButtonDown(System::String* buttonName);
    static bool GetMouseButton(int32_t button);
    static bool GetMouseButtonDown(int32_t button);
    static bool GetMouseButtonUp(int32_t button);
    static Vector3 get_mousePosition();
    static Vector2 get_mouseScrollDelta();
    static bool get_mousePresent();
    // Valid indices for GetTouch run from 0 to this count minus one.
    static int32_t get_touchCount();
    // The engine raises its index error for an index outside the touches.
    static Touch GetTouch(int32_t index);
    // A new array of this frame's touches; empty (not null) without touches.
    static aot::Array<Touch>* get_touches();
    // A constant that never asks the engine, so it is true even while get_touchCount returns 0.
    static bool get_touchSupported() { return true; }
    static void set_imeCompositionMode(IMECompositionMode mode);
    static System::String* get_compositionString();
    static void set_compositionCursorPos(Vector2 position);
    // The same service on every call (main thread only).
    static LocationService* get_location();

    static LocationService* s_LocationService;
};

// The constructor's arguments as the engine reads them: booleans as 0 or 1.
struct TouchScreenKeyboard_InternalConstructorHelperArguments
{
    AOT_STRUCT(TouchScreenKeyboard_InternalConstructorHelperArguments)
    uint32_t keyboardType;
    uint32_t autocorrection;
    uint32_t multiline;
    uint32_t secure;
    uint32_t alert;
};
// Five words make 20 bytes. Had the four flags been declared as bool, the struct would typically
// shrink to 8 and the engine would read beyond it.
static_assert(sizeof(TouchScreenKeyboard_InternalConstructorHelperArguments) == 20, "five 32-bit fields");

class TouchScreenKeyboard final : public System::Object
{
    AOT_CLASS(TouchScreenKeyboard, System::Object)
    TouchScreenKeyboard(System::String* text, TouchScreenKeyboardType keyboardType, bool autocorrection, bool multiline,
                        bool secure, bool alert, System::String* textPlaceholder);

    static TouchScreenKeyboard* Open(System::String* text, TouchScreenKeyboardType keyboardType, bool autocorrection,
                                     bool multiline, bool secure, bool alert, System::String* textPlaceholder);
    static TouchScreenKeyboard* Open(System::String* text, TouchScreenKeyboardType keyboardType, bool autocorrection,
                                     bool multiline, bool secure);
    static TouchScreenKeyboard* Open(System::String* text, TouchScreenKeyboardType keyboardType, bool autocorrection,
                                     bool multiline);

    // True on the platforms that have an on-screen keyboard.
    static bool get_isSupported();
    // Separate from get_isSupported so that the platform list can be consulted without depending
    // on the running platform.
    static bool IsSupportedOn(int32_t platform);
    System::String* get_text();
    void set_text(System::String* value);
    static void set_hideInput(bool value);
    bool get_active();
    void set_active(bool value);
    bool get_done();
    bool get_wasCanceled();

    // Frees the native keyboard, then the base finaliser (also when that raised).
    void Finalize() override;
    // Finalize calls this too, so a caller that destroys a keyboard early should expect the native
    // call to be made again at finalisation.
    void Destroy();
    static void TouchScreenKeyboard_InternalConstructorHelper(TouchScreenKeyboard* self,
                                                              TouchScreenKeyboard_InternalConstructorHelperArguments* arguments,
                                                              System::String* text, System::String* textPlaceholder);

    // Opaque to this code: the wrappers pass the keyboard object itself to the engine and never
    // dereference this pointer.
    void* m_Ptr; // the native keyboard
};
} // namespace TalvoEngine
