/*
 * Stands in for a GL driver by handing out functions that log their calls and give configured
 * answers. A lookup goes through the active recorder to a table shared by the process, which maps
 * each GL name to a generated or hand-written function. These functions carry no recorder of their
 * own: they find the active one when called, log to it and read its public fields. Recorders nest
 * like a stack, so one must be alive during any lookup or GL call, and they must be destroyed in
 * reverse order of construction. A separate process-wide string tracks which GL set-up came first.
 */
#include "Runtime/GfxDevice/GLES/TestSupport/RecordingGL.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "Runtime/GfxDevice/GLES/FunctionListGLES.h"
#include "Runtime/GfxDevice/GLES/FunctionTableGLES.h"

namespace
{
// Top of the stack of live recorders, linked through m_Previous. It is a plain global without
// locking, shared by all threads.
RecordingGL* s_ActiveRecorder = nullptr;

// Every name the loader can ask for: the slots under their own names, then the
// fall-back names. The index of a name picks its recording entry point.
#define TALVO_RECORDING_SLOT_NAME(name, type) #name,
#define TALVO_RECORDING_FALLBACK_NAME(name, slot) #name,
// RecordedNameIndex below expands the same two lists in the same order, so kRecorded_X is the
// position of "X" here. Changing the order in one place only would make calls log under the wrong
// name.
const char* const kRecordedNames[] = {TALVO_GLES_ALL_SLOTS(TALVO_RECORDING_SLOT_NAME)
                                          TALVO_GLES_FALLBACK_NAMES(TALVO_RECORDING_FALLBACK_NAME)};
#undef TALVO_RECORDING_SLOT_NAME
#undef TALVO_RECORDING_FALLBACK_NAME

enum RecordedNameIndex : size_t
{
#define TALVO_RECORDING_SLOT_INDEX(name, type) kRecorded_##name,
#define TALVO_RECORDING_FALLBACK_INDEX(name, slot) kRecorded_##name,
    TALVO_GLES_ALL_SLOTS(TALVO_RECORDING_SLOT_INDEX) TALVO_GLES_FALLBACK_NAMES(TALVO_RECORDING_FALLBACK_INDEX)
#undef TALVO_RECORDING_SLOT_INDEX
#undef TALVO_RECORDING_FALLBACK_INDEX
};

// An entry point of the slot's type that records its name and arguments and answers zero.
template <size_t Index, class Function>
struct RecordingEntry;

// Matching on the function pointer type splits it into result and arguments, so Call gets the
// slot's signature without writing it out. Index makes each name a separate function, even where
// two names share a type.
template <size_t Index, class Result, class... Args>
struct RecordingEntry<Index, Result (*)(Args...)>
{
    static Result Call(Args... args)
    {
        RecordingGL::Active().Record(kRecordedNames[Index], args...);
        // A void function has nothing to return; the others give a zero or null value. Output
        // pointers are not written here, which is why queries that fill memory need their own
        // versions below.
        if constexpr (!std::is_void_v<Result>)
            return Result{};
    }
};

// Entry points with an answer.
const GLubyte* GL_APIENTRY RecordedGetString(GLenum name)
{
    RecordingGL& gl = RecordingGL::Active();
    if (gl.recordQueries)
        gl.Record("glGetString", name);
    return reinterpret_cast<const GLubyte*>(gl.StringFor(name));
}

const GLubyte* GL_APIENTRY RecordedGetStringi(GLenum name, GLuint index)
{
    RecordingGL& gl = RecordingGL::Active();
    if (gl.recordQueries)
        gl.Record("glGetStringi", name, index);
    // Only the extension list is indexed; another name or an index past the end gives null.
    if (name != GL_EXTENSIONS || index >= gl.extensions.size())
        return nullptr;
    return reinterpret_cast<const GLubyte*>(gl.extensions[index].c_str());
}

void GL_APIENTRY RecordedGetIntegerv(GLenum name, GLint* data)
{
    RecordingGL& gl = RecordingGL::Active();
    if (gl.recordQueries)
        gl.Record("glGetIntegerv", name);
    // Counted from the list itself, so it agrees with what glGetStringi can return. An entry for
    // this name in integers is ignored.
    if (name == GL_NUM_EXTENSIONS)
    {
        *data = static_cast<GLint>(gl.extensions.size());
        return;
    }
    auto it = gl.integers.find(name);
    *data = it != gl.integers.end() ? it->second : 0;
}

void GL_APIENTRY RecordedGetShaderPrecisionFormat(GLenum shaderType, GLenum precisionType, GLint* range,
                                                  GLint* precision)
{
    RecordingGL& gl = RecordingGL::Active();
    // The output pointers are left out of the log, so an expected call has two arguments only. The
    // same holds for glGetIntegerv, glGetInternalformativ and glGetTexParameteriv, while many
    // later queries log theirs as *.
    gl.Record("glGetShaderPrecisionFormat", shaderType, precisionType);
    // Only high float has a configured answer; other precisions report zeros. The shader type does
    // not change the result.
    const bool highFloat = precisionType == GL_HIGH_FLOAT;
    range[0] = highFloat ? gl.highFloatRange[0] : 0;
    range[1] = highFloat ? gl.highFloatRange[1] : 0;
    *precision = highFloat ? gl.highFloatPrecision : 0;
}

// A string literal cannot be a template argument, so the parameter is the address of one of the
// named pointers below. Each address gives a separate function that logs its own GL name.
template <const char* const* Name>
void GL_APIENTRY RecordedGenNames(GLsizei count, GLuint* names)
{
    RecordingGL& gl = RecordingGL::Active();
    gl.Record(*Name, count);
    // One counter serves every kind of object: after glGenTextures makes 1 and 2, the next
    // glCreateShader returns 3. A name therefore identifies one object across all kinds in the
    // log.
    for (GLsizei i = 0; i < count; ++i)
        names[i] = gl.NextName();
}

const char* const kGenTextures = "glGenTextures";
const char* const kGenBuffers = "glGenBuffers";
const char* const kGenFramebuffers = "glGenFramebuffers";
const char* const kGenRenderbuffers = "glGenRenderbuffers";
const char* const kGenSamplers = "glGenSamplers";
const char* const kGenQueries = "glGenQueries";

void GL_APIENTRY RecordedGenVertexArrays(GLsizei count, GLuint* names)
{
    RecordingGL& gl = RecordingGL::Active();
    gl.Record("glGenVertexArrays", count);
    for (GLsizei i = 0; i < count; ++i)
    {
        names[i] = gl.NextName();
        // Remembered so that glIsVertexArray says true from generation on, without a bind.
        gl.VertexArrays().insert(names[i]);
    }
}

void GL_APIENTRY RecordedDeleteVertexArrays(GLsizei count, const GLuint* names)
{
    RecordingGL& gl = RecordingGL::Active();
    // Logs one call per name, since a pointer argument would print only as *. Deleting 5 and 6
    // together gives glDeleteVertexArrays(1, 5) and glDeleteVertexArrays(1, 6); a count of 0 logs
    // nothing.
    for (GLsizei i = 0; i < count; ++i)
    {
        gl.Record("glDeleteVertexArrays", 1, names[i]);
        gl.VertexArrays().erase(names[i]);
    }
}

GLboolean GL_APIENTRY RecordedIsVertexArray(GLuint name)
{
    RecordingGL& gl = RecordingGL::Active();
    gl.Record("glIsVertexArray", name);
    return gl.VertexArrays().count(name) != 0 ? GL_TRUE : GL_FALSE;
}

void GL_APIENTRY RecordedTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                                    GLint border, GLenum format, GLenum type, const void* pixels)
{
    RecordingGL& gl = RecordingGL::Active();
    gl.Record("glTexImage2D", target, level, internalFormat, width, height, border, format, type, pixels);
    // A single value for the whole recorder, whatever the target, level or bound texture. The
    // framebuffer status check reads it.
    gl.LastTextureInternalFormat() = static_cast<uint32_t>(internalFormat);
}

