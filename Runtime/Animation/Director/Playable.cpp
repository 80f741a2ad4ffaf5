/*
 * Holds the nodes of a playable graph, their recycled port records, the calls that wire nodes
 * together and the walk that visits them. A walk starts at a root, goes down through the inputs
 * and hands each node it reaches with positive weight to a visitor callback; the two visitors at
 * the end turn that into script calls on the node. Wiring through SetInputConnection and
 * SetOutputConnection raises a node's version, and the walk folds the versions into a hash by
 * which a changed graph can be told. Nodes take their ports from the shared pool and look up
 * script methods through the director manager.
 */
#include "Runtime/Animation/Director/Playable.h"

#include <bit>

#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Scripting/InternalCallConventions.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingRuntimeClass.h"

const char* const kOutputPortMissingError = "attempting to explicitely set an output connection to a non-existing port";
const char* const kOutputAlreadyConnectedError =
    "Cannot connect output %d, it is already connected, the tree topology will be invalid. Disconnect it first";
const char* const kDisconnectInvalidInputError = "Attempt to disconnect invalid input (%d)";
const char* const kGraphTooDeepError =
    "The playable graph is deeper than %d nodes or connected in a cycle; the nodes below that depth are skipped";

// ---- Frame data ---------------------------------------------------------------------------

void FrameData::Advance(double delta, float scale)
{
    flags = 0;
    // The scale is only recorded for the callbacks; delta is added as given.
    timeScale = scale;
    ++updateId;
    // The old values are saved before time moves. With a tick rate of 1000, time 1.5 and delta
    // 0.25, previousTime becomes 1.5 and previousTicks keeps 1500, while time becomes 1.75 and
    // timeInTicks 1750.
    previousTime = time;
    previousTicks = timeInTicks;
    previousTickRate = tickRate;
    time += delta;
    // Ticks are recomputed from the whole time rather than summed, so the fractions cut off by the
    // cast don't pile up. A rate of 0 gives 0 ticks.
    timeInTicks = tickRate != 0 ? static_cast<uint64_t>(time * static_cast<double>(tickRate)) : 0;
}

// A jump, not a step: updateId and the previous values stay as the last Advance left them.
void FrameData::SetTime(double t)
{
    time = t;
    timeInTicks = tickRate != 0 ? static_cast<uint64_t>(t * static_cast<double>(tickRate)) : 0;
}

ScriptFrameData MakeScriptFrameData(const FrameData& frame)
{
    return ScriptFrameData{frame.updateId, frame.time, frame.previousTime, static_cast<double>(frame.timeScale)};
}

// ---- Port records and their pool ----------------------------------------------------------

PlayablePorts::PlayablePorts(int32_t sizeClass_)
    : link{}, inputs(kMemDirector), outputs(kMemDirector), sizeClass(sizeClass_)
{
    inputs.reserve(static_cast<size_t>(PlayablePortPool::CapacityOfClass(sizeClass_)));
    outputs.reserve(static_cast<size_t>(PlayablePortPool::CapacityOfClass(sizeClass_)));
}

PlayablePortPool::PlayablePortPool()
{
    for (int c = 0; c < kSizeClassCount; ++c)
    {
        m_Created[c].store(0);
        m_InUse[c].store(0);
    }
}

PlayablePorts* PlayablePortPool::CreateRecord(int sizeClass)
{
    m_Created[sizeClass].fetch_add(1);
    return TALVO_NEW(PlayablePorts, kMemDirector)(sizeClass);
}

PlayablePorts* PlayablePortPool::Acquire(int sizeClass)
{
    // Free records are chained through their link member, so this cast is valid only while link
    // sits at the very start of PlayablePorts.
    PlayablePorts* ports = reinterpret_cast<PlayablePorts*>(m_Free[sizeClass].Pop());
    if (ports == nullptr)
    {
        ports = CreateRecord(sizeClass);
        int32_t expected = 0;
        // Notes that a free list was found empty, which makes the next TopUp do its work; a flag
        // already raised is left alone.
        m_RanDry.compare_exchange_strong(expected, 1);
    }
    m_InUse[sizeClass].fetch_add(1);
    // Release leaves the old ports in the record, so they are cleared here before it gets a new
    // owner.
    ports->inputs.clear();
    ports->outputs.clear();
    return ports;
}

// The caller must drop its pointer: once pushed, the record may be handed to another node at once.
void PlayablePortPool::Release(PlayablePorts* ports)
{
    if (ports == nullptr)
        return;
    m_InUse[ports->sizeClass].fetch_sub(1);
    m_Free[ports->sizeClass].Push(&ports->link);
}

