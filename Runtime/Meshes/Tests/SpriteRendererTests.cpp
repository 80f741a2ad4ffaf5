// The sprite renderer on the recording device: single draws with flips, colours and the
// extra-material warning; batched draws cut into jobs of at most 64 sprites and groups of
// at most 32,767 vertices, with sprites too large for any group drawn alone; the
// texture properties and keyword that follow the sprite; the forced transform type.
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Startup/GlobalCallbacks.h"
#include "Runtime/Graphics/ShaderPropertySheet.h"
#include "Runtime/Graphics/Tests/FakeDynamicVBO.h"
#include "Runtime/Meshes/SpriteRenderer.h"
#include "Runtime/Meshes/Tests/MeshRenderingTestSupport.h"
#include "Runtime/Scene/RectTransform.h"
#include "Runtime/Serialize/Tests/ObjectFieldsTestSupport.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Tests/Fuzz/FuzzSeeds.h"
#include "Runtime/Shaders/FastPropertyName.h"

using namespace meshes_test;

namespace
{
// Notes each scheduled set of sprite jobs with the vertex counts of its requests.
class SpriteDevice : public gfx_test::DynamicVBODevice
{
public:
    // The line is noted before the request is passed on, so it stands ahead of the GetChunk line
    // of the same group in the call list. The qualified call runs GfxDevice's own implementation,
    // so the jobs still fill a chunk the tests can read.
    void ScheduleDynamicVBOGeometryJobs(JobFunc jobFunction, const GeometryJobRequest* requests, int32_t count,
                                        PrimitiveTopology topology, DynamicVBOChunkHandle* chunkHandle) override
    {
        // Each request stands for one job, and its vertex count is one number in the line: two
        // requests of 256 and 4 vertices give "Jobs(256 4)".
        std::string line = "Jobs(";
        for (int32_t i = 0; i < count; ++i)
            line += (i > 0 ? " " : "") + std::to_string(requests[i].vertexCount);
        Note(line + ")");
        GfxDevice::ScheduleDynamicVBOGeometryJobs(jobFunction, requests, count, topology, chunkHandle);
    }
};

// Mirrors the bytes of a chunk drawn with position, colour and one texture coordinate: 12 + 4 + 8
// = 24. Vertex() casts raw chunk memory to this type, so field order and size must match what the
// renderer writes.
struct SpriteVertex24
{
    Vector3f position;
    uint8_t color[4];
    Vector2f uv;
};
static_assert(sizeof(SpriteVertex24) == 24);

// Runs the sprite renderer against a recording device in place of the base fixture's. Helpers
// build sprites, renderers and batches by hand, and the tests compare the recorded calls and the
// bytes left in the chunks.
class SpriteRendererTest : public MeshRenderingTest
{
protected:
    void SetUp() override
    {
        if (!JobSystemExists())
        {
            // The job system is global, so one is made only when none exists, and ownsJobSystem
            // makes TearDown destroy only what this fixture created.
            CreateJobSystem("SpriteTestJobs", "SpriteTestWorker", 3);
            ownsJobSystem = true;
        }
        // The name table stays for the process, as in the player: the names registered by
        // static initialisers are interned only when the table is first built.
        InitPropertyNameTable();
        MeshRenderingTest::SetUp();
        // Set after the base SetUp so that this device is the one in force when a test starts;
        // clearing the calls drops whatever the setup itself recorded.
        SetGfxDevice(&sprites);
        sprites.ClearCalls();
    }
    void TearDown() override
    {
        // Jobs are waited for first, since the base TearDown and the end of the job system take
        // away things they may still be using.
        sprites.SyncAllAsyncJobs();
        MeshRenderingTest::TearDown();
        // Reset after every test, including one that stopped at a failed assertion, so that a
        // linear colour space does not leak into the next. The cached value has to go along with
        // the source.
        SetActiveColorSpaceSource(nullptr);
        ResetCachedActiveColorSpace();
        if (ownsJobSystem)
            DestroyJobSystem();
    }
    void RegisterMoreClasses() override
    {
        RegisterClassCallbacks(Sprite::kClassID, &RegisterSpriteClass, nullptr, nullptr, nullptr);
        RegisterClassCallbacks(SpriteRenderer::kClassID, &RegisterSpriteRendererClass,
                               &SpriteRenderer::InitializeClass, nullptr, &SpriteRenderer::CleanupClass);
    }

