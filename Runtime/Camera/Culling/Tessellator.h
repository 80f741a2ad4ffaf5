#pragma once

#include <cstddef>

// What outline tessellation needs of a polygon tessellator: 2D contours in, triangles
// out, with the non-zero winding rule. One object tessellates once.
class ITessellator
{
public:
    virtual ~ITessellator() {}

    // One closed contour of count points, each two floats (x, y) at stride bytes
    // from the previous one.
    virtual void AddContour(const float* points, size_t stride, int count) = 0;
    // Triangulates every contour added. False on failure.
    virtual bool Tessellate() = 0;

    // The result of a successful Tessellate: vertices as x, y pairs and triangles as
    // three vertex indices each.
    virtual int GetVertexCount() const = 0;
    virtual const float* GetVertices() const = 0;
    virtual int GetTriangleCount() const = 0;
    virtual const int* GetTriangles() const = 0;
};

// The tessellator of the Debian libtess2 package, with its default allocator.
class Libtess2Tessellator : public ITessellator
{
public:
    Libtess2Tessellator();
    ~Libtess2Tessellator() override;
    Libtess2Tessellator(const Libtess2Tessellator&) = delete;
    Libtess2Tessellator& operator=(const Libtess2Tessellator&) = delete;

    // False when the library could not create its tessellator.
    bool IsValid() const { return m_Tess != nullptr; }

    void AddContour(const float* points, size_t stride, int count) override;
    bool Tessellate() override;
    int GetVertexCount() const override;
    const float* GetVertices() const override;
    int GetTriangleCount() const override;
    const int* GetTriangles() const override;

private:
    // The library's tessellator object.
    void* m_Tess = nullptr;
    bool m_Tessellated = false;
};
