#include "comserver/ComSrvMain.h"

#include "NetAcc/kxNetAccProfile.h"
#include "NetAcc/kxNetAccUnits.h"
#include "Runtime/kxTypes.h"
#include "comserver/ComSrvElevation.h"
#include "comserver/ComSrvImpl.h"
#include "platform/vcl/SysUtils.h"

#include <QApplication>

#include <iostream>

namespace comsrv {

TfrmMain::TfrmMain(vcl::TComponent* AOwner) : vcl::TForm(AOwner) {
    SetClientWidth(266);
    SetClientHeight(35);
    SetColor(vcl::clWindow);
    Font()->SetName("Segoe UI");
    Font()->SetHeight(-12);
    SetPosition(vcl::poDesigned);
    FormCreate(this); // the form's OnCreate
}

void TfrmMain::FormCreate(vcl::TObject*) {
    SetCaption(vcl::Application->Title());
}

std::string ApplicationTitle() {
    return vcl::Format("Velanti Brevalunde %0:s - COM-Server", {TkxVersion("4.0").ToString()});
}

int RunComServer(int argc, char** argv) {
    SetNetAccProfile(TkxNetAccProfile::ComServer);
    kxNetAccInitialization();
    ComSrvImplInitialization();
    try {
        ComSrvElevationInitialization();
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    // The server never shows a window: it needs no display, also when started elevated.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int code = 0;
    {
        QApplication app(argc, argv);
        vcl::InitApplication();
        switch (ComServer().Initialize(std::vector<std::string>(argv + 1, argv + argc))) {
        case com::TStartMode::smRegServer: code = ComServer().UpdateRegistry(true) ? 0 : 1; break;
        case com::TStartMode::smUnregServer: code = ComServer().UpdateRegistry(false) ? 0 : 1; break;
        case com::TStartMode::smAutomation:
        case com::TStartMode::smStandalone:
            vcl::Application->SetTitle(ApplicationTitle());
            vcl::Application->SetShowMainForm(false);
            vcl::Application->CreateForm<TfrmMain>();
            // Calls arrive one at a time on this thread; the process ends with its client.
            if (ComServer().StartMode() == com::TStartMode::smAutomation)
                ComServer().Serve(0, 1);
            break;
        }
        vcl::DoneApplication();
    }
    ComSrvElevationFinalization();
    kxNetAccFinalization();
    return code;
}

} // namespace comsrv
