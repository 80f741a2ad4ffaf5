// Skinning on the GPU through transform feedback, on llvmpipe at level 2: the captured
// vertices of small strips against a blend done here, for each method that carries the
// bones (the caps pinned for the buffer and texture methods), pose-buffer capacities and
// method choice, the program cache, the job order and context loss. Also the generated
// program texts, compared with texts written out here.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/GfxDevice/GLES/DrawBufferGLES.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/TestSupport/GLESTestContext.h"
#include "Runtime/GfxDevice/GLES/Tests/GLESTestHelpers.h"
#include "Runtime/GfxDevice/GLES/TransformFeedbackSkinningGLES.h"
#include "Runtime/Graphics/GPUSkinning.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/GraphicsCaps.h"
#include "Runtime/Graphics/TextureIdMap.h"

namespace gles_test
{
namespace
{
// File-level because SkinDisplayFramebuffer receives no fixture pointer. SetUp fills it once the
// context exists and TearDown puts back a default value, so one test's framebuffer is not handed
// to the next.
DisplayFramebufferGLES s_SkinDisplay;

// Installed in PlatformGLES as the device's way to find its display. It copies the current display
// out whatever its state, and returns false while the framebuffer name is zero, so the result must
// be looked at before the copy is used.
bool SkinDisplayFramebuffer(DisplayFramebufferGLES& out)
{
    out = s_SkinDisplay;
    return s_SkinDisplay.framebuffer != 0;
}

// The bone matrices of the strips: turns about different axes, scales and moves, so that
// a wrong row, bone or weight shows in every component.
std::vector<Matrix4x4f> MakeBones(int count)
{
    std::vector<Matrix4x4f> bones(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
    {
        // Neighbouring bones differ by 0.41 radians, so the first three turn by 0.3, 0.71 and
        // 1.12. The scale cycles through 1, 1.125 and 1.25, which also checks that directions are
        // normalized after blending.
        const float a = 0.3f + 0.41f * static_cast<float>(i);
        const float c = std::cos(a), s = std::sin(a);
        const float scale = 1.0f + 0.125f * static_cast<float>(i % 3);
        Matrix4x4f& m = bones[static_cast<size_t>(i)];
        m.SetIdentity();
        // A turn about z followed by a turn about x, scaled, then a move.
        const float rz[3][3] = {{c, -s, 0}, {s, c, 0}, {0, 0, 1}};
        const float rx[3][3] = {{1, 0, 0}, {0, c, -s}, {0, s, c}};
        for (int r = 0; r < 3; ++r)
        {
            for (int k = 0; k < 3; ++k)
            {
                // Row r, column k of rx * rz. With column vectors the right-hand factor acts
                // first, so the turn about z comes before the one about x. The scale covers only
                // the 3x3 part and leaves the move in column 3 alone.
                float v = 0;
                for (int j = 0; j < 3; ++j)
                    v += rx[r][j] * rz[j][k];
                m.Get(r, k) = v * scale;
            }
        }
        // The move is the fourth element of each row: bone 0 moves by (-1, 0, -0.75) and bone 2 by
        // (0, 0.5, -0.55). Only positions may pick it up; directions are transformed with a last
        // component of 0.
        m.Get(0, 3) = 0.5f * static_cast<float>(i) - 1.0f;
        m.Get(1, 3) = 0.25f * static_cast<float>(i);
        m.Get(2, 3) = -0.75f + 0.1f * static_cast<float>(i);
    }
    return bones;
}

// One vertex before packing. All four bone slots are filled whatever the influence count; MakeMesh
// copies only the ones in use into the GPU buffers, and CpuSkin reads the same slots, so both
// sides start from the same values.
struct StripVertex
{
    float position[3];
    float normal[3];
    float tangent[4];
    int32_t bones[4];
    float weights[4];
};

// Builds vertices whose values follow from their index alone, so repeated calls give the same
// strip. boneCount must be above zero, as it is the divisor of the bone indices, and the pose used
// with the strip must hold at least that many bones.
std::vector<StripVertex> MakeStrip(int vertexCount, int boneCount, uint32_t bonesPerVertex)
{
    std::vector<StripVertex> strip(static_cast<size_t>(vertexCount));
    for (int i = 0; i < vertexCount; ++i)
    {
        StripVertex& v = strip[static_cast<size_t>(i)];
        const float x = static_cast<float>(i);
        // The indices wrap around the bone count: with 5 bones, vertex 4 uses bones 4, 0, 1 and 2.
        // The tangent's w alternates between 1 and -1, so a lost or transformed sign shows up. The
        // weights start as one full influence, which the branches below replace for two or four
        // bones.
        v = StripVertex{{0.5f * x - 1.0f, 0.2f * x, 0.3f - 0.1f * x},
                        {0.0f, 0.6f, 0.8f},
                        {1.0f, 0.0f, 0.0f, i % 2 == 0 ? 1.0f : -1.0f},
                        {i % boneCount, (i + 1) % boneCount, (i + 2) % boneCount, (i + 3) % boneCount},
                        {1.0f, 0.0f, 0.0f, 0.0f}};
        if (bonesPerVertex == 2)
        {
            // Both weight sets add up to 1, so the blended matrix needs no division by the sum.
            // They are unequal on purpose of the comparison: swapping two bones changes the
            // result.
            v.weights[0] = 0.7f;
            v.weights[1] = 0.3f;
        }
        else if (bonesPerVertex == 4)
        {
            v.weights[0] = 0.4f;
            v.weights[1] = 0.3f;
            v.weights[2] = 0.2f;
            v.weights[3] = 0.1f;
        }
        // One vertex leans on its first bone alone: a zero weight must not add a bone.
        if (i == 1 && bonesPerVertex > 1)
        {
            // The other indices stay valid and point to different bones, so a program that ignored
            // the weights would move this vertex visibly. Its expected result is bone 1 alone.
            std::memset(v.weights, 0, sizeof(v.weights));
            v.weights[0] = 1.0f;
        }
    }
    return strip;
}

// The skinned stream as the program writes it, blended here in double precision.
std::vector<float> CpuSkin(const std::vector<StripVertex>& strip, const std::vector<Matrix4x4f>& bones,
                           uint32_t bonesPerVertex, bool normals, bool tangents)
{
    std::vector<float> out;
    for (const StripVertex& v : strip)
    {
        // Blends the matrices first and transforms once, as the generated vertex program does.
        // Only three rows are kept, since the fourth is the constant 0, 0, 0, 1.
        double m[3][4] = {};
        const uint32_t used = bonesPerVertex == 1 ? 1 : bonesPerVertex;
        for (uint32_t b = 0; b < used; ++b)
        {
            // With one bone the vertex buffer carries no weights at all, so the influence is taken
            // as exactly 1 and the weights in the strip are not read.
            const double w = bonesPerVertex == 1 ? 1.0 : v.weights[b];
            // Follows the program text: the first bone is added without a test, the later ones
            // only when their weight is above zero.
            if (b > 0 && w <= 0.0)
                continue;
            const Matrix4x4f& bone = bones[static_cast<size_t>(v.bones[b])];
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 4; ++c)
                    m[r][c] += w * bone.Get(r, c);
        }
        // The value of last decides whether the move counts: 1 for positions, 0 for normals and
        // tangents. The lambda reads m by reference, so it must run after the blend loop is
        // complete.
        auto transform = [&](const float* p, double last, double* result) {
            for (int r = 0; r < 3; ++r)
                result[r] = m[r][0] * p[0] + m[r][1] * p[1] + m[r][2] * p[2] + m[r][3] * last;
        };
        double p[3];
        transform(v.position, 1.0, p);
        out.insert(out.end(), {static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])});
        // Normalizes after the blend, because scaled bones and the mixing of rotations both change
        // the length. A zero-length result would divide by zero; the strip's directions are unit
        // vectors and its bones do not produce one.
        auto pushDirection = [&](const float* d) {
            double t[3];
            transform(d, 0.0, t);
            const double length = std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]);
            out.insert(out.end(), {static_cast<float>(t[0] / length), static_cast<float>(t[1] / length),
                                   static_cast<float>(t[2] / length)});
        };
        // Appends in the order in which the channels are captured: position, normal, tangent. A
        // full vertex is 3 + 3 + 4 = 10 floats, and a channel that is off leaves no gap.
        if (normals)
            pushDirection(v.normal);
        if (tangents)
        {
            pushDirection(v.tangent);
            // The tangent's w is a sign, not a direction, so it is passed through without being
            // transformed or normalized.
            out.push_back(v.tangent[3]);
        }
    }
    return out;
}

