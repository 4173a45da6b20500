// The two failures any step can meet without a fault of its own: memory that cannot be had
// (std::bad_alloc) and a thread that cannot be started (std::system_error from std::thread). At
// the points where a thread begins its work or a call returns an HRESULT, they become the
// HRESULT a caller already handles, so a run ends with a reason instead of the program aborting.
#pragma once

#include <new>
#include <system_error>
#include <type_traits>

#include "platform/win/hresult.h"

// What a thread start that failed returns: a thread needs memory for its stack, and the system
// says this when it has none left for one.
inline constexpr HRESULT kThreadStartFailed = HRESULT_FROM_WIN32(ERROR_NOT_ENOUGH_MEMORY);

// The HRESULT of a system error thrown by the standard library (a thread start, a lock).
HRESULT HResultOfSystemError(const std::system_error& error);

// The resource failure an error number stands for where a library reports one (ENOMEM: memory,
// EAGAIN: a thread); S_OK for any other number.
HRESULT ResourceFailureOfErrno(int nErrno);

// The same for a library call that failed with the negative error number nFailure, errno cleared
// before it: some calls report memory they could not have as a plain failure, and only the errno
// the system's allocator left says so.
HRESULT ResourceFailureOfFailedCall(int nFailure, int nErrnoAfter);

// The text of a lack of memory or of a thread, as a run reports it (the HRESULT's own text for a
// thread speaks only of memory); nullptr for any other result.
const char* ResourceFailureText(HRESULT hr);

// Where a failed call would be read as a refusal (a type not accepted, a connection not made), a
// lack of memory or of a thread goes on as what it was, to the boundary that reports it.
void ThrowIfResourceFailure(HRESULT hr);

// Where a call's HRESULT is read as "none" (no pins, no types), a lack of memory must not pass
// for an empty answer: it goes on as the bad_alloc it was, to the boundary that reports it.
inline void ThrowIfOutOfMemory(HRESULT hr) {
  if (hr == E_OUTOFMEMORY) throw std::bad_alloc();
}

// Runs body, which returns an HRESULT; a lack of memory or of a thread becomes its HRESULT.
// Other exceptions are faults and pass on.
template <typename Body>
HRESULT ResultOrResourceFailure(Body&& body) {
  try {
    if constexpr (std::is_void_v<std::invoke_result_t<Body>>) {
      body();
      return S_OK;
    } else {
      return body();
    }
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (const std::system_error& error) {
    return HResultOfSystemError(error);
  }
}
