/*
 * Turns each fuzz input into a GPU program blob, builds a Metal program from it and draws one
 * triangle with it. The first byte picks the shader stage and a parameter value, and the rest is
 * parsed as the blob. A device, a vertex buffer and a fixed partner program for the other stage
 * are built once and shared by all inputs; the program, layout, target and parsed data belong to a
 * single input. The initialise entry has to run first, as it alone prepares the engine. While an
 * input runs, its device is installed as the real and current one, and the previous devices return
 * afterwards.
 */
#include "Runtime/GfxDevice/Metal/Tests/Fuzz/MetalProgramDataFuzzTarget.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "Platform/Metal/Metal.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/Metal/Tests/Fuzz/MetalFuzzDevice.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/GpuProgramParameters.h"
#include "Runtime/Graphics/ShaderPropertySheet.h"
#include "Runtime/Graphics/TextureIdMap.h"
#include "Runtime/Graphics/VertexData.h"
#include "Runtime/Serialize/SerializedFile/GpuProgramData.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Parser/ShaderConstruction.h"
#include "Tests/Fuzz/FuzzEngineSetup.h"

namespace
{
// The entry's device as the real and the current one, and whatever was before afterwards
// (a test program has its own devices between inputs).
class DeviceScope
{
public:
    // With no device set, null is remembered and later put back, so "none" is restored as
    // faithfully as a real device.
    explicit DeviceScope(GfxDevice* device)
        : m_Real(HasGfxDevice() ? &GetRealGfxDevice() : nullptr), m_Current(HasGfxDevice() ? &GetGfxDevice() : nullptr)
    {
        SetRealGfxDevice(device);
        SetGfxDevice(device);
    }
    ~DeviceScope()
    {
        SetRealGfxDevice(m_Real);
        SetGfxDevice(m_Current);
    }
    // A copy would restore the saved devices a second time, possibly over a newer scope, so
    // copying is ruled out.
    DeviceScope(const DeviceScope&) = delete;
    DeviceScope& operator=(const DeviceScope&) = delete;

private:
    GfxDevice* m_Real;
    GfxDevice* m_Current;
};

struct MetalProgramFuzzDevice
{
    mtl::Device* layer = nullptr;
    GfxDeviceMetal* device = nullptr;
    VertexBuffer* vertices = nullptr;
    // Slot order matters: the draw indexes this array by shader type, so slot 0 must be the vertex
    // program and slot 1 the fragment one.
    GpuProgram* other[2] = {}; // the fixed vertex and fragment programs
    GpuProgramParameters* otherLayout = nullptr;
};

// The static's initialiser runs once, on the first call. The object is heap-allocated and not
// deleted, so the exit handler can still reach it. If no device could be made, it is returned with
// a null device, which callers must check.
MetalProgramFuzzDevice& GetMetalProgramFuzzDevice()
{
    static MetalProgramFuzzDevice* s_Fuzz = []
    {
        auto* fuzz = new MetalProgramFuzzDevice();
        if (!IsPropertyNameTableInitialized())
            InitPropertyNameTable();
        fuzz->device = CreateMetalFuzzDevice(fuzz->layer);
        if (fuzz->device == nullptr)
            return fuzz;
        // Programs are made on the real device: this one while the entry runs.
        DeviceScope scope(fuzz->device);
        fuzz->vertices = fuzz->device->CreateVertexBuffer();
        // 4096 zero bytes, well beyond the 72 that a draw of three 24-byte vertices reads.
        const std::vector<uint8_t> zeros(64 * 64, 0);
        fuzz->device->UpdateBuffer(fuzz->vertices, 0, 0, zeros.size(), zeros.data(), 0);
        GpuProgramCreateOutput output;
        fuzz->other[0] = CreateGpuProgramMetal(kGpuProgramMetalVS, "vertex float4 xlatMtlMain() {}", output);
        fuzz->other[1] = CreateGpuProgramMetal(kGpuProgramMetalFS, "fragment half4 xlatMtlMain() {}", output);
        fuzz->otherLayout = new GpuProgramParameters();
        // The 64 bytes are exactly one 4x4 matrix of 4-byte floats (16 * 4), placed at offset 0.
        fuzz->otherLayout->AddConstantBuffer("TalvoConstants", 64);
        fuzz->otherLayout->AddMatrixParam("glstate_matrix_mvp", 0, 0, 4, 4, 0, nullptr);
        fuzz->otherLayout->Finalize();
        for (GpuProgram* program : fuzz->other)
            program->SetParameterLayout(fuzz->otherLayout);
        // The device lives for the process; it goes before the layer counts what is left
        // alive at exit, so that a clean run reports nothing.
        std::atexit(
            []
            {
                if (s_Fuzz->device != nullptr)
                {
                    // The programs are destroyed with their device installed. The scope closes
                    // with this block, so the previous devices are back before the device itself
                    // is deleted below.
                    DeviceScope scope(s_Fuzz->device);
                    for (GpuProgram*& program : s_Fuzz->other)
                        s_Fuzz->device->DestroyGpuProgram(program);
                    s_Fuzz->device->DeleteBuffer(s_Fuzz->vertices);
                }
                if (s_Fuzz->device != nullptr)
                    TALVO_DELETE(s_Fuzz->device, kMemGfxDevice);
                s_Fuzz->device = nullptr;
                // The fixed programs point to this layout, so it is deleted only after they are
                // gone. The layer's reference, kept since creation, is dropped last.
                delete s_Fuzz->otherLayout;
                s_Fuzz->layer->Release();
                s_Fuzz->layer = nullptr;
            });
        return fuzz;
    }();
    return *s_Fuzz;
}

// The bindings of the blob's vertex channels, as shader loading copies them.
VertexChannelBindings BindingsOf(const ParsedGpuProgram& parse)
{
    VertexChannelBindings bindings;
    for (int target = 0; target < ParsedGpuProgram::kVertexRegisterCount; ++target)
    {
        const int32_t source = parse.vertexChannels[target];
        // The channel comes from the input and can be any 32-bit value. It is range-checked before
        // narrowing to int8_t, as 256 would otherwise wrap to 0 and pass for a real channel;
        // anything out of range becomes -1.
        bindings.channels[target] = static_cast<int8_t>(source >= 0 && source < kVertexChannelCount ? source : -1);
    }
    // Keeps only the bits of registers that exist: a count of 4, for instance, would give the mask
    // 0xF.
    bindings.boundComponents = parse.boundRegisterMask & ((1u << ParsedGpuProgram::kVertexRegisterCount) - 1);
    bindings.usedChannels = parse.usedSourceChannelMask;
    return bindings;
}
} // namespace

