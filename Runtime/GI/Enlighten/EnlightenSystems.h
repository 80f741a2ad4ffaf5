#pragma once

// What the engine implements for the real-time lighting kit: its output textures (the
// kit writes a system's texels into a staging image, which the main thread copies into the
// CPU image of the atlas texture holding the system once a solve has finished), the thread
// group of "EnlightenWorker" threads that runs the kit's task batches, the update manager
// with the engine's system factory, and the atlased system that hands the kit its output
// images.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "Platform/Enlighten/Enlighten.h"
#include "Runtime/Core/Containers/Hash128.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/Core/Threads/Thread.h"

class Texture2D;
class EnlightenRuntimeManager;

// ---- Output textures ---------------------------------------------------------------------------

// The kit solves on its own threads while the main thread uploads and draws the atlas
// texture: a solve writes a staging image of the system's rectangle, its end hands the
// image over, and the main thread copies the last finished one into the atlas before it
// uploads. The atlas texture's image is thus only ever written on the main thread.
class TalvoGPUTextureUpdater : public Enlighten::IGpuTextureUpdater
{
public:
    // texels and rowPitch: the system's rectangle in the atlas texture's image.
    TalvoGPUTextureUpdater(int32_t kind, int32_t rowPitch, uint8_t* texels, int32_t width, int32_t height,
                           int32_t colorSpace, int32_t value, int32_t output);
    static TalvoGPUTextureUpdater* Create(int32_t kind, int32_t rowPitch, uint8_t* texels, int32_t width,
                                          int32_t height, int32_t colorSpace, int32_t value, int32_t output);
    void Release() override;
    // The staging image the kit writes (update thread).
    void* GetTextureData() override { return m_Solving.data(); }
    int32_t GetRowPitch() override { return m_Width * 4; }
    int32_t GetPaddingRows() override { return 0; }
    int32_t GetSliceCount() override { return 1; }
    void BeginUpdate() override {}
    // A solve wrote the staging image: it becomes the finished one (update thread).
    void EndUpdate() override;
    void BeginSlice() override {}
    void EndSlice() override {}
    bool IsOfKind(int32_t kind) override { return kind == m_Kind; }
    ~TalvoGPUTextureUpdater() override = default;

    // Main thread: copies a finished image not copied yet into the atlas; false when
    // there is none.
    bool CopyFinishedToAtlas();

private:
    int32_t m_Kind;
    int32_t m_RowPitch;
    int32_t m_Width;
    int32_t m_Height;
    uint8_t* m_Texels;
    int32_t m_ColorSpace;
    int32_t m_Value;
    int32_t m_Output;
    dynamic_array<uint8_t> m_Solving = dynamic_array<uint8_t>(kMemGI);
    std::mutex m_FinishedMutex;
    dynamic_array<uint8_t> m_Finished = dynamic_array<uint8_t>(kMemGI);
    std::atomic<bool> m_HasFinished{false};
};

class TalvoGPUTexture : public Enlighten::IGpuTexture
{
public:
    explicit TalvoGPUTexture(TalvoGPUTextureUpdater* updater) : m_Updater(updater) {}
    // Null for a null updater.
    static TalvoGPUTexture* Create(TalvoGPUTextureUpdater* updater);
    void Release() override;
    Enlighten::IGpuTextureUpdater* GetUpdater() override { return m_Updater; }
    void DetachUpdater() { m_Updater = nullptr; }
    ~TalvoGPUTexture() override = default;

private:
    TalvoGPUTextureUpdater* m_Updater;
};

class TalvoGPUTextureAllocator : public Enlighten::IGpuTextureAllocator
{
public:
    Enlighten::IGpuTexture* CreateTexture(int32_t, int32_t, int32_t) override { return nullptr; }
    Enlighten::IGpuTexture* CreateVolumeTexture(int32_t, int32_t, int32_t, int32_t) override { return nullptr; }
    // Makes the GI cube map of that face size ("Error allocating texture for dynamic
    // cubemap." when it cannot) and hands nothing back: no cube map is registered with the
    // kit, so nothing would hold it, and it is destroyed again at once.
    Enlighten::IGpuTexture* CreateCubeMap(int32_t faceSize, int32_t format, int32_t setting) override;
    Enlighten::IGpuTexture* CreateTextureArray(int32_t, int32_t, int32_t, int32_t) override { return nullptr; }
};

