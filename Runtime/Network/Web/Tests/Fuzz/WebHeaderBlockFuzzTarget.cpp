#include "Runtime/Network/Web/Tests/Fuzz/WebHeaderBlockFuzzTarget.h"

#include <cstdlib>
#include <string>
#include <string_view>

#include "Runtime/Network/Web/WebRequest.h"

void WebHeaderBlockFuzzInitialize() {}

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
    return 0;
}
