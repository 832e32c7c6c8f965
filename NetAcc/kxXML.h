// The XML unit of the library contributes only its finalisation.
#pragma once

void kxXMLFinalization();
