/* Grammar of the shader language. A pure parser: its state is the context handed to
   each call, so parses on different threads do not meet. There is no error recovery:
   the first syntax error ends the parse. */

%define api.pure full
%define api.prefix {talvoshader_yy}
%define api.token.prefix {TOK_}
%define api.value.type {Vantrel::ParseTree::ShaderTokenValue}
%parse-param {Vantrel::ParseTree::ShaderParseContext& ctx}
%lex-param {Vantrel::ParseTree::ShaderParseContext& ctx}

%code requires {
#include "Runtime/Shaders/Parser/ShaderParseContext.h"
// The semantic value is plain data, so the parser's stacks may grow by copying.
#define YYSTYPE_IS_TRIVIAL 1
}

%code {
#include "Runtime/Shaders/Parser/ShaderParseActions.h"

using namespace Vantrel::ParseTree;

static int talvoshader_yylex(Vantrel::ParseTree::ShaderTokenValue* value, ShaderParseContext& context)
{
    return ShaderLex(value, context);
}

static void talvoshader_yyerror(ShaderParseContext& context, const char* message)
{
    context.ReportParseError(message);
}
}

%token SHADER PROPERTIES SUBSHADER CATEGORY FALLBACK DEPENDENCY CUSTOMEDITOR
%token PASS GRABPASS USEPASS TAGS NAME LOD RANGE COLOR BINDCHANNELS BIND ON OFF
%token ZTEST ALPHATEST ZWRITE ALPHATOMASK CULL OFFSET LIGHTING SEPARATESPECULAR
%token BLEND BLENDOP COLORMATERIAL MATERIAL AMBIENT DIFFUSE SPECULAR EMISSION SHININESS
%token FOG STENCIL PROGRAM SUBPROGRAM GPUPROGRAMID SETTEXTURE
%token FLOAT VECTOR MATRIX MATRIXHALF KEYWORDS CONSTBUFFER BINDCB SETBUFFER GPUPROGRAMINDEX
%token VECTORINT SCALARINT VECTORBOOL SCALARBOOL VECTORHALF SCALARHALF VECTORSHORT SCALARSHORT
%token CONSTANTCOLOR COMBINE ONE_MINUS QUAD DOUBLE LERP DOT3 DOT3RGBA LIGHTMAPMODE TEXGEN
%token MODE DENSITY REF READMASK WRITEMASK COMP COMPFRONT COMPBACK
%token STENCIL_PASS STENCIL_FAIL STENCIL_ZFAIL STENCIL_PASSFRONT STENCIL_FAILFRONT
%token STENCIL_ZFAILFRONT STENCIL_PASSBACK STENCIL_FAILBACK STENCIL_ZFAILBACK
%token <integer> COLORMASK CULL_MODE BLEND_FACTOR BLEND_OPERATION TEXTURE_DIMENSION
%token <integer> COMBINER_SOURCE FOG_MODE STENCIL_OPERATION COMPARE_FUNCTION CHANNEL
%token <integer> COLOR_MATERIAL_MODE TEXGEN_MODE COLOR_MASK
%token <number> NUMBER
%token <text> IDENTIFIER STRING BRACKETED

%type <value> float_value blend_factor_value blend_operation_value color_mask_value
%type <value> compare_value stencil_operation_value cull_value toggle_value
%type <integer> on_off combine_expression operand scale operator
%type <color> color_value
%type <vector> vector_literal

%%

shader:
    SHADER STRING { SetShaderName(ctx, $2); } '{' properties shader_items '}'
    ;

shader_items:
    %empty
    | shader_items category
    | shader_items subshader
    | shader_items fallback_or_dependency
    | shader_items custom_editor
    ;

category:
    CATEGORY '{' { ctx.PushScope(); } state_commands shader_items '}' { ctx.PopScope(); }
    ;

subshader:
    SUBSHADER '{' { BeginSubShader(ctx); } subshader_body '}' { EndSubShader(ctx); }
    ;

fallback_or_dependency:
    FALLBACK STRING { ctx.shader->fallback = $2; }
    | FALLBACK STRING ',' NUMBER { ctx.shader->fallback = $2; }
    | FALLBACK OFF { ctx.shader->fallbackOff = true; }
    | DEPENDENCY STRING '=' STRING { ctx.shader->dependencies.emplace_back($2, $4); }
    ;

custom_editor:
    CUSTOMEDITOR STRING { ctx.shader->customEditor = $2; }
    ;

subshader_body:
    state_commands pass
    | subshader_body state_commands pass
    ;