// ---- Threads ------------------------------------------------------------------------------------

class HLRTThreadGroup : public Enlighten::IThreadGroup
{
public:
    explicit HLRTThreadGroup(int32_t count) : m_Count(count) {}
    static HLRTThreadGroup* Create(int32_t count);
    void Release() override;
    ~HLRTThreadGroup() override;

    void StartThreads() override;
    void StopThreads() override;
    int32_t GetNumThreads() const override { return m_Count; }
    void Execute(Enlighten::ThreadTaskDescriptor* tasks, const char* label) override;

    int32_t GetRunningThreadCount() const;

    struct WorkerRecord
    {
        Thread* thread = nullptr;
        Enlighten::ThreadTaskDescriptor* task = nullptr;
        Semaphore start;
        Semaphore done;
    };

private:
    int32_t m_Count;
    std::vector<Thread*> m_Threads;
    std::vector<WorkerRecord*> m_Records;
};

// Threads made by every group so far (for tests of the worker lifetime).
int32_t GetLiveEnlightenWorkerCount();

class HLRTManager : public Enlighten::MultithreadCpuUpdateManager
{
public:
    HLRTManager(const Enlighten::UpdateManagerProperties& properties)
        : Enlighten::MultithreadCpuUpdateManager(properties, nullptr)
    {
    }
    static HLRTManager* Create(const Enlighten::UpdateManagerProperties& properties);
    void Release() override;
    int32_t GetMaxUpdatesInFlight() const override { return Enlighten::MultithreadCpuUpdateManager::GetMaxUpdatesInFlight(); }
    Enlighten::CpuSystem* CreateCpuSystem(const Enlighten::RadSystemCore* core, const Enlighten::InputWorkspace* workspace,
                                          const void* visibility, int32_t value) override;
};

// ---- Atlases -------------------------------------------------------------------------------------

struct SystemAtlasTextures
{
    int32_t textures[3] = {0, 0, 0};
    std::atomic<uint8_t> changed[3] = {};
    std::atomic<int32_t> useCount{1};
    int32_t pendingCount = 0;
};

class AtlasedSystem : public Enlighten::CpuSystem
{
public:
    using Enlighten::CpuSystem::CpuSystem;
    ~AtlasedSystem() override;
    void Destroy() override;
    Enlighten::IGpuTexture* CreateOutputTexture(int32_t output, int32_t kind) override;
    void OnOutputsUpdated() override;
    SystemAtlasTextures* GetAtlas() const { return m_Atlas; }
    // Main thread: copies the outputs that finished solving since the last call into the
    // atlas image and marks those atlas textures changed. True when any was copied.
    bool CopyFinishedOutputs();

private:
    SystemAtlasTextures* m_Atlas = nullptr;
};

// GI texture types.
enum GITextureType : int32_t
{
    kGITextureNone = 0,
    kGITextureAlbedo = 1,
    kGITextureEmission = 2,
    kGITextureIrradiance = 3,
    kGITextureDirectionality = 4,
    kGITextureInputLighting = 7,
};

Texture2D* CreateGITexture(int32_t width, int32_t height, int32_t type, const char* name);
int32_t GetAtlasRowBytes(const Hash128& inputSystemHash);
// The first texel of the system's rectangle in its atlas texture for the output; links the
// system to the atlas record. Null when the system or its atlas is not in the scene
// mapping, or its rectangle does not fit the atlas.
uint8_t* GetAtlasOutput(EnlightenRuntimeManager& manager, const Hash128& inputSystemHash,
                        SystemAtlasTextures*& atlasOut, int32_t output, int32_t width, int32_t height);
// Destroys the record's textures unless something still points into them.
void ReleaseAtlasTextures(SystemAtlasTextures& record);
