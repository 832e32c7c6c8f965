// The combo box of StdCtrls.
#include "platform/vcl/StdCtrls.h"

#include "platform/vcl/ControlsQtAdapter.h"
#include "platform/vcl/Forms.h"
#include "platform/win/CodePage.h"
#include "platform/win/User.h"

#include <QComboBox>
#include <QLineEdit>

namespace vcl {

// Keeps a string list and an item index that outlive the Qt combo box showing them. A change of
// the items runs the OnChange set here, which refills the widget. DestroyWnd copies index and text
// back from the widget, and CreateWnd puts them into the next one, so reads go to the widget while
// it exists and to the stored values otherwise. FFilling marks fills and selections made by code,
// during which the handler for the user's input returns at once.
TCustomComboBox::TCustomComboBox(TComponent* AOwner) : TWinControl(AOwner), FItems(std::make_unique<TStringList>()) {
    SetControlStyle({csClickEvents, csSetCaption, csDoubleClicks, csFixedHeight});
    SetBounds(Left(), Top(), 145, 21);
    SetTabStop(true);
    SetParentColor(false);
    SetColor(clWindow);
    FItems->OnChange = [this](TObject*) {
        // An index past the shortened list selects nothing: with index 2 and two items left it
        // becomes -1.
        if (FItemIndex >= FItems->Count())
            FItemIndex = -1;
        FillWidget();
    };
}

TCustomComboBox::~TCustomComboBox() {
    // The handler captures this, so it is unhooked before the control is taken down.
    FItems->OnChange = nullptr;
    DestroyHandle();
}

QComboBox* TCustomComboBox::Combo() const {
    return qobject_cast<QComboBox*>(Widget());
}

QWidget* TCustomComboBox::CreateWidget(const TCreateParams&) {
    auto* combo = new QComboBox();
    combo->setFocusPolicy(Qt::ClickFocus);
    // Has to precede the connection below, because lineEdit() is null while the combo box is not
    // editable.
    combo->setEditable(FStyle != csDropDownList);
    combo->setStyle(QtControlStyle());
    auto changed = [this] {
        if (FFilling)
            return;
        if (QComboBox* c = Combo())
            FItemIndex = c->currentIndex();
        try {
            Change();
        } catch (...) {
            // An exception must not travel through Qt's signal delivery, so it ends here.
            Application->HandleException(this);
        }
    };
    QObject::connect(combo, qOverload<int>(&QComboBox::activated), changed);
    if (combo->lineEdit())
        QObject::connect(combo->lineEdit(), &QLineEdit::textEdited, changed);
    return combo;
}

void TCustomComboBox::CreateWnd() {
    const std::string text = TWinControl::GetText();
    TWinControl::CreateWnd();
    FillWidget();
    // With an item selected, FillWidget has already shown its text. Free text belongs to no item
    // and is put back separately.
    if (FItemIndex < 0 && FStyle != csDropDownList && Combo())
        Combo()->setEditText(win::AnsiToQString(text));
}

void TCustomComboBox::DestroyWnd() {
    if (QComboBox* c = Combo()) {
        FItemIndex = c->currentIndex();
        TWinControl::SetTextBuf(win::QStringToAnsi(c->currentText()));
    }
    TWinControl::DestroyWnd();
}

void TCustomComboBox::FillWidget() {
    QComboBox* c = Combo();
    if (!c)
        return;
    FFilling = true;
    c->clear();
    for (int32_t i = 0; i < FItems->Count(); ++i)
        c->addItem(win::AnsiToQString(FItems->Strings(i)));
    c->setMaxVisibleItems(std::max(FDropDownCount, 1));
    // Qt makes the first item added to an empty combo box current, so the index is set after the
    // items.
    c->setCurrentIndex(FItemIndex);
    FFilling = false;
}

void TCustomComboBox::SetItems(const TStrings* Value) {
    FItems->Assign(Value);
}

int32_t TCustomComboBox::ItemIndex() const {
    if (QComboBox* c = Combo())
        return c->currentIndex();
    return FItemIndex;
}

void TCustomComboBox::SetItemIndex(int32_t Value) {
    // With three items, 2 is kept while 3 and -5 both become -1.
    FItemIndex = Value >= 0 && Value < FItems->Count() ? Value : -1;
    if (QComboBox* c = Combo()) {
        FFilling = true;
        c->setCurrentIndex(FItemIndex);
        FFilling = false;
    }
    if (FItemIndex >= 0)
        TWinControl::SetTextBuf(FItems->Strings(FItemIndex));
}

void TCustomComboBox::SetStyle(TComboBoxStyle Value) {
    if (FStyle == Value)
        return;
    FStyle = Value;
    // CreateWidget decides whether the text can be edited, so a new style needs a new widget.
    RecreateWnd();
}

void TCustomComboBox::SetDropDownCount(int32_t Value) {
    FDropDownCount = Value;
    if (QComboBox* c = Combo())
        c->setMaxVisibleItems(std::max(Value, 1));
}

void TCustomComboBox::SetSorted(bool Value) {
    FSorted = Value;
    FItems->SetSorted(Value);
}

void TCustomComboBox::Clear() {
    FItemIndex = -1;
    FItems->Clear();
    TWinControl::SetTextBuf("");
}

std::string TCustomComboBox::GetText() const {
    if (QComboBox* c = Combo())
        return win::QStringToAnsi(c->currentText());
    if (FItemIndex >= 0)
        return FItems->Strings(FItemIndex);
    return TWinControl::GetText();
}

void TCustomComboBox::SetTextBuf(const std::string& Value) {
    const int32_t index = FItems->IndexOf(Value);
    // A drop-down list can show nothing but its items: the text selects its match, or nothing when
    // IndexOf gives -1.
    if (FStyle == csDropDownList) {
        SetItemIndex(index);
        return;
    }
    TWinControl::SetTextBuf(Value);
    FItemIndex = index;
    if (QComboBox* c = Combo()) {
        FFilling = true;
        c->setCurrentIndex(index);
        // Follows setCurrentIndex, which changes the edit text itself and would wipe a text that
        // matches no item.
        c->setEditText(win::AnsiToQString(Value));
        FFilling = false;
    }
}

void TCustomComboBox::Change() {
    Changed();
    if (OnChange)
        OnChange(this);
}

} // namespace vcl
