// Dialog templates for the window tests, registered under the program's module.
#pragma once

void RegisterTestDialogResources();
