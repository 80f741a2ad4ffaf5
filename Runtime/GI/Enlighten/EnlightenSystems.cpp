/*
 * Carries solved lighting from the kit's worker threads to the atlas textures in two copies, so
 * that a solve in progress never shows in an atlas. A batch runs on the thread group;
 * OnOutputsUpdated then turns the solving image of each updated output into its finished image,
 * and CopyFinishedOutputs later moves finished images into the atlas texels and marks the atlas
 * changed. Systems that map to the same atlas share one SystemAtlasTextures record, whose use
 * count goes up with each output texture and must reach zero before the textures can be released.
 * The updaters hold raw addresses into those textures, which is why the count matters.
 */
#include "Runtime/GI/Enlighten/EnlightenSystems.h"

#include <algorithm>
#include <cstring>
#include <pthread.h>

#include "Platform/Threads/SizedThread.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Objects/BaseObject.h"

// ---- Output textures ---------------------------------------------------------------------------

TalvoGPUTextureUpdater::TalvoGPUTextureUpdater(int32_t kind, int32_t rowPitch, uint8_t* texels, int32_t width,
                                               int32_t height, int32_t colorSpace, int32_t value, int32_t output)
    : m_Kind(kind)
    , m_RowPitch(rowPitch)
    , m_Width(width > 0 ? width : 0)
    , m_Height(height > 0 ? height : 0)
    , m_Texels(texels)
    , m_ColorSpace(colorSpace)
    , m_Value(value)
    , m_Output(output)
{
    // Both images start as the rectangle is now: texels no sample covers keep what the
    // atlas held.
    const size_t rowBytes = static_cast<size_t>(m_Width) * 4;
    m_Solving.resize(rowBytes * static_cast<size_t>(m_Height), 0);
    // A row pitch smaller than one row of the rectangle, such as the 0 that GetAtlasRowBytes gives
    // for an unmapped system, leaves both images zeroed instead of reading wrong texels.
    if (m_Texels != nullptr && m_RowPitch >= static_cast<int32_t>(rowBytes))
    {
        // The images are packed while the atlas is not: a rectangle 16 texels wide in an atlas of
        // 64 reads 64 bytes per row but steps 256 bytes through the atlas.
        for (int32_t row = 0; row < m_Height; ++row)
            std::memcpy(m_Solving.data() + row * rowBytes, m_Texels + static_cast<size_t>(row) * m_RowPitch, rowBytes);
    }
    m_Finished = m_Solving;
}

// Publishes the solving image as the newest finished one. If several solves end before the next
// CopyFinishedToAtlas, each replaces the last and only the newest reaches the atlas.
void TalvoGPUTextureUpdater::EndUpdate()
{
    std::lock_guard<std::mutex> lock(m_FinishedMutex);
    std::memcpy(m_Finished.data(), m_Solving.data(), m_Solving.size());
    // Raised while the lock is still held, so a copy running at the same time cannot clear the
    // flag for an image it has not taken.
    m_HasFinished.store(true, std::memory_order_release);
}

// Returns true only if atlas texels were written, which the caller uses to decide whether the
// atlas has changed.
bool TalvoGPUTextureUpdater::CopyFinishedToAtlas()
{
    // Tested before locking, so an output with nothing new costs one atomic read and never waits
    // for a worker inside EndUpdate.
    if (!m_HasFinished.load(std::memory_order_acquire))
        return false;
    std::lock_guard<std::mutex> lock(m_FinishedMutex);
    // Cleared under the lock and before the copy: an EndUpdate that follows has to wait for the
    // mutex and then raises the flag again, so its image is taken next time. Relaxed order is
    // enough because the mutex already orders the image data.
    m_HasFinished.store(false, std::memory_order_relaxed);
    const size_t rowBytes = static_cast<size_t>(m_Width) * 4;
    if (m_Texels == nullptr || m_RowPitch < static_cast<int32_t>(rowBytes))
        return false;
    for (int32_t row = 0; row < m_Height; ++row)
        std::memcpy(m_Texels + static_cast<size_t>(row) * m_RowPitch, m_Finished.data() + row * rowBytes, rowBytes);
    return true;
}

