#pragma once

#include <cstddef>

#include "Runtime/Core/Strings/EngineString.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Serialize/ObjectSerialize.h"

// Raw text or bytes (m_Script, any byte values, length kept) and the path it was
// imported from. Script sources and shaders derive from it and keep their text here.
class TextAsset : public NamedObject
{
    TALVO_OBJECT_CLASS(TextAsset, NamedObject, 49, false)
    TALVO_DECLARE_OBJECT_SERIALIZE()

public:
    TextAsset(MemoryLabel label, ObjectCreationMode mode);

    void AwakeAfterLoad(int32_t mode) override {}

    // Replaces the text; always succeeds.
    virtual bool SetScriptText(const char* text, size_t length);
    // Plain assets and script sources store the text; shaders also parse it.
    virtual void SetScript(const char* text, size_t length) { SetScriptText(text, length); }
    // Empty for plain text assets.
    virtual const EngineString& GetScriptName() const;

    bool SetScriptText(const EngineString& text) { return SetScriptText(text.data(), text.size()); }
    const EngineString& GetScriptText() const { return m_Script; }
    const EngineString& GetPathName() const { return m_PathName; }
    void SetPathName(const char* path) { m_PathName = path; }

protected:
    EngineString m_PathName;
    EngineString m_Script;
};

// In the header: shaders derive from text assets and transfer these fields first.
template <class TransferFunction>
void TextAsset::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Script, "m_Script", kMetaHidden | kMetaBit26);
    transfer.Align();
    transfer.Transfer(m_PathName, "m_PathName", kMetaHidden);
    transfer.Align();
}

// Adds TextAsset to the class registry (its ancestors first).
void RegisterTextAssetClass();
