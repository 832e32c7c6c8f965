#include "datamodel/KLWProtokollobj.h"