TalvoGPUTextureUpdater* TalvoGPUTextureUpdater::Create(int32_t kind, int32_t rowPitch, uint8_t* texels, int32_t width,
                                                       int32_t height, int32_t colorSpace, int32_t value,
                                                       int32_t output)
{
    return Geo::GeoNew<TalvoGPUTextureUpdater>("TalvoGPUTextureUpdater", kind, rowPitch, texels, width, height,
                                               colorSpace, value, output);
}

// Deletes the object itself, so the pointer must not be used afterwards. The atlas texels are not
// freed, as they belong to the texture.
void TalvoGPUTextureUpdater::Release()
{
    Geo::GeoDelete(this, "TalvoGPUTextureUpdater this");
}

// Takes ownership of the updater, which Release frees along with the texture. A null updater gives
// a null texture, so the result of an updater's Create can be passed straight in.
TalvoGPUTexture* TalvoGPUTexture::Create(TalvoGPUTextureUpdater* updater)
{
    if (updater == nullptr)
        return nullptr;
    return Geo::GeoNew<TalvoGPUTexture>("TalvoGPUTexture", updater);
}

void TalvoGPUTexture::Release()
{
    if (m_Updater != nullptr)
        m_Updater->Release();
    m_Updater = nullptr;
    Geo::GeoDelete(this, "TalvoGPUTexture this");
}

Enlighten::IGpuTexture* TalvoGPUTextureAllocator::CreateCubeMap(int32_t faceSize, int32_t, int32_t)
{
    Cubemap* cubemap = CreateGICubemap(faceSize, true);
    if (cubemap == nullptr)
        ErrorString("Error allocating texture for dynamic cubemap.");
    else
        DestroyObject(cubemap);
    return nullptr;
}

// ---- Thread group ---------------------------------------------------------------------------------

namespace
{
// Worker threads of all groups together: raised just before a thread is run and lowered when its
// object is deleted after it has exited.
std::atomic<int32_t> g_LiveWorkers{0};

// Body of one worker: sleeps on its record's start event, drains the task it was given, reports
// done and sleeps again until told to quit.
void* EnlightenWorkerMain(void* userData)
{
    HLRTThreadGroup::WorkerRecord* record = static_cast<HLRTThreadGroup::WorkerRecord*>(userData);
    Thread* thread = record->thread;
    thread->SetPriority(1);
    PrintConsole("  Thread -> id: %lx -> priority: %d \n", static_cast<unsigned long>(pthread_self()),
                 thread->GetPriority());
    while (!thread->IsQuitSignaled())
    {
        record->start.WaitForSignal();
        // StopThreads wakes a sleeping worker through the same start event with no task set, so
        // the quit signal has to be looked at again after the wait.
        if (thread->IsQuitSignaled())
            break;
        if (Enlighten::ThreadTaskDescriptor* task = record->task)
        {
            // Several workers may draw from the same task source; each goes on until no task is
            // left for its thread index. The stop condition is asked only between tasks, so a task
            // once begun is completed.
            while (task->worker->ExecuteNextTask(task->threadIndex))
            {
                if (task->stop != nullptr && task->stop->ShouldStop())
                    break;
            }
        }
        // The task and the start event must be cleared before done is signalled. Execute may
        // return on that signal and hand out the next batch at once, and a later reset would wipe
        // out the new wake-up and leave Execute waiting forever.
        record->task = nullptr;
        record->start.Reset();
        record->done.Signal();
    }
    return nullptr;
}
} // namespace

int32_t GetLiveEnlightenWorkerCount()
{
    return g_LiveWorkers.load();
}

HLRTThreadGroup* HLRTThreadGroup::Create(int32_t count)
{
    return TALVO_NEW(HLRTThreadGroup, kMemGI)(count);
}

void HLRTThreadGroup::Release()
{
    TALVO_DELETE(this, kMemGI);
}

HLRTThreadGroup::~HLRTThreadGroup()
{
    StopThreads();
}

