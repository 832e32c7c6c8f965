#include "datamodel/gruppenobj.h"
