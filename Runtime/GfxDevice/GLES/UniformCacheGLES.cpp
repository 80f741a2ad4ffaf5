/*
 * Keeps GL uniform calls down by remembering, per location, the raw float words last sent. Init
 * sizes the slot array from a program's parameters, and the four SetUniform functions all pass
 * through SetUniformCached, which compares, stores, converts if the uniform is an integer one, and
 * then calls GL. glUniform writes to the program in use, so a caller must pass the cache that
 * belongs to that program.
 */
#include "Runtime/GfxDevice/GLES/UniformCacheGLES.h"

#include <cstring>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/GLES/FunctionTableGLES.h"
#include "Runtime/GfxDevice/GLES/GLESHeaders.h"

namespace
{
constexpr int32_t kUniformSlotBytes = 16;

// Truncation toward zero; values no int can hold saturate (NaN gives 0) instead of being
// undefined.
GLint TruncateUniformToInt(float value)
{
    if (!(value == value))
        return 0;
    // 2147483647 has no exact float and would round to 2147483648.0f, so the test is against 2^31
    // itself. The largest float below it, 2147483520, still converts normally.
    if (value >= 2147483648.0f)
        return 2147483647;
    if (value <= -2147483648.0f)
        return -2147483647 - 1;
    return static_cast<GLint>(value);
}

GLuint TruncateUniformToUInt(float value)
{
    // Negative input gives 0, since converting a value of -1 or below to unsigned is undefined.
    if (!(value == value) || value <= 0.0f)
        return 0;
    if (value >= 4294967296.0f)
        return 4294967295u;
    return static_cast<GLuint>(value);
}

template <int kCount>
void SetUniformCached(FunctionTableGLES& gl, UniformCacheGLES& cache, UniformValueKindGLES kind, int32_t location,
                      const float* values)
{
    if (location >= 0 && location < cache.count && cache.slots != nullptr)
    {
        uint8_t* slot = cache.slots + static_cast<size_t>(location) * kUniformSlotBytes;
        // Compares bits of the floats before conversion. So 0.0 and -0.0 count as different, and
        // 2.0 followed by 2.5 on an integer uniform makes two GL calls although both send 2.
        if (std::memcmp(slot, values, kCount * sizeof(float)) == 0)
            return;
        std::memcpy(slot, values, kCount * sizeof(float));
    }
    if (kind == kUniformValueUInt)
    {
        GLuint integers[4];
        for (int i = 0; i < kCount; ++i)
            integers[i] = TruncateUniformToUInt(values[i]);
        if constexpr (kCount == 1)
            gl.glUniform1uiv(location, 1, integers);
        else if constexpr (kCount == 2)
            gl.glUniform2uiv(location, 1, integers);
        else if constexpr (kCount == 3)
            gl.glUniform3uiv(location, 1, integers);
        else
            gl.glUniform4uiv(location, 1, integers);
    }
    else if (kind == kUniformValueInt)
    {
        GLint integers[4];
        for (int i = 0; i < kCount; ++i)
            integers[i] = TruncateUniformToInt(values[i]);
        if constexpr (kCount == 1)
            gl.glUniform1iv(location, 1, integers);
        else if constexpr (kCount == 2)
            gl.glUniform2iv(location, 1, integers);
        else if constexpr (kCount == 3)
            gl.glUniform3iv(location, 1, integers);
        else
            gl.glUniform4iv(location, 1, integers);
    }
    else
    {
        if constexpr (kCount == 1)
            gl.glUniform1fv(location, 1, values);
        else if constexpr (kCount == 2)
            gl.glUniform2fv(location, 1, values);
        else if constexpr (kCount == 3)
            gl.glUniform3fv(location, 1, values);
        else
            gl.glUniform4fv(location, 1, values);
    }
}
} // namespace

void UniformCacheGLES::Init(const UniformParamGLES* params, size_t paramCount)
{
    // Lets Init run again on a used cache without leaking the old slots.
    Free();
    int32_t largest = -1;
    for (size_t i = 0; i < paramCount; ++i)
    {
        const UniformParamGLES& param = params[i];
        const bool isMatrix = param.rowCount > 1 && param.columnCount > 1;
        // A matrix needs both dimensions above 1, so a 1x4 or 4x1 parameter counts as a vector.
        if (isMatrix || param.arraySize != 1 || param.location < 0)
            continue;
        if (param.location > largest)
            largest = param.location;
    }
    // Locations 0 and 5 plus an array at 9 give largest = 5, hence 6 slots or 96 bytes. With no
    // plain uniform, largest stays -1, count is 0 and nothing is allocated.
    count = largest + 1;
    if (count == 0)
        return;
    slots = static_cast<uint8_t*>(TALVO_MALLOC(kMemShader, static_cast<size_t>(count) * kUniformSlotBytes));
    std::memset(slots, 0xFF, static_cast<size_t>(count) * kUniformSlotBytes);
}

void UniformCacheGLES::Free()
{
    if (slots != nullptr)
        TALVO_FREE(kMemShader, slots);
    // Clearing both fields makes a second Free, such as the destructor's, do nothing.
    slots = nullptr;
    count = 0;
}

void SetUniform1(FunctionTableGLES& gl, UniformCacheGLES& cache, UniformValueKindGLES kind, int32_t location,
                 const float* values)
{
    SetUniformCached<1>(gl, cache, kind, location, values);
}

void SetUniform2(FunctionTableGLES& gl, UniformCacheGLES& cache, UniformValueKindGLES kind, int32_t location,
                 const float* values)
{
    SetUniformCached<2>(gl, cache, kind, location, values);
}

void SetUniform3(FunctionTableGLES& gl, UniformCacheGLES& cache, UniformValueKindGLES kind, int32_t location,
                 const float* values)
{
    SetUniformCached<3>(gl, cache, kind, location, values);
}

void SetUniform4(FunctionTableGLES& gl, UniformCacheGLES& cache, UniformValueKindGLES kind, int32_t location,
                 const float* values)
{
    SetUniformCached<4>(gl, cache, kind, location, values);
}
