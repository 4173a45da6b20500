// Everything the program uses of the filter kit, in one include: the filter classes of the
// internal filter table, the layer's stand-ins, the splitter framework, the source templates,
// the utility functions and the start-up registration.
#pragma once

#include "platform/kit/base_splitter.h"
#include "platform/kit/base_splitter_file.h"
#include "platform/kit/kit_decoders.h"
#include "platform/kit/kit_misc_filters.h"
#include "platform/kit/kit_splitters.h"
#include "platform/kit/kit_uuids.h"
#include "platform/kit/registration.h"
#include "platform/kit/source_templates.h"
#include "platform/kit/utilities.h"
