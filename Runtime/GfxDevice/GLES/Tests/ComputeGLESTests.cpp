// Compute on the OpenGL ES device created at level 3 on llvmpipe: kernels filling storage
// buffers read back through the device, append counters moved through the shared counter
// buffer and copied out, indirect draws of arguments a kernel wrote, the refusals of sizes a
// buffer cannot hold, and a device without compute shaders answering empty.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/TestSupport/GLESTestContext.h"
#include "Runtime/GfxDevice/GLES/Tests/GLESTestHelpers.h"
#include "Runtime/Graphics/ComputeProgramResources.h"
#include "Runtime/Graphics/ComputeResources.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/GraphicsCaps.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/TextureIdMap.h"
#include "Runtime/Shaders/FastPropertyName.h"

namespace gles_test
{
namespace
{
// Each test sends a kernel's GLSL text through the device, dispatches it and compares what comes
// back in plain vectors, so device, driver and readback are exercised together. The fixture builds
// a current context, registers the platform callbacks and then creates the device, in that order,
// since creating the device relies on both. Tests work through its helpers: Program and Buffer
// create objects and record them, Run binds an output and dispatches, and Read copies a buffer
// out. The graphics caps, the platform callbacks and the display framebuffer are process-wide
// state, so they are reset after the test.
constexpr int32_t kComputeSize = 16;
// The callback below is given no fixture pointer, so the running test's display is kept at file
// level. SetUp fills it before the device is created, and TearDown puts a default one back so that
// no framebuffer of a destroyed context stays here.
DisplayFramebufferGLES s_ComputeDisplay;

// The copy is made even when the answer is false, which is the case while the stored framebuffer
// name is 0.
bool ComputeDisplayFramebuffer(DisplayFramebufferGLES& out)
{
    out = s_ComputeDisplay;
    return s_ComputeDisplay.framebuffer != 0;
}

// Each invocation writes 3i + 1 at its own index.
const char* const kFill = "#version 310 es\n"
                          "layout(local_size_x = 4) in;\n"
                          "layout(std430, binding = 0) buffer Out { uint values[]; };\n"
                          "void main() { uint i = gl_GlobalInvocationID.x; values[i] = i * 3u + 1u; }\n";
// Each invocation appends its index through the counter at binding 0, offset 0.
const char* const kAppend = "#version 310 es\n"
                            "layout(local_size_x = 4) in;\n"
                            "layout(binding = 0, offset = 0) uniform atomic_uint appended;\n"
                            "layout(std430, binding = 0) buffer Out { uint values[]; };\n"
                            "void main() { uint slot = atomicCounterIncrement(appended); values[slot] = gl_GlobalInvocationID.x; }\n";
// The arguments of one draw of three vertices.
const char* const kArguments = "#version 310 es\n"
                               "layout(local_size_x = 1) in;\n"
                               "layout(std430, binding = 0) buffer Args { uint args[4]; };\n"
                               "void main() { args[0] = 3u; args[1] = 1u; args[2] = 0u; args[3] = 0u; }\n";

// GoogleTest calls TearDown even when SetUp skipped or stopped at a failed assertion, so the
// members start empty and TearDown has to cope with a device or context that was never made.
struct GLESCompute : ::testing::Test
{
    void SetUp() override
    {
        // The claim comes before any global state is touched. GTEST_SKIP returns from SetUp, so a
        // refused process creates no context and no device, and the test body does not run.
        if (!ClaimProcessForGLSetup("llvmpipe-device-level3"))
            GTEST_SKIP() << "runs in a process of its own (through CTest)";
        // The caps are process-wide and some tests switch hasComputeShaders off, so they are
        // cleared before the device is created as well as after the test.
        ResetGraphicsCaps();
        context = std::make_unique<GLESTestContext>(eagl::kRenderingAPIOpenGLES3);
        ASSERT_TRUE(context->IsCurrent()) << eagl::UnavailableReason();
        s_ComputeDisplay = context->MakeDisplay(kComputeSize, kComputeSize);
        PlatformGLES platform;
        platform.getDisplayFramebuffer = &ComputeDisplayFramebuffer;
        SetPlatformGLES(platform);
        GfxDevicePlatform devicePlatform;
        // The shell's ES 3.1 API: the device starts at level 3.
        devicePlatform.selectedRenderingAPI = [] { return 4; };
        SetGfxDevicePlatform(devicePlatform);
        TextureIdMap::Initialize();
        // Reflection names resources by property name.
        if (!IsPropertyNameTableInitialized())
            InitPropertyNameTable();
        {
            // The capture ends with this block, so it covers what device creation prints and
            // leaves the output of the test itself alone.
            ConsoleCapture quiet;
            device.reset(CreateGfxDeviceGLES(kGfxRendererOpenGLES3x));
        }
        ASSERT_NE(nullptr, device);
        // The tests below count on level 3 and on compute shaders. Asserting both here ends the
        // test in SetUp if the requested API did not lead to them, instead of letting every kernel
        // fail later.
        ASSERT_EQ(3, device->GetDeviceLevel());
        ASSERT_TRUE(GetGraphicsCaps().hasComputeShaders);
        // This is a borrowed pointer into the device, valid until device.reset() in TearDown.
        gl = &device->GetFunctions();
        // The whole test body runs inside this one frame; TearDown ends it after destroying the
        // recorded objects.
        device->BeginFrame();
        device->SetViewport(RectInt{0, 0, kComputeSize, kComputeSize});
    }
    // The order runs from dependents to what they depend on: programs and buffers go while the
    // device lives, and the device goes while its GL context still exists. Resetting the context
    // first would leave the device nothing to make its GL calls on.
    void TearDown() override
    {
        if (device != nullptr)
        {
            // The list can hold null handles, because Program records what it got even when the
            // build failed. DestroyComputeProgram is therefore called with null in some tests.
            for (ComputeProgramHandle& program : programs)
                device->DestroyComputeProgram(program);
            for (ComputeBufferID id : computeBuffers)
                device->DestroyComputeBuffer(id);
            device->EndFrame();
        }
        device.reset();
        s_ComputeDisplay = DisplayFramebufferGLES();
        if (TextureIdMap::IsInitialized())
            TextureIdMap::Uninitialize();
        SetPlatformGLES(PlatformGLES());
        SetGfxDevicePlatform(GfxDevicePlatform());
        context.reset();
        ResetGraphicsCaps();
    }