GLenum GL_APIENTRY RecordedCheckFramebufferStatus(GLenum target)
{
    RecordingGL& gl = RecordingGL::Active();
    gl.Record("glCheckFramebufferStatus", target);
    // Attachments are not tracked: the answer depends on the format of the latest glTexImage2D
    // call. To test a fallback, list the rejected format in incompleteInternalFormats; the status
    // becomes complete again once a texture of another format is specified.
    return gl.incompleteInternalFormats.count(gl.LastTextureInternalFormat()) != 0 ? GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT
                                                                                   : GL_FRAMEBUFFER_COMPLETE;
}

GLuint GL_APIENTRY RecordedCreateProgram()
{
    RecordingGL& gl = RecordingGL::Active();
    gl.Record("glCreateProgram");
    // Never starts at 0, which GL uses to report a failed creation.
    return gl.NextName();
}

GLuint GL_APIENTRY RecordedCreateShader(GLenum type)
{
    RecordingGL& gl = RecordingGL::Active();
    gl.Record("glCreateShader", type);
    return gl.NextName();
}

void GL_APIENTRY RecordedGetInternalformativ(GLenum target, GLenum internalFormat, GLenum pname, GLsizei count,
                                             GLint* params)
{
    RecordingGL& gl = RecordingGL::Active();
    gl.Record("glGetInternalformativ", target, internalFormat, pname, count);
    auto it = gl.internalformatValues.find(pname);
    // With no configured value, the caller's variable keeps what it held. One integer is written
    // at most, even when count is larger.
    if (it != gl.internalformatValues.end() && count > 0)
        *params = it->second;
}

