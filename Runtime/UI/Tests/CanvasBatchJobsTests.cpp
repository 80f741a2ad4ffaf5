// Gathering a canvas's instructions and the batch job chain: nested-canvas placeholders,
// depths, invisible canvases, blocks of instructions, the geometry written into the
// canvas's buffers, and what the geometry step refuses to trust.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/UI/CanvasBatchBuilder.h"
#include "Runtime/UI/CanvasBatchJobs.h"
#include "Runtime/UI/Tests/CanvasQuadMesh.h"
#include "Runtime/UI/Tests/UITestSupport.h"

using namespace ui_test;
using namespace UI;
using camera_test::CameraLog;

namespace
{
// Mirrors the layout of a vertex in the canvas's buffer so that raw bytes can be copied into it;
// the order of the fields matters as much as their sizes.
struct WrittenVertex
{
    Vector3f position;
    Vector3f normal;
    ColorRGBA32 color;
    Vector2f uv0;
    Vector2f uv1;
    Vector4f tangent;
};
// Catches a change of size but not two fields of equal size that trade places.
static_assert(sizeof(WrittenVertex) == kCanvasVertexStride, "the canvas vertex");

class CanvasBatchJobsTest : public CanvasFixture
{
protected:
    void RegisterMoreClasses() override
    {
        // The base classes are registered first; Mesh is added because the quads and the geometry
        // tests create meshes.
        CanvasFixture::RegisterMoreClasses();
        RegisterClassCallbacks(Mesh::kClassID, &RegisterMeshClass, &Mesh::InitializeClass, nullptr, nullptr);
    }

    void SetUp() override
    {
        if (!IsPropertyNameTableInitialized())
            InitPropertyNameTable();
        CanvasFixture::SetUp();
        // The recording device keeps buffer contents in plain memory, where Vertices and Indices
        // read them back.
        SetGfxDevice(&device);
    }

    void TearDown() override
    {
        // The device and the job system outlast the base tear-down, so canvases destroyed there
        // can still finish their jobs and give back their buffers. Some tests create no job
        // system, hence the check.
        CanvasFixture::TearDown();
        SetGfxDevice(nullptr);
        if (JobSystemExists())
            DestroyJobSystem();
    }

    // A drawing renderer: a quad mesh, the default material, under parent.
    CanvasRenderer* Quad(const char* name, Transform& parent, float x, float y, float w, float h,
                         ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255))
    {
        CanvasRenderer* renderer = MakeRenderer(name, parent);
        renderer->SetMesh(MakeQuadMesh(x, y, w, h, color));
        // The material slot has to exist before SetMaterial can fill index 0.
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(GetDefaultCanvasMaterial(), 0);
        return renderer;
    }

    // Runs the canvas update of the player loop: pending renderer changes are applied and the
    // batch jobs are started. The results may still be in the making when it returns, so readers
    // wait for the jobs first.
    static void WillRender() { GetPlayerLoopHooks().canvasWillRender(); }

    static std::vector<WrittenVertex> Vertices(Canvas& canvas, size_t count)
    {
        // The jobs set and fill the buffer, so neither its pointer nor its bytes may be read
        // before this wait.
        canvas.WaitForBatchJobs();
        auto* buffer = static_cast<RecordingGfxDevice::RecordingVertexBuffer*>(canvas.GetBatchData().vertexBuffer);
        std::vector<WrittenVertex> out(count);
        EXPECT_NE(nullptr, buffer);
        // A buffer that is too short leaves the default vertices in place, so the caller's
        // comparisons fail instead of the copy reading past the end.
        if (buffer != nullptr && buffer->bytes.size() >= count * sizeof(WrittenVertex))
            std::memcpy(out.data(), buffer->bytes.data(), count * sizeof(WrittenVertex));
        return out;
    }

    // Works like Vertices, for 16-bit indices: two bytes each.
    static std::vector<uint16_t> Indices(Canvas& canvas, size_t count)
    {
        canvas.WaitForBatchJobs();
        auto* buffer = static_cast<RecordingGfxDevice::RecordingIndexBuffer*>(canvas.GetBatchData().indexBuffer);
        std::vector<uint16_t> out(count);
        EXPECT_NE(nullptr, buffer);
        if (buffer != nullptr && buffer->bytes.size() >= count * 2)
            std::memcpy(out.data(), buffer->bytes.data(), count * 2);
        return out;
    }

