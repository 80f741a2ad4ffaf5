/*
 * Builds a GUI texture or GUI text from each input and takes it through reading, checking,
 * wake-up, measuring and drawing. The initializer runs once beforehand and leaves shared objects
 * behind: a font, a material, a texture and one type tree per element kind. An input makes its own
 * game object, attaches the element, fills it from the bytes and may then point its references at
 * the shared objects. The game object and the text mesh generators are released before the next
 * input.
 */
#include "Runtime/Text/Tests/Fuzz/GUIElementFieldsFuzzTarget.h"

#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/Shader.h"
#include "Runtime/Graphics/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Graphics/Tests/TextureClassesSetup.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ComponentRequirements.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifiers.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/GUIElement.h"
#include "Runtime/Text/GUIText.h"
#include "Runtime/Text/GUITexture.h"
#include "Runtime/Text/Tests/BitmapTestFont.h"
#include "Runtime/Text/TextMeshGenerator.h"
#include "Tests/Fuzz/FuzzEngineSetup.h"
#include "Tests/Fuzz/FuzzFieldReaders.h"

namespace
{
using TextRendering::GUIText;
using TextRendering::GUITexture;

// The position in this array is the element kind taken from the input, and g_GUIElementTrees is
// indexed by the same kind, so the order here decides what a stored input means.
constexpr int32_t kGUIElementFieldsClasses[2] = {GUITexture::kClassID, GUIText::kClassID};
TypeTree* g_GUIElementTrees[2] = {};
TextRendering::Font* g_GUIElementFont = nullptr;
Talvo::Material* g_GUIElementMaterial = nullptr;
Texture2D* g_GUIElementTexture = nullptr;

void RegisterTransformForGUIElementFuzzing()
{
    Transform::RegisterClassAndHooks();
}

template <class T>
T* NewObject()
{
    return static_cast<T*>(CreateObjectOfClass(T::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
}

} // namespace

void GUIElementFieldsFuzzInitialize()
{
    PrepareEngineForFuzzing();
    static RecordingGfxDevice s_Device;
    SetGfxDevice(&s_Device);
    InitializeObjectModel();
    RegisterClassCallbacks(Transform::kClassID, &RegisterTransformForGUIElementFuzzing, nullptr, nullptr, nullptr);
    RegisterBehaviourClassCallbacks();
    RegisterClassCallbacks(Shader::kClassID, &RegisterShaderClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(Talvo::Material::kClassID, &RegisterMaterialClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(Mesh::kClassID, &RegisterMeshClass, &Mesh::InitializeClass, nullptr, nullptr);
    RegisterClassCallbacks(TextRendering::Font::kClassID, &TextRendering::RegisterFontClass, nullptr, nullptr,
                           nullptr);
    RegisterClassCallbacks(TextRendering::GUIElement::kClassID, &TextRendering::RegisterGUIElementClass, nullptr,
                           nullptr, nullptr);
    RegisterClassCallbacks(TextRendering::GUILayer::kClassID, &TextRendering::RegisterGUILayerClass,
                           &TextRendering::GUILayer::InitializeClass, nullptr, nullptr);
    RegisterClassCallbacks(GUITexture::kClassID, &TextRendering::RegisterGUITextureClass, nullptr, nullptr,
                           &GUITexture::CleanupClass);
    RegisterClassCallbacks(GUIText::kClassID, &TextRendering::RegisterGUITextClass, nullptr, nullptr, nullptr);
    InitializeTextureClassesForTests();
    // Messages follow the class registrations, and the dispatch table is created before it is
    // filled.
    RegisterMessageDefinitions();
    CreateMessageDispatchTable();
    BuildMessageDispatchTable();

    // A shader without passes: materials made from it draw nothing, but everything before
    // the draw runs.
    Shader* shader = NewObject<Shader>();
    TextRendering::SetGUITextureShaderForTesting(shader);
    g_GUIElementMaterial = Talvo::Material::CreateMaterial(shader, 0);
    g_GUIElementTexture = NewObject<Texture2D>();
    g_GUIElementTexture->Reset();
    g_GUIElementTexture->InitTexture(16, 8, kTexFormatRGBA32);
    g_GUIElementFont = gui_test::MakeBitmapTestFont(g_GUIElementMaterial);
    // MakeBitmapTestFont is given the material alone, so the texture is attached afterwards.
    g_GUIElementFont->m_Texture = g_GUIElementTexture;
    TextRendering::SetDefaultFontForTesting(g_GUIElementFont);
    // Comes after all registrations, since a tree is built from the class ID of the component.
    for (int kind = 0; kind < 2; ++kind)
        g_GUIElementTrees[kind] = BuildComponentTypeTree(kGUIElementFieldsClasses[kind]);
}

int GUIElementFieldsFuzzOneInput(const uint8_t* data, size_t size)
{
    // Both header bytes are read below. An input of exactly two bytes goes on with no field data.
    if (size < 2)
        return 0;
    // Six values cover all pairs, then repeat: 4 gives kind 1 and reader 1, a text from the
    // swapped stream, while 6 gives kind 0 and reader 0, the same as 0.
    const int kind = (data[0] / 3) % 2;
    const int reader = data[0] % 3;
    const uint8_t references = data[1];
    GameObject* owner = CreateGameObject("fields", "Transform", nullptr);
    // Different x and y keep the axes apart: on the 1024 x 768 screen the position is the point
    // 512, 192.
    static_cast<Transform*>(owner->GetTransform())->SetLocalPosition(Vector3f(0.5f, 0.25f, 1.0f));
    Component* element = AddComponent(*owner, kGUIElementFieldsClasses[kind], nullptr, nullptr);
    // Without an element there is nothing to read into, but the game object already exists and
    // must still go.
    if (element == nullptr)
    {
        DestroyGameObjectHierarchy(*owner);
        return 0;
    }
    ReadFuzzComponentFields(*element, *owner, reader, g_GUIElementTrees[kind], data + 2, size - 2);
    // Mapping follows the read, which would otherwise overwrite it. With the bit clear, the
    // reference from the input stays as it was read.
    if (auto* texture = ObjectCast<GUITexture>(element); texture != nullptr && (references & 1) != 0)
        texture->m_Texture = g_GUIElementTexture;
    if (auto* text = ObjectCast<GUIText>(element); text != nullptr)
    {
        if ((references & 1) != 0)
            text->m_Font = g_GUIElementFont;
        if ((references & 2) != 0)
            text->m_Material = g_GUIElementMaterial;
    }
    // The fields come straight from the input, so they are checked before the wake-up works with
    // them.
    element->CheckConsistency();
    element->AwakeAfterLoad(kAwakeFromLoadDefault);

    // Both classes that kind can choose derive from GUIElement, so the cast needs no test.
    auto* gui = static_cast<TextRendering::GUIElement*>(element);
    // The second screen is one unit wide and three high, which leaves almost no room for rounding,
    // borders or insets.
    for (const Rectf& screen : {Rectf(0.0f, 0.0f, 1024.0f, 768.0f), Rectf(0.0f, 0.0f, 1.0f, 3.0f)})
    {
        gui->GetScreenRect(screen);
        gui->RenderGUIElement(screen);
    }
    DestroyGameObjectHierarchy(*owner);
    // Follows the destruction of the element that drew with the generators, so that one input's
    // text meshes do not stay around for the next.
    TextRendering::TextMeshGenerator::ReleaseAll();
    return 0;
}
