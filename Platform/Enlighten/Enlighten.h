#pragma once

// The real-time lighting kit: a small deterministic radiosity solver behind the calls the
// engine makes. Systems (patches of surface samples written into a rectangle of an output
// texture) and probe sets (points receiving spherical-harmonics lighting) are solved on an
// update thread of the kit's own, whose task batches run on a thread group the host
// supplies. Lights, one emissive environment, albedo and emission are its inputs; every
// change reaches the update thread as a command, in order.
//
// The solver: direct light of every light at every sample, the environment seen along the
// sample's normal, and one bounce of the system's mean outgoing radiance; the output is
// the indirect part (environment and bounce) in RGBM with a range of 5.
//
// The data blocks' contents (section layouts) are the kit's own; see README.md.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

#include "Platform/Enlighten/GeoCore.h"
#include "Platform/Threads/SizedThread.h"

namespace Enlighten
{
// ---- Data blocks ----------------------------------------------------------------------------

// One section of a block as the host read it: data is the kit allocator's (null when empty).
struct DataSection
{
    int16_t solverType = 0;
    uint32_t length = 0;
    void* data = nullptr;
};

// A surface sample: position, normal and the output texel it lights.
struct InputSample
{
    float position[3];
    float normal[3];
    int32_t texelX;
    int32_t texelY;
};
static_assert(sizeof(InputSample) == 32, "input samples are stored as 32 bytes");

struct InputWorkspace
{
    Geo::GeoGuid guid;
    DataSection sections[5];
    // Set by PrepareInputWorkspace: the samples of section 1.
    uint32_t sampleCount = 0;
    const InputSample* samples = nullptr;
};

struct ClusterAlbedoWorkspaceMaterialData
{
    Geo::GeoGuid guid;
    DataSection sections[3];
    // Set by PrepareClusterAlbedoWorkspaceMaterialData: section 2's material GUIDs and
    // section 3's material index of every sample (an index at or above the material count
    // means none).
    uint32_t materialCount = 0;
    const Geo::GeoGuid* materials = nullptr;
    uint32_t sampleCount = 0;
    const uint32_t* sampleMaterials = nullptr;
};

constexpr int32_t kRadSystemCoreHeaderSize = 48;
constexpr int32_t kMaxOutputSize = 4096;
struct RadSystemCore
{
    uint8_t header[kRadSystemCoreHeaderSize] = {};
    DataSection sections[4];
    // Set by PrepareRadSystemCore from the header: the system GUID, its output size and
    // its output count (1: irradiance; 2: irradiance and directionality).
    Geo::GeoGuid systemGuid;
    int32_t outputWidth = 0;
    int32_t outputHeight = 0;
    int32_t outputCount = 0;
};

constexpr int32_t kRadProbeSetCoreHeaderSize = 128;
constexpr uint32_t kMaxProbesPerSet = 1u << 20;
struct RadProbeSetCore
{
    uint8_t header[kRadProbeSetCoreHeaderSize] = {};
    DataSection sections[6];
    Geo::GeoGuid probeSetGuid;
    uint32_t probeCount = 0;
};

// Fix-ups the host runs on a block it read: they check the kit's layouts against the
// bytes really there. False: the block is unusable.
bool PrepareInputWorkspace(InputWorkspace& workspace);
bool PrepareClusterAlbedoWorkspaceMaterialData(ClusterAlbedoWorkspaceMaterialData& data);
bool PrepareRadSystemCore(RadSystemCore& core);
bool PrepareRadProbeSetCore(RadProbeSetCore& core);
// The visibility block: uint32 N, then N bytes; false when N exceeds what follows.
bool PrepareVisibilityData(const void* block, uint64_t length);

// Release functions: the sections first, then the block (nothing for null).
void ReleaseInputWorkspace(InputWorkspace* workspace);
void ReleaseClusterAlbedoWorkspaceMaterialData(ClusterAlbedoWorkspaceMaterialData* data);
void ReleaseRadSystemCore(RadSystemCore* core);
void ReleaseRadProbeSetCore(RadProbeSetCore* core);

int32_t GetNumInputSamples(const InputWorkspace* workspace);
// The output size shifted right by shift (at least 1); false without a prepared core.
bool GetTextureSize(const RadSystemCore* core, int32_t shift, int32_t* width, int32_t* height);

// An RGBX image (the directionality of a system): uint32 width, uint32 height, then the
// texels, 4 bytes each.
class RgbxTexture : public Geo::IGeoReleasable
{
public:
    static RgbxTexture* Create();
    void Release() override;
    bool Load(Geo::IGeoStream& stream);
    int32_t GetWidth() const { return m_Width; }
    int32_t GetHeight() const { return m_Height; }
    const uint8_t* GetPixels() const { return m_Pixels; }