    RecordingGfxDevice device;
};

TEST_F(CanvasBatchJobsTest, NestedCanvasesGetOnePlaceholderAndTheirDepthsAtItsPlace)
{
    Canvas* root = MakeCanvas("root");
    CanvasRenderer* a = Quad("a", TransformOf(*root), 0, 0, 10, 10);
    // The pop gives this renderer a second instruction, placed after those of its descendants, so
    // inner ends up between the two.
    a->SetHasPopInstruction(true);
    CanvasRenderer* inner = Quad("inner", TransformOf(*a), 0, 0, 5, 5);
    Canvas* nested = MakeCanvas("nested", &TransformOf(*root));
    CanvasRenderer* n1 = Quad("n1", TransformOf(*nested), 0, 0, 5, 5);
    CanvasRenderer* n2 = Quad("n2", TransformOf(*nested), 0, 0, 5, 5);
    CanvasRenderer* b = Quad("b", TransformOf(*root), 20, 0, 10, 10);
    // This canvas has no renderers, which is why it gets no placeholder and no place in its
    // parent.
    Canvas* empty = MakeCanvas("empty", &TransformOf(*root));
    WillRender();

    const auto& instructions = root->GetInstructions();
    ASSERT_EQ(5u, instructions.size()) << "a, inner, a's pop, one placeholder, b";
    EXPECT_EQ(0, a->GetMainInstruction().index);
    EXPECT_EQ(1, inner->GetMainInstruction().index);
    EXPECT_EQ(2, a->GetPopInstruction().index) << "the pop comes after the descendants";
    EXPECT_TRUE(instructions[3].nestedCanvas);
    EXPECT_EQ(4, b->GetMainInstruction().index);
    EXPECT_EQ(2u, nested->GetInstructions().size());
    EXPECT_TRUE(empty->GetInstructions().empty());

    // The order counts the child canvases that have a placeholder, not the instructions, so it is
    // 0 although the placeholder sits at index 3.
    EXPECT_EQ(0, nested->GetOrderInParent());
    EXPECT_EQ(-1, empty->GetOrderInParent());
    ASSERT_EQ(2u, root->GetChildCanvases().size());
    EXPECT_EQ(nested, root->GetChildCanvases()[0]) << "a canvas without a placeholder comes last";

    const std::vector<int32_t> depths = {a->GetAbsoluteDepth(), inner->GetAbsoluteDepth(), n1->GetAbsoluteDepth(),
                                         n2->GetAbsoluteDepth(), b->GetAbsoluteDepth()};
    // Depths run through the nested canvas: its placeholder at index 3 is replaced by its two
    // renderers at 3 and 4, which pushes b from index 4 to depth 5. The gap at 2 is the pop of a.
    EXPECT_EQ((std::vector<int32_t>{0, 1, 3, 4, 5}), depths);

    // The root's batches keep the nested canvas's place between its own.
    const auto& batches = root->GetBatchData().batches;
    ASSERT_FALSE(batches.empty());
    // The placeholder must come through sorting and batching exactly once, neither merged into a
    // neighbour nor dropped.
    int nestedBatches = 0;
    for (const CanvasBatch& batch : batches)
        nestedBatches += batch.nestedCanvas ? 1 : 0;
    EXPECT_EQ(1, nestedBatches);
}

