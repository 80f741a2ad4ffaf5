/*
 * Turns raw key, mouse and joystick state into named axis values and answers queries on them.
 * Reports fill the key bit sets, joystick rows and mouse deltas during a frame; ProcessInput then
 * merges the joysticks and has each InputAxis compute its value from that state. GetAxis and
 * GetAxisRaw read the computed results, so they are as fresh as the last ProcessInput, while
 * GetButtonDown looks at the key bits directly. ClearFrameState has to come after the frame's
 * queries, since it drops the pressed and released bits and the deltas.
 */
#include "Runtime/Input/InputManager.h"

#include <cmath>
#include <cstring>

#include "Runtime/Core/Startup/Checksums.h"

namespace
{
// Null means no source is installed, and the delta time is then 0.
InputDeltaTimeFunction g_DeltaTimeSource = nullptr;

float Magnitude(float value)
{
    return std::fabs(value);
}

// Replaces NaN and both infinities; finite values pass unchanged, however large.
float FiniteOr(float value, float fallback)
{
    return std::isfinite(value) ? value : fallback;
}

} // namespace

// InputAxis ------------------------------------------------------------------------------

InputAxis::InputAxis()
{
    RecomputeHash();
}

InputAxis::InputAxis(const char* name) : m_Name(name)
{
    RecomputeHash();
}

void InputAxis::SetName(const char* name)
{
    m_Name = name;
    RecomputeHash();
}

// Has to run after each change of m_Name: HasName compares the hash first, so a stale one would
// hide the axis from queries by name.
void InputAxis::RecomputeHash()
{
    m_NameHash = HashNameFNV(m_Name.c_str());
}

void InputAxis::SanitizeAfterRead()
{
    // A fresh axis supplies the fallbacks, so they follow the member initialisers: gravity 0, dead
    // 0.001, sensitivity 0.1.
    const InputAxis defaults;
    gravity = FiniteOr(gravity, defaults.gravity);
    dead = FiniteOr(dead, defaults.dead);
    sensitivity = FiniteOr(sensitivity, defaults.sensitivity);
}

void InputAxis::Update(const InputManager& input, float deltaTime)
{
    // The stored value carries last frame's inversion. Undoing it lets the key branch ramp in
    // uninverted terms; without this, an inverted key axis would change sign from frame to frame.
    if (invert)
        value = -value;

    if (type == kAxisJoystick)
    {
        rawValue = input.GetJoystickPosition(joyNum, axis);
        // Sensitivity is applied before the dead zone, so dead is measured on the scaled value.
        // Past the dead zone the rest is stretched to start at 0: with sensitivity 1 and dead
        // 0.19, a reading of 0.595 gives (0.595 - 0.19) / 0.81 = 0.5.
        const float v = sensitivity * rawValue;
        if (v > 1.0f)
            value = 1.0f;
        else if (v < -1.0f)
            value = -1.0f;
        else if (-dead < v && v < dead)
            value = 0.0f;
        else if (dead >= 1.0f)
            // Only |v| == 1 reaches here; the rescale below would divide by zero.
            value = v > 0.0f ? 1.0f : -1.0f;
        else
            value = (v > 0.0f ? 1.0f : -1.0f) * (Magnitude(v) - dead) / (1.0f - dead);
    }
    else if (type == kAxisMouseMovement)
    {
        const Vector2f& delta = input.GetMouseDelta();
        const Vector2f& scroll = input.GetMouseScrollDelta();
        switch (axis)
        {
        case kMouseDeltaX:
            rawValue = delta.x;
            break;
        case kMouseDeltaY:
            rawValue = delta.y;
            break;
        case kMouseScrollX:
            rawValue = scroll.x;
            break;
        default:
            rawValue = scroll.y;
            break;
        }
        // Neither clamped nor multiplied by deltaTime: the delta is already the movement of one
        // frame. A delta of 25 at sensitivity 0.1 gives 2.5.
        value = sensitivity * rawValue;
    }
    else if (type == kAxisKeyOrButton)
    {
        // GetKey also counts the pressed-this-frame bit, so a key tapped and released within one
        // frame still moves the axis once.
        const bool positive = input.GetKey(positiveButton) || input.GetKey(altPositiveButton);
        const bool negative = input.GetKey(negativeButton) || input.GetKey(altNegativeButton);
        // Stays 0 when no key or both directions are held, even while value is still away from 0.
        rawValue = 0.0f;
        if (positive && negative)
        {
            // Both held: the value stays where it is.
        }
        else if (positive)
        {
            // With snap, a reversal spends one update at exactly 0 and ramps from there on the
            // next.
            if (snap && value < 0.0f)
            {
                value = 0.0f;
            }
            else
            {
                // While value is still on the opposite side, gravity helps sensitivity. With both
                // at 3 and deltaTime 0.02, -0.5 becomes -0.44, then -0.38 in the same update.
                value += deltaTime * sensitivity;
                if (value < 0.0f)
                    value += deltaTime * gravity;
            }
            if (value > 1.0f)
                value = 1.0f;
            rawValue = 1.0f;
        }
        else if (negative)
        {
            if (snap && value > 0.0f)
            {
                value = 0.0f;
            }
            else
            {
                value -= deltaTime * sensitivity;
                if (value > 0.0f)
                    value -= deltaTime * gravity;
            }
            if (value < -1.0f)
                value = -1.0f;
            // Raw input jumps straight to the full -1 or 1, with no ramp.
            rawValue = -1.0f;
        }
        else if (gravity != 0.0f)
        {
            // The fall towards 0 stops there instead of overshooting: a step of 3 * 0.02 = 0.06
            // from 0.04 would give -0.02, which becomes 0.
            const float step = gravity * deltaTime;
            if (value > 0.0f)
            {
                value -= step;
                if (value < 0.0f)
                    value = 0.0f;
            }
            else if (value < 0.0f)
            {
                value += step;
                if (value > 0.0f)
                    value = 0.0f;
            }
        }
    }

    // Applied last, after clamping and dead zone, and to both readings so that they agree in sign.
    if (invert)
    {
        value = -value;
        rawValue = -rawValue;
    }
}

