/*
 * Checks the camera component: its defaults, the clamping of its values, its serialized form, the
 * choice of the main camera, its view matrix and its render targets. Cameras that need no owner
 * are created directly by class ID, while MakeCamera serves the tests that need a game object or
 * the render manager's lists. The serialization tests pin down the exact byte layout and field
 * names, so a change to the camera's stored fields has to be repeated here. Target tests go
 * through the shared render manager and also compare the errors that were logged.
 */
#include <cstring>

#include "Runtime/Graphics/RenderSurface.h"

#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/StreamWriteTransfer.h"
#include "Runtime/Serialize/Tests/ObjectFieldsTestSupport.h"
#include "Runtime/Serialize/TypeTreeBuildTransfer.h"

using namespace camera_test;

namespace
{
class CameraComponentTest : public CameraFixture
{
};

// Stands for a render texture: the camera only needs an object of class 84.
class TargetTextureStandIn : public EditorExtension
{
    // The class ID 84 given here is what CreateObjectOfClass is asked for later, once the class
    // has been registered.
    TALVO_OBJECT_CLASS(TargetTextureStandIn, EditorExtension, 84, false)
public:
    TargetTextureStandIn(MemoryLabel label, ObjectCreationMode mode) : EditorExtension(label, mode) {}
};

// What an older build stored: the former name of "orthographic" and a near plane.
struct FormerCameraRecord
{
    // Both values differ from what Reset gives, false and 0.3, so a field that was not read is
    // noticed.
    bool orthographic = true;
    float nearClip = -2.0f;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(orthographic, "is ortho graphic");
        // Pads the one-byte bool to four bytes, so the near plane starts at offset 4.
        transfer.Align();
        transfer.Transfer(nearClip, "near clip plane");
    }
};
} // namespace

