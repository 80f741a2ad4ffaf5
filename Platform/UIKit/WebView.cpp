/*
 * Logs each load and answers the delegate before the call returns. Both load methods append to
 * m_Loads before the first callback, so a delegate finds the load recorded and may start another,
 * which nests inside the outer call. Only an accepted HTML text replaces m_ShownHTML; a failed
 * load leaves the earlier page.
 */
#include "Platform/UIKit/WebView.h"

namespace uikit
{
const char* const kWebViewLinuxErrorDomain = "TalvoWebViewLinux";
const char* const kWebViewNotAvailableDescription = "Web pages cannot be shown on this platform.";

Class& WebView::StaticClass()
{
    static Class& cls = Class::Define("UIWebView", &View::StaticClass(), FactoryFor<WebView>(), nullptr);
    return cls;
}

void WebView::LoadRequest(const char* urlText)
{
    // A callback may drop the last outside reference; this one holds the view until the method
    // returns.
    Ref<WebView> keep(this);
    WebLoad load;
    load.kind = WebLoad::kURLRequest;
    const bool valid = urlText != nullptr && IsValidURLText(urlText);
    if (valid)
        load.url = urlText;
    m_Loads.push_back(load);

    WebError error;
    if (valid)
    {
        error.domain = kWebViewLinuxErrorDomain;
        error.code = kWebViewErrorNotAvailable;
        error.localizedDescription = kWebViewNotAvailableDescription;
    }
    else
    {
        error.domain = kURLErrorDomain;
        error.code = kURLErrorUnsupportedURL;
        error.localizedDescription = kUnsupportedURLDescription;
    }
    // The delegate may replace what is shown (an error page) from inside the callback.
    if (m_Delegate)
        m_Delegate->WebViewDidStartLoad(*this);
    // Tested again because the start callback may have cleared the delegate.
    if (m_Delegate)
        m_Delegate->WebViewDidFailLoad(*this, error);
}

void WebView::LoadHTMLString(const std::string& html, const std::optional<std::string>& baseURL)
{
    Ref<WebView> keep(this);
    WebLoad load;
    load.kind = WebLoad::kHTMLString;
    load.baseURL = baseURL;
    // Counted in bytes: 1048576 still loads, 1048577 fails with no start callback and is recorded
    // without its text.
    if (html.size() > kMaxHTMLLength)
    {
        m_Loads.push_back(load);
        if (m_Delegate)
            m_Delegate->WebViewDidFailLoad(*this, WebError{kWebViewLinuxErrorDomain, kWebViewErrorNotAvailable,
                                                           "The page is too large."});
        return;
    }
    load.html = html;
    load.shown = true;
    m_Loads.push_back(load);
    m_ShownHTML = html;
    if (m_Delegate)
        m_Delegate->WebViewDidStartLoad(*this);
    if (m_Delegate)
        m_Delegate->WebViewDidFinishLoad(*this);
}
} // namespace uikit
