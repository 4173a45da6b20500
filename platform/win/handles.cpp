#include "platform/win/handles.h"

#include <unordered_map>

#include "platform/win/hresult.h"
#include "platform/win/kernel_object.h"
#include "platform/win/lasterror.h"

namespace win_detail {

// The process-wide tables below are never destroyed: threads may still wait or close handles
// while the program exits, and a thread object must never be joined from static destruction.
std::mutex& KernelLock() {
  static auto* lock = new std::mutex;
  return *lock;
}

namespace {

struct HandleTable {
  std::mutex mutex;
  std::unordered_map<UINT_PTR, std::shared_ptr<KernelObject>> objects;
  // Handles count up in steps of 4 from a value that cannot be NULL or INVALID_HANDLE_VALUE.
  UINT_PTR next = 0x1000;
};

HandleTable& Table() {
  static auto* table = new HandleTable;
  return *table;
}

}  // namespace

HANDLE InsertHandle(std::shared_ptr<KernelObject> object) {
  auto& t = Table();
  std::lock_guard lock(t.mutex);
  UINT_PTR value = t.next;
  t.next += 4;
  t.objects.emplace(value, std::move(object));
  return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> LookupHandle(HANDLE handle) {
  auto& t = Table();
  std::lock_guard lock(t.mutex);
  auto it = t.objects.find(reinterpret_cast<UINT_PTR>(handle));
  return it == t.objects.end() ? nullptr : it->second;
}

}  // namespace win_detail

namespace {
const HANDLE kCurrentProcess = reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1));
}

HANDLE GetCurrentProcess() { return kCurrentProcess; }

BOOL CloseHandle(HANDLE handle) {
  std::shared_ptr<win_detail::KernelObject> dropped;  // destroyed outside the table lock
  {
    auto& t = win_detail::Table();
    std::lock_guard lock(t.mutex);
    auto it = t.objects.find(reinterpret_cast<UINT_PTR>(handle));
    if (it == t.objects.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    dropped = std::move(it->second);
    t.objects.erase(it);
  }
  return TRUE;
}

BOOL DuplicateHandle(HANDLE sourceProcess, HANDLE source, HANDLE targetProcess, HANDLE* target, DWORD, BOOL,
                     DWORD options) {
  auto isSelf = [](HANDLE p) { return p == nullptr || p == kCurrentProcess; };
  if (!target || !isSelf(sourceProcess) || !isSelf(targetProcess)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto object = win_detail::LookupHandle(source);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  *target = win_detail::InsertHandle(std::move(object));
  if (options & DUPLICATE_CLOSE_SOURCE) CloseHandle(source);
  return TRUE;
}
