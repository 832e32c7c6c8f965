// The registration server's program block: the network library's units in the
// registration server's profile, the class factories, the registration switches and,
// after a start by a client (-Embedding), the serving of its calls until it goes away.
#pragma once

#include <string>
#include <vector>

namespace comsrv {

// The application title: "Velanti Brevalunde 4.0 - COM-Server".
std::string ApplicationTitle();
// Runs the program on its arguments (without the program name); answers the exit code.
int RunComServer(const std::vector<std::string>& Args);

} // namespace comsrv
