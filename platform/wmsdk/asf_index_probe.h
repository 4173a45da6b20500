// Whether an ASF file carries an index after its data object: what makes it seekable.
#pragma once

#include "platform/kit/byte_source.h"

namespace wmsdk {

// Walks the top-level objects (bounds-checked; damage gives false).
bool AsfFileHasIndex(kit::ByteSource& bytes);

// The length the header's file properties give (play duration less preroll, 100 ns units), read
// whatever the file holds after the header: a file cut short still tells what it was. 0 when
// the header cannot be read, or gives none (a broadcast) or one past any real file (over a year).
int64_t AsfHeaderPlayDuration(kit::ByteSource& bytes);

}  // namespace wmsdk
