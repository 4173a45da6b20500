/*
 * Turns error numbers and standard-library system errors into resource-failure HRESULTs and back
 * into exceptions. HResultOfSystemError and ResourceFailureOfFailedCall both go through
 * ResourceFailureOfErrno. ThrowIfResourceFailure throws what ResultOrResourceFailure catches
 * again.
 */
#include "platform/win/resource_failure.h"

#include <cerrno>

HRESULT HResultOfSystemError(const std::system_error& error) {
  if (error.code().category() != std::generic_category() && error.code().category() != std::system_category())
    return E_FAIL;
  const HRESULT hr = ResourceFailureOfErrno(error.code().value());
  // A system error that is no lack of memory or thread is still a failure, so S_OK becomes E_FAIL.
  return FAILED(hr) ? hr : E_FAIL;
}

HRESULT ResourceFailureOfErrno(int nErrno) {
  switch (nErrno) {
    case EAGAIN:  // no thread could be had: its stack found no room, or the limit of threads is reached
      return kThreadStartFailed;
    case ENOMEM:
      return E_OUTOFMEMORY;
    default:
      return S_OK;
  }
}

HRESULT ResourceFailureOfFailedCall(int nFailure, int nErrnoAfter) {
  // nFailure is a negated error number: -EAGAIN gives kThreadStartFailed. Any other number counts
  // only if errno shows ENOMEM.
  const HRESULT hr = ResourceFailureOfErrno(-nFailure);
  return FAILED(hr) ? hr : nErrnoAfter == ENOMEM ? E_OUTOFMEMORY : S_OK;
}

const char* ResourceFailureText(HRESULT hr) {
  if (hr == E_OUTOFMEMORY) return HResultText(hr);
  if (hr != kThreadStartFailed) return nullptr;
  return "A thread could not be started (Resource temporarily unavailable). Not enough memory resources are "
         "available to process this command.";
}

void ThrowIfResourceFailure(HRESULT hr) {
  ThrowIfOutOfMemory(hr);
  // Thrown as generic EAGAIN so HResultOfSystemError maps it back to kThreadStartFailed.
  if (hr == kThreadStartFailed) throw std::system_error(EAGAIN, std::generic_category(), "thread start");
}
