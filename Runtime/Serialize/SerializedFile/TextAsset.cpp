#include "Runtime/Serialize/SerializedFile/TextAsset.h"

#include "Runtime/Objects/ClassRegistry.h"

TextAsset::TextAsset(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}

bool TextAsset::SetScriptText(const char* text, size_t length)
{
    m_Script.assign(text != nullptr ? text : "", text != nullptr ? length : 0);
    return true;
}

const EngineString& TextAsset::GetScriptName() const
{
    static const EngineString kEmpty;
    return kEmpty;
}

TALVO_IMPLEMENT_OBJECT_SERIALIZE(TextAsset)

void RegisterTextAssetClass()
{
    RegisterClass<TextAsset>();
}