// The values must stay equal to the kinds in TFMethod: SkinAndCompare casts one of these to an
// integer and compares it with GetKind(). Reordering the entries would break that check.
enum class Method
{
    kUniform,
    kUniformBuffer,
    kTexture,
};

// Gives each test a live device inside an open frame, and owns the pose buffers and buffers that
// the helpers create. Tests may change the graphics caps freely, as TearDown resets them.
struct TFSkinning : ::testing::Test
{
    void SetUp() override
    {
        // A skip or a failed assertion returns from SetUp early, yet the test framework still
        // calls TearDown. That is why TearDown checks the device and the id map before it uses
        // them.
        if (!ClaimProcessForGLSetup("llvmpipe-device-level2"))
            GTEST_SKIP() << "runs in a process of its own (through CTest)";
        ResetGraphicsCaps();
        context = std::make_unique<GLESTestContext>(eagl::kRenderingAPIOpenGLES3);
        ASSERT_TRUE(context->IsCurrent()) << eagl::UnavailableReason();
        // The display and both platform tables have to be in place before the device is created
        // below, since they supply its framebuffer and rendering API. The API value 3 goes with
        // the OpenGL ES 3 context made above.
        s_SkinDisplay = context->MakeDisplay(16, 16);
        PlatformGLES platform;
        platform.getDisplayFramebuffer = &SkinDisplayFramebuffer;
        SetPlatformGLES(platform);
        GfxDevicePlatform devicePlatform;
        devicePlatform.selectedRenderingAPI = [] { return 3; };
        SetGfxDevicePlatform(devicePlatform);
        TextureIdMap::Initialize();
        {
            // The inner scope limits the capture to device creation, so output from the test
            // itself is not swallowed.
            ConsoleCapture quiet;
            device.reset(CreateGfxDeviceGLES(kGfxRendererOpenGLES3x));
        }
        ASSERT_NE(nullptr, device);
        ASSERT_TRUE(GetGraphicsCaps().hasTransformFeedback);
        gl = &device->GetFunctions();
        device->BeginFrame();
        // Remembers what the device reported before a test overrides it. PinMethod builds its
        // settings from these copies, so it can be called repeatedly in one test without an
        // earlier pin leaking into the next.
        uniformComponents = GetGraphicsCaps().gles.maxVertexUniformComponents;
        useUniformBuffers = GetGraphicsCaps().gles.useUniformBuffers;
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse: pose buffers and buffers go while the device can still delete
        // them, then the frame is closed, then the device is destroyed. The context is released
        // after the device, so it is still there for the device's own GL cleanup.
        if (device != nullptr)
        {
            for (GPUSkinPoseBuffer pose : poses)
                device->DeleteGPUSkinPoseBuffer(pose);
            for (GfxBuffer* buffer : buffers)
                device->DeleteBuffer(buffer);
            device->EndFrame();
        }
        device.reset();
        s_SkinDisplay = DisplayFramebufferGLES();
        if (TextureIdMap::IsInitialized())
            TextureIdMap::Uninitialize();
        SetPlatformGLES(PlatformGLES());
        SetGfxDevicePlatform(GfxDevicePlatform());
        context.reset();
        ResetGraphicsCaps();
    }