pass:
    PASS '{' { BeginPass(ctx); } state_commands texture_stages '}' { EndPass(ctx); }
    | GRABPASS '{' grabpass_items '}' { ctx.passes.push_back(std::move(ctx.grabPass)); }
    | USEPASS STRING { AddUsePass(ctx, $2); }
    ;

grabpass_items:
    %empty { ctx.grabPass = std::make_unique<ParserGrabPass>(); }
    | grabpass_items TAGS '{' tag_list '}' { MergeTags(ctx.grabPass->tags, ctx.tagList); }
    | grabpass_items NAME STRING { ctx.grabPass->name = UpperCase($3); }
    | grabpass_items STRING { ctx.grabPass->textureName = $2; }
    ;

properties:
    %empty
    | PROPERTIES '{' property_list '}'
    ;

property_list:
    %empty
    | property_list property_attributes IDENTIFIER '(' STRING ',' property_type_default
        { AddProperty(ctx, $3, $5); }
    ;

property_type_default:
    COLOR ')' '=' vector_literal { SetPropertyDefault(ctx, kParsedPropertyColor, $4); }
    | FLOAT ')' '=' vector_literal { SetPropertyDefault(ctx, kParsedPropertyVector, $4); }
    | VECTOR ')' '=' vector_literal { SetPropertyDefault(ctx, kParsedPropertyVector, $4); }
    | FLOAT ')' '=' NUMBER
        { const float v[4] = {$4, 0, 0, 0}; SetPropertyDefault(ctx, kParsedPropertyFloat, v); }
    | RANGE '(' NUMBER ',' NUMBER ')' ')' '=' NUMBER
        { const float v[4] = {$9, $3, $5, 0}; SetPropertyDefault(ctx, kParsedPropertyRange, v); }
    | TEXTURE_DIMENSION ')' '=' STRING { SetTextureDefault(ctx, $1, $4); }
    | TEXTURE_DIMENSION ')' '=' STRING '{' texture_options '}' { SetTextureDefault(ctx, $1, $4); }
    ;

property_attributes:
    %empty { BeginProperty(ctx); }
    | property_attributes BRACKETED { AddPropertyAttribute(ctx, $2); }
    ;

texture_options:
    %empty
    | texture_options TEXTURE_DIMENSION
    | texture_options TEXGEN TEXGEN_MODE
        { ctx.AddWarning("Fixed function TexGen used; it doesn't do anything now"); }
    | texture_options MATRIX BRACKETED { WarnTextureMatrix(ctx, $3); }
    | texture_options LIGHTMAPMODE
    ;

bind_list:
    BIND STRING ',' CHANNEL { AddChannelBinding(ctx, $2, $4); }
    | bind_list BIND STRING ',' CHANNEL { AddChannelBinding(ctx, $3, $5); }
    ;

tag_list:
    %empty { ctx.tagList.clear(); }
    | tag_list IDENTIFIER '=' IDENTIFIER { ctx.tagList[GetShaderTagID($2)] = GetShaderTagID($4); }
    | tag_list STRING '=' STRING { ctx.tagList[GetShaderTagID($2)] = GetShaderTagID($4); }
    ;

state_commands:
    %empty
    | state_commands command
    ;

