/*
 * Checks how GPU programs are created, skipped and parameterised, and how shader source is split
 * by stage. The fixture points the global device, caps, back ends and value lookups at test
 * versions before a test and puts them back afterwards, so a test that changes them needs no
 * cleanup of its own. The parameter tests register names in a GpuProgramParameters, let it sort
 * them, then read the prepared byte buffer back int by int, because the byte layout itself is the
 * contract. The source text tests run without the fixture, since they only pass strings and bytes
 * to free functions.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/GpuProgram.h"
#include "Runtime/Graphics/GpuProgramParameters.h"
#include "Runtime/Graphics/GraphicsCaps.h"
#include "Runtime/Graphics/ShaderPropertySheet.h"
#include "Runtime/Graphics/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Graphics/Tests/Fuzz/ShaderDefineBlocksFuzzTarget.h"
#include "Runtime/Graphics/VertexChannelBindings.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Tests/Fuzz/FuzzSeeds.h"

namespace gpu_program_test
{
// Keeps the type it was made with, so that Creates can check that the requested number reached the
// factory unchanged.
class TestProgram : public GpuProgram
{
public:
    explicit TestProgram(int32_t type) : type(type) {}
    void ApplyBackEndState() override {}
    int32_t type;
};

// Ignores the source text and the output, so creation here depends on type, renderer and caps
// alone. The caller owns the returned object; Creates deletes it.
GpuProgram* CreateTestProgram(int32_t type, const char*, GpuProgramCreateOutput&)
{
    return new TestProgram(type);
}

// Sets up the name table on first use, so a test can ask for an id at any point. Ids are compared
// through their index member.
FastPropertyName Name(const char* text)
{
    if (!IsPropertyNameTableInitialized())
        InitPropertyNameTable();
    return GetPropertyNameID(text);
}

// A recording device of the given renderer, the caps at a GL level, and a back end whose
// programs remember their type.
class GpuProgramTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The result is dropped: the call is made so that the name table exists before a test adds
        // parameters by name or runs a lookup that calls GetPropertyNameID directly.
        Name("_Init");
        ResetGraphicsCaps();
        // The global keeps a pointer to a fixture member, so TearDown has to clear it before the
        // fixture is destroyed.
        SetGfxDevice(&device);
        GpuProgramBackEnds backEnds;
        // Both hooks get the same factory, so a made program tells which type was asked for, but
        // not which hook was used.
        backEnds.createGlsl = &CreateTestProgram;
        backEnds.createMetal = &CreateTestProgram;
        SetGpuProgramBackEnds(backEnds);
    }
    void TearDown() override
    {
        // Undoes each global that SetUp or a test may have replaced. The value lookups are
        // included because the per-draw texture test installs its own and leaves them in place
        // when it ends.
        SetGpuProgramBackEnds(GpuProgramBackEnds());
        SetGfxDevice(nullptr);
        ResetGraphicsCaps();
        SetShaderValueLookups(GetDefaultShaderValueLookups());
    }
    // Changes the renderer and the level and nothing else. Caps flags set earlier in a test stay
    // on, which is why a test that needs them off resets the caps first. The level is written for
    // Metal and the null renderer too.
    void Use(GfxDeviceRenderer renderer, int32_t level)
    {
        device.SetRenderer(renderer);
        GetGraphicsCaps().gles.level = level;
    }
    // Whether a program of the type is made; the made program is freed.
    bool Creates(int32_t type)
    {
        GpuProgramCreateOutput output;
        GpuProgram* program = device.CreateGpuProgram(type, "void main(){}", output);
        const bool made = program != nullptr;
        if (made)
        {
            // The cast holds because CreateTestProgram is the one factory the fixture installs. A
            // test that installs another program class must not go through here.
            EXPECT_EQ(static_cast<TestProgram*>(program)->type, type);
        }
        // Deleting null does nothing, so the refused and the made case share this path, and the
        // output is destroyed in both.
        delete program;
        output.Destroy();
        return made;
    }
    // Lists the types that can be made, each followed by a space, as in "4 5 ". The range stops at
    // 1 and 24 because 0 and 25 log an error, and callers check that the log stays empty.
    std::string CreatedTypes()
    {
        std::string text;
        for (int32_t type = 1; type <= 24; ++type)
        {
            if (Creates(type))
                text += std::to_string(type) + " ";
        }
        return text;
    }
    // Unlike CreatedTypes this goes past both ends of the range, as asking about a type makes no
    // program. The expected strings therefore also state that 0, 25 and 26 are not skipped.
    std::string SkippedTypes()
    {
        std::string text;
        for (int32_t type = 0; type <= 26; ++type)
        {
            if (ShouldSkipGpuProgramType(type))
                text += std::to_string(type) + " ";
        }
        return text;
    }

    // GoogleTest builds a new fixture for each test, so recorded calls and the renderer start
    // afresh. The device also supplies the built-in values given to PrepareValues.
    RecordingGfxDevice device;
};

// Within a renderer the rows mostly build up: on ES 3.x level 2 gives types 4 and 5, level 3 adds
// 3 and level 4 adds 2. The desktop row at level 14 breaks that pattern and makes none, so a plain
// "level at least" test would not satisfy the table.
TEST_F(GpuProgramTest, CreationFollowsTheLevelAndRendererTable)
{
    struct Case
    {
        GfxDeviceRenderer renderer;
        int32_t level;
        const char* created;
    };
    const Case cases[] = {
        {kGfxRendererOpenGLES20, 1, "5 "},
        {kGfxRendererOpenGLES3x, 2, "4 5 "},
        {kGfxRendererOpenGLES3x, 3, "3 4 5 "},
        {kGfxRendererOpenGLES3x, 4, "2 3 4 5 "},
        {kGfxRendererOpenGLCore, 6, "6 "},
        {kGfxRendererOpenGLCore, 9, "6 7 "},
        {kGfxRendererOpenGLCore, 11, "6 7 8 "},
        {kGfxRendererOpenGLCore, 14, ""},
        {kGfxRendererMetal, 0, "23 24 "},
        {kGfxRendererNull, 4, ""},
    };
    // One capture spans all rows, which pins down that a known type the device cannot run is
    // refused silently. Only unknown numbers log.
    LogCapture log;
    for (const Case& c : cases)
    {
        Use(c.renderer, c.level);
        EXPECT_EQ(CreatedTypes(), c.created) << "renderer " << c.renderer << " level " << c.level;
    }
    EXPECT_TRUE(log.Messages().empty());
}

// The flags add to what the level allows and are left on from step to step: the first brings in
// type 5, the second 4, the third both 2 and 3. Types 7 and 8 stay out because the level is still
// 6.
TEST_F(GpuProgramTest, CapsFlagsLetADesktopContextRunESPrograms)
{
    Use(kGfxRendererOpenGLCore, 6);
    GetGraphicsCaps().gles.acceptsES2Programs = 1;
    EXPECT_EQ(CreatedTypes(), "5 6 ");
    GetGraphicsCaps().gles.acceptsES3Programs = 1;
    EXPECT_EQ(CreatedTypes(), "4 5 6 ");
    GetGraphicsCaps().gles.acceptsES31Programs = 1;
    EXPECT_EQ(CreatedTypes(), "2 3 4 5 6 ");

    // An ES 3.0 device takes the 3.1 types only with the flag.
    ResetGraphicsCaps();
    // Called after the reset so that level 2 holds whatever the reset leaves in the caps.
    Use(kGfxRendererOpenGLES3x, 2);
    EXPECT_EQ(CreatedTypes(), "4 5 ");
    GetGraphicsCaps().gles.acceptsES31Programs = 1;
    EXPECT_EQ(CreatedTypes(), "2 3 4 5 ");
}

TEST_F(GpuProgramTest, UnrecognisedTypesLogAndMakeNothing)
{
    Use(kGfxRendererOpenGLES3x, 4);
    // The values sit just outside 1 to 24 on both sides, far above it, and below zero. The device
    // is at a level where ES types 2 to 5 can be made, so the refusal comes from the number and
    // not from the caps.
    for (int32_t type : {0, 25, 99, -1})
    {
        // A new capture for each type makes the count of one message apply to that type alone.
        LogCapture log;
        EXPECT_FALSE(Creates(type)) << type;
        ASSERT_EQ(log.Messages().size(), 1u) << type;
        EXPECT_EQ(log.Messages()[0], kGpuProgramUnrecognisedError);
        // The text is spelled out because comparing the log with the constant would still pass if
        // the constant itself were edited.
        EXPECT_EQ(std::string(kGpuProgramUnrecognisedError),
                  "GpuProgram creation error: shader program type is unrecognised. You might have a precompiled "
                  "shader asset from an old Talvo version.");
    }
}

TEST_F(GpuProgramTest, WithoutAnInstalledBackEndNoProgramIsMade)
{
    // Replaces the factories from SetUp with an empty set. With them, this renderer and level
    // would give "2 3 4 5 "; without them the same requests return null and log nothing.
    SetGpuProgramBackEnds(GpuProgramBackEnds());
    Use(kGfxRendererOpenGLES3x, 4);
    LogCapture log;
    EXPECT_EQ(CreatedTypes(), "");
    EXPECT_TRUE(log.Messages().empty());
}

// In these rows the skipped types are exactly those from 1 to 24 that the creation table refuses,
// apart from the null renderer, which creates nothing and yet skips nothing.
TEST_F(GpuProgramTest, SkippedTypesFollowTheRendererAndLevel)
{
    struct Case
    {
        GfxDeviceRenderer renderer;
        int32_t level;
        const char* skipped;
    };
    const Case cases[] = {
        {kGfxRendererNull, 4, ""},
        {kGfxRendererOpenGLES3x, 2,
         "1 2 3 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 "},
        {kGfxRendererOpenGLES3x, 4, "1 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 "},
        {kGfxRendererOpenGLCore, 11, "1 2 3 4 5 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 "},
        {kGfxRendererMetal, 0, "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 "},
    };
    for (const Case& c : cases)
    {
        Use(c.renderer, c.level);
        EXPECT_EQ(SkippedTypes(), c.skipped) << "renderer " << c.renderer << " level " << c.level;
    }
    // The desktop flags for ES programs are not consulted when skipping.
    Use(kGfxRendererOpenGLCore, 6);
    GetGraphicsCaps().gles.acceptsES2Programs = 1;
    EXPECT_TRUE(ShouldSkipGpuProgramType(kGpuProgramGLES));
}

TEST_F(GpuProgramTest, BaseProgramAndCreateOutput)
{
    // TestProgram overrides neither the kind nor the support flag, so -1 and "supported" are the
    // defaults of the base class.
    TestProgram program(5);
    EXPECT_EQ(program.GetProgramKind(), -1);
    EXPECT_TRUE(program.IsSupported());
    program.SetNotSupported(true);
    EXPECT_FALSE(program.IsSupported());

    GpuProgramCreateOutput output;
    EXPECT_EQ(output.parameters, nullptr);
    // Both parts of the output are made on first request, and later requests return the same
    // object. This reference is good only until Destroy, which leaves both pointers null.
    VertexChannelBindings& bindings = output.GetOrCreateChannelBindings();
    EXPECT_EQ(bindings.usedChannels, 0u);
    EXPECT_EQ(&output.GetOrCreateParameters(), output.parameters);
    EXPECT_EQ(&output.GetOrCreateChannelBindings(), &bindings);
    output.Destroy();
    EXPECT_EQ(output.parameters, nullptr);
    EXPECT_EQ(output.channelBindings, nullptr);
}

// Parameter layouts -------------------------------------------------------------------------------

int32_t ReadInt(const dynamic_array<uint8_t>& buffer, size_t& at)
{
    int32_t value;
    // Copied rather than read through a cast pointer because the offset need not be aligned: one
    // test puts a single byte in front, so its first int starts at offset 1. The bounds are not
    // checked here; callers keep the offset inside the buffer.
    std::memcpy(&value, buffer.data() + at, 4);
    at += 4;
    return value;
}

// Advances the same offset as ReadInt, so a test can walk a mix of ints and floats in the order
// they were written.
float ReadFloat(const dynamic_array<uint8_t>& buffer, size_t& at)
{
    float value;
    std::memcpy(&value, buffer.data() + at, 4);
    at += 4;
    return value;
}

TEST_F(GpuProgramTest, FinalizeSortsByNameAsSignedNumbers)
{
    // A built-in matrix id has its top bit set (negative), a user id is small, a built-in
    // vector id is large and positive.
    const char* matrixName = GetBuiltinMatrixParamName(1);
    const char* vectorName = GetBuiltinVectorParamName(3);
    GpuProgramParameters params;
    // Added in the order vector, matrix, user value, which differs from the sorted order, so
    // Finalize has to move entries. Adding leaves the layout dirty until then.
    params.AddVectorParam(vectorName, 10, 0, 4, -1, nullptr);
    params.AddMatrixParam(matrixName, 11, 0, 4, 4, -1, nullptr);
    params.AddVectorParam("_UserValue", 12, 0, 4, -1, nullptr);
    EXPECT_EQ(params.GetState(), GpuProgramParameters::kStateDirty);
    params.Finalize();
    EXPECT_TRUE(params.IsReady());

    const int32_t expected[] = {Name(matrixName).index, Name("_UserValue").index, Name(vectorName).index};
    // The rest of the test depends on this. Signed order is matrix, user, vector; if the ids were
    // compared as unsigned, the matrix with its top bit set would come last instead of first.
    ASSERT_LT(expected[0], 0);
    ASSERT_EQ(params.GetNameLookup().size(), 3u);
    for (int i = 0; i < 3; ++i)
    {
        // A lookup entry packs the name id, the block and the position into 64 bits. The value
        // array is sorted as well, so for global parameters the position in the entry equals its
        // place in the lookup.
        const uint64_t entry = params.GetNameLookup()[i];
        EXPECT_EQ(GpuProgramParameters::LookupNameID(entry), expected[i]) << i;
        EXPECT_EQ(GpuProgramParameters::LookupConstantBuffer(entry), GpuProgramParameters::kGlobalBlock);
        EXPECT_EQ(GpuProgramParameters::LookupParamIndex(entry), i);
        EXPECT_EQ(params.GetValueParams()[i].nameID, expected[i]);
    }
    // The 12 is the index given to AddVectorParam, which sorting leaves attached to its name; the
    // parameter's place in the array is now 1.
    EXPECT_EQ(params.FindValueParam(Name("_UserValue").index)->index, 12);
    EXPECT_EQ(params.FindValueParam(Name("_Missing").index), nullptr);
}

TEST_F(GpuProgramTest, ConstantBufferEntriesComeAfterTheGlobalOnesInTheLookup)
{
    GpuProgramParameters params;
    // The returned number is what later calls pass to place a parameter in this block, while -1
    // means the global block.
    const int32_t block = params.AddConstantBuffer("PerMaterial", 64);
    params.AddVectorParam("_B", 16, 0, 4, block, nullptr);
    params.AddVectorParam("_A", 0, 0, 4, block, nullptr);
    params.AddVectorParam("_C", 3, 0, 4, -1, nullptr);
    params.AddVectorParam("_Lost", 3, 0, 4, 7, nullptr); // no such buffer
    params.Finalize();
    // Four parameters were added but three are listed: the one that names block 7 is dropped and
    // cannot be found by name either.
    ASSERT_EQ(params.GetNameLookup().size(), 3u);
    const GpuProgramParameters::ValueParameter* a = params.FindValueParam(Name("_A").index);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->index, 0);
    const dynamic_array<GpuProgramParameters::ValueParameter>& values = params.GetConstantBuffers()[0].values;
    // Ids are compared, rather than _A being expected first, because the order inside a block
    // follows the name ids and neither the spelling nor the offsets 16 and 0.
    EXPECT_LT(values[0].nameID, values[1].nameID);
    EXPECT_EQ(params.FindValueParam(Name("_Lost").index), nullptr);
}

TEST_F(GpuProgramTest, BuiltinObjectMatricesAreBindingsNotValues)
{
    GpuProgramParameters params;
    const int32_t block = params.AddConstantBuffer("PerDraw", 128);
    // An instance matrix is stored in the binding slot of its own built-in number and never
    // reaches the value arrays. Slot 1 is not added here, and its location of -1 marks it as
    // absent.
    params.AddMatrixParam(GetBuiltinInstanceMatrixParamName(0), 5, 0, 4, 4, -1, nullptr);
    params.AddMatrixParam(GetBuiltinInstanceMatrixParamName(2), 64, 0, 3, 4, block, nullptr);
    params.Finalize();
    EXPECT_TRUE(params.GetValueParams().empty());
    EXPECT_TRUE(params.GetConstantBuffers()[0].values.empty());
    const BuiltinMatrixParamBindings& bindings = params.GetBuiltinMatrixBindings();
    EXPECT_EQ(bindings.bindings[0].location, 5);
    EXPECT_EQ(bindings.bindings[0].rows, 4);
    EXPECT_EQ(bindings.bindings[0].constantBuffer, 0);
    EXPECT_EQ(bindings.bindings[1].location, -1);
    EXPECT_EQ(bindings.bindings[2].location, 64);
    EXPECT_EQ(bindings.bindings[2].rows, 3);
    // The block is identified by the low 16 bits of its name id with its size in the upper 16. For
    // a name id of 0x1234 and 128 bytes the key is 0x00801234. A matrix in the global block has 0
    // here.
    const uint32_t expectedBlock = (static_cast<uint32_t>(Name("PerDraw").index) & 0xFFFFu) | (128u << 16);
    EXPECT_EQ(static_cast<uint32_t>(bindings.bindings[2].constantBuffer), expectedBlock);
}

TEST_F(GpuProgramTest, UserNamesCollectOrdinaryPropertiesOnly)
{
    GpuProgramParameters params;
    GpuProgramUserNames names;
    params.AddVectorParam("_Color", 0, 0, 4, -1, &names);
    params.AddVectorParam(GetBuiltinVectorParamName(0), 1, 0, 4, -1, &names);
    params.AddTextureParam("_MainTex", 0, -1, kTexDim2D, &names);
    params.AddTextureParam(GetBuiltinTextureParamName(0), 1, -1, kTexDim2D, &names);
    params.AddVectorParam("_Color", 2, 0, 4, -1, &names);
    // Five additions give two names: the built-ins are left out, the second _Color is not
    // repeated, and the order is that of first appearance.
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0], Name("_Color").index);
    EXPECT_EQ(names[1], Name("_MainTex").index);
}

TEST_F(GpuProgramTest, BufferParamsAreIndexedByBindingOnGLES)
{
    // The renderer is chosen before the parameters are added, since it decides how buffer
    // parameters are laid out.
    Use(kGfxRendererOpenGLES3x, 4);
    GpuProgramParameters gles;
    gles.AddBufferParam("_Data", 2, nullptr, 7, 8);
    gles.AddBufferParam("_Other", 0, nullptr, 1, 1);
    gles.AddBufferParam("_Bad", -1, nullptr, 1, 1);
    // The array position is the binding here. _Data at binding 2 stretches the array to three,
    // _Other fills slot 0, slot 1 keeps -1 as its name and binding, and the negative binding adds
    // nothing.
    ASSERT_EQ(gles.GetBufferParams().size(), 3u);
    EXPECT_EQ(gles.GetBufferParams()[0].nameID, Name("_Other").index);
    EXPECT_EQ(gles.GetBufferParams()[1].nameID, -1);
    EXPECT_EQ(gles.GetBufferParams()[1].binding, -1);
    EXPECT_EQ(gles.GetBufferParams()[2].value1, 7);

    Use(kGfxRendererMetal, 0);
    GpuProgramParameters metal;
    metal.AddBufferParam("_Data", 2, nullptr, 7, 8);
    metal.AddBufferParam("_Other", 0, nullptr, 1, 1);
    // On Metal the entries stay in the order they were added, without filler slots, so the first
    // one is _Data with binding 2.
    ASSERT_EQ(metal.GetBufferParams().size(), 2u);
    EXPECT_EQ(metal.GetBufferParams()[0].binding, 2);
}

TEST_F(GpuProgramTest, PrepareValuesWritesTheExactBuffer)
{
    ShaderPropertySheet sheet(kMemShader);
    sheet.SetFloat(Name("_Scalar"), 2.5f);
    sheet.SetVector(Name("_Vec"), Vector4f(1, 2, 3, 4));
    // Sixteen different numbers make a transposed or shifted matrix visible when the floats are
    // read back.
    Matrix4x4f matrix;
    for (int i = 0; i < 16; ++i)
        matrix.m_Data[i] = static_cast<float>(i);
    sheet.SetMatrix(Name("_Mat"), matrix);
    sheet.SetTextureID(Name("_Tex"), TextureID(42), kTexDim2D);

    BuiltinShaderParamValues builtins;
    builtins.SetVectorParam(5, Vector4f(9, 8, 7, 6));

    GpuProgramParameters params;
    params.AddVectorParam("_Vec", 0, 0, 4, -1, nullptr);
    params.AddVectorParam("_Scalar", 1, 0, 1, -1, nullptr);
    params.AddMatrixParam("_Mat", 2, 0, 4, 4, -1, nullptr);
    params.AddVectorParam(GetBuiltinVectorParamName(5), 3, 0, 4, -1, nullptr);
    params.AddTextureParam("_Tex", 3, -1, kTexDim2D, nullptr);
    params.AddTextureParam("_NoTex", 4, -1, kTexDimCube, nullptr);
    params.AddBufferParam("_Buf", 0, nullptr, 0, 0);

    dynamic_array<uint8_t> buffer;
    buffer.push_back(0xAB); // what an earlier stage wrote stays
    GpuProgramPatchInfo patches;
    // Starts out true so that the check below proves the call clears it when no per-draw value is
    // used.
    bool perDraw = true;
    // Finalize is not called beforehand; the layout is ready afterwards because PrepareValues
    // brings it up to date. The 100 is a base offset that shows up in the patch records and not in
    // the bytes.
    params.PrepareValues(sheet, device.GetBuiltinParamValues(), buffer, 100, &patches, perDraw);
    EXPECT_FALSE(perDraw);
    EXPECT_TRUE(params.IsReady());
    EXPECT_EQ(buffer[0], 0xAB);

    // Values in the sorted order; the built-in vector id is larger than any user id.
    size_t at = 1;
    int32_t vecOffset = -1;
    for (int32_t expected = 0; expected < 4; ++expected)
    {
        // The int in front of a value is its position in the sorted array, not the index passed to
        // AddVectorParam.
        EXPECT_EQ(ReadInt(buffer, at), expected);
        const GpuProgramParameters::ValueParameter& param = params.GetValueParams()[expected];
        // The index int has been read by now, so the offset is that of the value itself, less the
        // one leading byte. If _Vec came second after _Scalar, the offset would be 1 + 20 + 4 =
        // 25, vecOffset 24 and the patch offset 124.
        if (param.nameID == Name("_Vec").index)
            vecOffset = static_cast<int32_t>(at - 1);
        if (param.nameID == Name("_Scalar").index)
        {
            // A scalar still fills a whole 16-byte vector, with zeros after the first float.
            EXPECT_EQ(ReadFloat(buffer, at), 2.5f);
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(ReadFloat(buffer, at), 0.0f);
        }
        else if (param.nameID == Name("_Mat").index)
        {
            for (int k = 0; k < 16; ++k)
                EXPECT_EQ(ReadFloat(buffer, at), static_cast<float>(k));
        }
        else if (param.nameID == Name("_Vec").index)
        {
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(ReadFloat(buffer, at), static_cast<float>(k + 1));
        }
        else
        {
            // The device's built-in block was passed, not the local one.
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(ReadFloat(buffer, at), 0.0f);
        }
    }
    EXPECT_EQ(ReadInt(buffer, at), -1);
    EXPECT_EQ(ReadInt(buffer, at), 2);
    // Patch offsets point at the start of a texture entry, at its index and not at its texture id.
    // The four values take 128 bytes and the end mark and count 8, so this is 136 and the record
    // holds 236.
    const int32_t firstTexture = static_cast<int32_t>(at - 1);
    EXPECT_EQ(ReadInt(buffer, at), 3);
    EXPECT_EQ(ReadInt(buffer, at), -1);
    EXPECT_EQ(ReadInt(buffer, at), 42);
    EXPECT_EQ(ReadInt(buffer, at), 4);
    EXPECT_EQ(ReadInt(buffer, at), -1);
    EXPECT_EQ(ReadInt(buffer, at), 0); // no built-in textures made: the default cube is 0
    EXPECT_EQ(ReadInt(buffer, at), 0);
    EXPECT_EQ(ReadInt(buffer, at), 0); // no buffer in the sheet
    EXPECT_EQ(ReadInt(buffer, at), -1);
    // Nothing may follow the last end mark. The total is 1 + 128 + 8 for the texture section's
    // start, 24 for two textures, 8 for the buffer and 4 for the end, which makes 173 bytes.
    EXPECT_EQ(at, buffer.size());

    // Patch records: everything from the sheet and the built-in block, offsets of the
    // values relative to this call plus the base offset.
    EXPECT_EQ(patches.scalars.size(), 1u);
    EXPECT_EQ(patches.vectors.size(), 2u);
    ASSERT_EQ(patches.matrices.size(), 1u);
    EXPECT_EQ(patches.matrices[0].nameID, Name("_Mat").index);
    EXPECT_EQ(patches.matrices[0].sourceIndex, sheet.FindIndex(kShaderPropMatrix, Name("_Mat")));
    // Two textures were written but one is recorded: _NoTex fell back to a default and has no
    // source in the sheet to patch from. The unset buffer leaves no record for the same reason.
    ASSERT_EQ(patches.textures.size(), 1u);
    EXPECT_EQ(patches.textures[0].offset, firstTexture + 100);
    EXPECT_EQ(patches.textures[0].extra0, 3);
    EXPECT_EQ(patches.textures[0].extra1, -1);
    EXPECT_TRUE(patches.buffers.empty());
    // The records are told apart by name, so their order does not matter. For the built-in vector
    // the source index is its built-in number, 5; for _Mat above it is the position in the sheet.
    for (const GpuProgramPatchRecord& record : patches.vectors)
    {
        if (record.nameID == Name("_Vec").index)
            EXPECT_EQ(record.offset, vecOffset + 100);
        else
            EXPECT_EQ(record.sourceIndex, 5);
    }
}

TEST_F(GpuProgramTest, OneColumnParameterWritesSixteenBytes)
{
    ShaderPropertySheet sheet(kMemShader);
    sheet.SetFloat(Name("_Alone"), -3.0f);
    GpuProgramParameters params;
    params.AddVectorParam("_Alone", 0, 0, 1, -1, nullptr);
    dynamic_array<uint8_t> buffer;
    bool perDraw = false;
    // A null patch pointer is accepted by callers that need only the bytes.
    params.PrepareValues(sheet, device.GetBuiltinParamValues(), buffer, 0, nullptr, perDraw);
    // index, 16 bytes, -1, texture count 0, buffer end -1
    ASSERT_EQ(buffer.size(), 4u + 16u + 4u + 4u + 4u);
    size_t at = 4;
    EXPECT_EQ(ReadFloat(buffer, at), -3.0f);
    EXPECT_EQ(ReadFloat(buffer, at), 0.0f);
    EXPECT_EQ(ReadFloat(buffer, at), 0.0f);
    EXPECT_EQ(ReadFloat(buffer, at), 0.0f);
    EXPECT_EQ(ReadInt(buffer, at), -1);
}

// A per-draw texture source marks the buffer, and its patch record has no source index.
TEST_F(GpuProgramTest, PerDrawAndBuiltinTexturePatches)
{
    // Static so that a lambda without captures can name it and so that the returned address
    // outlives the call.
    static const BuiltinTextureParamValue perDrawValue{77, kTexDim2D, kTexDimAny, -1};
    ShaderValueLookups lookups = GetDefaultShaderValueLookups();
    lookups.getTextureEnv = [](const ShaderPropertySheet& sheet, const BuiltinShaderParamValues& builtins,
                               FastPropertyName name, ShaderValueSource& source) -> const BuiltinTextureParamValue* {
        if (name.index == GetPropertyNameID("_PerDraw").index)
        {
            // The 12 given as the source index does not reach the patch record, which holds -1 for
            // a per-draw source.
            source = {kShaderValuePerDraw, 12};
            return &perDrawValue;
        }
        // Other names go to the default lookup, so the built-in texture in this test resolves as
        // usual.
        return GetDefaultShaderValueLookups().getTextureEnv(sheet, builtins, name, source);
    };
    SetShaderValueLookups(lookups);

    ShaderPropertySheet sheet(kMemShader);
    GpuProgramParameters params;
    params.AddTextureParam("_PerDraw", 0, 2, kTexDim2D, nullptr);
    params.AddTextureParam(GetBuiltinTextureParamName(3), 1, 5, kTexDim2D, nullptr);
    dynamic_array<uint8_t> buffer;
    GpuProgramPatchInfo patches;
    bool perDraw = false;
    params.PrepareValues(sheet, device.GetBuiltinParamValues(), buffer, 0, &patches, perDraw);
    EXPECT_TRUE(perDraw);
    ASSERT_EQ(patches.textures.size(), 2u);
    EXPECT_EQ(patches.textures[0].sourceIndex, -1);
    EXPECT_EQ(patches.textures[0].extra1, 2);
    EXPECT_EQ(patches.textures[1].sourceIndex, 3);
    // A built-in texture id is its number with the top two bits set, here 0xC0000003, and the
    // source index repeats the plain number.
    EXPECT_EQ(static_cast<uint32_t>(patches.textures[1].nameID), 3u | 0xC0000000u);
    size_t at = 4 + 4; // end of values, texture count
    EXPECT_EQ(ReadInt(buffer, at), 0);
    EXPECT_EQ(ReadInt(buffer, at), 2);
    EXPECT_EQ(ReadInt(buffer, at), 77);
}

TEST_F(GpuProgramTest, PrepareValuesFromSheetWritesOnlyWhatTheSheetHolds)
{
    ShaderPropertySheet sheet(kMemShader);
    sheet.SetVector(Name("_Here"), Vector4f(1, 1, 1, 1));
    sheet.SetTextureID(Name("_Flat"), TextureID(5), kTexDim2D);
    // Set as 2D while the parameter below asks for a cube, so it is left out. _Any is 3D but its
    // parameter accepts any dimension, so it is written.
    sheet.SetTextureID(Name("_Cube"), TextureID(6), kTexDim2D); // wrong dimension
    sheet.SetTextureID(Name("_Any"), TextureID(7), kTexDim3D);
    GpuProgramParameters params;
    params.AddVectorParam("_Here", 0, 0, 4, -1, nullptr);
    params.AddVectorParam("_Absent", 1, 0, 4, -1, nullptr);
    params.AddTextureParam("_Flat", 0, -1, kTexDim2D, nullptr);
    params.AddTextureParam("_Cube", 1, -1, kTexDimCube, nullptr);
    params.AddTextureParam("_Any", 2, -1, kTexDimAny, nullptr);
    params.AddTextureParam("_Unset", 3, -1, kTexDim2D, nullptr);
    dynamic_array<uint8_t> buffer;
    params.PrepareValuesFromSheet(sheet, buffer);

    size_t at = 0;
    // Looked up after the call because the array is sorted by then. The result points into that
    // array, so subtracting its start gives the position that was written.
    const GpuProgramParameters::ValueParameter* here = params.FindValueParam(Name("_Here").index);
    EXPECT_EQ(ReadInt(buffer, at), static_cast<int32_t>(here - params.GetValueParams().data()));
    at += 16;
    EXPECT_EQ(ReadInt(buffer, at), -1);
    EXPECT_EQ(ReadInt(buffer, at), 2);
    // Two entries of index, sampler argument and texture id. The count in front of them is 2, not
    // 4, since it covers only the textures that were written.
    const int32_t expected[] = {0, -1, 5, 2, -1, 7};
    for (int32_t value : expected)
        EXPECT_EQ(ReadInt(buffer, at), value);
    EXPECT_EQ(ReadInt(buffer, at), -1);
    EXPECT_EQ(at, buffer.size());
}

TEST_F(GpuProgramTest, TexturesAreBoundFromTheTextureSection)
{
    // A count of 2 and two entries of three ints make 7 ints, or 28 bytes. The 99 lies beyond the
    // section, and the returned pointer must stop right at it so that the caller can go on reading
    // there.
    const int32_t section[] = {2, 0, -1, 11, 3, -1, 12, 99};
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(section);
    const uint8_t* after = SetTexturesFromParamBuffer(bytes, device, kShaderFragment);
    EXPECT_EQ(after, bytes + 28);
    ASSERT_EQ(device.CountCalls("SetTextures"), 1u);

    const int32_t empty[] = {0, 99};
    // Forgets the call made above, so that a count of zero shows that an empty section does not
    // touch the device.
    device.ClearCalls();
    EXPECT_EQ(SetTexturesFromParamBuffer(reinterpret_cast<const uint8_t*>(empty), device, kShaderVertex),
              reinterpret_cast<const uint8_t*>(empty) + 4);
    EXPECT_EQ(device.CountCalls("SetTextures"), 0u);
}

// Source text ---------------------------------------------------------------------------------

TEST(GpuProgramSourceText, ExtractDefineBlockTakesNestedBlocksAndLeavesTheRest)
{
    // The inner #endif closes the #if and only the second one ends the block. The block begins
    // directly after the define name, and the line break after its #endif goes with it, which
    // leaves "a " and "b" joined as "a b".
    const std::string source = "a #ifdef FRAGMENT\nx\n#if A\ny\n#endif\nz\n#endif\nb";
    std::string rest;
    EXPECT_EQ(ExtractDefineBlock("FRAGMENT", source, &rest), "\nx\n#if A\ny\n#endif\nz\n");
    EXPECT_EQ(rest, "a b");
}

// The character that ends the define name stays in the block. With a line break in one block and a
// tab in the next, the result is "\n1\n" followed by "\t2\n".
TEST(GpuProgramSourceText, ExtractDefineBlockCases)
{
    struct Case
    {
        const char* define;
        const char* source;
        const char* block;
        const char* rest;
    };
    const Case cases[] = {
        // A longer define of the same beginning is not the block.
        {"VERTEX", "#ifdef VERTEXLIGHT\nl\n#endif\n#ifdef VERTEX\nv\n#endif\n", "\nv\n",
         "#ifdef VERTEXLIGHT\nl\n#endif\n"},
        // Several blocks are concatenated; the remainder keeps what is between them.
        {"VERTEX", "p\n#ifdef VERTEX\n1\n#endif\nq\n#ifdef VERTEX\t2\n#endif\nr", "\n1\n\t2\n", "p\nq\nr"},
        // No block: the whole source is the remainder.
        {"FRAGMENT", "void main(){}", "", "void main(){}"},
        // A block without its #endif ends the scan.
        {"VERTEX", "a\n#ifdef VERTEX\nb\n", "", "a\n#ifdef VERTEX\nb\n"},
        // The directive at the very end has no following character.
        {"VERTEX", "#ifdef VERTEX", "", "#ifdef VERTEX"},
    };
    for (const Case& c : cases)
    {
        std::string rest;
        EXPECT_EQ(ExtractDefineBlock(c.define, c.source, &rest), c.block) << c.source;
        EXPECT_EQ(rest, c.rest) << c.source;
        // The remainder is optional, and leaving it out must not change the block.
        EXPECT_EQ(ExtractDefineBlock(c.define, c.source, nullptr), c.block);
    }
}

// A name counts as an array if it ends in [0] after at least one character, or if its size is
// above 1. So "bones" with size 3 is one without the suffix, while "[0]" and "a[1]" with size 1
// are not.
TEST(GpuProgramSourceText, IsArrayUniformCases)
{
    struct Case
    {
        const char* name;
        int32_t arraySize;
        bool result;
        bool endsWithZero;
    };
    const Case cases[] = {
        {"[0]", 1, false, false}, {"a[0]", 1, true, true}, {"lights[0]", 4, true, true},
        {"color", 1, false, false}, {"bones", 3, true, false}, {"a[1]", 1, false, false},
    };
    for (const Case& c : cases)
    {
        // Starts as the opposite of the expected value, so the check fails if the function leaves
        // it unwritten, also when it returns false.
        bool endsWithZero = !c.endsWithZero;
        EXPECT_EQ(IsArrayUniform(c.name, std::strlen(c.name), c.arraySize, endsWithZero), c.result) << c.name;
        EXPECT_EQ(endsWithZero, c.endsWithZero) << c.name;
    }
}
// Builds one length byte, then the name, then the source to the end of the input: "VERTEX" gives 6
// and its six letters first. The name must be at most 255 characters long, as the length is cut to
// one byte.
std::vector<uint8_t> DefineBlockInput(const std::string& name, const std::string& source)
{
    std::vector<uint8_t> input;
    input.reserve(1 + name.size() + source.size());
    input.push_back(static_cast<uint8_t>(name.size()));
    input.insert(input.end(), name.begin(), name.end());
    input.insert(input.end(), source.begin(), source.end());
    return input;
}

TEST(GpuProgramSourceText, ShaderDefineBlocksFuzzSeedsReadBackAndAreWritten)
{
    FuzzSeeds seeds("Runtime/Graphics", "ShaderDefineBlocks");
    seeds.Add("nested", DefineBlockInput("FRAGMENT", "a #ifdef FRAGMENT\nx\n#if A\ny\n#endif\nz\n#endif\nb"));
    seeds.Add("two-stages",
              DefineBlockInput("VERTEX", "#version 300 es\n#ifdef VERTEX\nin vec4 p;\nvoid main(){gl_Position=p;}\n"
                                         "#endif\n#ifdef FRAGMENT\nout lowp vec4 c;\nvoid main(){c=vec4(1);}\n#endif\n"));
    // The single #endif closes the inner #if, so the VERTEX block itself stays open.
    seeds.Add("unterminated", DefineBlockInput("VERTEX", "#ifdef VERTEX\n#if X\n#endif\n"));
    for (const auto& [name, input] : seeds.Get())
    {
        SCOPED_TRACE(name);
        EXPECT_TRUE(SplitShaderSourceInput(input.data(), input.size()));
    }
    // Comes after the loop, so the seeds offered for writing are the same ones that were just run
    // through the splitter.
    EXPECT_TRUE(seeds.WriteIfAsked());
}

TEST(GpuProgramSourceText, RandomlyDamagedSourcesSplitSafely)
{
    const std::vector<uint8_t> seed =
        DefineBlockInput("VERTEX", "p\n#ifdef VERTEX\n#if A\n#ifdef B\nq\n#endif\n#endif\nr\n#endif\ns");
    // A fixed seed repeats the same inputs on each run, so the round number printed on failure is
    // enough to reproduce one.
    std::mt19937 random(0x5eed);
    for (int round = 0; round < 3000; ++round)
    {
        // Each round starts from the intact input, so damage does not pile up, while the generator
        // carries on and varies the rounds.
        std::vector<uint8_t> input = seed;
        // The characters passed are those that spell #if, #ifdef, #endif and VERTEX, plus blanks.
        // The length byte is part of the input handed over, so the border between name and source
        // may move too.
        MutateFuzzInput(input, random, "#ifdenVERTX \n\t");
        EXPECT_TRUE(SplitShaderSourceInput(input.data(), input.size())) << round;
    }
}
} // namespace gpu_program_test
