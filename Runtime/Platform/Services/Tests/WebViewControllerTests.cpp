/*
 * Checks the web view controller against a fake key window and a fake run-state function, with no
 * network involved. The fixture installs both before each test, so Load has a window to add its
 * views to and Action has a player to resume. Load is expected to finish its whole failure path
 * before it returns: the refused request and the error page that replaces it are both read back
 * straight afterwards. A separate test without the fixture covers the escaping and cutting of the
 * error text.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Platform/Services/WebViewController.h"

namespace
{
// Records each call in order, so a test can check the number of calls and the notify flag as well
// as the final state.
std::vector<std::pair<int32_t, bool>> gRunStateCalls;
int32_t gRunState = 2;

void FakeSetPlayerRunState(int32_t state, bool notify)
{
    gRunStateCalls.emplace_back(state, notify);
    gRunState = state;
}

// The run-state function is a process-wide pointer, so TearDown clears it to keep one test's fake
// from reaching the next.
struct WebViewControllerFixture : ::testing::Test
{
    void SetUp() override
    {
        gRunStateCalls.clear();
        // Starts away from 0, so that a close which sets 0 shows up as a change.
        gRunState = 2;
        SetWebViewPlayerRunStateFunction(&FakeSetPlayerRunState);
        // Hidden beforehand, so that Load showing the bar and Action hiding it again are both
        // visible changes.
        uikit::Application::Shared().SetStatusBarHidden(true);
        m_Window = uikit::New<uikit::Window>(uikit::Rect{0, 0, 320, 480});
        m_Window->MakeKeyAndVisible();
    }
    void TearDown() override
    {
        SetWebViewPlayerRunStateFunction(nullptr);
        m_Window = nullptr;
    }
    uikit::Ref<uikit::Window> m_Window;
};

// Built from the web view's own description rather than by the formatter, so the comparison also
// checks the formatter's frame. It matches only while that description holds no character that
// gets escaped.
const std::string kNotAvailablePage = std::string("<html><center><font size=+5 color='red'>An error occurred:<br>") +
                                      uikit::kWebViewNotAvailableDescription + "</font></center></html>";
} // namespace

TEST_F(WebViewControllerFixture, BuildsItsViews)
{
    WebViewController controller;
    uikit::WebView& web = controller.GetWebView();
    // The two frames meet without a gap: 16 + 432 = 448, where the button starts, and 448 + 32 =
    // 480, the height of the window.
    EXPECT_EQ(web.Frame(), (uikit::Rect{0, 16, 320, 432}));
    EXPECT_EQ(web.BackgroundColor(), uikit::kWhiteColor);
    EXPECT_TRUE(web.ScalesPageToFit());
    EXPECT_EQ(web.Delegate(), &controller);
    uikit::Button& close = controller.GetCloseButton();
    EXPECT_EQ(close.ButtonType(), 1);
    EXPECT_EQ(close.Frame(), (uikit::Rect{0, 448, 320, 32}));
    EXPECT_EQ(close.Title(uikit::kControlStateNormal), "Close");
    EXPECT_EQ(close.BackgroundColor(), uikit::kClearColor);
    EXPECT_EQ(web.Superview(), nullptr); // shown only by Load
}

TEST_F(WebViewControllerFixture, LoadShowsViewsRefusesTheURLAndShowsTheErrorPage)
{
    WebViewController controller;
    uikit::View& window = *uikit::Application::Shared().KeyWindow();
    controller.Load("https://example.com/help");

    const auto& subviews = window.Subviews();
    ASSERT_GE(subviews.size(), 2u);
    EXPECT_EQ(subviews[subviews.size() - 2].Get(), &controller.GetWebView()); // web view first, then the button
    EXPECT_EQ(subviews.back().Get(), &controller.GetCloseButton());
    EXPECT_FALSE(uikit::Application::Shared().IsStatusBarHidden());

    // One Load leaves two entries: the refused request, then the HTML string that the failure
    // callback loads in its place.
    const auto& loads = controller.GetWebView().Loads();
    ASSERT_EQ(loads.size(), 2u);
    EXPECT_EQ(loads[0].kind, uikit::WebLoad::kURLRequest);
    EXPECT_EQ(loads[0].url, "https://example.com/help");
    EXPECT_FALSE(loads[0].shown); // never fetched on Linux
    EXPECT_EQ(loads[1].kind, uikit::WebLoad::kHTMLString);
    EXPECT_FALSE(loads[1].baseURL.has_value());
    EXPECT_EQ(controller.GetWebView().ShownHTML(), kNotAvailablePage);

    // The close button still closes it and resumes a paused player.
    controller.GetCloseButton().SendActionsForControlEvents(uikit::kControlEventTouchUpInside);
    EXPECT_EQ(controller.GetWebView().Superview(), nullptr);
    EXPECT_EQ(controller.GetCloseButton().Superview(), nullptr);
    EXPECT_TRUE(uikit::Application::Shared().IsStatusBarHidden());
    EXPECT_EQ(gRunStateCalls, (std::vector<std::pair<int32_t, bool>>{{0, true}}));
    EXPECT_EQ(gRunState, 0);

    // Closing a running player leaves it running.
    controller.Action();
    EXPECT_EQ(gRunState, 0);
}

TEST_F(WebViewControllerFixture, MalformedURLShowsTheUnsupportedPage)
{
    WebViewController controller;
    controller.Load("not a url");
    // The attempt is still recorded, with an empty URL, and fails through the same callback as a
    // refused one.
    EXPECT_EQ(controller.GetWebView().Loads()[0].url, "");
    EXPECT_NE(controller.GetWebView().ShownHTML().find("unsupported URL"), std::string::npos);
    controller.Action();
}

TEST_F(WebViewControllerFixture, DestructionTakesTheViewsDown)
{
    uikit::View& window = *uikit::Application::Shared().KeyWindow();
    // Compared as a difference, so views already in the window do not matter.
    const size_t before = window.Subviews().size();
    {
        WebViewController controller;
        controller.Load("http://example.com");
        EXPECT_EQ(window.Subviews().size(), before + 2);
    }
    EXPECT_EQ(window.Subviews().size(), before);
}

TEST(WebViewErrorPage, DescriptionIsEscapedAndBounded)
{
    EXPECT_EQ(FormatWebViewErrorPage("The host <b>x</b> & 'y' said \"no\""),
              "<html><center><font size=+5 color='red'>An error occurred:<br>"
              "The host &lt;b&gt;x&lt;/b&gt; &amp; &#39;y&#39; said &quot;no&quot;</font></center></html>");
    EXPECT_EQ(FormatWebViewErrorPage(nullptr),
              "<html><center><font size=+5 color='red'>An error occurred:<br></font></center></html>");
    // The single leading byte puts each two-byte character at an odd offset, so the limit of 1024
    // falls between the two bytes of one. The cut must then step back to 1023, which is the limit
    // minus one.
    std::string longText = "x";
    for (size_t i = 0; i < kMaxWebViewErrorDescription; ++i)
        longText += "\xC3\xA9";
    const EngineString page = FormatWebViewErrorPage(longText.c_str());
    const size_t frame = std::strlen("<html><center><font size=+5 color='red'>An error occurred:<br>") +
                         std::strlen("</font></center></html>");
    EXPECT_EQ(page.size(), frame + kMaxWebViewErrorDescription - 1);
}