// Gives the record to use from now on, which callers must store in place of the one passed in. The
// largest class has no successor, so its lists are doubled in place and the same record comes
// back.
PlayablePorts* PlayablePortPool::Grow(PlayablePorts* ports)
{
    if (ports->sizeClass + 1 >= kSizeClassCount)
    {
        ports->inputs.reserve(ports->inputs.capacity() * 2);
        ports->outputs.reserve(ports->outputs.capacity() * 2);
        return ports;
    }
    PlayablePorts* larger = Acquire(ports->sizeClass + 1);
    for (const PlayableInput& input : ports->inputs)
        larger->inputs.push_back(input);
    for (const PlayableOutput& output : ports->outputs)
        larger->outputs.push_back(output);
    // Released only after the copy, since another Acquire could take the record and clear it.
    Release(ports);
    return larger;
}

void PlayablePortPool::TopUp()
{
    if (m_RanDry.load() == 0)
        return;
    for (int c = 0; c < kSizeClassCount; ++c)
    {
        const int32_t created = m_Created[c].load();
        // Only classes that have been used and have no spare record left are refilled.
        if (created < 1 || !m_Free[c].IsEmpty())
            continue;
        // The stock grows in proportion to the records made so far: 10 created and a factor of 0.5
        // would add 5. A product below 1 adds none.
        const int32_t extra = static_cast<int32_t>(static_cast<float>(created) * m_GrowthFactor);
        for (int32_t i = 0; i < extra; ++i)
            m_Free[c].Push(&CreateRecord(c)->link);
    }
    m_RanDry.store(0);
}

// Frees what lies in the free lists. Records still held by nodes are not reached and stay in the
// created count, so the nodes have to go first.
void PlayablePortPool::Teardown()
{
    for (int c = 0; c < kSizeClassCount; ++c)
    {
        while (AtomicNode* node = m_Free[c].Pop())
        {
            PlayablePorts* ports = reinterpret_cast<PlayablePorts*>(node);
            ports->~PlayablePorts();
            FreeLabelled(ports, kMemDirector);
            m_Created[c].fetch_sub(1);
        }
    }
}

// ---- The node -------------------------------------------------------------------------------

Playable::Playable(ScriptingObjectRef scriptObject)
{
    // Each node starts with the smallest record, no inputs and one unconnected output.
    m_Ports = GetPlayablePortPool().Acquire(0);
    m_Ports->outputs.push_back(PlayableOutput{nullptr});
    m_ScriptObject = scriptObject;
    // Without a script object there is no handle, no callback lookup and no entry in the
    // new-playable queue.
    if (scriptObject == nullptr)
        return;
    m_ScriptHandle = ScriptingGCHandleNew(scriptObject);
    if (DirectorManager* manager = GetDirectorManagerPtr())
        // The node is made from the managed base constructor: ask for the object's own class.
        m_CallbackIndex = manager->GetScriptCallbackIndex(ScriptingObjectGetRuntimeClass(scriptObject));
    // Queued after the ports, handle and callback index are set, because the manager may pick the
    // node up from here on.
    QueueNewPlayable(this);
}

Playable* Playable::CreateForClass(ScriptingClassRef klass)
{
    ScriptingObjectRef object = klass != nullptr ? ScriptingObjectNew(klass) : nullptr;
    return TALVO_NEW(Playable, kMemDirector)(object);
}

Playable::~Playable()
{
    GetPlayablePortPool().Release(m_Ports);
    m_Ports = nullptr;
    if (m_ScriptHandle != 0)
        ScriptingGCHandleFree(m_ScriptHandle);
}

bool Playable::IsThreadSafe() const
{
    // -1 means the class defines none of the four script methods, so a walk runs no script code
    // for this node.
    return m_CallbackIndex == -1;
}

ScriptingMethodRef Playable::ScriptCallback(int slot) const
{
    // Callback entries count from 1, so 0 and -1 both mean nothing to call. Callers skip the
    // invocation on null.
    if (m_CallbackIndex <= 0 || m_ScriptObject == nullptr)
        return nullptr;
    DirectorManager* manager = GetDirectorManagerPtr();
    const DirectorScriptCallbacks* callbacks = manager != nullptr ? manager->GetScriptCallbacks(m_CallbackIndex) : nullptr;
    return callbacks != nullptr ? callbacks->methods[slot] : nullptr;
}

void Playable::PrepareFrame(const FrameData& frame)
{
    if (ScriptingMethodRef method = ScriptCallback(kScriptPrepareFrame))
    {
        // Passed by address, so the local has to live until the invocation is done.
        ScriptFrameData value = MakeScriptFrameData(frame);
        ScriptingInvocation invocation(method);
        invocation.target = m_ScriptObject;
        invocation.Arguments().AddStruct(&value);
        invocation.InvokeIfArgumentsMatch();
    }
}