void GL_APIENTRY RecordedGetTexParameteriv(GLenum target, GLenum pname, GLint* params)
{
    RecordingGL& gl = RecordingGL::Active();
    gl.Record("glGetTexParameteriv", target, pname);
    auto it = gl.textureParameters.find(pname);
    if (it != gl.textureParameters.end())
        *params = it->second;
}

void GL_APIENTRY RecordedGetShaderiv(GLuint shader, GLenum pname, GLint* params)
{
    RecordingGL& gl = RecordingGL::Active();
    // The output pointer logs as *, so asking shader 3 for GL_COMPILE_STATUS reads
    // glGetShaderiv(3, 35713, *).
    gl.Record("glGetShaderiv", shader, pname, params);
    auto it = gl.shaderParameters.find(pname);
    *params = it != gl.shaderParameters.end() ? it->second : 0;
}

void GL_APIENTRY RecordedGetProgramiv(GLuint program, GLenum pname, GLint* params)
{
    RecordingGL& gl = RecordingGL::Active();
    gl.Record("glGetProgramiv", program, pname, params);
    auto it = gl.programParameters.find(pname);
    *params = it != gl.programParameters.end() ? it->second : 0;
}

// Writes a name as a driver does: at most capacity - 1 characters and the terminator.
void AnswerName(const std::string& name, int32_t reportedLength, GLsizei capacity, GLsizei* length, GLchar* out)
{
    GLsizei written = 0;
    if (out != nullptr && capacity > 0)
    {
        // One byte is kept for the terminator: "color" with capacity 4 becomes "col" and written
        // is 3. With capacity 0 the buffer is not touched.
        written = static_cast<GLsizei>(std::min<size_t>(name.size(), static_cast<size_t>(capacity - 1)));
        std::memcpy(out, name.data(), static_cast<size_t>(written));
        out[written] = '\0';
    }
    // A configured length replaces the real one, so a test can report a length that does not match
    // the text. With reportedLength 40, "col" above is still written but length says 40.
    if (length != nullptr)
        *length = reportedLength >= 0 ? reportedLength : written;
}

void GL_APIENTRY RecordedGetActiveUniform(GLuint program, GLuint index, GLsizei capacity, GLsizei* length, GLint* size,
                                          GLenum* type, GLchar* name)
{
    RecordingGL& gl = RecordingGL::Active();
    gl.Record("glGetActiveUniform", program, index, capacity, length, size, type, name);
    // Past the end the outputs stay as the caller set them. For a valid index, size and type must
    // not be null; length and name may be.
    if (index >= gl.uniforms.size())
        return;
    const RecordingGL::ReflectedUniform& uniform = gl.uniforms[index];
    AnswerName(uniform.name, uniform.reportedLength, capacity, length, name);
    *size = uniform.arraySize;
    *type = uniform.type;
}

