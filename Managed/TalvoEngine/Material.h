#pragma once

// Materials and shaders: copies of materials, their colours, textures, numbers and
// keywords by property name or by the interned property ID.

#include "Managed/TalvoEngine/Texture.h"

namespace TalvoEngine
{
class Shader final : public Object
{
    AOT_CLASS(Shader, Object)
    Shader() {}

    // Equal names give equal IDs for the whole run (the engine interns the name).
    static int32_t PropertyToID(System::String* name);
};

class Material final : public Object
{
    AOT_CLASS(Material, Object)
    // A new material with the source's shader and properties.
    explicit Material(Material* source) { Internal_CreateWithMaterial(this, source); }

    static void Internal_CreateWithMaterial(Material* self, Material* source);

    // The main colour and main texture properties of the engine's shaders.
    Color get_color() { return GetColor(MainColorName()); }
    void set_color(Color value) { SetColor(MainColorName(), value); }
    Texture* get_mainTexture() { return GetTexture(Shader::PropertyToID(MainTextureName())); }

    void SetColor(int32_t nameID, Color color);
    void SetColor(System::String* name, Color color) { SetColor(Shader::PropertyToID(name), color); }
    Color GetColor(int32_t nameID);
    Color GetColor(System::String* name) { return GetColor(Shader::PropertyToID(name)); }
    void SetTexture(int32_t nameID, Texture* texture);
    void SetTexture(System::String* name, Texture* texture) { SetTexture(Shader::PropertyToID(name), texture); }
    Texture* GetTexture(int32_t nameID);
    Texture* GetTexture(System::String* name) { return GetTexture(Shader::PropertyToID(name)); }
    void SetFloat(int32_t nameID, float value);
    void SetFloat(System::String* name, float value) { SetFloat(Shader::PropertyToID(name), value); }
    // Integers are kept as floats.
    void SetInt(System::String* name, int32_t value)
    {
        SetFloat(Shader::PropertyToID(name), static_cast<float>(value));
    }
    // True when the material's shader has the property.
    bool HasProperty(int32_t nameID);
    bool HasProperty(System::String* name) { return HasProperty(Shader::PropertyToID(name)); }

    void EnableKeyword(System::String* keyword);
    void DisableKeyword(System::String* keyword);

    static System::String* MainColorName();
    static System::String* MainTextureName();
};
} // namespace TalvoEngine
