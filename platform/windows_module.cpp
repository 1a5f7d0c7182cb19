#include "platform/windows_module.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/dirfd.h"
#include "platform/system.h"

namespace qv::platform {

namespace {

// Whether a module or its folder may be trusted: owned by root or by the
// running user, and writable by no one else. `what` is empty for the module
// itself, or names the folder.
bool Trusted(const struct stat& st, const std::string& what, std::string& error) {
  const std::string subject = what.empty() ? std::string() : "its folder " + what + " ";
  if (st.st_uid != 0 && st.st_uid != ::geteuid()) {
    error = (what.empty() ? "it " : subject) + "belongs to another user";
    return false;
  }
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    error = (what.empty() ? "it " : subject) + "may be written by other users";
    return false;
  }
  return true;
}

// The loader's text with the descriptor's name replaced by the module's.
std::string LoaderText(const char* reason, const std::string& opened, const std::string& path,
                       const std::string& fallback) {
  std::string text = reason != nullptr ? reason : fallback;
  for (size_t at; (at = text.find(opened)) != std::string::npos;) text.replace(at, opened.size(), path);
  return text;
}

}  // namespace

WindowsEntry LoadWindowsModule(const std::string& path, std::string& error) {
  // A name without "/" would send the loader searching the library path.
  if (path.empty() || path[0] != '/') {
    error = "not an absolute path";
    return nullptr;
  }
  // The module runs with the program's rights: another user's module, or one
  // in a folder where another user could have put it, is never loaded. The
  // folder and the module are checked through descriptors and the loader is
  // handed the very file checked.
  const std::string folderPath(FolderPart(path));
  int code = 0;
  Descriptor folder = OpenFolder(folderPath, code);
  struct stat st;
  if (!folder.IsOpen() || ::fstat(folder.Get(), &st) != 0) {
    error = std::strerror(folder.IsOpen() ? errno : code);
    return nullptr;
  }
  if (!Trusted(st, folderPath, error)) return nullptr;
  const std::string name(NamePart(path));
  Descriptor file(::openat(folder.Get(), name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (!file.IsOpen()) {
    error = errno == ELOOP ? "it is a symbolic link" : std::strerror(errno);
    return nullptr;
  }
  if (::fstat(file.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    error = "not a regular file";
    return nullptr;
  }
  if (!Trusted(st, std::string(), error)) return nullptr;
  const std::string opened = "/proc/self/fd/" + std::to_string(file.Get());
  void* module = ::dlopen(opened.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    error = LoaderText(::dlerror(), opened, path, "cannot be loaded");
    return nullptr;
  }
  ::dlerror();
  void* entry = ::dlsym(module, kWindowsEntryName);
  if (entry == nullptr) {
    error = LoaderText(::dlerror(), opened, path, std::string("no ") + kWindowsEntryName);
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
