/*
 * Turns a byte string into one complete life of a compute program on a GfxDeviceGLES whose driver
 * is a RecordingGL. MakeComputeProgramTextFuzzInput writes the bytes and ReadReflectionAnswers
 * reads them back through AnswerReader, so the two must keep the same field order.
 * RunComputeProgramTextFuzzInput sets up process-wide state (platform hooks, graphics caps,
 * texture id map), builds, reflects, sets, dispatches and destroys, then puts that state back. The
 * device must be gone before the hooks and the map are reset, which the inner scope ensures.
 */
#include "Runtime/GfxDevice/GLES/Tests/Fuzz/ComputeProgramTextFuzzTarget.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GLES/GLESHeaders.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/Tests/GLESTestHelpers.h"
#include "Runtime/Graphics/ComputeProgramResources.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/GraphicsCaps.h"
#include "Runtime/Graphics/TextureIdMap.h"
#include "Tests/Fuzz/FuzzEngineSetup.h"

// A uniform's type byte is an index into this table, so the order is part of the input format:
// byte 7 gives GL_SAMPLER_2D, and reordering the entries would change what existing inputs mean.
const uint32_t kComputeProgramTextFuzzTypes[] = {
    GL_FLOAT,        GL_FLOAT_VEC4,        GL_INT_VEC2,        GL_UNSIGNED_INT_VEC3,         GL_BOOL,
    GL_FLOAT_MAT3,   GL_FLOAT_MAT4,        GL_SAMPLER_2D,      GL_SAMPLER_3D,                GL_SAMPLER_CUBE,
    GL_IMAGE_2D,     GL_UNSIGNED_INT_IMAGE_2D_ARRAY,           GL_UNSIGNED_INT_ATOMIC_COUNTER, GL_FLOAT_MAT2x3,
};
const size_t kComputeProgramTextFuzzTypeCount = sizeof(kComputeProgramTextFuzzTypes) / sizeof(uint32_t);

namespace
{
// Appends four bytes, lowest first, whatever the host's byte order. The cast to unsigned keeps the
// shifts well defined for negative values: -1 becomes FF FF FF FF, and AnswerReader::Int turns it
// back into -1.
void PutInt(std::vector<uint8_t>& out, int32_t value)
{
    const uint32_t bits = static_cast<uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<uint8_t>(bits >> shift));
}

// The length has one byte, so a longer name is cut to fit: 300 characters are stored as length 255
// and the first 255 characters, and the next field still starts where the reader expects it.
void PutName(std::vector<uint8_t>& out, const std::string& name)
{
    const size_t length = std::min<size_t>(name.size(), 255);
    out.push_back(static_cast<uint8_t>(length));
    out.insert(out.end(), name.begin(), name.begin() + static_cast<std::ptrdiff_t>(length));
}

void PutBlocks(std::vector<uint8_t>& out, const std::vector<ComputeProgramTextFuzzBlock>& blocks)
{
    for (const ComputeProgramTextFuzzBlock& block : blocks)
    {
        PutName(out, block.name);
        PutInt(out, block.dataSize);
        PutInt(out, block.binding);
        PutInt(out, block.reportedLength);
    }
}

// Reads the answers; past the end every field is zero.
struct AnswerReader
{
    const uint8_t* data;
    size_t size;
    size_t offset = 0;

