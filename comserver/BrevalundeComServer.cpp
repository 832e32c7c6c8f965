// The registration server program.
#include "comserver/ComSrvMain.h"

int main(int argc, char** argv) {
    return comsrv::RunComServer(std::vector<std::string>(argv + 1, argv + argc));
}
