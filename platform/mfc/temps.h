// Temporary wrappers for handles that no class library object owns (what FromHandle returns).
// They live as long as the program and never free the handle they wrap.
#pragma once

#include <map>
#include <memory>

template <class Wrapper, class Handle>
Wrapper* TemporaryWrapper(Handle handle) {
  static std::map<Handle, std::unique_ptr<Wrapper>> wrappers;
  auto& slot = wrappers[handle];
  if (!slot) {
    slot = std::make_unique<Wrapper>();
    slot->m_temporary = true;
  }
  return slot.get();
}
