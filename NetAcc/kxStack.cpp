/*
 * Supplies the part of the socket stack that doesn't depend on the platform: the error texts, the
 * result test and the creation of a stack through a replaceable factory. A derived class makes the
 * socket calls, which report failure as -1. CheckForSocketError then asks that class for the error
 * code, keeps it in FLastError and either tolerates it or throws with the translated text.
 */
#include "NetAcc/kxStack.h"

#include "Runtime/kxException.h"

#include <cstring>

TkxStack* GStack = nullptr;
// A factory function, not an object; it must be set before CreateStack is called.
TkxStackClass GStackClass = nullptr;
TkxSocketListClass GSocketListClass = nullptr;
// Stays null unless kxStackWindowsInitialization finds a suitable platform, so test it before
// calling.
TkxServeFileProc GServeFileProc = nullptr;

namespace {

constinit const vcl::TResStringRec SSocketErrorFrame{"Socket-Fehler # %d\r\n%s"};
constinit const vcl::TResStringRec SStackClassMissing{"StackClass has to be assigned!"};

struct TSocketErrorText {
    int32_t Code;
    vcl::TResStringRec Text;
};

// Searched from end to end, so the order of the codes doesn't matter.
constinit const TSocketErrorText kSocketErrors[] = {
    {10004, vcl::TResStringRec{"Unterbrochener Systemaufruf."}},
    {10009, vcl::TResStringRec{"Falsche Dateinummer."}},
    {10013, vcl::TResStringRec{"Zugriff verweigert."}},
    {10014, vcl::TResStringRec{"Falsche Adresse."}},
    {10022, vcl::TResStringRec{"Ungültiges Argument."}},
    {10024, vcl::TResStringRec{"Zu viele geöffnete Dateien."}},
    {10035, vcl::TResStringRec{"Die Operation würde blockieren. "}},
    {10036, vcl::TResStringRec{"Die Operation wird gerade durchgeführt."}},
    {10037, vcl::TResStringRec{"Die Operation wird bereits durchgeführt."}},
    {10038, vcl::TResStringRec{"Socket-Operation auf Nicht-Socket."}},
    {10039, vcl::TResStringRec{"Zieladresse erforderlich."}},
    {10040, vcl::TResStringRec{"Die Botschaft ist zu lang."}},
    {10041, vcl::TResStringRec{"Das Protokoll hat für Socket den falschen Typ."}},
    {10042, vcl::TResStringRec{"Falsche Protokolloption."}},
    {10043, vcl::TResStringRec{"Das Protokoll wird nicht unterstützt."}},
    {10044, vcl::TResStringRec{"Sockettyp wird nicht unterstützt."}},
    {10045, vcl::TResStringRec{"Die Operation wird bei Socket nicht unterstützt."}},
    {10046, vcl::TResStringRec{"Die Protokollfamilie wird nicht unterstützt."}},
    {10047, vcl::TResStringRec{"Die Adressfamilie wird von der Protokollfamilie nicht unterstützt."}},
    {10048, vcl::TResStringRec{"Die Adresse ist bereits in Gebrauch."}},
    {10049, vcl::TResStringRec{"Die angeforderte Adresse kann nicht zugewiesen werden."}},
    {10050, vcl::TResStringRec{"Das Netzwerk ist ausgefallen."}},
    {10051, vcl::TResStringRec{"Das Netzwerk ist nicht erreichbar."}},
    {10052, vcl::TResStringRec{"Netz hat die Verbindung verloren oder zurückgesetzt."}},
    {10053, vcl::TResStringRec{"Die Software hat den Abbruch der Verbindung verursacht."}},
    {10054, vcl::TResStringRec{"Die Verbindung wurde von Peer zurückgesetzt."}},
    {10055, vcl::TResStringRec{"Es ist kein Pufferplatz verfügbar."}},
    {10056, vcl::TResStringRec{"Socket ist bereits verbunden."}},
    {10057, vcl::TResStringRec{"Socket ist nicht verbunden."}},
    {10058, vcl::TResStringRec{"Nach Schließen des Socket kann weder gesendet noch empfangen werden."}},
    {10059, vcl::TResStringRec{"Zu viele Referenzen; keine Verbindungen möglich."}},
    {10060, vcl::TResStringRec{"Zeitüberschreitung bei Verbindung."}},
    {10061, vcl::TResStringRec{"Verbindung abgelehnt."}},
    {10062, vcl::TResStringRec{"Zu viele Ebenen von symbolischen Links."}},
    {10063, vcl::TResStringRec{"Dateiname ist zu lang."}},
    {10064, vcl::TResStringRec{"Der Host ist ausgefallen."}},
    {10065, vcl::TResStringRec{"Keine Route zum Host."}},
    {10066, vcl::TResStringRec{"Verzeichnis ist nicht leer"}},
};

} // namespace

TkxStack::~TkxStack() = default;

std::string TkxStack::TranslateSocketErrorMsg(int32_t ErrorCode) {
    // Stays empty for a code the table lacks; the message then carries just the number and a line
    // break.
    std::string text;
    for (const TSocketErrorText& e : kSocketErrors)
        if (e.Code == ErrorCode)
            text = vcl::LoadResString(e.Text);
    return vcl::Format(vcl::LoadResString(SSocketErrorFrame), {ErrorCode, text});
}

TkxStack* TkxStack::CreateStack() {
    if (!GStackClass)
        throw vcl::EAssertionFailed(vcl::LoadResString(SStackClassMissing));
    // The pointer isn't kept here or in GStack; the caller takes it over.
    return GStackClass();
}

bool TkxStack::CheckForSocketError(int32_t Result, std::initializer_list<int32_t> Tolerated) {
    if (Result != -1)
        return false;
    // Read at once, since a later socket call on this thread may overwrite the code. A successful
    // result never gets here, so LastError keeps the code of the last failure.
    FLastError = GetLastSocketError();
    // With {10035} tolerated, error 10035 returns true and 10054 throws.
    for (int32_t code : Tolerated)
        if (code == FLastError)
            return true;
    RaiseSocketError(FLastError);
}

void TkxStack::RaiseSocketError(int32_t ErrorCode) {
    // The translation is virtual, so texts added by a derived class, such as the one for 11001,
    // appear here too.
    throw EkxSocketError::CreateError(ErrorCode, TranslateSocketErrorMsg(ErrorCode));
}

uint32_t TkxStack::TextToAddressValue(const std::string& Text) {
    TkxIPv4Address bytes = TextToAddress(Text);
    uint32_t value;
    static_assert(sizeof(value) == sizeof(bytes));
    std::memcpy(&value, bytes.data(), 4);
    return value;
}
