/*
 * Forwards shader and material operations to the engine through internal calls named by their
 * managed signatures. The header's overloads that take a property name turn it into an ID with
 * Shader::PropertyToID and then land in the ID versions here, so both forms share one engine call.
 * Colours cross by pointer and booleans through the icall conversions, while IDs, floats and
 * object references go as they are. The tables at the end describe both classes to the runtime.
 */
#include "Managed/TalvoEngine/Material.h"

namespace TalvoEngine
{
// ---- Shader -----------------------------------------------------------------------------------

int32_t Shader::PropertyToID(System::String* name)
{
    return AOT_ICALL(int32_t(*)(System::String*), "TalvoEngine.Shader::PropertyToID(System.String)")(name);
}

// ---- Material ---------------------------------------------------------------------------------

System::String* Material::MainColorName()
{
    // get_color and set_color pass this name through PropertyToID on every access; the ID is not
    // cached.
    return AOT_STRING("_Color");
}

System::String* Material::MainTextureName()
{
    return AOT_STRING("_MainTex");
}

// The constructor calls this with the object under construction as self. The source goes on to the
// engine without a null check here.
void Material::Internal_CreateWithMaterial(Material* self, Material* source)
{
    AOT_ICALL(void (*)(Material*, Material*),
              "TalvoEngine.Material::Internal_CreateWithMaterial(TalvoEngine.Material,TalvoEngine.Material)")
    (self, source);
}

// The engine takes the colour by reference (Color& in the name), so Set has a Color* although the
// caller hands over a value; icall::Call bridges the two.
void Material::SetColor(int32_t nameID, Color color)
{
    using Set = void (*)(Material*, int32_t, Color*);
    icall::Call(
        AOT_ICALL(Set,
                  "TalvoEngine.Material::INTERNAL_CALL_SetColor(TalvoEngine.Material,System.Int32,TalvoEngine.Color&)"),
        this, nameID, color);
}

// The engine call returns void and writes the colour through its last parameter. CallForValue
// supplies that storage and returns its content, which is why only this and nameID are passed.
Color Material::GetColor(int32_t nameID)
{
    using Get = void (*)(Material*, int32_t, Color*);
    return icall::CallForValue<Color>(
        AOT_ICALL(Get,
                  "TalvoEngine.Material::INTERNAL_CALL_GetColor(TalvoEngine.Material,System.Int32,TalvoEngine.Color&)"),
        this, nameID);
}

void Material::SetTexture(int32_t nameID, Texture* texture)
{
    AOT_ICALL(void (*)(Material*, int32_t, Texture*),
              "TalvoEngine.Material::SetTexture(System.Int32,TalvoEngine.Texture)")
    (this, nameID, texture);
}

Texture* Material::GetTexture(int32_t nameID)
{
    return AOT_ICALL(Texture * (*)(Material*, int32_t), "TalvoEngine.Material::GetTexture(System.Int32)")(this, nameID);
}

void Material::SetFloat(int32_t nameID, float value)
{
    AOT_ICALL(void (*)(Material*, int32_t, float), "TalvoEngine.Material::SetFloat(System.Int32,System.Single)")
    (this, nameID, value);
}

bool Material::HasProperty(int32_t nameID)
{
    return icall::FromNative(
        AOT_ICALL(icall::Bool (*)(Material*, int32_t), "TalvoEngine.Material::HasProperty(System.Int32)")(this, nameID));
}

void Material::EnableKeyword(System::String* keyword)
{
    AOT_ICALL(void (*)(Material*, System::String*), "TalvoEngine.Material::EnableKeyword(System.String)")
    (this, keyword);
}

void Material::DisableKeyword(System::String* keyword)
{
    AOT_ICALL(void (*)(Material*, System::String*), "TalvoEngine.Material::DisableKeyword(System.String)")
    (this, keyword);
}
} // namespace TalvoEngine

AOT_DEFINE_CLASS(TalvoEngine::Shader, "TalvoEngine", "Shader")
{
    d.Flags(aot::kTypeAttrSealed);
    AOT_METHOD(PropertyToID);
}

AOT_DEFINE_CLASS(TalvoEngine::Material, "TalvoEngine", "Material")
{
    using TalvoEngine::Color;
    using TalvoEngine::Texture;
    d.Flags(aot::kTypeAttrSealed);
    AOT_METHOD(get_color);
    AOT_METHOD(set_color);
    AOT_METHOD(get_mainTexture);
    // Overloaded names need a signature to say which function is meant: the int32_t form is the
    // engine call above, the String form the header's wrapper around it.
    AOT_METHOD_SIG(SetColor, void(Self::*)(int32_t, Color));
    AOT_METHOD_SIG(SetColor, void(Self::*)(System::String*, Color));
    AOT_METHOD_SIG(GetColor, Color(Self::*)(int32_t));
    AOT_METHOD_SIG(GetColor, Color(Self::*)(System::String*));
    AOT_METHOD_SIG(SetTexture, void(Self::*)(int32_t, Texture*));
    AOT_METHOD_SIG(SetTexture, void(Self::*)(System::String*, Texture*));
    AOT_METHOD_SIG(GetTexture, Texture * (Self::*)(int32_t));
    AOT_METHOD_SIG(GetTexture, Texture * (Self::*)(System::String*));
    AOT_METHOD_SIG(SetFloat, void(Self::*)(int32_t, float));
    AOT_METHOD_SIG(SetFloat, void(Self::*)(System::String*, float));
    // SetInt exists only in the form that takes a name, so the plain macro is enough.
    AOT_METHOD(SetInt);
    AOT_METHOD_SIG(HasProperty, bool(Self::*)(int32_t));
    AOT_METHOD_SIG(HasProperty, bool(Self::*)(System::String*));
    AOT_METHOD(EnableKeyword);
    AOT_METHOD(DisableKeyword);
}