    // The text is passed with its length, and the terminating NUL is not counted in it. A source
    // that fails to build gives a null handle, which is returned like any other, so callers that
    // need a kernel assert on it first.
    ComputeProgramHandle Program(const char* source)
    {
        ComputeProgramHandle program =
            device->CreateComputeProgram(reinterpret_cast<const uint8_t*>(source), std::strlen(source));
        programs.push_back(program);
        return program;
    }
    // The id is allotted before the buffer is made, so a refused creation still returns an id.
    // Callers find out through FindComputeBuffer, which then answers null. The storage asked for
    // is count times stride: 16 and 4 make 64 bytes.
    ComputeBufferID Buffer(size_t count, size_t stride, uint32_t flags)
    {
        const ComputeBufferID id = device->CreateComputeBufferID();
        device->CreateComputeBuffer(id, count, stride, flags);
        computeBuffers.push_back(id);
        return id;
    }
    // Binds the buffer as the kernel's output at storage binding 0 and dispatches.
    void Run(ComputeProgramHandle program, ComputeBufferID output, int32_t groups, uint64_t counter = kNoComputeCounter)
    {
        // The resources hold a pointer to this local, so the update and the dispatch both happen
        // before it goes out of scope. Groups are counted along x alone, and the number of
        // invocations is groups times the kernel's local_size_x: 4 groups of kFill are 16
        // invocations.
        const ComputeRandomWriteResource target{output, TextureID(), 0, counter};
        ComputeResources resources{};
        resources.randomWriteCount = 1;
        resources.randomWrites = &target;
        device->UpdateComputeResources(resources);
        device->DispatchComputeProgram(program, groups, 1, 1);
    }
    template <class T = uint32_t>
    std::vector<T> Read(ComputeBufferID id, size_t count)
    {
        // Elements start as 222 (0xDE) rather than zero, so a read that was refused or wrote too
        // little shows up and cannot pass for a buffer of zeros.
        std::vector<T> values(count, T(0xDE));
        device->GetComputeBufferData(id, values.data(), count * sizeof(T));
        return values;
    }

