// The sprite asset: its stored form in every reader, stored data that lies, the
// copy-on-write mesh, texture coordinates and the queries of renderers and the UI.
#include "Runtime/Sprites/Tests/SpriteTestSupport.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "Runtime/Serialize/Tests/ObjectFieldsTestSupport.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Runtime/Sprites/SpriteTransfer.h"
#include "Tests/Fuzz/FuzzSeeds.h"

using namespace sprite_test;

namespace
{
// Stream offsets of a sprite named "spr" (4-byte length, 3 characters, 1 byte of padding).
constexpr size_t kRectOffset = 8;
// The rect takes 4 floats, the offset 2 and the border 4, so ten floats lie between the start of
// the rect and the scale: 8 + 40 = 48.
constexpr size_t kPixelsToUnitsOffset = kRectOffset + 10 * 4;
// Past the scale come the extrude, the polygon flag padded from 1 byte to 4, and two texture
// references of 12 bytes each: 48 + 12 + 24 = 84. A change to the stored fields before the
// vertices moves these offsets, and the tests that patch bytes would then hit another field.
constexpr size_t kVertexCountOffset = kPixelsToUnitsOffset + 4 + 4 + 4 + 12 + 12;

// Copies the bytes out because an offset into a byte array need not be aligned for a float.
// Nothing checks the range, so the caller must know that offset + 4 lies within the array.
float GetFloat(const dynamic_array<uint8_t>& bytes, size_t offset)
{
    float value = 0;
    std::memcpy(&value, bytes.data() + offset, 4);
    return value;
}
int32_t GetInt(const dynamic_array<uint8_t>& bytes, size_t offset)
{
    int32_t value = 0;
    std::memcpy(&value, bytes.data() + offset, 4);
    return value;
}
// Overwrites four bytes in place and never grows the array, so the rest of the stored sprite keeps
// its offsets.
void PutFloat(dynamic_array<uint8_t>& bytes, size_t offset, float value)
{
    std::memcpy(bytes.data() + offset, &value, 4);
}

// A sprite of a 64 x 32 texture: a 20 x 10 quad at (8, 4), pivot at a quarter.
Sprite* BuildQuadSprite(Sprite* sprite, Texture2D* texture)
{
    // At 10 pixels per unit the quad is 2 x 1 units. The pivot lies 5 pixels from the left edge,
    // so x runs from -0.5 to 1.5 and y from -0.5 to 0.5.
    sprite->Initialize(texture, Rectf(8, 4, 20, 10), Vector2f(0.25f, 0.5f), 0, kSpriteMeshFullRect,
                       Vector4f(1, 2, 3, 4), 10.0f);
    // Initialize leaves the texture coordinates pending; this call computes them, so tests can use
    // the result as a reference for coordinates too.
    sprite->AwakeAfterLoad(kAwakeFromLoadCreatedFromCode);
    return sprite;
}

// Compares the stored state and leaves out the texture coordinates, which are derived. Callers
// compare those themselves once the sprite read has been awakened.
void ExpectSameSprite(Sprite& a, Sprite& b)
{
    EXPECT_STREQ(a.GetName(), b.GetName());
    EXPECT_EQ(a.GetRect(), b.GetRect());
    EXPECT_EQ(a.GetOffset(), b.GetOffset());
    EXPECT_EQ(a.GetBorder(), b.GetBorder());
    EXPECT_EQ(a.GetPixelsToUnits(), b.GetPixelsToUnits());
    EXPECT_EQ(a.GetExtrude(), b.GetExtrude());
    const SpriteRenderData& x = a.GetRenderData();
    const SpriteRenderData& y = b.GetRenderData();
    EXPECT_EQ(x.texture, y.texture);
    EXPECT_EQ(x.textureRect, y.textureRect);
    EXPECT_EQ(x.textureRectOffset, y.textureRectOffset);
    EXPECT_EQ(x.settingsRaw, y.settingsRaw);
    EXPECT_EQ(x.uvTransform, y.uvTransform);
    const SharedSpriteRenderData& m = *a.GetRenderData().GetSharedData();
    const SharedSpriteRenderData& n = *b.GetRenderData().GetSharedData();
    // A failed ASSERT returns from this helper alone, which keeps the loop from indexing past the
    // shorter array; the calling test carries on.
    ASSERT_EQ(m.vertices.size(), n.vertices.size());
    for (size_t i = 0; i < m.vertices.size(); ++i)
        EXPECT_EQ(m.vertices[i].pos, n.vertices[i].pos) << i;
    EXPECT_TRUE(m.indices == n.indices);
}

// The stored form of a build whose sprite vertices were version 1: position and uv.
struct StoredVertexV1
{
    static const char* GetTypeName() { return "SpriteVertex"; }
    static constexpr bool kMayHoldReferences = false;
    Vector3f pos;
    Vector2f uv;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The version and the extra uv field are what set this layout apart from the current one,
        // which stores positions alone.
        transfer.SetVersion(1);
        transfer.Transfer(pos, "pos");
        transfer.Transfer(uv, "uv");
    }
};

