// The HTML editing service's single instance: the named mutex "Velanti Brevalunde 4.0 -
// Seitenwirt", held for the process's life. A second start ends at once, silently.
#pragma once

constexpr const char* kSeitenwirtTitle = "Velanti Brevalunde 4.0 - Seitenwirt";

// False when another instance holds the mutex (this one must end).
bool CheckApplicationInstances();
// Closes the mutex (the unit's finalisation).
void SeitenwirtMutexFinalization();