// InputManager ---------------------------------------------------------------------------

template <class TransferFunction>
void InputManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    if constexpr (TransferFunction::IsRemapping())
    {
        // No references: only the name hashes are refreshed.
        for (InputAxis& entry : m_Axes)
            entry.SetName(entry.GetName().c_str());
        return;
    }
    transfer.Transfer(m_Axes, "m_Axes", kMetaIntegerAsBool);
    if constexpr (TransferFunction::IsReadingWithTypeTree())
    {
        // Runs after m_Axes has been read, so the added entries follow the stored ones.
        if (transfer.IsStoredVersionAtMost(1))
            AddSubmitAndCancel();
    }
}

TALVO_IMPLEMENT_OBJECT_SERIALIZE(InputManager)

InputManager::InputManager(MemoryLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode), m_Axes(label)
{
    MakeDefault();
}

void InputManager::InitializeClass()
{
    InitializeKeyNames();
}

void InputManager::CleanupClass()
{
    CleanupKeyNames();
}

void InputManager::Reset()
{
    // MakeDefault only appends, so without this clear each Reset would add a second set of
    // defaults.
    m_Axes.clear();
    m_CompositionString = "";
    MakeDefault();
}

void InputManager::CheckConsistency()
{
    ResetInputAxes();
}

// The last argument is the joystick axis index or the mouse source, depending on axisType. joyNum
// keeps its default 0, so joystick axes made here read the merged row.
void InputManager::AddAxis(const char* name, int32_t axisType, const char* positive, const char* negative,
                           const char* altPositive, const char* altNegative, float axisGravity, float axisDead,
                           float axisSensitivity, bool axisSnap, bool axisInvert, int32_t source)
{
    InputAxis entry(name);
    entry.type = axisType;
    entry.positiveButton = StringToKey(positive);
    entry.negativeButton = StringToKey(negative);
    entry.altPositiveButton = StringToKey(altPositive);
    entry.altNegativeButton = StringToKey(altNegative);
    entry.gravity = axisGravity;
    entry.dead = axisDead;
    entry.sensitivity = axisSensitivity;
    entry.snap = axisSnap;
    entry.invert = axisInvert;
    entry.axis = source;
    m_Axes.push_back(entry);
}

