/*
 * Puts a web view and a close button over the key window and takes them down again when the button
 * is pressed. The controller is the web view's delegate, so a failed load comes back to it and is
 * answered with a generated HTML page. Closing reaches the player through a process-wide function
 * pointer, which has to be set beforehand for the player to resume. Both views live as long as the
 * controller, so it can be loaded again after closing.
 */
#include "Runtime/Platform/Services/WebViewController.h"

#include <cstring>
#include <optional>
#include <string>

#include "Runtime/Platform/iOS/PlatformEvents.h"

namespace
{
WebViewSetPlayerRunStateFunction gSetPlayerRunState = nullptr;

const char* const kErrorPagePrefix = "<html><center><font size=+5 color='red'>An error occurred:<br>";
const char* const kErrorPageSuffix = "</font></center></html>";
} // namespace

void SetWebViewPlayerRunStateFunction(WebViewSetPlayerRunStateFunction function)
{
    gSetPlayerRunState = function;
}

WebViewSetPlayerRunStateFunction GetWebViewPlayerRunStateFunction()
{
    return gSetPlayerRunState;
}

EngineString FormatWebViewErrorPage(const char* description)
{
    if (!description)
        description = "";
    // The limit counts bytes before escaping, so the page can grow past it: 1024 '<' characters
    // become 4096 bytes.
    size_t length = std::strlen(description);
    if (length > kMaxWebViewErrorDescription)
    {
        length = kMaxWebViewErrorDescription;
        // A byte of the form 10xxxxxx continues a UTF-8 character, so the cut moves back to that
        // character's first byte. With a two-byte character at 1023 and 1024, the length drops
        // from 1024 to 1023 and the whole character is left out.
        while (length > 0 && (static_cast<unsigned char>(description[length]) & 0xC0) == 0x80)
            --length;
    }
    // The description may carry text from the page or the server: never let it become markup.
    EngineString page(kErrorPagePrefix);
    for (size_t i = 0; i < length; ++i)
    {
        switch (description[i])
        {
        case '<': page += "&lt;"; break;
        case '>': page += "&gt;"; break;
        case '&': page += "&amp;"; break;
        case '"': page += "&quot;"; break;
        case '\'': page += "&#39;"; break;
        default: page += description[i]; break;
        }
    }
    page += kErrorPageSuffix;
    return page;
}

WebViewController::WebViewController()
{
    m_WebView = uikit::New<uikit::WebView>(kWebViewFrame);
    m_WebView->SetBackgroundColor(uikit::kWhiteColor);
    m_WebView->SetScalesPageToFit(true);
    m_WebView->SetDelegate(this);

    m_CloseButton = uikit::New<uikit::Button>(uikit::Button::kButtonTypeRoundedRect);
    m_CloseButton->SetFrame(kCloseButtonFrame);
    m_CloseButton->SetTitle("Close", uikit::kControlStateNormal);
    m_CloseButton->SetBackgroundColor(uikit::kClearColor);
    m_CloseButton->AddTarget([this] { Action(); }, uikit::kControlEventTouchUpInside);
}

WebViewController::~WebViewController()
{
    // The delegate is a plain pointer to this object, so it is cleared first, in case the web view
    // outlives the controller through another reference.
    m_WebView->SetDelegate(nullptr);
    m_WebView->RemoveFromSuperview();
    m_CloseButton->RemoveFromSuperview();
}

void WebViewController::Load(const char* urlText)
{
    uikit::Application& application = uikit::Application::Shared();
    if (uikit::Window* window = application.KeyWindow())
    {
        // Added in this order so that the button lies above the web view.
        window->AddSubview(m_WebView.Get());
        window->AddSubview(m_CloseButton.Get());
    }
    application.SetStatusBarHidden(false);
    m_WebView->LoadRequest(urlText);
}

void WebViewController::Action()
{
    m_WebView->RemoveFromSuperview();
    m_CloseButton->RemoveFromSuperview();
    uikit::Application::Shared().SetStatusBarHidden(true);
    if (gSetPlayerRunState)
        gSetPlayerRunState(kPlayerRunning, true);
}

void WebViewController::WebViewDidFailLoad(uikit::WebView& webView, const uikit::WebError& error)
{
    // The error page itself failing must not start another round.
    if (m_ShowingErrorPage)
        return;
    // Set around the call, because a failure reported while the page loads would re-enter this
    // method.
    m_ShowingErrorPage = true;
    const EngineString page = FormatWebViewErrorPage(error.localizedDescription.c_str());
    webView.LoadHTMLString(std::string(page.c_str(), page.size()), std::nullopt);
    m_ShowingErrorPage = false;
}
