#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The few views the in-app web view needs: a view tree with frames, the key window, the
// status bar flag, a rounded-rectangle button and a web view. Nothing is drawn on Linux.
// The web view records every request; it never fetches or runs a URL, and answers each
// URL request with a load failure. HTML text handed to it directly is recorded as the
// page on show (nothing is rendered or run).
namespace uikitweb
{
struct Rect
{
    double x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

struct Color
{
    float r = 0, g = 0, b = 0, a = 0;
    friend bool operator==(const Color&, const Color&) = default;
};
constexpr Color kWhiteColor = {1, 1, 1, 1};
constexpr Color kClearColor = {0, 0, 0, 0};

// A view in a tree. The tree does not own views: a view leaves its superview and lets go
// of its subviews when it is destroyed.
class View
{
public:
    explicit View(const Rect& frame = Rect()) : m_Frame(frame) {}
    virtual ~View();
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    const Rect& Frame() const { return m_Frame; }
    void SetFrame(const Rect& frame) { m_Frame = frame; }
    const Color& BackgroundColor() const { return m_Background; }
    void SetBackgroundColor(const Color& color) { m_Background = color; }

    // Moves the view to the end of this view's subviews (from any other superview).
    void AddSubview(View* view);
    void RemoveFromSuperview();
    View* Superview() const { return m_Superview; }
    const std::vector<View*>& Subviews() const { return m_Subviews; }

private:
    Rect m_Frame;
    Color m_Background = kClearColor;
    View* m_Superview = nullptr;
    std::vector<View*> m_Subviews;
};

// The application's key window (a full-screen view on Linux).
View& GetKeyWindow();

// The status bar's visibility; hidden while a game runs.
void SetStatusBarHidden(bool hidden);
bool IsStatusBarHidden();

// Control events (the platform's bit values).
constexpr uint32_t kControlEventTouchUpInside = 64;
// Control states.
constexpr uint32_t kControlStateNormal = 0;

class Button : public View
{
public:
    static constexpr int kButtonTypeRoundedRect = 1;

    explicit Button(int buttonType) : m_Type(buttonType) {}

    int ButtonType() const { return m_Type; }
    void SetTitle(const std::string& title, uint32_t state);
    // Empty when no title was set for the state.
    std::string Title(uint32_t state) const;
    void AddTarget(std::function<void()> action, uint32_t controlEvents);
    // What a touch does: runs the actions registered for any of the events, in order.
    void SendActionsForControlEvents(uint32_t controlEvents);

private:
    int m_Type;
    std::vector<std::pair<uint32_t, std::string>> m_Titles;
    std::vector<std::pair<uint32_t, std::function<void()>>> m_Actions;
};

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
// The platform's error for a text that is not a URL.
extern const char* const kURLErrorDomain;
constexpr int64_t kURLErrorUnsupportedURL = -1002;
extern const char* const kUnsupportedURLDescription;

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

// A URL text the platform would accept: at most kMaxURLLength bytes, a scheme
// (letter, then letters, digits, "+", "-", ".") followed by ":", and only printable
// ASCII characters other than space, '"', '<', '>', '\\', '^', '`', '{', '|', '}'.
constexpr size_t kMaxURLLength = 8192;
bool IsValidURLText(const char* text);

class WebView : public View
{
public:
    // HTML texts larger than this are refused (reported as a failed load).
    static constexpr size_t kMaxHTMLLength = 1 << 20;

    explicit WebView(const Rect& frame) : View(frame) {}

    bool ScalesPageToFit() const { return m_ScalesPageToFit; }
    void SetScalesPageToFit(bool scales) { m_ScalesPageToFit = scales; }
    void SetDelegate(WebViewDelegate* delegate) { m_Delegate = delegate; }
    WebViewDelegate* Delegate() const { return m_Delegate; }

    // Records the request and reports start, then failure, to the delegate: on Linux the
    // URL is neither fetched nor run. A null or malformed text fails as unsupported.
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
} // namespace uikitweb
