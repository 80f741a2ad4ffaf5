#pragma once

// Which level of detail of every LOD group each camera sees, and how far a cross-fade
// between two levels has gone. Record 0 is reserved: it stands for renderers outside any
// group. A group's mask has bit i set when LOD i shows; bit n (one past the last LOD)
// means the group is fading out past its last LOD.

#include <cstdint>

#include "Runtime/Camera/Culling/CullResults.h"
#include "Runtime/Core/Containers/IndexHandleAllocator.h"
#include "Runtime/Core/Containers/dynamic_array.h"

class Camera;
class LODGroup;

constexpr int kMaximumLODLevels = 8;

// Fade parameter words of a LOD (besides a positive float band width).
constexpr uint32_t kLODFadePercentage = 0x80000000u;      // -0.0
constexpr uint32_t kLODFadeCrossFade = 0x80000001u;       // animated, towards finer levels
constexpr uint32_t kLODFadeCrossFadeBothWays = 0x80000003u;

struct LODGroupRecord
{
    Vector3f referencePoint;
    float startValue = 0.0f;
    float cullValue = 0.0f;
    int32_t lodCount = 0;
    float endValues[kMaximumLODLevels] = {};
    uint32_t fadeParameters[kMaximumLODLevels] = {};
    int32_t forcedLODMask = 0;
    // The group that owns the record (null for record 0): told when its record moves.
    LODGroup* owner = nullptr;
};

struct LODCameraData
{
    Camera* camera = nullptr;
    double lastUpdate = 0.0;
    dynamic_array<uint8_t> masks = dynamic_array<uint8_t>(kMemRenderer);
    dynamic_array<float> fades = dynamic_array<float>(kMemRenderer);
};

// Seconds of real time; tests install their own clock.
typedef double (*LODClockFunction)();

class LODGroupManager
{
public:
    LODGroupManager();
    ~LODGroupManager();
    LODGroupManager(const LODGroupManager&) = delete;
    LODGroupManager& operator=(const LODGroupManager&) = delete;

    // The camera's masks and fades (one per record). Selection runs again only when more
    // than a millisecond of real time passed since the camera's last one.
    LODDataRecord CalculateLODMasks(const LODParameters& parameters, Camera& camera, float deltaTime);
    void SelectLODs(const LODParameters& parameters, LODCameraData& data, float fadeStep) const;
    // Drops the data of cameras that did not ask for more than timeConstant seconds.
    void RemoveStaleCameras();
    void RemoveCamera(Camera& camera);

    // Appends a record (the producer of LOD groups); returns its index.
    int32_t AddRecord(const LODGroupRecord& record);
    // Removes a record (never record 0); the last record takes its place, with the
    // cameras' masks and fades. Answers the owner of the record now at index (null when
    // the removed record was the last).
    LODGroup* RemoveRecord(int32_t index);
    LODGroupRecord& GetRecord(int32_t index) { return m_Records[index]; }
    int32_t GetRecordCount() const { return static_cast<int32_t>(m_Records.size()); }
    size_t GetCameraCount() const { return m_Cameras.size(); }

    int32_t GetSlot() const { return m_Slot; }
    float GetLODBias() const { return m_LODBias; }
    void SetLODBias(float bias) { m_LODBias = bias; }
    int32_t GetMaximumLODLevel() const { return m_MaximumLODLevel; }
    void SetMaximumLODLevel(int32_t level) { m_MaximumLODLevel = level; }
    float GetTimeConstant() const { return m_TimeConstant; }

    static void SetClock(LODClockFunction clock);

private:
    int32_t m_Slot;
    dynamic_array<LODGroupRecord> m_Records = dynamic_array<LODGroupRecord>(kMemRenderer);
    float m_LODBias = 1.0f;
    int32_t m_MaximumLODLevel = 0;
    float m_TimeConstant = 0.5f;
    dynamic_array<LODCameraData*> m_Cameras = dynamic_array<LODCameraData*>(kMemRenderer);
};

// The selection of one group (exposed for tests with their own records).
void SelectLODForGroup(const LODGroupRecord& record, int32_t firstLevel, uint32_t startMask, uint8_t& mask,
                       float& fade, float value, float step);
// Moves an animated cross-fade on; false when the group is in no transition.
bool AdvanceLODCrossFade(uint32_t parameter, uint32_t targetBit, uint8_t& mask, float& fade, float step);
// The LOD fade of a renderer with LOD mask rendererMask in group `group`.
float CalculateLODFade(int32_t group, uint32_t rendererMask, const uint8_t* masks, const float* fades);

// The process's manager: null outside start-up to shutdown.
LODGroupManager* GetLODGroupManager();
void CreateLODGroupManager();
void DestroyLODGroupManager();
// Every LOD data provider takes a slot; entry i of a camera's LOD data belongs to slot i.
IndexHandleAllocator& GetLODDataSlotAllocator();
// Sizes out to the slot count with nulls and puts the manager at its slot (no terrain
// module exists to fill the others).
void GetLODDataManagers(Camera& camera, dynamic_array<LODGroupManager*>& out, bool skipTerrain);
