/*
 * Builds the runtime form of a shader from its parse tree, going down through sub-shaders, passes
 * and programs to single sub-programs. CreateShaderFromSource parses and then calls
 * BuildRuntimeShader; each level makes its object, has the next one build the parts and leaves out
 * those that come back null. Property names met on the way gather in the pass's propertySet.
 * Program code comes from binary data where a record has an index, otherwise from the record
 * itself. The parser's name text is shared state read by the log messages, so it is set before
 * building and restored after another shader is looked up.
 */
#include "Runtime/Shaders/Parser/ShaderConstruction.h"

#include <algorithm>
#include <climits>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Core/Strings/StringUtilities.h"
#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/GpuProgram.h"
#include "Runtime/Graphics/GraphicsCaps.h"
#include "Runtime/Graphics/Shader.h"
#include "Runtime/Graphics/ShaderPropertySheet.h"
#include "Runtime/Shaders/Parser/ShaderParser.h"
#include "Runtime/Shaders/ShaderLanguageRuntime.h"

namespace Vantrel
{
// The parse tree's records; its ParsedShader is always written out, the seam has one too.
using ParseTree::ParsedProgram;
using ParseTree::ParsedProperty;
using ParseTree::ParsedSubProgram;
using ParseTree::ParserGrabPass;
using ParseTree::ParserPass;
using ParseTree::ParserStateScope;
using ParseTree::ParserUsePass;
using ParseTree::PropertyValue;

namespace
{

ShaderStateValue StateValue(const PropertyValue& value)
{
    // A reference reads the property at draw time; the parse's placeholder is dropped.
    return value.name != -1 ? ShaderStateValue{0.0f, value.name} : ShaderStateValue::Literal(value.value);
}

// Only names from 0 up to, but not including, 0x40000000 count; -1, the mark for no name, falls
// outside.
bool IsUserProperty(int32_t name)
{
    return name >= 0 && name < 0x40000000;
}

// Keeps the names sorted and without repeats, as lower_bound needs on the next call. Adding 5 to
// {3, 9} gives {3, 5, 9}; adding it again changes nothing.
void AddUserProperty(GpuProgramUserNames& names, int32_t name)
{
    auto at = std::lower_bound(names.begin(), names.end(), name);
    if (at == names.end() || *at != name)
        names.insert(at, name);
}

// Gives -1 when there is no device, so callers need not check first.
int32_t CurrentRenderer()
{
    return HasGfxDevice() ? static_cast<int32_t>(GetGfxDevice().GetRenderer()) : -1;
}

// The pointer reaches into the parser's name text and can go stale when that text is set again, so
// it is meant for use within one message.
const char* ShaderNameForLog(const ShaderBuildTarget& target)
{
    return target.shader != nullptr ? GetShaderParserNameText().c_str() : "<unknown shader>";
}

int32_t ShaderInstanceID(const ShaderBuildTarget& target)
{
    return target.shader != nullptr ? target.shader->GetInstanceID() : 0;
}

// Declared ahead because this function and CreateFromBinary call each other.
SubProgram* CreateSubProgramFrom(const ParsedSubProgram& parse, GpuProgramUserNames& passProperties, const ShaderBuildTarget& target,
                                 bool mayReadBinary);

// The pass whose programs are being made, for their GPU programs' labels: its name, or
// "Pass N" by its place in the sub-shader.
thread_local std::string t_PassLabel;

// The sub-program of binary data entry index; null with decoded false when the entry is
// missing or does not decode (the text form is used then).
SubProgram* CreateFromBinary(int32_t index, GpuProgramUserNames& passProperties, const ShaderBuildTarget& target, bool& decoded)
{
    decoded = false;
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    // A missing entry is logged but is not the end: decoded stays false and CreateSubProgramFrom
    // goes on with the record's own code.
    if (!target.ReadEntry(index, data, size))
    {
        ErrorStringObject(FormatString("Failed to find expected binary shader data in '%s'.", ShaderNameForLog(target)),
                          ShaderInstanceID(target));
        return nullptr;
    }
    // The type is read before decoding, so a variant that is to be skipped costs no decode.
    // decoded then turns true although the result is null, which keeps the caller from trying the
    // text form. Type 0 is not tested here and goes through the full decode.
    const uint32_t type = PeekGpuProgramType(data, data + size);
    if (type != 0 && ShouldSkipGpuProgramType(static_cast<int32_t>(type)))
    {
        decoded = true;
        return nullptr;
    }
    ParsedSubProgram* program = ReadGpuProgramData(data, data + size);
    if (program == nullptr)
    {
        ErrorStringObject(FormatString("Failed to load GpuProgram from binary shader data in '%s'.",
                                       ShaderNameForLog(target)),
                          ShaderInstanceID(target));
        return nullptr;
    }
    // Set whatever the next call returns, so a null from it is final too.
    decoded = true;
    // The decoded record never sends us back to the data.
    SubProgram* result = CreateSubProgramFrom(*program, passProperties, target, false);
    DestroyParsedGpuProgram(program);
    return result;
}

// Bindings that already hold a component stay as they are; the record's channels fill only an
// empty set.
void CopyChannelBindings(const ParsedSubProgram& parse, VertexChannelBindings& bindings)
{
    if (bindings.boundComponents != 0)
        return;
    for (int target = 0; target < ParsedSubProgram::kVertexRegisterCount; ++target)
    {
        // A source channel outside the valid range becomes -1, so narrowing to int8_t cannot turn
        // it into some other channel.
        const int32_t source = parse.vertexChannels[target];
        bindings.channels[target] = static_cast<int8_t>(source >= 0 && source < ParsedSubProgram::kSourceChannelCount ? source : -1);
    }
    // Keeps one bit for each vertex register and drops the higher ones.
    bindings.boundComponents = parse.boundRegisterMask & ((1u << ParsedSubProgram::kVertexRegisterCount) - 1);
    bindings.usedChannels = parse.usedSourceChannelMask;
    // A record that binds no register gets this one binding in place of an empty set.
    if (bindings.boundComponents == 0)
        bindings.Bind(0, static_cast<VertexComponent>(0));
}

void RegisterParameters(const ParsedSubProgram& parse, SubProgram& subProgram, GpuProgramUserNames& passProperties)
{
    FillParameterLayout(parse, subProgram.GetParameters(), &passProperties);
    // A program with more textures than the device has units is marked, not dropped: with 8 units,
    // 9 textures mark it. max keeps a negative cap from becoming a huge size_t. Without a GPU
    // program there is nothing to mark.
    if (subProgram.GetGpuProgram() != nullptr &&
        parse.textures.size() > static_cast<size_t>(std::max(GetGraphicsCaps().maxTextureUnits, 0)))
        subProgram.GetGpuProgram()->SetNotSupported(true);
}

// Tries the binary entry first, if that is allowed and the record has an index, then the record's
// own code. Null means that the variant is to be skipped. The binary way ends in the code below as
// well, through a nested call with mayReadBinary false.
SubProgram* CreateSubProgramFrom(const ParsedSubProgram& parse, GpuProgramUserNames& passProperties, const ShaderBuildTarget& target,
                                 bool mayReadBinary)
{
    if (mayReadBinary && parse.blobIndex != -1)
    {
        bool decoded = false;
        SubProgram* fromBinary = CreateFromBinary(parse.blobIndex, passProperties, target, decoded);
        if (decoded)
            return fromBinary;
    }
    const int32_t type = static_cast<int32_t>(parse.programType);
    if (ShouldSkipGpuProgramType(type))
        return nullptr;
    SubProgram* subProgram = new SubProgram(type, parse.code.data(), parse.code.size(), &passProperties);
    // BuildSubShader sets the label for as long as a normal pass is being made; otherwise it is
    // empty.
    subProgram->SetPassLabel(t_PassLabel);
    ShaderKeywordSet keywords;
    keywords.bits[0] = parse.keywordMask[0];
    keywords.bits[1] = parse.keywordMask[1];
    subProgram->SetKeywords(keywords);
    CopyChannelBindings(parse, subProgram->GetChannelBindings());
    RegisterParameters(parse, *subProgram, passProperties);
    return subProgram;
}

// Splits "shader/pass" at its last '/'; false when there is no shader part or no '/'.
bool SplitUsePassName(const std::string& text, std::string& shaderName, std::string& passName)
{
    // The last '/' divides, since the shader part may hold slashes itself: "FX/Glass/BASE" gives
    // "FX/Glass" and "BASE". "Glass/" passes with an empty pass name, "/BASE" fails.
    const size_t slash = text.rfind('/');
    if (slash == std::string::npos || slash == 0)
        return false;
    // A longer shader name is cut to kMaxUsePassShaderName characters before it is looked up.
    shaderName.assign(text, 0, std::min(slash, kMaxUsePassShaderName));
    passName.assign(text, slash + 1, std::string::npos);
    return true;
}

// False makes BuildSubShader give up the whole sub-shader. Only a name that cannot be split adds
// an error here; a shader not found, one without sub-shaders or one without the pass just gives
// false.
bool AddUsedPasses(SubShader& subShader, const ParserUsePass& parse, ShaderLookupContext& lookup, ShaderErrors& errors)
{
    std::string shaderName;
    std::string passName;
    if (!SplitUsePassName(parse.passName, shaderName, passName))
    {
        errors.AddError("UsePass: unable to separate shader/passname part in '" + parse.passName + "'", -1, false);
        return false;
    }
    // Finding the other shader may build it, which changes the parser's name text.
    const std::string ownName = GetShaderParserNameText();
    Shader* other = FindShaderForConstruction(shaderName, lookup);
    // Restored before any return, since later messages about this shader read the text.
    SetShaderParserNameText(ownName);
    const RuntimeShader* runtime = other != nullptr ? AsRuntimeShader(other->GetParsedShader()) : nullptr;
    if (runtime == nullptr || runtime->GetSubShaderCount() == 0)
        return false;
    std::vector<Pass*> found;
    // Only the first sub-shader is searched, and several passes may answer to the name. AddPass
    // receives the other shader's own Pass objects, not copies.
    runtime->GetSubShader(0).FindPassesByName(passName, found);
    for (Pass* pass : found)
        subShader.AddPass(pass);
    return !found.empty();
}

void FillDefaultProperties(const ParseTree::ParsedShader& parse, RuntimeShader& runtime)
{
    ShaderPropertySheet* sheet = TALVO_NEW(ShaderPropertySheet, kMemShader)(kMemShader);
    for (const ParsedProperty& property : parse.properties)
    {
        const FastPropertyName name = GetPropertyNameID(property.name.c_str());
        // Followed by vectors, floats and ranges; a color passes true whatever its flags say.
        const bool gamma = (property.flags & ParseTree::kPropertyGamma) != 0;
        const auto& v = property.defaultValue;
        switch (property.type)
        {
            case ParseTree::kParsedPropertyColor: sheet->SetVector(name, Vector4f(v[0], v[1], v[2], v[3]), true); break;
            case ParseTree::kParsedPropertyVector: sheet->SetVector(name, Vector4f(v[0], v[1], v[2], v[3]), gamma); break;
            case ParseTree::kParsedPropertyFloat:
            // Floats and ranges take only the first component of the default value.
            case ParseTree::kParsedPropertyRange: sheet->SetFloat(name, v[0], gamma); break;
            case ParseTree::kParsedPropertyTexture:
            {
                // A dimension outside the known range becomes kTexDimAny, so the cast below gets a
                // value of the enum.
                const int32_t dimension = property.textureDimension >= kTexDimNone &&
                                                  property.textureDimension < kTexDimCount
                                              ? property.textureDimension
                                              : kTexDimAny;
                sheet->AddTextureProperty(name, static_cast<TextureDimension>(dimension),
                                          property.defaultTextureName.c_str());
                break;
            }
            default: break;
        }
    }
    runtime.SetDefaultProperties(sheet);
}
} // namespace

// Enters the parameters in a fixed order: loose values and matrices under buffer index -1,
// constant buffers with their members, Finalize, then textures and buffers. passProperties goes
// along with each value, matrix, texture and buffer, but not with the constant buffers themselves.
void FillParameterLayout(const ParsedSubProgram& parse, GpuProgramParameters& parameters,
                         GpuProgramUserNames* passProperties)
{
    for (const auto& value : parse.globalValues)
        parameters.AddVectorParam(value.name.c_str(), value.index, value.dataType, value.rowCount, -1, passProperties);
    for (const auto& matrix : parse.globalMatrices)
        parameters.AddMatrixParam(matrix.name.c_str(), matrix.index, matrix.dataType, matrix.rowCount,
                                  matrix.columnCount, -1, passProperties);
    // Rounding takes a size of 20 to 35 & ~15 = 32 and leaves 64 at 64; zero or less gives 0. The
    // cap of INT32_MAX - 15 is applied before 15 is added, so the sum cannot overflow.
    for (const auto& buffer : parse.constantBuffers)
    {
        // Sizes are whole 16-byte rows.
        const int32_t size = buffer.size <= 0 ? 0 : (std::min(buffer.size, INT32_MAX - 15) + 15) & ~15;
        // The returned index ties the values and matrices below to this buffer.
        const int32_t index = parameters.AddConstantBuffer(buffer.name.c_str(), size);
        // The device is told the rounded size under the name's index. Without a device the layout
        // is still filled.
        if (HasGfxDevice())
            GetGfxDevice().SetConstantBufferInfo(GetPropertyNameID(buffer.name.c_str()).index, size);
        for (const auto& value : buffer.values)
            parameters.AddVectorParam(value.name.c_str(), value.index, value.dataType, value.rowCount, index,
                                      passProperties);
        for (const auto& matrix : buffer.matrices)
            parameters.AddMatrixParam(matrix.name.c_str(), matrix.index, matrix.dataType, matrix.rowCount,
                                      matrix.columnCount, index, passProperties);
    }
    parameters.Finalize();
    for (const auto& texture : parse.textures)
    {
        const int32_t dimension = texture.dimension >= kTexDimNone && texture.dimension < kTexDimCount ? texture.dimension
                                                                                                    : kTexDimAny;
        parameters.AddTextureParam(texture.name.c_str(), texture.index, texture.sampler,
                                   static_cast<TextureDimension>(dimension), passProperties);
    }
    for (const auto& buffer : parse.buffers)
        parameters.AddBufferParam(buffer.name.c_str(), buffer.index, passProperties, 0, 0);
}

bool ShaderBuildTarget::ReadEntry(int32_t index, const uint8_t*& data, uint32_t& size) const
{
    // Reset first, so a target with neither callback nor shader answers false with null and 0.
    data = nullptr;
    size = 0;
    // A callback that is set answers alone: the shader is not asked, even when the callback fails.
    if (readEntry)
        return readEntry(index, data, size);
    // The asset checks the entry's offset and size against its data.
    return shader != nullptr && shader->GetSubProgramData(index, data, size);
}

// Returns a shader with at least one sub-shader, or null. parseOut, when given, receives the parse
// tree either way, including whatever a failed parse left.
RuntimeShader* CreateShaderFromSource(const char* text, size_t length, ShaderLookupContext& lookup,
                                      std::unique_ptr<ParseTree::ParsedShader>* parseOut, ShaderErrors& errors,
                                      int32_t renderer, const ShaderBuildTarget& target)
{
    errors.ClearTransient();
    if (parseOut != nullptr)
        parseOut->reset();
    // Cleared first, so messages during the parse do not carry the name of an earlier shader.
    SetShaderParserNameText(std::string());
    std::string name;
    std::unique_ptr<ParseTree::ParsedShader> parse = ParseTree::ParseShaderSource(text, length, renderer, errors, &name);
    // The name is known as soon as the text gave it, also when the rest failed.
    SetShaderParserNameText(name);
    if (parse == nullptr || errors.HasErrors())
    {
        if (parseOut != nullptr)
            *parseOut = std::move(parse);
        return nullptr;
    }
    // Sub-shaders can be dropped and fallback ones added in here, so whether the shader is usable
    // shows only in the count afterwards.
    RuntimeShader* runtime = BuildRuntimeShader(*parse, lookup, errors, target);
    // Copied out now, because parse is empty once it has been moved to parseOut.
    const bool fallbackOff = parse->fallbackOff;
    if (parseOut != nullptr)
        *parseOut = std::move(parse);
    if (runtime->GetSubShaderCount() > 0)
        return runtime;
    // A shader with its fallback turned off may end up without sub-shaders and without this error;
    // the result is null all the same.
    if (!fallbackOff)
    {
        errors.AddError(target.shader == nullptr || target.shader->IsPersistent()
                            ? "Shader is not supported on this GPU (none of subshaders/fallbacks are suitable)"
                            : "Shader is not supported. Are you creating a fixed function shader using Material(string) "
                              "constructor?",
                        -1, true);
    }
    DestroyRuntimeShader(runtime);
    return nullptr;
}

// Returns the object even when it has no sub-shaders; CreateShaderFromSource decides what becomes
// of it.
RuntimeShader* BuildRuntimeShader(const ParseTree::ParsedShader& parse, ShaderLookupContext& lookup,
                                  ShaderErrors& errors, const ShaderBuildTarget& target)
{
    // Bit 0 of flags keeps the caller's lists as they are. Otherwise they are emptied before the
    // build, so nothing from an earlier one stays in them.
    if ((lookup.flags & 1) == 0)
    {
        if (lookup.references != nullptr)
            lookup.references->clear();
        if (lookup.shaders != nullptr)
            lookup.shaders->clear();
    }
    RuntimeShader* runtime = TALVO_NEW(RuntimeShader, kMemShader)();
    runtime->SetFallbackName(parse.fallback, errors);
    runtime->customEditorName = parse.customEditor;
    runtime->dependencies = parse.dependencies;
    FillDefaultProperties(parse, *runtime);
    runtime->subShaders.reserve(parse.subShaders.size());
    for (const auto& subShader : parse.subShaders)
    {
        // A null sub-shader is left out and the others are still built, so a UsePass that fails in
        // one does not cost the shader the rest.
        if (SubShader* built = BuildSubShader(*subShader, lookup, errors, target))
            runtime->AddSubShader(built);
    }
    // Runs after the shader's own sub-shaders are in, so those come first, and after the fallback
    // name has been set.
    runtime->AddFallbackSubShaders(lookup);
    runtime->FinishConstruction(lookup);
    return runtime;
}

// Null when a UsePass cannot be resolved. A normal pass that comes back null is merely left out,
// and the passes that remain keep the order of the parse.
SubShader* BuildSubShader(const ParseTree::ParsedSubShader& parse, ShaderLookupContext& lookup, ShaderErrors& errors,
                          const ShaderBuildTarget& target)
{
    SubShader* subShader = TALVO_NEW(SubShader, kMemShader)();
    subShader->passes.reserve(parse.passes.size());
    for (const auto& pass : parse.passes)
    {
        switch (pass->kind)
        {
            case ParseTree::kParserPassNormal:
            {
                const auto& normal = static_cast<const ParserPass&>(*pass);
                // GetPassCount tells how many passes have been added so far: an unnamed pass after
                // a UsePass that brought in two becomes "Pass 2". A pass that was left out takes
                // no number.
                t_PassLabel = !normal.state.name.empty() ? normal.state.name
                                                         : "Pass " + std::to_string(subShader->GetPassCount());
                Pass* built = CreatePassFromParse(normal, target);
                // Cleared right away, so a sub-program made outside this call does not carry an
                // old label.
                t_PassLabel.clear();
                if (built != nullptr)
                    subShader->AddPass(built);
                break;
            }
            case ParseTree::kParserPassUse:
                if (!AddUsedPasses(*subShader, static_cast<const ParserUsePass&>(*pass), lookup, errors))
                {
                    TALVO_DELETE(subShader, kMemShader);
                    return nullptr;
                }
                break;
            case ParseTree::kParserPassGrab:
                subShader->AddPass(CreateGrabPassFromParse(static_cast<const ParserGrabPass&>(*pass)));
                break;
        }
    }
    for (const auto& [tag, value] : parse.tags)
        subShader->tags.emplace(tag, value);
    subShader->lod = parse.lod;
    return subShader;
}

// Null only for a pass tagged Deferred when the device has no deferred shading.
Pass* CreatePassFromParse(const ParseTree::ParserPass& parse, const ShaderBuildTarget& target)
{
    const ParserStateScope& state = parse.state;
    auto lightMode = state.tags.find(kShaderTagLightMode);
    if (!GetGraphicsCaps().supportsDeferredShading && lightMode != state.tags.end() &&
        lightMode->second == GetShaderTagID("Deferred"))
        return nullptr;
    Pass* pass = Pass::Create(Pass::kTypeNormal);
    // Emptied before the steps that fill it: ConvertPassState enters the stencil reference's
    // property, and the programs are handed the set for their parameters.
    pass->propertySet.clear();
    ConvertPassState(state, *pass);
    pass->tags = state.tags;
    // A pass with lighting on and no LightMode of its own counts as a Vertex pass; a tag from the
    // text wins. The iterator still points into the parse's tags, of which pass->tags is a copy.
    if (state.lighting && lightMode == state.tags.end())
        pass->tags[kShaderTagLightMode] = kShaderTagVertex;
    pass->name = state.name;
    for (int32_t slot = 0; slot < ParseTree::kProgramSlotCount; ++slot)
    {
        const ParsedProgram* program = parse.programs[static_cast<size_t>(slot)].get();
        if (program == nullptr)
            continue;
        Program* built = CreateProgramFromParse(*program, slot, state.gpuProgramID, pass->propertySet, target);
        // The pass state holds the program from here on. The Release below gives back the
        // reference this function got from creating it, so it must come after the adoption.
        pass->state.AdoptProgram(slot, built);
        if (built != nullptr)
            built->Release();
    }
    // Runs after the loop, when the programs of all slots are in place.
    pass->state.RemoveUnsupportedVariants();
    return pass;
}

// Turns the parsed render state into the pass's, each value a literal or a property reference.
// Tags are read from the parse, because CreatePassFromParse copies them to the pass only after
// this call.
void ConvertPassState(const ParseTree::ParserStateScope& parse, Pass& pass)
{
    PassState& state = pass.state;
    state.raster[PassState::kRasterCull] = StateValue(parse.cullMode);
    state.raster[PassState::kRasterDepthBias] = StateValue(parse.offsetUnits);
    state.raster[PassState::kRasterSlopeDepthBias] = StateValue(parse.offsetFactor);
    // Shadow casters get their bias from the shadow settings, not from a literal 'Offset 1, 1'.
    const auto lightMode = parse.tags.find(kShaderTagLightMode);
    // Both values must be the literal 1 and the LightMode must name the shadow caster, in any
    // case; an 'Offset 2, 2' stays as written.
    if (state.raster[PassState::kRasterDepthBias].IsLiteral(1) &&
        state.raster[PassState::kRasterSlopeDepthBias].IsLiteral(1) && lightMode != parse.tags.end() &&
        CompareStringsNoCase(GetShaderTagName(lightMode->second), "SHADOWCASTER") == 0)
    {
        state.raster[PassState::kRasterDepthBias] = ShaderStateValue::Literal(0);
        state.raster[PassState::kRasterSlopeDepthBias] = ShaderStateValue::Literal(0);
    }

    state.blend[PassState::kBlendSrc] = StateValue(parse.blendSourceColor);
    state.blend[PassState::kBlendDst] = StateValue(parse.blendDestinationColor);
    state.blend[PassState::kBlendSrcAlpha] = StateValue(parse.blendSourceAlpha);
    state.blend[PassState::kBlendDstAlpha] = StateValue(parse.blendDestinationAlpha);
    state.blend[PassState::kBlendWriteMask] = StateValue(parse.colorMask);
    state.blend[PassState::kBlendAlphaToMask] = StateValue(parse.alphaToMask);
    state.blend[PassState::kBlendOpColor] = StateValue(parse.blendOperationColor);
    state.blend[PassState::kBlendOpAlpha] = StateValue(parse.blendOperationAlpha);

    state.depth[PassState::kDepthCompare] = StateValue(parse.depthTest);
    state.depth[PassState::kDepthWrite] = StateValue(parse.depthWrite);

    state.stencilRef = StateValue(parse.stencilReference);
    // The stencil reference is the one state value whose property enters the set here; for the
    // others the name lives only in the state value.
    if (IsUserProperty(parse.stencilReference.name))
        AddUserProperty(pass.propertySet, parse.stencilReference.name);
    state.stencil[PassState::kStencilReadMask] = StateValue(parse.stencilReadMask);
    state.stencil[PassState::kStencilWriteMask] = StateValue(parse.stencilWriteMask);
    for (int group = 0; group < 3; ++group)
    {
        const ParserStateScope::StencilFace& face = parse.stencil[static_cast<size_t>(group)];
        // Each group takes four places in the order compare, pass, fail, depth fail, so groups 0,
        // 1 and 2 start at +0, +4 and +8. The constants after kStencilBothCompare have to keep
        // this layout.
        ShaderStateValue* values = &state.stencil[PassState::kStencilBothCompare + group * 4];
        values[0] = StateValue(face.compare);
        values[1] = StateValue(face.pass);
        values[2] = StateValue(face.fail);
        values[3] = StateValue(face.depthFail);
    }
    state.gpuProgramID = parse.gpuProgramID;

    // The device states for the properties' default values.
    ShaderPropertySheet defaults(kMemShader);
    // Comes last, since it works from the values set above.
    state.CreateDeviceStates(0, defaults, defaults);
}

Pass* CreateGrabPassFromParse(const ParseTree::ParserGrabPass& parse)
{
    Pass* pass = Pass::Create(Pass::kTypeGrab);
    pass->name = parse.name;
    pass->tags = parse.tags;
    // Without a name grabTextureName keeps what Pass::Create gave it; GrabScreen takes -1 for the
    // default texture.
    if (!parse.textureName.empty())
        pass->grabTextureName = GetPropertyNameID(parse.textureName.c_str());
    return pass;
}

// Returns the program even when all its variants were left out. The caller holds the reference
// from Create and has to release it.
Program* CreateProgramFromParse(const ParseTree::ParsedProgram& parse, int32_t programType, int32_t gpuProgramID,
                                GpuProgramUserNames& passProperties, const ShaderBuildTarget& target)
{
    Program* program = Program::Create(static_cast<int32_t>(parse.subPrograms.size()), programType);
    program->SetGpuProgramID(gpuProgramID);
    // The null renderer keeps the native shadow variants without asking the caps.
    const bool nativeShadows = CurrentRenderer() == kGfxRendererNull || GetGraphicsCaps().hasShadowSamplers != 0;
    for (size_t i = 0; i < parse.subPrograms.size(); ++i)
    {
        const ParsedSubProgram& subProgram = *parse.subPrograms[i];
        // Tested before CreateSubProgram, so a variant left out here costs no decode and adds no
        // names to passProperties.
        if (subProgram.HasKeyword(kShadowsNativeKeyword) && !nativeShadows)
            continue;
        SubProgram* built = CreateSubProgram(subProgram, passProperties, target);
        if (built == nullptr)
            continue;
        // The first variant's GPU program is made at once: a program the device refuses
        // shows at load time instead of at the first draw.
        if (i == 0)
            built->EnsureGpuProgram();
        program->AddSubProgram(built);
    }
    return program;
}

// The way in with binary data allowed. For a target with neither callback nor shader, a record
// with an index logs the missing entry and falls back to its own code.
SubProgram* CreateSubProgram(const ParseTree::ParsedSubProgram& parse, GpuProgramUserNames& passProperties,
                             const ShaderBuildTarget& target)
{
    return CreateSubProgramFrom(parse, passProperties, target, true);
}
} // namespace Vantrel

// Builds without handing the parse tree back, as the null for parseOut shows. The result is null
// when the text does not parse or no sub-shader is left.
Vantrel::ParsedShader* ParseShaderForAsset(const char* text, size_t length, std::vector<PPtr<Shader>>& dependencies,
                                           bool baked, Vantrel::ShaderErrors& errors, GfxDeviceRenderer renderer,
                                           Shader* owner)
{
    // The shaders found for the fallback, use passes and dependencies become the asset's
    // dependencies; a baked asset looks only among those it lists.
    ShaderLookupContext lookup;
    lookup.shaders = &dependencies;
    // The set bit stops BuildRuntimeShader from clearing dependencies, which for a baked asset
    // already holds the shaders to look among.
    lookup.flags = baked ? 1 : 0;
    Vantrel::ShaderBuildTarget target;
    // No callback is set on the target, so binary entries come from the owner; with a null owner
    // there are none.
    target.shader = owner;
    return Vantrel::CreateShaderFromSource(text, length, lookup, nullptr, errors, static_cast<int32_t>(renderer),
                                           target);
}