    RgbxTexture() = default;
    ~RgbxTexture() override;

private:
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    uint8_t* m_Pixels = nullptr;
};

// ---- Albedo, emission and materials ------------------------------------------------------

// Per-sample linear colours (four float32 each) after a 16-byte header.
struct AlbedoBuffer
{
    uint32_t sampleCount;
    uint32_t reserved[3];
    float* Colours() { return reinterpret_cast<float*>(this + 1); }
    const float* Colours() const { return reinterpret_cast<const float*>(this + 1); }
};
using EmissiveBuffer = AlbedoBuffer;

struct DynamicMaterial
{
    Geo::GeoGuid guid;
    float colour[4];
    uint32_t isDynamic;
    uint32_t reserved[3];
};
struct DynamicMaterialWorkspace
{
    uint32_t materialCount;
    uint32_t reserved[3];
    DynamicMaterial* Materials() { return reinterpret_cast<DynamicMaterial*>(this + 1); }
    const DynamicMaterial* Materials() const { return reinterpret_cast<const DynamicMaterial*>(this + 1); }
};

// An RGBA8 image in the system's albedo space (the output size shifted by 1).
struct InputTextureSamplePars
{
    const uint8_t* texels;
    int32_t width;
    int32_t height;
    int32_t rowBytes;
};

uint32_t CalcDynamicMaterialWorkspaceSize(const ClusterAlbedoWorkspaceMaterialData* data);
DynamicMaterialWorkspace* CreateDynamicMaterialWorkspace(const ClusterAlbedoWorkspaceMaterialData* data, void* block);
uint32_t CalcAlbedoBufferSize(const InputWorkspace* workspace);
AlbedoBuffer* CreateAlbedoBuffer(const InputWorkspace* workspace, void* block);
uint32_t CalcEmissiveBufferSize(const InputWorkspace* workspace);
EmissiveBuffer* CreateEmissiveBuffer(const InputWorkspace* workspace, void* block);
uint32_t CalcMaterialGuidsLookupWorkspaceSize(const ClusterAlbedoWorkspaceMaterialData* data);

// Samples the texture at every sample's texel (halved); the materials' dynamic colours
// come on top of the emission, each channel capped at maxValue.
bool InitialiseAlbedoBufferFromTexture(const InputWorkspace* workspace, DynamicMaterialWorkspace* materials,
                                       const ClusterAlbedoWorkspaceMaterialData* data,
                                       const InputTextureSamplePars& texture, int32_t mode, AlbedoBuffer* out);
bool InitialiseEmissiveBufferFromTexture(const InputWorkspace* workspace, DynamicMaterialWorkspace* materials,
                                         const ClusterAlbedoWorkspaceMaterialData* data,
                                         const InputTextureSamplePars& texture, int32_t mode, EmissiveBuffer* out,
                                         float maxValue);
// Materials match when (guid & mask) equals (material & mask) in both words.
bool InitialiseMaterialEmissiveAsDynamic(DynamicMaterialWorkspace* materials,
                                         const ClusterAlbedoWorkspaceMaterialData* data, Geo::GeoGuid guid,
                                         Geo::GeoGuid maskA, Geo::GeoGuid maskB, void* lookupWorkspace);
bool SetMaterialEmissiveColour(DynamicMaterialWorkspace* materials, const ClusterAlbedoWorkspaceMaterialData* data,
                               Geo::GeoGuid guid, Geo::GeoGuid maskA, Geo::GeoGuid maskB, const float colour[4],
                               void* lookupWorkspace);

// ---- Output textures ---------------------------------------------------------------------

class IGpuTextureUpdater : public Geo::IGeoReleasable
{
public:
    virtual void* GetTextureData() = 0;
    virtual int32_t GetRowPitch() = 0;
    virtual int32_t GetPaddingRows() = 0;
    virtual int32_t GetSliceCount() = 0;
    virtual void BeginUpdate() = 0;
    virtual void EndUpdate() = 0;
    virtual void BeginSlice() = 0;
    virtual void EndSlice() = 0;
    virtual bool IsOfKind(int32_t kind) = 0;
};

class IGpuTexture : public Geo::IGeoReleasable
{
public:
    virtual IGpuTextureUpdater* GetUpdater() = 0;
};

class IGpuTextureAllocator : public Geo::NonCopyable
{
public:
    virtual ~IGpuTextureAllocator() = default;
    virtual IGpuTexture* CreateTexture(int32_t width, int32_t height, int32_t format) = 0;
    virtual IGpuTexture* CreateVolumeTexture(int32_t width, int32_t height, int32_t depth, int32_t format) = 0;
    virtual IGpuTexture* CreateCubeMap(int32_t faceSize, int32_t format, int32_t setting) = 0;
    virtual IGpuTexture* CreateTextureArray(int32_t width, int32_t height, int32_t slices, int32_t format) = 0;
};

// ---- Threads ------------------------------------------------------------------------------

// What a thread of the group runs: the next task for its index, until none is left.
class ThreadTaskWorker
{
public:
    virtual ~ThreadTaskWorker() = default;
    // False when no task was left.
    virtual bool ExecuteNextTask(int32_t threadIndex) = 0;
};

class TaskStop
{
public:
    virtual ~TaskStop() = default;
    virtual bool ShouldStop() = 0;
};

struct ThreadTaskDescriptor
{
    ThreadTaskWorker* worker;
    TaskStop* stop;
    int32_t threadIndex;
};

class IThreadGroup : public Geo::IGeoReleasable
{
public:
    virtual void StartThreads() = 0;
    virtual void StopThreads() = 0;
    virtual int32_t GetNumThreads() const = 0;
    // Runs one batch: descriptor i on thread i; returns when every thread is done.
    virtual void Execute(ThreadTaskDescriptor* tasks, const char* label) = 0;
};

// ---- Systems and probe sets ---------------------------------------------------------------

struct SystemAlbedoData
{
    void* reserved0;
    void* reserved1;
    const AlbedoBuffer* albedo;
    const EmissiveBuffer* emissive;
    void* reserved2;
    int64_t version;
};

class BaseSystem
{
public:
    BaseSystem(const Geo::GeoGuid& guid) : m_Guid(guid) {}
    virtual ~BaseSystem() = default;
    // Frees the system the way it was made (default: the kit's allocator).
    virtual void Destroy();
    const Geo::GeoGuid& GetGuid() const { return m_Guid; }
    void SetEnvironment(Geo::GeoGuid environment);
    void SetAlbedo(SystemAlbedoData albedo);
    bool IsEnvironmentChanged() const { return m_EnvironmentChanged; }
    const Geo::GeoGuid& GetEnvironment() const { return m_Environment; }

protected:
    Geo::GeoGuid m_Guid;
    Geo::GeoGuid m_Environment;
    bool m_EnvironmentChanged = false;
    std::vector<float> m_Albedo;   // 4 per sample; empty: mid grey
    std::vector<float> m_Emissive; // 4 per sample; empty: black
};

constexpr int32_t kMaxSystemOutputs = 5;

class CpuSystemCommon : public BaseSystem
{
public:
    using BaseSystem::BaseSystem;

protected:
    IGpuTexture* m_OutputTextures[kMaxSystemOutputs] = {};
    std::atomic<bool> m_OutputUpdated[kMaxSystemOutputs] = {};
};

class CpuSystem : public CpuSystemCommon
{
public:
    CpuSystem(const RadSystemCore* core, const InputWorkspace* workspace, const void* visibility, int32_t value);
    ~CpuSystem() override;

