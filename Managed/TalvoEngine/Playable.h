#pragma once

// A node of a playable graph. The engine keeps the native node; a script class derived
// from Playable defines any of PrepareFrame, ProcessFrame, OnSetTime and OnSetPlayState to
// hear of the graph's frames. Dispose hands the node back to the engine.

#include "Platform/AotRuntime/AotCollections.h"
#include "Platform/AotRuntime/AotCore.h"
#include "Platform/AotRuntime/AotCorlib.h"
#include "Platform/AotRuntime/AotDeclare.h"

namespace TalvoEngine::Experimental::Director
{
enum class PlayState : int32_t
{
    Paused = 0,
    Playing = 1,
};
AOT_ENUM(PlayState)

// What a playable hears each frame: 32 bytes, each field in a 64-bit slot.
struct FrameData
{
    AOT_STRUCT(FrameData)
    constexpr FrameData() : m_UpdateId(0), m_Time(0.0), m_LastTime(0.0), m_TimeScale(0.0) {}

    int32_t get_updateId() { return static_cast<int32_t>(m_UpdateId); }
    float get_time() { return static_cast<float>(m_Time); }
    float get_lastTime() { return static_cast<float>(m_LastTime); }
    float get_deltaTime() { return static_cast<float>(m_Time - m_LastTime); }
    float get_timeScale() { return static_cast<float>(m_TimeScale); }

    int64_t m_UpdateId;
    double m_Time;
    double m_LastTime;
    double m_TimeScale;
};
static_assert(sizeof(FrameData) == 32, "the engine hands the frame over as 32 bytes");

class Playable : public System::Object
{
    AOT_CLASS(Playable, System::Object)
    Playable();
    // Subclasses whose node the engine makes itself pass false.
    explicit Playable(bool callCppConstructor);

    // The engine's node goes away; the object is unusable afterwards. A second call finds
    // no node and releases nothing.
    void Dispose();
    virtual void Dispose(bool disposing);
    // A playable the scripts never disposed lets go of its node in the runtime's
    // main-thread finaliser pass.
    void Finalize() override;

    // Null-like: a null reference or a disposed playable.
    static bool CompareObjects(Playable* lhs, Playable* rhs);
    static bool op_Equality(Playable* x, Playable* y) { return CompareObjects(x, y); }
    static bool op_Inequality(Playable* x, Playable* y) { return !CompareObjects(x, y); }
    static bool op_Implicit(Playable* exists) { return !CompareObjects(exists, nullptr); }
    bool Equals(System::Object* other) override;
    int32_t GetHashCode() override { return m_UniqueId; }
    // Raises System.NullReferenceException naming the argument for a null-like playable.
    static bool CheckPlayableValidity(Playable* playable, System::String* name);
    // Raises System.IndexOutOfRangeException for a port outside the playable's inputs
    // (-1 passes when acceptAny is set).
    static void CheckInputBounds(Playable* playable, int32_t inputIndex, bool acceptAny);

    static bool Connect(Playable* source, Playable* target) { return Connect(source, target, -1, -1); }
    static bool Connect(Playable* source, Playable* target, int32_t sourceOutputPort, int32_t targetInputPort);
    static void Disconnect(Playable* target, int32_t inputPort);

    int32_t GetUniqueID() { return m_UniqueId; }
    double get_time();
    void set_time(double value);
    PlayState get_state();
    void set_state(PlayState value);
    int32_t get_inputCount();
    int32_t get_outputCount();
    Playable* GetInput(int32_t inputPort);
    Playable* GetOutput(int32_t outputPort);
    aot::Array<Playable*>* GetInputs();
    aot::Array<Playable*>* GetOutputs();
    void GetInputs(System::Collections::Generic::List<Playable*>* inputList);
    void GetOutputs(System::Collections::Generic::List<Playable*>* outputList);
    bool SetInputWeight(int32_t inputIndex, float weight);
    float GetInputWeight(int32_t inputIndex);
    void ClearInputs();

    // Overridden by script playables; the engine calls only the overrides.
    virtual void PrepareFrame(FrameData info) { (void)info; }
    virtual void ProcessFrame(FrameData info, System::Object* playerData)
    {
        (void)info;
        (void)playerData;
    }
    virtual void OnSetTime(float localTime) { (void)localTime; }
    virtual void OnSetPlayState(PlayState newState) { (void)newState; }

    void* m_Ptr; // the engine's node, written by the engine
    int32_t m_UniqueId;
};
static_assert(AOT_OFFSETOF(Playable, m_Ptr) == 16, "the engine reads the node from the first field");

// An Animator's controller as a playable. The engine makes its node (the Animator owns it)
// and hands this object to the state-machine behaviours that ask for it; disposing it only
// lets go of the node, which the Animator keeps.
class AnimatorControllerPlayable : public Playable
{
    AOT_CLASS(AnimatorControllerPlayable, Playable)
    AnimatorControllerPlayable() : Playable(false) {}
    void Dispose(bool disposing) override;
};
} // namespace TalvoEngine::Experimental::Director
