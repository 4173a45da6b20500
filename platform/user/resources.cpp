// Resource modules: dialog templates, bitmaps and strings registered under a module handle.
#include <cstring>
#include <map>
#include <mutex>

#include "platform/gdi/surface.h"
#include "platform/user/dialog.h"

namespace user {
namespace {

struct Key {
  HINSTANCE module;
  UINT id;
  bool operator<(const Key& o) const { return module != o.module ? module < o.module : id < o.id; }
};

struct Store {
  std::mutex mutex;
  std::map<Key, DialogTemplate> dialogs;
  std::map<Key, QImage> bitmaps;
  std::map<Key, std::string> strings;
};
Store& R() {
  static Store store;
  return store;
}

// Names are integer ids or "#123"; other names have no resources here.
bool IdFromName(LPCSTR name, UINT* id) {
  if (!name) return false;
  if (IS_INTRESOURCE(name)) {
    *id = static_cast<UINT>(reinterpret_cast<ULONG_PTR>(name));
    return true;
  }
  if (name[0] == '#') {
    char* end = nullptr;
    unsigned long v = std::strtoul(name + 1, &end, 10);
    if (end && !*end && v <= 0xFFFF) {
      *id = static_cast<UINT>(v);
      return true;
    }
  }
  return false;
}

}  // namespace

void RegisterDialogResource(HINSTANCE module, UINT id, DialogTemplate dialog) {
  std::lock_guard lock(R().mutex);
  R().dialogs[{module, id}] = std::move(dialog);
}

void RegisterBitmapResource(HINSTANCE module, UINT id, QImage image) {
  std::lock_guard lock(R().mutex);
  R().bitmaps[{module, id}] = std::move(image);
}

void RegisterStringResource(HINSTANCE module, UINT id, std::string text) {
  std::lock_guard lock(R().mutex);
  R().strings[{module, id}] = std::move(text);
}

const DialogTemplate* FindDialogResource(HINSTANCE module, LPCSTR name) {
  UINT id;
  if (!IdFromName(name, &id)) return nullptr;
  std::lock_guard lock(R().mutex);
  auto it = R().dialogs.find({module, id});
  return it == R().dialogs.end() ? nullptr : &it->second;
}

const QImage* FindBitmapResource(HINSTANCE module, LPCSTR name) {
  UINT id;
  if (!IdFromName(name, &id)) return nullptr;
  std::lock_guard lock(R().mutex);
  auto it = R().bitmaps.find({module, id});
  return it == R().bitmaps.end() ? nullptr : &it->second;
}

}  // namespace user

HBITMAP LoadBitmap(HINSTANCE instance, LPCSTR name) {
  const QImage* image = user::FindBitmapResource(instance, name);
  return image ? CreateBitmapFromImage(*image) : nullptr;
}

int LoadString(HINSTANCE instance, UINT id, LPSTR buffer, int maxCount) {
  if (!buffer || maxCount <= 0) return 0;
  std::lock_guard lock(user::R().mutex);
  auto it = user::R().strings.find({instance, id});
  if (it == user::R().strings.end()) {
    buffer[0] = 0;
    return 0;
  }
  int n = std::min<int>(static_cast<int>(it->second.size()), maxCount - 1);
  std::memcpy(buffer, it->second.data(), static_cast<size_t>(n));
  buffer[n] = 0;
  return n;
}
