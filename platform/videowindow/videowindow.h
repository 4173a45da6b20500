// Shows the Video Renderer's frames in a child window of the owner the application gives it.
#pragma once

// Makes every Video Renderer created from now on present into a window. Safe to call again.
void InstallWindowVideoPresenter();