    // The buffer and texture methods are reached by making the uniform arrays too small,
    // and for the texture method the uniform buffers unusable too.
    void PinMethod(Method method)
    {
        GraphicsCapsGLES& gles = GetGraphicsCaps().gles;
        // 40 components are 10 vectors. By the rule tested below, capacities must be under (10 -
        // 10) / 3 = 0, so not even the smallest pose fits the uniform arrays. The choice is made
        // when a pose is updated, so pin before UpdateSkinPoseBuffer.
        gles.maxVertexUniformComponents = method == Method::kUniform ? uniformComponents : 40;
        gles.useUniformBuffers = method == Method::kTexture ? 0 : useUniformBuffers;
    }

    // The fixture keeps ownership and deletes the pose in TearDown; callers must not delete it
    // themselves unless they also take it out of the list.
    TransformFeedbackSkinPoseBuffer* NewPose()
    {
        GPUSkinPoseBuffer pose = device->CreateGPUSkinPoseBuffer();
        poses.push_back(pose);
        return static_cast<TransformFeedbackSkinPoseBuffer*>(pose);
    }

    // The buffer is registered before it is filled, so TearDown deletes it even if the test stops
    // early. Note the argument order: UpdateBuffer takes the mode before the size.
    VertexBuffer* NewBuffer(const void* data, size_t size, int32_t mode)
    {
        VertexBuffer* buffer = device->CreateVertexBuffer();
        buffers.push_back(buffer);
        device->UpdateBuffer(buffer, 0, mode, size, data, 0);
        return buffer;
    }

    // One skinned strip: its source and bone-data buffers and its destination.
    struct Mesh
    {
        VertexBuffer* source;
        VertexBuffer* boneData;
        VertexBuffer* destination;
        GPUSkinningInfo info;
    };
    // Packs the strip into the two source streams the program reads. The influence count and
    // channels given here set the layout, so they must match the ones passed to CpuSkin for the
    // comparison to mean anything.
    Mesh MakeMesh(const std::vector<StripVertex>& strip, uint32_t bonesPerVertex, bool normals, bool tangents)
    {
        std::vector<float> stream;
        for (const StripVertex& v : strip)
        {
            // Interleaves the channels per vertex and leaves out those that are off. The order
            // must agree with the stride below: 12 bytes for positions alone, 24 with normals, 28
            // with tangents only and 40 with both.
            stream.insert(stream.end(), v.position, v.position + 3);
            if (normals)
                stream.insert(stream.end(), v.normal, v.normal + 3);
            if (tangents)
                stream.insert(stream.end(), v.tangent, v.tangent + 4);
        }
        std::vector<uint8_t> bones;
        for (const StripVertex& v : strip)
        {
            auto put = [&bones](const void* p, size_t n) {
                const uint8_t* b = static_cast<const uint8_t*>(p);
                bones.insert(bones.end(), b, b + n);
            };
            if (bonesPerVertex == 1)
            {
                // A single influence is just one 4-byte index, matching the program's lone int
                // input.
                put(v.bones, 4);
            }
            else
            {
                // Weights come before indices within each vertex. Two bones take 8 + 8 = 16 bytes
                // and four take 16 + 16 = 32; swapping the two calls would make float bits be read
                // as bone indices.
                put(v.weights, 4 * bonesPerVertex);
                put(v.bones, 4 * bonesPerVertex);
            }
        }
        const int32_t stride = 12 + (normals ? 12 : 0) + (tangents ? 16 : 0);
        Mesh mesh;
        mesh.source = NewBuffer(stream.data(), stream.size() * sizeof(float), 0);
        mesh.boneData = NewBuffer(bones.data(), bones.size(), 0);
        mesh.destination = device->CreateVertexBuffer();
        buffers.push_back(mesh.destination);
        // The destination starts with no bytes, so skinning has to give it its storage. A run that
        // captures nothing therefore cannot pass on leftover data.
        device->UpdateBuffer(mesh.destination, 0, 3, 0, nullptr, 0);
        const uint32_t mask = kTFChannelPosition | (normals ? kTFChannelNormal : 0u) | (tangents ? kTFChannelTangent : 0u);
        mesh.info = GPUSkinningInfo{{mesh.source, stride}, mesh.boneData, mesh.destination,
                                    static_cast<uint32_t>(strip.size()), bonesPerVertex, mask, true};
        return mesh;
    }