// Calling it on a running group restarts it. The old threads are stopped first, because assigning
// the arrays would otherwise drop the pointers to live threads and their records.
void HLRTThreadGroup::StartThreads()
{
    StopThreads();
    m_Threads.assign(static_cast<size_t>(m_Count), nullptr);
    m_Records.assign(static_cast<size_t>(m_Count), nullptr);
    for (int32_t i = 0; i < m_Count; ++i)
    {
        m_Threads[i] = TALVO_NEW(Thread, kMemGI)();
        m_Records[i] = TALVO_NEW(WorkerRecord, kMemGI)();
    }
    PrintConsole("Setting up %d worker threads for Enlighten.\n", m_Count);
    for (int32_t i = 0; i < m_Count; ++i)
    {
        // The thread is given the address of the heap record, not of the array slot, and uses it
        // until it exits. All fields have to be set before Run.
        WorkerRecord& record = *m_Records[i];
        record.task = nullptr;
        record.thread = m_Threads[i];
        record.start.Reset();
        m_Threads[i]->SetName("EnlightenWorker");
        g_LiveWorkers.fetch_add(1);
        m_Threads[i]->Run(&EnlightenWorkerMain, &record, platform::BuildStackSize(128 * 1024), -1); // 20 KiB deep
    }
}

// Does nothing for slots already empty, so it can be called again, as StartThreads and the
// destructor do. The arrays keep their length and hold nulls afterwards, which Execute recognises
// as not started.
void HLRTThreadGroup::StopThreads()
{
    for (size_t i = 0; i < m_Threads.size(); ++i)
    {
        if (m_Threads[i] == nullptr)
            continue;
        // Quit comes before the wake-up. A worker still busy with a task may reset the start event
        // and lose the wake-up, but it then sees the quit signal at the top of its loop.
        m_Threads[i]->SignalQuit();
        m_Records[i]->start.Signal();
        m_Threads[i]->WaitForExit();
    }
    // Records are freed only after the threads using them have exited, since a worker touches its
    // record up to its last step.
    for (size_t i = 0; i < m_Threads.size(); ++i)
    {
        if (m_Threads[i] != nullptr)
        {
            TALVO_DELETE(m_Threads[i], kMemGI);
            g_LiveWorkers.fetch_sub(1);
        }
        m_Threads[i] = nullptr;
        if (m_Records[i] != nullptr)
            TALVO_DELETE(m_Records[i], kMemGI);
        m_Records[i] = nullptr;
    }
}

int32_t HLRTThreadGroup::GetRunningThreadCount() const
{
    int32_t count = 0;
    for (Thread* thread : m_Threads)
        count += thread != nullptr ? 1 : 0;
    return count;
}

// Runs one batch and blocks until it is finished. The tasks array must hold m_Count descriptors,
// one per worker, and stay alive until the return, because the workers read it in place.
void HLRTThreadGroup::Execute(Enlighten::ThreadTaskDescriptor* tasks, const char*)
{
    if (m_Records.empty() || m_Records[0] == nullptr)
    {
        // Not started: nothing can run the batch but the caller.
        for (int32_t i = 0; i < m_Count; ++i)
        {
            while (tasks[i].worker->ExecuteNextTask(tasks[i].threadIndex))
            {
            }
        }
        return;
    }
    for (int32_t i = 0; i < m_Count; ++i)
    {
        m_Records[i]->task = &tasks[i];
        // Reset before the start signal: a fast worker could otherwise signal done first and have
        // it erased here, and the wait below would never end.
        m_Records[i]->done.Reset();
        m_Records[i]->start.Signal();
    }
    for (int32_t i = 0; i < m_Count; ++i)
        m_Records[i]->done.WaitForSignal();
}

// ---- Update manager -----------------------------------------------------------------------------------

HLRTManager* HLRTManager::Create(const Enlighten::UpdateManagerProperties& properties)
{
    return Geo::GeoNew<HLRTManager>("HLRTManager (properties)", properties);
}

void HLRTManager::Release()
{
    Geo::GeoDelete(this, "HLRTManager this");
}

// The place where the kit's systems become AtlasedSystem objects, which is what lets their outputs
// land in the engine's atlases.
Enlighten::CpuSystem* HLRTManager::CreateCpuSystem(const Enlighten::RadSystemCore* core,
                                                   const Enlighten::InputWorkspace* workspace, const void* visibility,
                                                   int32_t value)
{
    return Geo::GeoNew<AtlasedSystem>("AtlasedSystem", core, workspace, visibility, value);
}

// ---- Atlased systems ---------------------------------------------------------------------------------

