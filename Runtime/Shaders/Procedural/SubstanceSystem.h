#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "Platform/Loom/Loom.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Shaders/Procedural/ProceduralTypes.h"

class ImageReference;
class ProceduralMaterial;

// One record of a command list: the id, then the fields its payload uses.
struct SubstanceCommand
{
    uint32_t id = 0;
    ProceduralMaterialData* data = nullptr;
    loom::Handle* handle = nullptr;
    int32_t materialID = 0;
    int32_t textureID = 0;
    uint32_t code = 0;
    // Owned by the command (Substance label); freed once it is processed.
    char* message = nullptr;
    SubstanceResult result;
    uint32_t fence = 0;
};

enum SubstanceCommandID : uint32_t
{
    kSubstanceRegisterHandle = 0,
    kSubstanceLowerBudget = 1,
    kSubstanceError = 2,
    kSubstanceLinkQueued = 3,
    kSubstanceNothing = 4,
    kSubstanceEnableGeneration = 5,
    kSubstanceGenerate = 6,
    kSubstanceQueueRelease = 7,
    kSubstanceAddToLink = 8,
    kSubstanceApplyAndGenerate = 9,
    kSubstanceReleaseHandle = 10,
    kSubstanceApply = 11,
    kSubstanceResult = 12,
    kSubstanceWaitFence = 13,
    kSubstanceDropped = 14,
};

// Where WaitForProcessing reports how far the work has come: the output receives
// done x scale / total (1 for a total of 0).
struct SubstanceProgress
{
    float* output = nullptr;
    float scale = 1.0f;
    int32_t total = 0;
    int32_t done = 0;
};

// Materials' results at most integrated in one Update.
constexpr int32_t kSubstanceMaterialsPerUpdate = 40;

// The one object through which procedural materials are linked and generated: command
// lists between the main thread and the "SubstanceWorker" thread, the generation of one
// request at a time on the worker through the kit, results brought back and uploaded
// under a per-frame limit, memory budgets, input images for the kit, and the animated
// materials. The main thread never waits for the worker's list lock.
class SubstanceSystem
{
public:
    // The kit context with its callbacks and the worker; processorUsage 1 one core, 2 half
    // of them, anything else all.
    explicit SubstanceSystem(int32_t processorUsage = 2);
    // Stops the worker first; requests still in the lists are dropped.
    ~SubstanceSystem();
    SubstanceSystem(const SubstanceSystem&) = delete;
    SubstanceSystem& operator=(const SubstanceSystem&) = delete;

    bool IsValid() const { return m_KitContext != nullptr && m_Worker.IsRunning(); }

    // Main thread ------------------------------------------------------------------------
    void Update(bool skipAnimation);
    bool IsProcessing() const;
    // Updates until idle; off the main thread it returns at once, since only the main
    // thread's Update can move the work along.
    void WaitForProcessing(SubstanceProgress* progress = nullptr);
    void QueueSubstance(ProceduralMaterial& material, bool release);
    // True when a link request for the material is already pending.
    bool QueueLink(ProceduralMaterial& material);
    // A loaded material whose package or textures were not awake yet: set up at the next
    // Update.
    void DeferSetup(int32_t instanceID) { m_DeferredSetups.emplace_back(instanceID, 0); }
    void AddAnimated(ProceduralMaterial& material);
    void RemoveAnimated(int32_t instanceID);
    const std::vector<int32_t>& GetAnimated() const { return m_Animated; }
    void UnregisterMaterial(loom::Handle* handle, int32_t instanceID);
    void ReleaseInputImagesOfHandle(loom::Handle* handle);
    // The materials registered with a handle (a copy).
    std::set<int32_t> GetHandleMaterials(loom::Handle* handle);
    void ServiceInputImageRequest();
    // Posts command 5: generation requests are no longer dropped.
    void EnableGeneration();
    void NoteStartedLoad() { m_StartedLoads.fetch_add(1); }
    int32_t GetStartedLoads() const { return m_StartedLoads.load(); }

    // Either thread --------------------------------------------------------------------
    void ReleaseHandle(loom::Handle* handle);
    void OnLinkedDataDestroyed(SubstanceLinkedData* linked);
    void PostToMain(const SubstanceCommand& command);
    void PostError(const char* message, int32_t materialID, uint32_t code);
    void* OnMalloc(size_t size, size_t alignment);
    void SetMemoryBudget(SubstanceLinkedData& linked, bool active);
    void ActivateMemoryBudget(SubstanceLinkedData* linked);
    loom::Context* GetKitContext() const { return m_KitContext; }
    int32_t GetProcessorUsage() const { return m_ProcessorUsage; }
    void SetProcessorUsage(int32_t usage) { m_ProcessorUsage = usage; }

    // Worker -------------------------------------------------------------------------
    void LinkQueued();
    void Generate(ProceduralMaterialData* request);
    bool Compute(ProceduralMaterialData& request);
    // The results of the generation under way, by texture instance ID.
    std::map<int32_t, SubstanceResult>& GetResults() { return m_Results; }

