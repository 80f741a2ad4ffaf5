// Buffer objects of the GL layer: creation, uploads, mapping, copies, clears and deletion
// that leaves no cached binding naming a deleted buffer.
#include "Runtime/GfxDevice/GLES/EnumTablesGLES.h"
#include "Runtime/GfxDevice/GLES/FunctionTableGLES.h"
#include "Runtime/GfxDevice/GLES/GLESHeaders.h"
#include "Runtime/Graphics/GraphicsCaps.h"

namespace
{
// Unbinds after an update when the driver needs it.
class BufferUpdateScope
{
public:
    BufferUpdateScope(FunctionTableGLES& gl, uint32_t name, int32_t targetIndex) : m_GL(gl), m_Target(targetIndex)
    {
        // The GL calls made while the scope lives address the buffer through its target, so the
        // bind has to come first. The index is translated with GetUpdateTargetIndex both in those
        // calls and in the destructor, which keeps the unbind on the target that was used.
        gl.BindBuffer(name, targetIndex);
    }
    ~BufferUpdateScope()
    {
        // Runs after the caller's return value is computed. MapBuffer can therefore still return
        // its pointer, because a mapping belongs to the buffer object and outlives the binding.
        if (GetGraphicsCaps().gles.unbindBufferAfterUpdate)
            m_GL.UnbindBuffer(m_GL.GetUpdateTargetIndex(m_Target));
    }
    BufferUpdateScope(const BufferUpdateScope&) = delete;
    BufferUpdateScope& operator=(const BufferUpdateScope&) = delete;

private:
    FunctionTableGLES& m_GL;
    int32_t m_Target;
};

// Two values mean no buffer: 0, which GL never hands out, and 0xFFFFFFFF, which DeleteBuffer
// writes back. Deleting through the same variable twice is thus harmless.
bool IsNoBufferName(uint32_t name)
{
    return name == 0 || name == 0xFFFFFFFFu;
}
} // namespace

// Leaves the new buffer bound, since no BufferUpdateScope is used here. With null data GL
// allocates size bytes whose contents are undefined.
uint32_t FunctionTableGLES::CreateBuffer(int32_t targetIndex, int64_t size, const void* data, uint32_t glUsage)
{
    GLuint name = 0;
    glGenBuffers(1, &name);
    BindBuffer(name, targetIndex);
    glBufferData(m_EnumTables->GetBufferTarget(GetUpdateTargetIndex(targetIndex)), static_cast<GLsizeiptr>(size), data,
                 glUsage);
    return name;
}

// Gives an existing name a new data store. The old contents are lost and the size may change, but
// holders of the name can keep using it.
void FunctionTableGLES::RecreateBuffer(uint32_t name, int32_t targetIndex, int64_t size, const void* data,
                                       uint32_t glUsage)
{
    BufferUpdateScope scope(*this, name, targetIndex);
    glBufferData(m_EnumTables->GetBufferTarget(GetUpdateTargetIndex(targetIndex)), static_cast<GLsizeiptr>(size), data,
                 glUsage);
}

// The range must lie inside the store made by CreateBuffer or RecreateBuffer; GL rejects one that
// runs past it and copies nothing.
void FunctionTableGLES::UploadBufferSubData(uint32_t name, int32_t targetIndex, int64_t offset, int64_t size,
                                            const void* data)
{
    BufferUpdateScope scope(*this, name, targetIndex);
    glBufferSubData(m_EnumTables->GetBufferTarget(GetUpdateTargetIndex(targetIndex)), static_cast<GLintptr>(offset),
                    static_cast<GLsizeiptr>(size), data);
}

// Returns GL's pointer, or null when the mapping fails. The pointer is good until UnmapBuffer is
// called for the same name.
void* FunctionTableGLES::MapBuffer(uint32_t name, int32_t targetIndex, int64_t offset, int64_t length,
                                   uint32_t access)
{
    BufferUpdateScope scope(*this, name, targetIndex);
    return glMapBufferRange(m_EnumTables->GetBufferTarget(GetUpdateTargetIndex(targetIndex)),
                            static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(length), access);
}

void FunctionTableGLES::UnmapBuffer(uint32_t name, int32_t targetIndex)
{
    BufferUpdateScope scope(*this, name, targetIndex);
    glUnmapBuffer(m_EnumTables->GetBufferTarget(GetUpdateTargetIndex(targetIndex)));
}

// GL counts offset from the start of the mapped range, not of the buffer: after mapping at 256,
// flushing buffer bytes 300 to 315 takes offset 44 and length 16. The mapping must have been made
// with GL_MAP_FLUSH_EXPLICIT_BIT.
void FunctionTableGLES::FlushBuffer(uint32_t name, int32_t targetIndex, int64_t offset, int64_t length)
{
    BufferUpdateScope scope(*this, name, targetIndex);
    glFlushMappedBufferRange(m_EnumTables->GetBufferTarget(GetUpdateTargetIndex(targetIndex)),
                             static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(length));
}