AtlasedSystem::~AtlasedSystem()
{
    for (int32_t i = 0; i < Enlighten::kMaxSystemOutputs; ++i)
    {
        if (m_OutputTextures[i] == nullptr)
            continue;
        // Gives back one use for each output texture, matching the one GetAtlasOutput took when
        // the texture was made. A system with two outputs therefore gives back two.
        if (m_Atlas != nullptr)
            m_Atlas->useCount.fetch_sub(1, std::memory_order_acq_rel);
        m_OutputUpdated[i].store(false);
        m_OutputTextures[i]->Release();
        m_OutputTextures[i] = nullptr;
    }
}

// The destructor is run by hand and the memory then returned to the kit's allocator, which it came
// from in CreateCpuSystem.
void AtlasedSystem::Destroy()
{
    this->~AtlasedSystem();
    Geo::GeoFree(this, "AtlasedSystem this");
}

// Makes the texture for one output, backed by the system's rectangle in its atlas. It returns null
// without a manager, for an output out of range, for one that already has a texture, or when the
// system has no usable place in an atlas.
Enlighten::IGpuTexture* AtlasedSystem::CreateOutputTexture(int32_t output, int32_t kind)
{
    EnlightenRuntimeManager* manager = GetEnlightenRuntimeManager();
    if (manager == nullptr || output < 0 || output >= Enlighten::kMaxSystemOutputs || m_OutputTextures[output] != nullptr)
        return nullptr;
    const int32_t width = m_Core->outputWidth;
    const int32_t height = m_Core->outputHeight;
    const Hash128 inputHash(m_Guid.A, m_Guid.B);
    const int32_t rowPitch = GetAtlasRowBytes(inputHash);
    SystemAtlasTextures* atlas = nullptr;
    uint8_t* texels = GetAtlasOutput(*manager, inputHash, atlas, output, width, height);
    if (texels == nullptr)
        return nullptr;
    m_Atlas = atlas;
    TalvoGPUTexture* texture = TalvoGPUTexture::Create(TalvoGPUTextureUpdater::Create(
        kind, rowPitch, texels, width, height, GetActiveColorSpace(), 5, output));
    if (texture == nullptr)
    {
        // The use taken by GetAtlasOutput is returned here, because the destructor only counts
        // outputs that have a texture.
        atlas->useCount.fetch_sub(1, std::memory_order_acq_rel);
        return nullptr;
    }
    m_OutputTextures[output] = texture;
    return texture;
}

void AtlasedSystem::OnOutputsUpdated()
{
    for (int32_t i = 0; i < Enlighten::kMaxSystemOutputs; ++i)
    {
        // Read and cleared in one step, so an update marked just after it is kept for the next
        // call instead of being lost.
        if (!m_OutputUpdated[i].exchange(false))
            continue;
        if (Enlighten::IGpuTextureUpdater* updater =
                m_OutputTextures[i] != nullptr ? m_OutputTextures[i]->GetUpdater() : nullptr)
            updater->EndUpdate();
    }
}

bool AtlasedSystem::CopyFinishedOutputs()
{
    bool copied = false;
    for (int32_t i = 0; i < Enlighten::kMaxSystemOutputs; ++i)
    {
        // Every output texture this system makes is ours (CreateOutputTexture).
        TalvoGPUTexture* texture = static_cast<TalvoGPUTexture*>(m_OutputTextures[i]);
        TalvoGPUTextureUpdater* updater =
            texture != nullptr ? static_cast<TalvoGPUTextureUpdater*>(texture->GetUpdater()) : nullptr;
        if (updater == nullptr || !updater->CopyFinishedToAtlas())
            continue;
        // Same slot choice as in GetAtlasOutput: output 1 has texture 1, the others share texture
        // 0. Only the flag is set here; the upload is left to whoever reads it.
        if (m_Atlas != nullptr)
            m_Atlas->changed[i == 1 ? 1 : 0].store(1);
        copied = true;
    }
    return copied;
}

// ---- GI textures -------------------------------------------------------------------------------------

