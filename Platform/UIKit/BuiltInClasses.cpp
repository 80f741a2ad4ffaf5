#include <mutex>

#include "Platform/UIKit/Bundle.h"
#include "Platform/UIKit/Controls.h"
#include "Platform/UIKit/Images.h"
#include "Platform/UIKit/TextInput.h"
#include "Platform/UIKit/UIKit.h"
#include "Platform/UIKit/WebView.h"

namespace uikit
{
// Class objects are made on first use; lookups by name need them made first.
void EnsureBuiltInClassesRegistered()
{
    static std::once_flag once;
    std::call_once(once, [] {
        Class* const classes[] = {
            &Object::StaticClass(),       &BoxBase::StaticClass(),           &Exception::StaticClass(),
            &Dictionary::StaticClass(),   &Error::StaticClass(),             &UUID::StaticClass(),
            &URL::StaticClass(),          &Notification::StaticClass(),      &NotificationCenter::StaticClass(),
            &Timer::StaticClass(),        &RunLoop::StaticClass(),           &Condition::StaticClass(),
            &OperationQueue::StaticClass(), &Layer::StaticClass(),           &DisplayLink::StaticClass(),
            &Responder::StaticClass(),    &View::StaticClass(),              &ScreenMode::StaticClass(),
            &Screen::StaticClass(),       &Window::StaticClass(),            &TransitionCoordinator::StaticClass(),
            &ViewController::StaticClass(), &Touch::StaticClass(),           &Event::StaticClass(),
            &Device::StaticClass(),       &Application::StaticClass(),       &Control::StaticClass(),
            &Button::StaticClass(),       &BarButtonItem::StaticClass(),     &Toolbar::StaticClass(),
            &TextInputView::StaticClass(), &TextField::StaticClass(),        &TextView::StaticClass(),
            &WebView::StaticClass(),      &Bundle::StaticClass(),            &UserDefaults::StaticClass(),
            &AdIdentifierManager::StaticClass(), &UIImage::StaticClass(),     &ImageView::StaticClass(),
            &ActivityIndicatorView::StaticClass(),
        };
        (void)classes;
    });
}
} // namespace uikit
