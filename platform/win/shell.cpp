#include "platform/win/shell.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cctype>
#include <cerrno>
#include <string>
#include <system_error>
#include <thread>

#include "platform/win/files.h"
#include "platform/win/hresult.h"
#include "platform/win/lasterror.h"
#include "platform/win/text.h"
#include "platform/win/threads.h"

extern char** environ;

namespace {

// "scheme:" with a scheme of two or more characters (so "C:" is no URL).
bool IsUrl(const std::string& target) {
  size_t colon = target.find(':');
  if (colon == std::string::npos || colon < 2 || !std::isalpha(static_cast<unsigned char>(target[0]))) return false;
  for (size_t i = 1; i < colon; ++i) {
    char c = target[i];
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

UINT_PTR Fail(UINT_PTR code, DWORD error) {
  SetLastError(error);
  return code;
}

UINT_PTR Open(const char* verb, const char* file, const char* parameters, const char* directory) {
  if (!file || !*file) return Fail(SE_ERR_FNF, ERROR_FILE_NOT_FOUND);
  std::string v = verb ? verb : "open";
  if (v != "open" && v != "explore") return Fail(SE_ERR_NOASSOC, ERROR_NO_ASSOCIATION);
  if (parameters && *parameters) return Fail(SE_ERR_NOASSOC, ERROR_NO_ASSOCIATION);
  std::string target = file;
  std::string dir = directory ? directory : "";
  if (!IsUrl(target)) {
    std::string full = (!dir.empty() && target[0] != '/') ? dir + "/" + target : target;
    if (GetFileAttributesA(full.c_str()) == INVALID_FILE_ATTRIBUTES) return Fail(SE_ERR_FNF, ERROR_FILE_NOT_FOUND);
    // A relative name that starts with '-' would read as an option of the opener.
    if (target[0] == '-') target = "./" + target;
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  std::string program = "xdg-open";
  char* argv[] = {program.data(), target.data(), nullptr};
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0)
    return Fail(rc == ENOMEM ? SE_ERR_OOM : SE_ERR_NOASSOC,
                rc == ENOMEM ? ERROR_NOT_ENOUGH_MEMORY : ERROR_NO_ASSOCIATION);
  // The opener may live as long as the application it starts; reap it without blocking the caller.
  // The opener runs already, so without a thread to reap it the call still succeeds: the ended
  // opener then stays in the process table until the program ends.
  try {
    std::thread([pid] {
      NameCurrentThread("opener-reaper");
      int status = 0;
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
  }
  return 42;
}

std::string Narrow(LPCWSTR text) { return text ? WideToUtf8String(text) : std::string(); }

// Keeps NULL as NULL when narrowing an optional argument.
struct OptionalNarrow {
  explicit OptionalNarrow(LPCWSTR text) : present(text != nullptr), value(Narrow(text)) {}
  const char* get() const { return present ? value.c_str() : nullptr; }
  bool present;
  std::string value;
};

}  // namespace

HINSTANCE ShellExecuteA(HWND, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory, int) {
  return reinterpret_cast<HINSTANCE>(Open(verb, file, parameters, directory));
}

HINSTANCE ShellExecuteW(HWND, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory, int) {
  OptionalNarrow v(verb), f(file), p(parameters), d(directory);
  return reinterpret_cast<HINSTANCE>(Open(v.get(), f.get(), p.get(), d.get()));
}

BOOL ShellExecuteExA(SHELLEXECUTEINFOA* info) {
  if (!info || info->cbSize != sizeof(SHELLEXECUTEINFOA)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  UINT_PTR result = Open(info->lpVerb, info->lpFile, info->lpParameters, info->lpDirectory);
  info->hInstApp = reinterpret_cast<HINSTANCE>(result);
  info->hProcess = nullptr;
  return result > 32;
}

BOOL ShellExecuteExW(SHELLEXECUTEINFOW* info) {
  if (!info || info->cbSize != sizeof(SHELLEXECUTEINFOW)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  OptionalNarrow v(info->lpVerb), f(info->lpFile), p(info->lpParameters), d(info->lpDirectory);
  UINT_PTR result = Open(v.get(), f.get(), p.get(), d.get());
  info->hInstApp = reinterpret_cast<HINSTANCE>(result);
  info->hProcess = nullptr;
  return result > 32;
}