Texture2D* CreateGITexture(int32_t width, int32_t height, int32_t type, const char* name)
{
    Texture2D* texture = CreateTexture2D(kAwakeFromLoadCreatedFromCode, kMemBaseObject);
    if (texture == nullptr)
        return nullptr;
    texture->SetHideFlags(61);
    if (!texture->InitTexture(width, height, kTexFormatRGBA32, 0, 1, 1, 0))
    {
        // The object already exists when its storage fails, so it has to be destroyed before null
        // is returned.
        DestroyObject(texture);
        return nullptr;
    }
    texture->SetName(name);
    const bool rgbm = type == kGITextureEmission || type == kGITextureIrradiance;
    texture->SetLightmapFormat(rgbm ? 2 : 0);
    texture->SetStoredColorSpaceNoApply(rgbm ? 0 : 1);
    // Zeroed so that atlas texels no system covers have a defined value; a system's updater also
    // starts from these texels.
    if (SharedTextureData* data = texture->GetSharedTextureData())
        std::memset(data->GetData(), 0, data->GetDataSize());
    if (type == kGITextureNone || type == kGITextureAlbedo || type == kGITextureEmission ||
        type == kGITextureInputLighting)
        texture->SetFilterMode(0);
    texture->UploadTexture(false);
    return texture;
}

namespace
{
// A non-null result guarantees that the atlas pointer is set too: a system listed in the mapping
// without an atlas counts as not found.
const EnlightenSystemInformation* FindMappedSystem(const Hash128& inputSystemHash,
                                                   const EnlightenSystemAtlasInformation** atlas)
{
    LightmapSettings* settings = FindLightmapSettings();
    if (settings == nullptr)
        return nullptr;
    EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
    const EnlightenSystemInformation* system = mapping.FindSystem(inputSystemHash);
    if (system == nullptr)
        return nullptr;
    *atlas = mapping.GetSystemAtlas(system);
    return *atlas != nullptr ? system : nullptr;
}

// Records keep instance IDs, with 0 for none. An ID that finds no object, or one that is not a
// Texture2D, gives null, and GetAtlasOutput then makes a new texture.
Texture2D* TextureOf(int32_t instanceID)
{
    return instanceID != 0 ? dynamic_cast<Texture2D*>(FindObjectInMap(instanceID)) : nullptr;
}

// Copies an RGBX image into the texture at (x, y), clipped to the texture.
void CopyIntoTexture(Texture2D& texture, const Enlighten::RgbxTexture& image, int32_t x, int32_t y)
{
    SharedTextureData* data = texture.GetSharedTextureData();
    if (data == nullptr || image.GetPixels() == nullptr)
        return;
    const int32_t width = data->GetWidth();
    const int32_t height = data->GetHeight();
    for (int32_t row = 0; row < image.GetHeight(); ++row)
    {
        const int32_t ty = y + row;
        if (ty < 0 || ty >= height)
            continue;
        // Clips the columns. For x = -2, an image 8 wide and a texture 4 wide, first is 2 and last
        // is min(8, 4 + 2) = 6, so image columns 2 to 5 go to texture columns 0 to 3.
        const int32_t first = std::max(0, -x);
        const int32_t last = std::min(image.GetWidth(), width - x);
        if (last <= first)
            continue;
        std::memcpy(data->GetData() + (static_cast<size_t>(ty) * width + x + first) * 4,
                    image.GetPixels() + (static_cast<size_t>(row) * image.GetWidth() + first) * 4,
                    static_cast<size_t>(last - first) * 4);
    }
}
} // namespace

// Bytes from one row of the whole atlas to the next, not of the system's rectangle: an atlas of
// 512 gives 2048. 0 means that the system has no atlas.
int32_t GetAtlasRowBytes(const Hash128& inputSystemHash)
{
    const EnlightenSystemAtlasInformation* atlas = nullptr;
    if (FindMappedSystem(inputSystemHash, &atlas) == nullptr || atlas->atlasSize <= 0)
        return 0;
    return atlas->atlasSize * 4;
}

