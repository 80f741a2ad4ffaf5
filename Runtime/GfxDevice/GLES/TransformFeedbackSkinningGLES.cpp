// Transform-feedback skinning: pose buffers and their methods, the generated programs
// (one per key, kept for the process) and the queued jobs run at a flush.
#include "Runtime/GfxDevice/GLES/TransformFeedbackSkinningGLES.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <tuple>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Memory/StlAllocator.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/GfxDevice/GLES/BufferPoolGLES.h"
#include "Runtime/GfxDevice/GLES/DrawBufferGLES.h"
#include "Runtime/GfxDevice/GLES/GLESHeaders.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/Graphics/GraphicsCaps.h"
#include "Runtime/Graphics/GfxDeviceTypes.h"
#include "Runtime/Graphics/VertexData.h"

namespace
{
// Passed both when the bone texture is created and when it is filled; the two must agree, or the
// upload won't match the storage.
constexpr uint32_t kRGBA32FFormatIndex = 25;
constexpr uint32_t kNoName = 0xFFFFFFFF;

struct TFProgramEntry
{
    uint32_t program;
    // Kept beside the program so that ReleaseSkinningPrograms can delete both.
    uint32_t vertexShader;
    // Holds the index of the uniform block for the uniform buffer method, and the location of the
    // bones uniform for the other kinds.
    int32_t bonesLocation;
};

// Map nodes don't move when others are inserted, so the entry pointers answered by
// FindOrCreateProgram stay valid until the map is cleared or destroyed.
typedef std::map<TFProgramKey, TFProgramEntry, std::less<TFProgramKey>,
                 StlAllocator<std::pair<const TFProgramKey, TFProgramEntry>, kMemTransform>>
    TFProgramMap;

struct TFProgramCache
{
    TFProgramMap programs;
    // One fragment shader is shared by all programs, since none of them ever shades a pixel; 0
    // means it still has to be compiled.
    uint32_t fragmentShader = 0;
};

TFProgramCache* s_Programs = nullptr;

// May run more than once, from the registry and from Programs(); the null test keeps an existing
// cache. The unused parameter is there for the registry's callback type.
void CreateSkinningProgramCache(void*)
{
    if (s_Programs == nullptr)
        s_Programs = TALVO_NEW(TFProgramCache, kMemTransform)();
}

// Frees the CPU side and makes no GL calls. The GL objects have to be given back earlier through
// ReleaseSkinningPrograms.
void DestroySkinningProgramCache(void*)
{
    TALVO_DELETE(s_Programs, kMemTransform);
    s_Programs = nullptr;
}

// The cache is made by the start-up registry; a program that never ran it (a test) gets it
// on first use.
InitCleanupRegistration gSkinningProgramCacheRegistration(&CreateSkinningProgramCache, &DestroySkinningProgramCache);

TFProgramCache& Programs()
{
    CreateSkinningProgramCache(nullptr);
    return *s_Programs;
}

// Decides between the two GLSL dialects, "300 es" and "150", in which the program texts are
// generated.
bool IsESLevel(int32_t level)
{
    return level >= 1 && level <= 4;
}

bool HasName(uint32_t name)
{
    return name != 0 && name != kNoName;
}

// Bytes per vertex in the weight buffer. Four bones take four float weights and four 32-bit
// indices, 16 + 16 = 32; two take 8 + 8 = 16; a single bone has an index and no weight. The
// channel offsets in Flush follow the same layout.
uint32_t BoneStride(uint32_t bonesPerVertex)
{
    return bonesPerVertex == 4 ? 32 : bonesPerVertex == 2 ? 16 : 4;
}

// Bytes per vertex written by the capture: 12 for the position, 12 for a normal and 16 for a
// tangent, so 40 with all of them. The position is counted whatever the mask says, which matches
// SkinMeshOnGPU putting it into each key.
uint32_t OutputStride(uint32_t channelMask)
{
    return 12 + ((channelMask & kTFChannelNormal) != 0 ? 12 : 0) + ((channelMask & kTFChannelTangent) != 0 ? 16 : 0);
}

// The program for a key, generated on first use; null when generation failed.
const TFProgramEntry* FindOrCreateProgram(GfxDeviceGLES& device, const TFProgramKey& key)
{
    // Compiles, links and sets up a program once per key; later calls end at the lookup. Failures
    // are not stored, so a key that failed is tried again the next time it is asked for.
    TFProgramCache& cache = Programs();
    TFProgramMap::const_iterator found = cache.programs.find(key);
    if (found != cache.programs.end())
        return &found->second;

    FunctionTableGLES& gl = device.GetFunctions();
    const bool es = IsESLevel(gl.GetLevel());
    if (!HasName(cache.fragmentShader))
    {
        cache.fragmentShader = gl.CreateShader(4, GenerateTFFragmentShaderText(es).c_str());
        if (!gl.CheckShader(cache.fragmentShader))
        {
            PrintConsole("ERROR: Unable to compile Transform Feedback fragment shader!\n");
            // Back to 0, so the next call compiles it again instead of linking with a shader that
            // didn't compile.
            cache.fragmentShader = 0;
            return nullptr;
        }
    }
    uint32_t vertexShader = gl.CreateShader(0, GenerateTFVertexShaderText(key, es).c_str());
    if (!gl.CheckShader(vertexShader))
    {
        PrintConsole("ERROR: Unable to compile Transform Feedback vertex shader!\n");
        return nullptr;
    }
    uint32_t program = gl.CreateProgram(vertexShader, 0, 0, 0, cache.fragmentShader);
    // The order of this list is the order of the data in the destination buffer: position, normal,
    // tangent, packed without gaps. OutputStride must agree with it, and the names with the
    // outputs declared in GenerateTFVertexShaderText.
    const char* varyings[3];
    GLsizei varyingCount = 0;
    if ((key.channelMask & kTFChannelPosition) != 0)
        varyings[varyingCount++] = "out_pos";
    if ((key.channelMask & kTFChannelNormal) != 0)
        varyings[varyingCount++] = "out_normal";
    if ((key.channelMask & kTFChannelTangent) != 0)
        varyings[varyingCount++] = "out_tangent";
    // GL takes up the list of captured outputs when a program is linked, so this has to come
    // before LinkProgram.
    gl.glTransformFeedbackVaryings(program, varyingCount, varyings, GL_INTERLEAVED_ATTRIBS);
    gl.LinkProgram(program);
    if (!gl.CheckProgram(program))
    {
        PrintConsole("ERROR: Unable to link Transform Feedback shader!\n");
        gl.DeleteShader(vertexShader);
        return nullptr;
    }

    int32_t location = -1;
    if (key.methodKind == TFMethod::kUniformBuffer)
    {
        const GLuint block = gl.glGetUniformBlockIndex(program, "MtxBlock");
        // Ties the block to binding point 0, where UniformBufferTFMethod::Bind puts its buffer.
        // The link is part of the program's state and needs making once.
        gl.glUniformBlockBinding(program, block, 0);
        location = static_cast<int32_t>(block);
    }
    else
    {
        location = gl.glGetUniformLocation(program, "bones");
        if (key.methodKind == TFMethod::kTexture)
        {
            // glUniform1i writes to the program in use, so it has to be bound first. The sampler
            // then reads unit 0, the unit TextureTFMethod::Bind uses.
            device.BindProgram(program, false, 0);
            gl.glUniform1i(location, 0);
        }
    }
    // The entry is added after everything has succeeded, so a lookup can't find a half-built
    // program.
    TFProgramEntry& entry = cache.programs[key];
    entry = TFProgramEntry{program, vertexShader, location};
    return &entry;
}

// Limits the warning to one per process, as poses may be updated each frame.
bool s_WarnedTooManyBones = false;
} // namespace

