/*
 * Defines the German error texts of the data-set layer. The extern declarations in the included
 * header give these constants external linkage; a const defined here without one would be visible
 * in this unit only. constinit makes the compiler reject a text that would need code to run at
 * start-up, so the texts are ready for any static initialiser. The %s marks are filled in order,
 * so a rewording must keep their number and sequence.
 */
#include "platform/vcl/DBConsts.h"

namespace vcl {

constinit const TResStringRec SFieldNotFound{"Feld '%s' nicht gefunden"};
constinit const TResStringRec SDuplicateFieldName{"Doppelter Feldname '%s'"};
// Takes the field name, the expected type and the actual type, in that order.
constinit const TResStringRec SFieldTypeMismatch{
    "Typ für Feld '%s' stimmt nicht überein. Erwartet: %s, tatsächlich: %s"};
constinit const TResStringRec SFieldAccessError{"Auf Feld '%s' kann nicht als Typ %s zugegriffen werden"};
constinit const TResStringRec SFieldReadOnly{"Feld '%s' kann nicht geändert werden"};
constinit const TResStringRec SFieldRequired{"Feld '%s' muss einen Wert haben"};
// The value comes before the field name, then the two limits: 300, Alter, 0 and 255 give "300 ist
// kein gültiger Wert für Feld 'Alter'. Erlaubt sind 0 bis 255".
constinit const TResStringRec SFieldRangeError{"%s ist kein gültiger Wert für Feld '%s'. Erlaubt sind %s bis %s"};
// In this text and the three after it the rejected input comes first and the field name second.
constinit const TResStringRec SInvalidIntegerValue{"'%s' ist kein gültiger Integerwert für Feld '%s'"};
constinit const TResStringRec SInvalidFloatValue{"'%s' ist kein gültiger Gleitkommawert für Feld '%s'"};
constinit const TResStringRec SInvalidBoolValue{"'%s' ist kein gültiger boolescher Wert für Feld '%s'"};
constinit const TResStringRec SInvalidDateTimeValue{"'%s' ist kein gültiges Datum mit Zeit für Feld '%s'"};
constinit const TResStringRec SNoFieldClass{"Keine Feldklasse für Feld '%s' vom Typ %s"};
constinit const TResStringRec SDataSetMissing{"Feld '%s' hat keine Datenmenge"};

// Names no field, unlike the conversion errors above; the only argument is the rejected text.
constinit const TResStringRec SInvalidBcdValue{"'%s' ist kein gültiger BCD-Wert"};
constinit const TResStringRec SBcdOverflow{"BCD-Überlauf"};

constinit const TResStringRec SParameterNotFound{"Parameter '%s' nicht gefunden"};
constinit const TResStringRec SNoParameterValue{"Kein Wert für Parameter '%s'"};
constinit const TResStringRec SInvalidParamValue{"Wert für Parameter '%s' passt nicht zum Typ %s"};

constinit const TResStringRec SDataSetOpen{"Operation bei geöffneter Datenmenge nicht möglich"};
constinit const TResStringRec SDataSetClosed{"Operation bei geschlossener Datenmenge nicht möglich"};
constinit const TResStringRec SNotEditing{"Datenmenge ist nicht im Bearbeitungs- oder Einfügemodus"};
constinit const TResStringRec SDataSetReadOnly{"Eine schreibgeschützte Datenmenge kann nicht geändert werden"};
constinit const TResStringRec SDataSetEmpty{"Operation bei leerer Datenmenge nicht möglich"};
constinit const TResStringRec SDataSetUnidirectional{"Operation bei unidirektionaler Datenmenge nicht erlaubt"};
constinit const TResStringRec SInvalidLocateValues{"Anzahl der Suchwerte passt nicht zu den Suchfeldern"};

// Raised when a client data set has neither a bound provider nor a provider name; the next text is
// for a name that leads to no provider.
constinit const TResStringRec SNoDataProvider{"Kein Datenprovider oder Datenpaket vorhanden"};
constinit const TResStringRec SProviderNotFound{"Provider '%s' nicht gefunden"};
constinit const TResStringRec SNoDataSet{"Provider '%s' hat keine Datenmenge"};
constinit const TResStringRec SUpdateNotApplied{
    "Änderung wurde nicht übernommen: Aktualisieren ohne eigene Behandlung wird nicht unterstützt"};
constinit const TResStringRec SFieldDefsMissing{"Keine Felddefinitionen vorhanden"};

} // namespace vcl