    // Asked once per output when the system is created (on the creating thread); the kit
    // writes that output through the texture's updater.
    virtual IGpuTexture* CreateOutputTexture(int32_t output, int32_t kind);
    // Told on the update thread after a solve wrote outputs (their updated flags set).
    virtual void OnOutputsUpdated();

    const RadSystemCore* GetCore() const { return m_Core; }
    const InputWorkspace* GetInputWorkspace() const { return m_Workspace; }
    IGpuTexture* GetOutputTexture(int32_t output) const
    {
        return output >= 0 && output < kMaxSystemOutputs ? m_OutputTextures[output] : nullptr;
    }
    // Solves the system with the manager's current inputs (one task of a batch).
    void Solve(const class MultithreadCpuUpdateManager& manager);
    // The lit colour of every input sample from the last solve (albedo times the incoming
    // light plus emission), four floats a sample; empty before the first solve.
    const std::vector<float>& GetInputLighting() const { return m_InputLighting; }

protected:
    std::vector<float> m_InputLighting;
    const RadSystemCore* m_Core;
    const InputWorkspace* m_Workspace;
    const uint8_t* m_Visibility;
    uint32_t m_VisibilitySize;
};

class BaseProbeSet
{
public:
    BaseProbeSet(const RadProbeSetCore* core, const float* positions, uint32_t count, int32_t coefficients,
                 float* output);
    virtual ~BaseProbeSet() = default;
    const Geo::GeoGuid& GetGuid() const { return m_Guid; }
    void SetEnvironment(Geo::GeoGuid environment) { m_Environment = environment; }
    // Host thread: when a solve finished since the last call, copies its coefficients to
    // the output the probe set was made with and answers true. The output only ever holds
    // a finished solve, so the host may read it while the next one runs.
    bool TakeOutputUpdated();
    // Update thread (a task of a batch).
    void Solve(const class MultithreadCpuUpdateManager& manager);

private:
    Geo::GeoGuid m_Guid;
    Geo::GeoGuid m_Environment;
    std::vector<float> m_Positions; // four per probe
    int32_t m_Coefficients;
    float* m_Output;
    // The solve sums into its own buffer, then hands the finished coefficients over.
    std::vector<float> m_Solving;
    std::mutex m_FinishedMutex;
    std::vector<float> m_Finished;
    std::atomic<bool> m_OutputUpdated{false};
};

// ---- Lights ------------------------------------------------------------------------------

enum LightType : int32_t
{
    kSpotLight = 0,
    kPointLight = 1,
    kDirectionalLight = 2,
};

struct InputLightBase
{
    int32_t m_Type = 0;
    uint8_t m_Flag = 0;
    uint64_t m_Reserved = 0;
    float m_Position[4] = {};
    float m_Direction[4] = {};
    float m_Colour[4] = {};
    int32_t m_Shadowing = 0;
    float m_Range = 0.0f;
    float m_OuterAngle = 0.0f;
    float m_InnerAngle = 0.0f;
    const float* m_FalloffTable = nullptr;
};
struct Spotlight : InputLightBase
{
};
struct PointLight : InputLightBase
{
};
struct DirectionalLight : InputLightBase
{
};

constexpr int32_t kFalloffTableSize = 16;
// The initial table: entries 0 and 1 are 0, the last 1; the host overwrites the others.
void InitialiseFalloffTable(float table[kFalloffTableSize]);
// Attenuation at a distance normalised by the range.
float EvaluateFalloff(const float* table, float normalisedDistance);

// ---- Update manager ------------------------------------------------------------------------

struct UpdateManagerProperties
{
    IGpuTextureAllocator* m_GpuTextureAllocator = nullptr;
    uint64_t m_Reserved = 0;
    int32_t m_IrradianceOutputFormat = 0;
    int32_t m_CubemapOutputFormat = 0;
    int32_t m_OutputFormatByteOrder = 0;
    int32_t m_SolveType = 0;
    int32_t m_CubeMapFormat = 0;
    int32_t m_CubeMapSetting = 0;
    void* m_StatsProfile = nullptr;
    IThreadGroup* m_ThreadGroup = nullptr;
    void* m_Limiter = nullptr;
    void* m_ThreadCreationCommand = nullptr;
    int64_t m_WorkerThreadAffinity = -1;
    int32_t m_InputLightingPrecisionHint = 0;
    bool m_UseEntireProbeSetSolver = false;
};

// The solver parameters, read as a whole.
struct UpdateManagerParameters
{
    int32_t m_MaxUpdatesInFlight = 1;
    float m_IndirectOutputScale = 1.0f;
    float m_BounceScale = 0.9f;
    float m_TemporalCoherenceThreshold = 1.0f;
    float m_FixedValue = 0.0625f;
    float m_One = 1.0f;
    int32_t m_Zero = 0;
    uint8_t m_Flags[4] = {0, 1, 1, 1};
};

class MultithreadCpuUpdateManager;

class Command
{
public:
    virtual ~Command() = default;
    virtual void Execute(MultithreadCpuUpdateManager& manager) = 0;
};

// Sets a value on the system or probe set of a GUID; a missing target is ignored.
template <class Target, class Value>
class SetParameterCommand : public Command
{
public:
    typedef void (Target::*Setter)(Value);
    SetParameterCommand(const Geo::GeoGuid& guid, Setter setter, const Value& value)
        : m_Guid(guid), m_Setter(setter), m_Value(value)
    {
    }
    void Execute(MultithreadCpuUpdateManager& manager) override;

private:
    Geo::GeoGuid m_Guid;
    Setter m_Setter;
    Value m_Value;
};

template <class Light>
class UpdateLightCommandGeneric : public Command
{
public:
    UpdateLightCommandGeneric(const Light& light, const Geo::GeoGuid& guid, bool flagA, bool flagB, int32_t valueA,
                              int32_t valueB)
        : m_Light(light), m_Guid(guid), m_FlagA(flagA), m_FlagB(flagB), m_ValueA(valueA), m_ValueB(valueB)
    {
    }
    void Execute(MultithreadCpuUpdateManager& manager) override;
    const Light& GetLight() const { return m_Light; }
    const Geo::GeoGuid& GetGuid() const { return m_Guid; }
    bool GetFlagA() const { return m_FlagA; }

private:
    Light m_Light;
    Geo::GeoGuid m_Guid;
    bool m_FlagA;
    bool m_FlagB;
    int32_t m_ValueA;
    int32_t m_ValueB;
};

// Asks a system's input lighting: the kit fills buffer (four floats a sample, red, green,
// blue and one unused, sampleCount samples, allocated by AllocateInputLightingBuffer) on its
// update thread. A system it does not have, or a count that differs, leaves the buffer alone.
struct CopyInputLightingBufferInfo
{
    Geo::GeoGuid systemGuid;
    float* buffer = nullptr;
    uint32_t sampleCount = 0;
};
float* AllocateInputLightingBuffer(uint32_t sampleCount);
void FreeInputLightingBuffer(float* buffer);

// Runs a function of the kit's with its parameter on the update thread.
template <class Info>
class WorkerFunctionParameterCommand : public Command
{
public:
    typedef void (*Function)(MultithreadCpuUpdateManager& manager, const Info& info);
    WorkerFunctionParameterCommand(Function function, const Info& info) : m_Function(function), m_Info(info) {}
    void Execute(MultithreadCpuUpdateManager& manager) override { m_Function(manager, m_Info); }

private:
    Function m_Function;
    Info m_Info;
};
void CopyInputLightingBuffer(MultithreadCpuUpdateManager& manager, const CopyInputLightingBufferInfo& info);

struct EnvironmentData
{
    int32_t resolution = 0;
    std::vector<float> texels; // 6 faces x resolution^2 x 4
    float faceAverage[6][3] = {};
};

class MultithreadCpuUpdateManager
{
public:
    MultithreadCpuUpdateManager(const UpdateManagerProperties& properties, void* reserved);
    virtual ~MultithreadCpuUpdateManager();
    MultithreadCpuUpdateManager(const MultithreadCpuUpdateManager&) = delete;
    MultithreadCpuUpdateManager& operator=(const MultithreadCpuUpdateManager&) = delete;

