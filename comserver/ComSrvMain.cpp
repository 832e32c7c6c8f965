#include "comserver/ComSrvMain.h"

#include "NetAcc/kxNetAccProfile.h"
#include "NetAcc/kxNetAccUnits.h"
#include "Runtime/kxTypes.h"
#include "comserver/ComSrvImpl.h"
#include "platform/vcl/SysUtils.h"

namespace comsrv {

std::string ApplicationTitle() {
    return vcl::Format("Velanti Brevalunde %0:s - COM-Server", {TkxVersion("4.0").ToString()});
}

int RunComServer(const std::vector<std::string>& Args) {
    SetNetAccProfile(TkxNetAccProfile::ComServer);
    kxNetAccInitialization();
    ComSrvImplInitialization();
    int code = 0;
    switch (ComServer().Initialize(Args)) {
    case com::TStartMode::smRegServer: code = ComServer().UpdateRegistry(true) ? 0 : 1; break;
    case com::TStartMode::smUnregServer: code = ComServer().UpdateRegistry(false) ? 0 : 1; break;
    case com::TStartMode::smAutomation:
        // Calls arrive one at a time on this thread; the process ends with its client.
        ComServer().Serve(0, 1);
        break;
    case com::TStartMode::smStandalone: break; // nobody to serve
    }
    kxNetAccFinalization();
    return code;
}

} // namespace comsrv
