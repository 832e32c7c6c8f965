#include "platform/vcl/Contnrs.h"

namespace vcl {

// TList's destructor no longer reaches this Notify, so the owned objects go here.
TObjectList::~TObjectList() {
    Clear();
}

void TObjectList::Notify(void* Ptr, TListNotification Action) {
    if (FOwnsObjects && Action == lnDeleted)
        delete static_cast<TObject*>(Ptr);
    TList::Notify(Ptr, Action);
}

} // namespace vcl
