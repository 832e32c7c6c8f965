// The dial-up manager program.
#include "dialup/WahlfixMain.h"

int main(int argc, char** argv) {
    return RunWahlfix(argc, argv);
}
