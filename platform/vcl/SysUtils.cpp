/*
 * Supplies the run-time base of the class library: exceptions with localized messages, Format,
 * conversion of numbers and dates in both directions, GUIDs and random numbers. Message texts come
 * from LoadResString and are then filled in by Format, which reports its own errors as
 * EConvertError. Float output goes through one decimal rounding step, and dates are split into a
 * day number and milliseconds before they are printed. On input, one scanner for each kind of
 * value does the work, and thin wrappers turn its result into an exception, a default or a bool.
 * Overloads without settings use the shared FormatSettings object.
 */
#include "platform/vcl/SysUtils.h"

#include "platform/vcl/SysConst.h"
#include "platform/vcl/System.h"
#include "platform/win/CodePage.h"
#include "platform/win/Kernel.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>
#include <mutex>
#include <optional>
#include <random>
#include <sys/random.h>
#include <type_traits>

namespace vcl {

// ---------------------------------------------------------------------------------
// Resource strings and exceptions

const std::string& LoadResString(const TResStringRec& res) {
    // The acquire pairs with the release in the exchange below, so a thread that sees the pointer
    // also sees the finished string behind it.
    const std::string* cached = res.FCache.load(std::memory_order_acquire);
    if (cached)
        return *cached;
    // Lost races free their copy; the winner's text lives as long as the process.
    auto* text = new std::string(win::Utf8ToAnsi(res.Utf8));
    // The exchange succeeds just for the first thread, while the cache is still null. On failure
    // it overwrites `expected` with the winner's pointer, which is why that can be returned at the
    // end.
    const std::string* expected = nullptr;
    if (res.FCache.compare_exchange_strong(expected, text, std::memory_order_acq_rel))
        return *text;
    delete text;
    return *expected;
}

// Format runs inside the initializer, so a bad specifier or a missing argument throws
// EConvertError from here and the intended exception is never created.
Exception::Exception(std::string_view format, TVarRecs args, int helpContext)
    : FMessage(Format(format, args)), FHelpContext(helpContext) {}
Exception::Exception(std::string_view format, std::initializer_list<TVarRec> args, int helpContext)
    : FMessage(Format(format, args)), FHelpContext(helpContext) {}
// Takes the text as it stands, without Format, so a percent sign in it needs no doubling and there
// are no arguments to run short of.
Exception::Exception(const TResStringRec& res) : FMessage(LoadResString(res)) {}

std::string Exception::ClassName() const {
    return ClassNameOf(typeid(*this));
}
Exception::Exception(const TResStringRec& res, TVarRecs args, int helpContext)
    : FMessage(Format(LoadResString(res), args)), FHelpContext(helpContext) {}
Exception::Exception(const TResStringRec& res, std::initializer_list<TVarRec> args, int helpContext)
    : FMessage(Format(LoadResString(res), args)), FHelpContext(helpContext) {}

// An empty message is replaced by the general text, then file and line are added: "x > 0", "a.cpp"
// and 12 give "x > 0 (a.cpp, Zeile 12)". The caller has already evaluated the message, whether or
// not the condition holds.
void Assert(bool Condition, const std::string& Message, const std::string& FileName, int32_t LineNumber) {
    if (Condition)
        return;
    const std::string text = Message.empty() ? LoadResString(SAssertionFailed) : Message;
    throw EAssertionFailed(SAssertError, {text, FileName, LineNumber});
}

// With no position to report, the message is thrown by itself and not wrapped in SAssertError.
void Assert(bool Condition, const std::string& Message) {
    if (!Condition)
        throw EAssertionFailed(Message.empty() ? LoadResString(SAssertionFailed) : Message);
}

// EAbort is a class of its own, so a handler can tell a deliberate stop from an error.
void Abort() {
    throw EAbort(SOperationAborted);
}

// The code is fetched before anything else happens, since building a message could itself change
// the last error.
void RaiseLastOSError() {
    RaiseLastOSError(win::GetLastError());
}

void RaiseLastOSError(uint32_t lastError) {
    // Zero means that no error was recorded. The exception then carries the general text, and
    // SetErrorCode is not called for it.
    if (lastError == 0) {
        EOSError e(SUnkOSError);
        throw e;
    }
    // A named object is needed because the code is stored separately from the message: it has to
    // be set before the throw, so that handlers can read it without parsing the text.
    EOSError e(SOSError, {lastError, SysErrorMessage(lastError)});
    e.SetErrorCode(lastError);
    throw e;
}

namespace {

struct TSysError {
    uint32_t Code;
    // Each entry has its own cache, so a text is converted once, when its code is first reported.
    TResStringRec Text;
};

// Texts as the system gives them, without the final full stop.
constinit const TSysError kSysErrors[] = {
    {0, TResStringRec{"Der Vorgang wurde erfolgreich beendet"}},
    {1, TResStringRec{"Unzulässige Funktion"}},
    {2, TResStringRec{"Das System kann die angegebene Datei nicht finden"}},
    {3, TResStringRec{"Das System kann den angegebenen Pfad nicht finden"}},
    {4, TResStringRec{"Das System kann die Datei nicht öffnen"}},
    {5, TResStringRec{"Zugriff verweigert"}},
    {6, TResStringRec{"Das Handle ist ungültig"}},
    {8, TResStringRec{"Nicht genügend Arbeitsspeicher, um diesen Befehl zu verarbeiten"}},
    {13, TResStringRec{"Die Daten sind ungültig"}},
    {14, TResStringRec{"Nicht genügend Arbeitsspeicher, um diesen Vorgang abzuschließen"}},
    {15, TResStringRec{"Das System kann das angegebene Laufwerk nicht finden"}},
    {21, TResStringRec{"Das Gerät ist nicht bereit"}},
    {32,
     TResStringRec{"Der Prozess kann nicht auf die Datei zugreifen, da sie von einem anderen Prozess verwendet wird"}},
    {33,
     TResStringRec{
         "Der Prozess kann nicht auf die Datei zugreifen, da ein anderer Prozess einen Teil der Datei gesperrt hat"}},
    {80, TResStringRec{"Die Datei ist vorhanden"}},
    {87, TResStringRec{"Falscher Parameter"}},
    {109, TResStringRec{"Die Pipe wurde beendet"}},
    {112, TResStringRec{"Auf dem Datenträger ist nicht genügend Speicherplatz vorhanden"}},
    {122, TResStringRec{"Der an einen Systemaufruf übergebene Datenbereich ist zu klein"}},
    {123, TResStringRec{"Die Syntax für den Dateinamen, Verzeichnisnamen oder die Datenträgerbezeichnung ist falsch"}},
    {126, TResStringRec{"Das angegebene Modul wurde nicht gefunden"}},
    {127, TResStringRec{"Die angegebene Prozedur wurde nicht gefunden"}},
    {145, TResStringRec{"Das Verzeichnis ist nicht leer"}},
    {183, TResStringRec{"Eine Datei kann nicht erstellt werden, wenn sie bereits vorhanden ist"}},
    {206, TResStringRec{"Der Dateiname oder die Erweiterung ist zu lang"}},
    {234, TResStringRec{"Weitere Daten sind verfügbar"}},
    {259, TResStringRec{"Es sind keine weiteren Daten verfügbar"}},
    {1113, TResStringRec{"Für das Unicode-Zeichen gibt es keine Entsprechung in der Ziel-Codepage"}},
    {1168, TResStringRec{"Element nicht gefunden"}},
    {1460, TResStringRec{"Der Vorgang wurde wegen Zeitüberschreitung beendet"}},
    {10004, TResStringRec{"Ein blockierender Vorgang wurde durch einen Aufruf unterbrochen"}},
    {10009, TResStringRec{"Der angegebene Dateizugriffsparameter ist ungültig"}},
    {10013, TResStringRec{"Der Zugriff auf einen Socket war aufgrund der Zugriffsrechte des Sockets unzulässig"}},
    {10014, TResStringRec{"Ungültige Zeigeradresse beim Zugriff auf ein Argument eines Aufrufs"}},
    {10022, TResStringRec{"Ein ungültiges Argument wurde angegeben"}},
    {10024, TResStringRec{"Es sind zu viele Sockets geöffnet"}},
    {10035, TResStringRec{"Ein nicht blockierender Socketvorgang konnte nicht sofort ausgeführt werden"}},
    {10036, TResStringRec{"Ein blockierender Vorgang wird zurzeit ausgeführt"}},
    {10037, TResStringRec{"Für einen nicht blockierenden Socket wird bereits ein Vorgang ausgeführt"}},
    {10038, TResStringRec{"Ein Vorgang bezog sich auf ein Objekt, das kein Socket ist"}},
    {10039, TResStringRec{"Für einen Socketvorgang fehlte die Zieladresse"}},
    {10040, TResStringRec{"Eine über einen Datagrammsocket gesendete Meldung war zu groß für den Puffer"}},
    {10043, TResStringRec{"Das angeforderte Protokoll wurde nicht konfiguriert oder wird nicht unterstützt"}},
    {10047, TResStringRec{"Die verwendete Adresse ist mit dem angeforderten Protokoll nicht kompatibel"}},
    {10048, TResStringRec{"Die Adresse (Protokoll, Netzwerkadresse und Anschluss) wird bereits verwendet"}},
    {10049, TResStringRec{"Die angeforderte Adresse ist in diesem Kontext ungültig"}},
    {10050, TResStringRec{"Das Netzwerk ist ausgefallen"}},
    {10051, TResStringRec{"Das Netzwerk ist nicht erreichbar"}},
    {10052, TResStringRec{"Die Verbindung wurde wegen einer Zeitüberschreitung bei der Überwachung getrennt"}},
    {10053, TResStringRec{"Eine bestehende Verbindung wurde von der Software auf dem Hostcomputer abgebrochen"}},
    {10054, TResStringRec{"Eine bestehende Verbindung wurde vom Remotehost geschlossen"}},
    {10055, TResStringRec{"Für den Socket steht nicht genügend Pufferspeicher zur Verfügung"}},
    {10056, TResStringRec{"Der Socket ist bereits verbunden"}},
    {10057, TResStringRec{"Der Socket ist nicht verbunden"}},
    {10058, TResStringRec{"Der Socket wurde bereits heruntergefahren"}},
    {10060, TResStringRec{"Der Verbindungsversuch ist fehlgeschlagen, da die Gegenstelle nach einer bestimmten "
                          "Zeitspanne nicht richtig reagiert hat"}},
    {10061,
     TResStringRec{"Es konnte keine Verbindung hergestellt werden, da der Zielcomputer die Verbindung verweigerte"}},
    {10064, TResStringRec{"Der Host ist ausgefallen"}},
    {10065, TResStringRec{"Der Host ist nicht erreichbar"}},
    {10091, TResStringRec{"Das Netzwerksubsystem ist nicht verfügbar"}},
    {10092, TResStringRec{"Die angeforderte Windows Sockets-Version wird nicht unterstützt"}},
    {10093, TResStringRec{"Die Windows Sockets-Schnittstelle wurde noch nicht initialisiert"}},
    {10101, TResStringRec{"Die Verbindung wird ordnungsgemäß getrennt"}},
    {11001, TResStringRec{"Der angegebene Host ist unbekannt"}},
    {11002, TResStringRec{"Der Host wurde nicht gefunden; bitte später erneut versuchen"}},
    {11003, TResStringRec{"Bei der Namensauflösung ist ein nicht behebbarer Fehler aufgetreten"}},
    {11004,
     TResStringRec{"Der angeforderte Name ist gültig, es wurden jedoch keine Daten des angeforderten Typs gefunden"}},
};

} // namespace

// A linear search, since this runs on error paths. A code without an entry still gives a usable
// text: 9999 becomes "Systemfehler. Code: 9999.".
std::string SysErrorMessage(uint32_t errorCode) {
    for (const TSysError& e : kSysErrors)
        if (e.Code == errorCode)
            return LoadResString(e.Text);
    return Format(LoadResString(SSysErrorCode), {errorCode});
}

// ---------------------------------------------------------------------------------
// Format settings

TFormatSettings TFormatSettings::German() {
    TFormatSettings s;
    // A single byte: 0x80 is the euro sign in Windows-1252. Written as UTF-8 it would come out as
    // three wrong characters.
    s.CurrencyString = "\x80";
    // These two numbers select layouts in FloatCurrency: 3 puts the amount, a blank and the
    // currency sign, and 8 does the same with a leading minus. Both are reached there through the
    // default branches.
    s.CurrencyFormat = 3;
    s.NegCurrFormat = 8;
    // This format steers input as well: the first D, M or Y in it tells TDateScanner which number
    // of a typed date comes first. The dots are literal characters, so output through it does not
    // depend on DateSeparator.
    s.ShortDateFormat = "dd.mm.yyyy";
    s.LongDateFormat = "dddd, d. mmmm yyyy";
    s.ShortTimeFormat = "hh:nn";
    s.LongTimeFormat = "hh:nn:ss";
    static constexpr const char* kShortMonths[12] = {"Jan", "Feb", "Mrz", "Apr", "Mai", "Jun",
                                                     "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};
    static constexpr const char* kLongMonths[12] = {"Januar",    "Februar", "März",     "April",
                                                    "Mai",       "Juni",    "Juli",     "August",
                                                    "September", "Oktober", "November", "Dezember"};
    static constexpr const char* kShortDays[7] = {"So", "Mo", "Di", "Mi", "Do", "Fr", "Sa"};
    static constexpr const char* kLongDays[7] = {"Sonntag",    "Montag",  "Dienstag", "Mittwoch",
                                                 "Donnerstag", "Freitag", "Samstag"};
    for (int i = 0; i < 12; ++i) {
        // The conversion matters for "März"; the ASCII names pass through unchanged.
        s.ShortMonthNames[i] = win::Utf8ToAnsi(kShortMonths[i]);
        s.LongMonthNames[i] = win::Utf8ToAnsi(kLongMonths[i]);
    }
    for (int i = 0; i < 7; ++i) {
        // The day names are pure ASCII, the same in UTF-8 and Windows-1252, and need no
        // conversion. Index 0 is Sunday, as TDateTimeFormatter expects.
        s.ShortDayNames[i] = kShortDays[i];
        s.LongDayNames[i] = kLongDays[i];
    }
    return s;
}

TFormatSettings& FormatSettings() {
    // Never destroyed: routines may still format while other statics are torn down.
    static TFormatSettings& settings = *new TFormatSettings(TFormatSettings::German());
    // The reference is writable, so a change made through it shows up in every later call that
    // passes no settings of its own.
    return settings;
}

// ---------------------------------------------------------------------------------
// Decimal digits of a float, the common ground of every float format

namespace {

// The value is 0.D1D2D3... x 10^Exponent; Digits carries no trailing zeros and is empty
// for zero.
struct TFloatDigits {
    bool Negative = false;
    // 123.45 is held as Digits "12345" with Exponent 3, and 0.05 as Digits "5" with Exponent -1.
    int Exponent = 0;
    std::string Digits;
};

// The class library carries 18 significant digits; digits beyond that are zeros.
constexpr int kMaxPrecision = 18;

// Rounded to at most `precision` significant digits and `decimals` digits after the
// point, halves away from zero (the class library's rounding, not the binary one).
TFloatDigits FloatToDecimal(double value, int precision, int decimals) {
    TFloatDigits r;
    // The sign is recorded even for zero and for values that later round to zero. Callers
    // therefore also check that Digits is not empty before they write a minus.
    r.Negative = std::signbit(value);
    if (value == 0)
        return r;
    // 41 significant digits are exact enough to decide every rounding at digit 18 or less.
    char buf[64];
    // The digits are those of the stored binary value, not of the literal in the source. 1.005 is
    // held as 1.00499..., so with two decimals it becomes 1.00 and not 1.01.
    std::snprintf(buf, sizeof buf, "%.40e", std::fabs(value));
    std::string digits;
    // Picks out digits only, so it does not matter which character the C locale uses as the
    // decimal point.
    const char* p = buf;
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9')
            digits += *p;
    // The printed form is D.DDD x 10^e while this type uses 0.DDD, hence the extra one: 123.45
    // prints as 1.2345e+02 and gets Exponent 3.
    r.Exponent = std::atoi(p + 1) + 1;
    // The tighter of the two limits wins. 123.456 with two decimals keeps 3 + 2 = 5 digits.
    // Callers that care about significant digits alone pass 9999 decimals, which is more than the
    // smallest double can use up.
    int keep = std::min(precision, r.Exponent + decimals);
    // The value lies below a tenth of the last wanted place, so rounding cannot reach it: 0.001
    // with one decimal gives -2 + 1 = -1. Going on would index in front of the string.
    if (keep < 0)
        return TFloatDigits{r.Negative, 0, {}};
    // The deciding digit has to be read before the resize cuts it off.
    bool up = digits[keep] >= '5';
    digits.resize(keep);
    if (up) {
        // Carries through trailing nines: 9.996 with two decimals keeps "999", turns it into "000"
        // and gets a new leading 1, which with Exponent 2 reads as 10.00.
        int i = keep - 1;
        while (i >= 0 && digits[i] == '9')
            digits[i--] = '0';
        // This is also the way for keep == 0: 0.6 without decimals has no digits left, gains the 1
        // and becomes 1.
        if (i < 0) {
            // All nines: 0.999.. becomes 0.1 x 10^(Exponent+1).
            digits.insert(digits.begin(), '1');
            ++r.Exponent;
        } else {
            ++digits[i];
        }
    }
    // FloatGeneral derives its number of decimals from the length of Digits, so leftover zeros
    // would show up as "1.500".
    while (!digits.empty() && digits.back() == '0')
        digits.pop_back();
    // Rounded away completely. The exponent is reset as well, so the result looks like a real zero
    // to the callers.
    if (digits.empty())
        return TFloatDigits{r.Negative, 0, {}};
    r.Digits = std::move(digits);
    return r;
}

// Treats the digits as if zeros ran on without end on both sides. Callers rely on this for places
// before the first digit, where the index is negative, and after the last one.
char DigitAt(const TFloatDigits& d, int index) {
    return index >= 0 && index < int(d.Digits.size()) ? d.Digits[index] : '0';
}

std::string GroupThousands(const std::string& integerPart, char separator) {
    if (separator == '\0' || integerPart.size() <= 3)
        return integerPart;
    std::string out;
    size_t lead = integerPart.size() % 3;
    for (size_t i = 0; i < integerPart.size(); ++i) {
        if (i > 0 && (i - lead) % 3 == 0)
            out += separator;
        out += integerPart[i];
    }
    return out;
}

// Digits without the sign in fixed notation.
std::string FixedDigits(const TFloatDigits& d, int decimals, char decimalSeparator, char thousandSeparator) {
    std::string integerPart;
    // Stops at the decimal point, not at the end of the digits: 1200 is "12" with Exponent 4, and
    // the two missing places come back as zeros.
    for (int i = 0; i < d.Exponent; ++i)
        integerPart += DigitAt(d, i);
    // Values below 1 have Exponent 0 or less and so no integer digit of their own.
    if (integerPart.empty())
        integerPart = "0";
    std::string out = GroupThousands(integerPart, thousandSeparator);
    if (decimals > 0) {
        out += decimalSeparator;
        // Decimals start at index Exponent. For 0.05 with two decimals that reads index -1 and 0
        // and gives "05".
        for (int i = 0; i < decimals; ++i)
            out += DigitAt(d, d.Exponent + i);
    }
    return out;
}

// The callers choose the style: with a plus sign and three digits an exponent of 3 is "E+003",
// with neither it is "E3".
std::string ExponentText(int exponent, bool plusSign, int minDigits) {
    std::string out = "E";
    if (exponent < 0)
        out += '-';
    else if (plusSign)
        out += '+';
    std::string n = std::to_string(std::abs(exponent));
    if (int(n.size()) < minDigits)
        out.append(minDigits - n.size(), '0');
    return out + n;
}

// Callers have to branch off here before they call FloatToDecimal, because the printed form of
// such a value contains no digits to work on. The texts ignore the settings.
std::string SpecialFloat(double value) {
    if (std::isnan(value))
        return "NAN";
    return value < 0 ? "-INF" : "INF";
}

std::string FloatFixed(double value, int decimals, const TFormatSettings& s, bool thousands) {
    if (!std::isfinite(value))
        return SpecialFloat(value);
    TFloatDigits d = FloatToDecimal(value, kMaxPrecision, decimals);
    // A '\0' separator switches grouping off, which is the sole difference between %f and %n.
    std::string body = FixedDigits(d, decimals, s.DecimalSeparator, thousands ? s.ThousandSeparator : '\0');
    // A negative value that rounds to zero loses its sign: -0.001 with two decimals shows as zero
    // without a minus.
    return d.Negative && !d.Digits.empty() ? "-" + body : body;
}

// d.ddd...E+xxx with `precision` digits in all.
std::string FloatExponent(double value, int precision, const TFormatSettings& s) {
    if (!std::isfinite(value))
        return SpecialFloat(value);
    // At least one digit is needed in front of the separator, and digits after the 18th would be
    // zeros.
    precision = std::clamp(precision, 1, kMaxPrecision);
    TFloatDigits d = FloatToDecimal(value, precision, 9999);
    std::string out = d.Negative && !d.Digits.empty() ? "-" : "";
    out += DigitAt(d, 0);
    if (precision > 1) {
        out += s.DecimalSeparator;
        for (int i = 1; i < precision; ++i)
            out += DigitAt(d, i);
    }
    // The stored exponent belongs to 0.DDD, the printed one to D.DDD, so it is one less: 1234.5
    // with five digits is 1.2345E+003. Zero has no meaningful exponent and gets E+000.
    return out + ExponentText(d.Digits.empty() ? 0 : d.Exponent - 1, true, 3);
}

// The shortest form: fixed while the value has at most `precision` integer digits and is
// not below 0.0001, otherwise d.dddE[-]x.
std::string FloatGeneral(double value, int precision, const TFormatSettings& s) {
    if (!std::isfinite(value))
        return SpecialFloat(value);
    precision = std::clamp(precision, 1, kMaxPrecision);
    TFloatDigits d = FloatToDecimal(value, precision, 9999);
    if (d.Digits.empty())
        return "0";
    std::string out = d.Negative ? "-" : "";
    int n = int(d.Digits.size());
    // With precision 15, 123456789012345 has Exponent 15 and stays fixed, while 1E15 has 16 and
    // switches. At the lower end 0.0001 has Exponent -3 and stays fixed, and 0.00001 has -4 and
    // becomes 1E-5.
    if (d.Exponent > precision || d.Exponent < -3) {
        out += d.Digits[0];
        if (n > 1)
            out += s.DecimalSeparator + d.Digits.substr(1);
        return out + ExponentText(d.Exponent - 1, false, 0);
    }
    // Digits not used up by the integer part become decimals: "12345" with Exponent 3 leaves 2.
    // For 1200 the difference is negative and no decimals are written.
    int decimals = std::max(0, n - d.Exponent);
    return out + FixedDigits(d, decimals, s.DecimalSeparator, '\0');
}

std::string FloatCurrency(double value, int decimals, const TFormatSettings& s) {
    if (!std::isfinite(value))
        return SpecialFloat(value);
    TFloatDigits d = FloatToDecimal(value, kMaxPrecision, decimals);
    std::string n = FixedDigits(d, decimals, s.DecimalSeparator, s.ThousandSeparator);
    const std::string& c = s.CurrencyString;
    // The sign is expressed by the layout and not by the number, so `n` is always without one. A
    // negative amount that rounds to zero takes the positive layout.
    if (!d.Negative || d.Digits.empty()) {
        switch (s.CurrencyFormat) {
        case 0:
            return c + n;
        case 1:
            return n + c;
        case 2:
            return c + " " + n;
        default:
            return n + " " + c;
        }
    }
    // 8 and unknown values fall to the default, a leading minus with the currency sign after a
    // blank.
    switch (s.NegCurrFormat) {
    case 0:
        return "(" + c + n + ")";
    case 1:
        return "-" + c + n;
    case 2:
        return c + "-" + n;
    case 3:
        return c + n + "-";
    case 4:
        return "(" + n + c + ")";
    case 5:
        return "-" + n + c;
    case 6:
        return n + "-" + c;
    case 7:
        return n + c + "-";
    case 9:
        return "-" + c + " " + n;
    case 10:
        return n + " " + c + "-";
    case 11:
        return c + " " + n + "-";
    case 12:
        return c + " -" + n;
    case 13:
        return n + "- " + c;
    case 14:
        return "(" + c + " " + n + ")";
    case 15:
        return "(" + n + " " + c + ")";
    default:
        return "-" + n + " " + c;
    }
}

// ---------------------------------------------------------------------------------
// Format

class TFormatter {
public:
    // Keeps a view, the argument list and a reference, not copies, so format text, arguments and
    // settings have to stay alive until Run returns.
    TFormatter(std::string_view format, TVarRecs args, const TFormatSettings& settings)
        : FFormat(format), FArgs(args), FSettings(settings) {}

    std::string Run() {
        FResult.reserve(FFormat.size() + 16);
        while (FPos < FFormat.size()) {
            size_t percent = FFormat.find('%', FPos);
            if (percent == std::string_view::npos) {
                FResult.append(FFormat.substr(FPos));
                break;
            }
            // Literal text is copied in one piece up to the percent sign; FPos is then placed
            // behind it, where Specifier starts to read.
            FResult.append(FFormat.substr(FPos, percent - FPos));
            FPos = percent + 1;
            Specifier();
        }
        // Moves the result out, so an instance is good for a single Run.
        return std::move(FResult);
    }

private:
    std::string_view FFormat;
    TVarRecs FArgs;
    const TFormatSettings& FSettings;
    size_t FPos = 0;
    // Counts on from wherever it was last set. After "%2:s" the next plain "%s" takes argument 3,
    // and a "*" uses up an argument too.
    size_t FArgIndex = 0;
    std::string FResult;

    // Widths and precisions beyond this are no sensible format.
    static constexpr int kMaxNumber = 100000000;

    [[noreturn]] void InvalidFormat() const { throw EConvertError(SInvalidFormat, {std::string(FFormat)}); }
    [[noreturn]] void ArgumentMissing() const { throw EConvertError(SArgumentMissing, {std::string(FFormat)}); }

    char Peek() const { return FPos < FFormat.size() ? FFormat[FPos] : '\0'; }
    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

    const TVarRec& NextArg() {
        if (FArgIndex >= FArgs.size())
            ArgumentMissing();
        return FArgs[FArgIndex++];
    }

    // Digits or "*" (taken from the arguments); nothing when neither is there.
    std::optional<int> Number() {
        if (Peek() == '*') {
            ++FPos;
            const TVarRec& a = NextArg();
            // A width or precision taken from the arguments has to be an integer; other kinds
            // raise the invalid-format error.
            if (a.VType() != TVarRec::Kind::Integer && a.VType() != TVarRec::Kind::Int64)
                InvalidFormat();
            // Limiting the value here also lets Specifier negate a negative width without
            // overflow.
            return int(std::clamp<int64_t>(a.AsInt64(), -kMaxNumber, kMaxNumber));
        }
        if (!IsDigit(Peek()))
            return std::nullopt;
        int64_t n = 0;
        while (IsDigit(Peek())) {
            n = n * 10 + (FFormat[FPos++] - '0');
            // Checked after each digit, so `n` stays far below the 64-bit limit however long the
            // run of digits is.
            if (n > kMaxNumber)
                InvalidFormat();
        }
        return int(n);
    }

    // Reads index, minus, width, precision and type in this order. "%1:-8.3d" selects argument 1,
    // aligns left, pads to 8 characters and asks for at least 3 digits.
    void Specifier() {
        if (Peek() == '%') {
            ++FPos;
            FResult += '%';
            return;
        }
        bool left = false;
        std::optional<int> width = Number();
        // A leading number can be an index or a width, and the character after it decides. As an
        // index it is dropped as a width, so that the real width can follow.
        if (width && Peek() == ':') {
            ++FPos;
            FArgIndex = size_t(std::max(*width, 0));
            width.reset();
        }
        // If the first number was already the width, a minus is no longer accepted: "%5-d" takes
        // '-' as the type and fails.
        if (!width) {
            if (Peek() == '-') {
                ++FPos;
                left = true;
            }
            width = Number();
        }
        // A negative width from the arguments justifies to the left.
        if (width && *width < 0) {
            left = true;
            width = -*width;
        }
        std::optional<int> precision;
        if (Peek() == '.') {
            ++FPos;
            // A bare point counts as precision 0, and so does a negative value from the arguments.
            // This differs from no precision at all, where each type applies its own default.
            precision = std::max(Number().value_or(0), 0);
        }
        // The format ended inside a specifier, as in "%5".
        if (FPos >= FFormat.size())
            InvalidFormat();
        // Setting bit 0x20 folds upper-case letters to lower case, so "%D" and "%d" are the same.
        // The case has no effect on the output.
        char type = char(FFormat[FPos++] | 0x20);
        std::string text = Convert(type, precision);
        Pad(text, width.value_or(0), left);
    }

    void Pad(const std::string& text, int width, bool left) {
        // The width is a minimum: longer text is written in full. It counts bytes, which equals
        // characters in a single-byte code page.
        size_t fill = width > int(text.size()) ? size_t(width) - text.size() : 0;
        if (!left)
            FResult.append(fill, ' ');
        FResult += text;
        if (left)
            FResult.append(fill, ' ');
    }

    std::string Convert(char type, std::optional<int> precision) {
        switch (type) {
        case 'd':
        case 'u':
        case 'x':
            return Integer(type, precision);
        case 'e':
        case 'f':
        case 'g':
        case 'n':
        case 'm':
            return Float(type, precision);
        case 's':
            return String(precision);
        case 'p':
            return Pointer();
        default:
            InvalidFormat();
        }
    }

    std::string Integer(char type, std::optional<int> precision) {
        const TVarRec& a = NextArg();
        // The argument's size is remembered because AsInt64 widens the value, and unsigned and hex
        // output depend on the original width.
        bool is32 = a.VType() == TVarRec::Kind::Integer;
        if (!is32 && a.VType() != TVarRec::Kind::Int64)
            InvalidFormat();
        int64_t v = a.AsInt64();
        bool negative = false;
        uint64_t magnitude;
        if (type == 'd') {
            negative = v < 0;
            // Negating in unsigned arithmetic also works for the smallest 64-bit value, whose
            // positive counterpart does not fit in int64_t.
            magnitude = negative ? 0 - uint64_t(v) : uint64_t(v);
        } else {
            // Cuts a 32-bit argument back to its own bits: -1 with %x gives FFFFFFFF, and a 64-bit
            // -1 gives sixteen F's.
            magnitude = is32 ? uint64_t(uint32_t(int32_t(v))) : uint64_t(v);
        }
        char buf[24];
        auto res = std::to_chars(buf, buf + sizeof buf, magnitude, type == 'x' ? 16 : 10);
        std::string digits(buf, res.ptr);
        if (type == 'x')
            for (char& c : digits)
                if (c >= 'a' && c <= 'f')
                    c = char(c - 'a' + 'A');
        // Precision means a minimum number of digits. The zeros go in before the sign is added, so
        // -5 with "%.3d" becomes "-005".
        if (precision.value_or(0) > int(digits.size()))
            digits.insert(0, size_t(*precision) - digits.size(), '0');
        return negative ? "-" + digits : digits;
    }

    std::string Float(char type, std::optional<int> precision) {
        const TVarRec& a = NextArg();
        // There is no silent conversion: an integer argument for %f raises an error and is not
        // shown as a float.
        if (a.VType() != TVarRec::Kind::Extended)
            InvalidFormat();
        double v = a.AsExtended();
        switch (type) {
        case 'e':
            return FloatExponent(v, precision.value_or(15), FSettings);
        case 'f':
            return FloatFixed(v, precision.value_or(2), FSettings, false);
        case 'g':
            return FloatGeneral(v, precision.value_or(15), FSettings);
        case 'n':
            return FloatFixed(v, precision.value_or(2), FSettings, true);
        default:
            return FloatCurrency(v, precision.value_or(FSettings.CurrencyDecimals), FSettings);
        }
    }

    std::string String(std::optional<int> precision) {
        const TVarRec& a = NextArg();
        std::string text;
        if (a.VType() == TVarRec::Kind::String)
            text = a.AsString();
        else if (a.VType() == TVarRec::Kind::Char)
            text = std::string(1, char(a.AsInt64()));
        else
            InvalidFormat();
        // For strings the precision is a maximum length, so "%.2s" turns "Hallo" into "Ha".
        if (precision && *precision < int(text.size()))
            text.resize(size_t(*precision));
        return text;
    }

    std::string Pointer() {
        const TVarRec& a = NextArg();
        if (a.VType() != TVarRec::Kind::Pointer)
            InvalidFormat();
        // Padded to the full size of a pointer, 16 digits on a 64-bit platform.
        return detail::IntToHex64(reinterpret_cast<uintptr_t>(a.AsPointer()), int(sizeof(void*) * 2));
    }
};

} // namespace

std::string Format(std::string_view format, TVarRecs args, const TFormatSettings& settings) {
    return TFormatter(format, args, settings).Run();
}
std::string Format(std::string_view format, std::initializer_list<TVarRec> args, const TFormatSettings& settings) {
    // The view points into the list's temporary array, which lives until the caller's full
    // expression ends and so outlasts the call.
    return Format(format, TVarRecs(args.begin(), args.size()), settings);
}
std::string Format(std::string_view format, TVarRecs args) {
    return Format(format, args, FormatSettings());
}
std::string Format(std::string_view format, std::initializer_list<TVarRec> args) {
    return Format(format, TVarRecs(args.begin(), args.size()), FormatSettings());
}

// ---------------------------------------------------------------------------------
// Numbers

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// 0 on success, otherwise the 1-based position of the offending character.
template <typename T> int32_t ValInteger(std::string_view s, T& value) {
    using U = std::make_unsigned_t<T>;
    // Cleared first, so a failed conversion leaves 0. Val passes this on to its caller; the Try
    // functions scan into a local to avoid it.
    value = 0;
    size_t i = 0;
    while (i < s.size() && s[i] == ' ')
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';
    U acc = 0;
    size_t start;
    if (i < s.size() && s[i] == '$') {
        // `start` is moved behind the "$", so a lone "$" counts as having no digits.
        start = ++i;
        for (int d; i < s.size() && (d = HexDigit(s[i])) >= 0; ++i) {
            // Tested before the shift, while the top four bits can still be checked. Hex input
            // fills the bits of the type, so "$FFFFFFFF" read as 32 bits is -1, and one more
            // significant digit is an error.
            if (acc > (std::numeric_limits<U>::max() >> 4))
                return int32_t(i + 1);
            acc = U(acc << 4) | U(d);
        }
    } else {
        // The negative range reaches one further than the positive.
        const U limit = U(std::numeric_limits<T>::max()) + (negative ? 1 : 0);
        start = i;
        for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
            U d = U(s[i] - '0');
            // A rearranged test for acc * 10 + d > limit that cannot overflow itself. For the
            // limit 2147483647 and acc 214748364 the digit 7 passes, because 2147483640 / 10
            // equals acc, and 8 fails.
            if (acc > (limit - d) / 10)
                return int32_t(i + 1);
            acc = U(acc * 10 + d);
        }
    }
    // Catches both missing digits and leftover characters: "" reports 1 and "12a" reports 3. A
    // blank after the number is an error here too, though leading ones are skipped.
    if (i == start || i < s.size())
        return int32_t(i + 1);
    // Negated while unsigned, so that the lowest value of the type can be formed as well.
    value = T(negative ? U(0 - acc) : acc);
    return 0;
}

struct TFloatScan {
    bool Ok = false;
    // Has a meaning only while Ok is false.
    size_t ErrorPos = 0; // 0-based
    double Value = 0;
};

// Sign, digits, the decimal separator, digits, an exponent; with `blanks` also blanks
// after the number. Leading blanks are always allowed.
TFloatScan ScanFloat(std::string_view s, char decimalSeparator, bool blanks) {
    TFloatScan r;
    size_t i = 0;
    while (i < s.size() && s[i] == ' ')
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';
    std::string text; // the number as from_chars reads it
    int mantissaDigits = 0;
    // The power of ten of the first significant digit (+1), to tell underflow from overflow.
    int magnitude = 0;
    bool significant = false, fraction = false;
    for (; i < s.size(); ++i) {
        char c = s[i];
        if (c >= '0' && c <= '9') {
            // Counts digits on both sides of the separator, so ".5" and "5." are accepted and a
            // lone separator is not.
            ++mantissaDigits;
            significant = significant || c != '0';
            // Integer digits count up from the first non-zero one, and zeros directly after the
            // separator count down: "250" gives 3 and "0.001" gives -2.
            if (!fraction && significant)
                ++magnitude;
            else if (fraction && !significant)
                --magnitude;
            text += c;
        } else if (c == decimalSeparator && !fraction) {
            fraction = true;
            // Whatever separator the settings use, from_chars needs a point.
            text += '.';
        } else {
            break;
        }
    }
    if (mantissaDigits == 0) {
        r.ErrorPos = i;
        return r;
    }
    int exponent = 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        text += 'e';
        ++i;
        bool negativeExponent = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
            negativeExponent = s[i] == '-';
            text += s[i++];
        }
        size_t expStart = i;
        for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
            text += s[i];
            // The cap keeps long exponents from overflowing the int. It is far beyond the range of
            // a double and affects just the underflow test; from_chars sees the original digits.
            exponent = std::min(exponent * 10 + (s[i] - '0'), 1000000);
        }
        if (i == expStart) {
            r.ErrorPos = i;
            return r;
        }
        if (negativeExponent)
            exponent = -exponent;
    }
    // Kept for range errors, which are reported at the end of the number and not after the blanks
    // behind it.
    size_t end = i;
    if (blanks)
        while (i < s.size() && s[i] == ' ')
            ++i;
    if (i < s.size()) {
        r.ErrorPos = i;
        return r;
    }
    double v = 0;
    auto res = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::general);
    // from_chars gives the same error for values that are too large and too small, so the
    // estimated power of ten decides. "1e-999" gives 1 - 999 and is read as zero, while "1e999"
    // stays an error.
    if (res.ec == std::errc::result_out_of_range && (!significant || magnitude + exponent < 0)) {
        v = 0; // too small to hold: zero
    } else if (res.ec != std::errc() || res.ptr != text.data() + text.size()) {
        r.ErrorPos = end;
        return r;
    }
    r.Ok = true;
    // The sign is applied here because it was left out of `text`; from_chars would not accept a
    // leading plus.
    r.Value = negative ? -v : v;
    return r;
}