GLint GL_APIENTRY RecordedGetUniformLocation(GLuint program, const GLchar* name)
{
    RecordingGL& gl = RecordingGL::Active();
    gl.Record("glGetUniformLocation", program, name);
    // The explicit map comes first, so it can override the location in uniforms as well as add
    // names. If uniforms holds "weights[0]", a query for "weights[1]" needs an entry here, because
    // the loop below compares whole names.
    auto known = gl.uniformLocations.find(name);
    if (known != gl.uniformLocations.end())
        return known->second;
    for (const RecordingGL::ReflectedUniform& uniform : gl.uniforms)
    {
        if (uniform.name == name)
            return uniform.location;
    }
    // Reached only when both lookups fail. Set it to -1 to act like a driver that does not know
    // the name.
    return gl.unknownUniformLocation;
}

void GL_APIENTRY RecordedGetActiveUniformsiv(GLuint program, GLsizei count, const GLuint* indices, GLenum pname,
                                             GLint* params)
{
    RecordingGL& gl = RecordingGL::Active();
    gl.Record("glGetActiveUniformsiv", program, count, indices, pname, params);
    for (GLsizei i = 0; i < count; ++i)
    {
        // Skipping leaves a gap rather than shifting later answers: params[i] always belongs to
        // indices[i].
        if (indices[i] >= gl.uniforms.size())
            continue;
        const RecordingGL::ReflectedUniform& uniform = gl.uniforms[indices[i]];
        switch (pname)
        {
        case GL_UNIFORM_OFFSET: params[i] = uniform.offset; break;
        case GL_UNIFORM_BLOCK_INDEX: params[i] = uniform.blockIndex; break;
        case GL_UNIFORM_ARRAY_STRIDE: params[i] = uniform.arrayStride; break;
            default: break;
        }
    }
}

void GL_APIENTRY RecordedGetUniformiv(GLuint program, GLint location, GLint* params)
{
    RecordingGL& gl = RecordingGL::Active();
    gl.Record("glGetUniformiv", program, location, params);
    // The first uniform with this location wins, so locations should be distinct when values
    // matter. A single integer is written, and nothing if no uniform matches.
    for (const RecordingGL::ReflectedUniform& uniform : gl.uniforms)
    {
        if (uniform.location == location)
        {
            *params = uniform.value;
            return;
        }
    }
}

void GL_APIENTRY RecordedGetActiveUniformBlockName(GLuint program, GLuint index, GLsizei capacity, GLsizei* length,
                                                   GLchar* name)
{
    RecordingGL& gl = RecordingGL::Active();
    gl.Record("glGetActiveUniformBlockName", program, index, capacity, length, name);
    if (index < gl.uniformBlocks.size())
        AnswerName(gl.uniformBlocks[index].name, gl.uniformBlocks[index].reportedLength, capacity, length, name);
}

void GL_APIENTRY RecordedGetActiveUniformBlockiv(GLuint program, GLuint index, GLenum pname, GLint* params)
{
    RecordingGL& gl = RecordingGL::Active();
    gl.Record("glGetActiveUniformBlockiv", program, index, pname, params);
    // Block data size is the only property answered; others are logged and leave params alone.
    if (index < gl.uniformBlocks.size() && pname == GL_UNIFORM_BLOCK_DATA_SIZE)
        *params = gl.uniformBlocks[index].dataSize;
}

// Picks the configured list behind a program interface. Null means there is no block list for it,
// which includes GL_UNIFORM, so callers must check before indexing.
const std::vector<RecordingGL::ReflectedBlock>* ResourcesOf(RecordingGL& gl, GLenum interface)
{
    if (interface == GL_SHADER_STORAGE_BLOCK)
        return &gl.storageBlocks;
    if (interface == GL_ATOMIC_COUNTER_BUFFER)
        return &gl.counterBuffers;
    return nullptr;
}

