// The registration server program.
#include "comserver/ComSrvMain.h"

int main(int argc, char** argv) {
    return comsrv::RunComServer(argc, argv);
}