    // Returns an empty vector when there is no storage, too little of it, or the mapping fails.
    // ExpectNear then fails on the size instead of comparing values that were never captured.
    std::vector<float> ReadDestination(VertexBuffer* destination, size_t floats)
    {
        DrawBufferDataGLES* d = GetDrawBufferDataGLES(destination);
        std::vector<float> out(floats, -12345.0f);
        if (d->dataBuffer == nullptr || static_cast<size_t>(d->dataBuffer->GetSize()) < floats * sizeof(float))
            return {};
        const void* mapped = d->dataBuffer->Map(0, static_cast<int32_t>(floats * sizeof(float)), GL_MAP_READ_BIT);
        if (mapped == nullptr)
            return {};
        std::memcpy(out.data(), mapped, floats * sizeof(float));
        d->dataBuffer->Unmap();
        return out;
    }

    static void ExpectNear(const std::vector<float>& expected, const std::vector<float>& actual)
    {
        // The fatal check leaves this helper before the loop can index past a shorter result. It
        // ends only the helper, so the calling test goes on.
        ASSERT_EQ(expected.size(), actual.size());
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_NEAR(expected[i], actual[i], 1e-5f) << "float " << i;
    }

    // Skins a strip through a new pose buffer and compares what was captured.
    void SkinAndCompare(Method method, uint32_t bonesPerVertex, bool normals, bool tangents, int boneCount = 5)
    {
        // The order matters: the pin has to precede the pose update, which picks the method. The
        // default 5 bones give a capacity of 8, and 6 vertices make the indices wrap, with vertex
        // 5 back on bone 0.
        PinMethod(method);
        const std::vector<Matrix4x4f> bones = MakeBones(boneCount);
        const std::vector<StripVertex> strip = MakeStrip(6, boneCount, bonesPerVertex);
        TransformFeedbackSkinPoseBuffer* pose = NewPose();
        device->UpdateSkinPoseBuffer(pose, bones.data(), boneCount);
        // Fatal, because the next line dereferences the method, which is null when no method can
        // hold the bones.
        ASSERT_NE(nullptr, pose->GetMethod());
        EXPECT_EQ(static_cast<uint32_t>(method), pose->GetMethod()->GetKind());
        Mesh mesh = MakeMesh(strip, bonesPerVertex, normals, tangents);
        device->SkinMeshOnGPU(mesh.info, pose);
        EXPECT_EQ(0u, gl->glGetError());
        const std::vector<float> expected = CpuSkin(strip, bones, bonesPerVertex, normals, tangents);
        ExpectNear(expected, ReadDestination(mesh.destination, expected.size()));
    }

    std::unique_ptr<GLESTestContext> context;
    std::unique_ptr<GfxDeviceGLES, GfxDeviceGLESDeleter> device;
    FunctionTableGLES* gl = nullptr;
    std::vector<GPUSkinPoseBuffer> poses;
    std::vector<GfxBuffer*> buffers;
    int32_t uniformComponents = 0;
    uint8_t useUniformBuffers = 0;
};

TEST_F(TFSkinning, CapturedVerticesMatchABlendOnTheProcessorForEveryMethod)
{
    const struct
    {
        uint32_t bonesPerVertex;
        bool normals, tangents;
    } shapes[] = {{1, false, false}, {2, false, false}, {4, false, false},
                  {1, true, true},   {2, true, true},   {4, true, true}, {2, true, false}, {4, false, true}};
    // Three methods times eight shapes. The last two shapes turn on only one of normals and
    // tangents, which catches offsets that are right only when both are present or both absent.
    for (Method method : {Method::kUniform, Method::kUniformBuffer, Method::kTexture})
    {
        for (const auto& shape : shapes)
        {
            SCOPED_TRACE(testing::Message() << "method " << static_cast<int>(method) << ", " << shape.bonesPerVertex
                                            << " bones, normals " << shape.normals << ", tangents " << shape.tangents);
            SkinAndCompare(method, shape.bonesPerVertex, shape.normals, shape.tangents);
        }
    }
}

TEST_F(TFSkinning, CapacityIsTheBoneCountRoundedUpToEight)
{
    // One set of 40 matrices serves all cases, since each update reads just the first c.bones of
    // them. The rounding goes up to the next multiple of eight: 33 becomes 40, while 8 stays 8.
    const std::vector<Matrix4x4f> bones = MakeBones(40);
    const struct
    {
        int32_t bones;
        uint32_t capacity;
    } cases[] = {{30, 32}, {33, 40}, {13, 16}, {8, 8}, {1, 8}};
    for (const auto& c : cases)
    {
        TransformFeedbackSkinPoseBuffer* pose = NewPose();
        device->UpdateSkinPoseBuffer(pose, bones.data(), c.bones);
        EXPECT_EQ(c.capacity, pose->GetBoneCapacity()) << c.bones << " bones";
    }
    // Nothing to hold: the pose buffer stays empty.
    TransformFeedbackSkinPoseBuffer* empty = NewPose();
    device->UpdateSkinPoseBuffer(empty, bones.data(), 0);
    EXPECT_EQ(0u, empty->GetBoneCapacity());
    EXPECT_EQ(nullptr, empty->GetMethod());

    // Without transform feedback there is no pose buffer: the caller skins on the CPU.
    GetGraphicsCaps().hasTransformFeedback = 0;
    // Calls the device directly rather than NewPose, which would put the null result in the list
    // for TearDown. The cap is then restored for the rest of the fixture's work.
    EXPECT_EQ(nullptr, device->CreateGPUSkinPoseBuffer());
    GetGraphicsCaps().hasTransformFeedback = 1;
}