command:
    LOD NUMBER { ctx.Scope().lod = IntegerPart($2); }
    | NAME STRING { ctx.Scope().name = UpperCase($2); }
    | TAGS '{' tag_list '}' { MergeTags(ctx.Scope().tags, ctx.tagList); }
    | BINDCHANNELS '{' { ctx.bindList = ChannelBindingSet(); } bind_list '}' { MergeChannelBindings(ctx); }
    | MATERIAL '{' material_items '}' { EndMaterialBlock(ctx); }
    | FOG '{' fog_items '}' { EndFogBlock(ctx); }
    | STENCIL '{' stencil_items '}' { EndStencilBlock(ctx); }
    | COLOR color_value { ctx.Scope().fixedColor = StoredColor($2); }
    | LIGHTING on_off { ctx.Scope().lighting = $2 != 0; }
    | SEPARATESPECULAR on_off { ctx.Scope().separateSpecular = $2 != 0; }
    | ALPHATOMASK toggle_value { ctx.Scope().alphaToMask = $2; }
    | ZWRITE toggle_value { ctx.Scope().depthWrite = $2; }
    | ZTEST compare_value { ctx.Scope().depthTest = $2; }
    | ZTEST ON { ctx.Scope().depthTest = LiteralValue(4); }
    | ZTEST OFF { ctx.Scope().depthTest = LiteralValue(0); }
    | COLORMATERIAL COLOR_MATERIAL_MODE { ctx.Scope().colorMaterial = $2; }
    | COLORMASK color_mask_value { ctx.Scope().colorMask = $2; }
    | ALPHATEST compare_value float_value
        { ctx.Scope().alphaTestFunction = IntegerPart($2.value); ctx.Scope().alphaTestReference = $3; }
    | ALPHATEST ON float_value
        { ctx.Scope().alphaTestFunction = 4; ctx.Scope().alphaTestReference = $3; }
    | ALPHATEST OFF { ctx.Scope().alphaTestFunction = 0; }
    | CULL cull_value { ctx.Scope().cullMode = $2; }
    | CULL OFF { ctx.Scope().cullMode = LiteralValue(0); }
    | BLEND blend_factor_value blend_factor_value ',' blend_factor_value blend_factor_value
        { SetBlend(ctx.Scope(), $2, $3, $5, $6); }
    | BLEND blend_factor_value blend_factor_value { SetBlend(ctx.Scope(), $2, $3, $2, $3); }
    | BLEND OFF { SetBlend(ctx.Scope(), LiteralValue(1), LiteralValue(0), LiteralValue(1), LiteralValue(0)); }
    | BLENDOP blend_operation_value ',' blend_operation_value
        { ctx.Scope().blendOperationColor = $2; ctx.Scope().blendOperationAlpha = $4; }
    | BLENDOP blend_operation_value
        { ctx.Scope().blendOperationColor = $2; ctx.Scope().blendOperationAlpha = $2; }
    | OFFSET float_value ',' float_value { ctx.Scope().offsetFactor = $2; ctx.Scope().offsetUnits = $4; }
    | GPUPROGRAMID NUMBER { ctx.Scope().gpuProgramID = IntegerPart($2); }
    | PROGRAM STRING '{' subprogram_list '}' { EndProgram(ctx, $2); }
    ;

fog_items:
    %empty { ctx.PushScope(); }
    | fog_items COLOR color_value { ctx.Scope().fogColor = StoredColor($3); }
    | fog_items MODE FOG_MODE { ctx.Scope().fogMode = $3; }
    | fog_items DENSITY float_value { ctx.Scope().fogDensity = $3; }
    | fog_items RANGE float_value ',' float_value { ctx.Scope().fogStart = $3; ctx.Scope().fogEnd = $5; }
    ;

material_items:
    %empty { ctx.PushScope(); }
    | material_items AMBIENT color_value { ctx.Scope().materialAmbient = StoredColor($3); }
    | material_items DIFFUSE color_value { ctx.Scope().materialDiffuse = StoredColor($3); }
    | material_items SPECULAR color_value { ctx.Scope().materialSpecular = StoredColor($3); }
    | material_items EMISSION color_value { ctx.Scope().materialEmission = StoredColor($3); }
    | material_items SHININESS float_value { ctx.Scope().shininess = $3; }
    ;

stencil_items:
    %empty { ctx.PushScope(); }
    | stencil_items REF float_value { ctx.Scope().stencilReference = $3; }
    | stencil_items READMASK float_value { ctx.Scope().stencilReadMask = $3; }
    | stencil_items WRITEMASK float_value { ctx.Scope().stencilWriteMask = $3; }
    | stencil_items COMP compare_value { ctx.Scope().stencil[0].compare = $3; }
    | stencil_items COMPFRONT compare_value { ctx.Scope().stencil[1].compare = $3; }
    | stencil_items COMPBACK compare_value { ctx.Scope().stencil[2].compare = $3; }
    | stencil_items STENCIL_PASS stencil_operation_value { ctx.Scope().stencil[0].pass = $3; }
    | stencil_items STENCIL_FAIL stencil_operation_value { ctx.Scope().stencil[0].fail = $3; }
    | stencil_items STENCIL_ZFAIL stencil_operation_value { ctx.Scope().stencil[0].depthFail = $3; }
    | stencil_items STENCIL_PASSFRONT stencil_operation_value { ctx.Scope().stencil[1].pass = $3; }
    | stencil_items STENCIL_FAILFRONT stencil_operation_value { ctx.Scope().stencil[1].fail = $3; }
    | stencil_items STENCIL_ZFAILFRONT stencil_operation_value { ctx.Scope().stencil[1].depthFail = $3; }
    | stencil_items STENCIL_PASSBACK stencil_operation_value { ctx.Scope().stencil[2].pass = $3; }
    | stencil_items STENCIL_FAILBACK stencil_operation_value { ctx.Scope().stencil[2].fail = $3; }
    | stencil_items STENCIL_ZFAILBACK stencil_operation_value { ctx.Scope().stencil[2].depthFail = $3; }
    ;

texture_stages:
    %empty { ctx.textureStages.clear(); }
    | texture_stages texture_stage
    ;

