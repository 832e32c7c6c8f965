/*
 * Turns phone numbers into digit strings and builds on them a search index and a web search, and
 * separately composes the SQL condition for private addresses. Both index variants and the reverse
 * search go through TelefonNumbersonly, so they agree on a number's form. The condition's text and
 * its parameter values travel together in one struct: the caller puts SQL into its query and then
 * calls SetParams.
 */
#include "datamodel/Adressen.h"

#include "Runtime/kxStr.h"
#include "Runtime/kxWebUtils.h"
#include "controls/kxDialogs.h"
#include "database/diagnosysobj.h"
#include "database/kxVZBLConnection.h"
#include "database/prgdataobj.h"
#include "platform/vcl/SysUtils.h"
#include "platform/vcl/System.h"

#include <array>
#include <typeinfo>

namespace {

constexpr vcl::TResStringRec SMatchcodeCut{"Telefon-Suchindex länger als %d Zeichen, ausgelassen: %s"};

// Four empty parts still give ";;;;;", so each number keeps its position.
std::string Joined(const std::array<std::string, 4>& parts) {
    return ";" + parts[0] + ";" + parts[1] + ";" + parts[2] + ";" + parts[3] + ";";
}

} // namespace

std::string TelefonNumbersonly(std::string_view Number) {
    const std::string text = Trim(Number);
    std::string digits;
    // Only a plus at the very start counts; later ones are dropped like other non-digits. "+49
    // (30) 12-3" becomes "004930123".
    if (!text.empty() && text[0] == '+')
        digits = "00";
    for (char c : text)
        if (c >= '0' && c <= '9')
            digits += c;
    return digits;
}

std::string GetTelefonMatchcode(std::string_view T1, std::string_view T2, std::string_view T3, std::string_view T4) {
    return Joined({TelefonNumbersonly(T1), TelefonNumbersonly(T2), TelefonNumbersonly(T3), TelefonNumbersonly(T4)});
}

std::string GetTelefonMatchcode(std::string_view T1, std::string_view T2, std::string_view T3, std::string_view T4,
                                int32_t MaxSize) {
    std::array<std::string, 4> parts = {TelefonNumbersonly(T1), TelefonNumbersonly(T2), TelefonNumbersonly(T3),
                                        TelefonNumbersonly(T4)};
    std::string code = Joined(parts);
    std::string left;
    // With 111, 222, 333, 444 and MaxSize 12 the code has 17 characters, then 14 without the
    // fourth number and 11 without the third: ";111;222;;;" stays and left is "333;444".
    for (int i = 3; i >= 0 && int64_t(code.size()) > MaxSize; --i) {
        if (parts[size_t(i)].empty())
            continue;
        // Put in front, because the loop runs backwards and the log should show the original
        // order.
        left = parts[size_t(i)] + (left.empty() ? "" : ";" + left);
        parts[size_t(i)].clear();
        code = Joined(parts);
    }
    // Reached only when MaxSize is below 5, since the semicolons alone take five characters.
    if (int64_t(code.size()) > MaxSize)
        code.clear();
    if (!left.empty())
        DGS()->Add("TelefonMatchcode", "",
                   vcl::Format(vcl::LoadResString(SMatchcodeCut), {vcl::TVarRec(MaxSize), vcl::TVarRec(left)}));
    return code;
}

// ---- Reverse number search ------------------------------------------------------------

namespace {

constexpr vcl::TResStringRec SBrowserError{"Beim Starten des Browsers ist ein Fehler aufgetreten:\r\n%s.%s"};
constexpr vcl::TResStringRec SNoReverseSearchHost{
    "Für die Rückwärtssuche %d ist kein Server eingestellt ([ReverseSearch] Host%d)."};

// Indexed by site, so the order is fixed. The inserted text consists of digits only and needs no
// URL escaping.
constexpr const char* ReverseSearchPaths[3] = {
    "/Controller?form_name=search_inv&la=de&page=RUECKSUCHE&context=RUECKSUCHE&action=SUCHEN&ph=%s",
    "/telefonbuch/backwardssearch.html?newSearch=1&boxtype=backwards&vollstaendig=%s",
    "/search?hl=de&q=%s",
};

std::string ReverseSearchAddress(int32_t Site, const std::string& Digits) {
    const std::string host = Trim(InstallationSetting("ReverseSearch", "Host" + std::to_string(Site)));
    // Raised inside the try block of TelInversSuche, so the user sees it as the browser error
    // message.
    if (host.empty())
        throw vcl::Exception(vcl::Format(vcl::LoadResString(SNoReverseSearchHost), {Site, Site}));
    return "http://" + host + vcl::Format(ReverseSearchPaths[Site], {vcl::TVarRec(Digits)});
}

std::string ExceptionClassName(const std::exception& E) {
    if (const auto* e = dynamic_cast<const vcl::Exception*>(&E))
        return e->ClassName();
    return vcl::ClassNameOf(typeid(E));
}

} // namespace