[[noreturn]] void InvalidInteger(std::string_view s) {
    throw EConvertError(SInvalidInteger, {std::string(s)});
}

} // namespace

void Val(std::string_view s, int32_t& value, int32_t& code) {
    code = ValInteger(s, value);
}
void Val(std::string_view s, int64_t& value, int32_t& code) {
    code = ValInteger(s, value);
}

// Uses a point whatever the settings say and refuses trailing blanks, unlike StrToFloat. An error
// code is the 1-based position, and the value is then 0.
void Val(std::string_view s, double& value, int32_t& code) {
    TFloatScan r = ScanFloat(s, '.', false);
    value = r.Ok ? r.Value : 0;
    code = r.Ok ? 0 : int32_t(r.ErrorPos + 1);
}

int32_t StrToInt(std::string_view s) {
    int32_t value;
    if (ValInteger(s, value) != 0)
        InvalidInteger(s);
    return value;
}

int64_t StrToInt64(std::string_view s) {
    int64_t value;
    if (ValInteger(s, value) != 0)
        InvalidInteger(s);
    return value;
}

// The default covers each kind of failure, overflow included: "99999999999" does not fit in 32
// bits and returns it.
int32_t StrToIntDef(std::string_view s, int32_t defaultValue) {
    int32_t value;
    return ValInteger(s, value) == 0 ? value : defaultValue;
}

