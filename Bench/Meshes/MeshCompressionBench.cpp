// Mesh compression against meshoptimizer's vertex and index codecs on the same
// 10,000-vertex grid: time of compressing and decompressing, and stored size (the
// "bytes" counter). Read ratios (ours / peer).
#include <benchmark/benchmark.h>

#include "Bench/BenchMain.h"

#include <meshoptimizer.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Meshes/CompressedMesh.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/ClassRegistry.h"

namespace
{
// One shared grid feeds every benchmark here. GetGrid builds it on first use, once as interleaved
// vertices for meshoptimizer and once as an engine mesh filled from the same values. Each
// benchmark fetches it and prepares its buffers before the timed loop, so that setup stays out of
// the measured time. The decoding benchmarks first encode their own input, and the encoding ones
// report the size of their last pass. Nothing may change the grid once it is built, because later
// benchmarks read the same object.
constexpr int kGrid = 100; // 100 x 100 vertices

// Packed without gaps at 12 + 12 + 8 + 4 = 36 bytes. meshoptimizer's vertex codec needs a vertex
// size that is a multiple of 4 and at most 256, and it encodes raw bytes, so padding added here
// would be stored as well.
struct GridVertex
{
    Vector3f position;
    Vector3f normal;
    Vector2f uv;
    ColorRGBA32 color;
};

struct Grid
{
    std::vector<GridVertex> vertices;
    std::vector<uint32_t> indices;
    Mesh* mesh = nullptr;

