/*
 * Keeps an in-memory model of a small view tree, its buttons and a web view, and reports web loads
 * to a delegate. Parent and child views hold plain pointers to each other, and both ends are
 * updated together. A load is recorded first and then reported through callbacks that run before
 * the load method returns.
 */
#include "Platform/UIKitWebView/WebView.h"

#include <algorithm>
#include <cstring>

namespace uikitweb
{
const char* const kWebViewLinuxErrorDomain = "TalvoWebViewLinux";
const char* const kWebViewNotAvailableDescription = "Web pages cannot be shown on this platform.";
const char* const kURLErrorDomain = "NSURLErrorDomain";
const char* const kUnsupportedURLDescription = "unsupported URL";

View::~View()
{
    RemoveFromSuperview();
    // Clears the children's back pointers directly: calling RemoveFromSuperview on them would
    // erase from the vector being walked.
    for (View* child : m_Subviews)
        child->m_Superview = nullptr;
}

void View::AddSubview(View* view)
{
    if (!view || view == this)
        return;
    // Detaching first keeps a view in at most one list, once. Adding A again to a parent holding
    // [A, B] gives [B, A].
    view->RemoveFromSuperview();
    view->m_Superview = this;
    m_Subviews.push_back(view);
}

void View::RemoveFromSuperview()
{
    if (!m_Superview)
        return;
    std::vector<View*>& siblings = m_Superview->m_Subviews;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    m_Superview = nullptr;
}

View& GetKeyWindow()
{
    static View window(Rect{0, 0, 320, 480});
    return window;
}

namespace
{
bool g_StatusBarHidden = true;
}

void SetStatusBarHidden(bool hidden)
{
    g_StatusBarHidden = hidden;
}

bool IsStatusBarHidden()
{
    return g_StatusBarHidden;
}

void Button::SetTitle(const std::string& title, uint32_t state)
{
    for (auto& entry : m_Titles)
    {
        if (entry.first == state)
        {
            entry.second = title;
            return;
        }
    }
    m_Titles.emplace_back(state, title);
}

std::string Button::Title(uint32_t state) const
{
    for (const auto& entry : m_Titles)
    {
        if (entry.first == state)
            return entry.second;
    }
    return std::string();
}

void Button::AddTarget(std::function<void()> action, uint32_t controlEvents)
{
    // An empty function is dropped because calling it later would throw std::bad_function_call.
    if (action)
        m_Actions.emplace_back(controlEvents, std::move(action));
}

void Button::SendActionsForControlEvents(uint32_t controlEvents)
{
    // Copy: an action may remove or destroy the button's owner's views.
    const auto actions = m_Actions;
    for (const auto& entry : actions)
    {
        // Events are a bit mask: an action registered for 64 runs for 64 or 65, but not for 1. It
        // runs once even when several bits match.
        if (entry.first & controlEvents)
            entry.second();
    }
}

bool IsValidURLText(const char* text)
{
    if (!text)
        return false;
    const size_t length = std::strlen(text);
    if (length == 0 || length > kMaxURLLength)
        return false;
    const auto isAlpha = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    if (!isAlpha(text[0]))
        return false;
    size_t i = 1;
    while (i < length && (isAlpha(text[i]) || (text[i] >= '0' && text[i] <= '9') || text[i] == '+' || text[i] == '-' ||
                          text[i] == '.'))
        ++i;
    if (i >= length || text[i] != ':')
        return false;
    for (size_t j = 0; j < length; ++j)
    {
        const unsigned char c = static_cast<unsigned char>(text[j]);
        // The range test comes first, so c is not zero when strchr runs; strchr would match a zero
        // against the string's terminator.
        if (c <= 0x20 || c >= 0x7F || std::strchr("\"<>\\^`{|}", c))
            return false;
    }
    return true;
}

void WebView::LoadRequest(const char* urlText)
{
    WebLoad load;
    load.kind = WebLoad::kURLRequest;
    const bool valid = IsValidURLText(urlText);
    if (valid)
        load.url = urlText;
    // Recorded before the callbacks, so a delegate that reads Loads() sees this request, with an
    // empty url if the text was refused.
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
    // m_Delegate is read again because the start callback may have cleared or changed it.
    if (m_Delegate)
        m_Delegate->WebViewDidFailLoad(*this, error);
}

void WebView::LoadHTMLString(const std::string& html, const std::optional<std::string>& baseURL)
{
    WebLoad load;
    load.kind = WebLoad::kHTMLString;
    load.baseURL = baseURL;
    if (html.size() > kMaxHTMLLength)
    {
        // An oversized page is recorded without its text and with shown false. The delegate gets a
        // failure with no start before it, and the page already on show stays.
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
} // namespace uikitweb