int64_t StrToInt64Def(std::string_view s, int64_t defaultValue) {
    int64_t value;
    return ValInteger(s, value) == 0 ? value : defaultValue;
}

// Scans into a local because ValInteger clears its target, so the caller's variable keeps its old
// value on failure.
bool TryStrToInt(std::string_view s, int32_t& value) {
    int32_t v;
    if (ValInteger(s, v) != 0)
        return false;
    value = v;
    return true;
}

bool TryStrToInt64(std::string_view s, int64_t& value) {
    int64_t v;
    if (ValInteger(s, v) != 0)
        return false;
    value = v;
    return true;
}

std::string IntToStr(int64_t value) {
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, res.ptr);
}

std::string detail::IntToHex64(uint64_t value, int32_t digits) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    // The loop body runs at least once, so 0 gives "0" and not an empty string. `digits` is a
    // minimum and never shortens the number.
    do {
        out.insert(out.begin(), kHex[value & 0xF]);
        value >>= 4;
    } while (value != 0);
    if (digits > int32_t(out.size()))
        out.insert(0, size_t(digits) - out.size(), '0');
    return out;
}

std::string FloatToStr(double value) {
    return FloatToStr(value, FormatSettings());
}
std::string FloatToStr(double value, const TFormatSettings& settings) {
    // A double holds 15 decimal digits reliably. Cutting there hides binary noise, so 0.1 + 0.2
    // prints as 0.3, but the text does not always read back as the identical value.
    return FloatGeneral(value, 15, settings);
}

