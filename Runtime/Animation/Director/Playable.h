#pragma once

// A node of a processing graph: weighted inputs (other playables) and outputs, walked
// from a root every frame by the director (DirectorManager.h). Script-backed nodes call
// the script's "PrepareFrame", "ProcessFrame", "OnSetTime" and "OnSetPlayState" when its
// class defines them; the engine's own node kinds derive from Playable.

#include <atomic>
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Threads/AtomicStack.h"
#include "Runtime/Scripting/ScriptingTypes.h"

enum PlayState : int32_t
{
    kPlayStatePaused = 0,
    kPlayStatePlaying = 1,
};

// Bit of FrameData::flags: the graph's topology changed this frame.
constexpr uint32_t kFrameTopologyChanged = 1u << 0;

// The per-frame record of one graph, owned by its player binding.
struct FrameData
{
    uint32_t updateId = 0;
    double time = 0.0;
    uint64_t timeInTicks = 0;
    // Nothing sets a tick rate yet: with 0 the graph advances in seconds only.
    uint32_t tickRate = 0;
    double previousTime = 0.0;
    uint64_t previousTicks = 0;
    uint32_t previousTickRate = 0;
    float timeScale = 1.0f;
    bool threadSafe = false;
    uint32_t flags = 0;
    ScriptingObjectRef playerData = nullptr;

    // One time step of d seconds: the flags clear, the update id moves on and the
    // previous fields keep the values before the step.
    void Advance(double delta, float scale);
    // Jumps to t (the ticks follow the tick rate).
    void SetTime(double t);
};

// What a script's frame callbacks receive: 32 bytes, each field in a 64-bit slot.
struct ScriptFrameData
{
    uint64_t updateId;
    double time;
    double previousTime;
    double timeScale;
};
static_assert(sizeof(ScriptFrameData) == 32, "the scripts' frame value is 32 bytes");
ScriptFrameData MakeScriptFrameData(const FrameData& frame);

class Playable;

// The value an input source or output target holds when that output is bound to a
// player rather than to another playable.
inline Playable* PlayerLinkMarker()
{
    return reinterpret_cast<Playable*>(uintptr_t{2});
}
// True for a link to a real playable: neither empty nor the player marker.
inline bool IsPlayableLink(const Playable* link)
{
    return link != nullptr && link != PlayerLinkMarker();
}

struct PlayableInput
{
    float weight;
    Playable* source;
};
struct PlayableOutput
{
    Playable* target;
};

// A node's inputs and outputs, pooled by size class (room for 4 << class entries). The
// leading node is the link of the pool's free stack.
struct PlayablePorts
{
    AtomicNode link;
    dynamic_array<PlayableInput> inputs;
    dynamic_array<PlayableOutput> outputs;
    int32_t sizeClass;

    explicit PlayablePorts(int32_t sizeClass);
};

// Free port records per size class. Acquire and release are lock-free and may run on
// any thread; TopUp and Teardown run on the main thread.
class PlayablePortPool
{
public:
    static constexpr int kSizeClassCount = 5;
    static constexpr int CapacityOfClass(int sizeClass) { return 4 << sizeClass; }

    PlayablePortPool();
    ~PlayablePortPool() { Teardown(); }
    PlayablePortPool(const PlayablePortPool&) = delete;
    PlayablePortPool& operator=(const PlayablePortPool&) = delete;

    // A record of the class with no inputs and no outputs.
    PlayablePorts* Acquire(int sizeClass);
    void Release(PlayablePorts* ports);
    // A record with room for more inputs: the next class up with the entries copied over
    // (the old record goes back to the pool), or, at the top class, the same record with
    // both arrays doubled.
    PlayablePorts* Grow(PlayablePorts* ports);
    // Once a frame, outside the time-critical paths: a class that ran dry doubles its
    // population.
    void TopUp();
    // Frees every free record. Records still in use stay with their nodes.
    void Teardown();

    int32_t CreatedCount(int sizeClass) const { return m_Created[sizeClass].load(); }
    int32_t InUseCount(int sizeClass) const { return m_InUse[sizeClass].load(); }
    bool RanDry() const { return m_RanDry.load() != 0; }

private:
    PlayablePorts* CreateRecord(int sizeClass);

    AtomicStack m_Free[kSizeClassCount];
    std::atomic<int32_t> m_Created[kSizeClassCount];
    std::atomic<int32_t> m_InUse[kSizeClassCount];
    float m_GrowthFactor = 1.0f;
    std::atomic<int32_t> m_RanDry{0};
};

class AnimationPlayable;

class Playable
{
public:
    // A node for a managed object (null for the engine's own nodes without one). A node
    // with an object keeps it alive by a strong handle, takes its class's script
    // callbacks and is queued as new with the director.
    explicit Playable(ScriptingObjectRef scriptObject);
    // A node for a new object of the managed class, made without running a constructor.
    static Playable* CreateForClass(ScriptingClassRef klass);

    Playable(const Playable&) = delete;
    Playable& operator=(const Playable&) = delete;