void Playable::ProcessFrame(const FrameData& frame, ScriptingObjectRef playerData)
{
    if (ScriptingMethodRef method = ScriptCallback(kScriptProcessFrame))
    {
        ScriptFrameData value = MakeScriptFrameData(frame);
        ScriptingInvocation invocation(method);
        invocation.target = m_ScriptObject;
        invocation.Arguments().AddStruct(&value);
        invocation.Arguments().AddObject(playerData);
        invocation.InvokeIfArgumentsMatch();
    }
}

// The node's own script hears first, then the inputs, whatever their weight or play state. The
// recursion has no depth limit and relies on a graph without cycles.
void Playable::SetTime(double time)
{
    if (ScriptingMethodRef method = ScriptCallback(kScriptOnSetTime))
    {
        ScriptingInvocation invocation(method);
        invocation.target = m_ScriptObject;
        invocation.Arguments().AddFloat(static_cast<float>(time));
        invocation.InvokeIfArgumentsMatch();
    }
    for (const PlayableInput& input : m_Ports->inputs)
        if (IsPlayableLink(input.source))
            input.source->SetTime(time);
}

void Playable::SetPlayState(PlayState state)
{
    // Stored before the script call, so a script that asks for the state already finds the new
    // one.
    m_PlayState = state;
    if (ScriptingMethodRef method = ScriptCallback(kScriptOnSetPlayState))
    {
        ScriptingInvocation invocation(method);
        invocation.target = m_ScriptObject;
        invocation.Arguments().AddEnum(state);
        invocation.InvokeIfArgumentsMatch();
    }
    for (const PlayableInput& input : m_Ports->inputs)
        if (IsPlayableLink(input.source))
            input.source->SetPlayState(state);
}

void Playable::ForwardToInputs(void* first, void* second)
{
    for (const PlayableInput& input : m_Ports->inputs)
        if (IsPlayableLink(input.source))
            input.source->ForwardToInputs(first, second);
}

void Playable::ReleaseScriptObject()
{
    if (m_ScriptHandle != 0)
        ScriptingGCHandleFree(m_ScriptHandle);
    // Zero keeps the destructor from freeing the handle a second time.
    m_ScriptHandle = 0;
}

bool Playable::SetInputConnection(Playable* source, int index)
{
    // Raised even if the connection is then refused; the hash changes without need, but no real
    // change is missed.
    ++m_Version;
    if (index == -1)
    {
        // Grows one step early: with a capacity of 4, adding the fourth input already moves to a
        // larger record. References into the old ports are invalid afterwards.
        if (m_Ports->inputs.size() + 1 >= m_Ports->inputs.capacity())
            m_Ports = GetPlayablePortPool().Grow(m_Ports);
        m_Ports->inputs.push_back(PlayableInput{1.0f, source});
        return true;
    }
    if (index < 0 || index >= GetInputCount())
        return false;
    PlayableInput& slot = m_Ports->inputs[static_cast<size_t>(index)];
    if (slot.source == PlayerLinkMarker())
        return false;
    // The slot keeps its weight, and the output of the source it held before is not touched.
    slot.source = source;
    return true;
}

bool Playable::SetOutputConnection(Playable* target, int index)
{
    ++m_Version;
    // Here -1 means output 0; on the input side it appends a port.
    if (index == -1)
        index = 0;
    if (index < 0 || index >= GetOutputCount())
    {
        ErrorString(kOutputPortMissingError);
        return false;
    }
    PlayableOutput& slot = m_Ports->outputs[static_cast<size_t>(index)];
    // While the slot holds a playable even a null target is refused; DisconnectInput frees it by
    // writing the slot directly.
    if (IsPlayableLink(slot.target))
    {
        ErrorString(FormatString(kOutputAlreadyConnectedError, index));
        return false;
    }
    slot.target = target;
    return true;
}

Playable* Playable::GetOutputTarget(int index) const
{
    if (index < 0 || index >= GetOutputCount())
        return nullptr;
    return m_Ports->outputs[static_cast<size_t>(index)].target;
}

// ---- Graph operations -----------------------------------------------------------------------

bool ConnectPlayables(Playable* source, Playable* target, int sourceOutputIndex, int targetInputIndex)
{
    // The target goes first, so an input it refuses leaves the source unchanged. A null source
    // empties the chosen input or appends an empty one.
    if (IsPlayableLink(target) && !target->SetInputConnection(source, targetInputIndex))
        return false;
    if (source != nullptr && !source->SetOutputConnection(target, sourceOutputIndex))
        return false;
    return true;
}

void DisconnectInput(Playable* playable, int index)
{
    if (playable == nullptr)
        return;
    if (index < 0 || index >= playable->GetInputCount())
    {
        ErrorString(FormatString(kDisconnectInvalidInputError, index));
        return;
    }
    PlayableInput& slot = playable->GetPorts().inputs[static_cast<size_t>(index)];
    if (IsPlayableLink(slot.source) && slot.source->GetOutputCount() > 0)
        slot.source->GetPorts().outputs[0].target = nullptr;
    // The slot is emptied but not removed, so the other inputs keep their indices.
    slot.source = nullptr;
}