void MetalProgramDataFuzzInitialize()
{
    PrepareEngineForFuzzing();
    GetMetalProgramFuzzDevice();
}

int MetalProgramDataFuzzOneInput(const uint8_t* data, size_t size)
{
    MetalProgramFuzzDevice& fuzz = GetMetalProgramFuzzDevice();
    if (size < 1 || fuzz.device == nullptr)
        return 0;
    // The low bit picks the stage and the upper seven give a value from -32 to 95. A first byte of
    // 0x41 (65) means a fragment program with 65 >> 1 = 32, so the value is 0.
    const bool fragment = (data[0] & 1) != 0;
    const float value = static_cast<float>(data[0] >> 1) - 32.0f;
    ParsedGpuProgram* parse = ReadGpuProgramData(data + 1, data + size);
    if (parse == nullptr)
        return 0;
    // Bound the names an input may intern: the table keeps every name for the process.
    size_t names = parse->globalValues.size() + parse->globalMatrices.size() + parse->textures.size();
    for (const auto& buffer : parse->constantBuffers)
        names += 1 + buffer.values.size() + buffer.matrices.size();
    // Each buffer counts its own name plus its values and matrices. Three buffers with 20 values
    // and one matrix each make 3 * 22 = 66 and are turned away, while exactly 64 is accepted.
    if (names > 64)
    {
        DestroyParsedGpuProgram(parse);
        return 0;
    }

    GfxDeviceMetal& device = *fuzz.device;
    // Declared before the program and the target are made, so it outlives their destruction at the
    // end and the previous devices return only on leaving the function.
    DeviceScope scope(fuzz.device);
    if (!TextureIdMap::IsInitialized())
        TextureIdMap::Initialize();
    // The program keeps a pointer to this local layout, so the program has to be destroyed before
    // the function returns.
    GpuProgramParameters layout;
    Vantrel::FillParameterLayout(*parse, layout, nullptr);
    // The copy adds the terminator that c_str() relies on. A zero byte inside the blob's code ends
    // the source early for a reader of C strings.
    const std::string code(parse->code.begin(), parse->code.end());
    GpuProgramCreateOutput output;
    GpuProgram* program =
        CreateGpuProgramMetal(fragment ? kGpuProgramMetalFS : kGpuProgramMetalVS, code.c_str(), output);
    program->SetParameterLayout(&layout);

    // Every value the layout reads, from a sheet holding the input's value.
    ShaderPropertySheet sheet(kMemShader);
    for (const auto& buffer : layout.GetConstantBuffers())
        for (const auto& param : buffer.values)
        {
            if (param.isMatrix != 0)
            {
                Matrix4x4f matrix;
                // A value of 3 gives matrix elements 3 to 18, and vectors of (3, -3, 1.5, 1), so
                // neighbouring components mostly differ.
                for (int i = 0; i < 16; ++i)
                    matrix.GetPtr()[i] = value + static_cast<float>(i);
                sheet.SetMatrix(FastPropertyName(param.nameID), matrix);
            }
            else
                sheet.SetVector(FastPropertyName(param.nameID), Vector4f(value, -value, value * 0.5f, 1.0f));
        }
    // Both arrays must stay alive and unchanged until the draw, because the raw pointers to their
    // data are taken further down.
    dynamic_array<uint8_t> values(kMemTempAlloc), otherValues(kMemTempAlloc);
    bool perDraw = false;
    layout.PrepareValues(sheet, device.GetBuiltinParamValues(), values, 0, nullptr, perDraw);
    fuzz.otherLayout->PrepareValues(sheet, device.GetBuiltinParamValues(), otherValues, 0, nullptr, perDraw);

    // There is no display here, so the frame starts without back buffers and the draw goes to a 16
    // by 16 target made below.
    device.BeginMetalFrame(nullptr, nullptr);
    // The target is the input's own: the texture identifier map belongs to whoever runs
    // the entry, between inputs too.
    RenderSurfaceBase* color =
        device.CreateRenderColorSurface(device.CreateTextureID(), 16, 16, 1, 1, kTexDim2D, 0, 0);
    RenderTargetSetup setup{};
    setup.color[0] = color;
    setup.colorCount = 1;
    setup.cubeFace = -1;
    device.SetRenderTargets(setup);
    GpuProgram* programs[kShaderTypeCount] = {};
    const GpuProgramParameters* layouts[kShaderTypeCount] = {};
    const uint8_t* buffers[kShaderTypeCount] = {};
    const int stage = fragment ? kShaderFragment : kShaderVertex;
    const int otherStage = fragment ? kShaderVertex : kShaderFragment;
    programs[stage] = program;
    layouts[stage] = &layout;
    buffers[stage] = values.data();
    // The fixed program fills the stage the input doesn't supply, so both stages are always
    // present for the draw.
    programs[otherStage] = fuzz.other[otherStage];
    layouts[otherStage] = fuzz.otherLayout;
    buffers[otherStage] = otherValues.data();
    device.SetShadersThreadable(programs, layouts, buffers);

    // The mesh has positions, colours and texture coordinates; the program's bindings
    // decide what it reads (a missing channel reads the default input).
    ChannelInfo channels[kVertexChannelCount] = {};
    // Offsets are packed: three floats take bytes 0 to 11, the four-byte colour 12 to 15 and two
    // floats 16 to 23, which gives the stream's stride of 24.
    channels[kVertexChannelPosition] = ChannelInfo{0, 0, kVertexFormatFloat, 3};
    channels[kVertexChannelColor] = ChannelInfo{0, 12, kVertexFormatColor, 4};
    channels[kVertexChannelTexCoord0] = ChannelInfo{0, 16, kVertexFormatFloat, 2};
    const VertexStreamSource stream{fuzz.vertices, 24};
    const DrawBuffersRange range{kPrimitiveTriangles, 0, 0, 0, 0, 3, 0};
    // Channel bindings describe vertex input, so the blob's own are used only when it is the
    // vertex program; the fixed vertex program gets the defaults.
    const VertexChannelBindings bindings = fragment ? VertexChannelBindings() : BindingsOf(*parse);
    device.DrawBuffers(nullptr, &stream, 1, &range, 1, device.GetVertexDeclaration(channels), bindings);
    // The pass has to be closed before the frame ends, as Metal doesn't allow a command buffer to
    // be committed with an encoder still open.
    device.EndRenderPass();
    if (mtl::CommandBuffer* buffer = device.EndMetalFrame())
    {
        buffer->Commit();
        buffer->Release();
    }
    // The target is unbound before it is destroyed, so the device isn't left pointing at a freed
    // surface when the next input starts.
    device.SetRenderTargets(RenderTargetSetup{});
    device.DestroyRenderSurface(color);
    device.DestroyGpuProgram(program);
    DestroyParsedGpuProgram(parse);
    return 0;
}
