// The library's unit initialisations and finalisations in their designed order. A program
// sets its profile (kxNetAccProfile.h) first, calls kxNetAccInitialization once at start
// and kxNetAccFinalization once at its end.
#pragma once

void kxNetAccInitialization();
void kxNetAccFinalization();