    // A sprite whose mesh is `vertexCount` vertices along x (x = index, y = index % 2)
    // and `indexCount` indices counting up modulo the vertices.
    static Sprite* NewSprite(uint32_t vertexCount, uint32_t indexCount)
    {
        Sprite* sprite =
            static_cast<Sprite*>(CreateObjectOfClass(Sprite::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        SharedSpriteRenderData* data = sprite->GetRenderData().GetSharedData();
        for (uint32_t i = 0; i < vertexCount; ++i)
        {
            SpriteVertex v;
            v.pos = Vector3f(float(i), float(i % 2), 0.0f);
            v.uv = Vector2f(0.25f, 0.75f);
            data->vertices.push_back(v);
        }
        // The indices are 16 bits wide and taken modulo vertexCount, which must therefore not be
        // zero when indices are asked for. NewSprite(4, 6) gives 0 1 2 3 0 1; NewSprite(4, 0) has
        // vertices but nothing to draw.
        for (uint32_t i = 0; i < indexCount; ++i)
            data->indices.push_back(static_cast<uint16_t>(i % vertexCount));
        return sprite;
    }

    // Makes a renderer on a new game object with its own Transform. The sprite is assigned by
    // instance ID, and a null sprite becomes ID 0, which means no sprite.
    static SpriteRenderer* NewSpriteRenderer(Sprite* sprite, const char* name = "sprite")
    {
        GameObject* go = CreateGameObject(name, "Transform", nullptr);
        SpriteRenderer* renderer =
            static_cast<SpriteRenderer*>(AddComponent(*go, SpriteRenderer::kClassID, nullptr, nullptr));
        renderer->SetSprite(sprite != nullptr ? sprite->GetInstanceID() : 0);
        return renderer;
    }

    // The position goes straight into the instance's matrix; the game object's Transform is not
    // moved. A vertex found at that position therefore got it from the batch data.
    static BatchInstanceData Instance(SpriteRenderer* renderer, const Vector3f& position)
    {
        BatchInstanceData instance{};
        instance.worldMatrix.SetTranslate(position);
        instance.renderer = renderer;
        instance.transformType = 0;
        return instance;
    }

    // The batch only points into `instances`, which has to stay alive and unchanged during the
    // call. It must not be empty, because the first renderer is the one that draws for all. The
    // default channels 0x0D are the 13 seen in the expected DrawChunk lines.
    void DrawBatch(const std::vector<BatchInstanceData>& instances, uint32_t channels = 0x0D)
    {
        BatchRenderingInstances batch;
        batch.instances = instances.data();
        batch.count = static_cast<uint32_t>(instances.size());
        static_cast<SpriteRenderer*>(instances[0].renderer)->RenderMultiple(batch, Bindings(channels));
    }

    // Valid only for chunks with the 24-byte layout. Neither the chunk nor the vertex number is
    // checked, so tests compare the chunk calls or counts before relying on it.
    const SpriteVertex24& Vertex(size_t chunk, size_t index) const
    {
        return *reinterpret_cast<const SpriteVertex24*>(sprites.vbo->chunks[chunk]->vertices.data() + index * 24);
    }

    // Keeps the calls that start with one of three names, in the order they were made, so that
    // expectations do not depend on other device calls such as setting the world matrix.
    std::vector<std::string> ChunkCalls() const
    {
        std::vector<std::string> out;
        for (const std::string& call : sprites.Calls())
        {
            if (call.rfind("GetChunk", 0) == 0 || call.rfind("DrawChunk", 0) == 0 || call.rfind("Jobs", 0) == 0)
                out.push_back(call);
        }
        return out;
    }

    SpriteDevice sprites;
    bool ownsJobSystem = false;
};
} // namespace

TEST_F(SpriteRendererTest, ConstructionChangesTheRendererDefaults)
{
    SpriteRenderer* renderer = NewSpriteRenderer(nullptr);
    EXPECT_EQ(SpriteRenderer::kRendererType, renderer->GetRendererType());
    EXPECT_EQ(kShadowCastingOff, renderer->GetCastShadows());
    EXPECT_FALSE(renderer->GetReceiveShadows());
    EXPECT_EQ(0, renderer->m_ReflectionProbeUsage);
    EXPECT_EQ(0, renderer->GetLightProbeUsage());
    EXPECT_TRUE(renderer->CanRenderBatched());
    const ColorRGBAf& color = renderer->GetColor();
    // Opaque white sums to 4, and 4 - 3 leaves 1.
    EXPECT_EQ(1.0f, color.r + color.g + color.b + color.a - 3.0f);
    // Made at run time: one slot, holding the default material (none loaded here).
    ASSERT_EQ(1, renderer->GetMaterialCount());
    EXPECT_EQ(0, renderer->GetMaterialReference(0).GetInstanceID());
}

TEST_F(SpriteRendererTest, TheDefaultMaterialIsTakenWhenGraphicsAreInitialised)
{
    // Rectangle transforms added beside a sprite renderer take its sprite's size.
    const UI::SpriteRendererSizeFunction size = UI::GetSpriteRendererSizeFunction();
    ASSERT_NE(nullptr, size);
    Vector2f extent, pivot;
    // Without a sprite there is no size to report, so the function returns false.
    EXPECT_FALSE(size(*NewSpriteRenderer(nullptr), extent, pivot));
    EXPECT_TRUE(size(*NewSpriteRenderer(NewSprite(4, 6)), extent, pivot));

    EXPECT_TRUE(GetEngineEventCallbacks().event12.IsRegistered(&SpriteRenderer::LoadDefaultMaterial));
    // Invoking the event runs the registered LoadDefaultMaterial, which has to cope with finding
    // no material and leave the default null.
    GetEngineEventCallbacks().event12.Invoke();
    EXPECT_EQ(nullptr, SpriteRenderer::GetDefaultMaterial()) << "no built-in resources in this test";
}

TEST_F(SpriteRendererTest, OneSpriteIsOneChunkWithItsColourAndFlips)
{
    Sprite* sprite = NewSprite(4, 6);
    struct Case
    {
        bool flipX, flipY;
        float sx, sy;
    };
    // sx and sy are the signs expected on the positions: flipping x turns vertex 3 from (3, 1)
    // into (-3, 1).
    const Case cases[] = {{false, false, 1, 1}, {true, false, -1, 1}, {false, true, 1, -1}, {true, true, -1, -1}};
    for (const Case& c : cases)
    {
        SpriteRenderer* renderer = NewSpriteRenderer(sprite);
        renderer->SetColor(ColorRGBAf(1.0f, 0.5f, 0.0f, 0.25f));
        renderer->SetFlipX(c.flipX);
        renderer->SetFlipY(c.flipY);
        sprites.ClearCalls();
        renderer->Render(0, Bindings(0x09));
        const auto calls = ChunkCalls();
        ASSERT_EQ(2u, calls.size());
        // The numbers are the vertex size in bytes, the vertex count and the index count, followed
        // by a 0 that is the same in every call expected here.
        EXPECT_EQ("GetChunk(24, 4, 6, 0)", calls[0]);
        EXPECT_EQ(0u, calls[1].find("DrawChunk("));
        // Every case draws into a new chunk on the same device, so the last one belongs to this
        // case.
        const size_t chunk = sprites.vbo->chunks.size() - 1;
        EXPECT_EQ(4u, sprites.vbo->chunks[chunk]->releasedVertices);
        EXPECT_EQ(6u, sprites.vbo->chunks[chunk]->releasedIndices);
        for (uint32_t i = 0; i < 4; ++i)
        {
            const SpriteVertex24& v = Vertex(chunk, i);
            EXPECT_EQ(c.sx * float(i), v.position.x);
            EXPECT_EQ(c.sy * float(i % 2), v.position.y);
            EXPECT_EQ(255, v.color[0]);
            // Channels are rounded to the nearest byte: 0.5 * 255 = 127.5 becomes 128, and 0.25 *
            // 255 = 63.75 becomes 64.
            EXPECT_EQ(128, v.color[1]);
            EXPECT_EQ(0, v.color[2]);
            EXPECT_EQ(64, v.color[3]);
            EXPECT_EQ(0.75f, v.uv.y);
        }
        const std::vector<uint16_t>& indices = sprites.vbo->chunks[chunk]->indices;
        // The index order is the same in all four cases. Flips act on positions only, so a single
        // flip reverses the winding of the triangles.
        EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 3, 0, 1}), indices);
    }
}

