#include "Classes/DesktopInput.h"

#include "Classes/UI/TalvoView.h"
#include "Platform/UIKit/Host.h"
#include "Runtime/Input/InputShellEntries.h"

namespace
{
// A point of the main screen (from its top left) to the engine's screen pixels (from the
// bottom left), through the engine's view as the touch table measures a touch.
void ReportMouseAt(double x, double y)
{
    TalvoView* view = TalvoGetMainView();
    if (view == nullptr)
        return;
    const uikit::Point inView = view->ConvertPointFromView(uikit::Point{x, y}, nullptr);
    const uikit::Rect bounds = view->Bounds();
    if (!(bounds.width > 0) || !(bounds.height > 0))
        return;
    const double width = view->ReportedPixelWidth();
    const double height = view->ReportedPixelHeight();
    ShellReportMousePosition(static_cast<float>(width * inView.x / bounds.width),
                             static_cast<float>(height * (1.0 - inView.y / bounds.height)));
}

void Deliver(const uikit::DesktopInputEvent& event)
{
    switch (event.kind)
    {
    case uikit::DesktopInputEvent::kKey:
        // A name the engine's table does not know is no key of the engine's.
        if (const int code = ShellKeyCodeForName(event.name.c_str()); code != 0)
            ShellReportKeyState(code, event.pressed);
        break;
    case uikit::DesktopInputEvent::kMove:
        ReportMouseAt(event.x, event.y);
        break;
    case uikit::DesktopInputEvent::kWheel:
        ShellReportMouseScroll(static_cast<float>(event.x), static_cast<float>(event.y));
        break;
    }
}
} // namespace

void ConnectHostDesktopInput(bool connect)
{
    uikit::SetDesktopInputListener(connect ? uikit::DesktopInputListener(&Deliver) : uikit::DesktopInputListener());
}
