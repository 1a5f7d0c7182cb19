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
#include "platform/trust.h"

namespace qv::platform {

namespace {

// A module refused for `reason` (the text after the module's name).
Failure Refused(int code, std::string reason) { return Failure{code, {}, std::move(reason)}; }

// The loader's text with the descriptor's name replaced by the module's.
std::string LoaderText(const char* reason, const std::string& opened, const std::string& path,
                       const std::string& fallback) {
  std::string text = reason != nullptr ? reason : fallback;
  for (size_t at; (at = text.find(opened)) != std::string::npos;) text.replace(at, opened.size(), path);
  return text;
}

}  // namespace

Result<WindowsEntry> LoadWindowsModule(const std::string& path) {
  // A name without "/" would send the loader searching the library path.
  if (path.empty() || path[0] != '/') return Refused(EINVAL, "not an absolute path");
  // The module runs with the program's rights: another user's module, or one
  // in a folder where another user could have put it, is never loaded. The
  // folder and the module are checked through descriptors and the loader is
  // handed the very file checked.
  const std::string folderPath(FolderPart(path));
  Result<Descriptor> folder = OpenFolder(folderPath);
  if (!folder) return Fail(folder.code());
  struct stat st;
  if (::fstat(folder->Get(), &st) != 0) return Fail(errno);
  // The rule of everything the programs read as their own: owned by root or
  // the running user, writable by no one else.
  if (Status trusted = TrustedOwnerAndMode(st, "its folder " + folderPath + " "); !trusted) return trusted.failure();
  const std::string name(NamePart(path));
  Descriptor file(::openat(folder->Get(), name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (!file.IsOpen()) return errno == ELOOP ? Refused(ELOOP, "it is a symbolic link") : Fail(errno);
  if (::fstat(file.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return Refused(EINVAL, "not a regular file");
  if (Status trusted = TrustedOwnerAndMode(st, "it "); !trusted) return trusted.failure();
  const std::string opened = "/proc/self/fd/" + std::to_string(file.Get());
  void* module = ::dlopen(opened.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) return Refused(0, LoaderText(::dlerror(), opened, path, "cannot be loaded"));
  ::dlerror();
  void* entry = ::dlsym(module, kWindowsEntryName);
  if (entry == nullptr) {
    Failure missing = Refused(0, LoaderText(::dlerror(), opened, path, std::string("no ") + kWindowsEntryName));
    ::dlclose(module);
    return missing;
  }
  return reinterpret_cast<WindowsEntry>(entry);
}

std::string WindowsModuleFailureText(const std::string& path, const std::string& error) {
  // The loader's own text mostly starts with the path; it is named once.
  std::string reason = error;
  if (reason.starts_with(path + ": ")) reason.erase(0, path.size() + 2);
  return "Cannot load the windows module " + path + " (" + reason + "); running on the console.";
}

std::optional<int> RunWindowsModule(const char* fileName, int argc, char** argv) {
  const std::string path = ProgramFolder() + fileName;
  Result<WindowsEntry> run = LoadWindowsModule(path);
  if (!run) {
    std::fprintf(stderr, "%s\n", WindowsModuleFailureText(path, run.failure().Text()).c_str());
    return std::nullopt;
  }
  return (*run)(argc, argv);
}

}  // namespace qv::platform
