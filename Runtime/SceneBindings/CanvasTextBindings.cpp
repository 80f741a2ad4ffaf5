/*
 * Carries text and canvas data between managed objects and native code, mostly by reading and
 * writing the memory of managed List<T> objects directly. Reads check the list's element size and
 * then view its array in place. Writes run in a fixed order: make room, fill every record, then
 * publish the new count and version. The generator entry points work on a native object held in
 * the managed wrapper's handle, which Init creates and Dispose deletes. Populate fills that
 * object, and the getters copy its results out.
 */
#include "Runtime/SceneBindings/CanvasTextBindings.h"

#include <cstring>
#include <new>
#include <vector>

#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Strings/UTF16String.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/NativeTextGenerator.h"

namespace
{
// The managed records the vertex lists hold, with their exact layouts.
struct Color32Record
{
    uint8_t rgba[4];
};
// Field order is the memory layout: position at 0, normal at 12, color at 24, uv0 at 28, uv1 at 36
// and tangent at 44, 60 bytes in all. Moving or resizing a field shifts every vertex shared with
// managed code.
struct UIVertexRecord
{
    Vector3f position;
    Vector3f normal;
    Color32Record color;
    Vector2f uv0;
    Vector2f uv1;
    Vector4f tangent;
};
static_assert(sizeof(UIVertexRecord) == 60 && offsetof(UIVertexRecord, tangent) == 44);
struct UICharInfoRecord
{
    Vector2f cursorPos;
    float charWidth;
};
struct UILineInfoRecord
{
    int32_t startCharIdx;
    int32_t height;
    float topY;
};

// The elements of a managed List<T> of records T, read in place.
template <typename T>
struct ValueListView
{
    // Stays null for an empty list, so the count must be tested before the pointer is used. The
    // view borrows the managed array and owns nothing.
    const T* items = nullptr;
    int count = 0;
};

// Finds the element class through the type of the list's items field, so it works for an empty
// list too. An object without such a field gives null, which RequireRecordsOf turns into an
// exception.
ScriptingClassRef ListElementClass(ScriptingObjectRef list)
{
    ScriptingFieldRef items = ScriptingGenericListItemsField(ScriptingObjectGetClass(list));
    return items != nullptr ? ScriptingTypeGetClassOrElementClass(ScriptingFieldGetType(items)) : nullptr;
}

// A list whose elements are not records of T would be read or written past its array:
// refused.
template <typename T>
void RequireRecordsOf(ScriptingObjectRef list, ScriptingClassRef elementClass)
{
    // The comparison is by element size: a list of 12-byte elements passes for Vector3f and is
    // refused for the 60-byte vertex record.
    if (elementClass == nullptr || ScriptingClassArrayElementSize(elementClass) != static_cast<int>(sizeof(T)))
        RaiseArgumentException("The list does not hold %d-byte records.", static_cast<int>(sizeof(T)));
}

template <typename T>
ValueListView<T> ReadValueList(ScriptingObjectRef list)
{
    // The null check has to come first, because the element check reads the class of the list
    // object.
    RaiseIfNullArgument(list);
    RequireRecordsOf<T>(list, ListElementClass(list));
    const ScriptingListData data = ScriptingReadList(list);
    ValueListView<T> view;
    view.count = data.count;
    // An empty list may have an array without elements, so the address of element 0 is taken only
    // when there is one.
    if (data.count > 0)
        view.items = static_cast<const T*>(ScriptingArrayElementPtr(data.items, 0, sizeof(T)));
    return view;
}

// Room for count records in the list's items array (replaced by a new array of the list's
// element class only when too short); the count and version are set by FinishValueList.
template <typename T>
T* PrepareValueList(ScriptingObjectRef list, int count)
{
    // Old elements are not carried over to a new array, so the caller must write all records from
    // 0 to count - 1 before calling FinishValueList. With a count of 0 the result is null and must
    // not be dereferenced.
    RaiseIfNullArgument(list);
    const ScriptingClassRef elementClass = ListElementClass(list);
    RequireRecordsOf<T>(list, elementClass);
    ScriptingArrayRef items = ScriptingListGetItems(list);
    // This compares with the array's length, not the list's count: a list of 2 elements over an
    // array of 8 takes 5 records without an allocation, while 9 records need a new array.
    if (ScriptingArrayLength(items) < count)
    {
        items = ScriptingArrayNew(elementClass, sizeof(T), count);
        if (items == nullptr)
            RaiseManagedException("System", "OutOfMemoryException", "Out of memory.");
        // Only the array reference inside the list changes. The list object stays the same, so
        // managed code holding it sees the new array.
        std::memcpy(reinterpret_cast<char*>(list) + kScriptingListItemsOffset, &items, sizeof(items));
    }
    return count > 0 ? static_cast<T*>(ScriptingArrayElementPtr(items, 0, sizeof(T))) : nullptr;
}

// Call this after PrepareValueList with the same count, so that the size never exceeds the array's
// length. Raising the version lets managed enumerators already running over the list notice that
// it changed.
void FinishValueList(ScriptingObjectRef list, int count)
{
    const int32_t version = ScriptingListGetVersion(list) + 1;
    std::memcpy(reinterpret_cast<char*>(list) + kScriptingListSizeOffset, &count, sizeof(count));
    std::memcpy(reinterpret_cast<char*>(list) + kScriptingListVersionOffset, &version, sizeof(version));
}

// One attribute of every vertex into its list; a null list is not asked for.
template <typename T, typename Pick>
void SplitAttribute(ScriptingObjectRef list, const UIVertexRecord* vertices, int count, Pick pick)
{
    // A null destination is skipped here, whereas PrepareValueList would raise for it.
    if (list == nullptr)
        return;
    T* out = PrepareValueList<T>(list, count);
    // With no vertices the loop never touches the null pointers, and the list still ends up with
    // size 0 and a new version.
    for (int i = 0; i < count; ++i)
        out[i] = pick(vertices[i]);
    FinishValueList(list, count);
}

// The attribute at index, or a raised System.ArgumentOutOfRangeException.
template <typename T>
const T& AttributeAt(const ValueListView<T>& list, int32_t index)
{
    // For a list of 4, indices 0 to 3 pass, while -1 and 4 raise. The return below relies on the
    // raise not coming back.
    if (index < 0 || index >= list.count)
        RaiseManagedException("System", "ArgumentOutOfRangeException",
                              "Index was out of range. Must be non-negative and less than the size of the collection.");
    return list.items[index];
}

TextRendering::NativeTextGenerator& GeneratorOf(ScriptingObjectRef self)
{
    return *GetHandleRecordOrThrow<TextRendering::NativeTextGenerator>(self);
}

// The native records into the managed list: its items array is kept when long enough.
template <typename Record, typename Native>
void FillResults(ScriptingObjectRef list, const std::vector<Native>& results)
{
    // Only the sizes are compared at compile time. The bytes are copied as they are, so field
    // order and types must be kept the same in both structs by hand.
    static_assert(sizeof(Record) == sizeof(Native), "managed and native records agree");
    if (list == nullptr)
        RaiseArgumentException("%s", "The results list cannot be null");
    const int count = static_cast<int>(results.size());
    Record* out = PrepareValueList<Record>(list, count);
    // An empty result is skipped because out is null then, and memcpy must not be given null
    // pointers even for zero bytes.
    if (count > 0)
        std::memcpy(static_cast<void*>(out), results.data(), results.size() * sizeof(Record));
    FinishValueList(list, count);
}

// The font a wrapper stands for; none for a null wrapper or a destroyed font.
TextRendering::Font* FontOf(ScriptingObjectRef wrapper)
{
    if (wrapper == nullptr)
        return nullptr;
    // The font is looked up by instance ID on each call, so no pointer to a font is kept between
    // calls.
    return PPtr<TextRendering::Font>(ScriptingObjectGetInstanceID(wrapper));
}

} // namespace