// Names repeat on purpose: a keyboard and a joystick entry both answer to "Horizontal", and the
// stronger one wins in GetAxis. Button-like entries use 1000 for sensitivity and gravity, so a
// 0.02 s frame steps by 20 and the clamp gives full press or release in one update.
void InputManager::MakeDefault()
{
    AddAxis("Horizontal", kAxisKeyOrButton, "right", "left", "d", "a", 3, 0.001f, 3, true, false, 0);
    AddAxis("Vertical", kAxisKeyOrButton, "up", "down", "w", "s", 3, 0.001f, 3, true, false, 0);
    AddAxis("Fire1", kAxisKeyOrButton, "left ctrl", "", "mouse 0", "", 1000, 0.001f, 1000, false, false, 0);
    AddAxis("Fire2", kAxisKeyOrButton, "left alt", "", "mouse 1", "", 1000, 0.001f, 1000, false, false, 0);
    AddAxis("Fire3", kAxisKeyOrButton, "left shift", "", "mouse 2", "", 1000, 0.001f, 1000, false, false, 0);
    AddAxis("Jump", kAxisKeyOrButton, "space", "", "", "", 1000, 0.001f, 1000, false, false, 0);
    AddAxis("Mouse X", kAxisMouseMovement, "", "", "", "", 0, 0, 0.1f, false, false, kMouseDeltaX);
    AddAxis("Mouse Y", kAxisMouseMovement, "", "", "", "", 0, 0, 0.1f, false, false, kMouseDeltaY);
    AddAxis("Mouse ScrollWheel", kAxisMouseMovement, "", "", "", "", 0, 0, 0.1f, false, false, kMouseScrollY);
    AddAxis("Horizontal", kAxisJoystick, "", "", "", "", 0, 0.19f, 1, false, false, 0);
    AddAxis("Vertical", kAxisJoystick, "", "", "", "", 0, 0.19f, 1, false, true, 1);
    AddAxis("Fire1", kAxisKeyOrButton, "joystick button 0", "", "", "", 1000, 0.001f, 1000, false, false, 0);
    AddAxis("Fire2", kAxisKeyOrButton, "joystick button 1", "", "", "", 1000, 0.001f, 1000, false, false, 0);
    AddAxis("Fire3", kAxisKeyOrButton, "joystick button 2", "", "", "", 1000, 0.001f, 1000, false, false, 0);
    AddAxis("Jump", kAxisKeyOrButton, "joystick button 3", "", "", "", 1000, 0.001f, 1000, false, false, 0);
    AddSubmitAndCancel();
}

// "Submit" takes two entries because one axis holds at most two positive keys and four keys
// trigger it.
void InputManager::AddSubmitAndCancel()
{
    AddAxis("Submit", kAxisKeyOrButton, "return", "", "joystick button 0", "", 1000, 0.001f, 1000, false, false, 0);
    AddAxis("Submit", kAxisKeyOrButton, "enter", "", "space", "", 1000, 0.001f, 1000, false, false, 0);
    AddAxis("Cancel", kAxisKeyOrButton, "escape", "", "joystick button 1", "", 1000, 0.001f, 1000, false, false, 0);
}

float InputManager::GetAxis(const char* name) const
{
    if (name == nullptr)
        return 0.0f;
    const uint32_t hash = HashNameFNV(name);
    float result = 0.0f;
    for (const InputAxis& entry : m_Axes)
    {
        // The comparison is by magnitude but the sign is kept. It is strict, so on a tie the
        // earlier axis wins: 0.5 followed by -0.5 returns 0.5.
        if (entry.HasName(name, hash) && Magnitude(entry.value) > Magnitude(result))
            result = entry.value;
    }
    return result;
}

// Only key axes differ from GetAxis here; mouse and joystick axes report their processed value in
// both.
float InputManager::GetAxisRaw(const char* name) const
{
    if (name == nullptr)
        return 0.0f;
    const uint32_t hash = HashNameFNV(name);
    float result = 0.0f;
    for (const InputAxis& entry : m_Axes)
    {
        const float reading = entry.GetRawReading();
        if (entry.HasName(name, hash) && Magnitude(reading) > Magnitude(result))
            result = reading;
    }
    return result;
}

// Negative keys count as well as positive ones. Mouse-movement and joystick axes are skipped even
// when the name matches.
bool InputManager::GetButtonDown(const char* name) const
{
    if (name == nullptr)
        return false;
    const uint32_t hash = HashNameFNV(name);
    for (const InputAxis& entry : m_Axes)
    {
        if (entry.type != kAxisKeyOrButton || !entry.HasName(name, hash))
            continue;
        if (GetKeyDown(entry.positiveButton) || GetKeyDown(entry.negativeButton) ||
            GetKeyDown(entry.altPositiveButton) || GetKeyDown(entry.altNegativeButton))
            return true;
    }
    return false;
}

