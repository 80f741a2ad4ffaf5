/*
 * Chooses, for each camera, which levels of each LOD group show and how far a fade between them
 * has gone. The records and each camera's masks and fades are parallel arrays under one index, so
 * adding or removing a record changes them together. CalculateLODMasks finds or creates the
 * camera's data and, when the clock has moved enough, has SelectLODs work out a view height per
 * record for SelectLODForGroup. That function reads the previous mask and fade as the state of a
 * running cross-fade, then overwrites them. CalculateLODFade turns the pair into one signed value
 * for a renderer.
 */
#include "Runtime/Camera/Culling/LODGroupManager.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Core/Threads/Time.h"

namespace
{
LODGroupManager* g_LODGroupManager = nullptr;
// Made on first use and not owned by the manager, so it outlasts DestroyLODGroupManager.
IndexHandleAllocator* g_LODDataSlots = nullptr;
LODClockFunction g_Clock = nullptr;

double Now()
{
    return g_Clock != nullptr ? g_Clock() : GetTimeSinceStartup();
}

float FloatOf(uint32_t bits)
{
    return std::bit_cast<float>(bits);
}

void InitializeLODGroupManagerCallback(void*)
{
    CreateLODGroupManager();
}

void CleanupLODGroupManagerCallback(void*)
{
    // The manager goes first, because its destructor returns its slot to the allocator deleted
    // below.
    DestroyLODGroupManager();
    if (g_LODDataSlots != nullptr)
    {
        TALVO_DELETE(g_LODDataSlots, kMemRenderer);
        g_LODDataSlots = nullptr;
    }
}

const InitCleanupRegistration s_LODGroupManagerRegistration(&InitializeLODGroupManagerCallback,
                                                            &CleanupLODGroupManagerCallback, 0);
} // namespace

IndexHandleAllocator& GetLODDataSlotAllocator()
{
    if (g_LODDataSlots == nullptr)
        g_LODDataSlots = TALVO_NEW(IndexHandleAllocator, kMemRenderer)(kMemRenderer);
    return *g_LODDataSlots;
}

LODGroupManager::LODGroupManager()
{
    // The slot is the allocated index less one; the destructor adds the one back before freeing
    // it.
    m_Slot = static_cast<int32_t>(GetLODDataSlotAllocator().AllocateIndex()) - 1;
    m_Records.push_back(LODGroupRecord());
}

LODGroupManager::~LODGroupManager()
{
    for (LODCameraData* data : m_Cameras)
        TALVO_DELETE(data, kMemRenderer);
    // Tests the pointer itself, since GetLODDataSlotAllocator would create a new allocator if the
    // old one were gone.
    if (g_LODDataSlots != nullptr)
        g_LODDataSlots->Free(static_cast<uint32_t>(m_Slot + 1));
}

void LODGroupManager::SetClock(LODClockFunction clock)
{
    g_Clock = clock;
}

int32_t LODGroupManager::AddRecord(const LODGroupRecord& record)
{
    m_Records.push_back(record);
    // Cameras that already have data get room for the new group (nothing shown yet).
    for (LODCameraData* data : m_Cameras)
    {
        data->masks.resize(m_Records.size(), 0);
        data->fades.resize(m_Records.size(), 0.0f);
    }
    return static_cast<int32_t>(m_Records.size()) - 1;
}

// With records 0 to 4, removing 2 moves record 4 to index 2 and returns its owner. The owner is
// not called from here, so the caller has to pass the new index on.
LODGroup* LODGroupManager::RemoveRecord(int32_t index)
{
    const int32_t last = static_cast<int32_t>(m_Records.size()) - 1;
    if (index < 1 || index > last)
        return nullptr;
    LODGroup* moved = nullptr;
    if (index != last)
    {
        m_Records[static_cast<size_t>(index)] = m_Records[static_cast<size_t>(last)];
        moved = m_Records[static_cast<size_t>(index)].owner;
    }
    m_Records.pop_back();
    for (LODCameraData* data : m_Cameras)
    {
        // The moved group's mask and fade go with it, so a cross-fade in progress carries on under
        // the new index.
        if (static_cast<size_t>(last) < data->masks.size() && index != last)
        {
            data->masks[static_cast<size_t>(index)] = data->masks[static_cast<size_t>(last)];
            data->fades[static_cast<size_t>(index)] = data->fades[static_cast<size_t>(last)];
        }
        data->masks.resize(m_Records.size(), 0);
        data->fades.resize(m_Records.size(), 0.0f);
    }
    return moved;
}