// Finds or makes the atlas record and the texture for an output and returns the address of the
// rectangle's first texel. On success atlasOut holds a use that the caller must give back; on
// failure it is null and no use is kept.
uint8_t* GetAtlasOutput(EnlightenRuntimeManager& manager, const Hash128& inputSystemHash,
                        SystemAtlasTextures*& atlasOut, int32_t output, int32_t width, int32_t height)
{
    atlasOut = nullptr;
    const EnlightenSystemAtlasInformation* atlas = nullptr;
    const EnlightenSystemInformation* system = FindMappedSystem(inputSystemHash, &atlas);
    if (system == nullptr)
        return nullptr;
    // The mapping comes from scene data: the rectangle must lie inside the atlas, or the
    // solver would write outside the texture.
    const int64_t size = atlas->atlasSize;
    // The sums are taken in 64 bits so a huge offset cannot wrap past the test. In an atlas of 64,
    // an offset of 48 with a width of 16 just fits, while 49 gives 65 and is refused.
    if (size <= 0 || size > Enlighten::kMaxOutputSize || system->atlasOffsetX < 0 || system->atlasOffsetY < 0 ||
        system->atlasOffsetX + static_cast<int64_t>(width) > size ||
        system->atlasOffsetY + static_cast<int64_t>(height) > size)
        return nullptr;

    auto& atlases = manager.GetAtlases();
    auto found = atlases.find(atlas->atlasHash);
    SystemAtlasTextures* record = nullptr;
    if (found == atlases.end())
    {
        record = atlases.emplace(atlas->atlasHash, std::make_unique<SystemAtlasTextures>()).first->second.get();
    }
    else
    {
        record = found->second.get();
        // Only a record already in the map is counted up, while the failure path below drops one
        // use in either case, so a new record has to start with a count of one.
        record->useCount.fetch_add(1, std::memory_order_acq_rel);
    }
    const int32_t slot = output == 1 ? 1 : 0;
    Texture2D* texture = TextureOf(record->textures[slot]);
    if (texture == nullptr)
    {
        texture = CreateGITexture(atlas->atlasSize, atlas->atlasSize, kGITextureIrradiance, "Talvo GI SystemTex RGBM");
        record->textures[slot] = texture != nullptr ? texture->GetInstanceID() : 0;
        // Marks the new texture as changed even though nothing has been solved into it yet.
        record->changed[slot].store(1);
    }
    // Directionality has no solved image of its own here: it is copied from the system's loaded
    // data when output 1 is made. Without that data its rectangle keeps what it held.
    if (output == 1)
    {
        Texture2D* directionality = TextureOf(record->textures[2]);
        if (directionality == nullptr)
        {
            directionality = CreateGITexture(atlas->atlasSize, atlas->atlasSize, kGITextureDirectionality,
                                             "Talvo GI SystemTex Directionality");
            record->textures[2] = directionality != nullptr ? directionality->GetInstanceID() : 0;
        }
        const RadiosityData* data = manager.GetRadiosityData().FindSystemData(
            manager.GetSystemDataHash(Geo::GeoGuid::Create(inputSystemHash.u64[0], inputSystemHash.u64[1])));
        if (directionality != nullptr && data != nullptr && data->rgbxTexture != nullptr)
        {
            directionality->UnshareTextureData();
            CopyIntoTexture(*directionality, *data->rgbxTexture, system->atlasOffsetX, system->atlasOffsetY);
        }
        record->changed[2].store(1);
    }
    if (texture == nullptr || texture->GetSharedTextureData() == nullptr)
    {
        record->useCount.fetch_sub(1, std::memory_order_acq_rel);
        return nullptr;
    }
    // Unshared before the address is taken, because the solved texels will be written straight
    // through the returned pointer.
    texture->UnshareTextureData();
    atlasOut = record;
    // For an atlas of 64 and an offset of (8, 2) this is 2 * 64 * 4 + 8 * 4 = 544 bytes into the
    // texture.
    return texture->GetSharedTextureData()->GetData() + static_cast<size_t>(system->atlasOffsetY) * size * 4 +
           static_cast<size_t>(system->atlasOffsetX) * 4;
}

// Refused while any output texture still counts as a user, since its updater would go on writing
// into freed texels. The systems therefore have to be destroyed first.
void ReleaseAtlasTextures(SystemAtlasTextures& record)
{
    if (record.useCount.load() > 0)
    {
        ErrorString("Attempting to release atlas texture that is in use. Cannot release texture.");
        return;
    }
    for (int32_t& id : record.textures)
    {
        if (Texture2D* texture = TextureOf(id))
            DestroyObject(texture);
        // With the IDs at 0 the record can stay in use: the next GetAtlasOutput for this atlas
        // makes its textures afresh.
        id = 0;
    }
}
