/*
 * Defines the German dialog texts and finds them by their numeric identifier. A lookup walks a
 * table of pairs and converts the matching record through LoadResString.
 */
#include "controls/kxDialogStr.h"

#include "platform/vcl/Graphics.h"

#include <array>
#include <utility>

// An ampersand marks the access key: "A&lle Ja" answers to L and "&Alle Nein" to A, which keeps
// these two apart.
constinit const vcl::TResStringRec SMsgDlgOKPlain{"OK"};
constinit const vcl::TResStringRec SMsgDlgOK{"&OK"};
constinit const vcl::TResStringRec SMsgDlgCancel{"&Abbrechen"};
constinit const vcl::TResStringRec SMsgDlgCancelPlain{"Abbrechen"};
constinit const vcl::TResStringRec SMsgDlgRetry{"&Wiederholen"};
constinit const vcl::TResStringRec SMsgDlgIgnore{"&Ignorieren"};
constinit const vcl::TResStringRec SMsgDlgYes{"&Ja"};
constinit const vcl::TResStringRec SMsgDlgNo{"&Nein"};
constinit const vcl::TResStringRec SMsgDlgYesToAll{"A&lle Ja"};
constinit const vcl::TResStringRec SMsgDlgNoToAll{"&Alle Nein"};
constinit const vcl::TResStringRec SMsgDlgHelp{"&Hilfe"};
constinit const vcl::TResStringRec SMsgDlgNeverShowAgain{"&Diesen Dialog zukünftig nicht mehr anzeigen"};
constinit const vcl::TResStringRec SMsgDlgDetails{"&Details"};
constinit const vcl::TResStringRec SMsgDlgDetailsAlt{"Detail&s"};
constinit const vcl::TResStringRec SMsgDlgClipboardError{"Die Zwischenablage kann nicht geöffnet werden"};
constinit const vcl::TResStringRec SInputQrySaveInput{"&Eingabe speichern"};
constinit const vcl::TResStringRec SInputQrySavePassword{"&Passwort speichern"};

namespace {

// The size must follow the number of rows: too many rows do not compile, and too few leave rows
// with identifier 0 and a null pointer that a lookup of 0 would dereference.
const std::array<std::pair<int32_t, const vcl::TResStringRec*>, 17> kStrings{{
    {64976, &SMsgDlgOK},
    {64977, &SMsgDlgOKPlain},
    {64978, &SMsgDlgRetry},
    {64980, &SMsgDlgYes},
    {64981, &SMsgDlgYesToAll},
    {64982, &SMsgDlgDetails},
    {64983, &SMsgDlgDetailsAlt},
    {64984, &SMsgDlgClipboardError},
    {64996, &SMsgDlgCancel},
    {64997, &SMsgDlgCancelPlain},
    {64998, &SInputQrySaveInput},
    {64999, &SInputQrySavePassword},
    {65000, &SMsgDlgNeverShowAgain},
    {65003, &SMsgDlgHelp},
    {65004, &SMsgDlgIgnore},
    {65006, &SMsgDlgNo},
    {65007, &SMsgDlgNoToAll},
}};

} // namespace

// A linear search, so the rows need no order. 64980 gives "&Ja", while 64979 has no row and ends
// in the exception.
const std::string& DialogString(int32_t Id) {
    for (const auto& [id, text] : kStrings)
        if (id == Id)
            return vcl::LoadResString(*text);
    throw vcl::EResNotFound("Ressource %d wurde nicht gefunden", {Id});
}
