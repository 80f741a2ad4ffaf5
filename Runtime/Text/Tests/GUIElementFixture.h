/*
 * Lets GUI element tests run the engine's drawing path without a real graphics device and look at
 * what was drawn. GUIDevice copies the vertices and indices of each draw into a list, which tests
 * compare with expected values. The fixture registers the classes, initializes them, builds the
 * message table and then creates the render manager and the screen; its teardown clears shared
 * pointers first, destroys the loaded objects and then closes the services. The helpers return
 * plain pointers to objects that this teardown destroys, so tests do not delete them.
 */
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/Tests/TestScreen.h"
#include "Runtime/Graphics/GraphicsCaps.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Graphics/Tests/ShaderTestSupport.h"
#include "Runtime/Graphics/GenericDynamicVBO.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/ComponentRequirements.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifiers.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/GUIElement.h"
#include "Runtime/Text/GUIText.h"
#include "Runtime/Text/GUITexture.h"
#include "Runtime/Text/TextMeshGenerator.h"

namespace gui_test
{
using TextRendering::GUIElement;
using TextRendering::GUILayer;
using TextRendering::GUIText;
using TextRendering::GUITexture;
using TextRendering::GUIVertex;

// A recording device with a dynamic vertex buffer over its own buffers; every draw's
// vertices and indices are kept in order.
class GUIDevice : public RecordingGfxDevice
{
public:
    struct Draw
    {
        std::vector<GUIVertex> vertices;
        std::vector<uint16_t> indices;
        uint32_t usedChannels = 0;
    };

    // The buffer's own buffers go back to this device while it is still whole.
    ~GUIDevice() override { DestroyDynamicVBO(); }

    // The new buffer works through this device, so its draws arrive in DrawBuffers below. The
    // destructor releases it with DestroyDynamicVBO.
    DynamicVBO* CreateDynamicVBO() override { return new GenericDynamicVBO(*this, 0, 0, 0); }

    void DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int32_t streamCount,
                     const DrawBuffersRange* ranges, int32_t rangeCount, VertexDeclaration* declaration,
                     const VertexChannelBindings& bindings) override
    {
        // The base class still records the call in its own way; the copy below is kept in
        // addition.
        RecordingGfxDevice::DrawBuffers(indexBuffer, streams, streamCount, ranges, rangeCount, declaration, bindings);
        Draw draw;
        draw.usedChannels = bindings.usedChannels;
        // Vertices are taken from the first range of the first stream, and just when its stride is
        // that of GUIVertex. Other draws are kept with an empty vertex list, so the number of
        // draws stays right.
        if (streamCount > 0 && streams[0].buffer != nullptr && streams[0].stride == sizeof(GUIVertex) && rangeCount > 0)
        {
            const auto& bytes = static_cast<RecordingVertexBuffer*>(streams[0].buffer)->bytes;
            const size_t first = static_cast<size_t>(ranges[0].firstVertex) * sizeof(GUIVertex);
            const size_t count = static_cast<size_t>(ranges[0].vertexCount);
            // A range that runs past the end of the buffer leaves the list empty instead of half
            // filled.
            if (first + count * sizeof(GUIVertex) <= bytes.size())
            {
                draw.vertices.resize(count);
                std::memcpy(draw.vertices.data(), bytes.data() + first, count * sizeof(GUIVertex));
            }
        }
        if (indexBuffer != nullptr && rangeCount > 0)
        {
            const auto& bytes = static_cast<RecordingIndexBuffer*>(indexBuffer)->bytes;
            // The range starts at a byte offset while indices are 16 bits wide: byte 12 is index
            // 6.
            const size_t first = ranges[0].firstIndexByte / 2;
            // Both bytes of an index must lie inside the buffer. With 12 bytes, index 5 ends at
            // byte 11 and is read; index 6 would need byte 13 and ends the loop.
            for (size_t i = 0; i < static_cast<size_t>(ranges[0].indexCount) && (first + i) * 2 + 1 < bytes.size(); ++i)
            {
                uint16_t index;
                // Copying the two bytes makes no demand on the alignment of the byte array.
                std::memcpy(&index, bytes.data() + (first + i) * 2, 2);
                draw.indices.push_back(index);
            }
        }
        draws.push_back(draw);
    }

    std::vector<Draw> draws;
};

// Returns a reference, so a test can resize the screen by assigning to it. The static inside an
// inline function is one variable for the whole program, and its address stays valid for the
// TestScreen that holds it.
inline int32_t& ScreenWidth()
{
    static int32_t width = 1024;
    return width;
}
inline int32_t& ScreenHeight()
{
    static int32_t height = 768;
    return height;
}