    // The context is declared before the device because members are destroyed in reverse order.
    // Even without the explicit resets in TearDown the device would go first.
    std::unique_ptr<GLESTestContext> context;
    std::unique_ptr<GfxDeviceGLES, GfxDeviceGLESDeleter> device;
    FunctionTableGLES* gl = nullptr;
    std::vector<ComputeProgramHandle> programs;
    std::vector<ComputeBufferID> computeBuffers;
};

TEST_F(GLESCompute, AKernelFillsAStorageBufferReadBackThroughTheDevice)
{
    ComputeProgramHandle program = Program(kFill);
    ASSERT_NE(0u, program);
    const ComputeBufferID output = Buffer(16, 4, 0);
    // New buffers read as zeros.
    EXPECT_EQ(std::vector<uint32_t>(16, 0), Read(output, 16));
    // Four groups of four invocations cover indices 0 to 15, exactly the 16 elements allocated.
    // The last one written is 15 * 3 + 1 = 46.
    Run(program, output, 4);
    std::vector<uint32_t> expected;
    for (uint32_t i = 0; i < 16; ++i)
        expected.push_back(i * 3 + 1);
    EXPECT_EQ(expected, Read(output, 16));
    EXPECT_EQ(0u, gl->glGetError());

    // Data set from here is read back as set, over the kernel's.
    const std::vector<uint32_t> set = {9, 8, 7, 6};
    // Only 16 of the 64 bytes are replaced. Elements 0 to 3 become 9, 8, 7, 6, while element 4
    // must still hold the kernel's 4 * 3 + 1 = 13, which shows that a partial write leaves the
    // rest alone.
    device->SetComputeBufferData(output, set.data(), set.size() * sizeof(uint32_t));
    std::vector<uint32_t> read = Read(output, 16);
    EXPECT_EQ(set, std::vector<uint32_t>(read.begin(), read.begin() + 4));
    EXPECT_EQ(expected[4], read[4]);
}

TEST_F(GLESCompute, SizesOutsideABufferAreRefused)
{
    // The buffer holds 4 * 4 = 16 bytes, and the two transfers below ask for 32. Each is refused
    // as a whole rather than cut to fit: the fives stay in the caller's vector and the buffer
    // keeps its zeros.
    const ComputeBufferID output = Buffer(4, 4, 0);
    LogCapture log;
    std::vector<uint32_t> big(8, 5);
    device->SetComputeBufferData(output, big.data(), big.size() * sizeof(uint32_t));
    device->GetComputeBufferData(output, big.data(), big.size() * sizeof(uint32_t));
    EXPECT_EQ(std::vector<uint32_t>(8, 5), big) << "nothing read into the caller's memory";
    EXPECT_EQ(std::vector<uint32_t>(4, 0), Read(output, 4)) << "nothing written";
    // Counts times strides past 32 bits, or past the storage-buffer limit, make no buffer.
    const ComputeBufferID huge = Buffer(size_t(1) << 31, 16, 0);
    // The first request is 2^31 * 16 = 2^35 bytes, more than 32 bits hold. This one is beyond
    // size_t itself, so a plain multiplication would wrap before any comparison with a limit.
    const ComputeBufferID overflow = Buffer(SIZE_MAX / 2, 4, 0);
    EXPECT_EQ(nullptr, device->FindComputeBuffer(huge));
    EXPECT_EQ(nullptr, device->FindComputeBuffer(overflow));
    // One message comes from each refusal so far: the oversized write, the oversized read and the
    // two buffers. The count is taken before the id is reused below, so whatever that call logs
    // does not enter it.
    EXPECT_EQ(4u, LogCapture::Messages().size());
    // An id in use keeps its buffer.
    const ComputeBufferGLES* first = device->FindComputeBuffer(output);
    // Creating again under a live id is not a resize. The same object is found afterwards, still
    // with 4 elements and not 64.
    device->CreateComputeBuffer(output, 64, 4, 0);
    EXPECT_EQ(first, device->FindComputeBuffer(output));
    EXPECT_EQ(4u, first->count);
}

TEST_F(GLESCompute, AppendCountersShareASlotAndAreCopiedOut)
{
    ComputeProgramHandle program = Program(kAppend);
    ASSERT_NE(0u, program);
    const ComputeBufferID first = Buffer(16, 4, 2);
    const ComputeBufferID second = Buffer(16, 4, 2);
    const ComputeBufferID counts = Buffer(4, 4, 0);
    const uint64_t counter = MakeComputeCounter(0, 0);
    // Two groups of four append 8 values here, and the single group below appends 4. The differing
    // totals tell the two counters apart once they are copied out.
    Run(program, first, 2, counter);
    // The second buffer takes the same slot: the first's counter goes home first.
    Run(program, second, 1, counter);
    // A buffer whose counter is not in the shared counter buffer has slot -1. The second dispatch
    // pushed the first buffer out of slot 0, so its count must have been saved with the buffer for
    // the copy below to find 8.
    EXPECT_EQ(-1, device->FindComputeBuffer(first)->counterSlot);
    EXPECT_EQ(0, device->FindComputeBuffer(second)->counterSlot);
    // The last argument is a byte offset into the destination, so 0 and 4 fill elements 0 and 1.
    // Both calls must give the right total although only the second buffer's counter still sits in
    // the slot.
    device->CopyComputeBufferCount(first, counts, 0);
    device->CopyComputeBufferCount(second, counts, 4);
    const std::vector<uint32_t> copied = Read(counts, 4);
    EXPECT_EQ(8u, copied[0]);
    EXPECT_EQ(4u, copied[1]);
    // Every invocation appended once.
    std::vector<uint32_t> appended = Read(first, 8);
    // Invocations take slots in no fixed order, so the values are sorted before comparing. The
    // sorted run 0 to 7 shows that no index was lost and no slot was written twice.
    std::sort(appended.begin(), appended.end());
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6, 7}), appended);
    // A destination offset past the destination copies nothing.
    device->CopyComputeBufferCount(first, counts, 16);
    EXPECT_EQ(copied, Read(counts, 4));
}

