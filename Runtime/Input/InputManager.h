#pragma once

#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Strings/EngineString.h"
#include "Runtime/Input/KeyCodes.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Serialize/ObjectSerialize.h"

class InputManager;

enum InputAxisType : int32_t
{
    kAxisKeyOrButton = 0,
    kAxisMouseMovement = 1,
    kAxisJoystick = 2,
};

// Mouse sources of a mouse-movement axis (any other value reads scroll y).
enum InputMouseSource : int32_t
{
    kMouseDeltaX = 0,
    kMouseDeltaY = 1,
    kMouseScrollY = 2,
    kMouseScrollX = 3,
};

constexpr int32_t kJoystickRowCount = 12; // row 0 merged, rows 1..11 one joystick each
constexpr int32_t kJoystickAxisCount = 28;

// One configured virtual axis. Several axes may share a name; queries pick the
// strongest.
class InputAxis
{
public:
    static const char* GetTypeName() { return "InputAxis"; }
    static constexpr bool kMayHoldReferences = false;
    // 7 empty strings, 3 floats, 2 bools padded to 4, 3 ints.
    static constexpr uint64_t kMinimumStreamSize = 7 * 4 + 3 * 4 + 4 + 3 * 4;

    InputAxis();
    explicit InputAxis(const char* name);
    virtual ~InputAxis() = default;
    InputAxis(const InputAxis&) = default;
    InputAxis& operator=(const InputAxis&) = default;
    InputAxis(InputAxis&&) = default;
    InputAxis& operator=(InputAxis&&) = default;

    // One frame of processing; deltaTime drives key axes' sensitivity and gravity.
    virtual void Update(const InputManager& input, float deltaTime);

    const EngineString& GetName() const { return m_Name; }
    void SetName(const char* name);
    uint32_t GetNameHash() const { return m_NameHash; }
    bool HasName(const char* name, uint32_t hash) const { return m_NameHash == hash && m_Name == name; }

    // The value queries report: raw value for key axes, processed value otherwise.
    float GetRawReading() const { return type == kAxisKeyOrButton ? rawValue : value; }

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    EngineString descriptiveName;
    EngineString descriptiveNegativeName;
    KeyCode positiveButton = kKeyNone;
    KeyCode negativeButton = kKeyNone;
    KeyCode altPositiveButton = kKeyNone;
    KeyCode altNegativeButton = kKeyNone;
    int32_t joyNum = 0;
    int32_t type = kAxisKeyOrButton;
    float value = 0.0f;
    float rawValue = 0.0f;
    int32_t axis = 0;
    float gravity = 0.0f;
    float dead = 0.001f;
    float sensitivity = 0.1f;
    bool snap = false;
    bool invert = false;

private:
    void RecomputeHash();
    // Stored numbers that would poison every later frame (NaN, infinities) fall back to
    // a new axis's values.
    void SanitizeAfterRead();

    EngineString m_Name;
    uint32_t m_NameHash = 0;
};

// A key stored by name: the name is what travels, the code what the axis keeps. A
// field missing from older data leaves the key as it was.
template <class TransferFunction>
inline void TransferInputKey(TransferFunction& transfer, KeyCode& key, const char* name)
{
    EngineString text(KeyToString(key));
    transfer.Transfer(text, name, kMetaIntegerAsBool);
    transfer.Align();
    if constexpr (TransferFunction::IsReading())
        key = StringToKey(text.c_str());
}

template <class TransferFunction>
inline void InputAxis::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(3);
    transfer.Transfer(m_Name, "m_Name");
    transfer.Align();
    transfer.Transfer(descriptiveName, "descriptiveName");
    transfer.Align();
    transfer.Transfer(descriptiveNegativeName, "descriptiveNegativeName");
    transfer.Align();
    TransferInputKey(transfer, negativeButton, "negativeButton");
    TransferInputKey(transfer, positiveButton, "positiveButton");
    TransferInputKey(transfer, altNegativeButton, "altNegativeButton");
    TransferInputKey(transfer, altPositiveButton, "altPositiveButton");
    transfer.Transfer(gravity, "gravity");
    transfer.Transfer(dead, "dead");
    transfer.Transfer(sensitivity, "sensitivity", kMetaIntegerAsBool);
    transfer.Transfer(snap, "snap");
    transfer.Transfer(invert, "invert");
    transfer.Align();
    transfer.Transfer(type, "type", kMetaIntegerAsBool);
    transfer.Transfer(axis, "axis");
    transfer.Transfer(joyNum, "joyNum");
    if constexpr (TransferFunction::IsReading())
        SanitizeAfterRead();
    RecomputeHash();
}

// Project-wide input state: key bit sets, mouse, joysticks and the named axes built on
// them. The manager in slot 1 of the manager table. Main thread only.
class InputManager : public GlobalGameManager
{
    TALVO_OBJECT_CLASS(InputManager, GlobalGameManager, 13, false)
    TALVO_DECLARE_OBJECT_SERIALIZE()

public:
    static constexpr int32_t kKeyWordCount = (kKeyCodeCount + 31) / 32;

    InputManager(MemoryLabel label, ObjectCreationMode mode);

    // Class registration hooks: the key-name map lives as long as the class.
    static void InitializeClass();
    static void CleanupClass();

    // Destroys all axes, empties the composition string and rebuilds the default axes.
    void Reset() override;
    // Clears all input state, like ResetInputAxes.
    void CheckConsistency() override;

    // The default axes, appended to whatever axes exist.
    void MakeDefault();
    // Appends "Submit", "Submit" and "Cancel" (data of version 1 lacks them).
    void AddSubmitAndCancel();

