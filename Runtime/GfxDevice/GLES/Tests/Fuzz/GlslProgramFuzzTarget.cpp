/*
 * Runs one shader source through stage splitting, the text patches and a full program build
 * against a recording GL. The recorder, its function table and the caps detected at start are made
 * once and shared by all inputs, so each run first restores the caps, then applies its flags, and
 * clears the recorded calls at the end. GlslProgramFuzzInitialize makes them ahead of the first
 * input, though GlslProgramFuzzOneInput would also do so on demand.
 */
#include "Runtime/GfxDevice/GLES/Tests/Fuzz/GlslProgramFuzzTarget.h"

#include <memory>

#include "Runtime/GfxDevice/GLES/FunctionTableGLES.h"
#include "Runtime/GfxDevice/GLES/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/GLES/Tests/GLESTestHelpers.h"
#include "Runtime/Graphics/GpuProgram.h"
#include "Runtime/Graphics/GraphicsCaps.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Tests/Fuzz/FuzzEngineSetup.h"

namespace
{
struct GlslProgramFuzzGL
{
    RecordingGL gl;
    std::unique_ptr<FunctionTableGLES> table;
    GraphicsCapsGLES detected;
};

GlslProgramFuzzGL& GetGlslProgramFuzzGL()
{
    static GlslProgramFuzzGL* s_GL = [] {
        GlslProgramFuzzGL* gl = new GlslProgramFuzzGL();
        gles_test::ConfigureES3Driver(gl->gl);
        gl->table = std::make_unique<FunctionTableGLES>(gl->gl.Platform());
        gles_test::ConsoleCapture quiet;
        gl->table->Init(2);
        ContextDefaultsGLES context;
        gl->table->ResetState(context);
        gl->detected = GetGraphicsCaps().gles;
        if (!IsPropertyNameTableInitialized())
            InitPropertyNameTable();
        return gl;
    }();
    return *s_GL;
}
} // namespace

void GlslProgramFuzzInitialize()
{
    GetGlslProgramFuzzGL();
    PrepareEngineForFuzzing();
}

int GlslProgramFuzzOneInput(const uint8_t* data, size_t size)
{
    if (size < kGlslProgramFuzzHeaderSize)
        return 0;
    GlslProgramFuzzGL& fuzz = GetGlslProgramFuzzGL();
    const uint8_t flags = data[0];
    const std::string source(reinterpret_cast<const char*>(data + kGlslProgramFuzzHeaderSize),
                             size - kGlslProgramFuzzHeaderSize);

    GraphicsCaps& caps = GetGraphicsCaps();
    // The caps are global; starting from the detected ones keeps an input from depending on what
    // ran before it.
    caps.gles = fuzz.detected;
    caps.gles.isAdreno = (flags & 4) != 0 ? 1 : 0;
    caps.gles.hasHighpFragment = (flags & 8) != 0 ? 0 : 1;
    caps.gles.hasVertexTextures = (flags & 16) != 0 ? 0 : 1;
    caps.gles.hasGeometryShaders = (flags & 32) != 0 ? 1 : 0;
    caps.gles.hasTessellation = (flags & 32) != 0 ? 1 : 0;
    static const int32_t kMaxAttribs[4] = {3, 8, 16, 32};
    // Two bits give 0 to 3, so the index stays inside the table: flags 0xC4 picks 32 attributes
    // and, with bit 2, Adreno.
    caps.gles.maxVertexAttribs = kMaxAttribs[flags >> 6];
    fuzz.gl.shaderParameters[GL_COMPILE_STATUS] = (flags & 1) != 0 ? 0 : 1;
    fuzz.gl.programParameters[GL_LINK_STATUS] = (flags & 2) != 0 ? 0 : 1;

    // The text patches on their own, at every level.
    const GlslStageSourcesGLES stages = SplitGlslStages(source);
    for (int32_t level = 0; level <= 6; ++level)
        PatchGlslFragmentSource(stages.fragment, level, caps);
    ApplyGlslAdrenoDefine(stages.vertex, caps);

    {
        GpuProgramCreateOutput output;
        output.shaderName = "Fuzz";
        {
            // The inner scope destroys the program while output is still intact.
            GlslGpuProgramGLES program(*fuzz.table, source, output);
            program.IsSupported();
        }
        output.Destroy();
    }
    // The recorder outlives the input, and its call list would otherwise grow with each run.
    fuzz.gl.ClearCalls();
    return 0;
}