TEST_F(GLESCompute, AnIndirectDrawTakesTheArgumentsAKernelWrote)
{
    ComputeProgramHandle kernel = Program(kArguments);
    ASSERT_NE(0u, kernel);
    // Four elements of 4 bytes hold exactly one set of draw arguments: 3 vertices, 1 instance,
    // first vertex 0 and a last word that OpenGL ES requires to be zero.
    const ComputeBufferID arguments = Buffer(4, 4, ComputeBufferGLES::kIndirectArgumentsFlag);
    Run(kernel, arguments, 1);

    // A triangle over the whole target from its vertex ids, in red.
    const char* const vertex = "#version 310 es\n"
                               "void main() { vec2 p = vec2(float((gl_VertexID & 1) * 4 - 1), "
                               "float((gl_VertexID & 2) * 2 - 1)); gl_Position = vec4(p, 0.0, 1.0); }\n";
    const char* const fragment = "#version 310 es\nprecision mediump float;\nout vec4 c;\n"
                                 "void main() { c = vec4(1.0, 0.0, 0.0, 1.0); }\n";
    // The stage index 0 goes with the vertex source and 4 with the fragment source, the same
    // positions the two shaders take among the five arguments of CreateProgram.
    uint32_t vs = gl->CreateShader(0, vertex);
    uint32_t fs = gl->CreateShader(4, fragment);
    ASSERT_TRUE(gl->CheckShader(vs));
    ASSERT_TRUE(gl->CheckShader(fs));
    uint32_t drawProgram = gl->CreateProgram(vs, 0, 0, 0, fs);
    gl->LinkProgram(drawProgram);
    ASSERT_TRUE(gl->CheckProgram(drawProgram));
    // A linked program keeps its executable, so the shader objects are no longer needed for
    // drawing. The program itself is not in the fixture's lists and is deleted at the end of the
    // test.
    gl->DeleteShader(vs);
    gl->DeleteShader(fs);
    GfxRasterState noCulling;
    device->SetRasterState(device->CreateRasterState(noCulling));
    device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    device->BindProgram(drawProgram, false, 0);
    // No vertex buffer is involved. Ids 0, 1 and 2 give the corners (-1, -1), (3, -1) and (-1, 3),
    // a triangle that encloses the whole clip square, so the centre pixel is covered.
    device->DrawProceduralIndirect(kPrimitiveTriangles, arguments, 0);
    EXPECT_EQ(0u, gl->glGetError());

    std::vector<uint8_t> pixels(static_cast<size_t>(kComputeSize * kComputeSize * 4), 0);
    // The image describes the vector's memory, with rows of 16 * 4 = 64 bytes, so a readback lands
    // in pixels. The vector must not be resized while the image is used.
    ImageReference image(kComputeSize, kComputeSize, kComputeSize * 4, kTexFormatRGBA32, pixels.data());
    ASSERT_TRUE(device->ReadbackImage(image, 0, 0, kComputeSize, kComputeSize, 0, 0));
    // For a 16 by 16 target this is (8 * 16 + 8) * 4 = 544, the red byte of the centre pixel; the
    // byte after it is green.
    const size_t centre = static_cast<size_t>((kComputeSize / 2 * kComputeSize + kComputeSize / 2) * 4);
    EXPECT_EQ(255, pixels[centre]);
    EXPECT_EQ(0, pixels[centre + 1]);
    // Arguments past the buffer's end draw nothing.
    device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    // One set of arguments is 16 bytes, so starting at offset 4 it would end at 20, past the 16
    // bytes of the buffer.
    device->DrawProceduralIndirect(kPrimitiveTriangles, arguments, 4);
    // The centre still holds 255 from the first readback. Finding 0 there shows both that this
    // readback wrote the vector and that the clear was not drawn over.
    ASSERT_TRUE(device->ReadbackImage(image, 0, 0, kComputeSize, kComputeSize, 0, 0));
    EXPECT_EQ(0, pixels[centre]);
    gl->DeleteProgram(drawProgram);
}

// Each invocation writes the constant buffer's value plus its index.
const char* const kFromConstants = "#version 310 es\n"
                                   "layout(local_size_x = 4) in;\n"
                                   "layout(std140, binding = 1) uniform Constants { uint base; };\n"
                                   "layout(std430, binding = 0) buffer Out { uint values[]; };\n"
                                   "void main() { uint i = gl_GlobalInvocationID.x; values[i] = base + i; }\n";

