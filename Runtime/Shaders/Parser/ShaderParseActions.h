#pragma once

// What the grammar's productions do. Kept out of the generated parser so that they are
// compiled with the project's warnings. Text arguments are the parse's temporary texts.

#include <cstdint>
#include <string>

#include "Runtime/Shaders/Parser/ShaderParseContext.h"
#include "Runtime/Shaders/Parser/ShaderParser.h"

namespace Vantrel
{
namespace ParseTree
{
// The integer part of a number of the text, held to the int32 range (NaN gives 0).
int32_t IntegerPart(float number);
// A program index: negative numbers give 0, larger ones stop at the largest int32.
int32_t ProgramIndex(float number);
std::string UpperCase(const char* text);

PropertyValue PropertyReference(const char* name);
ColorLiteral MakeColor(PropertyValue r, PropertyValue g, PropertyValue b, PropertyValue a);
ColorLiteral BracketedColor(const char* name);
// The colour as a scope or a stage keeps it: without its text.
ColorValue StoredColor(const ColorLiteral& color);

void SetShaderName(ShaderParseContext& context, const char* name);
void BeginSubShader(ShaderParseContext& context);
void EndSubShader(ShaderParseContext& context);
void BeginPass(ShaderParseContext& context);
void EndPass(ShaderParseContext& context);
void AddUsePass(ShaderParseContext& context, const char* name);
// Adds the pairs of from that into does not have yet.
void MergeTags(ShaderTagMap& into, const ShaderTagMap& from);

void BeginProperty(ShaderParseContext& context);
void AddPropertyAttribute(ShaderParseContext& context, const char* attribute);
void SetPropertyDefault(ShaderParseContext& context, ParsedPropertyType type, const float* values);
void SetTextureDefault(ShaderParseContext& context, int32_t dimension, const char* textureName);
void AddProperty(ShaderParseContext& context, const char* name, const char* description);
void WarnTextureMatrix(ShaderParseContext& context, const char* name);

void AddChannelBinding(ShaderParseContext& context, const char* sourceName, int32_t target);
void MergeChannelBindings(ShaderParseContext& context);
void EndMaterialBlock(ShaderParseContext& context);
void EndFogBlock(ShaderParseContext& context);
void EndStencilBlock(ShaderParseContext& context);
void SetBlend(ParserStateScope& scope, PropertyValue sourceColor, PropertyValue destinationColor,
              PropertyValue sourceAlpha, PropertyValue destinationAlpha);

void AddTextureStage(ShaderParseContext& context, const char* textureName, const TextureStage& stage);
void SetStageMatrix(ShaderParseContext& context, const char* name);

void EndProgram(ShaderParseContext& context, const char* type);
void BeginSubProgram(ShaderParseContext& context);
void EndSubProgram(ShaderParseContext& context);
void SetSubProgramCode(ShaderParseContext& context, const char* code);
void AddSubProgramBinding(ShaderParseContext& context, const char* sourceName, int32_t target);
void AddValue(ShaderParseContext& context, const char* name, float index, int32_t dataType, int32_t dimension);
void AddMatrix(ShaderParseContext& context, const char* name, float index, int32_t dataType, int32_t dimension);
// index -1: the next free texture slot, also as the sampler.
void AddTexture(ShaderParseContext& context, const char* name, int32_t index, int32_t sampler, int32_t dimension);
void ClearKeywords(ShaderParseContext& context);
void AddKeyword(ShaderParseContext& context, const char* keyword);
} // namespace ParseTree
} // namespace Vantrel
