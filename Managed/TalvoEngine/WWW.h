#pragma once

// Scripts' HTTP downloads: a handle class over the engine's reference-counted download.
// A coroutine that yields one resumes once the download is done.

#include "Managed/TalvoEngine/Object.h"
#include "Managed/TalvoEngine/Texture.h"
#include "Platform/AotRuntime/AotCollections.h"
#include "Platform/AotRuntime/AotCorlib.h"
#include "Platform/AotRuntime/AotText.h"

namespace TalvoEngine
{
struct WWWCalls
{
    static constexpr char InitWWW[] = "TalvoEngine.WWW::InitWWW(System.String,System.Byte[],System.String[])";
    static constexpr char DestroyWWW[] = "TalvoEngine.WWW::DestroyWWW(System.Boolean)";
    static constexpr char get_isDone[] = "TalvoEngine.WWW::get_isDone()";
    static constexpr char get_error[] = "TalvoEngine.WWW::get_error()";
    static constexpr char get_responseHeadersString[] = "TalvoEngine.WWW::get_responseHeadersString()";
    static constexpr char get_bytes[] = "TalvoEngine.WWW::get_bytes()";
    static constexpr char GetTexture[] = "TalvoEngine.WWW::GetTexture(System.Boolean)";
};

class WWW final : public System::Object
{
    AOT_CLASS(WWW, System::Object)
    // GET of the URL.
    explicit WWW(System::String* url) { InitWWW(url, nullptr, nullptr); }
    // POST of the bytes (GET when there are none).
    WWW(System::String* url, aot::Array<uint8_t>* postData) { InitWWW(url, postData, nullptr); }
    // With request headers as name, value, name, value ...
    WWW(System::String* url, aot::Array<uint8_t>* postData, aot::Array<System::String*>* headers)
    {
        InitWWW(url, postData, headers);
    }

    // Gives the download up (cancelling it); later calls raise the disposed exception.
    void Dispose();
    bool get_isDone();
    // Null when there is no error.
    System::String* get_error();
    System::String* get_responseHeadersString();
    aot::Array<uint8_t>* get_bytes();
    // Once done: the response headers by upper-cased name, the status line under "STATUS".
    System::Collections::Generic::Dictionary<System::String*, System::String*>* get_responseHeaders();
    // Once done: the body decoded as the charset of its content type (UTF-8 when none or unknown).
    System::String* get_text();
    System::Text::Encoding* GetTextEncoder();
    static System::Collections::Generic::Dictionary<System::String*, System::String*>* ParseHTTPHeaderString(
        System::String* input);
    Texture2D* get_texture();
    Texture2D* get_textureNonReadable();

    // Runs in the runtime's finaliser pass on the main thread.
    void Finalize() override;

    void InitWWW(System::String* url, aot::Array<uint8_t>* postData, aot::Array<System::String*>* headers);
    void DestroyWWW(bool cancel);
    Texture2D* GetTexture(bool markNonReadable);

    void* m_Ptr; // the native download, written by the engine
};
static_assert(AOT_OFFSETOF(WWW, m_Ptr) == 16, "a handle class keeps its native record first");
} // namespace TalvoEngine