TEST_F(GLESCompute, ConstantBuffersAreReplacedWhileADispatchMayStillReadThem)
{
    ComputeProgramHandle program = Program(kFromConstants);
    ASSERT_NE(0u, program);
    const uint32_t sizes[1] = {16};
    ComputeBufferID constants[1] = {};
    device->CreateComputeConstantBuffers(1, sizes, constants);
    ASSERT_NE(0, constants[0]);
    const ComputeBufferID first = Buffer(4, 4, 0);
    const ComputeBufferID second = Buffer(4, 4, 0);
    const uint32_t offsets[1] = {0};
    const int32_t bindings[1] = {1};
    uint32_t values[4] = {100, 0, 0, 0};
    // Binding 1 matches the kernel's uniform block. The call is given 16 bytes from offset 0 of
    // values, of which the kernel reads the first word as its base, 100.
    device->UpdateComputeConstantBuffers(1, constants, 1, reinterpret_cast<const uint8_t*>(values), sizes, offsets,
                                         bindings);
    // The pointer is kept for comparison alone and is never followed, since the object may be gone
    // or reused by another owner after the next update.
    const DataBufferGLES* before = device->FindComputeConstantBuffer(constants[0]);
    Run(program, first, 1);
    values[0] = 200;
    device->UpdateComputeConstantBuffers(1, constants, 1, reinterpret_cast<const uint8_t*>(values), sizes, offsets,
                                         bindings);
    EXPECT_NE(before, device->FindComputeConstantBuffer(constants[0])) << "the dispatch may still read the first";
    Run(program, second, 1);
    // Both buffers are read after both dispatches, so nothing forces the first dispatch to finish
    // before the constants change. Results from 100 upwards in the first buffer show that the
    // later value 200 did not reach it.
    EXPECT_EQ((std::vector<uint32_t>{100, 101, 102, 103}), Read(first, 4));
    EXPECT_EQ((std::vector<uint32_t>{200, 201, 202, 203}), Read(second, 4));
    device->DestroyComputeConstantBuffers(1, constants);
    EXPECT_EQ(nullptr, device->FindComputeConstantBuffer(constants[0]));

    // Without compute shaders there are no constant buffers.
    GetGraphicsCaps().hasComputeShaders = 0;
    // The id starts as 99, so the 0 expected below has to be written by the call and cannot be
    // left over from initialisation.
    ComputeBufferID none[1] = {99};
    device->CreateComputeConstantBuffers(1, sizes, none);
    EXPECT_EQ(0, none[0]);
}

TEST_F(GLESCompute, ProgramsThatDoNotBuildAreNullAndNeverDispatched)
{
    ConsoleCapture console;
    LogCapture log;
    EXPECT_EQ(0u, Program("#version 310 es\nlayout(local_size_x = 1) in;\nvoid main() { undefined(); }\n"));
    // Compiles, but a kernel without a work-group size does not link.
    EXPECT_EQ(0u, Program("#version 310 es\nvoid main() {}\n"));
    bool linkError = false;
    // The compile failure above logs too, so the whole list is searched for the link message
    // instead of relying on its position.
    for (const std::string& message : LogCapture::Messages())
        linkError = linkError || message == "ERROR: Unable to link compute shader!";
    EXPECT_TRUE(linkError);
    EXPECT_EQ(0u, device->CreateComputeProgram(nullptr, 4));
    // A null program is what a failed build returns, so dispatching one must be skipped without
    // raising a GL error.
    device->DispatchComputeProgram(0, 1, 1, 1);
    EXPECT_EQ(0u, gl->glGetError());
}

// Names are compared by their property index, not as text. The result points into the given vector
// and is good only until that vector changes; a name that is not there gives null.
const ComputeValueParameter* FindValue(const std::vector<ComputeValueParameter>& values, const char* name)
{
    const int32_t nameID = GetPropertyNameID(name).index;
    for (const ComputeValueParameter& value : values)
    {
        if (value.nameID == nameID)
            return &value;
    }
    return nullptr;
}

// This is the same search over bindings, with the same limit on how long the pointer stays valid.
const ComputeResourceBinding* FindBinding(const std::vector<ComputeResourceBinding>& entries, const char* name)
{
    const int32_t nameID = GetPropertyNameID(name).index;
    for (const ComputeResourceBinding& entry : entries)
    {
        if (entry.nameID == nameID)
            return &entry;
    }
    return nullptr;
}

// A kernel that reads one of each kind of resource, so that none is optimised away.
const char* const kEveryResource =
    "#version 310 es\n"
    "layout(local_size_x = 1) in;\n"
    "layout(std140, binding = 0) uniform Params { vec4 scale; float bias; };\n"
    "uniform float gain;\n"
    "uniform mediump sampler2D albedo;\n"
    "layout(rgba8, binding = 3) writeonly uniform mediump image2D target;\n"
    "layout(binding = 0, offset = 4) uniform atomic_uint Out_counter;\n"
    "layout(std430, binding = 2) buffer Out { vec4 values[]; };\n"
    "void main() {\n"
    "  uint slot = atomicCounterIncrement(Out_counter);\n"
    "  vec4 v = scale * gain + bias + textureLod(albedo, vec2(0.5), 0.0);\n"
    "  values[slot] = v;\n"
    "  imageStore(target, ivec2(0), v);\n"
    "}\n";

