#pragma once

// A stroke drawn as a flat ribbon in the xy plane: four vertices across every point,
// three quads between neighbours, a pointed cap at each end, coloured by burn level.

#include "Managed/TalvoEngine/Mesh.h"
#include "Managed/TalvoEngine/Renderer.h"

namespace Game
{
class StrokeMeshBuilder final : public TalvoEngine::MonoBehaviour
{
    AOT_CLASS(StrokeMeshBuilder, TalvoEngine::MonoBehaviour)
    // The lists and the mesh live as long as the builder: a growing stroke reuses them.
    StrokeMeshBuilder();

    // A game object with a builder, a mesh renderer with the manager's stroke material
    // and a mesh filter, at depth + 200.
    static StrokeMeshBuilder* CreatePiece(float depth);
    // points, levels and sizes have the same length N >= 2.
    void Build(System::Collections::Generic::List<TalvoEngine::Vector3>* points, System::Collections::Generic::List<int32_t>* levels,
               System::Collections::Generic::List<float>* sizes, float extraWidth, float alpha);
    int32_t get_PointCount() { return pointCount; }

    static constexpr char kPieceName[] = "StrokePiece";

    TalvoEngine::MeshRenderer* meshRenderer;
    TalvoEngine::MeshFilter* meshFilter;
    int32_t pointIndex;
    int32_t vertexCursor;
    TalvoEngine::Vector3 current;
    TalvoEngine::Vector3 next;
    TalvoEngine::Vector3 side;
    TalvoEngine::Vector3 previousDelta;
    System::Collections::Generic::List<TalvoEngine::Vector3>* vertices;
    System::Collections::Generic::List<int32_t>* triangles;
    System::Collections::Generic::List<TalvoEngine::Vector2>* uvs;
    System::Collections::Generic::List<TalvoEngine::Color>* colors;
    TalvoEngine::Mesh* mesh;
    int32_t pointCount;

private:
    void ResizeBuffers(int32_t vertexCount, int32_t indexCount);
    void AddEndCap(System::Collections::Generic::List<TalvoEngine::Vector3>* points, System::Collections::Generic::List<int32_t>* levels,
                   float width, float alpha);
    void AddStartCap(System::Collections::Generic::List<TalvoEngine::Vector3>* points, System::Collections::Generic::List<int32_t>* levels,
                     float width, float alpha);
    void Upload();
    static TalvoEngine::Color LevelColor(int32_t level, float alpha);
};
} // namespace Game
