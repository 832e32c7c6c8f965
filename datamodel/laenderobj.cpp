#include "datamodel/laenderobj.h"