bool TFProgramKey::operator<(const TFProgramKey& other) const
{
    // Compares all four fields in turn. A field left out would make different keys equal, and a
    // job would then get a program generated for another layout or bone capacity.
    return std::tie(bonesPerVertex, channelMask, boneCapacity, methodKind) <
           std::tie(other.bonesPerVertex, other.channelMask, other.boneCapacity, other.methodKind);
}

// ---- Methods ------------------------------------------------------------------------------

bool UniformTFMethod::Fits(uint32_t boneCount)
{
    // Each bone takes three vec4 uniforms, and ten are held back. With 1024 components there are
    // 256 vectors and (256 - 10) / 3 = 82, so a capacity of 80 fits and 88 doesn't. The limit is
    // tested for being positive before the cast, which would turn a negative value into a huge
    // one.
    const int32_t vectors = GetGraphicsCaps().gles.maxVertexUniformComponents / 4;
    const int32_t limit = (vectors - 10) / 3;
    return limit > 0 && boneCount < static_cast<uint32_t>(limit);
}

bool UniformTFMethod::CanHandle(uint32_t boneCount) const
{
    return Fits(boneCount);
}

// Hands out plain memory that stays valid until the next resize. The values reach GL in Bind,
// because uniforms belong to the program in use at the draw.
float* UniformTFMethod::Map(uint32_t floatCount)
{
    m_Data.resize(floatCount);
    return m_Data.data();
}

