#pragma once

// Skinning on the GPU with transform feedback: a generated vertex program blends the bone
// matrices of a pose buffer into each vertex and the outputs are captured into the
// destination vertex buffer, with rasterisation off. The bone matrices reach the program
// through one of three methods: uniform arrays, a uniform buffer or a float texture.
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Graphics/GPUSkinning.h"

class DataBufferGLES;
class GfxDeviceGLES;
class Matrix4x4f;

// How a pose buffer's bone rows (three vec4 per bone) reach the skinning program.
class TFMethod
{
public:
    enum Kind : uint32_t
    {
        kUniform = 0,
        kUniformBuffer = 1,
        kTexture = 2,
    };

    explicit TFMethod(uint32_t kind) : m_Kind(kind) {}
    virtual ~TFMethod() = default;
    TFMethod(const TFMethod&) = delete;
    TFMethod& operator=(const TFMethod&) = delete;

    // Storage for floatCount floats to fill.
    virtual float* Map(uint32_t floatCount) = 0;
    // Makes the filled data visible to GL.
    virtual void Upload() = 0;
    // Before the skinning draw; location is the program's "bones" location or block index.
    virtual void Bind(int32_t location) = 0;
    // After the skinning draw.
    virtual void Done() = 0;
    virtual bool CanHandle(uint32_t boneCount) const = 0;

    uint32_t GetKind() const { return m_Kind; }

private:
    uint32_t m_Kind;
};

class UniformTFMethod : public TFMethod
{
public:
    explicit UniformTFMethod(GfxDeviceGLES& device) : TFMethod(kUniform), m_Device(device) {}
    float* Map(uint32_t floatCount) override;
    void Upload() override {}
    void Bind(int32_t location) override;
    void Done() override {}
    bool CanHandle(uint32_t boneCount) const override;
    // The largest capacity below the uniform limit: n < (vertex uniform components / 4 - 10) / 3.
    static bool Fits(uint32_t boneCount);

private:
    GfxDeviceGLES& m_Device;
    std::vector<float> m_Data;
};

class UniformBufferTFMethod : public TFMethod
{
public:
    UniformBufferTFMethod() : TFMethod(kUniformBuffer) {}
    ~UniformBufferTFMethod() override;
    float* Map(uint32_t floatCount) override;
    void Upload() override;
    void Bind(int32_t location) override;
    void Done() override;
    bool CanHandle(uint32_t boneCount) const override { return Fits(boneCount); }
    // Uniform buffers usable and a block of 48 bytes per bone fits the block limit.
    static bool Fits(uint32_t boneCount);

private:
    DataBufferGLES* m_Buffer = nullptr;
    // Where the rows go when the buffer cannot be mapped; uploaded whole.
    std::vector<float> m_Staging;
    bool m_Mapped = false;
};

class TextureTFMethod : public TFMethod
{
public:
    static constexpr int kRingSize = 3;

    explicit TextureTFMethod(GfxDeviceGLES& device);
    ~TextureTFMethod() override;
    float* Map(uint32_t floatCount) override;
    void Upload() override;
    void Bind(int32_t location) override;
    void Done() override;
    bool CanHandle(uint32_t boneCount) const override { return Fits(boneCount); }
    static bool Fits(uint32_t boneCount);

    uint32_t GetTexture(int index) const { return m_Textures[index]; }
    int GetRingIndex() const { return m_RingIndex; }

private:
    GfxDeviceGLES& m_Device;
    std::vector<float> m_Data;
    uint32_t m_Textures[kRingSize] = {};
    uint32_t m_TextureCapacity[kRingSize] = {};
    int m_RingIndex = 0;
    uint32_t m_BoneCount = 0;
};

// One skinned mesh's bone matrices on the GPU: the capacity (the bone count rounded up to
// a multiple of 8) and the method that holds them (null until the first update).
class TransformFeedbackSkinPoseBuffer
{
public:
    TransformFeedbackSkinPoseBuffer() = default;
    virtual ~TransformFeedbackSkinPoseBuffer();
    TransformFeedbackSkinPoseBuffer(const TransformFeedbackSkinPoseBuffer&) = delete;
    TransformFeedbackSkinPoseBuffer& operator=(const TransformFeedbackSkinPoseBuffer&) = delete;

    virtual uint32_t GetBoneCapacity() const { return m_BoneCapacity; }
    TFMethod* GetMethod() const { return m_Method; }

private:
    friend class TransformFeedbackSkinningGLES;
    uint32_t m_BoneCapacity = 0;
    TFMethod* m_Method = nullptr;
};

// What tells one generated skinning program from another.
struct TFProgramKey
{
    uint32_t bonesPerVertex; // 1, 2 or 4
    uint32_t channelMask;    // bit 0 position, bit 1 normal, bit 7 tangent
    uint32_t boneCapacity;
    uint32_t methodKind;
    bool operator<(const TFProgramKey& other) const;
};

constexpr uint32_t kTFChannelPosition = 1u << 0;
constexpr uint32_t kTFChannelNormal = 1u << 1;
constexpr uint32_t kTFChannelTangent = 1u << 7;

// The program texts; es: the device runs an OpenGL ES level.
std::string GenerateTFFragmentShaderText(bool es);
std::string GenerateTFVertexShaderText(const TFProgramKey& key, bool es);

// The device's side of GPU skinning: pose-buffer updates, the queue of skinning jobs and
// their flush. The generated programs are kept process-wide.
class TransformFeedbackSkinningGLES
{
public:
    explicit TransformFeedbackSkinningGLES(GfxDeviceGLES& device) : m_Device(device) {}

    void UpdateSkinPoseBuffer(TransformFeedbackSkinPoseBuffer& pose, const Matrix4x4f* matrices, int32_t boneCount);
    // Queues the job; with info.lastThisFrame runs every queued job.
    void SkinMeshOnGPU(const GPUSkinningInfo& info, TransformFeedbackSkinPoseBuffer& pose);
    size_t GetQueuedJobCount() const { return m_Jobs.size(); }
    // The program of each job, in the order the last flush ran them.
    const std::vector<uint32_t>& GetLastFlushOrder() const { return m_LastFlushOrder; }

private:
    struct Job
    {
        uint32_t program;
        int32_t bonesLocation;
        VertexStreamSource source;
        VertexBuffer* boneData;
        VertexBuffer* destination;
        TransformFeedbackSkinPoseBuffer* pose;
        uint32_t vertexCount;
        uint32_t bonesPerVertex;
        uint32_t channelMask;
    };
    void Flush();

    GfxDeviceGLES& m_Device;
    std::vector<Job> m_Jobs;
    std::vector<uint32_t> m_LastFlushOrder;
};

// Deletes the shared fragment shader and every cached skinning program with its vertex
// shader (device destruction, context loss; after a loss the names are only forgotten).
void ReleaseSkinningPrograms(bool contextLost = false);
// Cached skinning programs (for tests and statistics).
size_t GetSkinningProgramCount();