// Its type name and field names match the current record, so a reader that goes by the type tree
// can pair the fields by name. The order of the Transfer calls is the order of the bytes.
struct StoredRenderDataV1
{
    static const char* GetTypeName() { return "SpriteRenderData"; }
    PPtr<Texture2D> texture;
    PPtr<Texture2D> alphaTexture;
    dynamic_array<StoredVertexV1> vertices{kMemTempAlloc};
    dynamic_array<uint16_t> indices = dynamic_array<uint16_t>(kMemTempAlloc);
    Rectf textureRect;
    Vector2f textureRectOffset;
    uint32_t settingsRaw = 0;
    Vector4f uvTransform;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(texture, "texture");
        transfer.Transfer(alphaTexture, "alphaTexture");
        transfer.Transfer(vertices, "vertices");
        transfer.Transfer(indices, "indices");
        // Indices are 2 bytes each, so an odd count ends between 4-byte boundaries: 3 indices take
        // 6 bytes and need 2 of padding before the rectangle.
        transfer.Align();
        SpriteStoredRect stored{textureRect};
        transfer.Transfer(stored, "textureRect");
        transfer.Transfer(textureRectOffset, "textureRectOffset");
        transfer.Transfer(settingsRaw, "settingsRaw");
        transfer.Transfer(uvTransform, "uvTransform");
    }
};

struct StoredSpriteV1
{
    static const char* GetTypeName() { return "Sprite"; }
    // Has to equal the name of the test's reference sprite, since ExpectSameSprite compares names
    // as well.
    EngineString name = "old";
    Rectf rect;
    Vector2f offset;
    Vector4f border;
    float pixelsToUnits = 100.0f;
    uint32_t extrude = 0;
    bool isPolygon = false;
    StoredRenderDataV1 rd;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "m_Name");
        transfer.Align();
        SpriteStoredRect stored{rect};
        transfer.Transfer(stored, "m_Rect");
        transfer.Transfer(offset, "m_Offset");
        transfer.Transfer(border, "m_Border");
        transfer.Transfer(pixelsToUnits, "m_PixelsToUnits");
        transfer.Transfer(extrude, "m_Extrude");
        transfer.Transfer(isPolygon, "m_IsPolygon");
        // The flag is a single byte; three bytes of padding bring the render data back to a 4-byte
        // boundary.
        transfer.Align();
        transfer.Transfer(rd, "m_RD");
        transfer.Align();
    }
};
} // namespace