TEST_F(GLESCompute, ReflectionFillsTheRecordAndUpdatesItInPlace)
{
    ComputeProgramHandle program = Program(kEveryResource);
    ASSERT_NE(0u, program);
    ComputeProgramResources resources;
    std::vector<ComputeConstantBufferLayout> layouts;
    std::vector<ComputeValueParameter> values;
    // The last argument 0 asks for a first fill of the empty record; the second query below passes
    // kComputeResourcesUpdate over the same containers.
    device->QueryComputeProgramResources(program, resources, layouts, values, 0);

    ASSERT_EQ(1u, resources.constantBuffers.size());
    EXPECT_EQ(GetPropertyNameID("Params").index, resources.constantBuffers[0].nameID);
    EXPECT_EQ(-1, resources.constantBuffers[0].unused);
    EXPECT_EQ(0, resources.constantBuffers[0].bindPoint);
    ASSERT_EQ(1u, layouts.size());
    // In std140 the vec4 takes bytes 0 to 15 and the float bytes 16 to 19, and the block is
    // rounded up to a multiple of 16, giving 32. For block members, location is this byte offset,
    // hence 0 and 16.
    EXPECT_EQ(32, layouts[0].size);
    const ComputeValueParameter* scale = FindValue(layouts[0].members, "scale");
    const ComputeValueParameter* bias = FindValue(layouts[0].members, "bias");
    ASSERT_NE(nullptr, scale);
    ASSERT_NE(nullptr, bias);
    EXPECT_EQ(0, scale->location);
    EXPECT_EQ(4, scale->columns);
    EXPECT_EQ(16, bias->location);

    // Block members are not global values; the plain uniform is.
    EXPECT_EQ(nullptr, FindValue(values, "scale"));
    const ComputeValueParameter* gain = FindValue(values, "gain");
    ASSERT_NE(nullptr, gain);
    EXPECT_EQ((std::vector<int32_t>{0, 1, 1, 1}),
              (std::vector<int32_t>{gain->dataType, gain->rows, gain->columns, gain->arraySize}));
    // For a plain uniform, location is the GL uniform location instead. The cast relies on the
    // handle pointing at an object that begins with the GL program name, so moving that field
    // would break this check.
    EXPECT_EQ(gl->glGetUniformLocation(*reinterpret_cast<uint32_t*>(program), "gain"), gain->location);

    ASSERT_EQ(1u, resources.textures.size());
    EXPECT_EQ(GetPropertyNameID("albedo").index, resources.textures[0].nameID);
    EXPECT_EQ(0, resources.textures[0].bindPoint);
    ASSERT_EQ(1u, resources.samplers.size());
    EXPECT_EQ(4, resources.samplers[0].mode);
    EXPECT_EQ(0, resources.samplers[0].unit);
    const ComputeResourceBinding* target = FindBinding(resources.images, "target");
    ASSERT_NE(nullptr, target);
    EXPECT_EQ(3, target->bindPoint);
    // The counter named after the block rides with it.
    ASSERT_EQ(1u, resources.buffers.size());
    const ComputeResourceBinding& out = resources.buffers[0];
    EXPECT_EQ(GetPropertyNameID("Out").index, out.nameID);
    // The values follow the kernel's layouts: the block sits at binding 2 and its counter at
    // binding 0, offset 4. The two are matched by name, Out with Out_counter, so they form one
    // entry in the list.
    EXPECT_EQ((std::vector<int32_t>{-1, 2, 0, 4}),
              (std::vector<int32_t>{out.unused, out.bindPoint, out.counterBinding, out.counterOffset}));

    // Updating: what the program reflects gets its binding back, a texture it does not
    // read leaves with its sampler, a layout that has members keeps them, and the
    // constant-buffer list is rebuilt.
    resources.buffers[0].bindPoint = 7;
    resources.images[0].bindPoint = 5;
    // The low 16 bits carry the texture unit and the bits above are kept. An update that finds
    // unit 0 turns 0x20009 into 0x20000.
    resources.textures[0].bindPoint = 0x20009;
    // The kernel has no texture of this name. Its entry and the sampler added next must disappear
    // together, leaving one of each.
    resources.textures.push_back(ComputeResourceBinding{GetPropertyNameID("gone").index, -1, 1});
    resources.samplers.push_back(ComputeSamplerSetting{4, 1});
    // The member list is cut from two to one, so finding one afterwards shows that the update did
    // not fill it again. The values are cleared instead, and gain has to come back.
    layouts[0].members.resize(1);
    values.clear();
    device->QueryComputeProgramResources(program, resources, layouts, values, kComputeResourcesUpdate);
    EXPECT_EQ(2, resources.buffers[0].bindPoint);
    EXPECT_EQ(4, resources.buffers[0].counterOffset);
    EXPECT_EQ(3, resources.images[0].bindPoint);
    ASSERT_EQ(1u, resources.textures.size());
    ASSERT_EQ(1u, resources.samplers.size());
    EXPECT_EQ(0x20000, resources.textures[0].bindPoint) << "only the unit's low 16 bits change";
    EXPECT_EQ(1u, resources.constantBuffers.size());
    EXPECT_EQ(1u, layouts[0].members.size());
    EXPECT_NE(nullptr, FindValue(values, "gain"));
    EXPECT_EQ(0u, gl->glGetError());
}

