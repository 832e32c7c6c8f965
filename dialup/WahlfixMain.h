// The dial-up manager's program block: the single instance with the hand-over of the
// command line, the application with its hidden main form, the command line executed
// before the message loop.
#pragma once

// The first instance takes the named mutex "Velanti Wahlfix 1.0". A second start finds the
// first by its application window, brings it forward, hands it its parameters and answers
// false (the program then ends with exit code 0).
bool CheckApplicationInstances();
// Closes the mutex (unit finalisation).
void ReleaseApplicationInstances();
// Runs the program; answers the exit code.
int RunWahlfix(int argc, char** argv);
