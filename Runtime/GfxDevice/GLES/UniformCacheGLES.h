#pragma once

#include <cstddef>
#include <cstdint>

class FunctionTableGLES;

// What the uniform cache needs of a program's value parameter: its uniform location (-1
// without one), its shape and its array size.
struct UniformParamGLES
{
    int32_t location;
    int32_t rowCount;
    int32_t columnCount;
    int32_t arraySize;
};

// The last value sent to each plain uniform of one program, so that setting the value a
// uniform already holds costs no GL call. One 16-byte slot (four 32-bit words) per location,
// from 0 to the largest location of a vector or scalar parameter; every byte starts as 0xFF,
// so the first set of each uniform always reaches GL.
struct UniformCacheGLES
{
    uint8_t* slots = nullptr;
    int32_t count = 0;

    UniformCacheGLES() = default;
    ~UniformCacheGLES() { Free(); }
    UniformCacheGLES(const UniformCacheGLES&) = delete;
    UniformCacheGLES& operator=(const UniformCacheGLES&) = delete;

    // Sized for every parameter that is not a matrix and not an array, whatever its vector
    // width; the setters write any of them.
    void Init(const UniformParamGLES* params, size_t paramCount);
    void Free();
};

// How a vector uniform takes its values: floats as they are, or converted to signed or
// unsigned integers (GL refuses a uniform set through the other signedness's call).
enum UniformValueKindGLES : int32_t
{
    kUniformValueFloat = 0,
    kUniformValueInt = 1,
    kUniformValueUInt = 2,
};

// Send values[0 .. n-1] to the uniform at location unless the cache holds the same bits.
// The integer kinds convert each float by truncation toward zero, saturating
// (glUniform{n}iv, glUniform{n}uiv); floats go through glUniform{n}fv. A location outside
// the cache is sent to GL uncached.
void SetUniform1(FunctionTableGLES& gl, UniformCacheGLES& cache, UniformValueKindGLES kind, int32_t location,
                 const float* values);
void SetUniform2(FunctionTableGLES& gl, UniformCacheGLES& cache, UniformValueKindGLES kind, int32_t location,
                 const float* values);
void SetUniform3(FunctionTableGLES& gl, UniformCacheGLES& cache, UniformValueKindGLES kind, int32_t location,
                 const float* values);
void SetUniform4(FunctionTableGLES& gl, UniformCacheGLES& cache, UniformValueKindGLES kind, int32_t location,
                 const float* values);