TEST_F(SpriteRendererTest, TheLayoutFollowsThePassAndATangentBringsTheNormal)
{
    Sprite* sprite = NewSprite(3, 3);
    SpriteRenderer* renderer = NewSpriteRenderer(sprite);
    // Bits 0x0C are added to whatever the pass uses, so 0x01 becomes 0x0D. Tangents (0x80) also
    // bring in normals (0x02), so 0x81 becomes 0x8F. The vertex grows from 24 bytes to 36 with a
    // 12-byte normal and to 52 with a 16-byte tangent.
    const struct
    {
        uint32_t used;
        uint32_t mask;
        const char* chunk;
    } cases[] = {
        {0x01, 0x0D, "GetChunk(24, 3, 3, 0)"},
        {0x03, 0x0F, "GetChunk(36, 3, 3, 0)"},
        {0x83, 0x8F, "GetChunk(52, 3, 3, 0)"},
        // A pass that reads tangents but no normals still gets the 52-byte layout the
        // writer produces, not 40-byte vertices filled with 24-byte ones.
        {0x81, 0x8F, "GetChunk(52, 3, 3, 0)"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.mask, SpriteRenderer::SpriteChannelMask(Bindings(c.used)));
        sprites.ClearCalls();
        renderer->Render(0, Bindings(c.used));
        ASSERT_FALSE(ChunkCalls().empty());
        EXPECT_EQ(c.chunk, ChunkCalls()[0]);
    }
}

