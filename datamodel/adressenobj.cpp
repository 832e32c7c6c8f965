#include "datamodel/adressenobj.h"