// Pins the byte layout first and then reads the same sprite back through three readers, so a
// change of format shows up even when writer and readers change together.
TEST_F(SpriteTest, RoundTripsThroughEveryReaderWithThreeFloatsPerVertex)
{
    Texture2D* texture = NewShapeTexture(64, 32, 0, 0, 64, 32);
    Sprite* original = BuildQuadSprite(NewSprite("spr"), texture);
    original->GetRenderData().settingsRaw |= 0xABC00000u; // bits nobody reads survive
    const dynamic_array<uint8_t> bytes = WriteFields(*original);

    EXPECT_EQ(GetFloat(bytes, kRectOffset), 8.0f);
    EXPECT_EQ(GetFloat(bytes, kPixelsToUnitsOffset), 10.0f);
    // An ASSERT, because the offsets below hold for four vertices and no other count.
    ASSERT_EQ(GetInt(bytes, kVertexCountOffset), 4);
    // Positions only: the index count follows the fourth vertex's three floats.
    EXPECT_EQ(GetInt(bytes, kVertexCountOffset + 4 + 4 * 12), 6);
    // After the 48 bytes of positions come the index count, 6 indices of 2 bytes, the texture
    // rectangle, its offset, the settings and the uv transform: 84 + 4 + 48 + 4 + 12 + 16 + 8 + 4
    // + 16 = 196.
    EXPECT_EQ(bytes.size(), kVertexCountOffset + 4 + 4 * 12 + 4 + 12 + 16 + 8 + 4 + 16);

    TypeTree tree;
    BuildObjectTypeTree(*original, tree, 0);
    // Reader 0 takes the bytes as written, reader 1 a byte-swapped copy, and reader 2 goes by the
    // type tree.
    for (int reader = 0; reader < 3; ++reader)
    {
        SCOPED_TRACE(reader);
        // The name differs from the original's, so the name comparison passes only if the reader
        // really replaced it.
        Sprite* read = NewSprite("other");
        LogCapture log;
        if (reader == 0)
        {
            ASSERT_TRUE(ReadFields(*read, bytes));
        }
        else if (reader == 1)
        {
            dynamic_array<uint8_t> swapped(kMemTempAlloc);
            // The swapped form is written from the sprite itself, since reversing the whole buffer
            // would not respect the width of each field.
            const serialize_test::Bytes raw = serialize_test::WriteSwappedBytes(*original);
            swapped.assign(raw.begin(), raw.end());
            ASSERT_TRUE(ReadFields<SwappedStreamReadTransfer>(*read, swapped));
        }
        else
        {
            ReadFieldsWithTree(*read, tree, bytes);
        }
        EXPECT_TRUE(log.Errors().empty());
        ExpectSameSprite(*original, *read);
        // Texture coordinates are not stored: the awake recomputes them.
        EXPECT_TRUE(read->GetRenderData().IsUVUpdatePending());
        // Both sprites refer to the same texture, so the recomputed coordinates have to match
        // exactly.
        read->AwakeAfterLoad(kAwakeFromLoadDefault);
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ(Mesh(*read).vertices[i].uv, Mesh(*original).vertices[i].uv) << i;
    }
}

// The old layout is written from the Stored types above and read by the current sprite class
// through a tree of that old layout. The uvs it holds must be read without error and then
// replaced.
TEST_F(SpriteTest, OlderLayoutWithStoredUVsLoadsAndRecomputesThem)
{
    Texture2D* texture = NewShapeTexture(64, 32, 0, 0, 64, 32);
    Sprite* reference = BuildQuadSprite(NewSprite("old"), texture);
    // settingsRaw, extrude and the polygon flag keep their defaults here, so the later comparison
    // also expects a settings value of 0 and an extrude of 0 from the reference.
    StoredSpriteV1 stored;
    stored.rect = reference->GetRect();
    stored.offset = reference->GetOffset();
    stored.border = reference->GetBorder();
    stored.pixelsToUnits = reference->GetPixelsToUnits();
    const SpriteRenderData& rd = reference->GetRenderData();
    stored.rd.texture = texture;
    stored.rd.textureRect = rd.textureRect;
    stored.rd.textureRectOffset = rd.textureRectOffset;
    stored.rd.uvTransform = rd.uvTransform;
    // The coordinate (7, 7) lies far outside the 0 to 1 range of this quad's real ones, so a
    // stored value that survived the awake could not pass for a computed one.
    for (const SpriteVertex& v : Mesh(*reference).vertices)
        stored.rd.vertices.push_back(StoredVertexV1{v.pos, Vector2f(7.0f, 7.0f)});
    stored.rd.indices.assign(Mesh(*reference).indices.begin(), Mesh(*reference).indices.end());

    TypeTree tree;
    // The tree has to come from the old type: it tells the reader that two uv floats follow each
    // position.
    serialize_test::BuildTree(stored, tree);
    const serialize_test::Bytes raw = serialize_test::WriteBytes(stored);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(raw.begin(), raw.end());

    Sprite* read = NewSprite("new");
    LogCapture log;
    ReadFieldsWithTree(*read, tree, bytes);
    EXPECT_TRUE(log.Errors().empty());
    ASSERT_EQ(Mesh(*read).vertices.size(), 4u);
    EXPECT_EQ(Mesh(*read).vertices[0].uv, Vector2f(7.0f, 7.0f)) << "the stored uv is read";
    // Reading alone leaves the stored uvs in place; this step overwrites them, so the order of the
    // checks around it matters.
    read->AwakeAfterLoad(kAwakeFromLoadDefault);
    ExpectSameSprite(*reference, *read);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(Mesh(*read).vertices[i].uv, Mesh(*reference).vertices[i].uv) << i;
}

