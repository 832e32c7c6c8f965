#include "datamodel/kontakteobj.h"