    // At the end the offset stays put and 0 comes back, so Int() can run out in mid-field: with
    // only the byte 05 left it gives 5.
    uint8_t Byte() { return offset < size ? data[offset++] : 0; }
    int32_t Int()
    {
        uint32_t bits = 0;
        for (int shift = 0; shift < 32; shift += 8)
            bits |= static_cast<uint32_t>(Byte()) << shift;
        return static_cast<int32_t>(bits);
    }
    // The claimed length is cut to the bytes that remain: a claim of 200 with 10 left takes those
    // 10 and leaves the offset exactly at size.
    std::string Name()
    {
        const size_t claimed = Byte();
        const size_t length = std::min(claimed, size - std::min(offset, size));
        std::string name(reinterpret_cast<const char*>(data + offset), length);
        offset += length;
        return name;
    }
    // The count comes from one byte, so at most 255 blocks are added, even when the input has run
    // out and the rest have empty names and zero fields.
    void Blocks(std::vector<RecordingGL::ReflectedBlock>& blocks, uint8_t count)
    {
        for (uint8_t i = 0; i < count; ++i)
        {
            RecordingGL::ReflectedBlock block;
            block.name = Name();
            block.dataSize = Int();
            block.binding = Int();
            block.reportedLength = Int();
            blocks.push_back(block);
        }
    }
};

// Fills the recording GL's reflection answers; answers where the text starts.
size_t ReadReflectionAnswers(RecordingGL& gl, const uint8_t* data, size_t size)
{
    AnswerReader reader{data, size};
    const uint8_t uniformCount = reader.Byte();
    const uint8_t uniformBlockCount = reader.Byte();
    const uint8_t storageCount = reader.Byte();
    const uint8_t counterCount = reader.Byte();
    // These are the driver's claims, read apart from the list lengths above, so a claim of 1000
    // uniforms with two described, or a negative claim, can reach the device.
    gl.programParameters[GL_ACTIVE_UNIFORMS] = reader.Int();
    gl.programParameters[GL_ACTIVE_UNIFORM_BLOCKS] = reader.Int();
    gl.interfaceCounts[GL_SHADER_STORAGE_BLOCK] = reader.Int();
    gl.interfaceCounts[GL_ATOMIC_COUNTER_BUFFER] = reader.Int();
    gl.programParameters[GL_ACTIVE_UNIFORM_MAX_LENGTH] = reader.Int();
    gl.unknownUniformLocation = reader.Int();
    for (uint8_t i = 0; i < uniformCount; ++i)
    {
        RecordingGL::ReflectedUniform uniform;
        uniform.name = reader.Name();
        uniform.arraySize = reader.Int();
        const uint8_t type = reader.Byte();
        // Bytes past the table go through as they are. With 14 entries, 13 is GL_FLOAT_MAT2x3 and
        // 14 is passed on as the number 14.
        uniform.type = type < kComputeProgramTextFuzzTypeCount ? kComputeProgramTextFuzzTypes[type] : type;
        uniform.location = reader.Int();
        uniform.blockIndex = reader.Int();
        uniform.offset = reader.Int();
        uniform.arrayStride = reader.Int();
        uniform.counterBuffer = reader.Int();
        uniform.value = reader.Int();
        uniform.reportedLength = reader.Int();
        gl.uniforms.push_back(uniform);
    }
    reader.Blocks(gl.uniformBlocks, uniformBlockCount);
    reader.Blocks(gl.storageBlocks, storageCount);
    reader.Blocks(gl.counterBuffers, counterCount);
    // Relative to the data passed in, so the caller adds it to its own start. It is capped at
    // size, so the length left for the text cannot wrap below zero.
    return std::min(reader.offset, size);
}

// Each reflected value set with one element too few, exactly enough and one too many.
void SetEveryValue(GfxDeviceGLES& device, ComputeProgramHandle program, const std::vector<ComputeValueParameter>& values)
{
    // One float more than the largest value accepted below: 64 elements and the extra one make 65,
    // so the oversized call still reads inside the array.
    static const float kData[4 * 4 * 4 + 1] = {};
    for (const ComputeValueParameter& value : values)
    {
        // The product is taken in 64 bits, since a reflected array size can be close to the int32
        // limit. Values over 64 elements are skipped; an array of four 4 x 4 matrices has exactly
        // 64 and is still set.
        const int64_t elements = static_cast<int64_t>(value.columns) * value.rows * value.arraySize;
        if (elements < 0 || elements >= static_cast<int64_t>(sizeof(kData) / sizeof(float)))
            continue;
        const size_t bytes = static_cast<size_t>(elements) * sizeof(float);
        // With zero elements there is no smaller size, and the unsigned subtraction would wrap.
        if (bytes >= sizeof(float))
            device.SetComputeUniform(program, value, kData, bytes - sizeof(float));
        device.SetComputeUniform(program, value, kData, bytes);
        device.SetComputeUniform(program, value, kData, bytes + sizeof(float));
    }
}

