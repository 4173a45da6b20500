// ATL's smart pointers CComPtr and CComQIPtr, which live in the COM layer below.
#pragma once

#include "platform/com/comptr.h"