double StrToFloat(std::string_view s) {
    return StrToFloat(s, FormatSettings());
}
double StrToFloat(std::string_view s, const TFormatSettings& settings) {
    TFloatScan r = ScanFloat(s, settings.DecimalSeparator, true);
    if (!r.Ok)
        throw EConvertError(SInvalidFloat, {std::string(s)});
    return r.Value;
}

double StrToFloatDef(std::string_view s, double defaultValue) {
    return StrToFloatDef(s, defaultValue, FormatSettings());
}
double StrToFloatDef(std::string_view s, double defaultValue, const TFormatSettings& settings) {
    TFloatScan r = ScanFloat(s, settings.DecimalSeparator, true);
    return r.Ok ? r.Value : defaultValue;
}

bool TryStrToFloat(std::string_view s, double& value) {
    return TryStrToFloat(s, value, FormatSettings());
}
bool TryStrToFloat(std::string_view s, double& value, const TFormatSettings& settings) {
    TFloatScan r = ScanFloat(s, settings.DecimalSeparator, true);
    // The caller's variable is written on success alone.
    if (r.Ok)
        value = r.Value;
    return r.Ok;
}

// ---------------------------------------------------------------------------------
// Date and time: encoding and decoding

namespace {

// A date-time split into whole milliseconds: Date counts days from 0001-01-01 (day 1),
// Time the milliseconds of the day. The split rounds to the millisecond first, so a time
// that rounds up to midnight belongs to the next day.
struct TTimeStamp {
    int32_t Time = 0;
    int32_t Date = 0;
};

// Beyond this a value is no date of the calendar (9999-12-31 is 2958465).
constexpr double kMaxDateTime = 3000000.0;

bool DateTimeToTimeStamp(TDateTime value, TTimeStamp& ts) {
    // This has to come before the conversions to integers below, whose result would be undefined
    // for NaN or huge values.
    if (!std::isfinite(value) || std::fabs(value) > kMaxDateTime)
        return false;
    // Truncates toward zero and takes the size of the fraction, which fits the way negative values
    // are stored.
    double day = std::trunc(value);
    // Before 1899-12-30 the fraction still counts forward from midnight: -1.25 is day -1, 06:00.
    int64_t ms = std::llround(std::fabs(value - day) * MSecsPerDay);
    int64_t date = int64_t(day);
    // Rounding can reach a full day: 23:59:59.9996 becomes 86400000 ms, which turns into 0 ms of
    // the following day.
    if (ms >= MSecsPerDay) {
        ms -= MSecsPerDay;
        ++date;
    }
    ts.Date = int32_t(date + DateDelta);
    ts.Time = int32_t(ms);
    return true;
}

// The value of a day (as EncodeDate gives it) at a time of day.
TDateTime ComposeDateTime(TDateTime date, TDateTime time) {
    // The reverse of the split above: day -1 at 06:00 is -1 - 0.25 = -1.25. Plain addition would
    // give -0.75, which reads as day 0 at 18:00.
    return date < 0 ? date - time : date + time;
}

void DecodeDays(int32_t days, uint16_t& year, uint16_t& month, uint16_t& day) {
    // Days before 0001-01-01 have no calendar date here; year 0 tells callers so.
    if (days <= 0) {
        year = month = day = 0;
        return;
    }
    // Lengths of 1, 4, 100 and 400 years: 365, 1461, 36524 and 146097 days. A century is one day
    // short of 25 four-year blocks, and 400 years regain that day.
    constexpr int32_t D1 = 365, D4 = D1 * 4 + 1, D100 = D4 * 25 - 1, D400 = D100 * 4 + 1;
    int32_t t = days - 1;
    int32_t y = 1 + (t / D400) * 400;
    t %= D400;
    int32_t i = t / D100, d = t % D100;
    // The last day of a 400-year block would fall into a fifth century, so it is moved back. Day
    // 146097 gives i = 4 and d = 0, becomes i = 3 and d = 36524, and ends as 0400-12-31.
    if (i == 4) {
        --i;
        d += D100;
    }
    y += i * 100;
    y += (d / D4) * 4;
    d %= D4;
    i = d / D1;
    d %= D1;
    // The same correction for the 366th day of a leap year, which division by 365 would assign to
    // a fifth year.
    if (i == 4) {
        --i;
        d += D1;
    }
    y += i;
    const auto& table = MonthDays[IsLeapYear(uint16_t(y))];
    int32_t m = 0;
    // `d` is now the zero-based day within the year, so the loop ends inside the twelve months.
    while (d >= table[m]) {
        d -= table[m];
        ++m;
    }
    year = uint16_t(y);
    month = uint16_t(m + 1);
    day = uint16_t(d + 1);
}

void DecodeMilliseconds(int32_t time, uint16_t& hour, uint16_t& min, uint16_t& sec, uint16_t& msec) {
    hour = uint16_t(time / 3600000);
    min = uint16_t(time / 60000 % 60);
    sec = uint16_t(time / 1000 % 60);
    msec = uint16_t(time % 1000);
}

} // namespace