void UniformTFMethod::Bind(int32_t location)
{
    // Counts in vec4: a capacity of 8 bones is 96 floats, so 24 vectors, the size of the shader's
    // bones array. The job's program must already be bound.
    m_Device.GetFunctions().glUniform4fv(location, static_cast<GLsizei>(m_Data.size() / 4), m_Data.data());
}

// A bone is three vec4 of 16 bytes, so 48. A block limit of 16384 bytes holds 341 bones, which
// admits a capacity of 336 but not 344.
bool UniformBufferTFMethod::Fits(uint32_t boneCount)
{
    const GraphicsCapsGLES& gles = GetGraphicsCaps().gles;
    return gles.useUniformBuffers != 0 && static_cast<uint32_t>(std::max(gles.maxUniformBlockSize, 0) / 48) >= boneCount;
}

UniformBufferTFMethod::~UniformBufferTFMethod()
{
    if (m_Buffer != nullptr)
        m_Buffer->Release();
}

// Asks the pool for a buffer at each update instead of overwriting the one that earlier draws may
// still be reading. Without a buffer the caller still gets memory to write to, and Upload then
// discards it.
float* UniformBufferTFMethod::Map(uint32_t floatCount)
{
    if (m_Buffer != nullptr)
        m_Buffer->Release();
    const int32_t bytes = static_cast<int32_t>(floatCount * sizeof(float));
    m_Buffer = BufferPoolGLES::Get()->AcquireBuffer(bytes, kDataBufferUsageConstant, false);
    m_Mapped = false;
    if (m_Buffer != nullptr && GetGraphicsCaps().gles.hasMapBufferRange)
    {
        // The invalidate flag lets the driver drop the old contents, so nothing may be read back
        // through this pointer.
        void* mapped = m_Buffer->Map(0, bytes, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT);
        if (mapped != nullptr)
        {
            m_Mapped = true;
            return static_cast<float*>(mapped);
        }
    }
    // Used when mapping is unavailable or failed; Upload then copies the staging memory into the
    // buffer.
    m_Staging.resize(floatCount);
    return m_Staging.data();
}

// Must follow each Map before the next draw, since GL can't read a buffer that is still mapped.
void UniformBufferTFMethod::Upload()
{
    if (m_Buffer == nullptr)
        return;
    if (m_Mapped)
        m_Buffer->Unmap();
    else
        m_Buffer->Upload(0, static_cast<int32_t>(m_Staging.size() * sizeof(float)), m_Staging.data());
    m_Mapped = false;
    m_Buffer->RecordUpdate();
}

// The location is not needed, because FindOrCreateProgram has already tied the block to binding
// point 0.
void UniformBufferTFMethod::Bind(int32_t)
{
    FunctionTableGLES* gl = GetCurrentFunctionTableGLES();
    if (gl != nullptr && m_Buffer != nullptr)
        gl->BindUniformBuffer(0, m_Buffer->GetName());
}

// Notes the draw's use of the buffer, so it belongs after the draw.
void UniformBufferTFMethod::Done()
{
    if (m_Buffer != nullptr)
        m_Buffer->RecordRender();
}

// The texture has one row per bone, so its height is what the device limit applies to; the width
// is fixed at three texels.
bool TextureTFMethod::Fits(uint32_t boneCount)
{
    return boneCount <= static_cast<uint32_t>(std::max(GetGraphicsCaps().maxTextureSize, 0));
}

TextureTFMethod::TextureTFMethod(GfxDeviceGLES& device) : TFMethod(kTexture), m_Device(device)
{
    // Creates names alone; storage follows in Upload, once the number of bones is known.
    FunctionTableGLES& gl = device.GetFunctions();
    for (uint32_t& name : m_Textures)
        name = gl.GenTexture();
}