    Grid()
    {
        // The mesh class must be registered and its init callbacks run before CreateObjectOfClass
        // is asked for a mesh further down, so these four calls come first and in this order.
        InitializeObjectModel();
        RegisterClassCallbacks(Mesh::kClassID, &RegisterMeshClass, &Mesh::InitializeClass, nullptr, nullptr);
        InitializeEngineClasses();
        RunClassInitCallbacks();

        for (int y = 0; y < kGrid; ++y)
        {
            for (int x = 0; x < kGrid; ++x)
            {
                GridVertex v;
                // Dividing by kGrid - 1 puts the last column and row exactly on 1. For x = 99, fx
                // is 1 and red is 255; for x = 50, fx is about 0.505 and red is 128, because the
                // cast drops the fraction.
                const float fx = float(x) / (kGrid - 1);
                const float fy = float(y) / (kGrid - 1);
                v.position = Vector3f(fx * 10.0f, std::sin(fx * 6.0f) * std::cos(fy * 4.0f), fy * 10.0f);
                v.normal = NormalizeSafe(Vector3f(-std::cos(fx * 6.0f), 1.0f, std::sin(fy * 4.0f)));
                v.uv = Vector2f(fx, fy);
                v.color = ColorRGBA32(uint8_t(fx * 255), uint8_t(fy * 255), 128, 255);
                vertices.push_back(v);
            }
        }
        for (int y = 0; y + 1 < kGrid; ++y)
        {
            for (int x = 0; x + 1 < kGrid; ++x)
            {
                const uint32_t i = uint32_t(y * kGrid + x);
                // Two triangles per cell share the edge from i + 1 to i + kGrid: cell 0 gives 0,
                // 1, 100 and 1, 101, 100. The 99 x 99 cells give 58,806 indices.
                indices.insert(indices.end(), {i, i + 1, i + kGrid, i + 1, i + kGrid + 1, i + kGrid});
            }
        }

        mesh = static_cast<Mesh*>(CreateObjectOfClass(Mesh::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        // The mesh setters take one array per channel, so the interleaved vertices are split
        // first. The four arrays are filled in one loop and therefore share one count.
        std::vector<Vector3f> positions, normals;
        std::vector<Vector2f> uvs;
        std::vector<ColorRGBA32> colors;
        for (const GridVertex& v : vertices)
        {
            positions.push_back(v.position);
            normals.push_back(v.normal);
            uvs.push_back(v.uv);
            colors.push_back(v.color);
        }
        const uint32_t count = uint32_t(vertices.size());
        mesh->SetVertices(positions.data(), count);
        mesh->SetNormals(normals.data(), count);
        mesh->SetUVs(0, uvs.data(), count);
        mesh->SetColors32(colors.data(), count);
        mesh->SetTriangles(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles);
    }
};

Grid& GetGrid()
{
    // Being a function static, the grid is built when the first benchmark asks for it and not at
    // program start.
    static Grid grid;
    return grid;
}

size_t PackedSize(const CompressedMesh& c)
{
    // Sums the packed payloads only; the other fields of the compressed mesh are not counted.
    return c.m_Vertices.m_Data.size() + c.m_UV.m_Data.size() + c.m_Normals.m_Data.size() +
           c.m_NormalSigns.m_Data.size() + c.m_FloatColors.m_Data.size() + c.m_Triangles.m_Data.size();
}

void BM_CompressedMesh_Compress(benchmark::State& state)
{
    Grid& grid = GetGrid();
    CompressedMesh compressed;
    for (auto _ : state)
    {
        // The same object is refilled on each pass, so the size read after the loop is that of one
        // compressed mesh and not a running total.
        compressed.Compress(*grid.mesh, GetMeshCompressionSettings(2));
        benchmark::ClobberMemory();
    }
    state.counters["bytes"] = double(PackedSize(compressed));
}
BENCHMARK(BM_CompressedMesh_Compress);

void BM_CompressedMesh_Decompress(benchmark::State& state)
{
    Grid& grid = GetGrid();
    CompressedMesh compressed;
    compressed.Compress(*grid.mesh, GetMeshCompressionSettings(2));
    // Created once outside the loop, so the passes overwrite one mesh and the time holds no object
    // creation or destruction.
    Mesh* target = static_cast<Mesh*>(CreateObjectOfClass(Mesh::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    for (auto _ : state)
    {
        compressed.Decompress(*target);
        benchmark::ClobberMemory();
    }
    DestroyObject(target);
}
BENCHMARK(BM_CompressedMesh_Decompress);

void BM_Meshopt_EncodeVertexAndIndexBuffers(benchmark::State& state)
{
    Grid& grid = GetGrid();
    // The bound is the worst-case encoded size. With buffers this large the encoders cannot run
    // out of room, which they would report by returning 0.
    std::vector<unsigned char> vertexOut(meshopt_encodeVertexBufferBound(grid.vertices.size(), sizeof(GridVertex)));
    std::vector<unsigned char> indexOut(meshopt_encodeIndexBufferBound(grid.indices.size(), grid.vertices.size()));
    size_t bytes = 0;
    for (auto _ : state)
    {
        // The assignment starts the sum afresh on each pass and the index codec adds to it, so the
        // counter holds the size of one pass.
        bytes = meshopt_encodeVertexBuffer(vertexOut.data(), vertexOut.size(), grid.vertices.data(),
                                           grid.vertices.size(), sizeof(GridVertex));
        bytes += meshopt_encodeIndexBuffer(indexOut.data(), indexOut.size(), grid.indices.data(), grid.indices.size());
        benchmark::ClobberMemory();
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_Meshopt_EncodeVertexAndIndexBuffers);

void BM_Meshopt_DecodeVertexAndIndexBuffers(benchmark::State& state)
{
    Grid& grid = GetGrid();
    std::vector<unsigned char> vertexOut(meshopt_encodeVertexBufferBound(grid.vertices.size(), sizeof(GridVertex)));
    std::vector<unsigned char> indexOut(meshopt_encodeIndexBufferBound(grid.indices.size(), grid.vertices.size()));
    // The encode call is an argument, so it has finished before resize cuts the buffer to the
    // bytes written. The decoder needs the exact encoded size, as it takes leftover bytes for a
    // malformed stream.
    vertexOut.resize(meshopt_encodeVertexBuffer(vertexOut.data(), vertexOut.size(), grid.vertices.data(),
                                                grid.vertices.size(), sizeof(GridVertex)));
    indexOut.resize(
        meshopt_encodeIndexBuffer(indexOut.data(), indexOut.size(), grid.indices.data(), grid.indices.size()));
    std::vector<GridVertex> vertices(grid.vertices.size());
    std::vector<uint32_t> indices(grid.indices.size());
    for (auto _ : state)
    {
        meshopt_decodeVertexBuffer(vertices.data(), vertices.size(), sizeof(GridVertex), vertexOut.data(),
                                   vertexOut.size());
        // The 4 is the size of an output index in bytes and has to match the uint32_t elements of
        // the vector.
        meshopt_decodeIndexBuffer(indices.data(), indices.size(), 4, indexOut.data(), indexOut.size());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Meshopt_DecodeVertexAndIndexBuffers);

// The bit vectors alone on the positions, against meshoptimizer's vertex codec on them.
void BM_PackedBitVector_PackPositions(benchmark::State& state)
{
    Grid& grid = GetGrid();
    PackedFloatVector packed;
    for (auto _ : state)
    {
        // The stride of a whole GridVertex lets the packer pick the three position floats out of
        // the interleaved data without a copy.
        packed.PackFloats(&grid.vertices[0].position.x, 3, sizeof(GridVertex), int(grid.vertices.size()), 16, false);
        benchmark::ClobberMemory();
    }
    state.counters["bytes"] = double(packed.m_Data.size());
}
BENCHMARK(BM_PackedBitVector_PackPositions);

void BM_PackedBitVector_UnpackPositions(benchmark::State& state)
{
    Grid& grid = GetGrid();
    PackedFloatVector packed;
    packed.PackFloats(&grid.vertices[0].position.x, 3, sizeof(GridVertex), int(grid.vertices.size()), 16, false);
    std::vector<Vector3f> out(grid.vertices.size());
    for (auto _ : state)
    {
        // Written back at a 12-byte stride, so the output is a plain position array and not the
        // 36-byte layout it was packed from.
        packed.UnpackFloats(&out[0].x, 3, sizeof(Vector3f));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PackedBitVector_UnpackPositions);

void BM_Meshopt_EncodePositions(benchmark::State& state)
{
    Grid& grid = GetGrid();
    // The codec encodes whole vertices, so the positions are copied into an array of their own;
    // otherwise normals, uvs and colours would count in the size.
    std::vector<Vector3f> positions;
    for (const GridVertex& v : grid.vertices)
        positions.push_back(v.position);
    std::vector<unsigned char> out(meshopt_encodeVertexBufferBound(positions.size(), sizeof(Vector3f)));
    size_t bytes = 0;
    for (auto _ : state)
    {
        bytes =
            meshopt_encodeVertexBuffer(out.data(), out.size(), positions.data(), positions.size(), sizeof(Vector3f));
        benchmark::ClobberMemory();
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_Meshopt_EncodePositions);

void BM_Meshopt_DecodePositions(benchmark::State& state)
{
    Grid& grid = GetGrid();
    std::vector<Vector3f> positions;
    for (const GridVertex& v : grid.vertices)
        positions.push_back(v.position);
    std::vector<unsigned char> encoded(meshopt_encodeVertexBufferBound(positions.size(), sizeof(Vector3f)));
    // Trimmed to the encoded length for the decoder, as in the benchmark of the full vertex.
    encoded.resize(meshopt_encodeVertexBuffer(encoded.data(), encoded.size(), positions.data(), positions.size(),
                                              sizeof(Vector3f)));
    std::vector<Vector3f> out(positions.size());
    for (auto _ : state)
    {
        meshopt_decodeVertexBuffer(out.data(), out.size(), sizeof(Vector3f), encoded.data(), encoded.size());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Meshopt_DecodePositions);
} // namespace