// Shaders, materials and textures (stand-in language), transforms, cameras, meshes, fonts
// and the GUI classes; a recording device; a 1024 x 768 screen.
class GUIElementTest : public shader_test::ShaderFixture
{
protected:
    void SetUp() override
    {
        ShaderFixture::SetUp();
        // The sizes are statics and outlive a test, so a size changed by an earlier one is put
        // back here.
        ScreenWidth() = 1024;
        ScreenHeight() = 768;
        ResetGraphicsCaps();
        // Follows the base SetUp so that this device is the current one for the rest of the test.
        SetGfxDevice(&device);
        RegisterClassCallbacks(Transform::kClassID, &Transform::RegisterClassAndHooks, nullptr, nullptr, nullptr);
        RegisterBehaviourClassCallbacks();
        RegisterClassCallbacks(Camera::kClassID, &RegisterClass<Camera>, nullptr, nullptr, nullptr);
        RegisterClassCallbacks(Mesh::kClassID, &RegisterMeshClass, nullptr, nullptr, nullptr);
        RegisterClassCallbacks(TextRendering::Font::kClassID, &TextRendering::RegisterFontClass, nullptr, nullptr,
                               nullptr);
        RegisterClassCallbacks(GUIElement::kClassID, &TextRendering::RegisterGUIElementClass, nullptr, nullptr,
                               nullptr);
        RegisterClassCallbacks(GUILayer::kClassID, &TextRendering::RegisterGUILayerClass, nullptr, nullptr, nullptr);
        RegisterClassCallbacks(GUITexture::kClassID, &TextRendering::RegisterGUITextureClass, nullptr, nullptr,
                               nullptr);
        RegisterClassCallbacks(GUIText::kClassID, &TextRendering::RegisterGUITextClass, nullptr, nullptr, nullptr);
        InitializeEngineClasses();
        // These three classes are registered above with no initialize callback, so their
        // InitializeClass is called by hand once the registrations are done.
        Camera::InitializeClass();
        Mesh::InitializeClass();
        GUILayer::InitializeClass();
        RegisterMessageDefinitions();
        CreateMessageDispatchTable();
        BuildMessageDispatchTable();
        CreateRenderManager();
        // Takes the addresses, not the values, of the two sizes.
        testScreen = std::make_unique<camera_test::TestScreen>(&ScreenWidth(), &ScreenHeight());
        // The declaration and NewShader share the same source string; declaring comes first so
        // that the shader can be found under it.
        language.Declare("gui texture shader", "Hidden/Internal-GUITexture");
        guiShader = shader_test::NewShader("gui texture shader");
        TextRendering::SetGUITextureShaderForTesting(guiShader);
    }

    void TearDown() override
    {
        // The shared pointers to fonts, shaders and text meshes are cleared while their objects
        // still exist, so none of them is left pointing at something destroyed below.
        TextRendering::TextMeshGenerator::ReleaseAll();
        TextRendering::SetDefaultFontForTesting(nullptr);
        TextRendering::ResetGUITextDefaultFontForTesting();
        TextRendering::SetGUITextureShaderForTesting(nullptr);
        testScreen.reset();
        dynamic_array<int32_t> ids(kMemTempAlloc);
        // The IDs are gathered into a list first, because destroying objects changes the set that
        // is being searched.
        FindLoadedInstanceIDsOfClass(kClassIDObject, ids, false);
        for (int32_t id : ids)
            DestroyObjectByInstanceID(id);
        // The services go after the objects, which may still call on them while being destroyed.
        DestroyRenderManager();
        DestroyMessageDispatchTable();
        ReleaseMessageDefinitions();
        GUILayer::CleanupClass();
        TextRendering::GUITexture::CleanupClass();
        Camera::CleanupClass();
        SetTransformHierarchyHooks(nullptr);
        ShaderFixture::TearDown();
        // The device is a member of the fixture and ends with it, so the global pointer must not
        // outlive this point.
        SetGfxDevice(nullptr);
        ResetGraphicsCaps();
    }

    // A camera (with a GUI layer) covering the whole screen.
    Camera* MakeCamera()
    {
        GameObject* go = CreateGameObject("camera", "Transform", nullptr);
        auto* camera = static_cast<Camera*>(CreateObjectOfClass(Camera::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        camera->Reset();
        go->AddComponentInternal(camera);
        // Stored in the member for tests to use. A second call overwrites it, so a test with two
        // cameras has to save the first layer itself.
        layer = static_cast<GUILayer*>(CreateObjectOfClass(GUILayer::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        layer->Reset();
        go->AddComponentInternal(layer);
        return camera;
    }

    // Makes an element on a game object of its own, with the transform set before the element is
    // attached. A scale of 0 in x and y leaves a GUITexture's size to its pixel inset; layerIndex
    // is what a camera's culling mask is matched against.
    template <class T>
    T* MakeElement(const Vector3f& position, const Vector3f& scale = Vector3f(1.0f, 1.0f, 1.0f), uint32_t layerIndex = 0)
    {
        GameObject* go = CreateGameObject("element", "Transform", nullptr);
        go->SetLayer(layerIndex);
        Transform* transform = static_cast<Transform*>(go->GetTransform());
        transform->SetLocalPosition(position);
        transform->SetLocalScale(scale);
        auto* element = static_cast<T*>(CreateObjectOfClass(T::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        element->Reset();
        go->AddComponentInternal(element);
        return element;
    }

    // Any padding depends on the graphics caps, so a test that changes npotSupport does it before
    // calling this.
    Texture2D* MakeTexture(int32_t width, int32_t height)
    {
        auto* texture = static_cast<Texture2D*>(CreateObjectOfClass(Texture2D::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        texture->Reset();
        texture->InitTexture(width, height, kTexFormatRGBA32);
        return texture;
    }

    GUIDevice device;
    Shader* guiShader = nullptr;
    std::unique_ptr<camera_test::TestScreen> testScreen;
    GUILayer* layer = nullptr;
};
} // namespace gui_test
