/*
 * Fills a table of GL function pointers for one context and answers questions about extensions,
 * limits and driver strings through it. Init drives the work: it records the context, loads the
 * slots, detects capabilities from them, then sets up what depends on those capabilities. Loading
 * tries plain names first and suffixed extension names after, so the order of the calls is the
 * order of preference. A platform caps profile, when present, narrows what extension and limit
 * queries report. The current-table pointer and the buffer-binding workaround are state shared by
 * all tables.
 */
#include "Runtime/GfxDevice/GLES/FunctionTableGLES.h"

#include <cstring>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Startup/CommandLine.h"
#include "Runtime/GfxDevice/GLES/CapsDetectionGLES.h"
#include "Runtime/GfxDevice/GLES/CapsProfileGLES.h"
#include "Runtime/GfxDevice/GLES/DebugOutputGLES.h"
#include "Runtime/GfxDevice/GLES/EnumTablesGLES.h"
#include "Runtime/Graphics/GfxDeviceTypes.h"
#include "Runtime/Graphics/GraphicsCaps.h"

namespace
{
// One pointer for the whole process, not one per thread, and it does not own the table.
FunctionTableGLES* s_CurrentFunctionTable = nullptr;

// The glBindBuffer workaround: drivers that lose the array-buffer binding when an index
// buffer is bound get the array buffer bound again after every index-buffer bind.
PFNGLBINDBUFFERPROC s_UnwrappedBindBuffer = nullptr;
// Holds the last array buffer bound through the wrapper; binds that go round the wrapper are not
// seen here.
GLuint s_RememberedArrayBuffer = 0;

// Binding array buffer 7 and then index buffer 9 sends three calls to the driver: array 7, index
// 9, array 7 again. Calls go through the saved pointer, because glBindBuffer itself now leads back
// here. Other targets are passed on unchanged.
void GL_APIENTRY BindBufferKeepingArrayBuffer(GLenum target, GLuint buffer)
{
    s_UnwrappedBindBuffer(target, buffer);
    if (target == GL_ARRAY_BUFFER)
        s_RememberedArrayBuffer = buffer;
    else if (target == GL_ELEMENT_ARRAY_BUFFER)
        s_UnwrappedBindBuffer(GL_ARRAY_BUFFER, s_RememberedArrayBuffer);
}
} // namespace

FunctionTableGLES* GetCurrentFunctionTableGLES()
{
    return s_CurrentFunctionTable;
}

void SetCurrentFunctionTableGLES(FunctionTableGLES* table)
{
    s_CurrentFunctionTable = table;
}

// Sets the shadowed GL state to its starting values and records the calling context and thread. No
// entry points are loaded here; that waits for Init.
FunctionTableGLES::FunctionTableGLES(const PlatformGLES& platform)
    : m_Platform(platform),
      m_EnumTables(TALVO_NEW(EnumTablesGLES, kMemGfxDevice)()),
      m_DebugOutput(nullptr),
      m_NativeContext(nullptr),
      m_Thread(),
      m_Level(0),
      m_StateCacheValid(false),
      m_EnabledCaps(0),
      m_CurrentProgram(0),
      m_ProgramHasTessellation(false),
      m_BoundFramebuffer{0, 0},
      m_ActiveTextureUnit(0),
      m_BoundVertexArray(0),
      m_DefaultVertexArray(0),
      m_EnabledVertexAttribs(0),
      m_CullMode(0),
      m_Wireframe(false),
      m_PatchVertices(0),
      m_StencilState(nullptr),
      m_StencilReference(0),
      m_VertexInputDirtyBits(nullptr)
{
    // Made in the body because it is given this table, whose members have their starting values by
    // now.
    m_DebugOutput = TALVO_NEW(DebugOutputGLES, kMemGfxDevice)(*this);
    for (TextureUnitShadow& unit : m_TextureUnits)
        unit = {0, kTexDim2D, 0};
    std::memset(m_BoundBuffers, 0, sizeof(m_BoundBuffers));
    std::memset(m_UniformBuffers, 0, sizeof(m_UniformBuffers));
    std::memset(m_TransformFeedbackBuffers, 0, sizeof(m_TransformFeedbackBuffers));
    std::memset(m_ShaderStorageBuffers, 0, sizeof(m_ShaderStorageBuffers));
    std::memset(m_AtomicCounterBuffers, 0, sizeof(m_AtomicCounterBuffers));
    std::memset(m_VertexAttribs, 0, sizeof(m_VertexAttribs));
    RecordCurrentContext();
}