TEST_F(TFSkinning, MethodsAcceptWhatTheirLimitsHold)
{
    GraphicsCapsGLES& gles = GetGraphicsCaps().gles;
    // 256 vertex uniform vectors: capacities below (256 - 10) / 3 = 82.
    gles.maxVertexUniformComponents = 1024;
    // Fits takes a capacity, not a bone count. 81 passes here, but a pose of 81 bones is rounded
    // up to 88 and so no longer fits, which the larger pose below shows.
    EXPECT_TRUE(UniformTFMethod::Fits(80));
    EXPECT_TRUE(UniformTFMethod::Fits(81));
    EXPECT_FALSE(UniformTFMethod::Fits(82));
    const std::vector<Matrix4x4f> bones = MakeBones(100);
    TransformFeedbackSkinPoseBuffer* pose = NewPose();
    device->UpdateSkinPoseBuffer(pose, bones.data(), 80);
    EXPECT_EQ(static_cast<uint32_t>(TFMethod::kUniform), pose->GetMethod()->GetKind());
    TransformFeedbackSkinPoseBuffer* larger = NewPose();
    device->UpdateSkinPoseBuffer(larger, bones.data(), 81);
    EXPECT_EQ(88u, larger->GetBoneCapacity());
    EXPECT_NE(static_cast<uint32_t>(TFMethod::kUniform), larger->GetMethod()->GetKind());

    // A 16,384-byte uniform block holds 341 bones.
    gles.maxUniformBlockSize = 16384;
    gles.useUniformBuffers = 1;
    // A bone is three vec4 rows, or 48 bytes: 341 bones need 16,368 bytes and 342 need 16,416,
    // just over the block size. With uniform buffers off, even 8 bones are refused.
    EXPECT_TRUE(UniformBufferTFMethod::Fits(341));
    EXPECT_FALSE(UniformBufferTFMethod::Fits(342));
    gles.useUniformBuffers = 0;
    EXPECT_FALSE(UniformBufferTFMethod::Fits(8));

    GetGraphicsCaps().maxTextureSize = 64;
    // The texture gives each bone a row of its own, so the largest texture size is directly the
    // largest capacity.
    EXPECT_TRUE(TextureTFMethod::Fits(64));
    EXPECT_FALSE(TextureTFMethod::Fits(65));
}

TEST_F(TFSkinning, AGrowingPoseBufferChangesMethod)
{
    GraphicsCapsGLES& gles = GetGraphicsCaps().gles;
    gles.maxVertexUniformComponents = 1024;
    const std::vector<Matrix4x4f> bones = MakeBones(120);
    TransformFeedbackSkinPoseBuffer* pose = NewPose();
    device->UpdateSkinPoseBuffer(pose, bones.data(), 16);
    const TFMethod* first = pose->GetMethod();
    EXPECT_EQ(static_cast<uint32_t>(TFMethod::kUniform), first->GetKind());
    // Still within the uniform arrays: the method stays.
    device->UpdateSkinPoseBuffer(pose, bones.data(), 70);
    EXPECT_EQ(first, pose->GetMethod());
    // Beyond them: a uniform buffer where usable, else the texture.
    gles.useUniformBuffers = useUniformBuffers;
    // 90 bones round up to 96, past the uniform limit of 82. The expected kind depends on what the
    // device reported in SetUp.
    device->UpdateSkinPoseBuffer(pose, bones.data(), 90);
    EXPECT_EQ(static_cast<uint32_t>(useUniformBuffers ? TFMethod::kUniformBuffer : TFMethod::kTexture),
              pose->GetMethod()->GetKind());
    gles.useUniformBuffers = 0;
    device->UpdateSkinPoseBuffer(pose, bones.data(), 120);
    EXPECT_EQ(static_cast<uint32_t>(TFMethod::kTexture), pose->GetMethod()->GetKind());
    EXPECT_EQ(120u, pose->GetBoneCapacity());

    // What the texture method now holds skins like any other.
    const std::vector<StripVertex> strip = MakeStrip(6, 120, 4);
    Mesh mesh = MakeMesh(strip, 4, true, true);
    device->SkinMeshOnGPU(mesh.info, pose);
    const std::vector<float> expected = CpuSkin(strip, bones, 4, true, true);
    ExpectNear(expected, ReadDestination(mesh.destination, expected.size()));
}

