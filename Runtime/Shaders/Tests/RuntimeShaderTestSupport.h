#pragma once

#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/GpuProgram.h"
#include "Runtime/Graphics/GraphicsCaps.h"
#include "Runtime/Graphics/ShaderKeywords.h"
#include "Runtime/Graphics/ShaderPassContext.h"
#include "Runtime/Graphics/ShaderPropertySheet.h"
#include "Runtime/Graphics/Shader.h"
#include "Runtime/Graphics/Tests/FakeDynamicVBO.h"
#include "Runtime/Graphics/Tests/TextureClassesSetup.h"
#include "Runtime/Serialize/SerializedFile/TextAsset.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ShaderProgram.h"

namespace runtime_shader_test
{
// The object model with textures and shaders, once per process.
inline void InitializeShaderObjectsForTests()
{
    static bool s_Done = false;
    if (s_Done)
        return;
    s_Done = true;
    InitializeObjectModel();
    RegisterClassCallbacks(TextAsset::kClassID, &RegisterTextAssetClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(Shader::kClassID, &RegisterShaderClass, nullptr, nullptr, nullptr);
    InitializeTextureClassesForTests();
}

// A program the test device makes; unsupported when its source says so.
class TestGpuProgram : public GpuProgram
{
public:
    explicit TestGpuProgram(int32_t kind) { SetProgramKind(kind); }
    void ApplyBackEndState() override {}
};

// The recording device with a dynamic vertex buffer, made to refuse chosen programs: a
// source in refused gets an unsupported program, one in missing gets none. Sources
// starting with "bind" hand back channel bindings (position and first texture
// coordinates).
class ShaderTestDevice : public gfx_test::DynamicVBODevice
{
public:
    GpuProgram* CreateGpuProgram(int32_t programType, const char* source, GpuProgramCreateOutput& output) override
    {
        Note("CreateGpuProgram(" + std::string(source) + ")");
        if (missing.count(source) != 0)
            return nullptr;
        TestGpuProgram* program = new TestGpuProgram(programKind);
        if (refused.count(source) != 0)
            program->SetNotSupported(true);
        if (std::string(source).rfind("bind", 0) == 0)
        {
            VertexChannelBindings& bindings = output.GetOrCreateChannelBindings();
            bindings.Bind(0, kVertexCompVertex);
            bindings.Bind(3, kVertexCompTexCoord0);
        }
        return program;
    }
    size_t CountNotes(const std::string& line) const
    {
        size_t count = 0;
        for (const std::string& call : Calls())
            count += call == line ? 1 : 0;
        return count;
    }

    std::set<std::string> refused;
    std::set<std::string> missing;
    int32_t programKind = 6;
};

// A device installed (initialised, so passes bind programs the threadable way), the
// keyword registry, the global pass context and the default maximum LOD.
class RuntimeShaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitPropertyNameTable();
        InitShaderKeywords();
        if (!g_ShaderPassContext.IsCreated())
            g_ShaderPassContext.Create();
        g_ShaderPassContext->keywords.Reset();
        g_ShaderPassContext->properties.Clear(false);
        g_ShaderPassContext->flag = 1;
        ResetGraphicsCaps();
        device.Init(2);
        SetGfxDevice(&device);
        SetShaderGlobalMaximumLOD(INT_MAX);
        SetShaderParserNameText("Test/Shader");
    }
    void TearDown() override
    {
        SetShaderLookupHooks(ShaderLookupHooks());
        SetShaderGlobalMaximumLOD(INT_MAX);
        SetGfxDevice(nullptr);
        ResetGraphicsCaps();
    }

    static ShaderKeywordSet Keywords(const char* names) { return ShaderKeywordSet::FromString(names); }

    // One program of variants {keywords, source}.
    static Vantrel::Program* MakeProgram(int32_t slot, const std::vector<std::pair<const char*, const char*>>& variants)
    {
        Vantrel::Program* program = Vantrel::Program::Create(static_cast<int32_t>(variants.size()), slot);
        for (const auto& variant : variants)
        {
            const std::string source = variant.second;
            auto* subProgram = new Vantrel::SubProgram(kGpuProgramGLES3, source.data(), source.size(), nullptr);
            subProgram->SetKeywords(Keywords(variant.first));
            program->AddSubProgram(subProgram);
        }
        return program;
    }

    // A normal pass with a vertex and a fragment program of the same variants.
    Vantrel::Pass* MakePass(const char* lightMode, const std::vector<std::pair<const char*, const char*>>& variants)
    {
        Vantrel::Pass* pass = Vantrel::Pass::Create();
        if (lightMode != nullptr)
            pass->tags[kShaderTagLightMode] = GetShaderTagID(lightMode);
        for (int32_t slot : {Vantrel::PassState::kSlotVertex, Vantrel::PassState::kSlotFragment})
        {
            Vantrel::Program* program = MakeProgram(slot, variants);
            pass->state.AdoptProgram(slot, program);
            program->Release();
        }
        pass->state.CreateDeviceStates(0, empty, empty);
        return pass;
    }
    // A pass the device never supports (type 1), quiet when it is removed.
    static Vantrel::Pass* MakeUnsupportedPass(const char* lightMode)
    {
        Vantrel::Pass* pass = Vantrel::Pass::Create(Vantrel::Pass::kTypeNeverSupported);
        if (lightMode != nullptr)
            pass->tags[kShaderTagLightMode] = GetShaderTagID(lightMode);
        return pass;
    }
    static Vantrel::SubShader* MakeSubShader(int32_t lod, std::vector<Vantrel::Pass*> passes)
    {
        auto* subShader = TALVO_NEW(Vantrel::SubShader, kMemShader)();
        subShader->lod = lod;
        for (Vantrel::Pass* pass : passes)
            subShader->AddPass(pass);
        return subShader;
    }

    ShaderTestDevice device;
    ShaderPropertySheet empty{kMemShader};
};
} // namespace runtime_shader_test