TEST_F(SpriteRendererTest, ASecondMaterialWarnsAndDrawsNothing)
{
    SpriteRenderer* renderer = NewSpriteRenderer(NewSprite(4, 6), "Burn");
    renderer->SetMaterialCount(2);
    RenderingLog().clear();
    // Material index 1 is the extra one. The renderer logs the warning with the game object's name
    // and returns before asking for a chunk.
    renderer->Render(1, Bindings(0x01));
    EXPECT_TRUE(ChunkCalls().empty());
    ASSERT_EQ(1u, RenderingLog().size());
    EXPECT_EQ("Burn has more than 1 material attached to its SpriteRenderer. Use Debug Inspector to reset the "
              "SpriteRenderer's material list.",
              RenderingLog()[0]);
}

TEST_F(SpriteRendererTest, NothingIsDrawnWithoutASpriteAMeshOrAChunk)
{
    SpriteRenderer* none = NewSpriteRenderer(nullptr);
    SpriteRenderer* noIndices = NewSpriteRenderer(NewSprite(4, 0));
    SpriteRenderer* good = NewSpriteRenderer(NewSprite(4, 6));
    none->Render(0, Bindings(0x01));
    noIndices->Render(0, Bindings(0x01));
    EXPECT_TRUE(ChunkCalls().empty());

    // The fake device now refuses chunks. The request is still recorded, but no DrawChunk may
    // follow it, and the early exit has to release the shared data as a finished draw would.
    sprites.Fake().refuse = true;
    const SharedSpriteRenderData* data = good->GetSprite()->GetRenderData().PeekSharedData();
    const int32_t references = data->GetRefCount();
    good->Render(0, Bindings(0x01));
    EXPECT_EQ((std::vector<std::string>{"GetChunk(24, 4, 6, 0)"}), ChunkCalls());
    EXPECT_EQ(references, data->GetRefCount()) << "the reference taken for the draw is dropped";
}

TEST_F(SpriteRendererTest, LinearColourSpaceConvertsTheTintButNotItsAlpha)
{
    // Static because the colour space code is handed a pointer to it, which stays installed until
    // TearDown clears it.
    static const ActiveColorSpaceSource linear = {[] { return true; }, [] { return 1; }, [] { return true; }};
    SetActiveColorSpaceSource(&linear);
    ResetCachedActiveColorSpace();
    SpriteRenderer* renderer = NewSpriteRenderer(NewSprite(3, 3));
    renderer->SetColor(ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f));
    const ColorRGBAf converted = renderer->GetColorForActiveSpace();
    EXPECT_NEAR(0.214f, converted.r, 0.001f);
    EXPECT_EQ(0.5f, converted.a);
    renderer->Render(0, Bindings(0x01));
    const SpriteVertex24& v = Vertex(sprites.vbo->chunks.size() - 1, 0);
    // 0.5 converts to about 0.214, and 0.214 * 255 = 54.6 rounds to 55. Alpha skips the conversion
    // and stays at 128.
    EXPECT_EQ(55, v.color[0]);
    EXPECT_EQ(128, v.color[3]);
}

TEST_F(SpriteRendererTest, SixtyFiveQuadsAreTwoJobsAndOneDraw)
{
    Sprite* sprite = NewSprite(4, 6);
    std::vector<BatchInstanceData> instances;
    for (int i = 0; i < 65; ++i)
    {
        SpriteRenderer* renderer = NewSpriteRenderer(sprite);
        // Only the last sprite is flipped. It is also the only one in the second job, so its
        // vertices show that the job used its own instance's flip.
        renderer->SetFlipX(i == 64);
        instances.push_back(Instance(renderer, Vector3f(100.0f * float(i), 0.0f, 0.0f)));
    }
    const SharedSpriteRenderData* data = sprite->GetRenderData().PeekSharedData();
    const int32_t references = data->GetRefCount();
    DrawBatch(instances);
    // The first job holds 64 * 4 = 256 vertices and the second the remaining 4. Both write into
    // one chunk of 65 * 4 = 260 vertices and 65 * 6 = 390 indices, drawn once.
    EXPECT_EQ((std::vector<std::string>{"Jobs(256 4)", "GetChunk(24, 260, 390, 0)", "DrawChunk(0, 13, 13, 0)"}),
              ChunkCalls());
    EXPECT_EQ(references, data->GetRefCount()) << "every job dropped its references";
    EXPECT_EQ(260u, sprites.vbo->chunks[0]->releasedVertices);
    EXPECT_EQ(390u, sprites.vbo->chunks[0]->releasedIndices);
    // Vertices are in world space; the flipped last sprite mirrors about its own origin.
    EXPECT_EQ(100.0f * 63 + 3.0f, Vertex(0, 63 * 4 + 3).position.x);
    // The flip is applied before the translation, giving 6400 - 3 = 6397. Mirroring after it would
    // land at -6403.
    EXPECT_EQ(100.0f * 64 - 3.0f, Vertex(0, 64 * 4 + 3).position.x);
    const std::vector<uint16_t>& indices = sprites.vbo->chunks[0]->indices;
    // Indices count from the start of the chunk, not of the job: the second job's first sprite
    // starts at vertex 256, so its fourth index is 259.
    EXPECT_EQ(256 + 3, indices[64 * 6 + 3]);
    EXPECT_EQ(63 * 4 + 1, indices[63 * 6 + 1]);
}

