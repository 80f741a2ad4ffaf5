/*
 * Checks how a web view logs and reports loads, how views own their subviews, and how a button
 * picks which actions to run. The web view tests attach a recording delegate before loading, then
 * compare the view's load log with the events the delegate received. The other tests read state
 * straight from the objects. Each test builds its own objects, so none depends on another's order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/UIKit/Controls.h"
#include "Platform/UIKit/WebView.h"

using namespace uikit;

namespace
{
// Flattens callbacks into strings so that one vector comparison checks their order, number and
// error details together.
struct WebRecordingDelegate : WebViewDelegate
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
    Ref<WebView> web = New<WebView>(Rect{0, 16, 320, 432});
    WebView& view = *web;
    WebRecordingDelegate delegate;
    view.SetDelegate(&delegate);
    view.LoadRequest("https://example.com/page?q=1#top");
    // Stops the test on a wrong count, because indexing an empty log below would be undefined.
    ASSERT_EQ(view.Loads().size(), 1u);
    EXPECT_EQ(view.Loads()[0].kind, WebLoad::kURLRequest);
    EXPECT_EQ(view.Loads()[0].url, "https://example.com/page?q=1#top");
    EXPECT_FALSE(view.Loads()[0].shown);
    EXPECT_TRUE(view.ShownHTML().empty());
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"start", "fail TalvoWebViewLinux 1"}));
}

TEST(WebView, MalformedURLTextsFailAsUnsupported)
{
    const char* bad[] = {nullptr, "", "no scheme", "1http://x", "http//x", "http://a b", "javascript:<script>",
                         "http://x/\x01", "http://\xC3\xA9"};
    for (const char* text : bad)
    {
        // A fresh view for each text keeps the log at one entry and the events free of earlier
        // failures.
        Ref<WebView> web = New<WebView>(Rect{});
        WebView& view = *web;
        WebRecordingDelegate delegate;
        view.SetDelegate(&delegate);
        view.LoadRequest(text);
        ASSERT_EQ(view.Loads().size(), 1u);
        // A malformed text is logged as an empty url, unlike a well-formed but refused one, which
        // keeps its text.
        EXPECT_EQ(view.Loads()[0].url, "") << (text ? text : "null");
        EXPECT_EQ(delegate.events, (std::vector<std::string>{"start", "fail NSURLErrorDomain -1002"}))
            << (text ? text : "null");
    }
    // The prefix supplies a scheme, so length is the flaw under test: 5 + kMaxURLLength + 1
    // characters, six over the limit.
    EXPECT_FALSE(IsValidURLText(std::string(kMaxURLLength + 1, 'a').insert(0, "http:")));
    EXPECT_TRUE(IsValidURLText("mailto:someone@example.com"));
}

TEST(WebView, HTMLIsRecordedAsShown)
{
    Ref<WebView> web = New<WebView>(Rect{});
    WebView& view = *web;
    WebRecordingDelegate delegate;
    view.SetDelegate(&delegate);
    view.LoadHTMLString("<html>hi</html>", std::nullopt);
    EXPECT_EQ(view.ShownHTML(), "<html>hi</html>");
    ASSERT_EQ(view.Loads().size(), 1u);
    EXPECT_TRUE(view.Loads()[0].shown);
    EXPECT_FALSE(view.Loads()[0].baseURL.has_value());
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"start", "finish"}));

    // One character over the limit fails the load, and the HTML shown earlier must survive it.
    view.LoadHTMLString(std::string(WebView::kMaxHTMLLength + 1, 'x'), std::nullopt);
    EXPECT_EQ(view.ShownHTML(), "<html>hi</html>");
    EXPECT_EQ(delegate.events.back(), "fail TalvoWebViewLinux 1");
}

TEST(View, SuperviewsRetainTheirSubviewsInOrder)
{
    Ref<View> root = New<View>(Rect{0, 0, 10, 10});
    Ref<View> a = New<View>();
    Ref<View> b = New<View>();
    root->AddSubview(a.Get());
    root->AddSubview(b.Get());
    root->AddSubview(a.Get()); // moves to the end
    ASSERT_EQ(root->Subviews().size(), 2u);
    EXPECT_EQ(root->Subviews()[0], b);
    EXPECT_EQ(root->Subviews()[1], a);
    // One count is the local Ref and one is root's; adding the view twice must not retain it
    // twice.
    EXPECT_EQ(a->RetainCount(), 2);
    b->RemoveFromSuperview();
    EXPECT_EQ(b->Superview(), nullptr);
    EXPECT_EQ(b->RetainCount(), 1);
    {
        // The parent dies with this scope while b lives on, so b's superview pointer must be
        // cleared or it would dangle.
        Ref<View> parent = New<View>();
        parent->AddSubview(b.Get());
    }
    EXPECT_EQ(b->Superview(), nullptr); // the superview went away
    // Releases the only Ref to root, which drops a's count from 2 to 1.
    root = nullptr;
    EXPECT_EQ(a->Superview(), nullptr);
    EXPECT_EQ(a->RetainCount(), 1);
}

TEST(Button, ActionsRunForTheirEventsOnly)
{
    Ref<Button> buttonRef = New<Button>(Button::kButtonTypeRoundedRect);
    Button& button = *buttonRef;
    button.SetTitle("Close", kControlStateNormal);
    EXPECT_EQ(button.Title(kControlStateNormal), "Close");
    // A state with no title of its own yields an empty string, not the normal state's "Close".
    EXPECT_EQ(button.Title(1), "");
    int upInside = 0;
    int other = 0;
    button.AddTarget([&] { ++upInside; }, kControlEventTouchUpInside);
    button.AddTarget([&] { ++other; }, 1);
    button.SendActionsForControlEvents(kControlEventTouchUpInside);
    EXPECT_EQ(upInside, 1);
    EXPECT_EQ(other, 0);
}