void ClearInputs(Playable* playable)
{
    if (playable == nullptr)
        return;
    // Detaches the sources first, so that their outputs no longer point at this node once its
    // input slots are gone.
    for (int i = 0; i < playable->GetInputCount(); ++i)
        DisconnectInput(playable, i);
    PlayablePortPool& pool = GetPlayablePortPool();
    PlayablePorts* old = &playable->GetPorts();
    PlayablePorts* fresh = pool.Acquire(0);
    // The node stays connectable as a source: its output slots (and what they hold) move
    // to the fresh record.
    for (const PlayableOutput& output : old->outputs)
        fresh->outputs.push_back(output);
    pool.Release(old);
    playable->ReplacePorts(fresh);
}

void SetInputWeight(Playable* playable, int index, float weight)
{
    // Written as a negated comparison so that NaN is refused along with negative weights. Values
    // above 1 are accepted.
    if (playable == nullptr || !(weight >= 0.0f) || index < 0 || index >= playable->GetInputCount())
        return;
    playable->GetPorts().inputs[static_cast<size_t>(index)].weight = weight;
}

float GetInputWeight(const Playable* playable, int index)
{
    // -1 can't be mistaken for a weight set through SetInputWeight, which refuses negatives.
    if (playable == nullptr || index < 0 || index >= playable->GetInputCount())
        return -1.0f;
    return playable->GetPorts().inputs[static_cast<size_t>(index)].weight;
}

void ScheduleDestroy(Playable* playable)
{
    // The mark lets a node into the destroy queue once; further calls end here.
    if (playable == nullptr || !playable->MarkDestroyScheduled())
        return;
    if (ScriptingObjectRef object = playable->GetScriptObject())
        SetHandleRecord(object, nullptr);
    QueuePlayableDestroy(playable);
}

// ---- Graph walk -------------------------------------------------------------------------------

namespace
{
void Visit(PlayableGraphVisitor& visitor, const FrameData& frame, Playable& node, Playable* parent, float weight, int depth)
{
    if (parent == nullptr)
    {
        // Hash and thread safety start afresh at the root, and one unsafe node turns the whole
        // walk unsafe. The truncated flag is not cleared here.
        visitor.hash = 0;
        visitor.threadSafe = node.IsThreadSafe();
    }
    else if (visitor.threadSafe && !node.IsThreadSafe())
    {
        visitor.threadSafe = false;
    }

    // The weight is the product along the path: inputs of 0.5 and then 0.4 give 0.2. At 0 the node
    // gets no callback but still counts for the hash and thread safety.
    if (weight > 0.0f && visitor.callback != nullptr)
        visitor.callback(frame, node, parent, visitor.userData);

    // Fetched after the callback, so a node that rewires its inputs there is walked by the new
    // ones.
    const PlayablePorts& ports = node.GetPorts();
    for (size_t i = 0; i < ports.inputs.size(); ++i)
    {
        const PlayableInput input = ports.inputs[i];
        if (!IsPlayableLink(input.source))
            continue;
        // With followPlaying a playing source is entered even at weight 0, so its version is part
        // of the hash before it is blended in.
        const bool follow = (visitor.followPlaying && input.source->GetPlayState() == kPlayStatePlaying) || input.weight > 0.0f;
        if (!follow)
            continue;
        // The root is at depth 0. This limit also ends the walk in a cyclic graph; the remaining
        // inputs are still looked at.
        if (depth + 1 >= kMaxPlayableGraphDepth)
        {
            visitor.truncated = true;
            continue;
        }
        Visit(visitor, frame, *input.source, &node, input.weight * weight, depth + 1);
    }

    // The multiplier is odd, so different versions always give different mixed values. XOR makes
    // the result independent of the visiting order.
    const uint64_t mixed = node.GetVersion() * 0x106689d45497fdb5ull;
    visitor.hash ^= std::rotl(mixed, 1);
}
} // namespace

void WalkGraph(PlayableGraphVisitor& visitor, const FrameData& frame, Playable* root)
{
    if (root == nullptr)
        return;
    // The null parent is what marks the root, and its weight of 1 leaves the products below
    // unchanged.
    Visit(visitor, frame, *root, nullptr, 1.0f, 0);
}

void PrepareFrameVisitor(const FrameData& frame, Playable& node, Playable* parent, void* userData)
{
    (void)parent;
    (void)userData;
    node.PrepareFrame(frame);
}

void ProcessFrameVisitor(const FrameData& frame, Playable& node, Playable* parent, void* userData)
{
    (void)parent;
    (void)userData;
    // The player data comes from the frame, where DirectorPlayer::Play puts it and Stop sets it to
    // null.
    node.ProcessFrame(frame, frame.playerData);
}
