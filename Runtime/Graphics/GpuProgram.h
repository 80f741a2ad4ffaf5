#pragma once

#include <cstdint>

struct VertexChannelBindings;
class GpuProgramParameters;

// The kinds of program source a shader stores (int32 in shader data). Numbers are stable.
enum GpuProgramType : int32_t
{
    kGpuProgramNone = 0,
    kGpuProgramOtherAPI = 1,          // 1 and 9 to 22: programs for other APIs, never made here
    kGpuProgramGLES31AEP = 2,         // GLSL for OpenGL ES 3.1 with the extension pack
    kGpuProgramGLES31 = 3,
    kGpuProgramGLES3 = 4,
    kGpuProgramGLES = 5,              // OpenGL ES 2.0
    kGpuProgramGLCore32 = 6,
    kGpuProgramGLCore41 = 7,
    kGpuProgramGLCore43 = 8,
    kGpuProgramFirstOtherAPI = 9,
    kGpuProgramLastOtherAPI = 22,
    kGpuProgramMetalVS = 23,
    kGpuProgramMetalFS = 24,
    kGpuProgramTypeCount = 25,
};

// A program the device compiled from a shader sub-program; the back ends derive their
// program classes from it. The device destroys programs through DestroyGpuProgram.
class GpuProgram
{
public:
    GpuProgram() = default;
    virtual ~GpuProgram() = default;
    GpuProgram(const GpuProgram&) = delete;
    GpuProgram& operator=(const GpuProgram&) = delete;

    // The back end's own step when the program is bound (the GLSL program has none).
    virtual void ApplyBackEndState() = 0;
    virtual bool IsSupported() const { return m_NotSupported == 0; }

    // -1 in the base; every GLSL program reports 6 whatever type it was made for.
    int32_t GetProgramKind() const { return m_ProgramKind; }
    void SetProgramKind(int32_t kind) { m_ProgramKind = kind; }
    // Set while a back end compiles; cleared when the program is usable.
    void SetNotSupported(bool notSupported) { m_NotSupported = notSupported ? 1 : 0; }
    // The parameter layout of the sub-program that owns this program (null until the
    // owner notes it); a device that prepares values itself reads it.
    GpuProgramParameters* GetParameterLayout() const { return m_ParameterLayout; }
    void SetParameterLayout(GpuProgramParameters* layout) { m_ParameterLayout = layout; }

protected:
    int32_t m_ProgramKind = -1;
    uint8_t m_NotSupported = 0;
    uint8_t m_BackEndFlag = 0;
    int32_t m_BackEndValue = 0;
    GpuProgramParameters* m_ParameterLayout = nullptr;
};

// What program creation hands back besides the program. The back end makes the parameter
// layout and the channel bindings on demand; whoever receives them owns them (Destroy).
struct GpuProgramCreateOutput
{
    GpuProgramParameters* parameters = nullptr;
    VertexChannelBindings* channelBindings = nullptr;
    // The shader's name, for the back end's log messages (may be null).
    const char* shaderName = nullptr;

    GpuProgramCreateOutput() = default;
    GpuProgramCreateOutput(const GpuProgramCreateOutput&) = delete;
    GpuProgramCreateOutput& operator=(const GpuProgramCreateOutput&) = delete;

    // Forgets both pointers without freeing them (they were handed on).
    void Reset()
    {
        parameters = nullptr;
        channelBindings = nullptr;
    }
    // Frees what is still held.
    void Destroy();
    GpuProgramParameters& GetOrCreateParameters();
    // Made cleared.
    VertexChannelBindings& GetOrCreateChannelBindings();
};

// The back ends' program classes, installed by the player's composition root: the
// graphics resources cannot see the back ends, so creation goes through these. A missing
// entry makes no program of its kind.
struct GpuProgramBackEnds
{
    // GLSL programs (types 2 to 8) of the OpenGL ES device.
    GpuProgram* (*createGlsl)(int32_t programType, const char* source, GpuProgramCreateOutput& output) = nullptr;
    // Metal programs (types 23 and 24).
    GpuProgram* (*createMetal)(int32_t programType, const char* source, GpuProgramCreateOutput& output) = nullptr;
};
void SetGpuProgramBackEnds(const GpuProgramBackEnds& backEnds);
const GpuProgramBackEnds& GetGpuProgramBackEnds();

// The device's program factory (the base body of GfxDevice::CreateGpuProgram): picks the
// program class by type, the real device's renderer and the caps' GL level. Null for a
// type this device cannot run; an unrecognised type also logs kGpuProgramUnrecognisedError.
GpuProgram* CreateGpuProgram(int32_t programType, const char* source, GpuProgramCreateOutput& output);

// Whether shader loading drops sub-programs of this type on the running device.
bool ShouldSkipGpuProgramType(int32_t programType);

extern const char* const kGpuProgramUnrecognisedError;
