#include "datamodel/QGrZuordobj.h"