LODDataRecord LODGroupManager::CalculateLODMasks(const LODParameters& parameters, Camera& camera, float deltaTime)
{
    LODCameraData* data = nullptr;
    for (LODCameraData* candidate : m_Cameras)
    {
        if (candidate->camera == &camera)
            data = candidate;
    }
    if (data == nullptr)
    {
        // lastUpdate starts at 0, so a new camera gets its first selection as soon as the clock
        // reads more than a millisecond.
        data = TALVO_NEW(LODCameraData, kMemRenderer)();
        data->camera = &camera;
        data->masks.resize(m_Records.size(), 0);
        data->fades.resize(m_Records.size(), 0.0f);
        m_Cameras.push_back(data);
    }
    const double now = Now();
    // The player's clock is set back once, when its host takes it over: a step back counts
    // as time passed, or the camera would wait for the clock to come back to where it was.
    if (now - data->lastUpdate > 0.001 || now < data->lastUpdate)
    {
        data->lastUpdate = now;
        // The step is a share of a whole fade: with a time constant of 0.5, a deltaTime of 0.125
        // gives 0.25, which is four steps from end to end.
        SelectLODs(parameters, *data, deltaTime / m_TimeConstant);
    }
    LODDataRecord out;
    // These point into the camera's own arrays, so they must not be kept across AddRecord,
    // RemoveRecord or the removal of the camera.
    out.masks = data->masks.data();
    out.fades = data->fades.data();
    out.count = static_cast<int32_t>(data->masks.size());
    return out;
}

void LODGroupManager::SelectLODs(const LODParameters& parameters, LODCameraData& data, float fadeStep) const
{
    // Half the view height, at distance 1 for a perspective camera. A 60 degree view with bias 1
    // gives a scale of about 1.155, so a group 10 units away is compared at about 11.55.
    const float size = parameters.isOrthographic != 0
                           ? parameters.orthoSize
                           : std::tan(parameters.fieldOfView / 360.0f * 2.0f * 3.14159265358979f * 0.5f);
    const float scale = 2.0f * size / m_LODBias;
    // The bit of the first allowed level. From level 8 on the shift would leave the byte, but then
    // no group has a level to select and the value goes unused.
    const uint32_t startMask = m_MaximumLODLevel < kMaximumLODLevels ? 1u << m_MaximumLODLevel : 128u;
    if (!data.fades.empty())
        data.fades[0] = 0.0f;
    const size_t count = std::min(m_Records.size(), data.masks.size());
    for (size_t i = 1; i < count; ++i)
    {
        const LODGroupRecord& record = m_Records[i];
        float value = scale;
        // Equals scale times distance. An orthographic view is equally high at any distance and
        // keeps the plain scale.
        if (parameters.isOrthographic == 0)
            value = std::sqrt(scale * scale * SqrMagnitude(parameters.cameraPosition - record.referencePoint));
        SelectLODForGroup(record, m_MaximumLODLevel, startMask, data.masks[i], data.fades[i], value, fadeStep);
    }
}

