#pragma once

// The scripting side of animation bindings on script components: finding the component
// whose script class derives from a curve's script, its managed instance and class, the
// layout of its script's fields and the managed reference fields. The animation module
// installs it in the binding cache at start-up (SetScriptBindingSupport).

struct ScriptBindingSupport;

const ScriptBindingSupport& GetAnimationScriptBindingSupport();
