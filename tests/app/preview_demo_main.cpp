// Opens the preview player in a skinned host window on the file given as the first argument (run
// it by hand to try the player; the window test drives it under a virtual display).
#include <QApplication>

#include <cstdio>

#include "platform/dshow/runtime.h"
#include "platform/kit/registration.h"
#include "platform/videowindow/videowindow.h"
#include "tests/app/PreviewTestHost.h"

int main(int argc, char** argv) {
  QApplication qt(argc, argv);
  CWinApp app("Scissel preview");
  InstallWindowVideoPresenter();
  if (FAILED(RegisterStreamingRuntime()) || FAILED(RegisterFilterKit())) {
    std::fprintf(stderr, "preview demo: the streaming runtime could not be registered\n");
    return 1;
  }
  RegisterPreviewTestResources();
  CDlgVideoPreview preview;
  CPreviewTestHost host(&preview);
  if (!host.CreateWithPreview()) {
    std::fprintf(stderr, "preview demo: the window could not be created\n");
    return 1;
  }
  app.m_pMainWnd = &host;
  if (argc > 1 && !preview.Open(argv[1])) std::fprintf(stderr, "preview demo: '%s' could not be opened\n", argv[1]);
  return app.Run();
}
