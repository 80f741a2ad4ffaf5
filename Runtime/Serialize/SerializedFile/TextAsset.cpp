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

template <class TransferFunction>
void TextAsset::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Script, "m_Script", kMetaHidden | kMetaBit26);
    transfer.Align();
    transfer.Transfer(m_PathName, "m_PathName", kMetaHidden);
    transfer.Align();
}

TALVO_IMPLEMENT_OBJECT_SERIALIZE(TextAsset)

void RegisterTextAssetClass()
{
    RegisterClass<TextAsset>();
}
