/*
 * Produces the type tree and the serialized bytes of a font in an older stored layout, so that
 * readers can be run against data laid out the old way. The structs mirror stored records field by
 * field, and the one templated Transfer of each struct serves both passes. BuildStoredOldFont runs
 * it first through a tree builder and then through a stream writer, so tree and bytes agree on the
 * fields and their order. The grid helper goes the same way and hands back the tree alone.
 */
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/CachedWriter.h"
#include "Runtime/Serialize/SerializeMathTypes.h"
#include "Runtime/Serialize/StreamWriteTransfer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeBuildTransfer.h"

// A font as older builds stored it (versions 1 to 3): glyph records of version 1 (no
// advance), the grid-font fields after m_PixelScale, and nothing of the dynamic fields
// after m_FontData. Written with its own type tree, as such a file holds it.
struct StoredOldGlyph
{
    static const char* GetTypeName() { return "CharacterInfo"; }
    static constexpr bool kMayHoldReferences = false;
    uint32_t index = 0;
    Rectf uv{0, 0, 0, 0};
    Rectf vert{0, 0, 0, 0};
    bool flipped = false;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(index, "index");
        transfer.Transfer(uv, "uv");
        transfer.Transfer(vert, "vert");
        transfer.Transfer(flipped, "flipped");
        // The bool leaves the record at an odd offset; padding here puts the next glyph of the
        // array back on an aligned one.
        transfer.Align();
    }
};

struct StoredGridPair
{
    static const char* GetTypeName() { return "pair"; }
    static constexpr bool kMayHoldReferences = false;
    int32_t first = 0;
    float second = 0.0f;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(first, "first");
        transfer.Transfer(second, "second");
    }
};

struct StoredOldFont
{
    static const char* GetTypeName() { return "Font"; }
    static constexpr bool kMayHoldReferences = false;

    EngineString name = "old";
    int32_t asciiStartOffset = 0;
    float tracking = 1.0f;
    float lineSpacing = 10.0f;
    int32_t characterSpacing = 1;
    int32_t characterPadding = 0;
    int32_t convertCase = 0;
    std::vector<StoredOldGlyph> glyphs;
    float pixelScale = 0.1f;
    bool gridFont = false;
    int32_t columns = 0;
    int32_t rows = 0;
    std::vector<StoredGridPair> kerning;
    std::vector<char> fontData;
    // Not a stored field: it decides whether Transfer emits the four grid fields. It must keep its
    // value between the tree pass and the byte pass, or the tree would describe fields that the
    // bytes lack.
    bool withGrid = true;

    // The order of the calls is the byte order of the stream, so moving a line changes the stored
    // layout.
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "m_Name");
        transfer.Align();
        transfer.Transfer(asciiStartOffset, "m_AsciiStartOffset");
        transfer.Transfer(tracking, "m_Tracking");
        transfer.Transfer(lineSpacing, "m_LineSpacing");
        transfer.Transfer(characterSpacing, "m_CharacterSpacing");
        transfer.Transfer(characterPadding, "m_CharacterPadding");
        transfer.Transfer(convertCase, "m_ConvertCase");
        transfer.Transfer(glyphs, "m_CharacterRects");
        transfer.Transfer(pixelScale, "m_PixelScale");
        if (withGrid)
        {
            transfer.Transfer(gridFont, "m_GridFont");
            transfer.Align();
            transfer.Transfer(columns, "m_FontCountX");
            transfer.Transfer(rows, "m_FontCountY");
            transfer.Transfer(kerning, "m_PerCharacterKerning");
        }
        transfer.Transfer(fontData, "m_FontData");
        transfer.Align();
    }
};

// The type tree and the bytes of a stored old font of the given version.
inline void BuildStoredOldFont(StoredOldFont& font, int32_t version, TypeTree& tree, dynamic_array<uint8_t>& bytes)
{
    TypeTreeBuildTransfer build(tree, 0);
    build.BeginTransfer("Base", "Font", nullptr, 0);
    // Set while the root is the open node, before the fields add theirs. The stream pass below is
    // not given the version, so a font's bytes are the same for versions 1 and 3.
    build.SetVersion(version);
    font.Transfer(build);
    build.EndTransfer();
    BlockMemoryCacheWriter writer(kMemTempAlloc);
    StreamWriteTransfer write;
    write.GetCachedWriter().InitWrite(writer);
    font.Transfer(write);
    // The cached writer may still hold the tail of the data, so writing is completed before the
    // copy.
    write.GetCachedWriter().CompleteWriting();
    writer.CopyTo(bytes);
}

// The tree of a version 3 grid font (the fuzz entry reads inputs against it).
inline void BuildStoredGridFontTree(TypeTree& tree)
{
    StoredOldFont font;
    font.gridFont = true;
    // Needed by the shared builder, then dropped. The grid fields are in the tree because withGrid
    // starts out true.
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    BuildStoredOldFont(font, 3, tree, bytes);
}
