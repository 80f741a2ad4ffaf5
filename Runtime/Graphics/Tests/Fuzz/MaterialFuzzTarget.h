#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/ScriptMapper.h"
#include "Runtime/Graphics/Shader.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Serialize/Tests/ObjectFieldsTestSupport.h"

// Fuzz entry of the stored forms of shaders, materials and the shader name map (see
// cmake/TalvoFuzz.cmake): the fields as the serialized-file readers hand them over. A
// shader's sub-program blob is decompressed and every entry of its table read; a material
// is woken (its runtime form built from the saved values) and written again; the name map
// is asked for names.
//
// Input: a 2-byte header, then the payload.
//   kind (u8, modulo 3): 0 Shader, 1 Material, 2 ScriptMapper;
//   options (u8): bit 0 the byte-swapped stream reader.
enum MaterialFuzzKind : uint8_t
{
    kMaterialFuzzShader = 0,
    kMaterialFuzzMaterial = 1,
    kMaterialFuzzScriptMapper = 2,
};
constexpr uint8_t kMaterialFuzzSwapped = 1;
constexpr size_t kMaterialFuzzHeaderSize = 2;

inline std::vector<uint8_t> MakeMaterialFuzzInput(uint8_t kind, uint8_t options, const uint8_t* payload, size_t size)
{
    std::vector<uint8_t> out = {kind, options};
    out.insert(out.end(), payload, payload + size);
    return out;
}

void MaterialFuzzInitialize();
int MaterialFuzzOneInput(const uint8_t* data, size_t size);

// The entry's work on one input, with the classes already registered; answers whether the
// read stayed inside the payload and used it all. Shared with the bounded mutation test.
inline bool ReadAndUseStoredMaterialInput(const uint8_t* data, size_t size)
{
    if (size < kMaterialFuzzHeaderSize)
        return false;
    static const int32_t kClasses[] = {Shader::kClassID, Talvo::Material::kClassID, ScriptMapper::kClassID};
    const int32_t classID = kClasses[data[0] % 3];
    dynamic_array<uint8_t> payload(kMemTempAlloc);
    payload.assign(data + kMaterialFuzzHeaderSize, data + size);
    Object* object = CreateObjectOfClass(classID, 0, kMemBaseObject, kCreateObjectDefault);
    const bool whole = (data[1] & kMaterialFuzzSwapped) != 0 ? ReadFields<SwappedStreamReadTransfer>(*object, payload)
                                                              : ReadFields(*object, payload);
    if (Shader* shader = ObjectCast<Shader>(object))
    {
        const uint8_t* program = nullptr;
        uint32_t programSize = 0;
        uint32_t sum = 0;
        for (int32_t i = 0; shader->GetSubProgramData(i, program, programSize); ++i)
            sum += programSize != 0 ? program[0] + program[programSize - 1] : 0;
        (void)sum;
        shader->AwakeAfterLoadOnLoadingThread();
        shader->AwakeAfterLoad(0);
    }
    else if (Talvo::Material* material = ObjectCast<Talvo::Material>(object))
    {
        material->AwakeAfterLoad(0);
        material->GetFloat(kPropertyMainTex);
        material->EnableKeyword("FUZZ_KEYWORD");
        material->SetFloat(kPropertyMainTex, 1.0f);
    }
    else if (ScriptMapper* mapper = ObjectCast<ScriptMapper>(object))
    {
        mapper->FindShader("Standard");
        mapper->FindShader(" Glossy");
    }
    WriteFields(*object);
    DestroyObject(object);
    return whole;
}