// Stored meshes are untrusted: indices must be whole triangles over the stored vertices.
TEST_F(SpriteTest, StoredIndicesThatDoNotFitTheVerticesDropTheMesh)
{
    // One stored mesh and whether the reader is expected to keep it.
    struct Case
    {
        const char* name;
        std::vector<uint16_t> indices;
        size_t vertexCount;
        bool kept;
    };
    // With 4 vertices the highest valid index is 3, so index 4 tests the exact limit. No vertices
    // and no indices is a valid mesh, while three zeros over no vertices is not.
    const Case cases[] = {
        {"valid", {0, 1, 2, 2, 1, 3}, 4, true},
        {"empty mesh", {}, 0, true},
        {"index at the vertex count", {0, 1, 4}, 4, false},
        {"largest index", {0, 1, 65535}, 4, false},
        {"indices without vertices", {0, 0, 0}, 0, false},
        {"not whole triangles", {0, 1, 2, 3}, 4, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Sprite* source = NewSprite("spr");
        // Filling the shared mesh directly skips Initialize, which lets the test write indices
        // that disagree with the vertices.
        SharedSpriteRenderData& data = *source->GetRenderData().GetSharedData();
        data.vertices.resize(c.vertexCount);
        for (size_t i = 0; i < c.vertexCount; ++i)
            data.vertices[i].pos = Vector3f(float(i), 1.0f, 0.0f);
        data.indices.assign(c.indices.begin(), c.indices.end());
        const dynamic_array<uint8_t> bytes = WriteFields(*source);

        Sprite* read = NewSprite("other");
        LogCapture log;
        // The read succeeds for refused meshes as well: the sprite loads without its mesh and the
        // log carries the complaint.
        EXPECT_TRUE(ReadFields(*read, bytes));
        if (c.kept)
        {
            EXPECT_TRUE(log.Errors().empty());
            EXPECT_EQ(Mesh(*read).vertices.size(), c.vertexCount);
            EXPECT_EQ(Mesh(*read).indices.size(), c.indices.size());
        }
        else
        {
            // Exactly one message per sprite. It names 'spr' and not 'other', so the stored name
            // is already in place when the mesh is refused.
            ASSERT_EQ(log.Errors().size(), 1u);
            EXPECT_NE(log.Errors()[0].find("Sprite 'spr' is read without its mesh"), std::string::npos)
                << log.Errors()[0];
            EXPECT_TRUE(Mesh(*read).vertices.empty());
            EXPECT_TRUE(Mesh(*read).indices.empty());
        }
        // Nothing of a refused mesh reaches the texture coordinates or the bounds.
        read->GetRenderData().texture = NewShapeTexture(4, 4, 0, 0, 4, 4);
        // Runs the coordinate update over whatever mesh is left, with a real texture set so that
        // the update is not held back for want of one.
        read->AwakeAfterLoad(kAwakeFromLoadDefault);
        DestroyObject(read);
        DestroyObject(source);
    }
}

// Writes each bad scale over a good sprite's bytes, so the scale is the one field that differs,
// then expects one message and the default of 100.
TEST_F(SpriteTest, StoredScaleOfZeroOrNotFiniteKeepsTheDefault)
{
    // Negative zero has its own bit pattern but compares equal to zero. NaN compares unequal to
    // everything, itself included, so a test against zero does not catch it.
    const float values[] = {0.0f, -0.0f, std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()};
    Sprite* source = NewSprite("spr");
    const dynamic_array<uint8_t> good = WriteFields(*source);
    for (float value : values)
    {
        SCOPED_TRACE(value);
        dynamic_array<uint8_t> bytes(good);
        PutFloat(bytes, kPixelsToUnitsOffset, value);
        Sprite* read = NewSprite("other");
        LogCapture log;
        EXPECT_TRUE(ReadFields(*read, bytes));
        ASSERT_EQ(log.Errors().size(), 1u);
        EXPECT_NE(log.Errors()[0].find("pixels per unit; 100 is used instead"), std::string::npos) << log.Errors()[0];
        EXPECT_EQ(read->GetPixelsToUnits(), 100.0f);
        // Bounds are pixels divided by this scale, so a zero would give infinities or NaN here.
        const AABB bounds = read->GetBounds();
        EXPECT_TRUE(std::isfinite(bounds.m_Center.x) && std::isfinite(bounds.m_Extent.x));
        DestroyObject(read);
    }
    // Any other scale is the author's, negative ones included.
    dynamic_array<uint8_t> bytes(good);
    // A negative finite scale must come back unchanged and without a message, so the check on
    // reading may not reject by sign.
    PutFloat(bytes, kPixelsToUnitsOffset, -32.0f);
    Sprite* read = NewSprite("other");
    LogCapture log;
    EXPECT_TRUE(ReadFields(*read, bytes));
    EXPECT_TRUE(log.Errors().empty());
    EXPECT_EQ(read->GetPixelsToUnits(), -32.0f);
}

// Bounded mutations of stored sprites through every reader: never a crash, and a mesh
// that survives the read always fits its vertices.
TEST_F(SpriteTest, MutatedStoredSpritesReadSafely)
{
    Texture2D* texture = NewShapeTexture(64, 32, 0, 0, 64, 32);
    Sprite* original = BuildQuadSprite(NewSprite("spr"), texture);
    const dynamic_array<uint8_t> bytes = WriteFields(*original);
    TypeTree tree;
    BuildObjectTypeTree(*original, tree, 0);
    // The standard fixes the sequence of mt19937 for a given seed, so a failing round comes back
    // on the next run.
    std::mt19937 random(56);
    for (int round = 0; round < 300; ++round)
    {
        dynamic_array<uint8_t> mutated(bytes);
        // Between 1 and 4 bytes change, and the same position may be hit more than once.
        const int changes = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < changes; ++i)
            mutated[random() % mutated.size()] = static_cast<uint8_t>(random());
        // About a quarter of the rounds also cut the data short, to any length from 0 to one byte
        // less than the whole.
        if (random() % 4 == 0)
            mutated.resize(random() % mutated.size());
        Sprite* read = NewSprite("read");
        LogCapture log;
        // The rounds take turns, 100 for each reader. Whether a read succeeds is ignored, because
        // damaged data may rightly fail; what counts is the state it leaves behind.
        switch (round % 3)
        {
        case 0:
            ReadFields(*read, mutated);
            break;
        case 1:
            // These bytes are in native order, so this reader sees large numbers from the start: a
            // name length of 3 is read as 50331648.
            ReadFields<SwappedStreamReadTransfer>(*read, mutated);
            break;
        default:
            ReadFieldsWithTree(*read, tree, mutated);
            break;
        }
        const SharedSpriteRenderData& mesh = Mesh(*read);
        // Holds after failed reads too. Later code indexes the vertices through this mesh, so a
        // mesh cut off halfway must not stay behind.
        EXPECT_EQ(mesh.indices.size() % 3, 0u);
        for (uint16_t index : mesh.indices)
            ASSERT_LT(index, mesh.vertices.size());
        // The mutation may have broken the texture reference. A real texture makes sure the
        // coordinate update runs over the mesh and its damaged transform.
        read->GetRenderData().texture = texture;
        read->AwakeAfterLoad(kAwakeFromLoadDefault);
        // The results of both queries are dropped; they only have to complete on damaged
        // rectangles and borders.
        read->GetOuterUV();
        read->GetInnerUV();
        DestroyObject(read);
    }
}