// The mask is the state: one bit is a settled level, two adjacent bits a running fade, and fade is
// the weight of the finer one. Going from LOD 0 to LOD 1 with step 0.25, the mask goes 1, then 3
// with fade 1, 0.75, 0.5, 0.25, then 2 with fade 0.
bool AdvanceLODCrossFade(uint32_t parameter, uint32_t targetBit, uint8_t& mask, float& fade, float step)
{
    // Without time passing no fade can progress; the caller then switches to the target at once.
    if (step <= 0.0f)
        return false;
    const uint32_t current = mask;
    if ((parameter & 2u) != 0)
    {
        // Towards a coarser level: the finer neighbour fades out.
        const uint32_t pair = targetBit | (targetBit >> 1);
        if (current == (targetBit >> 1))
        {
            mask = static_cast<uint8_t>(pair);
            fade = 1.0f;
            return true;
        }
        if (current == pair)
        {
            fade -= step;
            if (fade <= 0.0f)
            {
                mask = static_cast<uint8_t>(targetBit);
                fade = 0.0f;
            }
            return true;
        }
    }
    // Towards a finer level the weight rises instead. A fade from LOD 0 to LOD 1 that turns back
    // midway has mask 3 here too, so it continues from its present weight without a jump.
    const uint32_t pair = (targetBit | (targetBit << 1)) & 0xFFu;
    if (current == ((targetBit << 1) & 0xFFu))
    {
        mask = static_cast<uint8_t>(pair);
        fade = 0.0f;
        return true;
    }
    if (current == pair)
    {
        fade += step;
        if (fade >= 1.0f)
        {
            mask = static_cast<uint8_t>(targetBit);
            fade = 0.0f;
        }
        return true;
    }
    return false;
}

namespace
{
bool IsAnimatedCrossFade(uint32_t parameter)
{
    return parameter == kLODFadeCrossFade || parameter == kLODFadeCrossFadeBothWays;
}
} // namespace

void SelectLODForGroup(const LODGroupRecord& record, int32_t firstLevel, uint32_t startMask, uint8_t& mask,
                       float& fade, float value, float step)
{
    // A forced mask wins over the cull value and over the first allowed level.
    if (record.forcedLODMask != 0)
    {
        mask = static_cast<uint8_t>(record.forcedLODMask);
        fade = 0.0f;
        return;
    }
    const int32_t n = std::min(record.lodCount, kMaximumLODLevels);
    if (n > firstLevel && record.cullValue > value)
    {
        uint32_t bit = startMask;
        // Levels are tried from fine to coarse and the first whose end lies beyond value wins:
        // ends 10, 20 and 40 with value 15 give LOD 1. The bit moves along with lod.
        for (int32_t lod = firstLevel; lod < n; ++lod, bit <<= 1)
        {
            const float end = record.endValues[lod];
            if (!(end > value))
                continue;
            const uint32_t parameter = record.fadeParameters[lod];
            const float width = FloatOf(parameter);
            if ((parameter & 0x80000000u) == 0 && width > 0.0f)
            {
                // Within the band before its end the level shares the screen with the next one:
                // end 20, width 4 and value 18 give fade 0.5, falling to 0 at the end.
                if (end - value < width)
                {
                    mask = static_cast<uint8_t>(bit | (bit << 1));
                    fade = (end - value) / width;
                }
                else
                {
                    mask = static_cast<uint8_t>(bit);
                    fade = 0.0f;
                }
            }
            else if (parameter == kLODFadePercentage)
            {
                // The fade is the position inside the level's range: from 10 to 20, value 15 gives
                // 0.5. A single mask bit tells CalculateLODFade to report it as negative.
                const float base = lod == 0 ? record.startValue : record.endValues[lod - 1];
                mask = static_cast<uint8_t>(bit);
                fade = (value - base) / (end - base);
            }
            else if (!IsAnimatedCrossFade(parameter) || !AdvanceLODCrossFade(parameter, bit, mask, fade, step))
            {
                mask = static_cast<uint8_t>(bit);
                fade = 0.0f;
            }
            return;
        }
        mask = 0;
        fade = 0.0f;
        return;
    }
    // Beyond the cull value, or no LOD at or after the first level.
    if (n == 0 || !IsAnimatedCrossFade(record.fadeParameters[n - 1]))
    {
        mask = 0;
        fade = 0.0f;
        return;
    }
    // Past the last LOD: bit n, which a byte cannot hold for eight LODs (then nothing).
    const uint32_t past = (1u << n) & 0xFFu;
    const uint32_t last = 1u << (n - 1);
    if (past == 0)
    {
        mask = 0;
        fade = 0.0f;
    }
    else if (step <= 0.0f)
    {
        mask = static_cast<uint8_t>(past);
        fade = 0.0f;
    }
    else if (mask == last)
    {
        // With three LODs the mask goes from 4 to 12 with fade 1, and ends at 8 when the fade
        // reaches 0.
        mask = static_cast<uint8_t>(past | last);
        fade = 1.0f;
    }
    else if (mask == (past | last))
    {
        fade -= step;
        if (fade <= 0.0f)
        {
            mask = static_cast<uint8_t>(past);
            fade = 0.0f;
        }
    }
    else
    {
        // Coming from any other level, or already past the last one, there is nothing to fade out.
        mask = static_cast<uint8_t>(past);
        fade = 0.0f;
    }
}

