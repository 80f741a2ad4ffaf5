// The Metal device's constants and programs: the constant-buffer ring, the built-in
// transform matrices written per draw, and GPU programs made from Metal shader text with
// their constant writes and texture binds.
#include <algorithm>
#include <cstring>
#include <string>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/FloatToHalf.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"
#include "Runtime/Graphics/GpuProgramParameters.h"
#include "Runtime/Graphics/ShaderPropertySheet.h"

namespace
{

// Integer division makes this work for any positive multiple, not just powers of two: 300 to 256
// gives (300 + 255) / 256 = 2, times 256 is 512, while 512 stays 512. The sum before the division
// must not overflow, so ReserveStage limits the size it passes in.
int32_t RoundUp(int32_t value, int32_t to)
{
    return (value + to - 1) / to * to;
}

// The ring's stage of an engine stage (vertex, fragment, then the others).
constexpr int32_t kRingStages = 5;

// Bytes one value of a value parameter takes in a value buffer record.
size_t RecordBytes(const GpuProgramParameters::ValueParameter& param)
{
    // An array is stored as one record of 16 floats, like a matrix, whatever its length; a vector
    // takes four floats even when it has fewer columns. WalkValueList steps by this size, so it
    // must agree with the layout of the value buffer.
    return param.isMatrix != 0 || param.arraySize > 1 ? 64 : 16;
}

// Bytes a value parameter writes into its constant buffer.
int64_t WrittenBytes(const GpuProgramParameters::ValueParameter& param)
{
    // The element count has to follow the same rule as in WriteValue, because callers check bounds
    // with this result and then write with that function. Three half columns give 3 * 2 = 6 bytes,
    // a float matrix 16 * 4 = 64.
    const bool matrix = param.isMatrix != 0 || param.arraySize > 1;
    const int64_t elements = matrix ? 16 : std::clamp<int64_t>(param.columns, 0, 4);
    switch (param.dataType)
    {
    case 0: // float
    case 1: // 32-bit integer
        return elements * 4;
    case 2: // boolean
        return elements;
    case 3: // half
    case 4: // 16-bit integer
        return elements * 2;
    default:
        // Marks a type that WriteValue has no conversion for. Callers test for a negative result
        // on its own, since adding -1 to an offset could still pass a plain bounds test.
        return -1;
    }
}

// One value (a vector's columns or a matrix's 16 elements) converted into its place.
void WriteValue(uint8_t* destination, const GpuProgramParameters::ValueParameter& param, const float* source)
{
    // A matrix needs 16 readable floats at the source. The count cannot pass 16, which is also the
    // size of the temporary array used for halves.
    const bool matrix = param.isMatrix != 0 || param.arraySize > 1;
    const int count = matrix ? 16 : std::clamp<int>(param.columns, 0, 4);
    switch (param.dataType)
    {
    case 0:
        std::memcpy(destination, source, static_cast<size_t>(count) * 4);
        break;
    case 1:
        for (int i = 0; i < count; ++i)
        {
            // The cast drops the fraction, so 2.9 becomes 2 and -2.9 becomes -2. The copy goes
            // through memcpy because the destination offset comes from the parameter and need not
            // be a multiple of four.
            const int32_t value = static_cast<int32_t>(source[i]);
            std::memcpy(destination + 4 * i, &value, 4);
        }
        break;
    case 2:
        for (int i = 0; i < count; ++i)
            destination[i] = source[i] != 0.0f ? 1 : 0;
        break;
    case 3:
    {
        uint16_t halves[16];
        FloatToHalfArray(source, halves, static_cast<size_t>(count));
        std::memcpy(destination, halves, static_cast<size_t>(count) * 2);
        break;
    }
    case 4:
        for (int i = 0; i < count; ++i)
        {
            // A vector's elements are signed; a matrix's are written unsigned, so -1 is 0.
            const int32_t whole = static_cast<int32_t>(source[i]);
            // With 70000 the two forms differ: a matrix element is clamped to 65535, a vector
            // element keeps its low 16 bits, 4464.
            const uint16_t value =
                matrix ? static_cast<uint16_t>(std::clamp(whole, 0, 0xFFFF)) : static_cast<uint16_t>(static_cast<int16_t>(whole));
            std::memcpy(destination + 2 * i, &value, 2);
        }
        break;
    default:
        break;
    }
}

int32_t ReadInt(const uint8_t* at)
{
    // A byte pointer promises no int32_t alignment, so the value is copied out rather than read
    // through a cast pointer.
    int32_t value;
    std::memcpy(&value, at, sizeof(value));
    return value;
}

// Walks one value list of a value buffer (records until -1), calling write for each
// record whose index names a parameter of the list; answers the byte after the list's -1.
// A record whose index is outside the list ends the walk (null): its size is unknown.
template <class Write>
const uint8_t* WalkValueList(const uint8_t* at, const dynamic_array<GpuProgramParameters::ValueParameter>& list,
                             Write write)
{
    for (;;)
    {
        // The length of the buffer is not known here: the caller must hand over one in which each
        // list is closed by -1. A vector entry takes 4 + 16 bytes and a matrix entry 4 + 64.
        const int32_t index = ReadInt(at);
        at += 4;
        if (index == -1)
            return at;
        if (index < 0 || static_cast<size_t>(index) >= list.size())
            return nullptr;
        const GpuProgramParameters::ValueParameter& param = list[static_cast<size_t>(index)];
        // The callback gets the address of the record's floats, just past the index. It cannot
        // stop the walk; a record it ignores is still stepped over, which keeps the position right
        // for the lists that follow.
        write(param, at);
        at += RecordBytes(param);
    }
}
} // namespace