// A kernel that copies its uniforms into a storage buffer of floats.
const char* const kUniformCopy = "#version 310 es\n"
                                 "layout(local_size_x = 1) in;\n"
                                 "uniform vec4 tint;\n"
                                 "uniform ivec2 cell;\n"
                                 "uniform uvec3 mask;\n"
                                 "uniform mat3 basis;\n"
                                 "uniform mat2x3 skew;\n"
                                 "layout(std430, binding = 0) buffer Out { float values[]; };\n"
                                 "void main() {\n"
                                 "  for (int i = 0; i < 4; ++i) values[i] = tint[i];\n"
                                 "  values[4] = float(cell.x); values[5] = float(cell.y);\n"
                                 "  for (int i = 0; i < 3; ++i) values[6 + i] = float(mask[i]);\n"
                                 "  for (int c = 0; c < 3; ++c) for (int r = 0; r < 3; ++r) values[9 + c * 3 + r] = basis[c][r];\n"
                                 "  for (int c = 0; c < 2; ++c) for (int r = 0; r < 3; ++r) values[18 + c * 3 + r] = skew[c][r];\n"
                                 "}\n";
// The kernel writes 4 floats of tint, 2 of cell, 3 of mask, 9 of basis and 6 of skew, which is 24.
// The start indices 0, 4, 6, 9 and 18 in its text depend on the same sizes.
constexpr size_t kUniformCopyCount = 24;

TEST_F(GLESCompute, UniformsAreSetByTheirShapeAndSizesOutsideItAreReported)
{
    ComputeProgramHandle program = Program(kUniformCopy);
    ASSERT_NE(0u, program);
    ComputeProgramResources resources;
    std::vector<ComputeConstantBufferLayout> layouts;
    std::vector<ComputeValueParameter> values;
    device->QueryComputeProgramResources(program, resources, layouts, values, 0);
    const ComputeBufferID output = Buffer(kUniformCopyCount, 4, 0);
    // Uniform values can be seen only through what the kernel writes, so each check dispatches
    // again and reads the buffer afresh.
    auto run = [&] {
        Run(program, output, 1);
        return Read<float>(output, kUniformCopyCount);
    };
    // A name that was not reflected gives a default parameter, so a lookup that fails shows up in
    // the comparisons instead of following a null pointer.
    auto parameter = [&](const char* name) {
        const ComputeValueParameter* found = FindValue(values, name);
        return found != nullptr ? *found : ComputeValueParameter{};
    };

    // Exactly enough data sets every shape with its own setter.
    const float tint[4] = {1, 2, 3, 4};
    const int32_t cell[2] = {-5, 6};
    const uint32_t mask[3] = {7, 8, 9};
    const float basis[9] = {10, 11, 12, 13, 14, 15, 16, 17, 18};
    const float skew[6] = {19, 20, 21, 22, 23, 24};
    // Non-square matrices are no reflected value: the engine names its shape itself.
    const ComputeValueParameter skewShape{GetPropertyNameID("skew").index, 0,
                                          gl->glGetUniformLocation(*reinterpret_cast<uint32_t*>(program), "skew"), 1,
                                          2, 3};
    LogCapture log;
    device->SetComputeUniform(program, parameter("tint"), tint, sizeof(tint));
    device->SetComputeUniform(program, parameter("cell"), cell, sizeof(cell));
    device->SetComputeUniform(program, parameter("mask"), mask, sizeof(mask));
    device->SetComputeUniform(program, parameter("basis"), basis, sizeof(basis));
    device->SetComputeUniform(program, skewShape, skew, sizeof(skew));
    EXPECT_EQ(std::vector<std::string>{}, LogCapture::Messages());
    // The inputs run from 1 to 24 with only the 5 negated, so each output index has its own value.
    // A swapped element, a transposed matrix or a signed value sent as unsigned would show at its
    // place.
    std::vector<float> expected;
    for (int i = 1; i <= 4; ++i)
        expected.push_back(static_cast<float>(i));
    expected.insert(expected.end(), {-5.0f, 6.0f});
    for (int i = 7; i <= 24; ++i)
        expected.push_back(static_cast<float>(i));
    EXPECT_EQ(expected, run());
    EXPECT_EQ(0u, gl->glGetError());

    // A float4 with 20 bytes: the excess is dropped with a warning, four floats are set.
    const float longer[5] = {31, 32, 33, 34, 35};
    device->SetComputeUniform(program, parameter("tint"), longer, sizeof(longer));
    // With 12 bytes: an error, and the uniform keeps its values.
    const float shorter[3] = {41, 42, 43};
    device->SetComputeUniform(program, parameter("tint"), shorter, sizeof(shorter));
    // This is 32 bytes, 8 floats where the matrix takes 9. Too little data is refused outright,
    // and basis keeps what was set before.
    device->SetComputeUniform(program, parameter("basis"), basis, sizeof(basis) - 4);
    EXPECT_EQ((std::vector<std::string>{
                  "ComputeShader: Trying to set uniform with 5 elements whereas only 4 were expected. The excess data "
                  "is being discarded.",
                  "ComputeShader: Trying to set uniform with 3 elements whereas 4 were expected. Could not set uniform.",
                  "ComputeShader: Trying to set uniform with 8 elements whereas 9 were expected. Could not set uniform."}),
              LogCapture::Messages());
    // Messages gives the texts alone; the capture object also has their types, which are needed to
    // tell the warning for excess data from the error for missing data.
    const std::vector<LogCapture::Message> kinds = log.messages();
    ASSERT_EQ(3u, kinds.size());
    EXPECT_EQ(kLogTypeWarning, kinds[0].type);
    EXPECT_EQ(kLogTypeError, kinds[1].type);
    const std::vector<float> after = run();
    EXPECT_EQ((std::vector<float>{31, 32, 33, 34}), std::vector<float>(after.begin(), after.begin() + 4));
    // Everything after tint must equal the first run. In particular the dropped fifth float, 35,
    // did not spill into cell, and the refused basis call changed nothing.
    EXPECT_EQ(std::vector<float>(expected.begin() + 4, expected.end()), std::vector<float>(after.begin() + 4, after.end()));

    // A float column of several rows has no setter: nothing is set, nothing fails.
    ComputeValueParameter column = parameter("tint");
    column.rows = 4;
    column.columns = 1;
    device->SetComputeUniform(program, column, shorter, 16);
    const std::vector<float> unchanged = run();
    EXPECT_EQ((std::vector<float>{31, 32, 33, 34}), std::vector<float>(unchanged.begin(), unchanged.begin() + 4));
    EXPECT_EQ(0u, gl->glGetError());
}

