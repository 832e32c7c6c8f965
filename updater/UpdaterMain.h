// The updater's program block.
#pragma once

// Initialises the application (title "Webupdate"), creates the window and runs the
// message loop; answers the exit code.
int RunUpdater(int argc, char** argv);
