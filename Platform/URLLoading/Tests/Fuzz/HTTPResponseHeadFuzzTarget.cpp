#include "Platform/URLLoading/Tests/Fuzz/HTTPResponseHeadFuzzTarget.h"

#include <cstdlib>
#include <string_view>

#include "Platform/URLLoading/HTTPResponseHead.h"
#include "Platform/URLLoading/URLLoading.h"

void HTTPResponseHeadFuzzInitialize() {}

int HTTPResponseHeadFuzzOneInput(const uint8_t* data, size_t size)
{
    using uikit::HTTPResponseHeadReader;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    HTTPResponseHeadReader reader;
    bool trailer = false;
    size_t fed = 0;
    for (size_t at = 0; at < input.size();)
    {
        size_t end = input.find('\n', at);
        end = end == std::string_view::npos ? input.size() : end + 1;
        std::string_view line = input.substr(at, end - at);
        at = end;
        if (!trailer && line.find('\0') != std::string_view::npos)
        {
            trailer = true; // the body went by: what follows are trailer fields
            continue;
        }
        fed += line.size();
        const HTTPResponseHeadReader::LineResult result = trailer ? reader.CountTrailerLine(line) : reader.ReadLine(line);
        if (result == HTTPResponseHeadReader::LineResult::kTooLarge || result == HTTPResponseHeadReader::LineResult::kTooManyFields)
            return 0; // the transfer ends here
        if (result == HTTPResponseHeadReader::LineResult::kHeadComplete)
        {
            // Three digits at most, and an interim response never completes a head.
            if (!reader.HasStatus() || reader.Status() < 0 || reader.Status() > 999 ||
                (reader.Status() >= 100 && reader.Status() < 200))
                std::abort();
            if (reader.Fields().Count() > uikit::URLConnection::kMaxResponseHeaderFields)
                std::abort();
            uikit::Ref<uikit::URL> url = uikit::URL::FromString("http://127.0.0.1/", nullptr);
            uikit::Ref<uikit::HTTPURLResponse> response = uikit::New<uikit::HTTPURLResponse>(
                url, reader.Status(), reader.Version(), reader.Fields());
            if (response->ExpectedContentLength() < -1)
                std::abort();
        }
    }
    // Bounded as promised: nothing past the limit was taken in.
    if (fed > uikit::URLConnection::kMaxResponseHeaderBytes)
        std::abort();
    return 0;
}