    dynamic_array<InputAxis>& GetAxes() { return m_Axes; }
    const dynamic_array<InputAxis>& GetAxes() const { return m_Axes; }

    // Largest-magnitude value over all axes of that name (0 when none).
    float GetAxis(const char* name) const;
    float GetAxisRaw(const char* name) const;
    // Some key axis of that name has one of its keys pressed this frame.
    bool GetButtonDown(const char* name) const;

    // Held: current or pressed-this-frame bit. Codes outside 0..569 are never set.
    bool GetKey(KeyCode code) const { return TestBit(m_CurrentKeys, code) || TestBit(m_KeysDown, code); }
    bool GetKeyDown(KeyCode code) const { return TestBit(m_KeysDown, code); }
    bool GetKeyUp(KeyCode code) const { return TestBit(m_KeysUp, code); }
    bool GetMouseButton(int32_t button) const { return IsMouseButton(button) && GetKey(kKeyMouse0 + button); }
    bool GetMouseButtonDown(int32_t button) const { return IsMouseButton(button) && GetKeyDown(kKeyMouse0 + button); }
    bool GetMouseButtonUp(int32_t button) const { return IsMouseButton(button) && GetKeyUp(kKeyMouse0 + button); }
    // Returns false (and changes nothing) for a code outside 0..569.
    bool SetKeyState(KeyCode code, bool pressed);

    // Indices outside 0..11 / 0..27 are ignored on write and read as 0; a non-finite
    // value is written as 0.
    void SetJoystickPosition(int32_t joystick, int32_t axis, float value);
    float GetJoystickPosition(int32_t joystick, int32_t axis) const;

    const Vector2f& GetMouseDelta() const { return m_MouseDelta; }
    void SetMouseDelta(const Vector2f& delta) { m_MouseDelta = delta; }
    const Vector2f& GetMouseScrollDelta() const { return m_ScrollDelta; }
    void SetMouseScrollDelta(const Vector2f& delta) { m_ScrollDelta = delta; }
    const Vector2f& GetMousePosition() const { return m_MousePosition; }
    void SetMousePosition(const Vector2f& position) { m_MousePosition = position; }

    const EngineString& GetCompositionString() const { return m_CompositionString; }
    void SetCompositionString(const char* text) { m_CompositionString = text; }
    const Vector2f& GetCompositionCursorPos() const { return m_CompositionCursorPos; }
    void SetCompositionCursorPos(const Vector2f& position) { m_CompositionCursorPos = position; }
    int32_t GetIMECompositionMode() const { return m_IMECompositionMode; }
    void SetIMECompositionMode(int32_t mode) { m_IMECompositionMode = mode; }

    bool GetTextFieldInput() const { return m_TextFieldInput; }
    void SetTextFieldInput(bool value) { m_TextFieldInput = value; }
    bool ShouldQuit() const { return m_ShouldQuit; }
    void SetShouldQuit(bool value) { m_ShouldQuit = value; }
    bool GetSimulateMouseWithTouches() const { return m_SimulateMouseWithTouches; }
    void SetSimulateMouseWithTouches(bool value) { m_SimulateMouseWithTouches = value; }

    // Once per frame in the input phase: merges the joysticks into row 0, then updates
    // every axis with the frame delta time from the installed source.
    void ProcessInput();
    void ProcessInput(float deltaTime);
    // At the end of every frame: pressed and released sets, mouse and scroll deltas.
    void ClearFrameState();
    // Axis values, all key sets, all joystick axes, mouse and scroll deltas (the mouse
    // position stays).
    void ResetInputAxes();

private:
    static bool IsMouseButton(int32_t button) { return button >= 0 && button < kMouseButtonCount; }
    static bool TestBit(const uint32_t (&bits)[kKeyWordCount], KeyCode code)
    {
        return IsValidKeyCode(code) && (bits[code >> 5] & (1u << (code & 31))) != 0;
    }
    static void SetBit(uint32_t (&bits)[kKeyWordCount], KeyCode code, bool on)
    {
        if (on)
            bits[code >> 5] |= 1u << (code & 31);
        else
            bits[code >> 5] &= ~(1u << (code & 31));
    }
    void AddAxis(const char* name, int32_t type, const char* positive, const char* negative, const char* altPositive,
                 const char* altNegative, float gravity, float dead, float sensitivity, bool snap, bool invert,
                 int32_t axis);

    dynamic_array<InputAxis> m_Axes;
    uint32_t m_CurrentKeys[kKeyWordCount] = {};
    uint32_t m_KeysDown[kKeyWordCount] = {};
    uint32_t m_KeysUp[kKeyWordCount] = {};
    Vector2f m_MouseDelta{0.0f, 0.0f};
    Vector2f m_ScrollDelta{0.0f, 0.0f};
    Vector2f m_MousePosition{0.0f, 0.0f};
    float m_Joysticks[kJoystickRowCount][kJoystickAxisCount] = {};
    EngineString m_CompositionString;
    Vector2f m_CompositionCursorPos{0.0f, 0.0f};
    int32_t m_IMECompositionMode = 0;
    bool m_TextFieldInput = false;
    bool m_ShouldQuit = false;
    bool m_SimulateMouseWithTouches = true;
};

// The manager in slot 1 of the manager table, or null before the managers are loaded.
InputManager* GetInputManager();

// Where ProcessInput() takes the frame's delta time (seconds). The time manager installs
// its own; until then (and with null) the delta is 0, so key axes do not move.
typedef float (*InputDeltaTimeFunction)();
void SetInputDeltaTimeSource(InputDeltaTimeFunction source);
float GetInputDeltaTime();
