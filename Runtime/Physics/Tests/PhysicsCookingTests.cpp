// Collision meshes: the mesh's geometry extracted with the engine's messages, cooking into
// the kit's stream format and back, the stream's growth, damaged cooked bytes refused,
// and meshes that bake their collision meshes when loaded.
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Physics/PhysicsCooking.h"
#include "Runtime/Physics/Tests/PhysicsTestSupport.h"
#include "Tests/Fuzz/FuzzSeeds.h"

using namespace physics_test;
using namespace physx;

namespace
{
class PhysicsCookingTest : public PhysicsFixture
{
protected:
    Mesh* NewMesh(const char* name)
    {
        Mesh* mesh = static_cast<Mesh*>(CreateObjectOfClass(Mesh::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        mesh->SetName(name);
        return mesh;
    }
    // A unit cube of eight corners and twelve triangles.
    Mesh* Cube(const char* name)
    {
        Mesh* mesh = NewMesh(name);
        Vector3f corners[8];
        // Bits 0, 1 and 2 of the index choose the sign of x, y and z, so corner 5 (binary 101) is
        // (0.5, -0.5, 0.5). The triangle table below depends on this numbering.
        for (int i = 0; i < 8; ++i)
            corners[i] = Vector3f(i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f);
        mesh->SetVertices(corners, 8);
        // Two triangles per face, in the order low z, high z, low y, high y, low x, high x. The
        // first six indices use corners 0 to 3, which all have bit 2 clear and so lie at z = -0.5.
        const uint32_t triangles[36] = {0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1,
                                        2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3};
        mesh->SetTriangles(triangles, 36, 0, kPrimitiveTriangles);
        return mesh;
    }
    // Cooks into a temporary-allocator buffer and copies the result out, so callers can keep the
    // bytes and damage them freely.
    std::vector<uint8_t> CookedBytes(Mesh& mesh, bool convex)
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        CookMeshToBuffer(mesh, convex, 3, bytes);
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    }
};

// Copies the word out instead of casting the pointer, so any byte offset works whatever its
// alignment. The offset is not checked: at + 4 must not exceed the vector's size.
uint32_t ReadWord(const std::vector<uint8_t>& bytes, size_t at)
{
    uint32_t word;
    std::memcpy(&word, bytes.data() + at, sizeof(word));
    return word;
}

// Overwrites four bytes in place without resizing, under the same precondition as ReadWord. The
// damage cases use it to change a single header field and leave the rest of the bytes as cooked.
void WriteWord(std::vector<uint8_t>& bytes, size_t at, uint32_t word)
{
    std::memcpy(bytes.data() + at, &word, sizeof(word));
}
} // namespace

TEST_F(PhysicsCookingTest, ExtractionNamesWhatIsWrongWithTheMesh)
{
    // Quads are refused with the sentence about the import settings.
    Mesh* quads = NewMesh("panel");
    const Vector3f corners[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    quads->SetVertices(corners, 4);
    const uint32_t quad[4] = {0, 1, 2, 3};
    quads->SetTriangles(quad, 4, 0, kPrimitiveQuads);
    dynamic_array<Vector3f> vertices(kMemTempAlloc);
    // The three output arrays are shared by all the extractions below; only the return value and
    // the log are checked after each.
    dynamic_array<uint16_t> indices(kMemTempAlloc), remap(kMemTempAlloc);
    {
        LogCapture log;
        EXPECT_FALSE(ExtractCollisionMeshData(*quads, vertices, indices, remap));
        EXPECT_EQ(log.Errors(), std::vector<std::string>{
                                    "Failed to extract collision data: Submesh 0 uses unsupported primitive type "
                                    "\"kPrimitiveQuads\". Please use either \"TriangleStrip\" or \"Triangles\". Please "
                                    "make sure you have unchecked \"Keep Quads\" on your model's Import Settings. Mesh "
                                    "asset path \"\" Mesh name \"panel\""});
    }
    // Lines have no sentence about quads.
    quads->SetTriangles(quad, 4, 0, kPrimitiveLines);
    {
        // Each extraction has a capture in a scope of its own, so the previous refusal's message
        // does not count here.
        LogCapture log;
        EXPECT_FALSE(ExtractCollisionMeshData(*quads, vertices, indices, remap));
        EXPECT_EQ(log.Errors(), std::vector<std::string>{
                                    "Failed to extract collision data: Submesh 0 uses unsupported primitive type "
                                    "\"kPrimitiveLines\". Please use either \"TriangleStrip\" or \"Triangles\". Mesh "
                                    "asset path \"\" Mesh name \"panel\""});
    }
    // A mesh without vertices yields nothing, silently.
    Mesh* empty = NewMesh("nothing");
    {
        LogCapture log;
        EXPECT_FALSE(ExtractCollisionMeshData(*empty, vertices, indices, remap));
        // Looks at all messages and not just errors, so a warning would fail this too.
        EXPECT_TRUE(log.Messages().empty());
    }
    // A mesh whose data went to the device names itself.
    Mesh* gone = Cube("uploaded");
    gone->SetIsReadable(false);
    // GetVertexData is used here through a const reference, so the cast is needed to drop the
    // vertex data. The mesh is then both marked unreadable and without vertices, yet it must
    // report an error, unlike the empty mesh above.
    const_cast<VertexData&>(gone->GetVertexData()).Deallocate();
    {
        LogCapture log;
        EXPECT_FALSE(ExtractCollisionMeshData(*gone, vertices, indices, remap));
        EXPECT_EQ(log.Errors(), std::vector<std::string>{"CollisionMeshData couldn't be created because the mesh has "
                                                         "been marked as non-accessible. Mesh asset path \"\" Mesh "
                                                         "name \"uploaded\""});
    }
    // The owner's place in the hierarchy comes first when there is one.
    GameObject* holder = Make("Holder", Vector3f::zero);
    TestCollider* collider = AddBox(holder, Vector3f(1, 1, 1));
    // The mesh has no asset path, and the description still prints it as an empty quoted string
    // after the hierarchy path.
    EXPECT_EQ(std::string(DescribeMeshForLog(*quads, collider).c_str()),
              "Scene hierarchy path \"Holder\", Mesh asset path \"\" Mesh name \"panel\"");
}

TEST_F(PhysicsCookingTest, ANonFiniteVertexIsWarnedOnceAndTheMeshStillCooks)
{
    Mesh* mesh = Cube("broken");
    Vector3f corners[9];
    for (int i = 0; i < 8; ++i)
        corners[i] = Vector3f(i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f);
    // Two of the three components are bad, NaN in x and infinity in z, yet the test expects a
    // single warning that prints the whole vertex.
    corners[8] = Vector3f(std::numeric_limits<float>::quiet_NaN(), 0, std::numeric_limits<float>::infinity());
    mesh->SetVertices(corners, 9);
    // Thirteen triangles: the cube's twelve, then (0, 1, 8), the only one that uses the broken
    // vertex. As it comes last, dropping it shifts no other triangle, and cooked triangle 11 still
    // maps to source triangle 11.
    const uint32_t triangles[39] = {0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1, 2, 3,
                                    7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3, 0, 1, 8};
    mesh->SetTriangles(triangles, 39, 0, kPrimitiveTriangles);
    // Starts after the mesh has been set up, so the message count below covers only the cooking.
    LogCapture log;
    void* triangleMesh = CreateMeshFromMesh(*mesh, false, Matrix4x4f::identity, 0);
    ASSERT_NE(triangleMesh, nullptr);
    // The triangle on the broken vertex is left out; the others keep their source indices.
    auto* cooked = static_cast<PxTriangleMesh*>(triangleMesh);
    EXPECT_EQ(cooked->getNbTriangles(), 12u);
    EXPECT_EQ(cooked->getTrianglesRemap()[11], 11u);
    cooked->release();
    const std::vector<std::string> messages = log.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Collision mesh vertex at index 8 contains a non-finite value (nan, 0.000000, inf). This "
                           "might cause a crash. Mesh asset path \"\" Mesh name \"broken\"");
}

TEST_F(PhysicsCookingTest, MemoryStreamGrowsByItsRulesAndReadsStopAtItsData)
{
    const std::vector<uint8_t> five(5000, 7);
    // The two streams show two growth results from zero capacity: 5000 bytes leave 10000, twice
    // what was written, while 10 bytes leave 4096 and not 20.
    MemoryStream big(0u);
    EXPECT_EQ(big.write(five.data(), 5000), 5000u);
    EXPECT_EQ(big.GetCapacity(), 10000u);
    MemoryStream small(0u);
    EXPECT_EQ(small.write(five.data(), 10), 10u);
    EXPECT_EQ(small.GetCapacity(), 4096u);
    // Reads stop at the written bytes, never in the block's unwritten rest.
    std::vector<uint8_t> back(64, 0);
    // Reading starts at the first byte even though 10 were just written, so the read position is
    // separate from the write position. Asking for 64 yields those 10, and the next read yields 0.
    EXPECT_EQ(small.read(back.data(), 64), 10u);
    EXPECT_EQ(small.read(back.data(), 64), 0u);
    // Over the caller's bytes: reads stop at the capacity; a write past it moves to a block of its own.
    uint8_t outside[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // The array has eight bytes but the stream is told of four. A six-byte write that stayed in
    // the caller's memory would reach outside[4] and replace its 5 with a 7, which the last check
    // would catch.
    MemoryStream over(outside, 4);
    EXPECT_EQ(over.read(back.data(), 64), 4u);
    EXPECT_EQ(over.write(five.data(), 6), 6u);
    EXPECT_TRUE(over.OwnsData());
    EXPECT_EQ(outside[4], 5);
}

TEST_F(PhysicsCookingTest, CookedBytesComeBackAsTheSameMeshes)
{
    Mesh* cube = Cube("cube");
    const std::vector<uint8_t> triangles = CookedBytes(*cube, false);
    ASSERT_FALSE(triangles.empty());
    EXPECT_EQ(ReadWord(triangles, 0), PxCooking::kMagic);
    auto* mesh = static_cast<PxTriangleMesh*>(CreateMeshFromCookedData(false, triangles.data(), triangles.size()));
    ASSERT_NE(mesh, nullptr);
    // The cube's corners and triangles are all distinct and valid, so the counts must come back as
    // they went in: 8 and 12.
    EXPECT_EQ(mesh->getNbVertices(), 8u);
    EXPECT_EQ(mesh->getNbTriangles(), 12u);
    mesh->release();
    const std::vector<uint8_t> convexBytes = CookedBytes(*cube, true);
    auto* hull = static_cast<PxConvexMesh*>(CreateMeshFromCookedData(true, convexBytes.data(), convexBytes.size()));
    ASSERT_NE(hull, nullptr);
    EXPECT_EQ(hull->getNbVertices(), 8u);
    hull->release();
    // The cooking object's own parameters are back after cooking for another platform.
    EXPECT_EQ(GetPhysXCooking()->getParams().targetPlatform, 3u);
    EXPECT_FLOAT_EQ(GetPhysXCooking()->getParams().skinWidth, 0.025f);
    EXPECT_FLOAT_EQ(GetPhysXCooking()->getParams().areaTestEpsilon, 0.06f);
    EXPECT_FLOAT_EQ(GetPhysXCooking()->getParams().meshSizePerformanceTradeOff, 0.55f);
}

TEST_F(PhysicsCookingTest, AConvexHullKeepsAtMost256Vertices)
{
    // A finely divided sphere: every one of its 1,000 points is on the hull.
    Mesh* ball = NewMesh("ball");
    std::vector<Vector3f> points;
    for (int i = 0; i < 1000; ++i)
    {
        // Spaces the heights evenly from 0.999 at i = 0 down to -0.999 at i = 999. The radius
        // below then puts each point on the unit sphere, and turning by the golden angle, about
        // 2.4 radians, spreads the points around the axis.
        const float y = 1.0f - 2.0f * (static_cast<float>(i) + 0.5f) / 1000.0f;
        const float r = std::sqrt(1.0f - y * y);
        const float a = 2.39996323f * static_cast<float>(i);
        points.push_back(Vector3f(r * std::cos(a), y, r * std::sin(a)));
    }
    ball->SetVertices(points.data(), static_cast<uint32_t>(points.size()));
    std::vector<uint32_t> triangles;
    // Takes the points three at a time, giving 333 triangles over points 0 to 998. They do not
    // join into a closed surface; what matters for the hull is where the points lie.
    for (uint32_t i = 0; i + 2 < points.size(); i += 3)
        triangles.insert(triangles.end(), {i, i + 1, i + 2});
    ball->SetTriangles(triangles.data(), static_cast<uint32_t>(triangles.size()), 0, kPrimitiveTriangles);
    auto* hull = static_cast<PxConvexMesh*>(CreateMeshFromMesh(*ball, true, Matrix4x4f::identity, 0));
    ASSERT_NE(hull, nullptr);
    EXPECT_LE(hull->getNbVertices(), 256u);
    // The lower bound guards against meeting the limit by throwing away far too many points.
    EXPECT_GT(hull->getNbVertices(), 100u);
    // Still a ball: its bounds keep nearly the whole radius.
    EXPECT_GT(hull->getLocalBounds().maximum.y, 0.95f);
    hull->release();
}

TEST_F(PhysicsCookingTest, DamagedCookedBytesAreRefusedWithAnError)
{
    Mesh* cube = Cube("cube");
    const std::vector<uint8_t> good = CookedBytes(*cube, false);
    // Counts a 24-byte header, 8 vertices of 12 bytes and 36 indices of 2 bytes, 192 bytes in all;
    // the remap table follows. The damage offsets below rely on this layout, so a change of format
    // must change them too.
    ASSERT_GE(good.size(), 24u + 8 * 12 + 36 * 2);
    // Each case breaks one thing and names the one error it must give. The "kind" case damages
    // nothing and instead asks for a convex mesh from triangle bytes. The two vertex counts meet
    // different checks: 60000 is within range but needs 720000 bytes, while 0xFFFFFFFF is refused
    // as out of range.
    struct Case
    {
        const char* name;
        void (*damage)(std::vector<uint8_t>&);
        bool convex;
        const char* error;
    } cases[] = {
        {"magic", [](std::vector<uint8_t>& b) { b[0] ^= 0xFF; }, false,
         "PxPhysics::createTriangleMesh: the data is not a cooked mesh"},
        {"version", [](std::vector<uint8_t>& b) { WriteWord(b, 4, 99); }, false,
         "PxPhysics::createTriangleMesh: the mesh was cooked in another format version"},
        {"kind", [](std::vector<uint8_t>&) {}, true, "PxPhysics::createConvexMesh: the data holds a triangle mesh, not a convex mesh"},
        {"flags", [](std::vector<uint8_t>& b) { WriteWord(b, 12, 6); }, false,
         "PxPhysics::createTriangleMesh: the cooked mesh has unknown flags"},
        {"vertex count past the data", [](std::vector<uint8_t>& b) { WriteWord(b, 16, 60000); }, false,
         "PxPhysics::createTriangleMesh: the cooked vertices are cut short"},
        {"vertex count out of range", [](std::vector<uint8_t>& b) { WriteWord(b, 16, 0xFFFFFFFFu); }, false,
         "PxPhysics::createTriangleMesh: the triangle mesh's vertex count is out of range"},
        {"triangle count past the data", [](std::vector<uint8_t>& b) { WriteWord(b, 20, 0x7FFFFFFFu); }, false,
         "PxPhysics::createTriangleMesh: the cooked triangles are cut short"},
        {"index past the vertices",
         [](std::vector<uint8_t>& b) {
             // Valid indices run from 0 to 7, so 8 is the smallest bad one. Byte 24 + 96 + 4 = 124
             // holds the third index of the first triangle.
             const uint16_t bad = 8;
             std::memcpy(b.data() + 24 + 8 * 12 + 4, &bad, sizeof(bad));
         },
         false, "PxPhysics::createTriangleMesh: a cooked triangle names a vertex past the vertex count"},
        {"non-finite vertex",
         [](std::vector<uint8_t>& b) {
             const float nan = std::numeric_limits<float>::quiet_NaN();
             // Byte 24 is the first one after the header, so this replaces the x of the first
             // vertex.
             std::memcpy(b.data() + 24, &nan, sizeof(nan));
         },
         false, "PxPhysics::createTriangleMesh: a cooked vertex is not a finite coordinate"},
        {"remap cut off", [](std::vector<uint8_t>& b) { b.pop_back(); }, false,
         "PxPhysics::createTriangleMesh: the cooked remap table is cut short"},
        {"header cut off", [](std::vector<uint8_t>& b) { b.resize(10); }, false,
         "PxPhysics::createTriangleMesh: the data is too short for a cooked mesh"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Damages a fresh copy, so no case sees the changes of an earlier one.
        std::vector<uint8_t> bytes = good;
        c.damage(bytes);
        LogCapture log;
        EXPECT_EQ(CreateMeshFromCookedData(c.convex, bytes.data(), bytes.size()), nullptr);
        // Comparing the whole list requires exactly one error, so a refusal that also triggered a
        // later check would fail.
        EXPECT_EQ(log.Errors(), std::vector<std::string>{c.error});
    }
    LogCapture log;
    // The expected text lacks the PxPhysics prefix of the cases above: an empty input is reported
    // in the engine's own words.
    EXPECT_EQ(CreateMeshFromCookedData(false, nullptr, 0), nullptr);
    EXPECT_EQ(log.Errors(), std::vector<std::string>{"Cooked collision mesh data is empty or too large."});
}

TEST_F(PhysicsCookingTest, MeshesFlaggedForCollisionBakeOnLoadAndReleaseTheirHandles)
{
    Mesh* cube = Cube("crate");
    cube->SetMeshUsageFlags(kMeshUsageConvexCollision | kMeshUsageTriangleCollision);
    cube->AwakeAfterLoadOnLoadingThread();
    const CollisionMeshData& data = cube->GetCollisionMesh();
    ASSERT_NE(data.convexMesh, nullptr);
    ASSERT_NE(data.triangleMesh, nullptr);
    // These are totals for the whole kit, so they hold only while no other mesh is alive in it. A
    // mesh left unreleased elsewhere under the same SDK would break them.
    EXPECT_EQ(GetPhysXSDK()->getNbConvexMeshes(), 1u);
    EXPECT_EQ(GetPhysXSDK()->getNbTriangleMeshes(), 1u);
    // A second awake keeps what it has.
    cube->AwakeAfterLoadOnLoadingThread();
    EXPECT_EQ(GetPhysXSDK()->getNbTriangleMeshes(), 1u);
    // Nothing here releases the two handles; destroying the mesh has to do it, which the counts
    // returning to zero confirm.
    DestroyObject(cube);
    EXPECT_EQ(GetPhysXSDK()->getNbConvexMeshes(), 0u);
    EXPECT_EQ(GetPhysXSDK()->getNbTriangleMeshes(), 0u);
    // Without the flags nothing is made.
    Mesh* plain = Cube("plain");
    plain->AwakeAfterLoadOnLoadingThread();
    EXPECT_EQ(plain->GetCollisionMesh().convexMesh, nullptr);
    EXPECT_EQ(plain->GetCollisionMesh().triangleMesh, nullptr);
}

TEST_F(PhysicsCookingTest, CookedMeshFuzzSeedsReadBackAndAreWritten)
{
    FuzzSeeds seeds("Runtime/Physics", "CookedMesh");
    Mesh* cube = Cube("cube");
    for (bool convex : {false, true})
    {
        // The first byte is the fuzz target's kind byte, with bit 0 set for convex, so a seed can
        // be fed to that target as it stands.
        std::vector<uint8_t> input{static_cast<uint8_t>(convex ? 1 : 0)};
        const std::vector<uint8_t> cooked = CookedBytes(*cube, convex);
        input.insert(input.end(), cooked.begin(), cooked.end());
        // Skips the kind byte and reads back the seed's own bytes, so a seed that does not load
        // stops the test before it is added.
        void* made = CreateMeshFromCookedData(convex, input.data() + 1, input.size() - 1);
        ASSERT_NE(made, nullptr);
        // The handle is an untyped pointer, so it must be cast to the kind that was asked for
        // before it can be released.
        if (convex)
            static_cast<PxConvexMesh*>(made)->release();
        else
            static_cast<PxTriangleMesh*>(made)->release();
        seeds.Add(convex ? "convex-cube" : "triangle-cube", input);
    }
    EXPECT_TRUE(seeds.WriteIfAsked());
}
