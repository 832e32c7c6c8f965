/*
 * Dates the record after the base class has set it up.
 */
#include "datamodel/QGrZuordobj.h"

#include "platform/vcl/SysUtils.h"

void TCustomQGrZuord::DoNewRecord() {
    TBaseQGrZuord::DoNewRecord();
    SetZUORDNUNGSDATUM(vcl::Now());
}