// ---- The constant-buffer ring ------------------------------------------------------------------

ConstantBufferRing::~ConstantBufferRing()
{
    Reset();
}

// Slots are used in turn, so a buffer comes up again only after the others had their frame, which
// gives the GPU time to finish with it. The stage areas are forgotten, so SetShadersThreadable has
// to reserve them again before constants can be written in the new frame.
void ConstantBufferRing::NextFrame(uint32_t frame, uint32_t completed)
{
    m_Slot = (m_Slot + 1) % kSlotCount;
    AcquireBuffer(frame, completed);
    std::fill(std::begin(m_StageOffsets), std::end(m_StageOffsets), 0);
    std::fill(std::begin(m_StageSizes), std::end(m_StageSizes), 0);
    m_BlockSize = 0;
}

void ConstantBufferRing::AcquireBuffer(uint32_t frame, uint32_t completed)
{
    // A reference to the array element, so that a replacement made below lands in m_Buffers
    // itself.
    mtl::Buffer*& buffer = m_Buffers[m_Slot];
    // The GPU may still read a buffer taken after the last frame it completed: it is
    // replaced (the frame's command buffer keeps what it binds), never waited for.
    if (buffer == nullptr || m_Stamps[m_Slot] > completed)
    {
        // With frame 7 completed, a buffer stamped 8 is replaced, while one stamped 7 is written
        // again from its start.
        uikit::Ref<mtl::Buffer> fresh =
            m_Device != nullptr ? m_Device->NewBuffer(static_cast<size_t>(kBufferSize), 0) : uikit::Ref<mtl::Buffer>();
        ReleaseMetalObject(buffer);
        if (fresh)
        {
            fresh->SetLabel(FormatString("ConstBuffer_%i", static_cast<int>(frame)).c_str());
            // The slot keeps a raw pointer, so it takes a reference of its own that outlasts the
            // local one.
            buffer = fresh.Get();
            buffer->Retain();
            ++m_BuffersMade;
        }
    }
    // A buffer that was kept is stamped too, because the draws of this frame will read it. When no
    // buffer could be made, the contents stay null, StageArea answers null and the writers skip
    // their work.
    m_Stamps[m_Slot] = frame;
    m_Contents = buffer != nullptr ? static_cast<uint8_t*>(buffer->Contents()) : nullptr;
    m_CurrentOffset = 0;
}