TEST_F(TFSkinning, BonesNoMethodHoldsLeaveTheDestinationAsItWas)
{
    PinMethod(Method::kTexture);
    // 20 bones round up to 24, more than the 16 rows allowed here. The pin has already ruled out
    // the uniform arrays and uniform buffers, so no method is left.
    GetGraphicsCaps().maxTextureSize = 16;
    const std::vector<Matrix4x4f> bones = MakeBones(20);
    const std::vector<StripVertex> strip = MakeStrip(4, 20, 1);
    Mesh mesh = MakeMesh(strip, 1, false, false);
    const std::vector<float> before(12, 7.0f);
    // Fills the destination with known values, 4 vertices of 3 floats. Any capture or reallocation
    // by the refused skinning call would change them.
    device->UpdateBuffer(mesh.destination, 0, 3, before.size() * sizeof(float), before.data(), 0);
    TransformFeedbackSkinPoseBuffer* pose = NewPose();
    TransformFeedbackSkinPoseBuffer* second = NewPose();
    // Must exist before the updates, which are among the calls that may log. Two poses are refused
    // and one is then used for skinning, yet a single warning is expected for all of it.
    LogCapture log;
    device->UpdateSkinPoseBuffer(pose, bones.data(), 20);
    device->UpdateSkinPoseBuffer(second, bones.data(), 20);
    EXPECT_EQ(nullptr, pose->GetMethod());
    device->SkinMeshOnGPU(mesh.info, pose);
    EXPECT_EQ(before, ReadDestination(mesh.destination, before.size()));
    // Said once, however many meshes ask.
    int warnings = 0;
    for (const std::string& message : LogCapture::Messages())
        warnings += message.find("too many bones") != std::string::npos ? 1 : 0;
    EXPECT_EQ(1, warnings);
}

TEST_F(TFSkinning, MeshesWithOneKeyShareAProgramAndCapacitiesDoNot)
{
    const std::vector<Matrix4x4f> bones = MakeBones(20);
    const std::vector<StripVertex> strip = MakeStrip(4, 5, 2);
    // Measured as a difference, so programs that already exist do not matter.
    const size_t before = GetSkinningProgramCount();
    TransformFeedbackSkinPoseBuffer* a = NewPose();
    TransformFeedbackSkinPoseBuffer* b = NewPose();
    // 5 and 7 bones both round up to 8. With the same influence count, channels and method, the
    // two poses have equal keys and share one program. The strip uses only bones 0 to 4, so it is
    // valid for every pose here.
    device->UpdateSkinPoseBuffer(a, bones.data(), 5);
    device->UpdateSkinPoseBuffer(b, bones.data(), 7);
    Mesh first = MakeMesh(strip, 2, true, false);
    Mesh second = MakeMesh(strip, 2, true, false);
    device->SkinMeshOnGPU(first.info, a);
    device->SkinMeshOnGPU(second.info, b);
    EXPECT_EQ(before + 1, GetSkinningProgramCount());
    // Capacity 16 instead of 8: another program.
    TransformFeedbackSkinPoseBuffer* c = NewPose();
    // 9 bones round up to 16. The capacity is written into the program text as a constant, so this
    // pose cannot reuse the program built for 8.
    device->UpdateSkinPoseBuffer(c, bones.data(), 9);
    device->SkinMeshOnGPU(first.info, c);
    EXPECT_EQ(before + 2, GetSkinningProgramCount());
}

TEST_F(TFSkinning, QueuedJobsRunGroupedByProgramAtTheFlush)
{
    const std::vector<Matrix4x4f> bones = MakeBones(12);
    // Limited to bones 0 to 4, which both poses hold with the same matrices. One expected result
    // therefore serves all four meshes, whichever pose skinned them.
    const std::vector<StripVertex> strip = MakeStrip(4, 5, 1);
    TransformFeedbackSkinPoseBuffer* small = NewPose();
    TransformFeedbackSkinPoseBuffer* large = NewPose();
    device->UpdateSkinPoseBuffer(small, bones.data(), 5);
    device->UpdateSkinPoseBuffer(large, bones.data(), 12);
    std::vector<Mesh> meshes;
    for (int i = 0; i < 4; ++i)
        meshes.push_back(MakeMesh(strip, 1, false, false));
    // Large, small, large, small: queued, then run when the last one asks.
    for (int i = 0; i < 4; ++i)
    {
        meshes[i].info.lastThisFrame = i == 3;
        device->SkinMeshOnGPU(meshes[i].info, i % 2 == 0 ? large : small);
        // The first three calls only add to the queue, giving counts 1, 2 and 3. The fourth is
        // marked as the last, runs everything and leaves the queue empty.
        EXPECT_EQ(i == 3 ? 0u : static_cast<size_t>(i + 1), device->GetSkinning().GetQueuedJobCount());
    }
    const std::vector<uint32_t>& order = device->GetSkinning().GetLastFlushOrder();
    // The jobs were queued alternately, so two equal pairs prove that they were regrouped. The
    // groups also have to run in ascending order of the recorded value.
    ASSERT_EQ(4u, order.size());
    EXPECT_NE(order[0], order[3]);
    EXPECT_EQ(order[0], order[1]);
    EXPECT_EQ(order[2], order[3]);
    EXPECT_LT(order[0], order[2]);
    const std::vector<float> expected = CpuSkin(strip, bones, 1, false, false);
    for (const Mesh& mesh : meshes)
        ExpectNear(expected, ReadDestination(mesh.destination, expected.size()));
}

TEST_F(TFSkinning, ContextLossReleasesTheProgramsAndSkinningGoesOn)
{
    SkinAndCompare(Method::kUniform, 2, true, true);
    EXPECT_LT(0u, GetSkinningProgramCount());
    // Keeps the same device object but must forget every cached program, as their GL names died
    // with the old context. The second comparison makes a new pose and new buffers and has to
    // build exactly one program again.
    device->RecreateAfterContextLoss();
    EXPECT_EQ(0u, GetSkinningProgramCount());
    SkinAndCompare(Method::kUniform, 2, true, true);
    EXPECT_EQ(1u, GetSkinningProgramCount());
}

