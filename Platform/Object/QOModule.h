// Loading a module (a shared library) by a fixed path, so that the classes it registers when it
// loads can then be found by name with QOClass::Lookup, and its entry points by their names.
#pragma once

#include <string>

// Loads the module at `path` with every symbol bound at once (a module that cannot bind fails
// here, not later at a call). Answers the module's handle, or null when the path is null or the
// module cannot be loaded, with `reason` (when given) saying why; a later call tries again.
// Loading the same module again answers the same handle. A loaded module is never unloaded: the
// classes it registered stay valid for the process. Any thread.
void* QOLoadModule(const char* path, std::string* reason = nullptr);

// The address of the function `name` (a C name) that the loaded `module` defines, or null when
// it defines none, with `reason` (when given) saying why.
void* QOModuleFunction(void* module, const char* name, std::string* reason = nullptr);
