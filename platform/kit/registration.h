// Start-up of the filter kit: puts every kit class into the class table and the layer's
// stand-ins and generic decoders into the mapper. The program calls it once at start-up (it is
// idempotent and thread-safe, and needs no static constructors, so static linking keeps it).
#pragma once

#include "platform/win/hresult.h"

// Registers the streaming runtime first. Classes that cannot exist here are left out, so
// creating them gives REGDB_E_CLASSNOTREG.
HRESULT RegisterFilterKit();