TEST_F(CameraComponentTest, ResetGivesTheSerializedDefaults)
{
    Camera* camera = static_cast<Camera*>(CreateObjectOfClass(Camera::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    // A value other than the default, set before Reset, so that the check below can tell "left
    // alone" from "reset to all layers".
    camera->SetCullingMask(0x10);
    camera->Reset();
    EXPECT_EQ(1u, camera->GetClearFlags());
    EXPECT_EQ(Rectf(0, 0, 1, 1), camera->GetNormalizedViewportRect());
    EXPECT_EQ(0.3f, camera->GetNear());
    EXPECT_EQ(1000.0f, camera->GetFar());
    EXPECT_EQ(60.0f, camera->GetFieldOfView());
    EXPECT_EQ(5.0f, camera->GetOrthographicSize());
    EXPECT_EQ(-1, camera->GetRenderingPath());
    EXPECT_EQ(3, camera->GetTargetEye());
    EXPECT_EQ(0, camera->GetTargetDisplay());
    EXPECT_FALSE(camera->GetOrthographic());
    EXPECT_FALSE(camera->GetHDR());
    EXPECT_TRUE(camera->GetOcclusionCulling());
    EXPECT_EQ(0xFFFFFFFFu, camera->GetEventMask());
    // Reset leaves the culling mask alone.
    EXPECT_EQ(0x10u, camera->GetCullingMask());
    // The colour is 49, 77, 121 and 5 out of 255: 49 / 255 is 0.19215687, for instance.
    EXPECT_FLOAT_EQ(0.19215687f, camera->GetBackgroundColor().r);
    EXPECT_FLOAT_EQ(0.3019608f, camera->GetBackgroundColor().g);
    EXPECT_FLOAT_EQ(0.4745098f, camera->GetBackgroundColor().b);
    EXPECT_FLOAT_EQ(0.019607844f, camera->GetBackgroundColor().a);

    // This camera is never reset, so its full culling mask comes from its creation.
    Camera* fresh = static_cast<Camera*>(CreateObjectOfClass(Camera::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    EXPECT_EQ(0xFFFFFFFFu, fresh->GetCullingMask());
}

TEST_F(CameraComponentTest, CheckConsistencyClampsPathAndPlanes)
{
    // Input values and what CheckConsistency must make of them.
    struct Case
    {
        bool orthographic;
        float nearIn, farIn;
        int32_t pathIn;
        float nearOut, farOut;
        int32_t pathOut;
    };
    // A perspective near plane is raised to at least 0.01, an orthographic one may be 0 or
    // negative. The far plane is then kept at least 0.01 beyond the corrected near plane: 5 and
    // 5.001 give 5.01, -3 and -10 give -2.99. The rendering path is held between -1 and 3, so 7
    // becomes 3 and -5 becomes -1.
    const Case cases[] = {
        {false, 0.0f, 1000.0f, 1, 0.01f, 1000.0f, 1},
        {false, 0.0f, 0.0f, 7, 0.01f, 0.02f, 3},
        {false, 5.0f, 5.001f, -5, 5.0f, 5.01f, -1},
        {true, 0.0f, 0.0f, 2, 0.0f, 0.01f, 2},
        {true, -3.0f, -10.0f, 3, -3.0f, -2.99f, 3},
    };
    for (const Case& c : cases)
    {
        // A new camera for each row, so no value carries over from the row before.
        Camera* camera =
            static_cast<Camera*>(CreateObjectOfClass(Camera::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        camera->Reset();
        camera->SetOrthographic(c.orthographic);
        camera->SetNear(c.nearIn);
        camera->SetFar(c.farIn);
        camera->SetRenderingPath(c.pathIn);
        camera->CheckConsistency();
        EXPECT_FLOAT_EQ(c.nearOut, camera->GetNear()) << c.nearIn;
        EXPECT_FLOAT_EQ(c.farOut, camera->GetFar()) << c.farIn;
        EXPECT_EQ(c.pathOut, camera->GetRenderingPath()) << c.pathIn;
    }
}

TEST_F(CameraComponentTest, FieldsRoundTripThroughStreamsSwappedAndTypeTree)
{
    // Without a game object: the copies read the same (null) owner reference.
    Camera* camera = static_cast<Camera*>(CreateObjectOfClass(Camera::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    camera->Reset();
    // The values set from here on differ from the defaults, so a field lost on the way shows up in
    // the copy.
    camera->SetClearFlags(2);
    camera->SetBackgroundColor(ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f));
    camera->SetNormalizedViewportRect(Rectf(0.25f, 0.5f, 0.5f, 0.25f));
    camera->SetNear(0.5f);
    camera->SetFar(250.0f);
    camera->SetFieldOfView(45.0f);
    camera->SetOrthographic(true);
    camera->SetOrthographicSize(7.5f);
    camera->SetDepth(-2.0f);
    camera->SetCullingMask(0x00F0F0F1u);
    camera->SetRenderingPath(2);
    camera->SetTargetDisplay(1);

    const dynamic_array<uint8_t> bytes = WriteFields(*camera);
    // Behaviour (16 bytes), then the camera's fields with 3 bytes after "orthographic" and
    // 2 after "m_OcclusionCulling"; the mirror-mode byte ends the record.
    ASSERT_EQ(117u, bytes.size());
    // Offset 64 follows from 16 bytes of Behaviour, 4 of clear flags, 16 of colour, 16 of viewport
    // rect and 12 for near plane, far plane and field of view. The three zeros after it are
    // padding.
    EXPECT_EQ(1, bytes[64]);
    EXPECT_EQ(0, bytes[65]);
    EXPECT_EQ(0, bytes[66]);
    EXPECT_EQ(0, bytes[67]);
    // The HDR byte sits at 104, just before this one. Two bytes of padding then bring the stereo
    // convergence to offset 108.
    EXPECT_EQ(1, bytes[105]); // occlusion culling on
    EXPECT_EQ(0, bytes[106]);
    EXPECT_EQ(0, bytes[107]);

    // Shared by the three ways of reading below. The last three checks cover fields this test does
    // not set, which must arrive with their defaults.
    auto expectCopied = [](Camera& copy)
    {
        EXPECT_EQ(2u, copy.GetClearFlags());
        EXPECT_EQ(0.3f, copy.GetBackgroundColor().b);
        EXPECT_EQ(Rectf(0.25f, 0.5f, 0.5f, 0.25f), copy.GetNormalizedViewportRect());
        EXPECT_EQ(0.5f, copy.GetNear());
        EXPECT_EQ(250.0f, copy.GetFar());
        EXPECT_EQ(45.0f, copy.GetFieldOfView());
        EXPECT_TRUE(copy.GetOrthographic());
        EXPECT_EQ(7.5f, copy.GetOrthographicSize());
        EXPECT_EQ(-2.0f, copy.GetDepth());
        EXPECT_EQ(0x00F0F0F1u, copy.GetCullingMask());
        EXPECT_EQ(2, copy.GetRenderingPath());
        EXPECT_EQ(1, copy.GetTargetDisplay());
        EXPECT_EQ(3, copy.GetTargetEye());
        EXPECT_EQ(10.0f, copy.GetStereoConvergence());
        EXPECT_EQ(0.022f, copy.GetStereoSeparation());
    };

    Camera* copy = static_cast<Camera*>(CreateObjectOfClass(Camera::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_TRUE(ReadFields<StreamReadTransfer>(*copy, bytes));
    expectCopied(*copy);

    // The same record in the other byte order: every 4-byte value and the 8-byte path IDs
    // reversed, single bytes and padding as they are.
    dynamic_array<uint8_t> swapped(bytes);
    // Swaps bytes from both ends towards the middle: for a size of 4, byte 0 with 3 and byte 1
    // with 2.
    auto reverse = [&](size_t offset, size_t size)
    {
        for (size_t i = 0; i < size / 2; ++i)
            std::swap(swapped[offset + i], swapped[offset + size - 1 - i]);
    };
    // The owner reference: a 4-byte file ID followed by the 8-byte path ID. The enabled byte at 12
    // and its padding stay as they are.
    reverse(0, 4);
    reverse(4, 8);
    // Twelve 4-byte values: clear flags, four colour parts, four parts of the viewport rect, near
    // plane, far plane and field of view.
    for (size_t offset = 16; offset < 64; offset += 4)
        reverse(offset, 4);
    // Orthographic size, depth, culling mask and rendering path.
    for (size_t offset = 68; offset < 84; offset += 4)
        reverse(offset, 4);
    // The target texture reference, laid out like the owner reference. It is swapped as 4 and 8
    // bytes, not as three values of 4.
    reverse(84, 4);
    reverse(88, 8);
    // Target display and target eye. The bools at 104 and 105 and their padding are skipped, then
    // come stereo convergence and separation.
    for (size_t offset = 96; offset < 104; offset += 4)
        reverse(offset, 4);
    reverse(108, 4);
    reverse(112, 4);
    Camera* swappedCopy =
        static_cast<Camera*>(CreateObjectOfClass(Camera::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_TRUE(ReadFields<SwappedStreamReadTransfer>(*swappedCopy, swapped));
    expectCopied(*swappedCopy);

    // The tree describes the stored fields by name and type. Only the root's direct children are
    // listed, and their order must match the order of the bytes above.
    TypeTree tree;
    BuildObjectTypeTree(*camera, tree, 0);
    EXPECT_STREQ("Camera", tree.Root().Type());
    std::vector<std::string> fields;
    for (TypeTreeIterator it = tree.Root().Children(); !it.IsNull(); it = it.Next())
        fields.push_back(std::string(it.Name()) + ":" + it.Type());
    const std::vector<std::string> expected = {
        "m_GameObject:PPtr<GameObject>", "m_Enabled:UInt8", "m_ClearFlags:unsigned int", "m_BackGroundColor:ColorRGBA",
        "m_NormalizedViewPortRect:Rectf", "near clip plane:float", "far clip plane:float", "field of view:float",
        "orthographic:bool", "orthographic size:float", "m_Depth:float", "m_CullingMask:BitField",
        "m_RenderingPath:int", "m_TargetTexture:PPtr<RenderTexture>", "m_TargetDisplay:int", "m_TargetEye:int",
        "m_HDR:bool", "m_OcclusionCulling:bool", "m_StereoConvergence:float", "m_StereoSeparation:float",
        "m_StereoMirrorMode:bool"};
    EXPECT_EQ(expected, fields);

    Camera* fromTree =
        static_cast<Camera*>(CreateObjectOfClass(Camera::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    // Reads the same bytes once more, this time guided by the tree.
    ReadFieldsWithTree(*fromTree, tree, bytes);
    expectCopied(*fromTree);
}

TEST_F(CameraComponentTest, FormerOrthographicKeyIsRead)
{
    FormerCameraRecord record;
    TypeTree tree;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    {
        // The same Transfer function runs twice, first to describe the record and then to write
        // it, so tree and bytes cannot disagree. The root node is opened by hand because the
        // record itself is not a camera.
        TypeTreeBuildTransfer build(tree, 0);
        build.BeginTransfer("Base", "Camera", nullptr, 0);
        build.SetVersion(2);
        record.Transfer(build);
        build.EndTransfer();
        BlockMemoryCacheWriter writer(kMemTempAlloc);
        StreamWriteTransfer write;
        write.GetCachedWriter().InitWrite(writer);
        record.Transfer(write);
        // The write has to be completed before the block writer's content is copied out.
        write.GetCachedWriter().CompleteWriting();
        writer.CopyTo(bytes);
    }
    Camera* camera = static_cast<Camera*>(CreateObjectOfClass(Camera::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    // Gives the camera known values first. Orthographic is false and the near plane 0.3 after
    // this, so true and -2 must come from the record.
    camera->Reset();
    ReadFieldsWithTree(*camera, tree, bytes);
    EXPECT_TRUE(camera->GetOrthographic());
    EXPECT_EQ(-2.0f, camera->GetNear());
    // Fields the old data lacks keep their values.
    EXPECT_EQ(1000.0f, camera->GetFar());
}

TEST_F(CameraComponentTest, MainCameraIsTheFirstEnabledTaggedCamera)
{
    EXPECT_EQ(nullptr, FindMainCameraComponent());
    Camera* disabled = MakeCamera("Disabled", 0.0f, false);
    Camera* first = MakeCamera("First");
    Camera* second = MakeCamera("Second");
    Camera* untagged = MakeCamera("Untagged");
    (void)untagged;
    // Enabled cameras exist by now, but none has the main camera tag.
    EXPECT_EQ(nullptr, FindMainCameraComponent());
    disabled->GetGameObject().SetTag(kMainCameraTag);
    // Tagged in the opposite order of creation. The test does not assume which of the two comes
    // first and works it out from the list below.
    second->GetGameObject().SetTag(kMainCameraTag);
    first->GetGameObject().SetTag(kMainCameraTag);
    // The active list's order decides; the disabled camera is skipped.
    Camera* found = FindMainCameraComponent();
    ASSERT_NE(nullptr, found);
    EXPECT_TRUE(found == first || found == second);
    GameObject* firstInList = nullptr;
    // Walks the same list of tagged active objects and takes the first one that does not belong to
    // the disabled camera. This is the answer the lookup has to give.
    for (GameObject* go = GetTaggedActiveGameObjects().first; go != nullptr; go = go->GetNextInActiveList())
    {
        if (go != &disabled->GetGameObject())
        {
            firstInList = go;
            break;
        }
    }
    EXPECT_EQ(firstInList, &found->GetGameObject());
    // Turns off the components alone: the game objects keep their tag, which must not be enough to
    // be found.
    first->SetEnabled(false);
    second->SetEnabled(false);
    EXPECT_EQ(nullptr, FindMainCameraComponent());
    disabled->SetEnabled(true);
    EXPECT_EQ(disabled, FindMainCameraComponent());
}

TEST_F(CameraComponentTest, TransformChangesDirtyTheViewMatrix)
{
    Camera* camera = MakeCamera("Cam");
    // Also makes the camera compute its view matrix before the move, so the checks below would see
    // the old values if the move did not mark it as out of date.
    EXPECT_EQ(Vector3f::zero, camera->GetWorldToCameraMatrix().GetPosition());
    TransformOf(*camera).SetPosition(Vector3f(1, 2, 3));
    const Matrix4x4f& view = camera->GetWorldToCameraMatrix();
    // scale(1, 1, -1) x world-to-local: the translation is (-1, -2, +3).
    EXPECT_FLOAT_EQ(-1.0f, view[12]);
    // Elements 12 to 14 hold the translation, as the matrix is stored by columns. World-to-local
    // gives -3 for z, and the scale of -1 turns it into +3.
    EXPECT_FLOAT_EQ(-2.0f, view[13]);
    EXPECT_FLOAT_EQ(3.0f, view[14]);
    EXPECT_EQ(Vector3f(1, 2, 3), camera->GetPosition());
}

TEST_F(CameraComponentTest, TargetTexturesMoveCamerasBetweenLists)
{
    // Class 84 must be registered before the classes are initialized and before the object is
    // created by its ID further down.
    RegisterClassCallbacks(TargetTextureStandIn::kClassID, &RegisterClass<TargetTextureStandIn>, nullptr, nullptr,
                           nullptr);
    InitializeEngineClasses();
    Camera* low = MakeCamera("Low", -1.0f);
    Camera* high = MakeCamera("High", 5.0f);
    RenderManager& manager = GetRenderManager();
    EXPECT_EQ(2u, manager.GetOnscreenCameras().size());
    EXPECT_EQ(0u, manager.GetOffscreenCameras().size());

    // Any object of class 84 stands for a render texture here.
    Object* texture = CreateObjectOfClass(84, 0, kMemBaseObject, kCreateObjectDefault);
    ASSERT_NE(nullptr, texture);
    // The camera about to leave the screen is made current, so that the switch to another one can
    // be seen.
    manager.SetCurrentCamera(high);
    high->SetTargetTexture(texture);
    ASSERT_EQ(1u, manager.GetOnscreenCameras().size());
    EXPECT_EQ(low->GetInstanceID(), manager.GetOnscreenCameras()[0]);
    ASSERT_EQ(1u, manager.GetOffscreenCameras().size());
    EXPECT_EQ(high->GetInstanceID(), manager.GetOffscreenCameras()[0]);
    // It had no target before: the first on-screen camera became current.
    EXPECT_EQ(low, manager.GetCurrentCamera());

    // The same texture again changes nothing.
    manager.SetCurrentCamera(high);
    // Had this been treated as a change, the current camera could have moved to another one again,
    // as it did above.
    high->SetTargetTexture(texture);
    EXPECT_EQ(high, manager.GetCurrentCamera());
    EXPECT_EQ(1u, manager.GetOffscreenCameras().size());

    // Releasing the texture puts the camera back on the screen with an error.
    manager.OnRenderTextureReleased(*texture);
    EXPECT_EQ(std::vector<std::string>{kReleasingTargetTextureError}, CameraLog());
    // Instance ID 0 stands for no texture.
    EXPECT_EQ(0, high->GetTargetTextureInstanceID());
    EXPECT_EQ(2u, manager.GetOnscreenCameras().size());
    // The camera returns to its place behind the low one.
    EXPECT_EQ(high->GetInstanceID(), manager.GetOnscreenCameras()[1]);
    EXPECT_EQ(0u, manager.GetOffscreenCameras().size());
}

TEST_F(CameraComponentTest, ReleasedTargetBuffersAreDropped)
{
    Camera* camera = MakeCamera("Cam");
    // The surfaces are told apart by address. Only the colour surface gets a size, since the pixel
    // rect is checked against it.
    RenderSurfaceBase color{};
    RenderSurfaceBase depth{};
    RenderSurfaceBase other{};
    color.width = 64;
    color.height = 32;
    RenderSurfaceBase* colors[1] = {&color};
    camera->SetTargetBuffers(nullptr, 1, colors, &depth, nullptr);
    EXPECT_EQ(&color, camera->GetTargetColorBuffer(0));
    // The explicit surface decides the pixel rect.
    EXPECT_EQ(Rectf(0, 0, 64, 32), camera->GetPixelRect());

    // A surface the camera does not use: nothing changes and nothing is logged.
    GetRenderManager().OnRenderSurfaceReleased(&other, nullptr);
    EXPECT_EQ(&color, camera->GetTargetColorBuffer(0));
    EXPECT_TRUE(CameraLog().empty());

    // Releasing one of the camera's surfaces drops them all, so the colour buffer goes with the
    // depth buffer. The number of colour buffers stays 1, with an empty entry, and a single error
    // is logged.
    GetRenderManager().OnRenderSurfaceReleased(&depth, nullptr);
    EXPECT_EQ(nullptr, camera->GetTargetColorBuffer(0));
    EXPECT_EQ(nullptr, camera->GetTargetDepthBuffer());
    EXPECT_EQ(1, camera->GetTargetColorBufferCount());
    EXPECT_EQ(std::vector<std::string>{kReleasingTargetBuffersError}, CameraLog());
}