TextureTFMethod::~TextureTFMethod()
{
    // Without a current function table there is no GL to call, and the names are simply dropped.
    FunctionTableGLES* gl = GetCurrentFunctionTableGLES();
    if (gl == nullptr)
        return;
    for (uint32_t& name : m_Textures)
        gl->DeleteTexture(name);
}

// Twelve floats make one bone, so 96 floats are 8 bones. The array grows but doesn't shrink, which
// is why Upload goes by m_BoneCount and not by the array's size.
float* TextureTFMethod::Map(uint32_t floatCount)
{
    m_BoneCount = floatCount / 12;
    if (m_Data.size() < floatCount)
        m_Data.resize(floatCount);
    return m_Data.data();
}

void TextureTFMethod::Upload()
{
    FunctionTableGLES& gl = m_Device.GetFunctions();
    uint32_t& texture = m_Textures[m_RingIndex];
    // A slot gets its texture storage on first use and again when it has too few rows; the old
    // texture is deleted before its variable takes the new name.
    if (m_TextureCapacity[m_RingIndex] < m_BoneCount)
    {
        gl.DeleteTexture(texture);
        texture = gl.CreateTexture(kTexDim2D, kRGBA32FFormatIndex, 1, 1, 3, static_cast<int32_t>(m_BoneCount), 1);
        // Float textures are read texel by texel: filtering would make them incomplete.
        m_Device.BindTexture(texture, kTexDim2D, 0, GLESDeviceState::kSamplerModeNone);
        gl.SetTextureParams(kTexDim2D, 0, 1, 1, false, 0, 0.0f, 0);
        m_TextureCapacity[m_RingIndex] = m_BoneCount;
    }
    // Three RGBA texels per row hold the twelve floats of one bone; 8 bones come to 8 * 12 * 4 =
    // 384 bytes.
    gl.UploadTexture(texture, kTexDim2D, -1, kRGBA32FFormatIndex, 0, 3, static_cast<int32_t>(m_BoneCount), 1,
                     static_cast<int32_t>(m_BoneCount * 12 * sizeof(float)), m_Data.data());
}

void TextureTFMethod::Bind(int32_t)
{
    m_Device.BindTexture(m_Textures[m_RingIndex], kTexDim2D, 0, GLESDeviceState::kSamplerModeNone);
}

void TextureTFMethod::Done()
{
    m_Device.BindTexture(0, kTexDim2D, 0, GLESDeviceState::kSamplerModeNone);
    // Moves on after the draw, so the next upload goes to a different texture from the one the GPU
    // may still be reading.
    m_RingIndex = (m_RingIndex + 1) % kRingSize;
}

// ---- Program texts ------------------------------------------------------------------------

std::string GenerateTFFragmentShaderText(bool es)
{
    // Flush draws with rasterization discarded, so the colour is never written; the shader is
    // there to complete the program.
    std::string text = std::string("#version ") + (es ? "300 es" : "150") + "\n" + "\n";
    // GLSL ES has no default float precision in fragment shaders, so the output declaration
    // wouldn't compile without this.
    if (es)
        text += "precision lowp float;\n";
    text += "out vec4 outcol;\n";
    text += "void main(void) { outcol = vec4(1.0, 1.0, 1.0, 1.0); }\n";
    return text;
}

