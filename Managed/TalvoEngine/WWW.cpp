#include "Managed/TalvoEngine/WWW.h"

namespace TalvoEngine
{
void WWW::InitWWW(System::String* url, aot::Array<uint8_t>* postData, aot::Array<System::String*>* headers)
{
    AOT_ICALL(void (*)(WWW*, System::String*, aot::Array<uint8_t>*, aot::Array<System::String*>*), WWWCalls::InitWWW)(
        this, url, postData, headers);
}

void WWW::DestroyWWW(bool cancel)
{
    AOT_ICALL(void (*)(WWW*, icall::Bool), WWWCalls::DestroyWWW)(this, icall::ToNative(cancel));
}

void WWW::Dispose()
{
    DestroyWWW(true);
}

bool WWW::get_isDone()
{
    return icall::FromNative(AOT_ICALL(icall::Bool (*)(WWW*), WWWCalls::get_isDone)(this));
}

System::String* WWW::get_error()
{
    return AOT_ICALL(System::String* (*)(WWW*), WWWCalls::get_error)(this);
}

System::String* WWW::get_responseHeadersString()
{
    return AOT_ICALL(System::String* (*)(WWW*), WWWCalls::get_responseHeadersString)(this);
}

aot::Array<uint8_t>* WWW::get_bytes()
{
    return AOT_ICALL(aot::Array<uint8_t>* (*)(WWW*), WWWCalls::get_bytes)(this);
}

Texture2D* WWW::GetTexture(bool markNonReadable)
{
    return AOT_ICALL(Texture2D* (*)(WWW*, icall::Bool), WWWCalls::GetTexture)(this, icall::ToNative(markNonReadable));
}

Texture2D* WWW::get_texture()
{
    return GetTexture(false);
}

Texture2D* WWW::get_textureNonReadable()
{
    return GetTexture(true);
}

void WWW::Finalize()
{
    ReleaseBeforeBaseFinalizer(this, [this] { DestroyWWW(false); });
}
} // namespace TalvoEngine

AOT_DEFINE_CLASS(TalvoEngine::WWW, "TalvoEngine", "WWW")
{
    d.Flags(aot::kTypeAttrSealed | aot::kTypeAttrSequentialLayout);
    AOT_FIELD(m_Ptr).Flags(aot::kFieldPrivate);
    AOT_CONSTRUCTOR(System::String*);
    AOT_CONSTRUCTOR(System::String*, aot::Array<uint8_t>*);
    AOT_CONSTRUCTOR(System::String*, aot::Array<uint8_t>*, aot::Array<System::String*>*);
    AOT_METHOD(Dispose);
    AOT_METHOD(get_isDone);
    AOT_METHOD(get_error);
    AOT_METHOD(get_responseHeadersString);
    AOT_METHOD(get_bytes);
    AOT_METHOD(get_texture);
    AOT_METHOD(get_textureNonReadable);
    AOT_METHOD(Finalize).Flags(aot::kMethodFamily | aot::kMethodVirtual);
    AOT_METHOD(InitWWW).Flags(aot::kMethodPrivate);
    AOT_METHOD(DestroyWWW).Flags(aot::kMethodPrivate);
    AOT_METHOD(GetTexture).Flags(aot::kMethodPrivate);
}
