/*
 * Connects the shader language's table of operations to the run-time shader classes, with free
 * functions that take a ParsedShader or a Pass, narrow it where needed and forward the call.
 * FillRuntimeShaderServices stores their addresses, and whoever holds the table drives them from
 * then on. PostLoad picks the active sub-shader after parsing; the parameter hash walks that
 * choice, and it has to be made again once sub-shaders are dropped. The functions keep no state of
 * their own.
 */
#include "Runtime/Shaders/ShaderLanguageRuntime.h"

#include "Runtime/Core/Containers/MurmurHash.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Graphics/Shader.h"
#include "Runtime/Graphics/ShaderPassContext.h"
#include "Runtime/Shaders/RuntimeShader.h"

namespace
{
void PostParse(Vantrel::ParsedShader& parsed)
{
    if (Vantrel::RuntimeShader* shader = Vantrel::AsRuntimeShader(&parsed))
        shader->PostLoad();
}

// A shader whose pass found a program unusable while drawing: drop the sub-shaders that
// can no longer run, and pick the active one again.
void RemoveUnsupportedSubShaders(Vantrel::ParsedShader& parsed)
{
    Vantrel::RuntimeShader* shader = Vantrel::AsRuntimeShader(&parsed);
    if (shader == nullptr)
        return;
    // Going from the last index down keeps the indices still to be visited valid after an erase:
    // with three sub-shaders, dropping index 2 leaves 1 and 0 in place.
    for (size_t i = shader->subShaders.size(); i-- > 0;)
    {
        if (shader->subShaders[i]->RemoveUnsupportedPasses())
            continue;
        TALVO_DELETE(shader->subShaders[i], kMemShader);
        shader->subShaders.erase(shader->subShaders.begin() + static_cast<std::ptrdiff_t>(i));
    }
    // Erasing shifts the positions held in renderPathSubShader and may have destroyed the active
    // sub-shader, so both must be picked again before they are read.
    shader->PostLoad();
}

VertexChannelBindings ApplyPass(Vantrel::Pass& pass, int32_t propertyHash, const ShaderPropertySheet& properties,
                                ShaderPassContext& context, Shader* shader, int32_t)
{
    const VertexChannelBindings* bindings = pass.ApplyPass(propertyHash, properties, context, shader);
    // A grab pass answers null, which becomes default-constructed bindings because this operation
    // returns them by value.
    return bindings != nullptr ? *bindings : VertexChannelBindings();
}

// The parameter hashes of the active sub-shader's passes, chained.
int32_t ComputeParameterValuesHash(const Vantrel::ParsedShader& parsed, const ShaderKeywordSet& keywords,
                                   const ShaderPropertySheet& material, const ShaderPropertySheet& global)
{
    const Vantrel::SubShader* subShader = parsed.GetActiveSubShader();
    if (subShader == nullptr)
        return 0;
    uint32_t hash = 0;
    for (Vantrel::Pass* pass : subShader->passes)
    {
        const uint32_t passHash = pass->ComputeParameterHash(keywords, material, global, nullptr);
        // Each result seeds the next, so pass order counts: passes A and B give hash(B, seed
        // hash(A, seed 0)). A sub-shader without passes gives 0, the same as having no active one.
        hash = MurmurHash2A(&passHash, sizeof(passHash), hash);
    }
    return static_cast<int32_t>(hash);
}

int32_t ComputeStatePropertiesHash(const std::vector<FastPropertyName>& names, const ShaderPropertySheet& material,
                                   const ShaderPropertySheet& global)
{
    return static_cast<int32_t>(Vantrel::PassState::ComputePropertyHash(names, material, global));
}

void UpdatePassStates(Vantrel::ParsedShader& parsed, int32_t propertyHash, const ShaderPropertySheet& material,
                      const ShaderPropertySheet& global)
{
    if (Vantrel::RuntimeShader* shader = Vantrel::AsRuntimeShader(&parsed))
        shader->CreateStateObjects(propertyHash, material, global);
}
} // namespace

namespace Vantrel
{
void DestroyRuntimeShader(ParsedShader* shader)
{
    if (shader == nullptr)
        return;
    if (AsRuntimeShader(shader) != nullptr)
        TALVO_DELETE(shader, kMemShader);
    else
        delete shader; // a stand-in made by a test or tool with new
}
} // namespace Vantrel

void FillRuntimeShaderServices(ShaderLanguageServices& services)
{
    services.postParse = &PostParse;
    services.removeUnsupportedSubShaders = &RemoveUnsupportedSubShaders;
    services.destroyParsedShader = &Vantrel::DestroyRuntimeShader;
    services.applyPass = &ApplyPass;
    services.computeFixedProgramValuesHash = &ComputeParameterValuesHash;
    services.computeStatePropertiesHash = &ComputeStatePropertiesHash;
    services.updatePassStates = &UpdatePassStates;
}