// A batch whose instances change sprite from one to the next, repeat one after another,
// and name no sprite or a sprite without a mesh: every drawn instance has its own sprite's
// vertices with its own tint (converted once for the linear colour space), the others
// draw nothing, and every reference taken is dropped again.
TEST_F(SpriteRendererTest, ABatchOfMixedSpritesDrawsEachInstanceFromItsOwnSprite)
{
    static const ActiveColorSpaceSource linear = {[] { return true; }, [] { return 1; }, [] { return true; }};
    SetActiveColorSpaceSource(&linear);
    ResetCachedActiveColorSpace();
    Sprite* three = NewSprite(3, 3);
    Sprite* four = NewSprite(4, 6);
    Sprite* empty = NewSprite(4, 0);
    struct Case
    {
        Sprite* sprite;
        float red;
    };
    // Neighbours with the same sprite, returns to an earlier sprite and gaps without a mesh are
    // mixed on purpose: data kept from the previous instance must be replaced whenever the sprite
    // changes.
    const Case cases[] = {{three, 0.5f}, {three, 1.0f}, {four, 0.25f}, {nullptr, 0.0f}, {four, 0.5f},
                          {empty, 0.0f}, {three, 0.75f}, {four, 1.0f}, {four, 0.0f}};
    std::vector<BatchInstanceData> instances;
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        SpriteRenderer* renderer = NewSpriteRenderer(cases[i].sprite);
        renderer->SetColor(ColorRGBAf(cases[i].red, 1.0f, 1.0f, 1.0f));
        // The spacing of 100 makes each vertex tell which instance it came from, since no sprite
        // here is wider than 3.
        instances.push_back(Instance(renderer, Vector3f(100.0f * float(i), 0.0f, 0.0f)));
    }
    const int32_t threeReferences = three->GetRenderData().PeekSharedData()->GetRefCount();
    const int32_t fourReferences = four->GetRenderData().PeekSharedData()->GetRefCount();
    DrawBatch(instances);
    // Three instances of 3 vertices and four of 4 give 9 + 16 = 25 vertices, and 3 * 3 + 4 * 6 =
    // 33 indices. The two instances that draw nothing add nothing to the job either.
    EXPECT_EQ((std::vector<std::string>{"Jobs(25)", "GetChunk(24, 25, 33, 0)", "DrawChunk(0, 13, 13, 0)"}),
              ChunkCalls());
    EXPECT_EQ(threeReferences, three->GetRenderData().PeekSharedData()->GetRefCount());
    EXPECT_EQ(fourReferences, four->GetRenderData().PeekSharedData()->GetRefCount());

    // Counts only drawn vertices, while i counts all instances. Skipped instances leave no hole in
    // the chunk, but later ones keep their own position.
    size_t vertex = 0;
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const Case& c = cases[i];
        if (c.sprite == nullptr || c.sprite == empty)
            continue;
        SCOPED_TRACE("instance " + std::to_string(i));
        const uint32_t count = c.sprite == three ? 3u : 4u;
        // The expected tint is converted exactly once, so a second conversion, or none, would
        // change the byte for values such as 0.5.
        const ColorRGBA32 tint = ColorRGBA32::FromColorRGBAf(ColorRGBAf(GammaToLinearSpace(c.red), 1.0f, 1.0f, 1.0f));
        for (uint32_t k = 0; k < count; ++k, ++vertex)
        {
            EXPECT_EQ(100.0f * float(i) + float(k), Vertex(0, vertex).position.x);
            EXPECT_EQ(tint.r, Vertex(0, vertex).color[0]);
        }
    }
    EXPECT_EQ(25u, vertex);
}

TEST_F(SpriteRendererTest, GroupsEndBeforeTheSpriteThatWouldPassTheirVertexLimit)
{
    Sprite* sprite = NewSprite(10000, 3);
    std::vector<BatchInstanceData> instances;
    for (int i = 0; i < 4; ++i)
        instances.push_back(Instance(NewSpriteRenderer(sprite), Vector3f(0, 0, 0)));
    DrawBatch(instances);
    // Three sprites make 30,000 vertices; a fourth would make 40,000 and pass 32,767, so it opens
    // a new group with its own chunk and draw. A sprite is never split between groups.
    EXPECT_EQ((std::vector<std::string>{"Jobs(30000)", "GetChunk(24, 30000, 9, 0)", "DrawChunk(0, 13, 13, 0)",
                                        "Jobs(10000)", "GetChunk(24, 10000, 3, 0)", "DrawChunk(1, 13, 13, 0)"}),
              ChunkCalls());
    // Index 8 is the last of the third sprite, whose vertices start at 2 * 10,000.
    EXPECT_EQ(20000 + 2, sprites.vbo->chunks[0]->indices[8]) << "the third sprite's base vertex";
}