// The seed corpus of the sprite fuzz entry (Tests/Fuzz/Corpus/Sprite; rewritten with
// TALVO_WRITE_FUZZ_SEEDS): a quad and a traced sprite through each reader choice.
TEST_F(SpriteTest, FuzzSeedsReadBackAndAreWritten)
{
    FuzzSeeds seeds("Runtime/Sprites", "Sprite");
    // The opaque block spans x 10..50 and y 12..40, which leaves a transparent margin for the
    // tight mesh to cut away.
    Texture2D* texture = NewShapeTexture(64, 64, 10, 12, 50, 40);
    Sprite* quad = BuildQuadSprite(NewSprite("quad"), texture);
    Sprite* traced = NewSprite("traced");
    traced->Initialize(texture, Rectf(0, 0, 64, 64), Vector2f(0.5f, 0.5f), 2, kSpriteMeshTight, Vector4f(), 100.0f);
    for (Sprite* sprite : {quad, traced})
    {
        const dynamic_array<uint8_t> bytes = WriteFields(*sprite);
        Sprite* read = NewSprite();
        // Checks that the seed's sprite bytes can be read before they go into the corpus.
        EXPECT_TRUE(ReadFields(*read, bytes));
        DestroyObject(read);
        std::vector<uint8_t> input = {0};
        input.insert(input.end(), bytes.begin(), bytes.end());
        seeds.Add(sprite->GetName(), input);
    }
    EXPECT_TRUE(seeds.WriteIfAsked());
}