// The sign tells the kinds apart: negative is a position within a single level, positive a
// cross-fade weight, and zero no fade.
float CalculateLODFade(int32_t group, uint32_t rendererMask, const uint8_t* masks, const float* fades)
{
    if (rendererMask == 0)
        return 0.0f;
    const uint32_t groupMask = masks[group];
    const int bits = std::popcount(groupMask);
    if (bits == 1)
    {
        const float v = fades[group];
        return v < 0.0f ? 0.0f : -v;
    }
    // A renderer listed in both fading levels stays fully shown, since it belongs to the old and
    // the new level alike.
    if (bits != 2 || (rendererMask & groupMask) == groupMask)
        return 0.0f;
    // A cross-fade between two adjacent levels: the finer one shows fade, the other 1 - fade.
    const uint32_t highest = 1u << (31 - std::countl_zero(groupMask));
    float v = fades[group];
    if ((rendererMask & (highest >> 1)) == 0)
        v = 1.0f - v;
    // The limits keep a running cross-fade away from 0, which would read as no fade, and from
    // exactly 0.5 and 1.
    if (v <= 0.5f)
        return std::clamp(v, 0.0001f, 0.4999f);
    return std::clamp(v, 0.5001f, 0.9999f);
}

void LODGroupManager::RemoveStaleCameras()
{
    const double now = Now();
    for (size_t i = 0; i < m_Cameras.size();)
    {
        if (now - m_Cameras[i]->lastUpdate > m_TimeConstant)
        {
            TALVO_DELETE(m_Cameras[i], kMemRenderer);
            // The last camera takes this place, so i stays put and that camera is tested next.
            m_Cameras.erase_swap_back(m_Cameras.begin() + i);
        }
        else
        {
            ++i;
        }
    }
}

// Data is matched by address, so it has to go before the camera does; a new camera at the same
// address would inherit the old masks.
void LODGroupManager::RemoveCamera(Camera& camera)
{
    for (size_t i = 0; i < m_Cameras.size(); ++i)
    {
        if (m_Cameras[i]->camera == &camera)
        {
            TALVO_DELETE(m_Cameras[i], kMemRenderer);
            m_Cameras.erase_swap_back(m_Cameras.begin() + i);
            return;
        }
    }
}

LODGroupManager* GetLODGroupManager()
{
    return g_LODGroupManager;
}

void CreateLODGroupManager()
{
    if (g_LODGroupManager == nullptr)
        g_LODGroupManager = TALVO_NEW(LODGroupManager, kMemRenderer)();
}

void DestroyLODGroupManager()
{
    if (g_LODGroupManager != nullptr)
    {
        TALVO_DELETE(g_LODGroupManager, kMemRenderer);
        g_LODGroupManager = nullptr;
    }
}

void GetLODDataManagers(Camera& /*camera*/, dynamic_array<LODGroupManager*>& out, bool /*skipTerrain*/)
{
    const size_t entries = GetLODDataSlotAllocator().GetEntryCount();
    out.clear();
    // Slots are allocator indices less one, hence one entry fewer; the test keeps the unsigned
    // subtraction from wrapping at zero.
    out.resize(entries > 0 ? entries - 1 : 0, nullptr);
    LODGroupManager* manager = GetLODGroupManager();
    if (manager == nullptr)
        return;
    const size_t slot = static_cast<size_t>(manager->GetSlot());
    if (slot >= out.size())
        out.resize(slot + 1, nullptr);
    out[slot] = manager;
}