void GL_APIENTRY RecordedGetProgramInterfaceiv(GLuint program, GLenum interface, GLenum pname, GLint* params)
{
    RecordingGL& gl = RecordingGL::Active();
    gl.Record("glGetProgramInterfaceiv", program, interface, pname, params);
    if (pname != GL_ACTIVE_RESOURCES)
        return;
    auto count = gl.interfaceCounts.find(interface);
    const std::vector<RecordingGL::ReflectedBlock>* resources = ResourcesOf(gl, interface);
    // A count set by the test wins over the list size, so the two can be made to disagree. An
    // interface with neither leaves params unwritten.
    if (count != gl.interfaceCounts.end())
        *params = count->second;
    else if (resources != nullptr)
        *params = static_cast<GLint>(resources->size());
}

void GL_APIENTRY RecordedGetProgramResourceName(GLuint program, GLenum interface, GLuint index, GLsizei capacity,
                                                GLsizei* length, GLchar* name)
{
    RecordingGL& gl = RecordingGL::Active();
    gl.Record("glGetProgramResourceName", program, interface, index, capacity, length, name);
    const std::vector<RecordingGL::ReflectedBlock>* resources = ResourcesOf(gl, interface);
    if (resources != nullptr && index < resources->size())
        AnswerName((*resources)[index].name, (*resources)[index].reportedLength, capacity, length, name);
}

void GL_APIENTRY RecordedGetProgramResourceiv(GLuint program, GLenum interface, GLuint index, GLsizei propertyCount,
                                              const GLenum* properties, GLsizei capacity, GLsizei* length,
                                              GLint* params)
{
    RecordingGL& gl = RecordingGL::Active();
    gl.Record("glGetProgramResourceiv", program, interface, index, propertyCount, properties, capacity, length,
              params);
    GLsizei written = 0;
    if (interface == GL_UNIFORM)
    {
        // The index test sits in the loop condition, so an index past the end still reports a
        // length of 0. The block path below returns earlier and leaves length alone.
        for (GLsizei i = 0; i < propertyCount && written < capacity && index < gl.uniforms.size(); ++i)
        {
            if (properties[i] == GL_ATOMIC_COUNTER_BUFFER_INDEX)
                params[written++] = gl.uniforms[index].counterBuffer;
        }
        if (length != nullptr)
            *length = written;
        return;
    }
    const std::vector<RecordingGL::ReflectedBlock>* resources = ResourcesOf(gl, interface);
    if (resources == nullptr || index >= resources->size())
        return;
    // Answers are packed: a property other than GL_BUFFER_BINDING takes no place in params. Asking
    // for GL_BUFFER_DATA_SIZE and then GL_BUFFER_BINDING puts the binding in params[0] and gives
    // length 1.
    for (GLsizei i = 0; i < propertyCount && written < capacity; ++i)
    {
        if (properties[i] == GL_BUFFER_BINDING)
            params[written++] = (*resources)[index].binding;
    }
    if (length != nullptr)
        *length = written;
}

GLsync GL_APIENTRY RecordedFenceSync(GLenum condition, GLbitfield flags)
{
    RecordingGL& gl = RecordingGL::Active();
    gl.Record("glFenceSync", condition, flags);
    // The sync is the next object number cast to a pointer, so a test can predict it. If the fence
    // is the first object a recorder makes, putting 1 in signaledSyncs marks it as signalled.
    return reinterpret_cast<GLsync>(static_cast<uintptr_t>(gl.NextName()));
}

GLenum GL_APIENTRY RecordedClientWaitSync(GLsync sync, GLbitfield flags, GLuint64 timeout)
{
    RecordingGL& gl = RecordingGL::Active();
    // Converted to an integer so the log shows which sync was waited on; as a pointer it would
    // print as *.
    const uintptr_t value = reinterpret_cast<uintptr_t>(sync);
    gl.Record("glClientWaitSync", value, flags, timeout);
    return gl.signaledSyncs.count(value) != 0 ? GL_ALREADY_SIGNALED : GL_TIMEOUT_EXPIRED;
}

