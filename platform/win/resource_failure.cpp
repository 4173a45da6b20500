#include "platform/win/resource_failure.h"

#include <cerrno>

HRESULT HResultOfSystemError(const std::system_error& error) {
  if (error.code().category() != std::generic_category() && error.code().category() != std::system_category())
    return E_FAIL;
  switch (error.code().value()) {
    case EAGAIN:  // no thread could be had: its stack found no room, or the limit of threads is reached
      return kThreadStartFailed;
    case ENOMEM:
      return E_OUTOFMEMORY;
    default:
      return E_FAIL;
  }
}