// Builds the skinning shader from the key: the channel mask picks inputs and outputs, the bone
// count picks the blending, and the method kind decides where bones are read from. Whatever alters
// the text must be part of the key or follow from the device level, or cached programs would be
// mixed up.
std::string GenerateTFVertexShaderText(const TFProgramKey& key, bool es)
{
    const bool normals = (key.channelMask & kTFChannelNormal) != 0;
    const bool tangents = (key.channelMask & kTFChannelTangent) != 0;
    const char* const qualifier = es ? " highp " : " ";
    std::string t = std::string("#version ") + (es ? "300 es\n" : "150\n") + "\n";
    // Version 150 has no layout locations for vertex inputs without this extension; "300 es" has
    // them built in.
    if (!es)
        t += "#extension GL_ARB_explicit_attrib_location : enable\n";
    // half_texel moves a lookup to the centre of a row. With a capacity of 8, bone 2 is read at
    // 2/8 + 1/16 = 0.3125, which is 2.5 rows out of 8.
    t += "const int max_bone_count = " + std::to_string(key.boneCapacity) + ";\nconst" + qualifier +
         "float max_bone_count_inv = 1.0 / float(max_bone_count); \nconst" + qualifier +
         "float half_texel = 0.5 * max_bone_count_inv; \nlayout(location=" + "0" + ") in vec3 in_vertex;\n";
    if (normals)
        t += "layout(location=2) in vec3 in_normal;\n";
    if (tangents)
        t += "layout(location=3) in vec4 in_tangent;\n";
    if (key.bonesPerVertex == 2)
        t += "layout(location=4) in ivec2 in_boneIndices;\nlayout(location=5) in vec2  in_boneWeights;\n";
    else if (key.bonesPerVertex == 4)
        t += "layout(location=4) in ivec4 in_boneIndices;\nlayout(location=5) in vec4  in_boneWeights;\n";
    else
        t += "layout(location=4) in int in_boneIndices;\n";
    t += "out vec3 out_pos;\n";
    if (normals)
        t += "out vec3 out_normal;\n";
    if (tangents)
        t += "out vec4 out_tangent;\n";
    t += "\n";

    if (key.methodKind == TFMethod::kUniformBuffer)
        t += "uniform MtxBlock { vec4 bones[max_bone_count*3]; } Matrices;\n";
    else if (key.methodKind == TFMethod::kTexture)
        // A vertex stage's samplers default to lowp in GLSL ES, and drivers that honour it
        // fetch the bone rows at half precision or less: ask for full precision there.
        t += es ? "uniform highp sampler2D bones;\n" : "uniform sampler2D bones;\n";
    else
        t += "uniform vec4 bones[max_bone_count*3];\n";

    // Each kind of source yields the same three vec4 per bone, so the rest of the shader doesn't
    // depend on the method. For the texture, 0.166, 0.5 and 0.833 are the centres of the three
    // texels in a row, and the level is given explicitly as 0.
    t += "#define GET_MATRIX(idx) ";
    if (key.methodKind == TFMethod::kUniformBuffer)
        t += "mat4( Matrices.bones[int(idx)*3 + 0], Matrices.bones[int(idx)*3 + 1], Matrices.bones[int(idx)*3 + 2]";
    else if (key.methodKind == TFMethod::kTexture)
        t += std::string("mat4(") + "textureLod(bones, vec2(0.166, (float(idx) * max_bone_count_inv) + half_texel), 0.0), " +
             "textureLod(bones, vec2(0.5, (float(idx) * max_bone_count_inv) + half_texel), 0.0), " +
             "textureLod(bones, vec2(0.833, (float(idx) * max_bone_count_inv) + half_texel), 0.0) ";
    else
        t += "mat4( bones[int(idx)*3 + 0], bones[int(idx)*3 + 1], bones[int(idx)*3 + 2]";
    // The stored rows of the bone matrix become columns here, so the shader multiplies with the
    // vector on the left: each component is the dot product of the position and one row. The last
    // column completes the matrix.
    t += ", vec4(0.0, 0.0, 0.0, 1.0))\n\nvoid main(void)\n{\n\tvec4 inpos = vec4(in_vertex.xyz, 1.0);\n";

    if (key.bonesPerVertex == 2 || key.bonesPerVertex == 4)
    {
        // Blends the matrices by weight and transforms once. The first bone is taken
        // unconditionally, while the others are skipped at weight 0, which saves their fetches.
        t += " mat4 localToWorldMatrix = GET_MATRIX(in_boneIndices.x) * in_boneWeights[0];\n";
        t += "\tif(in_boneWeights[1] > 0.0)\n";
        t += "\t\tlocalToWorldMatrix += GET_MATRIX(in_boneIndices.y) * in_boneWeights[1] ;\n ";
        if (key.bonesPerVertex == 4)
        {
            t += "\tif(in_boneWeights[2] > 0.0)\n";
            t += "\t\tlocalToWorldMatrix += GET_MATRIX(in_boneIndices.z) * in_boneWeights[2] ;\n ";
            t += "\tif(in_boneWeights[3] > 0.0)\n";
            t += "\t\tlocalToWorldMatrix += GET_MATRIX(in_boneIndices.w) * in_boneWeights[3] ;\n ";
        }
    }
    else
    {
        t += " mat4 localToWorldMatrix = GET_MATRIX(in_boneIndices);\n";
    }
    t += "\tout_pos = (inpos * localToWorldMatrix).xyz;\n\tgl_Position = vec4(out_pos.xyz, 1.0);\n";
    // A w of 0 leaves the translation out, and it stays 0 after the product, so normalizing the
    // vec4 gives the same result as normalizing its xyz. The tangent's own w is passed through
    // unchanged.
    if (normals)
        t += "\tout_normal = normalize( ( vec4(in_normal.xyz, 0.0) * localToWorldMatrix)).xyz;\n";
    if (tangents)
        t += "\tout_tangent = vec4( normalize( ( vec4(in_tangent.xyz, 0.0) * localToWorldMatrix)).xyz, in_tangent.w);\n";
    t += "}\n";
    return t;
}