texture_stage:
    SETTEXTURE BRACKETED { AddTextureStage(ctx, $2, TextureStage()); }
    | SETTEXTURE BRACKETED '{' stage_items '}' { AddTextureStage(ctx, $2, ctx.stage); }
    ;

stage_items:
    %empty { ctx.stage = TextureStage(); }
    | stage_items CONSTANTCOLOR color_value
        { ctx.stage.constantColor = StoredColor($3); ctx.stage.hasConstantColor = true; }
    | stage_items COMBINE combine_expression
        { ctx.stage.colorCombiner = $3; ctx.stage.alphaCombiner = $3; }
    | stage_items COMBINE combine_expression ',' combine_expression
        { ctx.stage.colorCombiner = $3; ctx.stage.alphaCombiner = $5 | 0x00040004; }
    | stage_items MATRIX BRACKETED { SetStageMatrix(ctx, $3); }
    ;

combine_expression:
    operand operator operand scale { $$ = ($1 << 16) | ($2 << 8) | $3 | ($4 << 24); }
    | operand scale { $$ = ($1 << 16) | ($2 << 24); }
    | operand '*' operand scale { $$ = ($1 << 16) | (1 << 8) | $3 | ($4 << 24); }
    | operand '*' operand '+' operand scale { $$ = ($1 << 16) | ((0xA0 | $3) << 8) | $5 | ($6 << 24); }
    | operand '*' operand '+' '-' operand scale
        {
            ctx.AddWarning("Support for SetTexture combiner *+- has been removed");
            $$ = ($1 << 16) | ((0xA0 | $3) << 8) | $6 | ($7 << 24);
        }
    | operand '*' operand '-' operand scale
        {
            ctx.AddWarning("Support for SetTexture combiner *- has been removed");
            $$ = ($1 << 16) | ((0xA0 | $3) << 8) | $5 | ($6 << 24);
        }
    ;

operand:
    ONE_MINUS '-' COMBINER_SOURCE { $$ = $3 + 8; }
    | COMBINER_SOURCE { $$ = $1; }
    ;

scale:
    %empty { $$ = 1; }
    | DOUBLE { $$ = 2; }
    | QUAD { $$ = 4; }
    ;

operator:
    '+' { $$ = 2; }
    | '+' '-' { ctx.AddWarning("Support for SetTexture combiner +- has been removed"); $$ = 2; }
    | '-' { $$ = 4; }
    | DOT3 { ctx.AddWarning("Support for SetTexture combiner dot3 has been removed"); $$ = 2; }
    | DOT3RGBA { ctx.AddWarning("Support for SetTexture combiner dot3rgba has been removed"); $$ = 2; }
    | LERP '(' COMBINER_SOURCE ')' { $$ = 0x80 | $3; }
    ;

float_value:
    NUMBER { $$ = LiteralValue($1); }
    | BRACKETED { $$ = PropertyReference($1); }
    ;

blend_factor_value:
    BRACKETED { $$ = PropertyReference($1); }
    | BLEND_FACTOR { $$ = LiteralValue(static_cast<float>($1)); }
    ;

blend_operation_value:
    BRACKETED { $$ = PropertyReference($1); }
    | BLEND_OPERATION { $$ = LiteralValue(static_cast<float>($1)); }
    ;

color_mask_value:
    BRACKETED { $$ = PropertyReference($1); }
    | COLOR_MASK { $$ = LiteralValue(static_cast<float>($1)); }
    | OFF { $$ = LiteralValue(0); }
    ;

compare_value:
    BRACKETED { $$ = PropertyReference($1); }
    | COMPARE_FUNCTION { $$ = LiteralValue(static_cast<float>($1)); }
    ;

stencil_operation_value:
    BRACKETED { $$ = PropertyReference($1); }
    | STENCIL_OPERATION { $$ = LiteralValue(static_cast<float>($1)); }
    ;

cull_value:
    BRACKETED { $$ = PropertyReference($1); }
    | CULL_MODE { $$ = LiteralValue(static_cast<float>($1)); }
    ;

toggle_value:
    BRACKETED { $$ = PropertyReference($1); }
    | ON { $$ = LiteralValue(1); }
    | OFF { $$ = LiteralValue(0); }
    ;

on_off:
    ON { $$ = 1; }
    | OFF { $$ = 0; }
    ;

color_value:
    '(' float_value ',' float_value ',' float_value ',' float_value ')' { $$ = MakeColor($2, $4, $6, $8); }
    | '(' float_value ',' float_value ',' float_value ')' { $$ = MakeColor($2, $4, $6, LiteralValue(1)); }
    | BRACKETED { $$ = BracketedColor($1); }
    ;