void TelInversSuche(std::string_view Number, int32_t Site) {
    const std::string digits = TelefonNumbersonly(Number);
    // Tested before the site, so a number without digits returns quietly even with an invalid
    // site.
    if (digits.empty())
        return;
    // Stands outside the try block so that the range error reaches the caller instead of the
    // message box.
    if (Site < 0 || Site > 2)
        throw vcl::ERangeError("Fehler bei Bereichsprüfung");
    try {
        Navigate(ReverseSearchAddress(Site, digits), false);
    } catch (const std::exception& e) {
        MsgError(vcl::LoadResString(SBrowserError), {vcl::TVarRec(ExceptionClassName(e)), vcl::TVarRec(e.what())});
    }
}

// ---- Private addresses ----------------------------------------------------------------

TPrivatAdressenCondition PrivatAdressenCondition(const std::string& Alias, int64_t UserLfdnr,
                                                 std::vector<int64_t> Groups) {
    TPrivatAdressenCondition result;
    result.UserLfdnr = UserLfdnr;
    result.Groups = std::move(Groups);
    const std::string& a = Alias;
    // The alias goes into the SQL as text and must be a valid identifier. The outer parentheses
    // let the condition be joined to others with "and".
    std::string sql = "(" + a + ".PRIVATMODUS is NULL or " + a + ".PRIVATMODUS=0 or (" + a + ".PRIVATMODUS=1 and " +
                      a + ".PRIVATFUER=:PRIVATBENUTZERLFDNR)";
    // An empty "in ()" is not valid SQL, so without groups this branch is left out.
    if (!result.Groups.empty()) {
        std::string names;
        // Numbering starts at 1 and must match SetParams: two groups give
        // ":PRIVATGRUPPE1,:PRIVATGRUPPE2".
        for (size_t i = 0; i < result.Groups.size(); ++i)
            names += (i ? ",:PRIVATGRUPPE" : ":PRIVATGRUPPE") + std::to_string(i + 1);
        sql += " or (" + a + ".PRIVATMODUS=2 and " + a + ".PRIVATBENUTZERGRUPPELFDNR in (" + names + "))";
    }
    sql += " or (" + a + ".PRIVATMODUS=3 and exists (select ADRESSENBENUTZERZUORD.LFDNR from ADRESSENBENUTZERZUORD " +
           "where ADRESSENBENUTZERZUORD.ADRESSENLFDNR=" + a +
           ".LFDNR and ADRESSENBENUTZERZUORD.BENUTZERLFDNR=:PRIVATBENUTZERLFDNR)))";
    result.SQL = std::move(sql);
    return result;
}

TPrivatAdressenCondition PrivatAdressenCondition(const std::string& Alias) {
    std::vector<int64_t> groups;
    for (int64_t i = 0, n = PrgData()->UserGroups->GetCount(); i < n; ++i)
        groups.push_back(PrgData()->UserGroups->GetItem(i));
    return PrivatAdressenCondition(Alias, PrgData()->UserLfdnr, std::move(groups));
}

// The query must already contain this object's SQL, because the parameters are looked up by name.
void TPrivatAdressenCondition::SetParams(vcl::TParams* Params) const {
    Params->ParamByName("PRIVATBENUTZERLFDNR")->SetAsLargeInt(UserLfdnr);
    for (size_t i = 0; i < Groups.size(); ++i)
        Params->ParamByName("PRIVATGRUPPE" + std::to_string(i + 1))->SetAsLargeInt(Groups[i]);
}