TEST_F(CanvasBatchJobsTest, TheGeometryLandsInTheBuffersRelativeToEachDrawCall)
{
    Canvas* root = MakeCanvas("root");
    Quad("a", TransformOf(*root), 0, 0, 10, 20, ColorRGBA32(255, 0, 0, 255));
    CanvasRenderer* b = Quad("b", TransformOf(*root), 30, 0, 10, 10, ColorRGBA32(0, 0, 255, 255));
    // The colour is set on the renderer, not in the mesh; the two are multiplied when the vertices
    // are written.
    b->SetColor(ColorRGBAf(1, 1, 1, 0.5f));
    WillRender();

    CanvasBatchData& data = root->GetBatchData();
    root->WaitForBatchJobs();
    ASSERT_EQ(1u, data.batches.size()) << "one material, side by side";
    ASSERT_EQ(1, data.batches[0].drawCallCount);
    const DrawBuffersRange& range = data.DrawCallsOf(data.batches[0])[0].range;
    // Two quads of four vertices and six indices share one draw call because material, texture and
    // clip agree.
    EXPECT_EQ(8, range.vertexCount);
    EXPECT_EQ(12, range.indexCount);
    EXPECT_EQ(kCanvasVertexStride, data.vertexStride);

    const std::vector<WrittenVertex> vertices = Vertices(*root, 8);
    // The corners run bottom left, top left, top right, bottom right. Index 1 is the top left of a
    // at (0, 20), and index 6 is the top right of b at (30 + 10, 10).
    EXPECT_EQ(Vector3f(0, 20, 0), vertices[1].position);
    EXPECT_EQ(Vector3f(40, 10, 0), vertices[6].position);
    EXPECT_EQ(ColorRGBA32(255, 0, 0, 255).AsUInt32(), vertices[0].color.AsUInt32());
    EXPECT_EQ(ColorRGBA32(0, 0, 255, 128).AsUInt32(), vertices[4].color.AsUInt32()) << "the renderer's alpha";
    EXPECT_EQ(Vector2f(1, 1), vertices[2].uv0);
    EXPECT_EQ(Vector3f(0, 0, -1), vertices[0].normal) << "a mesh without normals";
    EXPECT_EQ(Vector4f(1, 0, 0, -1), vertices[0].tangent) << "a mesh without tangents";
    // Indices count from the base vertex of the draw call, not from their own quad, so the six of
    // b are shifted by the four vertices of a.
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4}), Indices(*root, 12));

    // The overlay pass draws the range with the canvas's buffers.
    device.ClearCalls();
    GetPlayerLoopHooks().canvasRenderOverlays(0);
    // One canvas is drawn, so the projection is set once in this pass.
    EXPECT_EQ(1u, device.CountCalls("SetProjectionMatrix"));
}

TEST_F(CanvasBatchJobsTest, AnInvisibleCanvasBuildsNothingUntilItsGroupIsRaised)
{
    Canvas* root = MakeCanvas("root");
    Quad("a", TransformOf(*root), 0, 0, 10, 10);
    // With a group alpha of 0 nothing under the root is visible, so its build ends without a
    // batch.
    CanvasGroup* group = AddGroup(*root->GetGameObjectPtr(), 0.0f);
    WillRender();
    root->WaitForBatchJobs();
    EXPECT_TRUE(root->GetBatchData().batches.empty());

    // The group's message marks the renderers; the next update rebuilds.
    group->SetAlpha(1.0f);
    WillRender();
    root->WaitForBatchJobs();
    EXPECT_EQ(1u, root->GetBatchData().batches.size());

    // Zero-width entries vanish on screen but stay in a world-space canvas.
    Canvas* world = MakeCanvas("world", nullptr, kWorldSpace);
    // The quad has width 0 and height 10. Both canvases get the same one, so the difference in the
    // results comes from the render mode alone.
    Quad("line", TransformOf(*world), 0, 0, 0, 10);
    Canvas* screen = MakeCanvas("screen");
    Quad("line", TransformOf(*screen), 0, 0, 0, 10);
    WillRender();
    world->WaitForBatchJobs();
    screen->WaitForBatchJobs();
    EXPECT_EQ(1u, world->GetBatchData().batches.size());
    EXPECT_TRUE(screen->GetBatchData().batches.empty());
}

