#pragma once

#include <cstdint>

#include "Runtime/Core/Containers/DenseHashMap.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Serialize/PPtrRemapTransfer.h"
// The "BatchDeleteObjects" worker (StartBatchDeleteWorker and the rest) and the batches.
#include "Runtime/Serialize/Persistent/BatchDelete.h"

class Object;

// Frees every loaded object that nothing alive refers to: a mark phase over the whole
// instance-ID map on the main thread, then batched destruction finished on the
// "BatchDeleteObjects" worker. Main thread only; nothing else may create or destroy
// objects meanwhile.
void UnloadUnusedAssets(bool includeManagedReferences);

// The managed side of the mark phase, installed by the scripting bridge over the
// managed runtime's liveness walk. Without it managed references keep nothing alive.
struct UnloadScriptingHooks
{
    typedef void (*MarkFunction)(int32_t instanceID, void* collector);
    // Starts a walk that reports the instance ID of every live managed engine object
    // (at most maxCount) through mark.
    void* (*livenessBegin)(int32_t maxCount, MarkFunction mark, void* collector) = nullptr;
    void (*livenessFromStatics)(void* walk) = nullptr;
    // From a script component's managed object and its running coroutines' enumerators.
    void (*livenessFromBehaviour)(void* walk, Object& behaviour) = nullptr;
    void (*livenessEnd)(void* walk) = nullptr;
    // The script component's m_Script.
    int32_t (*getScriptInstanceID)(Object& behaviour) = nullptr;
    // Tells the script instance that its component is about to be freed.
    void (*willUnloadScriptInstance)(Object& behaviour) = nullptr;
};
void SetUnloadScriptingHooks(const UnloadScriptingHooks& hooks);
const UnloadScriptingHooks& GetUnloadScriptingHooks();

// One run's state; exposed for the marking callbacks of other modules.
class GarbageCollectorState;

class GenericSlowGarbageCollector : public GenerateIDFunctor
{
public:
    GenericSlowGarbageCollector(GarbageCollectorState& state, bool includeManaged);
    int32_t GenerateInstanceID(int32_t instanceID, uint32_t metaFlags) override;

    void Traverse(int32_t index);
    void DrainPending();
    GarbageCollectorState& GetState() { return m_State; }
    dynamic_array<int32_t>& GetPending() { return m_Pending; }
    void* GetLivenessWalk() const { return m_LivenessWalk; }
    void SetLivenessWalk(void* walk) { m_LivenessWalk = walk; }

private:
    GarbageCollectorState& m_State;
    dynamic_array<int32_t> m_Pending;
    PPtrRemapTransfer m_Transfer;
    void* m_LivenessWalk;
    bool m_IncludeManaged;
};

// Marks one object alive; the callbacks of the unload-marking event list call it with
// the collector they are given.
void MarkInstanceID(int32_t instanceID, void* collector);
