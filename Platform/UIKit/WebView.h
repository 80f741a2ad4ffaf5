#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Platform/UIKit/UIKit.h"

// The web view of the in-app browser. Nothing is fetched or rendered on Linux: the view
// records every request and answers each URL request with a load failure; HTML text
// handed to it directly is recorded as the page on show (not rendered or run).
namespace uikit
{
struct WebError
{
    std::string domain;
    int64_t code = 0;
    std::string localizedDescription;
};

// Domain and code of the refusal to load a URL on Linux.
extern const char* const kWebViewLinuxErrorDomain;
constexpr int64_t kWebViewErrorNotAvailable = 1;
extern const char* const kWebViewNotAvailableDescription;
// A text that is not a URL fails with kURLErrorUnsupportedURL (FoundationObjects.h).

class WebView;

// Every method is optional.
class WebViewDelegate
{
public:
    virtual ~WebViewDelegate() = default;
    virtual void WebViewDidStartLoad(WebView& webView) {}
    virtual void WebViewDidFinishLoad(WebView& webView) {}
    virtual void WebViewDidFailLoad(WebView& webView, const WebError& error) {}
};

// What the web view was asked to show.
struct WebLoad
{
    enum Kind
    {
        kURLRequest,
        kHTMLString,
    };
    Kind kind = kURLRequest;
    std::string url;  // the URL text of a request ("" when the text was not a URL)
    std::string html; // the text of an HTML load
    std::optional<std::string> baseURL;
    bool shown = false; // HTML loads are recorded as shown; URL requests never are
};

class WebView : public View
{
    UIKIT_OBJECT_CLASS(WebView)
public:
    // HTML texts larger than this are refused (reported as a failed load).
    static constexpr size_t kMaxHTMLLength = 1 << 20;

    WebView() = default;
    explicit WebView(const Rect& frame) : View(frame) {}

    bool ScalesPageToFit() const { return m_ScalesPageToFit; }
    void SetScalesPageToFit(bool scales) { m_ScalesPageToFit = scales; }
    // Not retained.
    void SetDelegate(WebViewDelegate* delegate) { m_Delegate = delegate; }
    WebViewDelegate* Delegate() const { return m_Delegate; }

    // Records the request and reports start, then failure, to the delegate: on Linux the
    // URL is neither fetched nor run. A null or malformed text (IsValidURLText) fails as
    // unsupported. Delegate calls are made at once, inside the call.
    void LoadRequest(const char* urlText);
    // Records the HTML as the page on show and reports start and finish.
    void LoadHTMLString(const std::string& html, const std::optional<std::string>& baseURL);

    const std::vector<WebLoad>& Loads() const { return m_Loads; }
    // The HTML of the page on show; empty when none.
    const std::string& ShownHTML() const { return m_ShownHTML; }

private:
    bool m_ScalesPageToFit = false;
    WebViewDelegate* m_Delegate = nullptr;
    std::vector<WebLoad> m_Loads;
    std::string m_ShownHTML;
};
} // namespace uikit