TEST_F(SpriteRendererTest, ASpriteLargerThanAnyGroupIsDrawnAloneAndTheBatchGoesOn)
{
    Sprite* small = NewSprite(4, 6);
    // 40,000 vertices exceed the group limit but still fit 16-bit indices.
    Sprite* huge = NewSprite(40000, 3);
    std::vector<BatchInstanceData> instances = {
        Instance(NewSpriteRenderer(small), Vector3f(0, 0, 0)),
        Instance(NewSpriteRenderer(huge), Vector3f(5, 0, 0)),
        Instance(NewSpriteRenderer(small), Vector3f(0, 0, 0)),
    };
    DrawBatch(instances);
    // The group collected so far is drawn first, then the large sprite without any Jobs line, then
    // a fresh group. This keeps the order of the instances.
    EXPECT_EQ((std::vector<std::string>{"Jobs(4)", "GetChunk(24, 4, 6, 0)", "DrawChunk(0, 13, 13, 0)",
                                        "GetChunk(24, 40000, 3, 0)", "DrawChunk(1, 13, 13, 0)", "Jobs(4)",
                                        "GetChunk(24, 4, 6, 0)", "DrawChunk(2, 13, 13, 0)"}),
              ChunkCalls());
    // Drawn alone with its own world matrix on the device; local vertices in the chunk.
    EXPECT_EQ(39999.0f, Vertex(1, 39999).position.x);
    const std::vector<std::string> worlds = sprites.CallsNamed("SetWorldMatrixAndType");
    // Only the sprite drawn alone needs a world matrix, because grouped sprites are already in
    // world space. Its x offset of 5 is in that matrix, which is why its last vertex is still at
    // 39999 and not 40004.
    EXPECT_EQ(1u, worlds.size());
}

// 8,192 sprites of 3 vertices fill 128 jobs of 64 with 24,576 vertices. That is below the vertex
// limit, so it is the number of jobs that ends the group here, and the last sprite gets a group of
// its own.
TEST_F(SpriteRendererTest, BatchesOfMoreThan128FullJobsStartANewGroup)
{
    Sprite* sprite = NewSprite(3, 3);
    std::vector<BatchInstanceData> instances;
    for (int i = 0; i < 128 * 64 + 1; ++i)
        instances.push_back(Instance(NewSpriteRenderer(sprite), Vector3f(0, 0, 0)));
    DrawBatch(instances);
    const auto calls = ChunkCalls();
    // Two groups of three calls each: Jobs, GetChunk, DrawChunk. The first Jobs line, with its 128
    // numbers, is not compared.
    ASSERT_EQ(6u, calls.size());
    EXPECT_EQ("GetChunk(24, 24576, 24576, 0)", calls[1]);
    EXPECT_EQ("Jobs(3)", calls[3]);
}

TEST_F(SpriteRendererTest, NegativeScaleKeepsTheFrontFaceAndFlipsMirrorTheBounds)
{
    Sprite* sprite = NewSprite(4, 6);
    SpriteRenderer* renderer = NewSpriteRenderer(sprite);
    renderer->GetGameObjectPtr()->QueryComponent<Transform>()->SetLocalScale(Vector3f(-2.0f, 1.0f, 1.0f));
    renderer->SetTransformDirty();
    Matrix4x4f world;
    AABB worldBounds, localBounds;
    // The low three bits of -1 are 7, so the check for 2 below also fails if the type is never
    // written.
    int32_t type = -1;
    renderer->GetTransformInfo(world, worldBounds, localBounds, type);
    EXPECT_EQ(2, type & 7);
    EXPECT_EQ(-2.0f, world.Get(0, 0));

    for (bool flipX : {false, true})
    {
        renderer->SetFlipX(flipX);
        // The local box has to be recomputed after a flip before it is read back; the expected box
        // comes from the sprite itself with the same flips.
        renderer->UpdateLocalAABB();
        renderer->GetLocalAABB(localBounds);
        const AABB expected = sprite->GetBounds(Vector2f::zero, flipX, false);
        EXPECT_EQ(expected.GetCenter().x, localBounds.GetCenter().x);
        EXPECT_EQ(expected.GetExtent().z, localBounds.GetExtent().z);
    }
}