// Clears the shared pointer only if it refers to this table, so destroying an old table leaves a
// newer current one in place. The debug output, which was built on this table, is deleted before
// the enum tables.
FunctionTableGLES::~FunctionTableGLES()
{
    if (s_CurrentFunctionTable == this)
        s_CurrentFunctionTable = nullptr;
    TALVO_DELETE(m_DebugOutput, kMemGfxDevice);
    TALVO_DELETE(m_EnumTables, kMemGfxDevice);
}

// The platform's own hook is preferred to the default lookup. The constructor and Init both call
// this, so a table built in one place and initialised in another ends up with the context and
// thread of Init.
void FunctionTableGLES::RecordCurrentContext()
{
    m_NativeContext = m_Platform.currentContext != nullptr ? m_Platform.currentContext() : DefaultCurrentContextGLES();
    m_Thread = GetCurrentThreadID();
}

const GraphicsCaps& FunctionTableGLES::Caps() const
{
    return GetGraphicsCaps();
}

// The order matters: capability detection needs loaded slots, while the enum tables, the
// workaround and the debug output depend on detected capabilities. The context must be current on
// the calling thread. The level passed in is returned unchanged.
int32_t FunctionTableGLES::Init(int32_t level)
{
    RecordCurrentContext();
    SetCurrentFunctionTableGLES(this);
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.gles.level = level;
    Load(level);
    DetectCapsGLES(*this, caps, level);
    m_Level = level;
    m_EnumTables->Init(caps, level);
    // The wrapper goes in after Load, which assigns glBindBuffer afresh and would overwrite it.
    if (caps.gles.rebindArrayBufferAfterIndexBind)
        InstallBindBufferWorkaround();
    DetectRenderTextureFormatsGLES(*this, caps);
    if (caps.gles.enableDebugOutput)
        m_DebugOutput->Enable();
    return level;
}

// Wrapping twice would save the wrapper as the driver's function and make it call itself without
// end, so a slot already wrapped is left alone. An empty slot is left empty.
void FunctionTableGLES::InstallBindBufferWorkaround()
{
    if (glBindBuffer == &BindBufferKeepingArrayBuffer || glBindBuffer == nullptr)
        return;
    s_UnwrappedBindBuffer = glBindBuffer;
    s_RememberedArrayBuffer = 0;
    glBindBuffer = &BindBufferKeepingArrayBuffer;
}

// After this the next index-buffer bind restores array buffer 0 instead of an earlier name. It
// does nothing while the slot is not wrapped.
void FunctionTableGLES::ForgetBindBufferWorkaroundArrayBuffer()
{
    if (glBindBuffer == &BindBufferKeepingArrayBuffer)
        s_RememberedArrayBuffer = 0;
}

// All name lookups come through here, extension names included, so a platform hook replaces the
// default loader entirely.
void* FunctionTableGLES::LookupCore(const char* name) const
{
    return m_Platform.getProcAddress != nullptr ? m_Platform.getProcAddress(name) : DefaultGetProcAddressGLES(name);
}

void* FunctionTableGLES::LookupExtension(const char* name) const
{
    return LookupCore(name);
}