bool IsLeapYear(uint16_t year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

uint16_t DaysInAMonth(uint16_t year, uint16_t month) {
    // An invalid month has 0 days and is not looked up in the table.
    return month >= 1 && month <= 12 ? MonthDays[IsLeapYear(year)][month - 1] : 0;
}

bool TryEncodeDate(uint16_t year, uint16_t month, uint16_t day, TDateTime& date) {
    // The month is tested before its length is asked for. On failure `date` is left unwritten.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInAMonth(year, month))
        return false;
    const auto& table = MonthDays[IsLeapYear(year)];
    int32_t dayOfYear = day;
    for (int m = 0; m < month - 1; ++m)
        dayOfYear += table[m];
    int32_t i = year - 1;
    // Days of the full years before, with their leap days, plus the day in this year, moved so
    // that 1899-12-30 is 0. For 9999-12-31 this is 3649270 + 2499 - 99 + 24 + 365 = 3652059, which
    // less 693594 gives 2958465.
    date = TDateTime(i * 365 + i / 4 - i / 100 + i / 400 + dayOfYear - DateDelta);
    return true;
}

bool TryEncodeTime(uint16_t hour, uint16_t min, uint16_t sec, uint16_t msec, TDateTime& time) {
    if (hour >= 24 || min >= 60 || sec >= 60 || msec >= 1000)
        return false;
    // The sum is made in whole milliseconds and divided once, so there is a single rounding: 18:00
    // is 64800000 / 86400000 = 0.75.
    time = TDateTime(int32_t(hour) * 3600000 + int32_t(min) * 60000 + int32_t(sec) * 1000 + msec) / MSecsPerDay;
    return true;
}

TDateTime EncodeDate(uint16_t year, uint16_t month, uint16_t day) {
    TDateTime date;
    if (!TryEncodeDate(year, month, day, date))
        throw EConvertError(SDateEncodeError);
    return date;
}

TDateTime EncodeTime(uint16_t hour, uint16_t min, uint16_t sec, uint16_t msec) {
    TDateTime time;
    if (!TryEncodeTime(hour, min, sec, msec, time))
        throw EConvertError(STimeEncodeError);
    return time;
}

// Has no error result: a value outside the calendar gives three zeros. A time within half a
// millisecond of midnight already counts as the next day.
void DecodeDate(TDateTime date, uint16_t& year, uint16_t& month, uint16_t& day) {
    TTimeStamp ts;
    if (!DateTimeToTimeStamp(date, ts)) {
        year = month = day = 0;
        return;
    }
    DecodeDays(ts.Date, year, month, day);
}

void DecodeTime(TDateTime time, uint16_t& hour, uint16_t& min, uint16_t& sec, uint16_t& msec) {
    TTimeStamp ts;
    // Out-of-range values read as midnight.
    if (!DateTimeToTimeStamp(time, ts))
        ts.Time = 0;
    DecodeMilliseconds(ts.Time, hour, min, sec, msec);
}

bool DecodeDateFully(TDateTime date, uint16_t& year, uint16_t& month, uint16_t& day, uint16_t& dow) {
    DecodeDate(date, year, month, day);
    dow = DayOfWeek(date);
    // The result tells whether the year is a leap year, not whether decoding worked. For that,
    // callers look at year 0 or dow 0.
    return year != 0 && IsLeapYear(year);
}

// Returns 1 for Sunday to 7 for Saturday, and 0 if the value is out of range. The second modulo
// keeps the result positive for days before the calendar starts.
uint16_t DayOfWeek(TDateTime date) {
    TTimeStamp ts;
    if (!DateTimeToTimeStamp(date, ts))
        return 0;
    // Day 1 (0001-01-01) was a Monday.
    return uint16_t((ts.Date % 7 + 7) % 7 + 1);
}

TDateTime IncMonth(TDateTime date, int32_t numberOfMonths) {
    TTimeStamp ts;
    if (!DateTimeToTimeStamp(date, ts))
        throw EConvertError(SDateEncodeError);
    uint16_t y, m, d;
    DecodeDays(ts.Date, y, m, d);
    // Counts months from year 0, so carries over the year end come out by division. January 2024
    // plus 1 is 24288 + 0 + 1 = 24289, which is year 2024 and remainder 1, February.
    int64_t months = int64_t(y) * 12 + (m - 1) + numberOfMonths;
    // Fewer than 12 months would be year 0 and 120000 or more would be year 10000, neither of
    // which EncodeDate accepts.
    if (y == 0 || months < 12 || months >= 12 * 10000)
        throw EConvertError(SDateEncodeError);
    uint16_t newYear = uint16_t(months / 12), newMonth = uint16_t(months % 12 + 1);
    // The day is cut to the length of the new month: 31 January 2024 plus one month is 29
    // February. Going back a month afterwards gives the 29th, not the 31st.
    uint16_t newDay = std::min(d, DaysInAMonth(newYear, newMonth));
    return ComposeDateTime(EncodeDate(newYear, newMonth, newDay), TDateTime(ts.Time) / MSecsPerDay);
}

namespace {

struct TLocalNow {
    std::tm Tm;
    uint16_t MSec;
};

TLocalNow LocalNow() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tzset(); // TZ may have changed since the last call
    TLocalNow r{};
    time_t seconds = now.tv_sec;
    localtime_r(&seconds, &r.Tm);
    // Whole milliseconds, cut and not rounded, so the value never reaches 1000, which EncodeTime
    // would refuse.
    r.MSec = uint16_t(now.tv_nsec / 1000000);
    return r;
}

TDateTime DateOf(const std::tm& t) {
    // std::tm counts years from 1900 and months from 0.
    return EncodeDate(uint16_t(t.tm_year + 1900), uint16_t(t.tm_mon + 1), uint16_t(t.tm_mday));
}
TDateTime TimeOf(const std::tm& t, uint16_t msec) {
    // A leap second is shown as the last second of its minute.
    return EncodeTime(uint16_t(t.tm_hour), uint16_t(t.tm_min), uint16_t(std::min(t.tm_sec, 59)), msec);
}

} // namespace

