/*
 * Holds the message texts that the class library's routines raise or hand to Format. The texts are
 * stored in UTF-8; LoadResString converts one to the program's code page on first use and keeps
 * the result in the record itself. Because the records are constant-initialized, they are ready
 * before any dynamic initializer runs, so code in static constructors can already raise errors
 * with them. The placeholders are a contract with the callers: their number, order and kind have
 * to match the arguments that are passed.
 */
#include "platform/vcl/SysConst.h"

namespace vcl {

constinit const TResStringRec SInvalidInteger{"'%s' ist kein gültiger Integerwert"};
constinit const TResStringRec SInvalidFloat{"'%s' ist kein gültiger Gleitkommawert"};
constinit const TResStringRec SInvalidDate{"'%s' ist kein gültiges Datum"};
constinit const TResStringRec SInvalidTime{"'%s' ist keine gültige Zeit"};
constinit const TResStringRec SInvalidDateTime{"'%s' ist kein gültiges Datum mit Zeit"};
constinit const TResStringRec SDateEncodeError{"Ungültiges Argument zum Codieren eines Datums"};
constinit const TResStringRec STimeEncodeError{"Ungültiges Argument zum Codieren einer Zeit"};
// The whole format string is inserted as an argument. Its own percent signs are not expanded
// again, because Format copies arguments verbatim.
constinit const TResStringRec SInvalidFormat{"Format '%s' ungültig oder nicht kompatibel mit Argument"};
constinit const TResStringRec SArgumentMissing{"Kein Argument für Format '%s'"};

constinit const TResStringRec SRangeError{"Fehler bei Bereichsprüfung"};
constinit const TResStringRec SIntOverflow{"Integerüberlauf"};
constinit const TResStringRec SDivByZero{"Division durch Null"};
constinit const TResStringRec SZeroDivide{"Gleitkommadivision durch Null"};
constinit const TResStringRec SInvalidOp{"Ungültige Gleitkommaoperation"};
constinit const TResStringRec SOutOfMemory{"Zu wenig Arbeitsspeicher"};
constinit const TResStringRec SInvalidPointer{"Ungültige Zeigeroperation"};
constinit const TResStringRec SOperationAborted{"Operation abgebrochen"};
constinit const TResStringRec SAssertionFailed{"Zusicherung fehlgeschlagen"};
// Assert fills this with message, file name and line number, in that order.
constinit const TResStringRec SAssertError{"%s (%s, Zeile %d)"};
constinit const TResStringRec SArgumentOutOfRange{"Argument außerhalb des gültigen Bereichs"};
constinit const TResStringRec SInOutError{"E/A-Fehler %d"};
// Code first, then its text on a second line: code 5 gives "Systemfehler. Code: 5." followed by
// "Zugriff verweigert".
constinit const TResStringRec SOSError{"Systemfehler. Code: %d.\r\n%s"};
constinit const TResStringRec SUnkOSError{"Ein Aufruf einer Betriebssystemfunktion ist fehlgeschlagen"};
// Stands in for the description when SysErrorMessage has no entry for a code.
constinit const TResStringRec SSysErrorCode{"Systemfehler. Code: %d."};

constinit const TResStringRec SFCreateError{"Datei %s kann nicht erstellt werden"};
constinit const TResStringRec SFOpenError{"Datei %s kann nicht geöffnet werden"};
constinit const TResStringRec SFCreateErrorEx{"Datei \"%s\" kann nicht erstellt werden. %s"};
constinit const TResStringRec SFOpenErrorEx{"Datei \"%s\" kann nicht geöffnet werden. %s"};
constinit const TResStringRec SReadError{"Stream-Lesefehler"};
constinit const TResStringRec SWriteError{"Stream-Schreibfehler"};
constinit const TResStringRec SSeekNotImplemented{"Seek ist für diesen Stream nicht implementiert"};
constinit const TResStringRec SMemoryStreamError{"Der Speicher-Stream kann wegen Speichermangel nicht wachsen"};
constinit const TResStringRec SDuplicateString{"In der Stringliste sind Duplikate nicht erlaubt"};
// The "$0" is literal and %x adds upper-case hex digits, so item 31 shows as ($01F).
constinit const TResStringRec SDuplicateItem{"In der Liste sind Duplikate nicht erlaubt ($0%x)"};
constinit const TResStringRec SListIndexError{"Listenindex überschreitet das Maximum (%d)"};
constinit const TResStringRec SListCapacityError{"Listenkapazität überschreitet das Maximum (%d)"};
constinit const TResStringRec SListCountError{"Zu viele Einträge in der Liste (%d)"};
constinit const TResStringRec SSortedListError{"Operation bei sortierten Stringlisten nicht erlaubt"};
constinit const TResStringRec SDuplicateName{"Eine Komponente mit dem Namen %s ist bereits vorhanden"};
constinit const TResStringRec SInvalidName{"'%s' ist kein gültiger Komponentenname"};
constinit const TResStringRec SAssignError{"%s kann nicht zu %s zugewiesen werden"};
constinit const TResStringRec SInvalidPropertyValue{"Ungültiger Eigenschaftswert"};

constinit const TResStringRec SInvalidVarCast{"Ungültige Variant-Typumwandlung"};
constinit const TResStringRec SInvalidVarOp{"Ungültige Variant-Operation"};
// Both placeholders are strings, the source type first and the target type second. Swapping them
// would still format without an error but report the conversion backwards.
constinit const TResStringRec SVarTypeCouldNotConvert{
    "Variant des Typs (%s) kann nicht in Typ (%s) umgewandelt werden"};
constinit const TResStringRec SVarArrayCreate{"Fehler beim Erzeugen des Variant-Arrays"};
constinit const TResStringRec SVarArrayBounds{"Variant-Array-Index außerhalb des gültigen Bereichs"};
constinit const TResStringRec SVarNotArray{"Variant ist kein Array"};
constinit const TResStringRec SVarOverflow{"Überlauf bei Variant-Operation"};

} // namespace vcl