// Steps past the current block so that the next programs do not overwrite constants an earlier
// draw points at. The expected order is SkipBlock, ReserveStage for the stages in use, then
// CloseBlock; only after that do the stage areas have their final place.
void ConstantBufferRing::SkipBlock()
{
    m_CurrentOffset += m_BlockSize;
    m_BlockSize = 0;
    std::fill(std::begin(m_StageOffsets), std::end(m_StageOffsets), 0);
    std::fill(std::begin(m_StageSizes), std::end(m_StageSizes), 0);
}

// Adds a stage's area at the end of the block being built. The size is capped at kBufferSize + 1
// before rounding: that is still too large to fit, but keeps the rounding from overflowing on a
// huge value.
void ConstantBufferRing::ReserveStage(int32_t stage, int32_t size)
{
    if (stage < 0 || stage >= 6)
        return;
    // A block never outgrows one buffer: a stage that would not fit gets no area (nothing
    // is written for it).
    if (size < 0 || static_cast<int64_t>(m_BlockSize) + RoundUp(std::min(size, kBufferSize + 1), kAlignment) >
                        kBufferSize)
    {
        // The zero size is what marks the missing area. StageArea still answers a pointer for such
        // a stage, so a writer must compare against StageSize and not rely on null alone.
        m_StageOffsets[stage] = 0;
        m_StageSizes[stage] = 0;
        return;
    }
    // Each area starts on an aligned offset. If the alignment were 256, stages of 100 and 300
    // bytes would start at 0 and 256, and the block would grow to 256 + 300 = 556, rounded to 768.
    m_StageOffsets[stage] = m_BlockSize;
    m_StageSizes[stage] = size;
    m_BlockSize = RoundUp(m_BlockSize + size, kAlignment);
}

// BindStage takes all stages from one buffer, so a block may not straddle two. If the rest of the
// buffer is too short, the block starts at offset 0 of a newly acquired one. Nothing has been
// written to the block yet, so unlike in CopyForward nothing is copied.
void ConstantBufferRing::CloseBlock(uint32_t frame, uint32_t completed)
{
    m_BlockSize = RoundUp(m_BlockSize, kAlignment);
    if (static_cast<int64_t>(m_CurrentOffset) + m_BlockSize > kBufferSize)
        AcquireBuffer(frame, completed);
}

// Gives the next draw a copy of the block to change. Values that are not set again carry over, and
// later writes go to the copy, leaving the bytes already bound for the current draw as they are.
void ConstantBufferRing::CopyForward(uint32_t frame, uint32_t completed)
{
    if (m_BlockSize <= 0)
        return;
    // A 512-byte block at 1024 moves to 1536, provided that 1536 + 512 still fits in the buffer;
    // otherwise the copy goes to another buffer.
    const int32_t next = m_CurrentOffset + m_BlockSize;
    if (static_cast<int64_t>(next) + m_BlockSize > kBufferSize)
    {
        // The block continues in a fresh buffer; the old one stays alive for the copy.
        mtl::Buffer* old = m_Buffers[m_Slot];
        if (old != nullptr)
            old->Retain();
        // Taken before AcquireBuffer, which overwrites both m_Contents and m_CurrentOffset.
        const uint8_t* from = m_Contents != nullptr ? m_Contents + m_CurrentOffset : nullptr;
        AcquireBuffer(frame, completed);
        if (from != nullptr && m_Contents != nullptr)
            std::memcpy(m_Contents, from, static_cast<size_t>(m_BlockSize));
        ReleaseMetalObject(old);
        return;
    }
    if (m_Contents != nullptr)
        std::memmove(m_Contents + next, m_Contents + m_CurrentOffset, static_cast<size_t>(m_BlockSize));
    m_CurrentOffset = next;
}

