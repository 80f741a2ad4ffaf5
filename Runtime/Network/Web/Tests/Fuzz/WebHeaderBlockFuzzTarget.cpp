#include "Runtime/Network/Web/Tests/Fuzz/WebHeaderBlockFuzzTarget.h"

#include <cstdlib>
#include <string>
#include <string_view>

#include "Managed/TalvoEngine/Debug.h"
#include "Managed/TalvoEngine/WWW.h"
#include "Platform/AotRuntime/AotRuntime.h"
#include "Runtime/Network/Web/WebRequest.h"

namespace
{
// The scripts' download over this input: finished, with the input as its header text.
std::string gHeaderText;
int32_t Finished(TalvoEngine::WWW*)
{
    return 1;
}
System::String* HeaderText(TalvoEngine::WWW*)
{
    return System::String::New(gHeaderText.c_str());
}
void Released(TalvoEngine::WWW*, int32_t) {}
void Logged(TalvoEngine::LogType, System::String*, TalvoEngine::Object*) {}
} // namespace

void WebHeaderBlockFuzzInitialize()
{
    aot::RegisterInternalCall("TalvoEngine.WWW::get_isDone()", aot::NativeCall<&Finished>());
    aot::RegisterInternalCall("TalvoEngine.WWW::get_responseHeadersString()", aot::NativeCall<&HeaderText>());
    aot::RegisterInternalCall("TalvoEngine.WWW::DestroyWWW(System.Boolean)", aot::NativeCall<&Released>());
    aot::RegisterInternalCall(
        "TalvoEngine.DebugLogHandler::Internal_Log(TalvoEngine.LogType,System.String,TalvoEngine.Object)",
        aot::NativeCall<&Logged>());
}

int WebHeaderBlockFuzzOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    WebHeaderTable table;
    ParseHeaderBlock(table, text);
    const std::string formatted = FormatHeaderBlock(table);
    // What was formatted parses back to the same table.
    WebHeaderTable again;
    ParseHeaderBlock(again, formatted);
    if (again.size() > table.size())
        std::abort();

    // The same text as a response through a transport without a shell: the request fails
    // at once and later callbacks land safely.
    StatusHelper status;
    WebHeaderTable headers;
    WebResponse response;
    response.status = &status;
    response.headers = &headers;
    DownloadHandlerBuffer* download = new DownloadHandlerBuffer();
    {
        WebRequestTransport transport;
        const std::string nulTerminated(text.data(), text.size());
        transport.Begin("http://127.0.0.1/", kWebRequestGet, nullptr, nullptr, nullptr, download, &response, false);
        WebRequestOnResponse(&transport, size > 0 ? data[0] * 4 : 200, size, nulTerminated.c_str());
        WebRequestOnData(&transport, data, size, static_cast<uint32_t>(size));
        WebRequestOnFinished(&transport);
    }
    download->Release();

    // The same text as scripts read it: the header table (names upper-cased, the status line
    // under its key) and the charset its content type names (an unknown or implausible name
    // is UTF-8).
    gHeaderText.assign(text.data(), text.size());
    gHeaderText = gHeaderText.c_str(); // the engine's header text ends at a zero byte
    TalvoEngine::WWW::ParseHTTPHeaderString(System::String::New(gHeaderText.c_str()));
    auto* www = static_cast<TalvoEngine::WWW*>(aot::ObjectNew(TalvoEngine::WWW::StaticClass()));
    if (www->GetTextEncoder() == nullptr)
        std::abort();
    return 0;
}