vector_literal:
    '(' NUMBER ',' NUMBER ',' NUMBER ',' NUMBER ')' { $$[0] = $2; $$[1] = $4; $$[2] = $6; $$[3] = $8; }
    | '(' NUMBER ',' NUMBER ',' NUMBER ')' { $$[0] = $2; $$[1] = $4; $$[2] = $6; $$[3] = 1; }
    ;

subprogram_list:
    %empty { ctx.program = std::make_unique<ParsedProgram>(); }
    | subprogram_list SUBPROGRAM STRING '{'
        { ctx.skipSubProgram = IsSubProgramForOtherPlatform(ctx.renderer, $3); }
      subprogram_items '}' { EndSubProgram(ctx); }
    | subprogram_list SUBPROGRAM '{' subprogram_items '}' { EndSubProgram(ctx); }
    ;

subprogram_items:
    %empty { BeginSubProgram(ctx); }
    | subprogram_items subprogram_item
    ;

subprogram_item:
    STRING { SetSubProgramCode(ctx, $1); }
    | GPUPROGRAMINDEX NUMBER { if (ctx.subProgram) ctx.subProgram->blobIndex = ProgramIndex($2); }
    | BIND STRING CHANNEL { AddSubProgramBinding(ctx, $2, $3); }
    | FLOAT NUMBER BRACKETED { AddValue(ctx, $3, $2, 0, 1); }
    | VECTOR NUMBER BRACKETED { AddValue(ctx, $3, $2, 0, 4); }
    | VECTOR NUMBER BRACKETED NUMBER { AddValue(ctx, $3, $2, 0, IntegerPart($4)); }
    | SCALARINT NUMBER BRACKETED { AddValue(ctx, $3, $2, 1, 1); }
    | VECTORINT NUMBER BRACKETED NUMBER { AddValue(ctx, $3, $2, 1, IntegerPart($4)); }
    | SCALARBOOL NUMBER BRACKETED { AddValue(ctx, $3, $2, 2, 1); }
    | VECTORBOOL NUMBER BRACKETED NUMBER { AddValue(ctx, $3, $2, 2, IntegerPart($4)); }
    | SCALARHALF NUMBER BRACKETED { AddValue(ctx, $3, $2, 3, 1); }
    | VECTORHALF NUMBER BRACKETED NUMBER { AddValue(ctx, $3, $2, 3, IntegerPart($4)); }
    | SCALARSHORT NUMBER BRACKETED { AddValue(ctx, $3, $2, 4, 1); }
    | VECTORSHORT NUMBER BRACKETED NUMBER { AddValue(ctx, $3, $2, 4, IntegerPart($4)); }
    | MATRIX NUMBER BRACKETED { AddMatrix(ctx, $3, $2, 0, 4); }
    | MATRIX NUMBER BRACKETED NUMBER { AddMatrix(ctx, $3, $2, 0, IntegerPart($4)); }
    | MATRIXHALF NUMBER BRACKETED { AddMatrix(ctx, $3, $2, 3, 4); }
    | MATRIXHALF NUMBER BRACKETED NUMBER { AddMatrix(ctx, $3, $2, 3, IntegerPart($4)); }
    | SETTEXTURE NUMBER BRACKETED TEXTURE_DIMENSION NUMBER
        { AddTexture(ctx, $3, IntegerPart($2), IntegerPart($5), $4); }
    | SETTEXTURE NUMBER BRACKETED TEXTURE_DIMENSION
        { AddTexture(ctx, $3, IntegerPart($2), IntegerPart($2), $4); }
    | SETTEXTURE BRACKETED TEXTURE_DIMENSION { AddTexture(ctx, $2, -1, -1, $3); }
    | KEYWORDS '{' { ClearKeywords(ctx); } keyword_list '}'
    | CONSTBUFFER STRING NUMBER
        { if (ctx.subProgram) ctx.subProgram->AddConstantBuffer($2, IntegerPart($3)); }
    | BINDCB STRING NUMBER
        { if (ctx.subProgram) ctx.subProgram->AddConstantBufferBinding($2, IntegerPart($3)); }
    | SETBUFFER NUMBER BRACKETED
        { if (ctx.subProgram) ctx.subProgram->AddBufferParameter($3, IntegerPart($2)); }
    ;

keyword_list:
    %empty
    | keyword_list STRING { AddKeyword(ctx, $2); }
    ;

%%

namespace Vantrel
{
namespace ParseTree
{
int RunShaderGrammar(ShaderParseContext& context)
{
    return talvoshader_yyparse(context);
}
} // namespace ParseTree
} // namespace Vantrel
