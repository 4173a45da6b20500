// Plain dialog templates for the main dialog, the progress window, the about box and the notice,
// registered under the program's module only where no resource of that id exists, so that the
// program still opens its windows (unskinned) when the resources cannot be found.
#pragma once

void RegisterFallbackResources();
