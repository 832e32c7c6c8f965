/*
 * Sets up Qt and the vcl layer and runs the updater window; the arguments are stored first because
 * the form reads and blanks them when shown.
 */
#include "updater/UpdaterMain.h"

#include "controls/kxGraphics.h"
#include "updater/mainfrm.h"
#include "platform/vcl/Forms.h"
#include "platform/win/Kernel.h"

#include <QApplication>

int RunUpdater(int argc, char** argv) {
    win::SetCommandLine(argc, argv);
    SetArgumentMemory(argc, argv);
    vcl::UseDefaultQtPlatform();
    QApplication app(argc, argv);
    vcl::InitApplication();
    SetupDefaultFont();
    vcl::Application->SetTitle("Webupdate");
    vcl::Application->CreateForm<TfrmMain>();
    vcl::Application->Run();
    vcl::DoneApplication();
    return 0;
}
