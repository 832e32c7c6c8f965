#include "datamodel/Benutzerobj.h"