void ConstantBufferRing::BindStage(int32_t stage, mtl::RenderCommandEncoder& encoder) const
{
    mtl::Buffer* buffer = m_Buffers[m_Slot];
    if (buffer == nullptr || stage < 0 || stage >= 6)
        return;
    // The offset is the block's start plus the stage's start within it. It has to be computed
    // before CopyForward moves m_CurrentOffset on to the next draw's copy.
    const size_t offset = static_cast<size_t>(m_CurrentOffset + m_StageOffsets[stage]);
    if (stage == kShaderVertex)
        encoder.SetVertexBuffer(buffer, offset, 0);
    else
        encoder.SetFragmentBuffer(buffer, offset, 0);
}

uint8_t* ConstantBufferRing::StageArea(int32_t stage) const
{
    if (m_Contents == nullptr || stage < 0 || stage >= 6)
        return nullptr;
    // The address holds only until the block moves, which CopyForward does after each draw's
    // constants; ask again rather than keep it.
    return m_Contents + m_CurrentOffset + m_StageOffsets[stage];
}

void ConstantBufferRing::Reset()
{
    // m_Slot is left where it is: with its buffers gone, the next AcquireBuffer finds a null slot
    // and makes a new one.
    for (mtl::Buffer*& buffer : m_Buffers)
        ReleaseMetalObject(buffer);
    std::fill(std::begin(m_Stamps), std::end(m_Stamps), 0u);
    m_Contents = nullptr;
    m_CurrentOffset = m_BlockSize = 0;
    std::fill(std::begin(m_StageOffsets), std::end(m_StageOffsets), 0);
    std::fill(std::begin(m_StageSizes), std::end(m_StageSizes), 0);
}

// ---- Programs on the device --------------------------------------------------------------------

void GfxDeviceMetal::SetShadersThreadable(GpuProgram* const* programs, const GpuProgramParameters* const* parameters,
                                          const uint8_t* const* parameterBuffers)
{
    // Works in two passes. The first picks the programs and reserves their areas; the second
    // writes values, which has to wait until CloseBlock has settled which buffer and offset the
    // block gets.
    EnsureRenderPass();
    m_ConstantRing.SkipBlock();
    for (int32_t stage = 0; stage < kRingStages; ++stage)
    {
        GpuProgram* program = programs != nullptr ? programs[stage] : nullptr;
        const GpuProgramParameters* layout = parameters != nullptr ? parameters[stage] : nullptr;
        // Only this device's programs, and only with the layout they were checked against.
        auto* metal = dynamic_cast<GpuProgramMetal*>(program);
        if (metal == nullptr || !metal->IsSupported())
            layout = nullptr;
        // A program that is not supported leaves its stage empty. One without a layout stays
        // active but gets no constants, since the writes below need both.
        m_ActivePrograms[stage] = metal != nullptr && metal->IsSupported() ? metal : nullptr;
        m_ActiveParameters[stage] = layout;
        // Only the first constant buffer gets space in the ring; ApplyGpuProgram follows the same
        // rule when it writes.
        if (m_ActivePrograms[stage] != nullptr && layout != nullptr && !layout->GetConstantBuffers().empty())
            m_ConstantRing.ReserveStage(stage, layout->GetConstantBuffers()[0].size);
        SetBuiltinMatrixBindings(static_cast<ShaderType>(stage),
                                 layout != nullptr ? &layout->GetBuiltinMatrixBindings() : nullptr);
    }
    m_ConstantRing.CloseBlock(m_FrameCounter.load(), GetLastCompletedFrame());
    for (int32_t stage = 0; stage < kRingStages; ++stage)
    {
        // The static cast holds because the loop above stores only pointers that passed the
        // dynamic cast, or null.
        const auto* program = static_cast<const GpuProgramMetal*>(m_ActivePrograms[stage]);
        const uint8_t* values = parameterBuffers != nullptr ? parameterBuffers[stage] : nullptr;
        if (program != nullptr && m_ActiveParameters[stage] != nullptr && values != nullptr)
            program->ApplyGpuProgram(*this, *m_ActiveParameters[stage], values);
    }
}