TEST_F(TFSkinning, DestroyingTheDeviceReleasesThePrograms)
{
    SkinAndCompare(Method::kUniform, 1, false, false);
    EXPECT_LT(0u, GetSkinningProgramCount());
    // Does early what TearDown would do, so that the program count can be read after the device is
    // gone. Once the device is null, TearDown skips its own deletes and EndFrame.
    for (GPUSkinPoseBuffer pose : poses)
        device->DeleteGPUSkinPoseBuffer(pose);
    poses.clear();
    for (GfxBuffer* buffer : buffers)
        device->DeleteBuffer(buffer);
    buffers.clear();
    device->EndFrame();
    device.reset();
    EXPECT_EQ(0u, GetSkinningProgramCount());
}

// ---- Program texts ---------------------------------------------------------------------------

TEST(TFSkinningProgramText, FragmentShader)
{
    // The flag selects the ES header and precision line or the desktop header. These text tests
    // compare every character, so a changed space or line break in the generator fails them too.
    EXPECT_EQ("#version 300 es\n"
              "\n"
              "precision lowp float;\n"
              "out vec4 outcol;\n"
              "void main(void) { outcol = vec4(1.0, 1.0, 1.0, 1.0); }\n",
              GenerateTFFragmentShaderText(true));
    EXPECT_EQ("#version 150\n"
              "\n"
              "out vec4 outcol;\n"
              "void main(void) { outcol = vec4(1.0, 1.0, 1.0, 1.0); }\n",
              GenerateTFFragmentShaderText(false));
}

TEST(TFSkinningProgramText, OneBonePositionOnlyUniformArrays)
{
    // GET_MATRIX puts the three stored rows into the columns of a mat4. The vector therefore
    // stands on the left of the product, which takes its dot product with each row; swapping the
    // operands would apply the transposed matrix.
    const std::string expected = "#version 300 es\n"
                                 "\n"
                                 "const int max_bone_count = 8;\n"
                                 "const highp float max_bone_count_inv = 1.0 / float(max_bone_count); \n"
                                 "const highp float half_texel = 0.5 * max_bone_count_inv; \n"
                                 "layout(location=0) in vec3 in_vertex;\n"
                                 "layout(location=4) in int in_boneIndices;\n"
                                 "out vec3 out_pos;\n"
                                 "\n"
                                 "uniform vec4 bones[max_bone_count*3];\n"
                                 "#define GET_MATRIX(idx) mat4( bones[int(idx)*3 + 0], bones[int(idx)*3 + 1], "
                                 "bones[int(idx)*3 + 2], vec4(0.0, 0.0, 0.0, 1.0))\n"
                                 "\n"
                                 "void main(void)\n"
                                 "{\n"
                                 "\tvec4 inpos = vec4(in_vertex.xyz, 1.0);\n"
                                 " mat4 localToWorldMatrix = GET_MATRIX(in_boneIndices);\n"
                                 "\tout_pos = (inpos * localToWorldMatrix).xyz;\n"
                                 "\tgl_Position = vec4(out_pos.xyz, 1.0);\n"
                                 "}\n";
    EXPECT_EQ(expected, GenerateTFVertexShaderText(TFProgramKey{1, kTFChannelPosition, 8, TFMethod::kUniform}, true));
}

TEST(TFSkinningProgramText, TwoBonesWithNormalsFromAUniformBlock)
{
    // Attribute locations are fixed per channel, with normals at 2, indices at 4 and weights at 5,
    // even when others are missing. Only the way bones are fetched differs from the uniform array
    // text; the blend code after it does not depend on the method.
    const std::string expected =
        "#version 300 es\n"
        "\n"
        "const int max_bone_count = 16;\n"
        "const highp float max_bone_count_inv = 1.0 / float(max_bone_count); \n"
        "const highp float half_texel = 0.5 * max_bone_count_inv; \n"
        "layout(location=0) in vec3 in_vertex;\n"
        "layout(location=2) in vec3 in_normal;\n"
        "layout(location=4) in ivec2 in_boneIndices;\n"
        "layout(location=5) in vec2  in_boneWeights;\n"
        "out vec3 out_pos;\n"
        "out vec3 out_normal;\n"
        "\n"
        "uniform MtxBlock { vec4 bones[max_bone_count*3]; } Matrices;\n"
        "#define GET_MATRIX(idx) mat4( Matrices.bones[int(idx)*3 + 0], Matrices.bones[int(idx)*3 + 1], "
        "Matrices.bones[int(idx)*3 + 2], vec4(0.0, 0.0, 0.0, 1.0))\n"
        "\n"
        "void main(void)\n"
        "{\n"
        "\tvec4 inpos = vec4(in_vertex.xyz, 1.0);\n"
        " mat4 localToWorldMatrix = GET_MATRIX(in_boneIndices.x) * in_boneWeights[0];\n"
        "\tif(in_boneWeights[1] > 0.0)\n"
        "\t\tlocalToWorldMatrix += GET_MATRIX(in_boneIndices.y) * in_boneWeights[1] ;\n"
        " \tout_pos = (inpos * localToWorldMatrix).xyz;\n"
        "\tgl_Position = vec4(out_pos.xyz, 1.0);\n"
        "\tout_normal = normalize( ( vec4(in_normal.xyz, 0.0) * localToWorldMatrix)).xyz;\n"
        "}\n";
    EXPECT_EQ(expected, GenerateTFVertexShaderText(
                            TFProgramKey{2, kTFChannelPosition | kTFChannelNormal, 16, TFMethod::kUniformBuffer}, true));
}