namespace {

// The replaced clock; the flag spares the lock while the system clock is in use.
std::atomic<bool> nowReplaced{false};
// Guards nowSource, both while it is replaced and while it runs.
std::mutex nowMutex;
TNowSource nowSource;

std::optional<TDateTime> ReplacedNow() {
    if (!nowReplaced.load(std::memory_order_acquire))
        return std::nullopt;
    // The source is called with the lock held. It must therefore not call Now, Date, Time or
    // SetNowSource itself, since the mutex cannot be locked twice by one thread.
    std::lock_guard lock(nowMutex);
    // Asked again under the lock, because the source may have been removed after the flag was
    // read.
    if (!nowSource)
        return std::nullopt;
    return nowSource();
}

} // namespace

// An empty source brings the system clock back. The flag is set last and follows the source, so
// readers skip the lock again once it is cleared.
void SetNowSource(TNowSource Source) {
    std::lock_guard lock(nowMutex);
    nowSource = std::move(Source);
    nowReplaced.store(bool(nowSource), std::memory_order_release);
}

TDateTime Now() {
    if (std::optional<TDateTime> replaced = ReplacedNow())
        return *replaced;
    // Date and time come from one reading of the clock. Two readings around midnight could join
    // the old day with the new time.
    TLocalNow n = LocalNow();
    return DateOf(n.Tm) + TimeOf(n.Tm, n.MSec);
}

TDateTime Date() {
    if (std::optional<TDateTime> replaced = ReplacedNow())
        return std::floor(*replaced);
    return DateOf(LocalNow().Tm);
}

TDateTime Time() {
    if (std::optional<TDateTime> replaced = ReplacedNow())
        return *replaced - std::floor(*replaced);
    TLocalNow n = LocalNow();
    return TimeOf(n.Tm, n.MSec);
}

// ---------------------------------------------------------------------------------
// GUIDs

TGUID CreateGUID() {
    uint8_t bytes[16];
    size_t filled = 0;
    // getrandom may deliver fewer bytes than asked for or be interrupted by a signal, so the loop
    // goes on until the buffer is full. Other errors are raised as an EOSError.
    while (filled < sizeof bytes) {
        const ssize_t got = getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            RaiseLastOSError(win::ErrorFromErrno(errno));
        }
        filled += size_t(got);
    }
    TGUID guid{};
    // The fields are built by shifting and not by copying memory, so the byte order of the machine
    // does not affect the text form.
    guid.Data1 = uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
    guid.Data2 = uint16_t(bytes[4] << 8 | bytes[5]);
    // Version 4 (random) and the variant of RFC 4122.
    guid.Data3 = uint16_t((bytes[6] << 8 | bytes[7]) & 0x0FFF) | 0x4000;
    for (int i = 0; i < 8; ++i)
        guid.Data4[i] = bytes[8 + i];
    // Sets the top two bits to 10, so the fourth group of the text form starts with 8, 9, A or B.
    guid.Data4[0] = uint8_t((guid.Data4[0] & 0x3F) | 0x80);
    return guid;
}

std::string GUIDToString(const TGUID& Guid) {
    // 32 digits, 4 hyphens and 2 braces make 38 characters, plus the terminating zero.
    char text[39];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", unsigned(Guid.Data1),
                  unsigned(Guid.Data2), unsigned(Guid.Data3), Guid.Data4[0], Guid.Data4[1], Guid.Data4[2],
                  Guid.Data4[3], Guid.Data4[4], Guid.Data4[5], Guid.Data4[6], Guid.Data4[7]);
    return text;
}

// ---------------------------------------------------------------------------------
// FormatDateTime

namespace {

// Independent of the locale, so letters outside ASCII are never taken for format tokens.
char AsciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? char(c - 32) : c;
}

bool StartsTextAscii(std::string_view text, size_t pos, std::string_view pattern) {
    // `pos` must not lie beyond the end of the text, or the unsigned subtraction would wrap
    // around.
    if (text.size() - pos < pattern.size())
        return false;
    for (size_t i = 0; i < pattern.size(); ++i)
        if (AsciiUpper(text[pos + i]) != AsciiUpper(pattern[i]))
            return false;
    return true;
}

std::string TwoDigits(int n) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d", n);
    return buf;
}

class TDateTimeFormatter {
public:
    TDateTimeFormatter(TDateTime value, const TFormatSettings& settings) : FSettings(settings) {
        TTimeStamp ts;
        // If the value cannot be split, the fields keep their zeros and formatting goes on without
        // an error.
        if (DateTimeToTimeStamp(value, ts)) {
            DecodeDays(ts.Date, FYear, FMonth, FDay);
            DecodeMilliseconds(ts.Time, FHour, FMin, FSec, FMSec);
            FDayOfWeek = (ts.Date % 7 + 7) % 7; // 0 = Sunday
        }
    }

    std::string Run(std::string_view format) {
        Append(format.empty() ? std::string_view("c") : format, 0);
        return std::move(FResult);
    }

private:
    const TFormatSettings& FSettings;
    uint16_t FYear = 0, FMonth = 0, FDay = 0, FHour = 0, FMin = 0, FSec = 0, FMSec = 0;
    int FDayOfWeek = 0;
    std::string FResult;

    // Formats taken from the settings may refer to further ones; two levels are enough
    // for every sensible setting and stop a format that refers to itself.
    static constexpr int kMaxLevel = 2;

    // A reference below the deepest level is dropped without output. Without this limit a
    // ShortDateFormat containing "ddddd" would recurse forever.
    void Nested(std::string_view format, int level) {
        if (level < kMaxLevel)
            Append(format, level + 1);
    }

    static size_t RunLength(std::string_view f, size_t pos) {
        size_t n = 1;
        while (pos + n < f.size() && AsciiUpper(f[pos + n]) == AsciiUpper(f[pos]))
            ++n;
        return n;
    }