const std::unordered_map<std::string, void*>& EntryPoints()
{
    // Built once, on first use, and shared by all recorders. This works because the functions hold
    // no recorder state.
    static const std::unordered_map<std::string, void*> s_EntryPoints = [] {
        std::unordered_map<std::string, void*> entries;
#define TALVO_RECORDING_SLOT_ENTRY(name, type) \
    entries[#name] = reinterpret_cast<void*>(&RecordingEntry<kRecorded_##name, type>::Call);
// A fall-back function has the type of the slot it fills but logs the name that was looked up, so
// the log shows which variant was used.
#define TALVO_RECORDING_FALLBACK_ENTRY(name, slot) \
    entries[#name] = reinterpret_cast<void*>(&RecordingEntry<kRecorded_##name, decltype(FunctionTableGLES::slot)>::Call);
        // The generic functions must go in first: the assignments after them overwrite single
        // names with hand-written versions. A name not overwritten, fall-back names included,
        // keeps the generic behaviour.
        TALVO_GLES_ALL_SLOTS(TALVO_RECORDING_SLOT_ENTRY)
        TALVO_GLES_FALLBACK_NAMES(TALVO_RECORDING_FALLBACK_ENTRY)
#undef TALVO_RECORDING_SLOT_ENTRY
#undef TALVO_RECORDING_FALLBACK_ENTRY
        entries["glGetString"] = reinterpret_cast<void*>(&RecordedGetString);
        entries["glGetStringi"] = reinterpret_cast<void*>(&RecordedGetStringi);
        entries["glGetIntegerv"] = reinterpret_cast<void*>(&RecordedGetIntegerv);
        entries["glGetShaderPrecisionFormat"] = reinterpret_cast<void*>(&RecordedGetShaderPrecisionFormat);
        // Each of these needs its own instance, as the function itself cannot tell which name it
        // was reached by.
        entries["glGenTextures"] = reinterpret_cast<void*>(&RecordedGenNames<&kGenTextures>);
        entries["glGenBuffers"] = reinterpret_cast<void*>(&RecordedGenNames<&kGenBuffers>);
        entries["glGenFramebuffers"] = reinterpret_cast<void*>(&RecordedGenNames<&kGenFramebuffers>);
        entries["glGenRenderbuffers"] = reinterpret_cast<void*>(&RecordedGenNames<&kGenRenderbuffers>);
        entries["glGenSamplers"] = reinterpret_cast<void*>(&RecordedGenNames<&kGenSamplers>);
        entries["glGenQueries"] = reinterpret_cast<void*>(&RecordedGenNames<&kGenQueries>);
        entries["glGenVertexArrays"] = reinterpret_cast<void*>(&RecordedGenVertexArrays);
        entries["glDeleteVertexArrays"] = reinterpret_cast<void*>(&RecordedDeleteVertexArrays);
        entries["glIsVertexArray"] = reinterpret_cast<void*>(&RecordedIsVertexArray);
        entries["glTexImage2D"] = reinterpret_cast<void*>(&RecordedTexImage2D);
        entries["glCheckFramebufferStatus"] = reinterpret_cast<void*>(&RecordedCheckFramebufferStatus);
        entries["glCreateProgram"] = reinterpret_cast<void*>(&RecordedCreateProgram);
        entries["glCreateShader"] = reinterpret_cast<void*>(&RecordedCreateShader);
        entries["glGetInternalformativ"] = reinterpret_cast<void*>(&RecordedGetInternalformativ);
        entries["glGetTexParameteriv"] = reinterpret_cast<void*>(&RecordedGetTexParameteriv);
        entries["glGetShaderiv"] = reinterpret_cast<void*>(&RecordedGetShaderiv);
        entries["glGetProgramiv"] = reinterpret_cast<void*>(&RecordedGetProgramiv);
        entries["glGetActiveUniform"] = reinterpret_cast<void*>(&RecordedGetActiveUniform);
        entries["glGetUniformLocation"] = reinterpret_cast<void*>(&RecordedGetUniformLocation);
        entries["glGetActiveUniformsiv"] = reinterpret_cast<void*>(&RecordedGetActiveUniformsiv);
        entries["glGetUniformiv"] = reinterpret_cast<void*>(&RecordedGetUniformiv);
        entries["glGetActiveUniformBlockName"] = reinterpret_cast<void*>(&RecordedGetActiveUniformBlockName);
        entries["glGetActiveUniformBlockiv"] = reinterpret_cast<void*>(&RecordedGetActiveUniformBlockiv);
        entries["glGetProgramInterfaceiv"] = reinterpret_cast<void*>(&RecordedGetProgramInterfaceiv);
        entries["glGetProgramResourceName"] = reinterpret_cast<void*>(&RecordedGetProgramResourceName);
        entries["glGetProgramResourceiv"] = reinterpret_cast<void*>(&RecordedGetProgramResourceiv);
        entries["glFenceSync"] = reinterpret_cast<void*>(&RecordedFenceSync);
        entries["glClientWaitSync"] = reinterpret_cast<void*>(&RecordedClientWaitSync);
        return entries;
    }();
    return s_EntryPoints;
}

// A plain function, as the platform's lookup pointer has no room for a recorder; the active one is
// found at call time.
void* LookupInActiveRecorder(const char* name)
{
    return name != nullptr ? RecordingGL::Active().Lookup(name) : nullptr;
}

void* ActiveRecorderContext()
{
    // The recorder's address serves as the context handle, so a nested recorder appears as a
    // different context.
    return &RecordingGL::Active();
}

// Empty until the first claim. It outlives single tests, which is how a second set-up in the same
// process is noticed.
std::string s_ClaimedGLSetup;
} // namespace

RecordingGL::RecordingGL() : m_Previous(s_ActiveRecorder)
{
    s_ActiveRecorder = this;
}

RecordingGL::~RecordingGL()
{
    // Hands calls back to the recorder that was active before. If A is made and then B, B must go
    // first; otherwise the active pointer would end up on a destroyed recorder.
    s_ActiveRecorder = m_Previous;
}

RecordingGL& RecordingGL::Active()
{
    // Dereferenced without a check, so a recorder must be alive.
    return *s_ActiveRecorder;
}

PlatformGLES RecordingGL::Platform(const CapsProfileGLES* profile) const
{
    PlatformGLES platform;
    // Neither function is tied to this object. A table loaded through the result logs to whichever
    // recorder is active at each call.
    platform.getProcAddress = &LookupInActiveRecorder;
    platform.currentContext = &ActiveRecorderContext;
    platform.capsProfile = profile;
    return platform;
}

void* RecordingGL::Lookup(const char* name)
{
    // Logged before the missing check, so refused names show up in Lookups() too. That lets a test
    // see which fall-back names were tried, and in what order.
    m_Lookups.push_back(name);
    // Checked only during lookup: names must be added before the function table is loaded, as
    // pointers already handed out keep working.
    if (missing.count(name) != 0)
        return nullptr;
    auto it = EntryPoints().find(name);
    return it != EntryPoints().end() ? it->second : nullptr;
}

const char* RecordingGL::StringFor(uint32_t name)
{
    // A configured string wins, even for GL_EXTENSIONS, so the joined list is only a default.
    // Other names without an entry give null.
    auto it = strings.find(name);
    if (it != strings.end())
        return it->second.c_str();
    if (name != GL_EXTENSIONS)
        return nullptr;
    std::string joined;
    // The separator goes in only once there is text, so "a" and "b" join as "a b" with no space at
    // either end.
    for (const std::string& extension : extensions)
        joined += (joined.empty() ? "" : " ") + extension;
    // Kept until the recorder goes, as a driver keeps its strings.
    return (m_ReturnedStrings[name] = joined).c_str();
}

std::vector<std::string> RecordingGL::CallsStartingWith(const std::string& prefix) const
{
    std::vector<std::string> result;
    for (const std::string& call : m_Calls)
    {
        // Compares text, not whole names: "glGetString" also matches glGetStringi calls, while
        // "glGetString(" does not. An empty prefix matches every call.
        if (call.compare(0, prefix.size(), prefix) == 0)
            result.push_back(call);
    }
    return result;
}

bool ClaimProcessForGLSetup(const std::string& setup)
{
    // Only the first set-up is stored. After "A" claims the process, asking for "A" again gives
    // true and "B" gives false, with the claim unchanged.
    if (s_ClaimedGLSetup.empty())
        s_ClaimedGLSetup = setup;
    return s_ClaimedGLSetup == setup;
}
