#pragma once

#include <cstdint>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Scripting/InternalCallConventions.h"

// Native side of the managed TextGenerator and Font, and the vertex-stream conversions of
// CanvasRenderer (the canvas, canvas renderer and canvas group calls are in
// Runtime/UI/CanvasBindings.h).
//
// The text generator's native record (TextRendering::NativeTextGenerator) is made by Init
// and freed once by Dispose_cpp; a generator without it raises
// System.NullReferenceException "GetRef". Results are copied record by record into the
// managed lists.
//
// The three vertex-stream conversions need no canvas and are complete: they fill the
// managed lists in place (a list's items array is replaced only when too short), set
// each list's count and advance its version.

// The font's own answers; a null or destroyed font raises System.NullReferenceException.
int32_t Font_CUSTOM_HasCharacter(ScriptingObjectRef self, uint16_t character);
ScriptingObjectRef Font_CUSTOM_get_material(ScriptingObjectRef self);
int32_t Font_CUSTOM_get_dynamic(ScriptingObjectRef self);
int32_t Font_CUSTOM_get_fontSize(ScriptingObjectRef self);

// Element i of each attribute list from vertex i. A null vertex list raises
// System.NullReferenceException; a null attribute list is skipped.
void CanvasRenderer_CUSTOM_SplitUIVertexStreamsInternal(ScriptingObjectRef verts, ScriptingObjectRef positions,
                                                       ScriptingObjectRef colors, ScriptingObjectRef uv0S,
                                                       ScriptingObjectRef uv1S, ScriptingObjectRef normals,
                                                       ScriptingObjectRef tangents);
// 0, 1, ..., n - 1 for n vertices.
void CanvasRenderer_CUSTOM_SplitIndiciesStreamsInternal(ScriptingObjectRef verts, ScriptingObjectRef indices);
// One vertex per index, each attribute taken at that index; an index outside an attribute
// list raises System.ArgumentOutOfRangeException before the vertex list changes.
void CanvasRenderer_CUSTOM_CreateUIVertexStreamInternal(ScriptingObjectRef verts, ScriptingObjectRef positions,
                                                       ScriptingObjectRef colors, ScriptingObjectRef uv0S,
                                                       ScriptingObjectRef uv1S, ScriptingObjectRef normals,
                                                       ScriptingObjectRef tangents, ScriptingObjectRef indices);

void TextGenerator_CUSTOM_Init(ScriptingObjectRef self);
void TextGenerator_CUSTOM_Dispose_cpp(ScriptingObjectRef self);
int32_t TextGenerator_CUSTOM_INTERNAL_CALL_Populate_Internal_cpp(
    ScriptingObjectRef self, ScriptingStringRef text, ScriptingObjectRef font, const ColorRGBAf* color, int32_t fontSize,
    float scaleFactor, float lineSpacing, int32_t fontStyle, int32_t richText, int32_t resizeTextForBestFit,
    int32_t resizeTextMinSize, int32_t resizeTextMaxSize, int32_t verticalOverflow, int32_t horizontalOverflow,
    int32_t updateBounds, int32_t textAnchor, float extentsX, float extentsY, float pivotX, float pivotY,
    int32_t generateOutOfBounds, int32_t alignByGeometry);
void TextGenerator_CUSTOM_INTERNAL_get_rectExtents(ScriptingObjectRef self, Rectf* value);
int32_t TextGenerator_CUSTOM_get_vertexCount(ScriptingObjectRef self);
int32_t TextGenerator_CUSTOM_get_characterCount(ScriptingObjectRef self);
int32_t TextGenerator_CUSTOM_get_lineCount(ScriptingObjectRef self);
// A null list raises System.ArgumentException "The results list cannot be null".
void TextGenerator_CUSTOM_GetVerticesInternal(ScriptingObjectRef self, ScriptingObjectRef list);
void TextGenerator_CUSTOM_GetCharactersInternal(ScriptingObjectRef self, ScriptingObjectRef list);
void TextGenerator_CUSTOM_GetLinesInternal(ScriptingObjectRef self, ScriptingObjectRef list);
