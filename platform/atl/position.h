// POSITION: the opaque cursor of the list and map containers. A null POSITION means "none".
#pragma once

struct ScisselPosition;
using POSITION = ScisselPosition*;
