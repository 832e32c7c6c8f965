#include "controls/kxActnList.h"

TkxCustomAction::TkxCustomAction(vcl::TComponent* AOwner) : vcl::TCustomAction(AOwner), FNumGlyphs(1) {
    SetDisableIfNoHandler(true);
}

bool TkxControlActionLink::IsNumGlyphsLinked() {
    return dynamic_cast<TkxCustomAction*>(Action()) != nullptr;
}

void TkxControlActionLink::SetNumGlyphs(int32_t /*Value*/) {}