TEST_F(CanvasBatchJobsTest, ManyInstructionsSplitIntoBlocksAndEveryWorkerCountBuildsTheSame)
{
    // 5,000 instructions in a grid; the union of every block's bounds is the whole grid.
    auto build = [&](int processors) {
        // A system with the previous worker count has to go first; with 0 processors none is
        // created, and that run is the reference for the others.
        if (JobSystemExists())
            DestroyJobSystem();
        if (processors > 0)
            CreateJobSystem("canvas", "canvas worker", processors);
        Canvas* root = MakeCanvas("root", nullptr, kWorldSpace);
        // All cells share one mesh and differ in their transforms alone.
        Mesh* mesh = MakeQuadMesh(0, 0, 1, 1);
        for (int i = 0; i < 5000; ++i)
        {
            CanvasRenderer* r = MakeRenderer("cell", TransformOf(*root));
            // A step of 2 between unit quads leaves gaps, so no cell overlaps another and a single
            // layer is enough. The last cell, i = 4999, sits at (198, 98).
            TransformOf(*r).SetLocalPosition(Vector3f(static_cast<float>(i % 100) * 2, static_cast<float>(i / 100) * 2, 0));
            r->SetMesh(mesh);
            r->SetMaterialCount(1);
            r->SetMaterial(GetDefaultCanvasMaterial(), 0);
        }
        WillRender();
        root->WaitForBatchJobs();
        return root;
    };
    struct Result
    {
        std::vector<int32_t> ranges;
        MinMaxAABB bounds;
        std::vector<uint8_t> vertices;
    };
    std::vector<Result> results;
    for (int processors : {0, 2, 8})
    {
        Canvas* root = build(processors);
        CanvasBatchData& data = root->GetBatchData();
        Result result;
        for (int32_t i = 0; i < data.usedDrawCalls; ++i)
        {
            const DrawBuffersRange& r = data.drawCalls[static_cast<size_t>(i)].range;
            result.ranges.insert(result.ranges.end(), {r.firstIndexByte, r.indexCount, r.baseVertex, r.vertexCount});
        }
        result.bounds = data.bounds;
        // The bytes are copied out because the canvas and its buffers are destroyed two lines
        // below.
        result.vertices = static_cast<RecordingGfxDevice::RecordingVertexBuffer*>(data.vertexBuffer)->bytes;
        results.push_back(result);
        // Destroyed before the next run replaces the job system, so no canvas from an earlier
        // worker count is left to be updated.
        DestroyObjectImmediate(root->GetGameObjectPtr(), false);
    }
    EXPECT_EQ(Vector3f(0, 0, 0), results[0].bounds.m_Min);
    // The last cell starts at (198, 98) and is one unit wide and high.
    EXPECT_EQ(Vector3f(199, 99, 0), results[0].bounds.m_Max);
    // One call takes the whole grid: 5000 * 6 = 30000 indices and 5000 * 4 = 20000 vertices, below
    // the limit of 65535 a call.
    EXPECT_EQ(std::vector<int32_t>({0, 30000, 0, 20000}), results[0].ranges);
    for (size_t i = 1; i < results.size(); ++i)
    {
        EXPECT_EQ(results[0].ranges, results[i].ranges) << i;
        EXPECT_EQ(results[0].bounds.m_Max, results[i].bounds.m_Max) << i;
        // The buffers must match byte for byte, so the drawing order may not depend on which
        // worker finishes first.
        EXPECT_TRUE(results[0].vertices == results[i].vertices) << i;
    }
}

// Fills a build state with one sub-batch per (first vertex, count, first index byte,
// index count) and runs the geometry step into buffers of the given room.
struct GeometryRun
{
    // Both arrays are as long as the given room, not as what was written; the rest keeps its
    // filler.
    std::vector<WrittenVertex> vertices;
    std::vector<uint16_t> indices;
};

GeometryRun RunGeometry(SharedMeshData* mesh, const std::vector<std::vector<int32_t>>& subs, int32_t vertexRoom,
                        int32_t indexRoom)
{
    CanvasBuildState* state = CreateCanvasBuildState(static_cast<int32_t>(subs.size()));
    int32_t base = 0;
    for (size_t i = 0; i < subs.size(); ++i)
    {
        UI::CanvasSubBatch& sub = state->subBatches[i];
        // Each sub-batch owns one reference, which the geometry step gives back; the callers
        // compare the count before and after.
        mesh->AddRef();
        sub.meshData = mesh;
        sub.firstVertex = subs[i][0];
        sub.vertexCount = subs[i][1];
        sub.firstIndexByte = subs[i][2];
        sub.indexCount = subs[i][3];
        // A common base of 0 puts the sub-batches into one draw call, so their indices count on
        // from the start of the vertex array.
        sub.baseVertex = 0;
        sub.drawable = true;
        base += sub.vertexCount;
    }
    GeometryRun run;
    run.vertices.assign(static_cast<size_t>(vertexRoom), WrittenVertex{});
    // The filler tells an index that was not written from the zeros a refused sub-batch leaves.
    run.indices.assign(static_cast<size_t>(indexRoom), 0xFFFF);
    // The room is passed in bytes: vertices times the stride, and two bytes for each index.
    WriteCanvasGeometry(state, run.vertices.data(), vertexRoom * kCanvasVertexStride, run.indices.data(),
                        indexRoom * 2, false);
    return run;
}