// The character is a single 16-bit unit, so code points above 0xFFFF cannot be asked for.
int32_t Font_CUSTOM_HasCharacter(ScriptingObjectRef self, uint16_t character)
{
    return ScriptingBoolOut(GetNativeObjectOrThrow<TextRendering::Font>(self)->HasCharacter(character));
}

ScriptingObjectRef Font_CUSTOM_get_material(ScriptingObjectRef self)
{
    Talvo::Material* material = GetNativeObjectOrThrow<TextRendering::Font>(self)->m_DefaultMaterial;
    return GetOrCreateScriptingObject(material);
}

int32_t Font_CUSTOM_get_dynamic(ScriptingObjectRef self)
{
    return ScriptingBoolOut(GetNativeObjectOrThrow<TextRendering::Font>(self)->IsDynamic());
}

int32_t Font_CUSTOM_get_fontSize(ScriptingObjectRef self)
{
    return GetNativeObjectOrThrow<TextRendering::Font>(self)->m_FontSize;
}

void CanvasRenderer_CUSTOM_SplitUIVertexStreamsInternal(ScriptingObjectRef verts, ScriptingObjectRef positions,
                                                       ScriptingObjectRef colors, ScriptingObjectRef uv0S,
                                                       ScriptingObjectRef uv1S, ScriptingObjectRef normals,
                                                       ScriptingObjectRef tangents)
{
    // The view into verts stays valid through the splits: a destination must have elements of 4,
    // 8, 12 or 16 bytes, so the 60-byte vertex list itself would be refused as one.
    const ValueListView<UIVertexRecord> vertices = ReadValueList<UIVertexRecord>(verts);
    const UIVertexRecord* v = vertices.items;
    const int n = vertices.count;
    SplitAttribute<Vector3f>(positions, v, n, [](const UIVertexRecord& r) { return r.position; });
    SplitAttribute<Color32Record>(colors, v, n, [](const UIVertexRecord& r) { return r.color; });
    SplitAttribute<Vector2f>(uv0S, v, n, [](const UIVertexRecord& r) { return r.uv0; });
    SplitAttribute<Vector2f>(uv1S, v, n, [](const UIVertexRecord& r) { return r.uv1; });
    SplitAttribute<Vector3f>(normals, v, n, [](const UIVertexRecord& r) { return r.normal; });
    SplitAttribute<Vector4f>(tangents, v, n, [](const UIVertexRecord& r) { return r.tangent; });
}