// ---- Pose buffers and jobs ------------------------------------------------------------------

void TransformFeedbackSkinningGLES::UpdateSkinPoseBuffer(TransformFeedbackSkinPoseBuffer& pose,
                                                         const Matrix4x4f* matrices, int32_t boneCount)
{
    if (matrices == nullptr || boneCount <= 0)
        return;
    // Rounds up to a multiple of 8, so 1 to 8 bones give 8 and 9 give 16. The capacity is part of
    // the program key, and this keeps meshes with similar bone counts on the same program.
    const uint32_t capacity = (static_cast<uint32_t>(boneCount) + 7u) & ~7u;
    // A method is kept as long as it can hold the new capacity. Clearing the pointer after the
    // delete makes the block below choose another.
    if (capacity != pose.m_BoneCapacity && pose.m_Method != nullptr && !pose.m_Method->CanHandle(capacity))
    {
        TALVO_DELETE(pose.m_Method, kMemGfxDevice);
        pose.m_Method = nullptr;
    }
    pose.m_BoneCapacity = capacity;
    if (pose.m_Method == nullptr)
    {
        // Tried in a fixed order: plain uniforms, then a uniform buffer, then a texture. The kind
        // chosen becomes part of the program key.
        if (UniformTFMethod::Fits(capacity))
            pose.m_Method = TALVO_NEW(UniformTFMethod, kMemGfxDevice)(m_Device);
        else if (UniformBufferTFMethod::Fits(capacity))
            pose.m_Method = TALVO_NEW(UniformBufferTFMethod, kMemGfxDevice)();
        else if (TextureTFMethod::Fits(capacity))
            pose.m_Method = TALVO_NEW(TextureTFMethod, kMemGfxDevice)(m_Device);
        else
        {
            // No method holds this many bones: the mesh keeps what it last showed.
            if (!s_WarnedTooManyBones)
                WarningString("GPU skinning: too many bones for this device; the skinned mesh is not updated");
            s_WarnedTooManyBones = true;
            // m_Method is still null here, and SkinMeshOnGPU drops jobs for such a pose.
            return;
        }
    }
    float* rows = pose.m_Method->Map(capacity * 12);
    if (rows == nullptr)
        return;
    // Rows between the bone count and the capacity are not written, so the vertices' bone indices
    // must stay below boneCount.
    const uint32_t filled = std::min(capacity, static_cast<uint32_t>(boneCount));
    for (uint32_t i = 0; i < filled; ++i)
    {
        const float* m = matrices[i].GetPtr();
        // Picks the first three rows out of a column-major matrix, with the translation m[12],
        // m[13], m[14] at the end of each. The fourth row is left out because the shader supplies
        // it.
        const float bone[12] = {m[0], m[4], m[8], m[12], m[1], m[5], m[9], m[13], m[2], m[6], m[10], m[14]};
        std::memcpy(rows + i * 12, bone, sizeof(bone));
    }
    pose.m_Method->Upload();
}