// The recording GL has no real context to switch to, so this hook only has to report success.
bool MakeCurrentForFuzzing(int32_t)
{
    return true;
}

bool DisplayForFuzzing(DisplayFramebufferGLES& out)
{
    out.framebuffer = 9;
    out.colorRenderbuffer = 1001;
    out.depthRenderbuffer = 1002;
    out.colorInternalFormat = GL_RGBA8;
    out.width = 16;
    out.height = 16;
    return true;
}
} // namespace

std::vector<uint8_t> MakeComputeProgramTextFuzzInput(uint8_t flags, const ComputeProgramTextFuzzReflection& reflection,
                                                     const std::string& source)
{
    // The reflection bit is added whatever flags holds, because the answers written next would
    // otherwise be read as source text.
    std::vector<uint8_t> out = {static_cast<uint8_t>(flags | kComputeProgramTextFuzzReflects)};
    out.push_back(static_cast<uint8_t>(std::min<size_t>(reflection.uniforms.size(), 255)));
    out.push_back(static_cast<uint8_t>(std::min<size_t>(reflection.uniformBlocks.size(), 255)));
    out.push_back(static_cast<uint8_t>(std::min<size_t>(reflection.storageBlocks.size(), 255)));
    out.push_back(static_cast<uint8_t>(std::min<size_t>(reflection.counterBuffers.size(), 255)));
    // A negative claim means the list's own size: -1 with three uniforms writes 3, while 10 with
    // three uniforms writes 10.
    auto claimed = [](int32_t claim, size_t own) { return claim >= 0 ? claim : static_cast<int32_t>(own); };
    PutInt(out, claimed(reflection.claimedUniforms, reflection.uniforms.size()));
    PutInt(out, claimed(reflection.claimedUniformBlocks, reflection.uniformBlocks.size()));
    PutInt(out, claimed(reflection.claimedStorageBlocks, reflection.storageBlocks.size()));
    PutInt(out, claimed(reflection.claimedCounterBuffers, reflection.counterBuffers.size()));
    size_t longest = 0;
    for (const ComputeProgramTextFuzzUniform& uniform : reflection.uniforms)
        longest = std::max(longest, uniform.name.size());
    // GL counts the terminating zero in this length, hence the 1: a longest name of 6 gives 7, and
    // an empty list gives 1.
    PutInt(out, reflection.maxNameLength >= 0 ? reflection.maxNameLength : static_cast<int32_t>(longest + 1));
    PutInt(out, reflection.unknownLocation);
    for (const ComputeProgramTextFuzzUniform& uniform : reflection.uniforms)
    {
        PutName(out, uniform.name);
        PutInt(out, uniform.arraySize);
        out.push_back(uniform.type);
        PutInt(out, uniform.location);
        PutInt(out, uniform.blockIndex);
        PutInt(out, uniform.offset);
        PutInt(out, uniform.arrayStride);
        PutInt(out, uniform.counterBuffer);
        PutInt(out, uniform.value);
        PutInt(out, uniform.reportedLength);
    }
    PutBlocks(out, reflection.uniformBlocks);
    PutBlocks(out, reflection.storageBlocks);
    PutBlocks(out, reflection.counterBuffers);
    out.insert(out.end(), source.begin(), source.end());
    return out;
}

void ComputeProgramTextFuzzInitialize()
{
    PrepareEngineForFuzzing();
}

int ComputeProgramTextFuzzOneInput(const uint8_t* data, size_t size)
{
    RunComputeProgramTextFuzzInput(data, size, nullptr);
    return 0;
}

