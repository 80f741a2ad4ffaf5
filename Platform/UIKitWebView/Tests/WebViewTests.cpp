/*
 * Checks what the web view records for each load and which callbacks follow, then the view tree
 * and the button's actions. The recording delegate turns each callback into a text, so comparing
 * one list covers the calls, their order and the error's domain and code. A URL request here ends
 * in a failure after its start, while HTML within the length limit is kept as shown.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/UIKitWebView/WebView.h"

using namespace uikitweb;

namespace
{
struct RecordingDelegate : WebViewDelegate
{
    std::vector<std::string> events;
    void WebViewDidStartLoad(WebView&) override { events.push_back("start"); }
    void WebViewDidFinishLoad(WebView&) override { events.push_back("finish"); }
    void WebViewDidFailLoad(WebView&, const WebError& error) override
    {
        events.push_back("fail " + error.domain + " " + std::to_string(error.code));
    }
};
} // namespace

TEST(WebView, URLRequestsAreRecordedAndRefused)
{
    WebView view(Rect{0, 16, 320, 432});
    RecordingDelegate delegate;
    view.SetDelegate(&delegate);
    view.LoadRequest("https://example.com/page?q=1#top");
    ASSERT_EQ(view.Loads().size(), 1u);
    EXPECT_EQ(view.Loads()[0].kind, WebLoad::kURLRequest);
    EXPECT_EQ(view.Loads()[0].url, "https://example.com/page?q=1#top");
    EXPECT_FALSE(view.Loads()[0].shown);
    EXPECT_TRUE(view.ShownHTML().empty());
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"start", "fail TalvoWebViewLinux 1"}));
}

TEST(WebView, MalformedURLTextsFailAsUnsupported)
{
    // Among these are a scheme that starts with a digit, one without its colon, and texts holding
    // a space, an angle bracket, a control byte or a character outside ASCII.
    const char* bad[] = {nullptr, "", "no scheme", "1http://x", "http//x", "http://a b", "javascript:<script>",
                         "http://x/\x01", "http://\xC3\xA9"};
    for (const char* text : bad)
    {
        // A fresh view and delegate for each text, so the lists hold this load alone.
        WebView view(Rect{});
        RecordingDelegate delegate;
        view.SetDelegate(&delegate);
        view.LoadRequest(text);
        ASSERT_EQ(view.Loads().size(), 1u);
        // A malformed request is still recorded, but with an empty address in place of the refused
        // text.
        EXPECT_EQ(view.Loads()[0].url, "") << (text ? text : "null");
        EXPECT_EQ(delegate.events, (std::vector<std::string>{"start", "fail NSURLErrorDomain -1002"}))
            << (text ? text : "null");
    }
    // Every character here is allowed and the scheme is valid, so only the length, six over the
    // limit, can refuse it.
    EXPECT_FALSE(IsValidURLText(std::string(kMaxURLLength + 1, 'a').insert(0, "http:").c_str()));
    EXPECT_TRUE(IsValidURLText("mailto:someone@example.com"));
}

TEST(WebView, HTMLIsRecordedAsShown)
{
    WebView view(Rect{});
    RecordingDelegate delegate;
    view.SetDelegate(&delegate);
    view.LoadHTMLString("<html>hi</html>", std::nullopt);
    EXPECT_EQ(view.ShownHTML(), "<html>hi</html>");
    ASSERT_EQ(view.Loads().size(), 1u);
    EXPECT_TRUE(view.Loads()[0].shown);
    EXPECT_FALSE(view.Loads()[0].baseURL.has_value());
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"start", "finish"}));

    // One character over the limit: the load fails and the HTML shown before stays.
    view.LoadHTMLString(std::string(WebView::kMaxHTMLLength + 1, 'x'), std::nullopt);
    EXPECT_EQ(view.ShownHTML(), "<html>hi</html>");
    EXPECT_EQ(delegate.events.back(), "fail TalvoWebViewLinux 1");
}

TEST(View, TreeKeepsOrderAndSurvivesDestruction)
{
    View root(Rect{0, 0, 10, 10});
    // One view is on the heap, so that it can be deleted while still in the tree, and the other on
    // the stack, so a parent must not delete its subviews.
    View* a = new View();
    View b;
    root.AddSubview(a);
    root.AddSubview(&b);
    root.AddSubview(a); // moves to the end
    EXPECT_EQ(root.Subviews(), (std::vector<View*>{&b, a}));
    // The destructor has to take the view out of its parent, or the list would keep a dangling
    // pointer.
    delete a;
    EXPECT_EQ(root.Subviews(), (std::vector<View*>{&b}));
    b.RemoveFromSuperview();
    EXPECT_TRUE(root.Subviews().empty());
    EXPECT_EQ(b.Superview(), nullptr);
    {
        View parent;
        parent.AddSubview(&b);
    }
    // The parent went first this time and must have cleared the child's link to it.
    EXPECT_EQ(b.Superview(), nullptr);
}

TEST(Button, ActionsRunForTheirEventsOnly)
{
    Button button(Button::kButtonTypeRoundedRect);
    button.SetTitle("Close", kControlStateNormal);
    EXPECT_EQ(button.Title(kControlStateNormal), "Close");
    // A state without a title of its own gives an empty text, not the normal state's title.
    EXPECT_EQ(button.Title(1), "");
    int upInside = 0;
    int other = 0;
    button.AddTarget([&] { ++upInside; }, kControlEventTouchUpInside);
    // Registered for another event, so the count stays 0 unless the event mask is ignored.
    button.AddTarget([&] { ++other; }, 1);
    button.SendActionsForControlEvents(kControlEventTouchUpInside);
    EXPECT_EQ(upInside, 1);
    EXPECT_EQ(other, 0);
}