TEST(TFSkinningProgramText, FourBonesWithNormalsAndTangentsFromATexture)
{
    // Each bone is a row of three texels, read at their centres near 1/6, 1/2 and 5/6. Vertically,
    // bone 5 of 32 is read at 5/32 + 0.5/32 = 0.171875. Without the half texel the lookup would
    // fall on the edge between two bones.
    const std::string expected =
        "#version 300 es\n"
        "\n"
        "const int max_bone_count = 32;\n"
        "const highp float max_bone_count_inv = 1.0 / float(max_bone_count); \n"
        "const highp float half_texel = 0.5 * max_bone_count_inv; \n"
        "layout(location=0) in vec3 in_vertex;\n"
        "layout(location=2) in vec3 in_normal;\n"
        "layout(location=3) in vec4 in_tangent;\n"
        "layout(location=4) in ivec4 in_boneIndices;\n"
        "layout(location=5) in vec4  in_boneWeights;\n"
        "out vec3 out_pos;\n"
        "out vec3 out_normal;\n"
        "out vec4 out_tangent;\n"
        "\n"
        "uniform highp sampler2D bones;\n"
        "#define GET_MATRIX(idx) mat4("
        "textureLod(bones, vec2(0.166, (float(idx) * max_bone_count_inv) + half_texel), 0.0), "
        "textureLod(bones, vec2(0.5, (float(idx) * max_bone_count_inv) + half_texel), 0.0), "
        "textureLod(bones, vec2(0.833, (float(idx) * max_bone_count_inv) + half_texel), 0.0) "
        ", vec4(0.0, 0.0, 0.0, 1.0))\n"
        "\n"
        "void main(void)\n"
        "{\n"
        "\tvec4 inpos = vec4(in_vertex.xyz, 1.0);\n"
        " mat4 localToWorldMatrix = GET_MATRIX(in_boneIndices.x) * in_boneWeights[0];\n"
        "\tif(in_boneWeights[1] > 0.0)\n"
        "\t\tlocalToWorldMatrix += GET_MATRIX(in_boneIndices.y) * in_boneWeights[1] ;\n"
        " \tif(in_boneWeights[2] > 0.0)\n"
        "\t\tlocalToWorldMatrix += GET_MATRIX(in_boneIndices.z) * in_boneWeights[2] ;\n"
        " \tif(in_boneWeights[3] > 0.0)\n"
        "\t\tlocalToWorldMatrix += GET_MATRIX(in_boneIndices.w) * in_boneWeights[3] ;\n"
        " \tout_pos = (inpos * localToWorldMatrix).xyz;\n"
        "\tgl_Position = vec4(out_pos.xyz, 1.0);\n"
        "\tout_normal = normalize( ( vec4(in_normal.xyz, 0.0) * localToWorldMatrix)).xyz;\n"
        "\tout_tangent = vec4( normalize( ( vec4(in_tangent.xyz, 0.0) * localToWorldMatrix)).xyz, in_tangent.w);\n"
        "}\n";
    EXPECT_EQ(expected,
              GenerateTFVertexShaderText(
                  TFProgramKey{4, kTFChannelPosition | kTFChannelNormal | kTFChannelTangent, 32, TFMethod::kTexture},
                  true));
}

TEST(TFSkinningProgramText, DesktopLevelsAskForExplicitLocations)
{
    // Version 150 has no layout locations for vertex inputs in its core language, so the extension
    // line must come before the first of them. The precision qualifiers of the ES text are absent.
    const std::string expected = "#version 150\n"
                                 "\n"
                                 "#extension GL_ARB_explicit_attrib_location : enable\n"
                                 "const int max_bone_count = 40;\n"
                                 "const float max_bone_count_inv = 1.0 / float(max_bone_count); \n"
                                 "const float half_texel = 0.5 * max_bone_count_inv; \n"
                                 "layout(location=0) in vec3 in_vertex;\n"
                                 "layout(location=4) in int in_boneIndices;\n"
                                 "out vec3 out_pos;\n"
                                 "\n"
                                 "uniform vec4 bones[max_bone_count*3];\n"
                                 "#define GET_MATRIX(idx) mat4( bones[int(idx)*3 + 0], bones[int(idx)*3 + 1], "
                                 "bones[int(idx)*3 + 2], vec4(0.0, 0.0, 0.0, 1.0))\n"
                                 "\n"
                                 "void main(void)\n"
                                 "{\n"
                                 "\tvec4 inpos = vec4(in_vertex.xyz, 1.0);\n"
                                 " mat4 localToWorldMatrix = GET_MATRIX(in_boneIndices);\n"
                                 "\tout_pos = (inpos * localToWorldMatrix).xyz;\n"
                                 "\tgl_Position = vec4(out_pos.xyz, 1.0);\n"
                                 "}\n";
    // The key lists the influence count, channels, capacity and method in that order. The false
    // flag selects the desktop text, and the capacity of 40 shows up as max_bone_count.
    EXPECT_EQ(expected, GenerateTFVertexShaderText(TFProgramKey{1, kTFChannelPosition, 40, TFMethod::kUniform}, false));
}
} // namespace
} // namespace gles_test