    // Destroys the manager the way it was made (default: delete).
    virtual void Release();
    // The factory of systems; the host may make its own CpuSystem class.
    virtual CpuSystem* CreateCpuSystem(const RadSystemCore* core, const InputWorkspace* workspace,
                                       const void* visibility, int32_t value);
    virtual int32_t GetMaxUpdatesInFlight() const;

    // Main thread -------------------------------------------------------------------------
    // Null when the blocks do not belong together (a sample outside the output, a sample
    // count that differs from the visibility).
    CpuSystem* CreateSystem(const RadSystemCore* core, const InputWorkspace* workspace, const void* visibility,
                            int32_t value);
    // False for a GUID already added.
    bool AddSystem(CpuSystem* system);
    // Removes an added system (destroyed on the update thread) or destroys a created one.
    void RemoveSystem(const Geo::GeoGuid& guid);
    BaseProbeSet* CreateProbeSet(const RadProbeSetCore* core, const float* positions, uint32_t positionCount,
                                 int32_t coefficients, float* output);
    bool AddProbeSet(BaseProbeSet* probeSet);
    void RemoveProbeSet(const Geo::GeoGuid& guid);
    void DestroyProbeSet(BaseProbeSet* probeSet);
    void SetEnvironment(const Geo::GeoGuid& guid, int32_t resolution, const float* texels);
    void RemoveEnvironment(const Geo::GeoGuid& guid);
    void ApplyEnvironmentChanges();
    void RemoveLight(const Geo::GeoGuid& guid);
    void SetUpdateParameters(const UpdateManagerParameters& parameters);
    // -1: every system.
    void SetSystemsToUpdate(int32_t index);
    // Queues one solve.
    void Update();
    int32_t GetNumUpdatesInFlight() const { return m_UpdatesInFlight.load(); }
    // Waits until every queued command has run.
    void FlushCommands();
    // Runs what is queued, then ends the update thread.
    void Stop();
    bool IsWorkerThreaded() const { return m_Threaded; }
    // Queues a copy of the command (run at once when the worker is not threaded).
    template <class T>
    void EnqueueCommand(const T& command)
    {
        Post(new T(command));
    }
    // Added probe sets, for the host's output checks (main thread; stable between
    // commands that add or remove them).
    BaseProbeSet* FindProbeSetMain(const Geo::GeoGuid& guid) const;
    const UpdateManagerProperties& GetProperties() const { return m_Properties; }
    uint64_t GetSolveCount() const { return m_SolveCount.load(); }