void GfxDeviceMetal::ApplyShaderProperties(const ShaderPropertySheet& properties)
{
    for (int32_t stage = 0; stage < kRingStages; ++stage)
    {
        const auto* program = static_cast<const GpuProgramMetal*>(m_ActivePrograms[stage]);
        const GpuProgramParameters* layout = m_ActiveParameters[stage];
        if (program == nullptr || layout == nullptr)
            continue;
        // The sheet's values are packed into the same record format that SetShadersThreadable
        // receives, so both ways share ApplyGpuProgram. They land in the current block, which
        // CopyForward has already moved past the last draw.
        dynamic_array<uint8_t> values(kMemTempAlloc);
        const_cast<GpuProgramParameters*>(layout)->PrepareValuesFromSheet(properties, values);
        program->ApplyGpuProgram(*this, *layout, values.data());
    }
}

bool GfxDeviceMetal::IsShaderActive(ShaderType shaderType) const
{
    return shaderType >= 0 && shaderType < kShaderTypeCount && m_ActivePrograms[shaderType] != nullptr;
}

void GfxDeviceMetal::PrepareDrawConstants()
{
    // The loop below reads m_WorldViewMatrix directly, so the getter is called first to bring that
    // field up to date; its answer is not needed.
    if ((m_MatrixDirty & 3) != 0)
        GetWorldViewMatrix();
    EnsureRenderPass();
    for (int32_t stage = 0; stage < kRingStages; ++stage)
    {
        if (m_ActivePrograms[stage] == nullptr)
            continue;
        const GpuProgramParameters* layout = m_ActiveParameters[stage];
        uint8_t* area = m_ConstantRing.StageArea(stage);
        const int32_t areaSize = m_ConstantRing.StageSize(stage);
        if (layout != nullptr && area != nullptr)
        {
            // Built-in matrices are written for each draw, because the block carried over from the
            // previous draw still holds that draw's matrices. A negative location is skipped.
            const BuiltinMatrixParamBindings& bindings = layout->GetBuiltinMatrixBindings();
            for (int32_t index = 0; index < kBuiltinInstanceMatrixParamCount; ++index)
            {
                const int32_t at = bindings.bindings[index].location;
                // Only where the stage's area holds the whole matrix.
                if (at < 0 || static_cast<int64_t>(at) + 64 > areaSize)
                    continue;
                Matrix4x4f value;
                switch (index)
                {
                case 0: // model-view-projection
                    MultiplyMatrices4x4(GetDeviceProjectionMatrix(), m_WorldViewMatrix, value);
                    break;
                case 1: // model-view
                    value = m_WorldViewMatrix;
                    break;
                case 2: // object to world
                    value = m_WorldMatrix;
                    break;
                case 3: // world to object
                    m_WorldMatrix.InvertGeneral3D(value);
                    break;
                case 4: // transposed model-view
                    value = m_WorldViewMatrix;
                    value.Transpose();
                    break;
                default: // inverse transposed model-view
                    // Inverted first, then transposed: the form that keeps normals perpendicular
                    // to a surface under uneven scaling.
                    m_WorldViewMatrix.InvertGeneral3D(value);
                    value.Transpose();
                    break;
                }
                std::memcpy(area + at, value.GetPtr(), 64);
            }
        }
        if (m_Encoder != nullptr)
            m_ConstantRing.BindStage(stage, *m_Encoder);
    }
    // Runs once all stages are bound, as it moves the offset they were bound with.
    m_ConstantRing.CopyForward(m_FrameCounter.load(), GetLastCompletedFrame());
}

void GfxDeviceMetal::DestroySubProgram(ShaderSubProgram subProgram)
{
    // The shader-language side is the shader code's own; nothing of it lives here.
    (void)subProgram;
}

void GfxDeviceMetal::DestroyGpuProgram(GpuProgram* program)
{
    if (program == nullptr)
        return;
    // Pipelines and stage slots let go of the program before the base class deletes it; a slot
    // left alone would keep a dangling pointer for the next draw.
    ForgetPipelinesOf(program);
    for (int32_t stage = 0; stage < kShaderTypeCount; ++stage)
        if (m_ActivePrograms[stage] == program)
        {
            m_ActivePrograms[stage] = nullptr;
            m_ActiveParameters[stage] = nullptr;
            SetBuiltinMatrixBindings(static_cast<ShaderType>(stage), nullptr);
        }
    GfxDevice::DestroyGpuProgram(program);
}