// Core names are assigned without a test, and extension names then fill only what is still empty.
// Moving a fall-back up or down therefore changes which entry point wins.
void FunctionTableGLES::Load(int32_t level)
{
    // Set before anything is loaded, because QueryExtension, used further down, chooses its way of
    // asking by the level.
    m_Level = level;
// The slot's own name, turned into a string, is what gets looked up, so a slot must be spelled
// exactly like its GL function.
#define TALVO_GLES_LOAD_CORE(name, type) name = reinterpret_cast<type>(LookupCore(#name));
    TALVO_GLES_ES20_FUNCTIONS(TALVO_GLES_LOAD_CORE)
    TALVO_GLES_ES30_FUNCTIONS(TALVO_GLES_LOAD_CORE)
    TALVO_GLES_ES31_FUNCTIONS(TALVO_GLES_LOAD_CORE)

    // Tessellation: the core name, then the OES and EXT forms.
    for (const char* name : {"glPatchParameteri", "glPatchParameteriOES", "glPatchParameteriEXT"})
    {
        // The first name that resolves is kept, and the remaining names are not looked up.
        if (glPatchParameteri == nullptr)
            glPatchParameteri = reinterpret_cast<PFNGLPATCHPARAMETERIPROC>(LookupCore(name));
    }
    for (const char* name : {"glPatchParameterfv", "glPatchParameterfvOES", "glPatchParameterfvEXT"})
    {
        if (glPatchParameterfv == nullptr)
            glPatchParameterfv = reinterpret_cast<TalvoGLPatchParameterfvProc>(LookupCore(name));
    }

    TALVO_GLES_DESKTOP_FUNCTIONS(TALVO_GLES_LOAD_CORE)
#undef TALVO_GLES_LOAD_CORE

    // Extension fall-backs: only into empty slots, only when found.
    FillIfEmpty(glBufferStorage, "glBufferStorage");
    FillIfEmpty(glBufferStorage, "glBufferStorageEXT");

    // The EXT multisample renderbuffer entry point replaces the core one: it is the one
    // that pairs with the EXT render-to-texture path.
    if (void* address = LookupExtension("glRenderbufferStorageMultisampleEXT"))
        glRenderbufferStorageMultisample = reinterpret_cast<PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC>(address);
    // From here the order ranks the vendors: once the EXT or core form has filled the multisample
    // storage slot, the IMG, APPLE and NV lines leave it alone.
    FillIfEmpty(glFramebufferTexture2DMultisample, "glFramebufferTexture2DMultisampleEXT");
    FillIfEmpty(glRenderbufferStorageMultisample, "glRenderbufferStorageMultisampleIMG");
    FillIfEmpty(glFramebufferTexture2DMultisample, "glFramebufferTexture2DMultisampleIMG");
    FillIfEmpty(glRenderbufferStorageMultisample, "glRenderbufferStorageMultisampleAPPLE");
    FillIfEmpty(glResolveMultisampleFramebufferAPPLE, "glResolveMultisampleFramebufferAPPLE");
    FillIfEmpty(glRenderbufferStorageMultisample, "glRenderbufferStorageMultisampleNV");

    // The debug functions carry no suffix in desktop GL but end in KHR on ES, hence the two lists.
    // The ARB names after them serve as a last try for either.
    const bool desktop = level >= 6 && level <= 13;
    if (desktop)
    {
        FillIfEmpty(glDebugMessageControl, "glDebugMessageControl");
        FillIfEmpty(glDebugMessageCallback, "glDebugMessageCallback");
        FillIfEmpty(glDebugMessageInsert, "glDebugMessageInsert");
        FillIfEmpty(glObjectLabel, "glObjectLabel");
        FillIfEmpty(glGetObjectLabel, "glGetObjectLabel");
        FillIfEmpty(glPushDebugGroup, "glPushDebugGroup");
        FillIfEmpty(glPopDebugGroup, "glPopDebugGroup");
    }
    else
    {
        FillIfEmpty(glDebugMessageControl, "glDebugMessageControlKHR");
        FillIfEmpty(glDebugMessageCallback, "glDebugMessageCallbackKHR");
        FillIfEmpty(glDebugMessageInsert, "glDebugMessageInsertKHR");
        FillIfEmpty(glObjectLabel, "glObjectLabelKHR");
        FillIfEmpty(glGetObjectLabel, "glGetObjectLabelKHR");
        FillIfEmpty(glPushDebugGroup, "glPushDebugGroupKHR");
        FillIfEmpty(glPopDebugGroup, "glPopDebugGroupKHR");
    }
    FillIfEmpty(glDebugMessageControl, "glDebugMessageControlARB");
    FillIfEmpty(glDebugMessageCallback, "glDebugMessageCallbackARB");
    FillIfEmpty(glDebugMessageInsert, "glDebugMessageInsertARB");
    FillIfEmpty(glPushGroupMarkerEXT, "glPushGroupMarkerEXT");
    FillIfEmpty(glPopGroupMarkerEXT, "glPopGroupMarkerEXT");
    FillIfEmpty(glLabelObjectEXT, "glLabelObjectEXT");
    FillIfEmpty(glGetObjectLabelEXT, "glGetObjectLabelEXT");

    FillIfEmpty(glGenQueries, "glGenQueriesEXT");
    FillIfEmpty(glDeleteQueries, "glDeleteQueriesEXT");
    FillIfEmpty(glBeginQuery, "glBeginQueryEXT");
    FillIfEmpty(glEndQuery, "glEndQueryEXT");
    FillIfEmpty(glQueryCounter, "glQueryCounterEXT");
    FillIfEmpty(glGetQueryObjectui64v, "glGetQueryObjectui64vEXT");
    FillIfEmpty(glGetQueryObjectuiv, "glGetQueryObjectuivEXT");
    FillIfEmpty(glQueryCounter, "glQueryCounterNV");
    FillIfEmpty(glGetQueryObjectui64v, "glGetQueryObjectui64vNV");

    // Fall-backs that only an extension of the context makes valid.
    if (QueryExtension("GL_OES_texture_3D"))
    {
        FillIfEmpty(glTexImage3D, "glTexImage3DOES");
        FillIfEmpty(glTexSubImage3D, "glTexSubImage3DOES");
    }
    if (QueryExtension("GL_OES_vertex_array_object"))
    {
        FillIfEmpty(glBindVertexArray, "glBindVertexArrayOES");
        FillIfEmpty(glDeleteVertexArrays, "glDeleteVertexArraysOES");
        FillIfEmpty(glGenVertexArrays, "glGenVertexArraysOES");
    }
    if (QueryExtension("GL_EXT_disjoint_timer_query"))
        FillIfEmpty(glGenQueries, "glGenQueriesEXT");
    // EXT is preferred; the NV form is looked at only when the EXT extension is missing.
    if (QueryExtension("GL_EXT_draw_buffers"))
        FillIfEmpty(glDrawBuffers, "glDrawBuffersEXT");
    else if (QueryExtension("GL_NV_draw_buffers"))
        FillIfEmpty(glDrawBuffers, "glDrawBuffersNV");
    if (QueryExtension("GL_NV_read_buffer"))
        FillIfEmpty(glReadBuffer, "glReadBufferNV");
    if (QueryExtension("GL_NV_framebuffer_blit"))
        FillIfEmpty(glBlitFramebuffer, "glBlitFramebufferNV");
    // Discard takes the arguments of invalidate.
    if (QueryExtension("GL_EXT_discard_framebuffer"))
        FillIfEmpty(glInvalidateFramebuffer, "glDiscardFramebufferEXT");
    if (QueryExtension("GL_EXT_map_buffer_range"))
    {
        FillIfEmpty(glMapBufferRange, "glMapBufferRangeEXT");
        FillIfEmpty(glFlushMappedBufferRange, "glFlushMappedBufferRangeEXT");
        // A mapped range also has to be unmapped, so that slot is filled too, the OES name being
        // tried before the EXT one.
        FillIfEmpty(glUnmapBuffer, "glUnmapBufferOES");
        FillIfEmpty(glUnmapBuffer, "glUnmapBufferEXT");
    }
    if (QueryExtension("GL_OES_map_buffer"))
    {
        FillIfEmpty(glMapBuffer, "glMapBufferOES");
        FillIfEmpty(glUnmapBuffer, "glUnmapBufferOES");
    }
    if (QueryExtension("GL_OES_get_program_binary"))
    {
        FillIfEmpty(glGetProgramBinary, "glGetProgramBinaryOES");
        FillIfEmpty(glProgramBinary, "glProgramBinaryOES");
    }
    // Both functions are taken from the same extension, OES first, so the plain and instanced
    // draws get matching fall-backs.
    if (QueryExtension("GL_OES_draw_elements_base_vertex"))
    {
        FillIfEmpty(glDrawElementsBaseVertex, "glDrawElementsBaseVertexOES");
        FillIfEmpty(glDrawElementsInstancedBaseVertex, "glDrawElementsInstancedBaseVertexOES");
    }
    else if (QueryExtension("GL_EXT_draw_elements_base_vertex"))
    {
        FillIfEmpty(glDrawElementsBaseVertex, "glDrawElementsBaseVertexEXT");
        FillIfEmpty(glDrawElementsInstancedBaseVertex, "glDrawElementsInstancedBaseVertexEXT");
    }
    if (QueryExtension("GL_ARB_sparse_texture"))
        FillIfEmpty(glTexPageCommitment, "glTexPageCommitmentARB");
    else if (QueryExtension("GL_EXT_sparse_texture"))
        FillIfEmpty(glTexPageCommitment, "glTexPageCommitmentEXT");
    if (QueryExtension("GL_EXT_texture_storage"))
    {
        FillIfEmpty(glTexStorage2D, "glTexStorage2DEXT");
        FillIfEmpty(glTexStorage3D, "glTexStorage3DEXT");
    }
    if (QueryExtension("GL_KHR_blend_equation_advanced"))
        FillIfEmpty(glBlendBarrier, "glBlendBarrierKHR");
    else if (QueryExtension("GL_NV_blend_equation_advanced"))
        FillIfEmpty(glBlendBarrier, "glBlendBarrierNV");
}