void FunctionTableGLES::CopyBufferSubData(uint32_t srcName, uint32_t dstName, int64_t srcOffset, int64_t dstOffset,
                                          int64_t size)
{
    BufferUpdateScope scope(*this, dstName, kGLBufferCopyWrite);
    // The scope holds the destination, so the source needs a target of its own. The bind is
    // skipped when the cache is valid and already names it, and the shadow changes together with
    // the GL binding so the next copy can trust it.
    if (!m_StateCacheValid || m_BoundBuffers[kGLBufferCopyRead] != srcName)
    {
        glBindBuffer(GL_COPY_READ_BUFFER, srcName);
        m_BoundBuffers[kGLBufferCopyRead] = srcName;
    }
    glCopyBufferSubData(GL_COPY_READ_BUFFER, m_EnumTables->GetBufferTarget(GetUpdateTargetIndex(kGLBufferCopyWrite)),
                        static_cast<GLintptr>(srcOffset), static_cast<GLintptr>(dstOffset),
                        static_cast<GLsizeiptr>(size));
}

void FunctionTableGLES::ClearBuffer(uint32_t name, int32_t targetIndex)
{
    BufferUpdateScope scope(*this, name, targetIndex);
    const GLuint zero = 0;
    glClearBufferData(m_EnumTables->GetBufferTarget(GetUpdateTargetIndex(targetIndex)), GL_R32UI, GL_RED,
                      GL_UNSIGNED_INT, &zero);
}

void FunctionTableGLES::ClearBufferSubData(uint32_t name, int32_t targetIndex, int64_t offset, int64_t size)
{
    const GraphicsCapsGLES& gles = Caps().gles;
    const GLenum target = m_EnumTables->GetBufferTarget(GetUpdateTargetIndex(targetIndex));
    // Prefers GL's own clear and falls back to writing zeros through a mapping; with neither
    // capability no GL call is made.
    if (gles.hasClearBufferObject)
    {
        BufferUpdateScope scope(*this, name, targetIndex);
        const GLuint zero = 0;
        glClearBufferSubData(target, GL_R32UI, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(size), GL_RED,
                             GL_UNSIGNED_INT, &zero);
    }
    else if (gles.hasMapBufferRange)
    {
        BufferUpdateScope scope(*this, name, targetIndex);
        void* mapped = glMapBufferRange(target, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(size),
                                        GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT);
        if (mapped != nullptr)
        {
            uint32_t* words = static_cast<uint32_t*>(mapped);
            // Clears in 32-bit words, so a 64-byte range takes 16 writes.
            for (int64_t i = 0; i < size / 4; ++i)
                words[i] = 0;
        }
        glUnmapBuffer(target);
    }
}

// GL may hand a deleted name out again. A shadow still holding it would make a later bind of the
// new buffer look redundant, so each cached binding of the name is reset before the delete.
void FunctionTableGLES::DeleteBuffer(uint32_t& name)
{
    if (IsNoBufferName(name))
        return;
    if (m_BoundBuffers[kGLBufferElementArray] == name)
        BindElementArrayBuffer(0);
    for (const int32_t target : {kGLBufferArray, kGLBufferQuery, kGLBufferParameter, kGLBufferCopyRead,
                                 kGLBufferCopyWrite, kGLBufferDispatchIndirect, kGLBufferDrawIndirect})
    {
        if (m_BoundBuffers[target] != name)
            continue;
        glBindBuffer(m_EnumTables->GetBufferTarget(target), 0);
        m_BoundBuffers[target] = 0;
    }
    // Indexed slots are shadowed apart from the plain targets, and one buffer can sit in several
    // of them, so the scan goes on after a match.
    const auto unbindSlots = [&](uint32_t* shadows, int32_t count, GLenum target) {
        for (int32_t i = 0; i < count; ++i)
        {
            if (shadows[i] != name)
                continue;
            glBindBufferBase(target, static_cast<GLuint>(i), 0);
            shadows[i] = 0;
        }
    };
    unbindSlots(m_UniformBuffers, kMaxUniformBufferSlots, GL_UNIFORM_BUFFER);
    unbindSlots(m_TransformFeedbackBuffers, kMaxTransformFeedbackSlots, GL_TRANSFORM_FEEDBACK_BUFFER);
    unbindSlots(m_ShaderStorageBuffers, kMaxShaderStorageSlots, GL_SHADER_STORAGE_BUFFER);
    unbindSlots(m_AtomicCounterBuffers, kMaxAtomicCounterSlots, GL_ATOMIC_COUNTER_BUFFER);
    const GLuint doomed = name;
    glDeleteBuffers(1, &doomed);
    // Written through the reference, so the caller's variable no longer names a buffer.
    name = 0xFFFFFFFFu;
}