    // Whether the hour at `pos` uses the 12-hour clock: an am/pm token follows before the
    // next hour token.
    static bool TwelveHourClock(std::string_view f, size_t pos) {
        // Quoted text is skipped, so an "a" or "h" inside it has no influence on the clock.
        char quote = '\0';
        for (size_t i = pos; i < f.size(); ++i) {
            char c = f[i];
            if (quote) {
                if (c == quote)
                    quote = '\0';
                continue;
            }
            if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == 'a' || c == 'A') {
                // The first unquoted "a" settles the matter: if it does not begin a marker, the
                // hour stays on the 24-hour clock.
                return StartsTextAscii(f, i, "am/pm") || StartsTextAscii(f, i, "a/p") || StartsTextAscii(f, i, "ampm");
            } else if (c == 'h' || c == 'H') {
                return false;
            }
        }
        return false;
    }

    void Number(int value, bool twoDigits) { FResult += twoDigits ? TwoDigits(value) : std::to_string(value); }

    void Append(std::string_view f, int level) {
        char lastToken = ' ';
        size_t i = 0;
        while (i < f.size()) {
            char c = f[i];
            char token = AsciiUpper(c);
            if (token >= 'A' && token <= 'Z') {
                // "m" directly after an hour token means minutes: in "hh:mm" the colon does not
                // change lastToken, so the M becomes N. Another letter in between makes it the
                // month again.
                if (token == 'M' && lastToken == 'H')
                    token = 'N';
                lastToken = token;
            }
            switch (token) {
            case 'Y':
            case 'M':
            case 'N':
            case 'D':
            case 'H':
            case 'S':
            case 'Z':
            case 'T':
            case 'C': {
                size_t count = RunLength(f, i);
                Token(token, count, f, i, level);
                i += count;
                break;
            }
            case 'A':
                i += AmPm(f, i);
                break;
            case '/':
                // A separator of '\0' means none and writes nothing.
                if (FSettings.DateSeparator != '\0')
                    FResult += FSettings.DateSeparator;
                ++i;
                break;
            case ':':
                if (FSettings.TimeSeparator != '\0')
                    FResult += FSettings.TimeSeparator;
                ++i;
                break;
            case '"':
            case '\'': {
                // Copied without its quotes. If the closing quote is missing, the rest of the
                // format is literal, and i = size + 1 ends the loop.
                size_t close = f.find(c, i + 1);
                if (close == std::string_view::npos)
                    close = f.size();
                FResult.append(f.substr(i + 1, close - i - 1));
                i = close + 1;
                break;
            }
            default:
                FResult += c;
                ++i;
                break;
            }
        }
    }

    void Token(char token, size_t count, std::string_view f, size_t pos, int level) {
        switch (token) {
        case 'Y':
            // One or two letters give the last two digits, 2024 as "24"; three or more give the
            // year with four digits.
            if (count <= 2)
                Number(FYear % 100, true);
            else
                FResult += Format("%.4d", {int(FYear)});
            break;
        case 'M':
            // One letter writes the plain number, two pad it to two digits, three and more use the
            // names. Month 0, from a value without a date, has no name and would index in front of
            // the array.
            if (count <= 2)
                Number(FMonth, count == 2);
            else if (FMonth >= 1)
                FResult += count == 3 ? FSettings.ShortMonthNames[FMonth - 1] : FSettings.LongMonthNames[FMonth - 1];
            break;
        case 'N':
            Number(FMin, count >= 2);
            break;
        case 'D':
            if (count <= 2)
                Number(FDay, count == 2);
            else if (count == 3)
                FResult += FSettings.ShortDayNames[FDayOfWeek];
            else if (count == 4)
                FResult += FSettings.LongDayNames[FDayOfWeek];
            else
                Nested(count == 5 ? FSettings.ShortDateFormat : FSettings.LongDateFormat, level);
            break;
        case 'H': {
            int hour = FHour;
            // On the 12-hour clock 0 and 12 both show as 12, and 13 shows as 1. The search starts
            // behind this run of letters, as it would otherwise stop at the hour token itself.
            if (TwelveHourClock(f, pos + count)) {
                hour %= 12;
                if (hour == 0)
                    hour = 12;
            }
            Number(hour, count >= 2);
            break;
        }
        case 'S':
            Number(FSec, count >= 2);
            break;
        case 'Z':
            // 5 ms is "5" with one or two letters and "005" with more.
            if (count <= 2)
                FResult += std::to_string(FMSec);
            else
                FResult += Format("%.3d", {int(FMSec)});
            break;
        case 'T':
            Nested(count == 1 ? FSettings.ShortTimeFormat : FSettings.LongTimeFormat, level);
            break;
        case 'C':
            Nested(FSettings.ShortDateFormat, level);
            // At exactly midnight just the date is written, so a pure date does not get a row of
            // zeros.
            if (FHour != 0 || FMin != 0 || FSec != 0 || FMSec != 0) {
                FResult += ' ';
                Nested(FSettings.LongTimeFormat, level);
            }
            break;
        }
    }

    // am/pm, a/p (in the format's own letter case) and ampm (the settings' texts); any
    // other "a" is a plain letter. Returns the characters used.
    size_t AmPm(std::string_view f, size_t i) {
        bool pm = FHour >= 12;
        if (StartsTextAscii(f, i, "am/pm")) {
            // Copied from the format, so "AM/PM" gives upper case and "am/pm" lower case. The
            // afternoon half starts three characters further on.
            FResult.append(f.substr(pm ? i + 3 : i, 2));
            return 5;
        }
        if (StartsTextAscii(f, i, "a/p")) {
            FResult += f[pm ? i + 2 : i];
            return 3;
        }
        if (StartsTextAscii(f, i, "ampm")) {
            FResult += pm ? FSettings.TimePMString : FSettings.TimeAMString;
            return 4;
        }
        FResult += f[i];
        return 1;
    }
};

} // namespace

std::string FormatDateTime(std::string_view format, TDateTime dateTime) {
    return FormatDateTime(format, dateTime, FormatSettings());
}
std::string FormatDateTime(std::string_view format, TDateTime dateTime, const TFormatSettings& settings) {
    return TDateTimeFormatter(dateTime, settings).Run(format);
}

std::string DateToStr(TDateTime date) {
    return DateToStr(date, FormatSettings());
}
std::string DateToStr(TDateTime date, const TFormatSettings& settings) {
    // Five d's select ShortDateFormat.
    return FormatDateTime("ddddd", date, settings);
}
std::string TimeToStr(TDateTime time) {
    return TimeToStr(time, FormatSettings());
}
std::string TimeToStr(TDateTime time, const TFormatSettings& settings) {
    // Two t's select LongTimeFormat.
    return FormatDateTime("tt", time, settings);
}
std::string DateTimeToStr(TDateTime dateTime) {
    return DateTimeToStr(dateTime, FormatSettings());
}
std::string DateTimeToStr(TDateTime dateTime, const TFormatSettings& settings) {
    return FormatDateTime("c", dateTime, settings);
}

// ---------------------------------------------------------------------------------
// Reading dates and times

namespace {

class TDateScanner {
public:
    TDateScanner(std::string_view s, const TFormatSettings& settings) : FText(s), FSettings(settings) {}

    // The scan functions need this after the last part, so that blanks at the end are accepted and
    // other leftovers make the text invalid.
    bool AtEnd() {
        Blanks();
        return FPos == FText.size();
    }

    bool Date(TDateTime& date) {
        int n1, n2, n3 = 0, l1, l2, l3 = 0;
        if (!(Number(n1, l1) && Char(FSettings.DateSeparator) && Number(n2, l2)))
            return false;
        // The year is optional, but a separator after the second number makes it required.
        bool withYear = Char(FSettings.DateSeparator);
        if (withYear && !Number(n3, l3))
            return false;
        int y, m, d, yearDigits;
        char order = DateOrder();
        // Without a year the current one is used. Its digit count is set to 4, so it is not taken
        // for a two-digit year.
        if (!withYear) {
            y = CurrentYear();
            yearDigits = 4;
            if (order == 'D')
                d = n1, m = n2;
            else
                m = n1, d = n2;
        } else if (order == 'D') {
            d = n1, m = n2, y = n3, yearDigits = l3;
        } else if (order == 'M') {
            m = n1, d = n2, y = n3, yearDigits = l3;
        } else {
            y = n1, m = n2, d = n3, yearDigits = l1;
        }
        // The number of typed digits counts, not just the value: "24" is completed to a full year,
        // while "0024" stays the year 24.
        if (y <= 99 && yearDigits <= 2)
            y = CenturyOf(y);
        // Checked before the conversion to 16 bits, where 65537 would wrap to 1 and look valid.
        // Zeros and days beyond the month's length are left to TryEncodeDate.
        if (y > 9999 || m > 12 || d > 31)
            return false;
        return TryEncodeDate(uint16_t(y), uint16_t(m), uint16_t(d), date);
    }

    bool Time(TDateTime& time) {
        // The morning or afternoon mark may come before or after the time; the second place is
        // tried only if the first had none.
        int baseHour = AmPm();
        int hour, min = 0, sec = 0, msec = 0, len;
        if (!Number(hour, len))
            return false;
        if (Char(FSettings.TimeSeparator)) {
            if (!Number(min, len))
                return false;
            if (Char(FSettings.TimeSeparator)) {
                if (!Number(sec, len))
                    return false;
                // Once the decimal separator is there, digits have to follow it.
                if (Char(FSettings.DecimalSeparator) && !Fraction(msec))
                    return false;
            }
        }
        if (baseHour < 0)
            baseHour = AmPm();
        if (baseHour >= 0) {
            // With a mark the hour has to be 1 to 12, so "0 AM" and "13 PM" are refused.
            if (hour == 0 || hour > 12)
                return false;
            // The modulo handles 12: 12 AM becomes 0 and 12 PM becomes 0 + 12 = 12.
            hour = hour % 12 + baseHour;
        }
        if (hour > 23 || min > 59 || sec > 59)
            return false;
        return TryEncodeTime(uint16_t(hour), uint16_t(min), uint16_t(sec), uint16_t(msec), time);
    }

private:
    std::string_view FText;
    const TFormatSettings& FSettings;
    size_t FPos = 0;

