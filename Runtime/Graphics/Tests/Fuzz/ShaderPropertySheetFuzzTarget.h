#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/Graphics/ShaderPropertySheet.h"

// Fuzz entry of the shader property sheet's flat form (see cmake/TalvoFuzz.cmake): the
// bytes a render thread reads in place from the threaded command stream.
//
// Input: the flat form itself. It is copied to 4-byte-aligned memory, as the stream
// aligns its entries, and viewed with ReadFlat. A form the sheet accepts is then read
// through every kind, its texture vectors followed, hashed, flattened again and grown
// (which copies the view away from the input).
void ShaderPropertySheetFuzzInitialize();
int ShaderPropertySheetFuzzOneInput(const uint8_t* data, size_t size);

// The entry's work on one input; true when ReadFlat accepted it. Shared with the bounded
// mutation test.
inline bool ReadAndUseFlatSheet(const uint8_t* data, size_t size)
{
    std::vector<uint32_t> aligned((size + 3) / 4);
    if (size != 0)
        std::memcpy(aligned.data(), data, size);
    ShaderPropertySheet view(kMemTempAlloc);
    if (!view.ReadFlat(aligned.data(), size))
        return false;

    float sum = 0.0f;
    for (int32_t i = view.GetSectionBegin(kShaderPropFloat); i < view.GetSectionEnd(kShaderPropFloat); ++i)
        sum += view.GetFloatAt(i);
    for (int32_t i = view.GetSectionBegin(kShaderPropVector); i < view.GetSectionEnd(kShaderPropVector); ++i)
        sum += view.GetVectorAt(i).w;
    for (int32_t i = view.GetSectionBegin(kShaderPropMatrix); i < view.GetSectionEnd(kShaderPropMatrix); ++i)
        sum += view.GetMatrixAtOffset(view.GetOffset(i)).GetPtr()[15];
    for (int32_t i = view.GetSectionBegin(kShaderPropBuffer); i < view.GetSectionEnd(kShaderPropBuffer); ++i)
        sum += static_cast<float>(view.GetBufferAtOffset(view.GetOffset(i)) & 1);
    FastPropertyName texture;
    for (int32_t i = view.GetSectionBegin(kShaderPropTexture); i < view.GetSectionEnd(kShaderPropTexture); ++i)
    {
        const TexEnv& env = view.GetTexEnvAtOffset(view.GetOffset(i));
        sum += view.GetVectorAtOffset(env.scaleOffsetOffset).x + view.GetVectorAtOffset(env.texelSizeOffset).x +
               view.GetVectorAtOffset(env.hdrOffset).x;
        texture = view.GetName(i);
    }
    (void)sum;
    view.ComputeHash();
    std::vector<uint8_t> again(view.GetFlatSize());
    view.WriteFlat(again.data());

    view.SetFloat(FastPropertyName(0), 1.0f);
    if (texture.IsValid())
        view.SetTextureScaleOffset(texture, Vector2f(2.0f, 2.0f), Vector2f(0.5f, 0.5f));
    return true;
}