// Plays the part of a renderer by holding a reference, then forces an update. The sprite must move
// to a mesh of its own, and once it is the sole holder it must stop copying.
TEST_F(SpriteTest, UVUpdateCopiesTheMeshWhileARendererHoldsIt)
{
    Texture2D* texture = NewShapeTexture(64, 32, 0, 0, 64, 32);
    Sprite* sprite = BuildQuadSprite(NewSprite(), texture);
    SpriteRenderData& rd = sprite->GetRenderData();
    SharedSpriteRenderData* held = rd.GetSharedData();
    held->AddRef(); // a renderer drawing it
    // Taken by value, so it still shows the old coordinate should the shared mesh be written by
    // mistake.
    const Vector2f before = held->vertices[1].uv;

    // The y component is the horizontal offset in pixels, so u shifts by 4 / 64 = 0.0625, enough
    // to tell the two meshes apart.
    rd.uvTransform.y += 4.0f;
    // The awake already cleared the pending flag; with true as the first argument the coordinates
    // are recomputed all the same.
    rd.UpdateUVs(true, sprite->GetPivotFromRenderData(), sprite->GetRect());
    SharedSpriteRenderData* own = rd.GetSharedData();
    EXPECT_NE(own, held);
    EXPECT_EQ(held->vertices[1].uv, before) << "the holder's mesh never changes";
    EXPECT_NE(own->vertices[1].uv, before);
    // The sprite gave up its reference to the old mesh when it took the copy, so each mesh has one
    // holder: the sprite here, the test below.
    EXPECT_EQ(own->GetRefCount(), 1);
    EXPECT_EQ(held->GetRefCount(), 1);
    EXPECT_EQ(own->vertices.get_memory_label(), held->vertices.get_memory_label());
    // Drops the last reference, so held must not be used from here on.
    held->Release();

    // A record nobody else holds is written in place.
    rd.UpdateUVs(true, sprite->GetPivotFromRenderData(), sprite->GetRect());
    // With a count of one nobody can see the change, so the pointer stays the same and no copy is
    // made.
    EXPECT_EQ(rd.GetSharedData(), own);
    // The mesh outlives the sprite while held.
    own->AddRef();
    DestroyObject(sprite);
    // Destroying the sprite releases its reference and leaves the one the test took just before.
    EXPECT_EQ(own->GetRefCount(), 1);
    EXPECT_EQ(own->vertices.size(), 4u);
    own->Release();
}

// Follows the pending flag through its cycle: kept while the texture is missing, cleared by an
// awake with the texture there, set again by the call that marks the sprites.
TEST_F(SpriteTest, MissingTextureKeepsCoordinatesAndThePendingFlag)
{
    Texture2D* texture = NewShapeTexture(64, 32, 0, 0, 64, 32);
    Sprite* sprite = NewSprite();
    sprite->Initialize(texture, Rectf(8, 4, 20, 10), Vector2f(0.5f, 0.5f), 0, 0, Vector4f(), 10.0f);
    sprite->GetRenderData().texture = PPtr<Texture2D>(); // gone
    sprite->AwakeAfterLoad(kAwakeFromLoadDefault);
    EXPECT_TRUE(sprite->GetRenderData().IsUVUpdatePending());
    for (const SpriteVertex& v : Mesh(*sprite).vertices)
        EXPECT_EQ(v.uv, Vector2f::zero);
    // Without a texture there is no size to divide by, so both queries fall back to the full 0 to
    // 1 range.
    EXPECT_EQ(sprite->GetOuterUV(), Vector4f(0, 0, 1, 1));
    EXPECT_EQ(sprite->GetInnerUV(), Vector4f(0, 0, 1, 1));

    sprite->GetRenderData().texture = texture;
    sprite->AwakeAfterLoad(kAwakeFromLoadDefault);
    EXPECT_FALSE(sprite->GetRenderData().IsUVUpdatePending());
    // The corners run upper-left, upper-right, lower-left, lower-right, and v grows upwards, so
    // vertex 2 has the smallest u and v.
    EXPECT_EQ(Mesh(*sprite).vertices[2].uv, Vector2f(8.0f / 64.0f, 4.0f / 32.0f)) << "lower-left corner";
    EXPECT_EQ(Mesh(*sprite).vertices[1].uv, Vector2f(28.0f / 64.0f, 14.0f / 32.0f)) << "upper-right corner";
    // The order is left, bottom, right, top.
    EXPECT_EQ(sprite->GetOuterUV(), Vector4f(8.0f / 64, 4.0f / 32, 28.0f / 64, 14.0f / 32));

    // Only a pending sprite is recomputed; marking them all makes every sprite pending.
    sprite->GetRenderData().GetSharedData()->vertices[0].uv = Vector2f(9, 9);
    // The flag is clear, so the (9, 9) written by hand must survive this awake.
    sprite->AwakeAfterLoad(kAwakeFromLoadDefault);
    EXPECT_EQ(Mesh(*sprite).vertices[0].uv, Vector2f(9, 9));
    // Marking touches the flag and not the coordinates; it takes the next awake to replace them.
    Sprite::MarkAllSpritesForUVUpdate();
    EXPECT_TRUE(sprite->GetRenderData().IsUVUpdatePending());
    sprite->AwakeAfterLoad(kAwakeFromLoadDefault);
    EXPECT_EQ(Mesh(*sprite).vertices[0].uv, Vector2f(8.0f / 64.0f, 14.0f / 32.0f));
}