void GfxDeviceMetal::SetGpuProgramName(GpuProgram* program, const char* name)
{
    if (auto* metal = dynamic_cast<GpuProgramMetal*>(program))
        metal->SetLabel(name);
}

// ---- Programs ----------------------------------------------------------------------------------

GpuProgramMetal::GpuProgramMetal()
{
    m_BackEndValue = 2;
}

GpuProgramMetal::~GpuProgramMetal()
{
    // Gives back the reference taken in CreateFromSource.
    ReleaseMetalObject(m_Function);
}

bool GpuProgramMetal::IsSupported() const
{
    // A program that failed to compile is refused at once, without looking at its layout.
    if (m_NotSupported != 0)
        return false;
    // The layout comes from shader data; it is checked once the owner noted it.
    if (m_LayoutChecked == 0 && GetParameterLayout() != nullptr)
    {
        // The verdict is kept in m_LayoutChecked (0 not checked, 1 accepted, -1 refused), so the
        // check and its error message happen once. Until a layout is present the value stays 0,
        // which counts as supported.
        const std::string problem = CheckMetalParameterLayout(*GetParameterLayout());
        m_LayoutChecked = problem.empty() ? 1 : -1;
        if (!problem.empty())
            ErrorString(std::string("Metal: program '") + m_Label + "' refused: " + problem);
    }
    return m_LayoutChecked >= 0;
}

bool GpuProgramMetal::CreateFromSource(int32_t programType, const char* text, size_t length)
{
    m_Kind = programType == kGpuProgramMetalVS ? 1 : 2;
    SetProgramKind(m_Kind);
    GfxDeviceMetal* device = GetMetalDeviceIfAny();
    mtl::Device* metal = device != nullptr ? device->GetMetalDevice() : nullptr;
    bool failed = metal == nullptr;
    if (metal != nullptr)
    {
        // The text is ASCII: bytes outside it would not survive the string conversion.
        std::string source(text != nullptr ? text : "", text != nullptr ? length : 0);
        for (char& c : source)
            if (static_cast<unsigned char>(c) > 0x7F)
                c = '?';
        mtl::Error error;
        uikit::Ref<mtl::Library> library = metal->NewLibrary(source, &error);
        if (!error.description.empty() || !error.reason.empty())
        {
            PrintConsole("%s\n%s\n\n", error.description.empty() ? "<unknown>" : error.description.c_str(),
                         error.reason.c_str());
            PrintConsole("%s\n", source.c_str());
            failed = true;
        }
        if (library)
        {
            uikit::Ref<mtl::Function> function = library->NewFunction(kEntryPoint);
            m_Function = function.Get();
            // Keeps the function alive after the local reference and the library are gone.
            if (m_Function != nullptr)
                m_Function->Retain();
        }
        if (m_Function == nullptr)
        {
            PrintConsole("Metal: Failed to get shader entry point '%s'\n", kEntryPoint);
            failed = true;
        }
    }
    SetNotSupported(failed);
    return !failed;
}

