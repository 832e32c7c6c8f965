#include "datamodel/BrAnredeobj.h"
