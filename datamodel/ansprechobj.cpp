#include "datamodel/ansprechobj.h"
