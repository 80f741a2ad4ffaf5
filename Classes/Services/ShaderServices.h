#pragma once

// The run-time shaders' operations, the parameter writer's value lookups and grab passes.

// The run-time shaders' operations (the parser installs parsing beside them), and the
// parameter writer reading values through the shader language's lookups.
void InstallShaderLanguageServices();
void RemoveShaderLanguageServices();