// Writes the identity order 0, 1, 2 and so on, one index per vertex. Feeding it with the split
// streams to CreateUIVertexStreamInternal gives the vertices back in their old order.
void CanvasRenderer_CUSTOM_SplitIndiciesStreamsInternal(ScriptingObjectRef verts, ScriptingObjectRef indices)
{
    const int count = ReadValueList<UIVertexRecord>(verts).count;
    int32_t* out = PrepareValueList<int32_t>(RaiseIfNullArgument(indices), count);
    for (int i = 0; i < count; ++i)
        out[i] = i;
    FinishValueList(indices, count);
}

// Expands indexed attributes into one vertex per index. Indices 0, 1, 2, 2, 3, 0 over four-element
// attribute lists give six vertices, with elements 0 and 2 written twice.
void CanvasRenderer_CUSTOM_CreateUIVertexStreamInternal(ScriptingObjectRef verts, ScriptingObjectRef positions,
                                                       ScriptingObjectRef colors, ScriptingObjectRef uv0S,
                                                       ScriptingObjectRef uv1S, ScriptingObjectRef normals,
                                                       ScriptingObjectRef tangents, ScriptingObjectRef indices)
{
    const ValueListView<int32_t> order = ReadValueList<int32_t>(indices);
    const ValueListView<Vector3f> position = ReadValueList<Vector3f>(positions);
    const ValueListView<Color32Record> color = ReadValueList<Color32Record>(colors);
    const ValueListView<Vector2f> uv0 = ReadValueList<Vector2f>(uv0S);
    const ValueListView<Vector2f> uv1 = ReadValueList<Vector2f>(uv1S);
    const ValueListView<Vector3f> normal = ReadValueList<Vector3f>(normals);
    const ValueListView<Vector4f> tangent = ReadValueList<Vector4f>(tangents);
    // Every index is checked before the vertex list changes.
    for (int i = 0; i < order.count; ++i)
    {
        // The attribute lists may differ in length, so the index is tested against each of them.
        // The second loop then reads without checks.
        const int32_t index = order.items[i];
        AttributeAt(position, index);
        AttributeAt(color, index);
        AttributeAt(uv0, index);
        AttributeAt(uv1, index);
        AttributeAt(normal, index);
        AttributeAt(tangent, index);
    }
    // The vertex list may replace its array: the attribute lists are other objects, so
    // the views above stay valid.
    UIVertexRecord* out = PrepareValueList<UIVertexRecord>(verts, order.count);
    for (int i = 0; i < order.count; ++i)
    {
        const int32_t index = order.items[i];
        // The values follow the record's field order, not the parameter order. Swapping position
        // with normal, or uv0 with uv1, would still compile because their types match.
        out[i] = UIVertexRecord{position.items[index], normal.items[index], color.items[index],
                                uv0.items[index],      uv1.items[index],    tangent.items[index]};
    }
    FinishValueList(verts, order.count);
}

void TextGenerator_CUSTOM_Init(ScriptingObjectRef self)
{
    RaiseIfNullArgument(self);
    // A repeated call keeps the existing generator and its results instead of replacing and
    // leaking it.
    if (GetHandleRecord<TextRendering::NativeTextGenerator>(self) != nullptr)
        return;
    SetHandleRecord(self, new (std::nothrow) TextRendering::NativeTextGenerator());
}