void GpuProgramMetal::ApplyGpuProgram(GfxDeviceMetal& device, const GpuProgramParameters& parameters,
                                      const uint8_t* values) const
{
    if (values == nullptr)
        return;
    const dynamic_array<GpuProgramParameters::ValueParameter>& globals = parameters.GetValueParams();
    const dynamic_array<GpuProgramParameters::ConstantBuffer>& buffers = parameters.GetConstantBuffers();
    // Global values have no place in the ring: they are read past.
    const uint8_t* at = WalkValueList(values, globals, [](const auto&, const uint8_t*) {});
    if (at == nullptr)
        return;
    // The area is found by the program's own stage, not by the slot the caller took it from, so a
    // program has to sit in the slot of its stage.
    ConstantBufferRing& ring = device.GetConstantRing();
    const ShaderType stage = GetStage();
    uint8_t* area = ring.StageArea(stage);
    const int64_t areaSize = ring.StageSize(stage);
    for (size_t b = 0; b < buffers.size() && at != nullptr; ++b)
    {
        // The records follow the layout's order: the globals, then one list per constant buffer,
        // then the textures. Later buffers are walked too, although none of their values are
        // written, because the texture part starts after them.
        at = WalkValueList(at, buffers[b].values,
                           [&](const GpuProgramParameters::ValueParameter& param, const uint8_t* record)
                           {
                               // Only the first buffer lives in the ring, and only what the
                               // stage's area holds is written.
                               const int64_t bytes = WrittenBytes(param);
                               if (b != 0 || area == nullptr || param.index < 0 || bytes < 0 ||
                                   param.index + bytes > areaSize)
                                   return;
                               float source[16];
                               std::memcpy(source, record, RecordBytes(param));
                               WriteValue(area + param.index, param, source);
                           });
    }
    // After a broken list the position of the texture part is unknown, so no textures are bound
    // either.
    if (at != nullptr)
        SetTexturesFromParamBuffer(at, device, stage);
}

std::string CheckMetalParameterLayout(const GpuProgramParameters& parameters)
{
    if (!parameters.GetValueParams().empty())
        return "values outside a constant buffer";
    const dynamic_array<GpuProgramParameters::ConstantBuffer>& buffers = parameters.GetConstantBuffers();
    // Only the first buffer counts, as it is the one placed in the ring. Without buffers the size
    // is 0, and any built-in matrix with a location is then refused below.
    const int64_t size = buffers.empty() ? 0 : buffers[0].size;
    if (size < 0 || size > ConstantBufferRing::kBufferSize)
        return std::string(FormatString("a constant buffer of %lld bytes", static_cast<long long>(size)).c_str());
    for (size_t b = 0; b < buffers.size(); ++b)
        for (const GpuProgramParameters::ValueParameter& param : buffers[b].values)
        {
            const int64_t bytes = WrittenBytes(param);
            // Four float columns at 240 end at 240 + 16 = 256 and fit a 256-byte buffer; at 244
            // they would end at 260 and the layout is refused.
            if (b == 0 && (param.index < 0 || bytes < 0 || param.index + bytes > size))
                return std::string(FormatString("a value at %d outside its %lld-byte constant buffer", param.index,
                                    static_cast<long long>(size)).c_str());
        }
    const BuiltinMatrixParamBindings& matrices = parameters.GetBuiltinMatrixBindings();
    for (const BuiltinMatrixParamBinding& binding : matrices.bindings)
        if (binding.location >= 0 && static_cast<int64_t>(binding.location) + 64 > size)
            return std::string(FormatString("a built-in matrix at %d outside its %lld-byte constant buffer", binding.location,
                                static_cast<long long>(size)).c_str());
    // The same range that SetTextures accepts, reported here once instead of being skipped at each
    // bind.
    for (const GpuProgramParameters::TextureParameter& texture : parameters.GetTextureParams())
        if (texture.unit < 0 || texture.unit >= 32 || texture.samplerIndex < 0 || texture.samplerIndex >= 32)
            return std::string(FormatString("texture unit %d, sampler %d outside the 32 units", texture.unit,
                                texture.samplerIndex).c_str());
    return std::string();
}

GpuProgram* CreateGpuProgramMetal(int32_t programType, const char* source, GpuProgramCreateOutput& output)
{
    (void)output;
    if (programType != kGpuProgramMetalVS && programType != kGpuProgramMetalFS)
        return nullptr;
    // Destroyed through the device's DestroyGpuProgram, which deletes it.
    auto* program = new GpuProgramMetal();
    // The result is not looked at: a program that failed to compile is still returned, marked as
    // not supported, and SetShadersThreadable then leaves its stage empty.
    program->CreateFromSource(programType, source, source != nullptr ? std::strlen(source) : 0);
    return program;
}
