#pragma once

#include <cstddef>
#include <cstdint>

#include "Platform/UIKit/Controls.h"
#include "Platform/UIKit/WebView.h"
#include "Runtime/Core/Strings/EngineString.h"

// Shows a web page over the running game with a close button under it; closing resumes
// the player. On Linux the page is never fetched: the web view reports the failure and
// the controller shows its error page instead (see Platform/UIKit).
class WebViewController : public uikit::WebViewDelegate
{
public:
    // Fixed frames, in points.
    static constexpr uikit::Rect kWebViewFrame = {0, 16, 320, 432};
    static constexpr uikit::Rect kCloseButtonFrame = {0, 448, 320, 32};

    // Builds both views.
    WebViewController();
    // Removes both views from their superview and releases them.
    ~WebViewController() override;
    WebViewController(const WebViewController&) = delete;
    WebViewController& operator=(const WebViewController&) = delete;

    // Adds the web view, then the close button, to the key window (when there is one),
    // shows the status bar and asks the web view to load the URL.
    void Load(const char* urlText);
    // The close button's action: removes both views, hides the status bar and sets the
    // player running (with notification).
    void Action();

    void WebViewDidStartLoad(uikit::WebView& webView) override {}
    void WebViewDidFinishLoad(uikit::WebView& webView) override {}
    // Shows the red error page with the error's description (HTML-escaped).
    void WebViewDidFailLoad(uikit::WebView& webView, const uikit::WebError& error) override;

    uikit::WebView& GetWebView() { return *m_WebView; }
    uikit::Button& GetCloseButton() { return *m_CloseButton; }

private:
    uikit::Ref<uikit::WebView> m_WebView;
    uikit::Ref<uikit::Button> m_CloseButton;
    bool m_ShowingErrorPage = false;
};

// The error page for a description: characters with a meaning in HTML are escaped, and a
// description beyond kMaxWebViewErrorDescription bytes is cut at a character boundary.
constexpr size_t kMaxWebViewErrorDescription = 1024;
EngineString FormatWebViewErrorPage(const char* description);

// How closing sets the player's run state; the player installs SetPlayerRunState here.
// Without it closing only removes the views.
typedef void (*WebViewSetPlayerRunStateFunction)(int32_t state, bool notify);
void SetWebViewPlayerRunStateFunction(WebViewSetPlayerRunStateFunction function);
WebViewSetPlayerRunStateFunction GetWebViewPlayerRunStateFunction();