void RunComputeProgramTextFuzzInput(const uint8_t* data, size_t size, ComputeProgramTextFuzzOutcome* outcome)
{
    // Without a flags byte there is nothing to run, and outcome keeps the values it came with.
    if (size < kComputeProgramTextFuzzHeaderSize)
        return;
    const uint8_t flags = data[0];
    RecordingGL gl;
    // Assigns the whole integers map, so the overrides below have to come after it. It describes
    // ES 3.0, and compute shaders need 3.1.
    gles_test::ConfigureES3Driver(gl);
    gl.strings[GL_VERSION] = "OpenGL ES 3.1 Recorder 7";
    gl.integers[GL_MINOR_VERSION] = 1;
    // The limits an ES 3.1 device has at least.
    gl.integers[GL_MAX_SHADER_STORAGE_BUFFER_BINDINGS] = 8;
    gl.integers[GL_MAX_ATOMIC_COUNTER_BUFFER_BINDINGS] = 1;
    gl.shaderParameters[GL_COMPILE_STATUS] = (flags & 1) != 0 ? 0 : 1;
    gl.programParameters[GL_LINK_STATUS] = (flags & 2) != 0 ? 0 : 1;
    size_t textStart = kComputeProgramTextFuzzHeaderSize;
    if ((flags & kComputeProgramTextFuzzReflects) != 0)
        textStart += ReadReflectionAnswers(gl, data + textStart, size - textStart);
    PlatformGLES platform = gl.Platform();
    platform.makeMainDisplayContextCurrent = &MakeCurrentForFuzzing;
    platform.getDisplayFramebuffer = &DisplayForFuzzing;
    SetPlatformGLES(platform);
    GfxDevicePlatform devicePlatform;
    devicePlatform.selectedRenderingAPI = [] { return 4; };
    SetGfxDevicePlatform(devicePlatform);
    // A map that was already set up is used and left alone; only one made here is taken down at
    // the end.
    const bool ownsTextureMap = !TextureIdMap::IsInitialized();
    if (ownsTextureMap)
        TextureIdMap::Initialize();
    ResetGraphicsCaps();
    {
        // Declared before the device and so destroyed after it, which also keeps the device's
        // shutdown messages off the console.
        gles_test::ConsoleCapture quiet;
        std::unique_ptr<GfxDeviceGLES, gles_test::GfxDeviceGLESDeleter> device(
            CreateGfxDeviceGLES(kGfxRendererOpenGLES3x));
        if (device != nullptr)
        {
            // Exactly the input's bytes: the text has no terminator of its own.
            ComputeProgramHandle program = device->CreateComputeProgram(data + textStart, size - textStart);
            ComputeProgramResources resources;
            std::vector<ComputeConstantBufferLayout> layouts;
            std::vector<ComputeValueParameter> values;
            // A failed build does not end the run: the queries, the dispatch and the destruction
            // are also called with handle 0. The second query works on the record that the first
            // one filled.
            device->QueryComputeProgramResources(program, resources, layouts, values, 0);
            device->QueryComputeProgramResources(program, resources, layouts, values, kComputeResourcesUpdate);
            SetEveryValue(*device, program, values);
            device->DispatchComputeProgram(program, 1, 1, 1);
            const bool built = program != 0;
            device->DestroyComputeProgram(program);
            if (outcome != nullptr)
            {
                outcome->built = built;
                outcome->resources = resources;
                outcome->layouts = layouts;
                outcome->values = values;
                // The recorder is new for each input, so this counts the queries of this run
                // alone.
                outcome->uniformQueries = gl.CallsStartingWith("glGetActiveUniform(").size();
            }
        }
    }
    if (ownsTextureMap)
        TextureIdMap::Uninitialize();
    SetPlatformGLES(PlatformGLES());
    SetGfxDevicePlatform(GfxDevicePlatform());
    ResetGraphicsCaps();
}