// Checks the job and finds its program, but draws nothing until Flush. The job keeps a pointer to
// the pose, which therefore has to live until then.
void TransformFeedbackSkinningGLES::SkinMeshOnGPU(const GPUSkinningInfo& info, TransformFeedbackSkinPoseBuffer& pose)
{
    const uint32_t bones = info.bonesPerVertex;
    const DrawBufferDataGLES* source = GetDrawBufferDataGLES(info.source.buffer);
    const DrawBufferDataGLES* boneData = GetDrawBufferDataGLES(info.weightBuffer);
    // 64 bits keep the size products below from wrapping. For 1000 vertices with position, normal
    // and four bones, the source stride must be at least 24, the source hold 1000 strides and the
    // weight buffer 32000 bytes.
    const uint64_t vertices = info.vertexCount;
    // Only what the buffers really hold is read: a job that would read past them is dropped.
    const bool usable = pose.m_Method != nullptr && (bones == 1 || bones == 2 || bones == 4) && info.vertexCount > 0 &&
                        info.destination != nullptr && source != nullptr && boneData != nullptr &&
                        info.source.stride >= static_cast<int32_t>(OutputStride(info.channelMask)) &&
                        source->size >= vertices * static_cast<uint64_t>(info.source.stride) &&
                        boneData->size >= vertices * BoneStride(bones) &&
                        vertices * OutputStride(info.channelMask) <= 0x7FFFFFFFull;
    if (usable)
    {
        // Drops unknown bits and adds the position, so equivalent masks share one program.
        const uint32_t mask = (info.channelMask & (kTFChannelNormal | kTFChannelTangent)) | kTFChannelPosition;
        const TFProgramKey key{bones, mask, pose.m_BoneCapacity,
                               pose.m_Method->GetKind()};
        if (const TFProgramEntry* entry = FindOrCreateProgram(m_Device, key))
            m_Jobs.push_back(Job{entry->program, entry->bonesLocation, info.source, info.weightBuffer, info.destination,
                                 &pose, info.vertexCount, bones, key.channelMask});
    }
    // Tested outside the check above: even if the frame's last job is dropped, those queued before
    // it must still run.
    if (info.lastThisFrame)
        Flush();
}