TEST_F(CanvasBatchJobsTest, TheGeometryStepChecksRangesAndIndicesAgainstTheMesh)
{
    // Eight vertices: two quads; the second submesh's indices name vertices 4 to 7.
    auto* mesh = static_cast<Mesh*>(CreateObjectOfClass(Mesh::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    mesh->AwakeAfterLoad(kAwakeFromLoadCreatedFromCode);
    Vector3f positions[8];
    for (int i = 0; i < 8; ++i)
        positions[i] = Vector3f(static_cast<float>(i), 1, 0);
    mesh->SetVertices(positions, 8);
    mesh->SetSubMeshCount(2, false);
    const uint32_t first[6] = {0, 1, 2, 2, 3, 0};
    // These follow the first six indices in the mesh's index data, so the second submesh starts at
    // byte 6 * 2 = 12.
    const uint32_t second[6] = {4, 5, 6, 6, 7, 4};
    mesh->SetTriangles(first, 6, 0, kPrimitiveTriangles);
    mesh->SetTriangles(second, 6, 1, kPrimitiveTriangles);
    // Takes a reference for the test itself, which keeps the data alive through the runs and is
    // released at the end.
    SharedMeshData* data = mesh->AcquireSharedMeshData();
    const int32_t before = data->GetRefCount();

    struct Case
    {
        const char* what;
        std::vector<std::vector<int32_t>> subs;
        std::vector<uint16_t> indices;
        int warnings;
    };
    // A refused sub-batch gets zero indices, which draw nothing, and keeps its room: in the third
    // case 0 - 4 falls below the range, yet the next quad still starts at vertex 4. The ranges
    // that fail are 6 + 4 = 10 of 8 vertices, 20 + 12 = 32 of 24 index bytes, and an odd byte
    // offset that cannot hold a 16-bit index. Running out of room differs: the third quad is left
    // out without a warning.
    const Case cases[] = {
        {"both quads", {{0, 4, 0, 6}, {4, 4, 12, 6}}, {0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4}, 0},
        {"second quad alone starts at 0", {{4, 4, 12, 6}}, {0, 1, 2, 2, 3, 0}, 0},
        {"indices below the first vertex", {{4, 4, 0, 6}, {0, 4, 0, 6}}, {0, 0, 0, 0, 0, 0, 4, 5, 6, 6, 7, 4}, 1},
        {"indices past the vertex range", {{0, 3, 0, 6}}, {0, 0, 0, 0, 0, 0}, 1},
        {"vertex range past the mesh", {{6, 4, 0, 6}}, {0, 0, 0, 0, 0, 0}, 1},
        {"index range past the mesh", {{0, 4, 20, 6}}, {0, 0, 0, 0, 0, 0}, 1},
        {"odd index offset", {{0, 4, 1, 6}}, {0, 0, 0, 0, 0, 0}, 1},
        {"more than the mapped room", {{0, 4, 0, 6}, {4, 4, 12, 6}, {0, 4, 0, 6}}, {0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4}, 0},
    };
    for (const Case& c : cases)
    {
        CameraLog().clear();
        // Room for exactly two quads: 8 vertices and 12 indices.
        const GeometryRun run = RunGeometry(data, c.subs, 8, 12);
        // Compares just the start of the array, as several cases write six of the twelve indices.
        std::vector<uint16_t> written(run.indices.begin(), run.indices.begin() + static_cast<long>(c.indices.size()));
        EXPECT_EQ(c.indices, written) << c.what;
        EXPECT_EQ(static_cast<size_t>(c.warnings), CameraLog().size()) << c.what;
        EXPECT_EQ(before, data->GetRefCount()) << c.what << ": every reference is given back";
    }
    const GeometryRun run = RunGeometry(data, {{4, 4, 12, 6}}, 8, 12);
    // The copy starts at the sub-batch's first vertex, 4, so output vertex 1 is mesh vertex 5,
    // whose x is 5.
    EXPECT_EQ(Vector3f(5, 1, 0), run.vertices[1].position);
    data->Release(kMemVertexData);
}

TEST_F(CanvasBatchJobsTest, UnmappedBuffersWriteNothingAndStillReleaseEverything)
{
    Mesh* mesh = MakeQuadMesh(0, 0, 1, 1);
    SharedMeshData* data = mesh->AcquireSharedMeshData();
    const int32_t before = data->GetRefCount();
    CanvasBuildState* state = CreateCanvasBuildState(1);
    // This reference belongs to the sub-batch; the one from AcquireSharedMeshData stays with the
    // test and is already part of the count in before.
    data->AddRef();
    state->subBatches[0].meshData = data;
    state->subBatches[0].vertexCount = 4;
    state->subBatches[0].indexCount = 6;
    state->subBatches[0].drawable = true;
    // Null pointers with no room stand for buffers that could not be mapped. Nothing can be
    // written, but the reference of the sub-batch still has to be given back.
    WriteCanvasGeometry(state, nullptr, 0, nullptr, 0, false);
    EXPECT_EQ(before, data->GetRefCount());
    data->Release(kMemVertexData);
}

// Canvases rebuilt frame after frame on many workers while the main thread waits only
// where it reads: meant for ThreadSanitizer.
class ConcurrencyCanvasBatchJobs : public CanvasBatchJobsTest
{
};

TEST_F(ConcurrencyCanvasBatchJobs, CanvasesRebuildOnManyWorkers)
{
    CreateJobSystem("canvas", "canvas worker", 6);
    std::vector<Canvas*> canvases;
    std::vector<CanvasRenderer*> renderers;
    for (int c = 0; c < 4; ++c)
    {
        Canvas* canvas = MakeCanvas("canvas");
        canvases.push_back(canvas);
        // Thirty quads to a row, 4 wide at a step of 3, so neighbours overlap and the sort has
        // layering to work out.
        for (int i = 0; i < 300; ++i)
            renderers.push_back(Quad("quad", TransformOf(*canvas), static_cast<float>(i % 30) * 3,
                                     static_cast<float>(i / 30) * 3, 4, 4));
    }
    for (int frame = 0; frame < 8; ++frame)
    {
        // Every seventh renderer changes, starting one further on in each frame: 0, 7, 14 and so
        // on, then 1, 8, 15. Canvases are thus rebuilt while parts of them stay the same.
        for (size_t i = static_cast<size_t>(frame); i < renderers.size(); i += 7)
            renderers[i]->SetColor(ColorRGBAf(1, 1, 1, frame % 2 == 0 ? 0.5f : 1.0f));
        WillRender();
        // Drawing waits for the builds it reads, and the next frame then changes renderers whose
        // canvases have just been built.
        GetPlayerLoopHooks().canvasRenderOverlays(0);
    }
    for (Canvas* canvas : canvases)
    {
        canvas->WaitForBatchJobs();
        EXPECT_FALSE(canvas->GetBatchData().batches.empty());
    }
}

// The main thread changes what the builds read while they run: renderers destroyed, meshes
// swapped and the old ones destroyed, a group's alpha, a nested canvas moved between roots.
// Each change must wait for the builds it touches; the last frame holds exactly the
// renderers still alive.
TEST_F(ConcurrencyCanvasBatchJobs, MainThreadChangesWhileBuildsRun)
{
    CreateJobSystem("canvas", "canvas worker", 6);
    std::vector<Canvas*> roots;
    std::vector<CanvasRenderer*> renderers;
    for (int c = 0; c < 3; ++c)
    {
        roots.push_back(MakeCanvas("root"));
        for (int i = 0; i < 200; ++i)
            renderers.push_back(Quad("quad", TransformOf(*roots.back()), static_cast<float>(i % 20) * 3,
                                     static_cast<float>(i / 20) * 3, 4, 4));
    }
    Canvas* nested = MakeCanvas("nested", &TransformOf(*roots[0]));
    for (int i = 0; i < 50; ++i)
        renderers.push_back(Quad("nested quad", TransformOf(*nested), static_cast<float>(i), 0, 2, 2));
    // The group sits on an object inside the second root, so its alpha affects the fifty quads
    // below it and not the rest of that canvas.
    GameObject* faded = CreateGameObject("faded", "RectTransform", nullptr);
    TransformOf(*faded).SetParent(&TransformOf(*roots[1]), false);
    CanvasGroup* group = AddGroup(*faded, 0.5f);
    for (int i = 0; i < 50; ++i)
        renderers.push_back(Quad("faded quad", TransformOf(*faded), static_cast<float>(i), 0, 2, 2));

    // The meshes swapped in, by renderer: each is destroyed when the next one replaces it.
    std::map<CanvasRenderer*, Mesh*> swapped;
    for (int frame = 0; frame < 10; ++frame)
    {
        // Starts builds that read the renderers, meshes and groups changed below, and deliberately
        // does not wait for them.
        WillRender();
        // The builds just scheduled are running now.
        for (int k = 0; k < 5; ++k)
        {
            // The picks follow from the frame and step numbers, so every run makes the same
            // changes; the modulus follows the shrinking list.
            const size_t victim = static_cast<size_t>(frame * 37 + k * 11) % renderers.size();
            // The map entry goes before the renderer does, so no key is left pointing to a
            // destroyed one.
            swapped.erase(renderers[victim]);
            DestroyObjectImmediate(renderers[victim]->GetGameObjectPtr(), false);
            // Keeps the list to live renderers, which the picks below and the final count rely on.
            renderers.erase(renderers.begin() + static_cast<std::ptrdiff_t>(victim));
        }
        for (int k = 0; k < 5; ++k)
        {
            CanvasRenderer* renderer = renderers[static_cast<size_t>(frame * 13 + k * 7) % renderers.size()];
            // The first visit creates a null entry, so there is no old mesh to destroy. As this is
            // a reference, the assignment below updates the map as well.
            Mesh*& current = swapped[renderer];
            Mesh* old = current;
            current = MakeQuadMesh(0, 0, 3, 3);
            // The new mesh is set before the old one is destroyed, so the renderer does not refer
            // to a dead mesh, while a running build may still be reading the old vertex data.
            renderer->SetMesh(current);
            if (old != nullptr)
                DestroyObjectImmediate(old, false);
        }
        // Even frames hide the faded quads and odd frames bring them back, so the second root
        // gains and loses fifty entries in turn.
        group->SetAlpha(frame % 2 == 0 ? 0.0f : 0.75f);
        // The nested canvas goes round the roots 0, 1, 2 and ends under root 0 after frame 9. A
        // move touches the placeholder in the old root and in the new one.
        TransformOf(*nested).SetParent(&TransformOf(*roots[static_cast<size_t>(frame % 3)]), false);
        GetPlayerLoopHooks().canvasRenderOverlays(0);
    }
    // The faded quads must be visible in the last build, or the count below would miss them.
    group->SetAlpha(1.0f);
    WillRender();
    GetPlayerLoopHooks().canvasRenderOverlays(0);
    int64_t vertices = 0;
    std::vector<Canvas*> all = roots;
    // A root holds just a placeholder for the nested canvas, so the nested quads are counted here
    // and not twice.
    all.push_back(nested);
    for (Canvas* canvas : all)
    {
        canvas->WaitForBatchJobs();
        const CanvasBatchData& data = canvas->GetBatchData();
        for (int32_t i = 0; i < data.usedDrawCalls; ++i)
            vertices += data.drawCalls[static_cast<size_t>(i)].range.vertexCount;
    }
    // 600 + 50 + 50 renderers less five in each of ten frames leave 650, and the quads swapped in
    // have four vertices like the old ones: 2600 in all. A lost, doubled or outdated entry would
    // change the sum.
    EXPECT_EQ(static_cast<int64_t>(renderers.size()) * 4, vertices);
}
} // namespace
