#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Shaders/Parser/ShaderParseTree.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ShaderProgram.h"

class Shader;

// From shader text to the run-time shader: the parse, then every sub-shader, pass, program
// and sub-program built from the parse tree (or, for sub-programs that name an entry, from
// the shader's binary program data), the fallback and the passes used from other shaders
// resolved through lookup. shader (may be null) is the asset being built: it supplies the
// binary program data and names the shader in logged errors.
namespace Vantrel
{
// What construction knows of the asset being built.
struct ShaderBuildTarget
{
    // May be null: a shader made from text in code.
    Shader* shader = nullptr;
    // Entry index of the binary program data (data and size inside the data, checked);
    // false when there is no such entry. Without a reader the shader's own data is read.
    std::function<bool(int32_t index, const uint8_t*& data, uint32_t& size)> readEntry;

    bool ReadEntry(int32_t index, const uint8_t*& data, uint32_t& size) const;
};

// Null when the text does not parse, when the parse left an error in errors, or when no
// sub-shader is usable (with a warning, unless the text said 'Fallback Off'). parseOut
// (may be null) receives the parse tree whenever the text parsed.
RuntimeShader* CreateShaderFromSource(const char* text, size_t length, ShaderLookupContext& lookup,
                                      std::unique_ptr<ParseTree::ParsedShader>* parseOut, ShaderErrors& errors,
                                      int32_t renderer, const ShaderBuildTarget& target);

// Made under the Shader label; destroy with DestroyRuntimeShader.
RuntimeShader* BuildRuntimeShader(const ParseTree::ParsedShader& parse, ShaderLookupContext& lookup,
                                  ShaderErrors& errors, const ShaderBuildTarget& target);
// Null when a pass used from another shader gives no pass.
SubShader* BuildSubShader(const ParseTree::ParsedSubShader& parse, ShaderLookupContext& lookup,
                          ShaderErrors& errors, const ShaderBuildTarget& target);
// With one reference; null for a deferred pass on a device without deferred shading.
Pass* CreatePassFromParse(const ParseTree::ParserPass& parse, const ShaderBuildTarget& target);
Pass* CreateGrabPassFromParse(const ParseTree::ParserGrabPass& parse);
// The run-time render state of a parsed pass (the fixed-function parts are not carried).
void ConvertPassState(const ParseTree::ParserStateScope& parse, Pass& pass);
// With one reference.
Program* CreateProgramFromParse(const ParseTree::ParsedProgram& parse, int32_t programType, int32_t gpuProgramID,
                                GpuProgramUserNames& passProperties, const ShaderBuildTarget& target);
// Null when the device cannot run the sub-program's type.
SubProgram* CreateSubProgram(const ParseTree::ParsedSubProgram& parse, GpuProgramUserNames& passProperties,
                             const ShaderBuildTarget& target);
// A parsed sub-program's parameters (values, constant buffers with their sizes in whole
// 16-byte rows, matrices, textures, buffers) added to a layout, as its sub-program gets them.
void FillParameterLayout(const ParseTree::ParsedSubProgram& parse, GpuProgramParameters& parameters,
                         GpuProgramUserNames* passProperties);

// Keyword 11, "SHADOWS_NATIVE": its variants need the device's shadow-map comparison.
constexpr int32_t kShadowsNativeKeyword = 11;
// The longest shader name a use pass may give.
constexpr size_t kMaxUsePassShaderName = 255;
} // namespace Vantrel

// The language's parsing operation as the Shader asset calls it (ShaderLanguageServices::
// parseShader): the references of the built shader are the asset's dependencies (looked up
// among them alone when baked).
Vantrel::ParsedShader* ParseShaderForAsset(const char* text, size_t length, std::vector<PPtr<Shader>>& dependencies,
                                           bool baked, Vantrel::ShaderErrors& errors, GfxDeviceRenderer renderer,
                                           Shader* owner);