void TransformFeedbackSkinningGLES::Flush()
{
    // Cleared even when there is nothing to do, so the list describes this flush and not an
    // earlier one.
    m_LastFlushOrder.clear();
    if (m_Jobs.empty())
        return;
    FunctionTableGLES& gl = m_Device.GetFunctions();
    // Brings jobs with the same program together to save program changes; the stable sort keeps
    // their queue order within one program.
    std::stable_sort(m_Jobs.begin(), m_Jobs.end(), [](const Job& a, const Job& b) { return a.program < b.program; });
    // The draws exist for their captured vertices, so nothing is to be rasterized until the flag
    // is cleared after the loop.
    gl.Enable(kGLCapRasterizerDiscard);
    for (const Job& job : m_Jobs)
    {
        DrawBufferDataGLES* destination = GetDrawBufferDataGLES(job.destination);
        DrawBufferDataGLES* source = GetDrawBufferDataGLES(job.source.buffer);
        DrawBufferDataGLES* boneData = GetDrawBufferDataGLES(job.boneData);
        if (job.pose->m_Method == nullptr || source->dataBuffer == nullptr || boneData->dataBuffer == nullptr)
            continue;
        // Takes the larger of the present size and what the job writes, so a destination is never
        // shrunk.
        const size_t bytes = std::max(destination->size, static_cast<size_t>(job.vertexCount) * OutputStride(job.channelMask));
        destination->size = bytes;
        destination->EnsureStorage(bytes);
        if (destination->dataBuffer == nullptr)
            continue;
        gl.BindTransformFeedbackBuffer(0, destination->dataBuffer->GetName());
        // The program comes before the method's Bind, because the uniform method writes into the
        // program in use.
        m_Device.BindProgram(job.program, false, 0);
        job.pose->m_Method->Bind(job.bonesLocation);

        const bool normals = (job.channelMask & kTFChannelNormal) != 0;
        const bool tangents = (job.channelMask & kTFChannelTangent) != 0;
        ChannelInfo channels[kShaderChannelCount] = {};
        VertexChannelBindings bindings;
        // In ChannelInfo the first two values are the stream and the byte offset. Stream 0 is the
        // source mesh, laid out as position, normal, tangent.
        channels[kVertexChannelPosition] = ChannelInfo{0, 0, kVertexFormatFloat, 3};
        bindings.Bind(kVertexChannelPosition, kVertexCompVertex);
        if (normals)
        {
            channels[kVertexChannelNormal] = ChannelInfo{0, 12, kVertexFormatFloat, 3};
            bindings.Bind(kVertexChannelNormal, kVertexCompNormal);
        }
        if (tangents)
        {
            // The tangent follows the normal at byte 24, or moves up to 12 when there is none.
            channels[kVertexChannelTangent] = ChannelInfo{0, static_cast<uint8_t>(normals ? 24 : 12), kVertexFormatFloat, 4};
            bindings.Bind(kVertexChannelTangent, kVertexCompTexCoord0);
        }
        // Indices on channel 4 (attribute 4), weights on channel 5 (attribute 5).
        if (job.bonesPerVertex == 4)
        {
            // In the weight buffer the weights come first and the indices after them, at byte 16
            // for four bones and 8 for two.
            channels[5] = ChannelInfo{1, 0, kVertexFormatFloat, 4};
            channels[4] = ChannelInfo{1, 16, kVertexFormatUInt32, 4};
        }
        else if (job.bonesPerVertex == 2)
        {
            channels[5] = ChannelInfo{1, 0, kVertexFormatFloat, 2};
            channels[4] = ChannelInfo{1, 8, kVertexFormatUInt32, 2};
        }
        else
        {
            channels[4] = ChannelInfo{1, 0, kVertexFormatUInt32, 1};
        }
        bindings.Bind(4, static_cast<VertexComponent>(kVertexCompTexCoord0 + 1));
        // With a single bone the shader declares no weight input, so channel 5 stays unbound.
        if (job.bonesPerVertex > 1)
            bindings.Bind(5, static_cast<VertexComponent>(kVertexCompTexCoord0 + 2));
        const VertexDeclarationGLES declaration(channels);
        const VertexStreamGLES streams[2] = {
            {source->dataBuffer->GetName(), job.source.stride},
            {boneData->dataBuffer->GetName(), static_cast<int32_t>(BoneStride(job.bonesPerVertex))}};
        gl.SetupVertexAttributes(bindings, declaration.GetChannels(), streams, 0, 2, 0, DefaultVertexStreamGLES());

        // As points, each vertex runs through the shader once and is written once, in order, so
        // the output lines up with the source vertices.
        gl.DrawCapture(kPrimitivePoints, static_cast<int32_t>(job.vertexCount));
        job.pose->m_Method->Done();
        destination->dataBuffer->RecordUpdate();
        source->dataBuffer->RecordRender();
        boneData->dataBuffer->RecordRender();
        // Records jobs that were really drawn; skipped ones don't appear.
        m_LastFlushOrder.push_back(job.program);
    }
    m_Jobs.clear();
    gl.Disable(kGLCapRasterizerDiscard);
    if (GetGraphicsCaps().gles.hasUniformBuffers)
        gl.BindUniformBuffer(0, 0);
    // A buffer must not stay bound for capture while later draws read it as vertex data.
    gl.BindTransformFeedbackBuffer(0, 0);
}

// After a lost context the names no longer refer to anything, so they are forgotten without being
// deleted. In both cases the cache object stays and programs are generated again on demand. Queued
// jobs hold program names by value, so run them before calling this.
void ReleaseSkinningPrograms(bool contextLost)
{
    if (s_Programs == nullptr)
        return;
    FunctionTableGLES* gl = GetCurrentFunctionTableGLES();
    if (!contextLost && gl != nullptr)
    {
        if (HasName(s_Programs->fragmentShader))
            gl->DeleteShader(s_Programs->fragmentShader);
        for (TFProgramMap::value_type& entry : s_Programs->programs)
        {
            gl->DeleteProgram(entry.second.program);
            gl->DeleteShader(entry.second.vertexShader);
        }
    }
    s_Programs->fragmentShader = 0;
    s_Programs->programs.clear();
}

// Answers 0 before the cache exists instead of creating it, so asking has no side effect.
size_t GetSkinningProgramCount()
{
    return s_Programs != nullptr ? s_Programs->programs.size() : 0;
}

// Deleting the method also gives back its GL buffer or textures. No queued job may still point at
// this pose.
TransformFeedbackSkinPoseBuffer::~TransformFeedbackSkinPoseBuffer()
{
    if (m_Method != nullptr)
        TALVO_DELETE(m_Method, kMemGfxDevice);
}
