// The HTML editing service program.
#include "htmleditor/SeitenwirtMain.h"

int main(int argc, char** argv) {
    return RunSeitenwirt(argc, argv);
}