void TextGenerator_CUSTOM_Dispose_cpp(ScriptingObjectRef self)
{
    // Uses the lookup that does not raise, so disposing a second time, or before Init, does
    // nothing.
    TextRendering::NativeTextGenerator* generator = GetHandleRecord<TextRendering::NativeTextGenerator>(self);
    if (generator == nullptr)
        return;
    // The handle is cleared before the delete, so the wrapper never refers to a deleted generator.
    SetHandleRecord(self, nullptr);
    delete generator;
}

int32_t TextGenerator_CUSTOM_INTERNAL_CALL_Populate_Internal_cpp(
    ScriptingObjectRef self, ScriptingStringRef text, ScriptingObjectRef font, const ColorRGBAf* color, int32_t fontSize,
    float scaleFactor, float lineSpacing, int32_t fontStyle, int32_t richText, int32_t resizeTextForBestFit,
    int32_t resizeTextMinSize, int32_t resizeTextMaxSize, int32_t verticalOverflow, int32_t horizontalOverflow,
    int32_t updateBounds, int32_t textAnchor, float extentsX, float extentsY, float pivotX, float pivotY,
    int32_t generateOutOfBounds, int32_t alignByGeometry)
{
    TextRendering::NativeTextGenerator& generator = GeneratorOf(self);
    const EngineString utf8 = ScriptingStringToUTF8(text);
    // The text goes from a managed string through UTF-8 to UTF-16, and the length passed on counts
    // 16-bit units: a character outside the basic plane counts as two. Both strings are locals
    // that live until Populate returns.
    const UTF16String units(utf8.c_str(), utf8.size());
    TextRendering::TextGenerationSettings settings;
    settings.font = FontOf(font);
    // Without a color the text is opaque white.
    settings.color = color != nullptr ? ColorRGBA32(*color) : ColorRGBA32(255, 255, 255, 255);
    settings.fontSize = fontSize;
    settings.scaleFactor = scaleFactor;
    settings.lineSpacing = lineSpacing;
    settings.fontStyle = fontStyle;
    settings.richText = ScriptingBoolIn(richText);
    settings.bestFit = ScriptingBoolIn(resizeTextForBestFit);
    settings.minSize = resizeTextMinSize;
    settings.maxSize = resizeTextMaxSize;
    settings.verticalOverflow = verticalOverflow;
    settings.horizontalOverflow = horizontalOverflow;
    settings.fitExtentsToText = ScriptingBoolIn(updateBounds);
    settings.anchor = textAnchor;
    settings.width = extentsX;
    settings.height = extentsY;
    settings.pivotX = pivotX;
    settings.pivotY = pivotY;
    settings.keepOverflowingLines = ScriptingBoolIn(generateOutOfBounds);
    settings.alignByGeometry = ScriptingBoolIn(alignByGeometry);
    return ScriptingBoolOut(generator.Populate(units.GetText(), units.GetLength(), settings));
}

// The rectangle's origin is always 0, 0, so only its width and height carry information.
void TextGenerator_CUSTOM_INTERNAL_get_rectExtents(ScriptingObjectRef self, Rectf* value)
{
    const TextRendering::NativeTextGenerator& generator = GeneratorOf(self);
    *value = Rectf(0.0f, 0.0f, generator.GetExtentsWidth(), generator.GetExtentsHeight());
}

int32_t TextGenerator_CUSTOM_get_vertexCount(ScriptingObjectRef self)
{
    return GeneratorOf(self).GetVertexCount();
}

int32_t TextGenerator_CUSTOM_get_characterCount(ScriptingObjectRef self)
{
    return GeneratorOf(self).GetCharacterCount();
}

int32_t TextGenerator_CUSTOM_get_lineCount(ScriptingObjectRef self)
{
    return GeneratorOf(self).GetLineCount();
}

// The results are copied, so the list keeps its vertices when the generator is populated again or
// disposed.
void TextGenerator_CUSTOM_GetVerticesInternal(ScriptingObjectRef self, ScriptingObjectRef list)
{
    FillResults<UIVertexRecord>(list, GeneratorOf(self).GetVertices());
}

void TextGenerator_CUSTOM_GetCharactersInternal(ScriptingObjectRef self, ScriptingObjectRef list)
{
    FillResults<UICharInfoRecord>(list, GeneratorOf(self).GetCharacters());
}

void TextGenerator_CUSTOM_GetLinesInternal(ScriptingObjectRef self, ScriptingObjectRef list)
{
    FillResults<UILineInfoRecord>(list, GeneratorOf(self).GetLines());
}
