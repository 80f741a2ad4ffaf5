#pragma once

// Light-probe cells built in code from probe positions and a tetrahedralization of them:
// the inner cells with their barycentric matrices and neighbours, and one outer cell per
// hull face, whose hull rays and polynomial matrices extrapolate the hull outwards. Used by
// the light-probe tests, their fuzz seeds, the player's lighting frames and the benchmark.

#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "Runtime/Core/Math/SphericalHarmonics.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Lighting/LightProbeData.h"

namespace light_probe_cells
{
// The matrix whose 3 x 3 part turns (p - d) into the first three barycentric weights of p
// in the tetrahedron (a, b, c, d), stored column by column; the offset column is zero.
inline void InnerCellMatrix(const Vector3f& a, const Vector3f& b, const Vector3f& c, const Vector3f& d, float m[12])
{
    // Columns of T are a - d, b - d, c - d; m holds T's inverse.
    const double t[3][3] = {{a.x - d.x, b.x - d.x, c.x - d.x},
                            {a.y - d.y, b.y - d.y, c.y - d.y},
                            {a.z - d.z, b.z - d.z, c.z - d.z}};
    const double det = t[0][0] * (t[1][1] * t[2][2] - t[1][2] * t[2][1]) -
                       t[0][1] * (t[1][0] * t[2][2] - t[1][2] * t[2][0]) +
                       t[0][2] * (t[1][0] * t[2][1] - t[1][1] * t[2][0]);
    double inverse[3][3];
    inverse[0][0] = (t[1][1] * t[2][2] - t[1][2] * t[2][1]) / det;
    inverse[0][1] = (t[0][2] * t[2][1] - t[0][1] * t[2][2]) / det;
    inverse[0][2] = (t[0][1] * t[1][2] - t[0][2] * t[1][1]) / det;
    inverse[1][0] = (t[1][2] * t[2][0] - t[1][0] * t[2][2]) / det;
    inverse[1][1] = (t[0][0] * t[2][2] - t[0][2] * t[2][0]) / det;
    inverse[1][2] = (t[0][2] * t[1][0] - t[0][0] * t[1][2]) / det;
    inverse[2][0] = (t[1][0] * t[2][1] - t[1][1] * t[2][0]) / det;
    inverse[2][1] = (t[0][1] * t[2][0] - t[0][0] * t[2][1]) / det;
    inverse[2][2] = (t[0][0] * t[1][1] - t[0][1] * t[1][0]) / det;
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            m[column * 3 + row] = static_cast<float>(inverse[row][column]);
    m[9] = m[10] = m[11] = 0.0f;
}

// The polynomial of an outer cell: the triangle h_i + t r_i passes through p where
// det(P1 - P0, P2 - P0, p - P0) = 0, a polynomial in t whose coefficients are linear in p.
// Rows of m (stored column by column, offset last) give (a, b, c): of t^3 + a t^2 + b t + c
// when the cubic term is there (answers true), else of a t^2 + b t + c.
inline bool OuterCellMatrix(const Vector3f& h0, const Vector3f& h1, const Vector3f& h2, const Vector3f& r0,
                            const Vector3f& r1, const Vector3f& r2, float m[12])
{
    const Vector3f A = Cross(h1 - h0, h2 - h0);
    const Vector3f B = Cross(h1 - h0, r2 - r0) + Cross(r1 - r0, h2 - h0);
    const Vector3f C = Cross(r1 - r0, r2 - r0);
    const float cubic = -Dot(C, r0);
    const bool isCubic = std::fabs(cubic) > 1e-6f;
    const float scale = isCubic ? 1.0f / cubic : 1.0f;
    // a = C.(p - h0) - B.r0, b = B.(p - h0) - A.r0, c = A.(p - h0), each times scale.
    const Vector3f rows[3] = {C * scale, B * scale, A * scale};
    const float offsets[3] = {(-Dot(C, h0) - Dot(B, r0)) * scale, (-Dot(B, h0) - Dot(A, r0)) * scale,
                              -Dot(A, h0) * scale};
    for (int row = 0; row < 3; ++row)
    {
        m[0 * 3 + row] = rows[row].x;
        m[1 * 3 + row] = rows[row].y;
        m[2 * 3 + row] = rows[row].z;
        m[9 + row] = offsets[row];
    }
    return isCubic;
}

// Fills data's positions, cells, hull rays and coefficients from positions, the inner
// tetrahedra (probe indices) and one SH per probe.
inline void Build(LightProbeData& data, const std::vector<Vector3f>& positions,
                  const std::vector<std::array<int32_t, 4>>& tetrahedra,
                  const std::vector<SphericalHarmonicsL2>& coefficients)
{
    using Face = std::array<int32_t, 3>;
    auto sortedFace = [](int32_t a, int32_t b, int32_t c)
    {
        Face f{a, b, c};
        if (f[0] > f[1])
            std::swap(f[0], f[1]);
        if (f[1] > f[2])
            std::swap(f[1], f[2]);
        if (f[0] > f[1])
            std::swap(f[0], f[1]);
        return f;
    };
    const int32_t innerCount = static_cast<int32_t>(tetrahedra.size());
    std::vector<LightProbeTetrahedron> cells(tetrahedra.size());
    std::map<Face, std::vector<std::pair<int32_t, int>>> faces; // face -> (cell, opposite corner)
    for (int32_t c = 0; c < innerCount; ++c)
    {
        LightProbeTetrahedron& cell = cells[static_cast<size_t>(c)];
        for (int i = 0; i < 4; ++i)
            cell.probes[i] = tetrahedra[static_cast<size_t>(c)][static_cast<size_t>(i)];
        InnerCellMatrix(positions[static_cast<size_t>(cell.probes[0])], positions[static_cast<size_t>(cell.probes[1])],
                        positions[static_cast<size_t>(cell.probes[2])], positions[static_cast<size_t>(cell.probes[3])],
                        cell.matrix);
        for (int i = 0; i < 4; ++i)
        {
            const int32_t a = cell.probes[(i + 1) % 4], b = cell.probes[(i + 2) % 4], d = cell.probes[(i + 3) % 4];
            faces[sortedFace(a, b, d)].emplace_back(c, i);
        }
    }

    // Hull faces: the faces of one cell only. Each becomes an outer cell whose triangle's
    // normal (h2 - h0) x (h1 - h0) points away from the inner cell.
    std::vector<Vector3f> rays(positions.size(), Vector3f(0.0f, 0.0f, 0.0f));
    struct Outer
    {
        int32_t inner;
        int32_t probes[3];
    };
    std::vector<Outer> outers;
    for (auto& [face, users] : faces)
    {
        if (users.size() == 2)
        {
            cells[static_cast<size_t>(users[0].first)].neighbours[users[0].second] = users[1].first;
            cells[static_cast<size_t>(users[1].first)].neighbours[users[1].second] = users[0].first;
            continue;
        }
        const int32_t inner = users[0].first;
        const int corner = users[0].second;
        const int32_t apex = cells[static_cast<size_t>(inner)].probes[corner];
        Outer outer{inner, {face[0], face[1], face[2]}};
        const Vector3f& h0 = positions[static_cast<size_t>(face[0])];
        const Vector3f normal = Cross(positions[static_cast<size_t>(face[2])] - h0,
                                      positions[static_cast<size_t>(face[1])] - h0);
        if (Dot(positions[static_cast<size_t>(apex)] - h0, normal) > 0.0f)
            std::swap(outer.probes[1], outer.probes[2]);
        const Vector3f outward = Cross(positions[static_cast<size_t>(outer.probes[2])] - h0,
                                       positions[static_cast<size_t>(outer.probes[1])] - h0);
        const float length = Magnitude(outward);
        for (int32_t probe : outer.probes)
            rays[static_cast<size_t>(probe)] = rays[static_cast<size_t>(probe)] + outward / length;
        cells[static_cast<size_t>(inner)].neighbours[corner] = innerCount + static_cast<int32_t>(outers.size());
        outers.push_back(outer);
    }
    for (Vector3f& ray : rays)
    {
        const float length = Magnitude(ray);
        if (length > 0.0f)
            ray = ray / length;
    }

    // Outer cells: neighbour 3 is the inner cell across the hull face, neighbour i the outer
    // cell across the hull edge opposite probe i.
    std::map<std::pair<int32_t, int32_t>, std::vector<std::pair<int32_t, int>>> edges;
    for (size_t o = 0; o < outers.size(); ++o)
    {
        const Outer& outer = outers[o];
        LightProbeTetrahedron cell;
        for (int i = 0; i < 3; ++i)
            cell.probes[i] = outer.probes[i];
        const Vector3f& h0 = positions[static_cast<size_t>(outer.probes[0])];
        const Vector3f& h1 = positions[static_cast<size_t>(outer.probes[1])];
        const Vector3f& h2 = positions[static_cast<size_t>(outer.probes[2])];
        const bool cubic = OuterCellMatrix(h0, h1, h2, rays[static_cast<size_t>(outer.probes[0])],
                                           rays[static_cast<size_t>(outer.probes[1])],
                                           rays[static_cast<size_t>(outer.probes[2])], cell.matrix);
        cell.probes[3] = cubic ? -1 : -2;
        cell.neighbours[3] = outer.inner;
        const int32_t index = innerCount + static_cast<int32_t>(o);
        for (int i = 0; i < 3; ++i)
        {
            int32_t a = outer.probes[(i + 1) % 3], b = outer.probes[(i + 2) % 3];
            if (a > b)
                std::swap(a, b);
            edges[{a, b}].emplace_back(index, i);
        }
        cells.push_back(cell);
    }
    for (auto& [edge, users] : edges)
    {
        if (users.size() != 2)
            continue;
        cells[static_cast<size_t>(users[0].first)].neighbours[users[0].second] = users[1].first;
        cells[static_cast<size_t>(users[1].first)].neighbours[users[1].second] = users[0].first;
    }

    data.GetPositions().assign(positions.begin(), positions.end());
    data.GetTetrahedra().assign(cells.begin(), cells.end());
    data.GetHullRays().assign(rays.begin(), rays.end());
    data.GetBakedCoefficients().assign(coefficients.begin(), coefficients.end());
}

// A lattice of nx x ny x nz probes spaced by `spacing`, each moved by at most `jitter` along
// every axis (a seeded linear congruential sequence), cut into six tetrahedra per cube
// around the cube's main diagonal; every probe gets its own flat colour.
struct Lattice
{
    std::vector<Vector3f> positions;
    std::vector<std::array<int32_t, 4>> tetrahedra;
    std::vector<SphericalHarmonicsL2> coefficients;
};

inline Lattice MakeLattice(int nx, int ny, int nz, float spacing, float jitter, uint32_t seed)
{
    Lattice lattice;
    uint32_t state = seed;
    auto next = [&state]
    {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / static_cast<float>(1u << 24) * 2.0f - 1.0f;
    };
    auto index = [&](int x, int y, int z) { return static_cast<int32_t>((z * ny + y) * nx + x); };
    for (int z = 0; z < nz; ++z)
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x)
            {
                lattice.positions.emplace_back(x * spacing + jitter * next(), y * spacing + jitter * next(),
                                               z * spacing + jitter * next());
                SphericalHarmonicsL2 sh;
                sh.AddAmbient(ColorRGBAf(static_cast<float>(x) / nx, static_cast<float>(y) / ny,
                                         static_cast<float>(z) / nz, 1.0f));
                lattice.coefficients.push_back(sh);
            }
    // The six paths from corner 000 to corner 111 along the axes.
    static const int kPaths[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    for (int z = 0; z + 1 < nz; ++z)
        for (int y = 0; y + 1 < ny; ++y)
            for (int x = 0; x + 1 < nx; ++x)
                for (const auto& path : kPaths)
                {
                    int c[3] = {x, y, z};
                    std::array<int32_t, 4> tetrahedron{};
                    tetrahedron[0] = index(c[0], c[1], c[2]);
                    for (int step = 0; step < 3; ++step)
                    {
                        ++c[path[step]];
                        tetrahedron[static_cast<size_t>(step + 1)] = index(c[0], c[1], c[2]);
                    }
                    lattice.tetrahedra.push_back(tetrahedron);
                }
    return lattice;
}
} // namespace light_probe_cells