// The command-line switch and the caps profile can each hide an extension, and both are asked
// before the driver. Neither can add one the driver does not list. A null name, or a missing GL
// query function, counts as unsupported.
bool FunctionTableGLES::QueryExtension(const char* name) const
{
    if (name == nullptr || HasCommandLineArgument("no-extensions"))
        return false;
    if (m_Platform.capsProfile != nullptr && !m_Platform.capsProfile->AllowsExtension(name))
        return false;
    if (m_Level == 1)
    {
        // ES 2.0: the first occurrence decides, and it counts only when a space or the
        // end of the text follows it.
        const char* extensions = glGetString != nullptr ? reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)) : nullptr;
        if (extensions == nullptr)
            return false;
        const char* found = std::strstr(extensions, name);
        if (found == nullptr)
            return false;
        // Masking with 0xDF clears bit 0x20, so only a space (0x20) and the terminator (0) give 0.
        // An underscore (0x5F) stays 0x5F, which rejects a name that merely begins with the one
        // asked for.
        return (static_cast<unsigned char>(found[std::strlen(name)]) & 0xDF) == 0;
    }
    if (glGetIntegerv == nullptr || glGetStringi == nullptr)
        return false;
    // Starts at 0 so that a query which fails to write it leaves the loop with nothing to do.
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i)
    {
        const char* extension = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
        if (extension != nullptr && std::strcmp(extension, name) == 0)
            return true;
    }
    return false;
}

