// Prints the saved password of a phonebook entry as another process of the user sees it:
// the password, "none" when none is saved, or "error <code>".
#include "platform/ras/RasApi.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    ras::RASDIALPARAMSA params;
    params.szEntryName = argv[1];
    bool saved = false;
    if (ras::DWORD rc = ras::RasGetEntryDialParamsA(params, saved)) {
        std::printf("error %u\n", rc);
        return 1;
    }
    std::printf("%s\n", saved ? params.szPassword.c_str() : "none");
    return 0;
}