    // Update thread (commands) ------------------------------------------------------------
    BaseSystem* FindSystem(const Geo::GeoGuid& guid) const;
    BaseProbeSet* FindProbeSet(const Geo::GeoGuid& guid) const;
    void UpdateLight(const Geo::GeoGuid& guid, const InputLightBase* light, int32_t valueA, int32_t valueB,
                     bool flagA, bool flagB);
    void DoAddSystem(CpuSystem* system);
    void DoRemoveSystem(const Geo::GeoGuid& guid);
    void DoAddProbeSet(BaseProbeSet* probeSet);
    void DoRemoveProbeSet(const Geo::GeoGuid& guid);
    void DoSetEnvironment(const Geo::GeoGuid& guid, EnvironmentData&& data);
    void DoRemoveEnvironment(const Geo::GeoGuid& guid);
    void DoRemoveLight(const Geo::GeoGuid& guid);
    void DoSetParameters(const UpdateManagerParameters& parameters) { m_Parameters = parameters; }
    void DoSolve();

    // What a solve reads (update thread and its workers).
    const UpdateManagerParameters& GetParameters() const { return m_Parameters; }
    const std::map<Geo::GeoGuid, InputLightBase>& GetLights() const { return m_Lights; }
    const EnvironmentData* FindEnvironment(const Geo::GeoGuid& guid) const;

protected:
    void DestroySystem(BaseSystem* system);

private:
    void Post(Command* command);
    void UpdateThreadMain();

