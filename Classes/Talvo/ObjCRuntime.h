#pragma once

#include <functional>
#include <memory>
#include <string_view>
#include <typeindex>

#include "Platform/UIKit/ObjectRuntime.h"

// Installs an implementation for a selector the class already knows (its own or an
// inherited method): added to the class with that method's signature, or replacing the
// class's own one. An unknown selector is a programming error (the assertion "m"), and so
// is an implementation of another signature than the known method's: neither installs
// anything.
void ObjCSetKnownInstanceMethod(uikit::Class* cls, std::string_view selector, std::type_index signature,
                                std::shared_ptr<const void> implementation);

template <class R, class... A>
void ObjCSetKnownInstanceMethod(uikit::Class* cls, std::string_view selector,
                                std::function<R(uikit::Object&, A...)> implementation)
{
    ObjCSetKnownInstanceMethod(cls, selector, typeid(R(A...)),
                               std::make_shared<const std::function<R(uikit::Object&, A...)>>(std::move(implementation)));
}
