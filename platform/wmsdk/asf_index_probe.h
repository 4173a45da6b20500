// Whether an ASF file carries an index after its data object: what makes it seekable.
#pragma once

#include "platform/kit/byte_source.h"

namespace wmsdk {

// Walks the top-level objects (bounds-checked; damage gives false).
bool AsfFileHasIndex(kit::ByteSource& bytes);

}  // namespace wmsdk