    // Counters and lists, for tests -----------------------------------------------------
    int32_t GetCommandsInFlight() const { return m_CommandsInFlight.load(); }
    int32_t GetOutputsPending() const { return m_OutputsPending.load(); }
    int32_t GetFencesPending() const { return m_FencesPending.load(); }
    bool IsGenerationEnabled() const { return m_GenerationEnabled.load() > 0; }
    const dynamic_array<SubstanceCommand>& GetMainToWorkerList() const { return m_MainToWorker; }
    size_t GetResultsToIntegrateCount() const { return m_ResultsToIntegrate.size(); }
    // Commands the worker has posted for the main thread (taken under the list lock).
    size_t CountWorkerToMain()
    {
        TakeListLock();
        const size_t count = m_WorkerToMain.size();
        ReleaseListLock();
        return count;
    }
    // Holds the worker-to-main list lock as the worker does (tests).
    void TakeListLock();
    void ReleaseListLock();
    bool IsListLockTaken() const { return m_ListLock.load() != 0; }
    // Runs the commands of a list in order and empties it (its storage goes back when it
    // held 33 commands or more).
    void ProcessCommands(dynamic_array<SubstanceCommand>& list, bool onWorker);

private:
    struct IntegrationEntry
    {
        int32_t textureID;
        SubstanceResult result;
    };

    static void* WorkerEntry(void* self);
    void WorkerLoop();
    void PostToWorker(const SubstanceCommand& command);
    void RunCommand(SubstanceCommand& command, bool onWorker);
    ProceduralMaterialData* CopyRequest(ProceduralMaterial& material);
    ProceduralMaterial* ApplyDataToMaterial(ProceduralMaterialData* request);
    void IntegrateResults();
    void UpdateAnimatedMaterials();
    bool ApplyInputs(ProceduralMaterialData& request, int32_t pass, std::set<uint32_t>& requested, bool& changed);
    void ApplyOutputs(ProceduralMaterialData& request, int32_t pass, std::set<uint32_t>& requested, bool& changed,
                      const std::set<uint32_t>& cached);
    void DropCommand(SubstanceCommand& command);

    // Kit callbacks (worker).
    static void* KitAllocate(size_t size, size_t alignment, void* user);
    static void KitOutput(loom::Handle* handle, uint32_t outputUID, const loom::OutputResult& result, void* user);
    static void KitInputImage(loom::Handle* handle, uint32_t inputIndex, loom::ImageDescription& image, void* user);

    loom::Context* m_KitContext = nullptr;
    std::map<uint32_t, ProceduralOutputDesc> m_OutputMap;
    Semaphore m_WorkerSemaphore;
    Semaphore m_WaitSemaphore;
    std::atomic<int32_t> m_CommandsInFlight{0};
    std::atomic<int32_t> m_WorkerBusy{0};
    dynamic_array<SubstanceCommand> m_MainToWorker;
    dynamic_array<SubstanceCommand> m_WorkerList;
    dynamic_array<SubstanceCommand> m_WorkerToMain;
    std::atomic<int32_t> m_ListLock{0};
    std::atomic<int32_t> m_LockWaiter{0};
    std::atomic<int32_t> m_LinkRequests{0};
    // The worker's own list of requests to link; the main thread's progress reads only the
    // count the worker publishes.
    std::vector<ProceduralMaterialData*> m_ToLink;
    std::atomic<int32_t> m_ToLinkCount{0};
    ProceduralMaterialData* m_CurrentRequest = nullptr;
    std::map<int32_t, SubstanceResult> m_Results;
    std::map<int32_t, std::vector<IntegrationEntry>> m_ResultsToIntegrate;
    std::atomic<int32_t> m_OutputsPending{0};
    std::atomic<int32_t> m_FencesPending{0};
    std::atomic<int32_t> m_GenerationEnabled{0};
    std::atomic<int32_t> m_StartedLoads{0};

    // The worker's request for an input image, served by the main thread's Update.
    struct InputImageRequest
    {
        int32_t materialID = 0;
        int32_t textureID = 0;
        ImageBuffer* image = nullptr;
        std::atomic<int32_t> flag{0};
        std::atomic<int32_t> served{0};
    } m_InputImageRequest;

    std::vector<int32_t> m_Animated;
    // Instance ID and the updates it has waited.
    std::vector<std::pair<int32_t, int32_t>> m_DeferredSetups;
    static constexpr int32_t kDeferredSetupTries = 1000;
    std::atomic<SubstanceLinkedData*> m_ActiveLinkedData{nullptr};
    int32_t m_ProcessorUsage = 2;
    bool m_Waiting = false;
    // The kit-handle registry; the last release of a linked data may come from the worker.
    Mutex m_RegistryMutex;
    std::map<loom::Handle*, std::set<int32_t>> m_HandleRegistry;
    std::atomic<bool> m_Quitting{false};
    Thread m_Worker;
};

// The system, or null when none exists (callers outside procedural materials test it).
SubstanceSystem* GetSubstanceSystem();
// The player's one system: made at start-up and destroyed at shutdown (tests make their own).
SubstanceSystem* CreateSubstanceSystem(int32_t processorUsage = 2);
void DestroySubstanceSystem();

// The 112-byte options record of a budget (exposed for tests).
void BuildSubstanceOptions(int32_t processorUsage, int32_t processorCount, uint64_t memoryBudget, uint8_t* record);
uint64_t GetSubstanceMemoryBudget(int32_t level);
