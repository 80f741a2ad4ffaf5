#include "Runtime/Text/Tests/Fuzz/GUIElementFieldsFuzzTarget.h"

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Rect.h"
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
#include "Runtime/Serialize/Tests/ObjectFieldsTestSupport.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/GUIElement.h"
#include "Runtime/Text/GUIText.h"
#include "Runtime/Text/GUITexture.h"
#include "Runtime/Text/TextMeshGenerator.h"
#include "Tests/Fuzz/FuzzEngineSetup.h"

namespace
{
using TextRendering::GUIText;
using TextRendering::GUITexture;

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

// A bitmap font of the printable ASCII range: glyphs 10 wide, lines 20 high.
TextRendering::Font* MakeGUIElementFont()
{
    auto* font = NewObject<TextRendering::Font>();
    font->Reset();
    font->m_FontSize = 16;
    font->m_LineSpacing = 20.0f;
    font->m_Ascent = 12.0f;
    for (uint32_t code = 32; code < 127; ++code)
    {
        TextRendering::CharacterInfo info;
        info.index = code;
        info.vert = code == 32 ? Rectf() : Rectf(0.0f, 12.0f, 10.0f, -16.0f);
        info.uv = Rectf(0.0f, 0.0f, 0.1f, 0.1f);
        info.advance = 10.0f;
        font->m_CharacterRects.push_back(info);
    }
    font->RebuildCharacterLookup();
    font->m_DefaultMaterial = g_GUIElementMaterial;
    font->m_Texture = g_GUIElementTexture;
    return font;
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
    g_GUIElementFont = MakeGUIElementFont();
    TextRendering::SetDefaultFontForTesting(g_GUIElementFont);
    for (int kind = 0; kind < 2; ++kind)
    {
        GameObject* probe = CreateGameObject("probe", "Transform", nullptr);
        Object* element = AddComponent(*probe, kGUIElementFieldsClasses[kind], nullptr, nullptr);
        g_GUIElementTrees[kind] = new TypeTree();
        BuildObjectTypeTree(*element, *g_GUIElementTrees[kind], 0);
        DestroyGameObjectHierarchy(*probe);
    }
}

int GUIElementFieldsFuzzOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const int kind = (data[0] / 3) % 2;
    const int reader = data[0] % 3;
    const uint8_t references = data[1];
    GameObject* owner = CreateGameObject("fields", "Transform", nullptr);
    static_cast<Transform*>(owner->GetTransform())->SetLocalPosition(Vector3f(0.5f, 0.25f, 1.0f));
    Object* element = AddComponent(*owner, kGUIElementFieldsClasses[kind], nullptr, nullptr);
    if (element == nullptr)
    {
        DestroyGameObjectHierarchy(*owner);
        return 0;
    }
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(data + 2, data + size);
    if (reader == 2)
        ReadFieldsWithTree(*element, *g_GUIElementTrees[kind], bytes);
    else if (reader == 1)
        ReadFields<SwappedStreamReadTransfer>(*element, bytes);
    else
        ReadFields<StreamReadTransfer>(*element, bytes);
    // The stored owner reference is the scene's business: the element stays on its object.
    static_cast<Component*>(element)->SetGameObjectInternal(owner);
    if (auto* texture = ObjectCast<GUITexture>(element); texture != nullptr && (references & 1) != 0)
        texture->m_Texture = g_GUIElementTexture;
    if (auto* text = ObjectCast<GUIText>(element); text != nullptr)
    {
        if ((references & 1) != 0)
            text->m_Font = g_GUIElementFont;
        if ((references & 2) != 0)
            text->m_Material = g_GUIElementMaterial;
    }
    element->CheckConsistency();
    element->AwakeAfterLoad(kAwakeFromLoadDefault);

    auto* gui = static_cast<TextRendering::GUIElement*>(element);
    for (const Rectf& screen : {Rectf(0.0f, 0.0f, 1024.0f, 768.0f), Rectf(0.0f, 0.0f, 1.0f, 3.0f)})
    {
        gui->GetScreenRect(screen);
        gui->RenderGUIElement(screen);
    }
    DestroyGameObjectHierarchy(*owner);
    TextRendering::TextMeshGenerator::ReleaseAll();
    return 0;
}