// Rotations mirror inside the covered area L..R x B..T; 4 swaps the axes; 5 and above
// leave the coordinates alone but still clear the flag.
TEST_F(SpriteTest, PackingRotationsMapTheCoordinates)
{
    Texture2D* texture = NewShapeTexture(64, 32, 0, 0, 64, 32);
    // Covered area: x 8..28, y 4..14 of a 64 x 32 texture.
    const float l = 8.0f / 64, r = 28.0f / 64, b = 4.0f / 32, t = 14.0f / 32;
    struct Case
    {
        uint32_t rotation;
        Vector2f upperLeft; // vertex 0
    };
    // For rotation 1 the u of vertex 0 goes from 8/64 to 28/64, the opposite edge of the covered
    // area, while its v stays.
    const Case cases[] = {
        {0, Vector2f(l, t)},
        {1, Vector2f(r, t)},
        {2, Vector2f(l, b)},
        {3, Vector2f(r, b)},
        {5, Vector2f(0.5f, 0.5f)},
        {15, Vector2f(0.5f, 0.5f)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.rotation);
        Sprite* sprite = NewSprite();
        sprite->Initialize(texture, Rectf(8, 4, 20, 10), Vector2f(0.5f, 0.5f), 0, 0, Vector4f(), 10.0f);
        // Setting the bits with an OR works because Initialize leaves the rotation at 0; over
        // another rotation the two values would mix.
        sprite->GetRenderData().settingsRaw |= c.rotation << kSpritePackingRotationShift;
        // A value of 0.5 lies outside the covered area, where u and v both run from 0.125 to
        // 0.4375, so no mapping can produce it by accident.
        sprite->GetRenderData().GetSharedData()->vertices[0].uv = Vector2f(0.5f, 0.5f);
        sprite->AwakeAfterLoad(kAwakeFromLoadDefault);
        EXPECT_FALSE(sprite->GetRenderData().IsUVUpdatePending());
        const Vector2f uv = Mesh(*sprite).vertices[0].uv;
        EXPECT_NEAR(uv.x, c.upperLeft.x, 1e-6f);
        EXPECT_NEAR(uv.y, c.upperLeft.y, 1e-6f);
        DestroyObject(sprite);
    }

    // Rotation 4: u from y, v from x (uvTransform (10, 18, 10, 9) of this quad).
    Sprite* sprite = NewSprite();
    sprite->Initialize(texture, Rectf(8, 4, 20, 10), Vector2f(0.5f, 0.5f), 0, 0, Vector4f(), 10.0f);
    sprite->GetRenderData().settingsRaw |= 4u << kSpritePackingRotationShift;
    sprite->AwakeAfterLoad(kAwakeFromLoadDefault);
    const SpriteVertex& v = Mesh(*sprite).vertices[0]; // (-1, 0.5)
    // Vertex 0 has y = 0.5, which gives (5 + 18) / 64 = 23/64.
    EXPECT_NEAR(v.uv.x, (0.5f * 10 + 18) / 64, 1e-6f);
    // Vertex 0 has x = -1, which gives (-10 + 9) / 32 = -1/32. Swapping the axes of a wide quad
    // can leave the 0 to 1 range, and the result is not clamped.
    EXPECT_NEAR(v.uv.y, (-1.0f * 10 + 9) / 32, 1e-6f);
}