bool InputManager::SetKeyState(KeyCode code, bool pressed)
{
    if (!IsValidKeyCode(code))
        return false;
    // Taken before the bits change, so only real transitions are recorded: a repeated press report
    // sets no new down bit, and releasing a key that was not held sets no up bit. A press and
    // release in one frame leaves both bits set.
    const bool held = TestBit(m_CurrentKeys, code);
    if (pressed)
    {
        if (!held)
            SetBit(m_KeysDown, code, true);
        SetBit(m_CurrentKeys, code, true);
    }
    else
    {
        if (held)
            SetBit(m_KeysUp, code, true);
        SetBit(m_CurrentKeys, code, false);
    }
    return true;
}

// A value written to row 0 lasts only until the next ProcessInput, which rebuilds that row.
void InputManager::SetJoystickPosition(int32_t joystick, int32_t axisIndex, float value)
{
    if (joystick < 0 || joystick >= kJoystickRowCount || axisIndex < 0 || axisIndex >= kJoystickAxisCount)
        return;
    m_Joysticks[joystick][axisIndex] = FiniteOr(value, 0.0f);
}

float InputManager::GetJoystickPosition(int32_t joystick, int32_t axisIndex) const
{
    if (joystick < 0 || joystick >= kJoystickRowCount || axisIndex < 0 || axisIndex >= kJoystickAxisCount)
        return 0.0f;
    return m_Joysticks[joystick][axisIndex];
}

void InputManager::ProcessInput()
{
    ProcessInput(GetInputDeltaTime());
}

void InputManager::ProcessInput(float deltaTime)
{
    // Row 0 starts from 0 each time; otherwise an old peak would stay after the stick returned.
    // The strongest reading per axis wins with its sign: 0.3 and -0.8 merge to -0.8. This precedes
    // the axis updates because they read row 0.
    float* merged = m_Joysticks[0];
    for (int32_t i = 0; i < kJoystickAxisCount; ++i)
        merged[i] = 0.0f;
    for (int32_t row = 1; row < kJoystickRowCount; ++row)
    {
        for (int32_t i = 0; i < kJoystickAxisCount; ++i)
        {
            if (Magnitude(m_Joysticks[row][i]) > Magnitude(merged[i]))
                merged[i] = m_Joysticks[row][i];
        }
    }
    // A bad frame time must not turn every key axis into NaN for good.
    if (!std::isfinite(deltaTime))
        deltaTime = 0.0f;
    for (InputAxis& entry : m_Axes)
        entry.Update(*this, deltaTime);
}

// Held keys, joystick positions and the mouse position survive into the next frame.
void InputManager::ClearFrameState()
{
    std::memset(m_KeysDown, 0, sizeof(m_KeysDown));
    std::memset(m_KeysUp, 0, sizeof(m_KeysUp));
    m_MouseDelta = Vector2f(0.0f, 0.0f);
    m_ScrollDelta = Vector2f(0.0f, 0.0f);
}

// A key physically held through this call counts as up, so its next press report is recorded as a
// new press.
void InputManager::ResetInputAxes()
{
    for (InputAxis& entry : m_Axes)
    {
        entry.value = 0.0f;
        entry.rawValue = 0.0f;
    }
    std::memset(m_CurrentKeys, 0, sizeof(m_CurrentKeys));
    std::memset(m_KeysDown, 0, sizeof(m_KeysDown));
    std::memset(m_KeysUp, 0, sizeof(m_KeysUp));
    std::memset(m_Joysticks, 0, sizeof(m_Joysticks));
    m_MouseDelta = Vector2f(0.0f, 0.0f);
    m_ScrollDelta = Vector2f(0.0f, 0.0f);
}

InputManager* GetInputManager()
{
    GameManager* manager = FindGameManager(kInputManagerManagerSlot);
    // The class check guards the static_cast below, which verifies nothing itself.
    if (manager == nullptr || manager->GetClassID() != InputManager::kClassID)
        return nullptr;
    return static_cast<InputManager*>(manager);
}

void SetInputDeltaTimeSource(InputDeltaTimeFunction source)
{
    g_DeltaTimeSource = source;
}

float GetInputDeltaTime()
{
    return g_DeltaTimeSource != nullptr ? g_DeltaTimeSource() : 0.0f;
}
