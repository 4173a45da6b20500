// Class ids of the program's own source filters.
#pragma once

#include "platform/win/guid.h"

DEFINE_GUID_STR(CLSID_DSMSplitterFilter, "{0912B4DD-A30A-4568-B590-7179EBB420EC}");
DEFINE_GUID_STR(CLSID_DSMSourceFilter, "{803E8280-F3CE-4201-982C-8CD8FB512004}");
DEFINE_GUID_STR(CLSID_D2VSource, "{47CE0591-C4D5-4B41-BED7-28F59AD76228}");