// Returns the extension names as one text, filtered by the profile. Unlike QueryExtension it does
// not look at the no-extensions switch, so it can list names that QueryExtension denies. The
// result is empty if the GL functions needed are missing.
std::string FunctionTableGLES::GetExtensionString() const
{
    const CapsProfileGLES* profile = m_Platform.capsProfile;
    std::string result;
    if (m_Level == 1)
    {
        const char* extensions = glGetString != nullptr ? reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)) : nullptr;
        if (extensions == nullptr)
            return result;
        if (profile == nullptr)
            return extensions;
        // The driver's text with only the names the profile allows.
        for (const char* p = extensions; *p != '\0';)
        {
            while (*p == ' ')
                ++p;
            const char* end = p;
            while (*end != '\0' && *end != ' ')
                ++end;
            // Trailing spaces lead to an empty word here, since p has already reached the
            // terminator; it is skipped and the loop ends.
            if (end != p)
            {
                const std::string word(p, end);
                if (profile->AllowsExtension(word.c_str()))
                {
                    // The separator goes only between words, so this form has no leading space,
                    // unlike the one built below.
                    if (!result.empty())
                        result += ' ';
                    result += word;
                }
            }
            p = end;
        }
        return result;
    }
    if (glGetIntegerv == nullptr || glGetStringi == nullptr)
        return result;
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i)
    {
        const char* extension = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
        if (extension == nullptr || (profile != nullptr && !profile->AllowsExtension(extension)))
            continue;
        // Each name is preceded by a space, so a non-empty result starts with one: two names give
        // " A B".
        result += ' ';
        result += extension;
    }
    return result;
}