    // Nodes with a script object are never deleted directly: ScheduleDestroy.
    virtual ~Playable();
    virtual bool IsThreadSafe() const;
    virtual void PrepareFrame(const FrameData& frame);
    virtual void SetTime(double time);
    virtual double GetTime() const { return 0.0; }
    virtual void SetPlayState(PlayState state);
    virtual PlayState GetPlayState() const { return m_PlayState; }
    // Hands both arguments unchanged to every connected input.
    virtual void ForwardToInputs(void* first, void* second);
    virtual void ProcessFrame(const FrameData& frame, ScriptingObjectRef playerData);
    virtual void ReleaseScriptObject();
    // Index -1 appends an input of weight 1; an existing slot keeps its weight.
    virtual bool SetInputConnection(Playable* source, int index);
    // Index -1 means 0. A slot already connected to a playable is refused with an error.
    virtual bool SetOutputConnection(Playable* target, int index);
    // The node as an animation node, null for every other kind: animation graph walks ask
    // it of every input they meet, so it must cost no more than a call.
    virtual AnimationPlayable* GetAnimationPlayable() { return nullptr; }

    int GetInputCount() const { return static_cast<int>(m_Ports->inputs.size()); }
    int GetOutputCount() const { return static_cast<int>(m_Ports->outputs.size()); }
    // Null (or the player marker) for an empty slot; null for an index outside the slots.
    // Inline: the graph walks and evaluations ask it for every input they meet.
    Playable* GetInputSource(int index) const
    {
        if (index < 0 || index >= GetInputCount())
            return nullptr;
        return m_Ports->inputs[static_cast<size_t>(index)].source;
    }
    Playable* GetOutputTarget(int index) const;
    const PlayablePorts& GetPorts() const { return *m_Ports; }
    PlayablePorts& GetPorts() { return *m_Ports; }

    ScriptingObjectRef GetScriptObject() const { return m_ScriptObject; }
    int16_t GetCallbackIndex() const { return m_CallbackIndex; }
    uint64_t GetVersion() const { return m_Version; }

    // The graph operations below replace a node's port record.
    void ReplacePorts(PlayablePorts* ports) { m_Ports = ports; }
    // False when the node was already scheduled: a node is destroyed once.
    bool MarkDestroyScheduled()
    {
        if (m_DestroyScheduled)
            return false;
        m_DestroyScheduled = true;
        return true;
    }

private:
    // The managed method of the node's callback entry for one of the four slots.
    ScriptingMethodRef ScriptCallback(int slot) const;

    ScriptingObjectRef m_ScriptObject = nullptr;
    PlayState m_PlayState = kPlayStatePlaying;
    PlayablePorts* m_Ports = nullptr;
    int16_t m_CallbackIndex = -1;
    ScriptingGCHandle m_ScriptHandle = 0;
    uint64_t m_Version = 1;
    bool m_DestroyScheduled = false;
};

// Connects source's output to target's input. The target's input is set first (when the
// target is a playable), then the source's output; a failure of the second step does not
// undo the first.
bool ConnectPlayables(Playable* source, Playable* target, int sourceOutputIndex, int targetInputIndex);
// Clears one input slot and the first output of the source it held (its weight stays).
void DisconnectInput(Playable* playable, int index);
// Disconnects every input, then gives the node a fresh record with its output slots
// kept, so the node can still be connected as a source.
void ClearInputs(Playable* playable);
// Ignored for a negative weight or an index outside the inputs.
void SetInputWeight(Playable* playable, int index, float weight);
// -1 for an index outside the inputs.
float GetInputWeight(const Playable* playable, int index);
// Detaches the script object and queues the node for destruction by the director.
void ScheduleDestroy(Playable* playable);

// One graph walk. The callback is called for every reached node of positive accumulated
// weight; inputs are followed while their slot weight is positive, or, with
// followPlaying, whenever they are playing. The walk leaves the topology hash and
// whether every node allows work off the main thread.
struct PlayableGraphVisitor
{
    typedef void (*Callback)(const FrameData& frame, Playable& node, Playable* parent, void* userData);

    Callback callback = nullptr;
    void* userData = nullptr;
    bool followPlaying = false;
    bool threadSafe = true;
    uint64_t hash = 0;
    // Set when the walk met nodes deeper than kMaxPlayableGraphDepth (a cycle, most
    // likely): those were skipped.
    bool truncated = false;
};
// Scripts may connect nodes into a cycle; the walk stops descending at this depth rather
// than recursing without end.
constexpr int kMaxPlayableGraphDepth = 512;
void WalkGraph(PlayableGraphVisitor& visitor, const FrameData& frame, Playable* root);

// The visitors of the director's two walks.
void PrepareFrameVisitor(const FrameData& frame, Playable& node, Playable* parent, void* userData);
void ProcessFrameVisitor(const FrameData& frame, Playable& node, Playable* parent, void* userData);

// The error texts of the connection operations.
extern const char* const kOutputPortMissingError;
extern const char* const kOutputAlreadyConnectedError;
extern const char* const kDisconnectInvalidInputError;
extern const char* const kGraphTooDeepError;