    void Blanks() {
        while (FPos < FText.size() && FText[FPos] == ' ')
            ++FPos;
    }

    bool IsDigit() const { return FPos < FText.size() && FText[FPos] >= '0' && FText[FPos] <= '9'; }

    bool Number(int& value, int& digits) {
        Blanks();
        value = digits = 0;
        while (IsDigit()) {
            // Nine digits are the most that fit in an int in any combination, so longer runs fail
            // before they can overflow.
            if (++digits > 9)
                return false;
            value = value * 10 + (FText[FPos++] - '0');
        }
        return digits > 0;
    }

    // The digits after the decimal separator of the seconds, as a part of a second.
    bool Fraction(int& msec) {
        int digits = 0;
        msec = 0;
        while (IsDigit()) {
            if (++digits > 3)
                return false;
            msec = msec * 10 + (FText[FPos++] - '0');
        }
        // Scales to milliseconds: "5" is 500 and "25" is 250. More than three digits were refused
        // above.
        for (int i = digits; i < 3; ++i)
            msec *= 10;
        return digits > 0;
    }

    bool Char(char c) {
        Blanks();
        if (FPos < FText.size() && FText[FPos] == c) {
            ++FPos;
            return true;
        }
        return false;
    }

    bool Text(std::string_view t) {
        Blanks();
        // An empty mark in the settings never matches; it would otherwise match everywhere. On a
        // mismatch FPos stays put apart from skipped blanks, so the next mark can be tried.
        if (t.empty() || FText.size() - FPos < t.size())
            return false;
        for (size_t i = 0; i < t.size(); ++i)
            if (win::CharUpper1252(static_cast<unsigned char>(FText[FPos + i])) !=
                win::CharUpper1252(static_cast<unsigned char>(t[i])))
                return false;
        FPos += t.size();
        return true;
    }

    // 0 for a morning mark, 12 for an afternoon mark, -1 for none.
    int AmPm() {
        if (Text(FSettings.TimeAMString) || Text("AM"))
            return 0;
        if (Text(FSettings.TimePMString) || Text("PM"))
            return 12;
        return -1;
    }

    // 'D', 'M' or 'Y': which part comes first in the short date format.
    char DateOrder() const {
        for (char c : FSettings.ShortDateFormat) {
            char u = AsciiUpper(c);
            if (u == 'D' || u == 'M' || u == 'Y')
                return u;
        }
        return 'M';
    }

    static int CurrentYear() {
        uint16_t y, m, d;
        // The qualifier is needed because the member function Date hides the free one. A clock set
        // with SetNowSource counts here too.
        DecodeDate(vcl::Date(), y, m, d);
        return y;
    }

    // A two-digit year lies within the window of years that ends TwoDigitYearCenturyWindow
    // years before the current one.
    int CenturyOf(int year) const {
        int start = CurrentYear() - FSettings.TwoDigitYearCenturyWindow;
        // Puts the year in the century of the window's start and moves it on by 100 if it falls
        // before that. With a window of 50 in 2024 the start is 1974: 80 becomes 1980, and 30
        // becomes 1930 and then 2030.
        year += start / 100 * 100;
        if (FSettings.TwoDigitYearCenturyWindow > 0 && year < start)
            year += 100;
        return year;
    }
};

bool ScanDate(std::string_view s, TDateTime& value, const TFormatSettings& settings) {
    TDateScanner sc(s, settings);
    TDateTime d;
    if (!sc.Date(d) || !sc.AtEnd())
        return false;
    value = d;
    return true;
}

bool ScanTime(std::string_view s, TDateTime& value, const TFormatSettings& settings) {
    TDateScanner sc(s, settings);
    TDateTime t;
    if (!sc.Time(t) || !sc.AtEnd())
        return false;
    value = t;
    return true;
}

bool ScanDateTime(std::string_view s, TDateTime& value, const TFormatSettings& settings) {
    TDateScanner sc(s, settings);
    TDateTime d, t = 0;
    if (!sc.Date(d))
        return false;
    // The time is optional, and a date alone means midnight. If more text follows, it has to be a
    // complete time that reaches the end.
    if (!sc.AtEnd() && !(sc.Time(t) && sc.AtEnd()))
        return false;
    value = ComposeDateTime(d, t);
    return true;
}

} // namespace

namespace {

using DateScanner = bool (*)(std::string_view, TDateTime&, const TFormatSettings&);

TDateTime ScanOrRaise(DateScanner scan, std::string_view s, const TFormatSettings& settings,
                      const TResStringRec& error) {
    TDateTime v;
    if (!scan(s, v, settings))
        throw EConvertError(error, {std::string(s)});
    return v;
}

TDateTime ScanOrDefault(DateScanner scan, std::string_view s, TDateTime defaultValue,
                        const TFormatSettings& settings) {
    TDateTime v = defaultValue;
    // The result can be ignored, because a scan function writes its target on success alone and
    // `v` otherwise keeps the default.
    scan(s, v, settings);
    return v;
}

} // namespace

TDateTime StrToDate(std::string_view s) {
    return StrToDate(s, FormatSettings());
}
TDateTime StrToDate(std::string_view s, const TFormatSettings& settings) {
    return ScanOrRaise(ScanDate, s, settings, SInvalidDate);
}
TDateTime StrToDateDef(std::string_view s, TDateTime defaultValue) {
    return StrToDateDef(s, defaultValue, FormatSettings());
}
TDateTime StrToDateDef(std::string_view s, TDateTime defaultValue, const TFormatSettings& settings) {
    return ScanOrDefault(ScanDate, s, defaultValue, settings);
}
bool TryStrToDate(std::string_view s, TDateTime& value) {
    return ScanDate(s, value, FormatSettings());
}
bool TryStrToDate(std::string_view s, TDateTime& value, const TFormatSettings& settings) {
    return ScanDate(s, value, settings);
}

TDateTime StrToTime(std::string_view s) {
    return StrToTime(s, FormatSettings());
}
TDateTime StrToTime(std::string_view s, const TFormatSettings& settings) {
    return ScanOrRaise(ScanTime, s, settings, SInvalidTime);
}
TDateTime StrToTimeDef(std::string_view s, TDateTime defaultValue) {
    return StrToTimeDef(s, defaultValue, FormatSettings());
}
TDateTime StrToTimeDef(std::string_view s, TDateTime defaultValue, const TFormatSettings& settings) {
    return ScanOrDefault(ScanTime, s, defaultValue, settings);
}
bool TryStrToTime(std::string_view s, TDateTime& value) {
    return ScanTime(s, value, FormatSettings());
}
bool TryStrToTime(std::string_view s, TDateTime& value, const TFormatSettings& settings) {
    return ScanTime(s, value, settings);
}

TDateTime StrToDateTime(std::string_view s) {
    return StrToDateTime(s, FormatSettings());
}
TDateTime StrToDateTime(std::string_view s, const TFormatSettings& settings) {
    return ScanOrRaise(ScanDateTime, s, settings, SInvalidDateTime);
}
TDateTime StrToDateTimeDef(std::string_view s, TDateTime defaultValue) {
    return StrToDateTimeDef(s, defaultValue, FormatSettings());
}
TDateTime StrToDateTimeDef(std::string_view s, TDateTime defaultValue, const TFormatSettings& settings) {
    return ScanOrDefault(ScanDateTime, s, defaultValue, settings);
}
bool TryStrToDateTime(std::string_view s, TDateTime& value) {
    return ScanDateTime(s, value, FormatSettings());
}
bool TryStrToDateTime(std::string_view s, TDateTime& value, const TFormatSettings& settings) {
    return ScanDateTime(s, value, settings);
}

// ---------------------------------------------------------------------------------
// Random numbers

namespace {

struct TRandom {
    // Held for each draw and while seeding, since the engine changes its state with every number.
    std::mutex Lock;
    std::mt19937 Engine; // the same sequence in every run until Randomize
};

TRandom& RandomState() {
    // Never destroyed, so routines that run during static destruction can still draw numbers.
    static TRandom& state = *new TRandom();
    return state;
}

} // namespace

int32_t Random(int32_t range) {
    // There is no number in an empty range, so the result is 0 and the engine does not advance.
    // Otherwise the result is 0 to range - 1; with range 1 it is 0 each time.
    if (range <= 0)
        return 0;
    TRandom& r = RandomState();
    std::lock_guard<std::mutex> guard(r.Lock);
    return std::uniform_int_distribution<int32_t>(0, range - 1)(r.Engine);
}

double Random() {
    TRandom& r = RandomState();
    std::lock_guard<std::mutex> guard(r.Lock);
    // The distribution may round up to its end; the result stays below 1.
    for (;;) {
        double v = std::uniform_real_distribution<double>(0.0, 1.0)(r.Engine);
        if (v < 1.0)
            return v;
    }
}

void Randomize() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::random_device device;
    // Mixes the time with the system's random source, so runs started at the same moment still
    // differ. The seed is gathered before the lock is taken, which keeps other threads from
    // waiting on the device.
    std::seed_seq seed{uint32_t(now.tv_sec), uint32_t(now.tv_nsec), device(), device()};
    TRandom& r = RandomState();
    std::lock_guard<std::mutex> guard(r.Lock);
    r.Engine.seed(seed);
}

} // namespace vcl