// With compute shaders switched off (as on a level-2 device) every operation answers empty.
TEST_F(GLESCompute, WithoutComputeShadersEveryOperationAnswersEmpty)
{
    // The device was created with compute on. Clearing the flag now is enough because the
    // operations consult the caps when they are called.
    GetGraphicsCaps().hasComputeShaders = 0;
    EXPECT_EQ(0u, Program(kFill));
    const ComputeBufferID id = Buffer(4, 4, 2);
    EXPECT_EQ(nullptr, device->FindComputeBuffer(id));
    const std::vector<uint32_t> values = {1, 2, 3, 4};
    device->SetComputeBufferData(id, values.data(), 16);
    std::vector<uint32_t> read(4, 7);
    device->GetComputeBufferData(id, read.data(), 16);
    // The vector keeps its sevens, so a read from a buffer that does not exist leaves the caller's
    // memory as it was and does not fill it with zeros.
    EXPECT_EQ(std::vector<uint32_t>(4, 7), read);
    device->SetRandomWriteTargetBuffer(0, id);
    EXPECT_FALSE(device->HasRandomWriteTargets());
    device->DrawProceduralIndirect(kPrimitiveTriangles, id, 0);
    device->DispatchComputeProgram(0, 1, 1, 1);
    EXPECT_EQ(0u, gl->glGetError());

    // A program built while compute was on reflects nothing and takes no values.
    GetGraphicsCaps().hasComputeShaders = 1;
    // The flag is back on just long enough to build a real program. With a handle that is not
    // null, the empty answers below can come only from the caps and not from a missing program.
    ComputeProgramHandle program = Program(kUniformCopy);
    ASSERT_NE(0u, program);
    GetGraphicsCaps().hasComputeShaders = 0;
    ComputeProgramResources resources;
    // This entry is a marker. Finding exactly one afterwards shows that the query neither cleared
    // the record nor added the kernel's own Out block to it.
    resources.buffers.push_back(ComputeResourceBinding{1, -1, 0});
    std::vector<ComputeConstantBufferLayout> layouts;
    std::vector<ComputeValueParameter> reflected;
    LogCapture log;
    device->QueryComputeProgramResources(program, resources, layouts, reflected, 0);
    EXPECT_EQ(1u, resources.buffers.size());
    EXPECT_TRUE(reflected.empty());
    // These 8 bytes are two floats for a parameter of four, which logs an error when compute is
    // on. The empty log shows that the caps are checked before the size is.
    const float tint[2] = {};
    device->SetComputeUniform(program, ComputeValueParameter{0, 0, 0, 1, 1, 4}, tint, sizeof(tint));
    EXPECT_EQ(std::vector<std::string>{}, LogCapture::Messages());
}
} // namespace
} // namespace gles_test