// which is an offset from GL_VENDOR: 0 is the vendor, 1 the renderer and 2 the version. Callers
// must handle null, which is returned when the function is not loaded.
const char* FunctionTableGLES::GetDriverString(int32_t which) const
{
    if (glGetString == nullptr)
        return nullptr;
    return reinterpret_cast<const char*>(glGetString(static_cast<GLenum>(GL_VENDOR + which)));
}

// The value stays 0 if it cannot be queried, and even that goes through the profile's clamp when
// there is a profile.
int32_t FunctionTableGLES::GetLimit(uint32_t pname) const
{
    GLint value = 0;
    if (glGetIntegerv != nullptr)
        glGetIntegerv(pname, &value);
    return m_Platform.capsProfile != nullptr ? m_Platform.capsProfile->ClampLimit(pname, value) : value;
}

// Mode 0 hands the queued commands to the driver without waiting, while mode 1 blocks until they
// have completed. Other values do nothing.
void FunctionTableGLES::Submit(int32_t mode)
{
    if (mode == 0)
        glFlush();
    else if (mode == 1)
        glFinish();
}

// The capabilities choose one route, KHR or EXT. An empty slot on the KHR route does not fall
// through to EXT; the label is just dropped.
void FunctionTableGLES::ObjectLabel(int32_t kind, uint32_t name, int32_t length, const char* text)
{
    const GraphicsCapsGLES& gles = Caps().gles;
    if (!gles.hasDebugLabel)
        return;
    const GLenum identifier = m_EnumTables->GetObjectKind(kind);
    // The capabilities and the slots can disagree (a driver that lists the extension
    // without the entry point): then there is nothing to call.
    if (gles.hasKHRDebug)
    {
        if (glObjectLabel != nullptr)
            glObjectLabel(identifier, name, length, text);
    }
    else if (glLabelObjectEXT != nullptr)
    {
        glLabelObjectEXT(identifier, name, length, text);
    }
}

// Takes the same route as ObjectLabel. When nothing can be called, length and text are not
// written, so the caller should initialise them.
void FunctionTableGLES::GetObjectLabel(int32_t kind, uint32_t name, int32_t bufSize, int32_t* length, char* text)
{
    const GraphicsCapsGLES& gles = Caps().gles;
    if (!gles.hasDebugLabel)
        return;
    const GLenum identifier = m_EnumTables->GetObjectKind(kind);
    if (gles.hasKHRDebug)
    {
        if (glGetObjectLabel != nullptr)
            glGetObjectLabel(identifier, name, bufSize, length, text);
    }
    else if (glGetObjectLabelEXT != nullptr)
    {
        glGetObjectLabelEXT(identifier, name, bufSize, length, text);
    }
}
