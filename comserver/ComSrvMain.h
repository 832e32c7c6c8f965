// The registration server's program block and its hidden main form: the network library's
// units in the registration server's profile, the class factories, the registration
// switches and, after a start by a client (-Embedding), the serving of its calls until the
// client goes away.
#pragma once

#include "platform/vcl/Forms.h"

#include <string>

namespace comsrv {

// Never shown; exists for the life of the process.
class TfrmMain : public vcl::TForm {
public:
    explicit TfrmMain(vcl::TComponent* AOwner);
    // Sets the caption to the application title.
    void FormCreate(vcl::TObject* Sender);
};

// The application title: "Velanti Brevalunde 4.0 - COM-Server".
std::string ApplicationTitle();
// Runs the program; answers the exit code.
int RunComServer(int argc, char** argv);

} // namespace comsrv
