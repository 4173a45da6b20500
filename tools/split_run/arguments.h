// split_run's command line: the flags and their values, read into the window's settings.
#pragma once

#include <string>

#include "engine/planning/SplitPlan.h"

void Usage();

// Parses the command line into the settings; false with a message on bad input.
bool ParseArguments(int argc, char** argv, SPLIT_OPTIONS* o, std::string* error);
