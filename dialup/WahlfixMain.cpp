/*
 * Starts the program, or passes its parameters to an instance already running. RunWahlfix prepares
 * the application and the control units, then lets the mutex check decide whether the form is
 * built and the message loop entered; both paths meet again at the teardown.
 */
#include "dialup/WahlfixMain.h"

#include "controls/kxDialogs.h"
#include "controls/kxExtCtrls.h"
#include "controls/kxGraphics.h"
#include "controls/kxRes.h"
#include "dialup/RasDialDialog.h"
#include "dialup/WahlfixPackage.h"
#include "platform/ras/RasDlg.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/System.h"
#include "platform/win/Kernel.h"
#include "platform/win/Synch.h"
#include "platform/win/User.h"

#include <QApplication>

namespace {

win::HANDLE GMutex = nullptr;

} // namespace

bool CheckApplicationInstances() {
    GMutex = win::CreateMutexA(nullptr, false, kWahlfixTitle);
    // CreateMutexA also returns a handle when the name already exists, so the last error must be
    // read before another call replaces it. A failed creation counts as a first instance.
    if (!GMutex || win::GetLastError() != win::ERROR_ALREADY_EXISTS)
        return true;
    // With a title other than the search key, this process's own application window cannot match
    // the search below.
    vcl::Application->SetTitle(std::string(kWahlfixTitle) + " NewInstance");
    if (win::HWND first = win::FindWindowA("TApplication", kWahlfixTitle)) {
        win::ShowWindow(first, win::SW_RESTORE);
        win::SetForegroundWindow(first);
        if (vcl::ParamCount() > 0)
            wahlfix::SendStringWithWMCopyData(first, wahlfix::ParamsToCommaText(1));
    }
    return false;
}

void ReleaseApplicationInstances() {
    if (GMutex) {
        win::CloseHandle(GMutex);
        GMutex = nullptr;
    }
}

int RunWahlfix(int argc, char** argv) {
    win::SetCommandLine(argc, argv);
    vcl::UseDefaultQtPlatform();
    QApplication app(argc, argv);
    vcl::InitApplication();
    kxExtCtrlsInitialization();
    kxResInitialization();
    kxDialogsInitialization();
    SetupDefaultFont();
    ras::RasDlgInitialization();
    if (CheckApplicationInstances()) {
        vcl::Application->SetTitle(kWahlfixTitle);
        vcl::Application->SetShowMainForm(false);
        auto* form = vcl::Application->CreateForm<TfrmRasDial>();
        if (vcl::ParamCount() > 0)
            form->ExecuteCommands(wahlfix::ParamsToCommaText(1));
        // If the application is already terminated once the commands have run, the loop is not
        // entered.
        if (!vcl::Application->Terminated())
            vcl::Application->Run();
    }
    vcl::DoneApplication();
    ReleaseApplicationInstances();
    return 0;
}