TEST_F(SpriteRendererTest, TheSpriteFeedsThePropertyBlockAndTheAlphaKeyword)
{
    Sprite* sprite = NewSprite(4, 6);
    Material* material =
        static_cast<Material*>(CreateObjectOfClass(Material::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    // Switched on by hand so that its removal can be seen: assigning a sprite without an alpha
    // texture has to turn the keyword off again.
    material->EnableKeyword("ETC1_EXTERNAL_ALPHA");
    SpriteRenderer* renderer = NewSpriteRenderer(nullptr);
    renderer->SetMaterial(0, PPtr<Material>(material->GetInstanceID()));
    EXPECT_EQ(nullptr, renderer->GetPropertyBlock());

    renderer->SetSprite(sprite->GetInstanceID());
    const ShaderPropertySheet* sheet = static_cast<const ShaderPropertySheet*>(renderer->GetPropertyBlock());
    ASSERT_NE(nullptr, sheet);
    // The Find functions return a position in the sheet, so zero is a valid hit and a negative
    // value means the property is absent.
    EXPECT_GE(sheet->FindTexture(GetPropertyNameID("_MainTex")), 0);
    EXPECT_GE(sheet->FindVector(GetPropertyNameID("_MainTex_TexelSize")), 0);
    EXPECT_LT(sheet->FindTexture(GetPropertyNameID("_AlphaTex")), 0) << "set only for a sprite with one";
    EXPECT_EQ(std::string(""), material->GetShaderKeywords().c_str());

    // The same sprite again changes nothing.
    material->EnableKeyword("ETC1_EXTERNAL_ALPHA");
    // The keyword survives, which shows that assigning the current sprite returns before touching
    // the material.
    renderer->SetSprite(sprite->GetInstanceID());
    EXPECT_EQ(std::string("ETC1_EXTERNAL_ALPHA"), material->GetShaderKeywords().c_str());
}

TEST_F(SpriteRendererTest, TheStoredFormRoundTripsAndDamagedCopiesReadSafely)
{
    Sprite* sprite = NewSprite(4, 6);
    SpriteRenderer* stored = NewSpriteRenderer(sprite);
    stored->SetColor(ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f));
    // Only one of the two flips is set, so reading them back in the wrong order would show.
    stored->SetFlipY(true);
    // Written as clones, without the component's game-object reference: in memory that is
    // a live pointer's instance ID, which a stored file's references never are.
    const serialize_test::Bytes clone = serialize_test::WriteBytes(*stored, kTransferCloning);
    SpriteRenderer* read =
        static_cast<SpriteRenderer*>(CreateObjectOfClass(SpriteRenderer::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    serialize_test::ReadBytes<StreamReadTransfer>(clone, *read, kTransferCloning);
    EXPECT_EQ(sprite->GetInstanceID(), read->GetSpriteInstanceID());
    EXPECT_EQ(0.75f, read->GetColor().b);
    EXPECT_FALSE(read->GetFlipX());
    EXPECT_TRUE(read->GetFlipY());

    // Damaged copies read without a crash and draw whatever they name, or nothing.
    std::mt19937 random(212);
    for (int i = 0; i < 200; ++i)
    {
        serialize_test::Bytes damaged = clone;
        // The length is given explicitly because the first byte is zero; without it the string
        // would end there and be empty.
        MutateFuzzInput(damaged, random, std::string("\x00\x01\xFF\x7F", 4));
        SpriteRenderer* target = static_cast<SpriteRenderer*>(
            CreateObjectOfClass(SpriteRenderer::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        serialize_test::ReadBytes<StreamReadTransfer>(damaged, *target, kTransferCloning);
        target->UpdateLocalAABB();
        // Nothing is compared: the sprite ID, colour or flips may hold any value by now, and the
        // test only asks that the bounds and the draw get through it.
        target->Render(0, Bindings(0x01));
        DestroyObjectByInstanceID(target->GetInstanceID());
    }
}

namespace
{
// Stands in for the animation module and keeps the last binding registered with it. The pointer is
// borrowed, not owned.
class RecordingAnimation : public IAnimation
{
public:
    void RegisterAnimationBinding(int32_t classID, int32_t bindingKind, IAnimationBinding* binding) override
    {
        registeredClass = classID;
        registeredKind = bindingKind;
        registered = binding;
    }
    int32_t registeredClass = 0;
    int32_t registeredKind = 0;
    IAnimationBinding* registered = nullptr;
};
} // namespace

TEST_F(SpriteRendererTest, AnimationCurvesOnTheSpriteSwapIt)
{
    RecordingAnimation animation;
    // Installed only around InitializeClass, which registers the binding. It is taken out again at
    // once because `animation` is a local and the global pointer must not outlive it.
    SetIAnimation(&animation);
    SpriteRenderer::InitializeClass();
    SetIAnimation(nullptr);
    ASSERT_NE(nullptr, animation.registered);
    EXPECT_EQ(SpriteRenderer::kClassID, animation.registeredClass);
    EXPECT_EQ(23, animation.registeredKind);
    const IAnimationBinding& binding = *animation.registered;

    const struct
    {
        const char* attribute;
        bool reference;
        // A binding needs both the exact name and a curve of object references: "m_Sprite" as a
        // number curve and "m_Sprit", one letter short, are both refused.
        bool binds;
    } cases[] = {{"m_Sprite", true, true}, {"m_Sprite", false, false}, {"m_Color", true, false}, {"m_Sprit", true, false}};
    for (const auto& c : cases)
    {
        GenericBinding generic;
        // A value the binding would not produce, so the 0 checked below must have been written by
        // GenerateBinding.
        generic.attribute = 99;
        EXPECT_EQ(c.binds, binding.GenerateBinding(c.attribute, c.reference, generic)) << c.attribute;
        if (c.binds)
        {
            EXPECT_EQ(0, generic.attribute);
        }
    }

    Sprite* first = NewSprite(4, 6);
    Sprite* second = NewSprite(3, 3);
    SpriteRenderer* renderer = NewSpriteRenderer(first);
    BoundCurve bound;
    bound.targetObject = renderer;
    // The returned class ID tells the animation code that the curve holds references to sprites.
    EXPECT_EQ(Sprite::kClassID, binding.BindValue(*renderer, GenericBinding(), bound));
    EXPECT_EQ(first->GetInstanceID(), binding.GetObjectReferenceValue(bound));
    binding.SetObjectReferenceValue(bound, second->GetInstanceID());
    EXPECT_EQ(second->GetInstanceID(), renderer->GetSpriteInstanceID());
    // The value is a reference, so reading it as a number gives zero.
    EXPECT_EQ(0.0f, binding.GetFloatValue(bound));
}

// The seed corpus of the mesh components' fields entry (Tests/Fuzz/Corpus/
// MeshComponentsFields; rewritten with TALVO_WRITE_FUZZ_SEEDS): mesh renderers with and
// without static-batch subsets, filters with and without a mesh, and sprite renderers,
// through the stream and the tree readers. Each reads back whole.
TEST_F(SpriteRendererTest, MeshComponentsFuzzSeedsReadBackAndAreWritten)
{
    FuzzSeeds seeds("Runtime/Meshes", "MeshComponentsFields");
    Mesh* quad = NewGrid(2, true, "quad");
    auto* material =
        static_cast<Material*>(CreateObjectOfClass(Material::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    // Writes a component's fields, checks that a new component of the same class can read them,
    // and adds the bytes as one seed for each of two readers.
    const auto add = [&](const std::string& name, int kind, uint8_t references, Object& component) {
        const dynamic_array<uint8_t> bytes = WriteFields(component);
        GameObject* go = CreateGameObject("copy", "Transform", nullptr);
        Object* copy = AddComponent(*go, component.GetClassID(), nullptr, nullptr);
        EXPECT_TRUE(ReadFields(*copy, bytes)) << name;
        // The read may have changed the copy's game-object reference, so it is pointed back at the
        // object that holds the copy.
        static_cast<Component*>(copy)->SetGameObjectInternal(go);
        for (uint8_t reader : {0, 2})
        {
            // The first byte packs the component kind and the reader: a sprite (kind 2) gives 6
            // for reader 0 and 8 for reader 2. The references byte follows, then the fields.
            std::vector<uint8_t> input = {static_cast<uint8_t>(kind * 3 + reader), references};
            input.insert(input.end(), bytes.begin(), bytes.end());
            seeds.Add(name + "-" + std::to_string(reader), input);
        }
    };

    GameObject* meshObject = CreateGameObject("mesh", "Transform", nullptr);
    auto* filter = static_cast<MeshFilter*>(AddComponent(*meshObject, MeshFilter::kClassID, nullptr, nullptr));
    auto* renderer = static_cast<MeshRenderer*>(AddComponent(*meshObject, MeshRenderer::kClassID, nullptr, nullptr));
    add("filter-empty", 1, 0x00, *filter);
    filter->SetSharedMesh(quad->GetInstanceID());
    add("filter-mesh", 1, 0x00, *filter);
    renderer->SetMaterialCount(2);
    renderer->SetMaterial(0, material);
    renderer->SetMaterial(1, material);
    add("renderer-two-materials", 0, 0x01, *renderer);
    renderer->SetMaterialCount(3);
    // The subset list has to match the new material count before its entries are set. They are
    // stored as 2, 1, 0, so a seed with lost or reordered entries differs from the default order.
    renderer->ResizeSubsetIndices();
    for (int32_t i = 0; i < 3; ++i)
        renderer->SetSubsetIndex(i, 2 - i);
    add("renderer-subsets", 0, 0x01, *renderer);

    SpriteRenderer* sprite = NewSpriteRenderer(NewSprite(4, 6));
    sprite->SetColor(ColorRGBAf(0.5f, 0.25f, 1.0f, 0.75f));
    sprite->SetFlipX(true);
    add("sprite", 2, 0x01, *sprite);
    EXPECT_TRUE(seeds.WriteIfAsked());
}