    UpdateManagerProperties m_Properties;
    UpdateManagerParameters m_Parameters;
    bool m_Threaded = true;

    std::mutex m_Mutex;
    std::condition_variable m_Wake;
    std::condition_variable m_Idle;
    std::deque<Command*> m_Commands;
    bool m_Executing = false;
    bool m_Quit = false;
    platform::SizedThread m_Thread;

    std::atomic<int32_t> m_UpdatesInFlight{0};
    std::atomic<uint64_t> m_SolveCount{0};

    // Main thread's view.
    std::map<Geo::GeoGuid, CpuSystem*> m_CreatedSystems;
    std::map<Geo::GeoGuid, CpuSystem*> m_AddedSystemsMain;
    std::map<Geo::GeoGuid, BaseProbeSet*> m_AddedProbeSetsMain;

    // Update thread's state.
    std::map<Geo::GeoGuid, CpuSystem*> m_Systems;
    std::map<Geo::GeoGuid, BaseProbeSet*> m_ProbeSets;
    std::map<Geo::GeoGuid, InputLightBase> m_Lights;
    std::map<Geo::GeoGuid, EnvironmentData> m_Environments;
};

template <class Target, class Value>
void SetParameterCommand<Target, Value>::Execute(MultithreadCpuUpdateManager& manager)
{
    Target* target = nullptr;
    if constexpr (std::is_base_of_v<BaseProbeSet, Target>)
        target = static_cast<Target*>(manager.FindProbeSet(m_Guid));
    else
        target = static_cast<Target*>(manager.FindSystem(m_Guid));
    if (target != nullptr)
        (target->*m_Setter)(m_Value);
}

template <class Light>
void UpdateLightCommandGeneric<Light>::Execute(MultithreadCpuUpdateManager& manager)
{
    manager.UpdateLight(m_Guid, &m_Light, m_ValueA, m_ValueB, m_FlagA, m_FlagB);
}

// RGBM with a range of 5: the encoding of the irradiance output.
void EncodeRgbm(const float colour[3], uint8_t out[4]);
} // namespace Enlighten
