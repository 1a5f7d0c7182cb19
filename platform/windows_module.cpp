#include "platform/windows_module.h"

#include <dlfcn.h>

#include <cstdio>

#include "platform/system.h"

namespace qv::platform {

WindowsEntry LoadWindowsModule(const std::string& path, std::string& error) {
  // A name without "/" would send the loader searching the library path.
  if (path.empty() || path[0] != '/') {
    error = "not an absolute path";
    return nullptr;
  }
  void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    const char* reason = ::dlerror();
    error = reason != nullptr ? reason : "cannot be loaded";
    return nullptr;
  }
  ::dlerror();
  void* entry = ::dlsym(module, kWindowsEntryName);
  if (entry == nullptr) {
    const char* reason = ::dlerror();
    error = reason != nullptr ? reason : std::string("no ") + kWindowsEntryName;
    ::dlclose(module);
    return nullptr;
  }
  return reinterpret_cast<WindowsEntry>(entry);
}

std::string WindowsModuleFailureText(const std::string& path, const std::string& error) {
  // The loader's own text mostly starts with the path; it is named once.
  std::string reason = error;
  if (reason.starts_with(path + ": ")) reason.erase(0, path.size() + 2);
  return "Cannot load the windows module " + path + " (" + reason + "); running on the console.";
}

bool RunWindowsModule(const char* fileName, int argc, char** argv, int& status) {
  const std::string path = ProgramFolder() + fileName;
  std::string error;
  WindowsEntry run = LoadWindowsModule(path, error);
  if (run == nullptr) {
    std::fprintf(stderr, "%s\n", WindowsModuleFailureText(path, error).c_str());
    return false;
  }
  status = run(argc, argv);
  return true;
}

}  // namespace qv::platform