// One sprite serves the whole test, so the covered area set halfway through also applies to the
// checks after it.
TEST_F(SpriteTest, BoundsPaddingAndInnerCoordinates)
{
    Texture2D* texture = NewShapeTexture(64, 32, 0, 0, 64, 32);
    Sprite* sprite = NewSprite();
    // Pivot at the left edge: the box lies right of the origin, or left of it when flipped.
    sprite->Initialize(texture, Rectf(8, 4, 20, 10), Vector2f(0.0f, 0.5f), 0, 0, Vector4f(1, 2, 3, 4), 10.0f);
    // 20 x 10 pixels at 10 per unit make 2 x 1 units. The extent is half of that, and z gets a
    // fixed 0.1.
    const AABB plain = sprite->GetBounds();
    EXPECT_EQ(plain.m_Center, Vector3f(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(plain.m_Extent, Vector3f(1.0f, 0.5f, 0.1f));
    const AABB flipped = sprite->GetBounds(Vector2f::zero, true, false);
    EXPECT_EQ(flipped.m_Center, Vector3f(-1.0f, 0.0f, 0.0f));
    EXPECT_EQ(flipped.m_Extent, Vector3f(1.0f, 0.5f, 0.1f));
    // The offset is added before the mirroring: (1, 0) + (0.5, 1) = (1.5, 1), then both signs
    // flip. Mirroring first would give (-0.5, 1).
    const AABB both = sprite->GetBounds(Vector2f(0.5f, 1.0f), true, true);
    EXPECT_EQ(both.m_Center, Vector3f(-1.5f, -1.0f, 0.0f));

    // A covered area inside the rectangle gives padding and moves the inner rectangle.
    SpriteRenderData& rd = sprite->GetRenderData();
    rd.textureRect = Rectf(10, 5, 15, 8);
    rd.textureRectOffset = Vector2f(2, 1);
    // Left and bottom are the offset. The right is 20 - 2 - 15 = 3 and the top 10 - 1 - 8 = 1.
    EXPECT_EQ(sprite->GetPadding(), Vector4f(2, 1, 3, 1));
    // Each border counts from the full rectangle, so the padding on that side is taken off first:
    // the left edge is 10 + (1 - 2) = 9 pixels, the top 13 - (4 - 1) = 10.
    EXPECT_EQ(sprite->GetInnerUV(), Vector4f((10 + 1 - 2) / 64.0f, (5 + 2 - 1) / 32.0f, (10 + 15 - (3 - 3)) / 64.0f,
                                             (5 + 8 - (4 - 1)) / 32.0f));
    // Left plus right border and bottom plus top, in pixels: 1 + 3 and 2 + 4. Neither the scale
    // nor the padding enters.
    EXPECT_EQ(sprite->GetMinSize(), Vector2f(4, 6));

    // A rectangle transform beside it takes the size in units and the pivot back.
    Vector2f size;
    // Starts at a value the sprite cannot give, so the check below shows that the call wrote it.
    Vector2f pivot(9, 9);
    sprite->GetRectTransformSizeAndPivot(size, pivot);
    // Comes from the full 20 x 10 rectangle and not from the covered 15 x 8 area.
    EXPECT_EQ(size, Vector2f(2.0f, 1.0f));
    EXPECT_EQ(pivot, Vector2f(0.0f, 0.5f));
}

TEST(SpriteVertexChannelsTest, AlwaysPositionColourAndUVPlusUsedNormalAndTangent)
{
    // The expected mask is (used & 0x82) | 0x0D: three channels are always on, two follow the
    // request and the rest are dropped. For 0xFF this gives 0x82 | 0x0D = 0x8F.
    const std::pair<uint32_t, uint32_t> cases[] = {
        {0x00, 0x0D}, {0x02, 0x0F}, {0x80, 0x8D}, {0xFF, 0x8F}, {0x70, 0x0D},
    };
    for (const auto& [used, expected] : cases)
        EXPECT_EQ(GetSpriteVertexChannels(used), expected) << used;
}
