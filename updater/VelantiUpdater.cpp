// The updater program: the application with its one window.
#include "updater/UpdaterMain.h"

int main(int argc, char** argv) {
    return RunUpdater(argc, argv);
}
