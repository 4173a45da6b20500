// Start-up of the streaming runtime: puts its classes (filter graph, mapper, device enumerator,
// system filters and clock) into the class table, the registry and the mapper. Idempotent.
#pragma once

#include "platform/win/hresult.h"

HRESULT RegisterStreamingRuntime();
