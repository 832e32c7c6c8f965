// The default lists of a user (any short name but "SYS").
#include "datamodel/VZSetup.h"

namespace {

// Each row gives a key, its kind and, where the default differs from the kind's blank value, the
// text of that default. Numbers are held as text too, so {"LabelFontColor", sdInteger,
// "-16777208"} carries its sign in the string. Rows with true as the fourth part, such as
// "FixedEditFontSize" and "EditFontName", have nullptr as their value because it is made while the
// list runs. The \374 in "EBayVersandEMailBetreff" is a single byte, the u umlaut in Latin-1, so
// these texts aren't UTF-8. Key spellings are stored data: a respelled key is a different key to
// every reader of the rows.
const std::vector<TSetupDefault> UserList = {
    // Start, desktop and side bars (28)
    {"FirstStart", sdBool, "J"},
    {"TaskbarHide", sdBool, nullptr},
    {"TaskbarFlat", sdBool, "J"},
    {"FelderMitMessage", sdBool, "J"},
    {"AnzahlDatenZeigen", sdBool, "J"},
    {"ShowSidebarVZ8", sdBool, "J"},
    {"AutoShowVZStartseite", sdBool, "J"},
    {"AutoShowBLStartseite", sdBool, "J"},
    {"ShowSidebarBL3", sdBool, "J"},
    {"ShowNBAufgabenBL35", sdBool, "J"},
    {"ShowNBAufgabenVZ9", sdBool, nullptr, true},
    {"ReminderStart", sdBool, "J"},
    {"Msg.QryCloseAppBL", sdBool, "J"},
    {"Msg.QryCloseAppVZ", sdBool, "J"},
    {"SignFontColor", sdInteger, "255"},
    {"SidebarBeginColorVZ8", sdInteger, "159"},
    {"SidebarEndColorVZ8", sdInteger, "737266"},
    {"SidebarTextColorVZ8", sdInteger, "16777215"},
    {"SidebarFillStyleVZ8", sdInteger, "2"},
    {"SidebarBeginColorBL3", sdInteger, "8388608"},
    {"SidebarEndColorBL3", sdInteger, "16777215"},
    {"SidebarTextColorBL3", sdInteger, "16777215"},
    {"SidebarFillStyleBL3", sdInteger, "2"},
    {"ShowSidebarBL35", sdInteger, "2"},
    {"ShowSidebarVZ9", sdInteger, "2"},
    {"StartWindow", sdInteger, nullptr},
    {"DesktopRestore", sdText, "M"},
    {"TaskbarPosition", sdText, "T"},
    // Addresses (19)
    {"AdrBrAnredeAbfrage", sdBool, "J"},
    {"AdrLetzterKontaktOnChange", sdBool, nullptr},
    {"AdrLetzterKontaktOnPrtEtikett", sdBool, nullptr},
    {"AdrLetzterKontaktOnKontakt", sdBool, "J"},
    {"AdrLetzterKontaktOnSendLetter", sdBool, nullptr},
    {"AdrLetzterKontaktOnSendMail", sdBool, nullptr},
    {"AdrLetzterKontaktOnRcvMail", sdBool, nullptr},
    {"AdrDublettenCheckStandard", sdBool, nullptr},
    {"AdrDublettenCheckStdVorname", sdBool, nullptr},
    {"AdrDublettenCheckStdStrasse", sdBool, nullptr},
    {"AdrDublettenCheckStdTelefon1", sdBool, nullptr},
    {"AdrDublettenCheckStdName", sdBool, nullptr},
    {"AdrDublettenCheckStdPLZ", sdBool, "J"},
    {"AdrDublettenCheckStdGeburtstag", sdBool, nullptr},
    {"AdrDublettenCheckStdName2", sdBool, "J"},
    {"AdrDublettenCheckStdOrt", sdBool, nullptr},
    {"AdrDublettenCheckInternet", sdBool, nullptr},
    {"AdrDublettenCheckEMail", sdBool, "J"},
    {"AdrDublettenCheck", sdText, "K"},
    // Lists of suppliers, employees, articles and customers (15)
    {"MabProvFltBezahlt", sdBool, nullptr},
    {"MabProvFltUnbezahlt", sdBool, nullptr},
    {"ArtPreiseinheitAnzeigen", sdBool, nullptr},
    {"ArtVerpackungseinheitAnzeigen", sdBool, nullptr},
    {"ArtUmsatzAnzeigen", sdBool, "J"},
    {"ArtBemerkungAnzeigen", sdBool, nullptr},
    {"ArtEKPreisAnzeigen", sdBool, "J"},
    {"LfrFltMaxQuestion", sdInteger, "200"},
    {"MabFltMaxQuestion", sdInteger, "200"},
    {"ArtTextbutton", sdInteger, "1"},
    {"ArtFltMaxQuestion", sdInteger, "200"},
    {"KunFltMaxQuestion", sdInteger, "200"},
    {"LfrSuchIndexZiel", sdText, "N"},
    {"MabSuchIndexZiel", sdText, "N"},
    {"KunSuchIndexZiel", sdText, "N"},
    // Entry of sales documents (45)
    {"AtrErtragAnzeigen", sdBool, "J"},
    {"AtrErtragProzAnzeigen", sdBool, "J"},
    {"AtrKunBemerkungAnzeigen", sdBool, nullptr},
    {"AtrposAenderungAnzeigen", sdBool, "J"},
    {"AtrposFreifeld1Anzeigen", sdBool, "J"},
    {"AtrposLagerAnzeigen", sdBool, "J"},
    {"AtrposSeriennrAnzeigen", sdBool, "J"},
    {"AtrposEANAnzeigen", sdBool, nullptr},
    {"AtrposGewichtAnzeigen", sdBool, nullptr},
    {"AtrposVerfuegbarAnzeigen", sdBool, nullptr},
    {"AtrposBestandAnzeigen", sdBool, nullptr},
    {"AtrposArtikelfreifeldAnzeigen", sdBool, nullptr},
    {"AtrposEPreisFWAnzeigen", sdBool, nullptr},
    {"AtrposDruckposAnzeigen", sdBool, nullptr},
    {"AtrErledigteAenderbar", sdBool, nullptr},
    {"AtrGebuchteAenderbar", sdBool, nullptr},
    {"AtrOPKunWarnung", sdBool, nullptr},
    {"AtrKreditlimitWarnung", sdBool, nullptr},
    {"AtrKreditlimitSperre", sdBool, nullptr},
    {"AtrKunSteuerWarnung", sdBool, "J"},
    {"AtrArtNotExistsHinweis", sdBool, "J"},
    {"AtrArtikelpreiseAbfrage", sdBool, "J"},
    {"AtrPreisgruppeFirst", sdBool, nullptr},
    {"AtrVKPreisAbfrage", sdBool, "J"},
    {"AtrVKToArtikelstamm", sdBool, "J"},
    {"AtrVKToArtikelpreise", sdBool, nullptr},
    {"AtrDruckArtEtikNachMenge", sdBool, "J"},
    {"AtrDruckBemerkungpos", sdBool, nullptr},
    {"AtrKunEditierbar", sdBool, "J"},
    {"AtrArtBestKunLfrAdrUebern", sdBool, "J"},
    {"AtrArtBestKunAdrUebern", sdBool, nullptr},
    {"AtrposArtikelfreifeldNr", sdInteger, "1"},
    {"AtrFltMaxQuestion", sdInteger, "200"},
    {"AtrGeaendertAmTage1", sdInteger, "5"},
    {"AtrGeaendertAmTage2", sdInteger, "30"},
    {"AtrArtText", sdInteger, nullptr},
    {"AtrKunDSEintragen", sdInteger, nullptr},
    {"AtrArtsuchemax", sdInteger, "50"},
    {"AtrArtnrsuche", sdInteger, "1"},
    {"AtrArtbezsuche", sdInteger, "1"},
    {"AtrArtEANSuche", sdInteger, "1"},
    {"AtrAboCheckStatusDatum", sdInteger, nullptr},
    {"AtrZahlBedUebernehmen", sdText, "F"},
    {"AtrEKPreisVon", sdText, "E"},
    {"AtrArtDefStSatz", sdText, "1"},
    // Entry of purchase documents (37)
    {"BstLfrBemerkungAnzeigen", sdBool, nullptr},
    {"BstposAenderungAnzeigen", sdBool, "J"},
    {"BstposFreifeld1Anzeigen", sdBool, "J"},
    {"BstposLagerAnzeigen", sdBool, "J"},
    {"BstposSeriennrAnzeigen", sdBool, "J"},
    {"BstposEANAnzeigen", sdBool, "J"},
    {"BstposGewichtAnzeigen", sdBool, nullptr},
    {"BstposVerfuegbarAnzeigen", sdBool, nullptr},
    {"BstposBestandAnzeigen", sdBool, nullptr},
    {"BstposArtikelfreifeldAnzeigen", sdBool, nullptr},
    {"BstposEPreisFWAnzeigen", sdBool, nullptr},
    {"BstposDruckposAnzeigen", sdBool, nullptr},
    {"BstErledigteAenderbar", sdBool, nullptr},
    {"BstGebuchteAenderbar", sdBool, nullptr},
    {"BstLfrSteuerWarnung", sdBool, "J"},
    {"BstArtNotExitsHinweis", sdBool, "J"},
    {"BstArtikelpreiseAbfrage", sdBool, "J"},
    {"BstEKPreisAbfrage", sdBool, "J"},
    {"BstEKToArtikelstamm", sdBool, "J"},
    {"BstEKToArtikelpreise", sdBool, nullptr},
    {"BstDruckArtEtikNachMenge", sdBool, "J"},
    {"BstDruckBemerkungpos", sdBool, nullptr},
    {"BstLfrEditierbar", sdBool, "J"},
    {"BstArtLfrHinweis", sdBool, nullptr},
    {"BstArtLfrUebernehmen", sdBool, nullptr},
    {"BstposArtikelfreifeldNr", sdInteger, "1"},
    {"BstFltMaxQuestion", sdInteger, "200"},
    {"BstGeaendertAmTage1", sdInteger, "5"},
    {"BstGeaendertAmTage2", sdInteger, "30"},
    {"BstArtText", sdInteger, nullptr},
    {"BstLfrDSEintragen", sdInteger, nullptr},
    {"BstArtsuchemax", sdInteger, "50"},
    {"BstArtnrsuche", sdInteger, "1"},
    {"BstArtbezsuche", sdInteger, "1"},
    {"BstArtEANSuche", sdInteger, "1"},
    {"BstZahlBedUebernehmen", sdText, "F"},
    {"BstArtDefStSatz", sdText, "1"},
    // Mail, printing and keyboard (9)
    {"DruckenNoQuiet", sdBool, nullptr},
    {"DruckenSMPTText", sdBool, "J"},
    {"DruckenMAPIHtmlBodyAtt", sdBool, nullptr},
    {"DruckenMAPIThread", sdBool, "J"},
    {"DruckenFaxAnFritzFax", sdBool, nullptr},
    {"DruckenFaxAnClipboard", sdBool, nullptr},
    {"ALTGrShortCuts", sdBool, "J"},
    {"EMailAnlagenPfad", sdText, "c:\\temp"},
    {"DruckenMAPIClient", sdText, nullptr},
    // Fonts (15)
    {"LabelFontBold", sdBool, nullptr},
    {"LabelFontItalic", sdBool, nullptr},
    {"LabelFontUnderline", sdBool, nullptr},
    {"LabelFontStrikeout", sdBool, nullptr},
    {"EditFontBold", sdBool, nullptr},
    {"EditFontItalic", sdBool, nullptr},
    {"EditFontUnderline", sdBool, nullptr},
    {"EditFontStrikeout", sdBool, nullptr},
    {"LabelFontSize", sdInteger, nullptr, true},
    {"LabelFontColor", sdInteger, "-16777208"},
    {"EditFontSize", sdInteger, nullptr, true},
    {"EditFontColor", sdInteger, "-16777208"},
    {"FixedEditFontSize", sdInteger, nullptr, true},
    {"LabelFontName", sdText, nullptr, true},
    {"EditFontName", sdText, nullptr, true},
    // Statistics (9)
    {"bgStatisikOpt", sdInteger, "2"},
    {"bgStatistikTopTenIdx", sdInteger, nullptr},
    {"bgStatistikNach", sdInteger, nullptr},
    {"bgStatistikZeitraum", sdInteger, nullptr},
    {"bgStatistikVerglZeitraum", sdInteger, nullptr},
    {"bgStatistikTopTenCnt", sdInteger, "10"},
    {"bgStatistikAuswahl", sdInteger, nullptr},
    {"bgReZaStatistikSplitter1Pos", sdInteger, "251"},
    {"bgReZaStatistikSplitter2Pos", sdInteger, "374"},
    // eBay (40)
    {"EBayVGAuktionsartBeiArtikel", sdBool, "J"},
    {"EBayVGStartpreisArtikelArtAuktion", sdBool, nullptr},
    {"EBayVGStartpreisVonArtikel", sdBool, "J"},
    {"EBayVGStandortOrtAngabeOrt", sdBool, "J"},
    {"EBayVGVersandRabatt", sdBool, nullptr},
    {"EBayVGGeldZurueck", sdBool, nullptr},
    {"EBayEMailWennVerschickt", sdBool, nullptr},
    {"EBayTokenAngelegtAm", sdInteger, nullptr},
    {"EBayBezeichnungFromTextNr", sdInteger, nullptr},
    {"EBayVGStartpreis", sdInteger, "1"},
    {"EBayVGLaufzeit", sdInteger, "7"},
    {"EBayVGStandortland", sdInteger, "7"},
    {"EBayVGVIArt1", sdInteger, "15"},
    {"EBayVGVIArt2", sdInteger, "15"},
    {"EBayVGVIArt3", sdInteger, "15"},
    {"EBayVGVAArt1", sdInteger, "15"},
    {"EBayVGVAAn1", sdInteger, nullptr},
    {"EBayVGVAArt2", sdInteger, "15"},
    {"EBayVGVAAn2", sdInteger, nullptr},
    {"EBayVGVAArt3", sdInteger, "15"},
    {"EBayVGVAAn3", sdInteger, nullptr},
    {"EBayVGZahlungsMethoden", sdInteger, nullptr},
    {"EBayUserID", sdText, nullptr},
    {"EBayVGAuktionsart", sdText, "A"},
    {"EBayVGStandortPLZ", sdText, nullptr},
    {"EBayVGStandortText", sdText, nullptr},
    {"EBayVGVIPreis1", sdText, nullptr},
    {"EBayVGVIWAPreis1", sdText, nullptr},
    {"EBayVGVIPreis2", sdText, nullptr},
    {"EBayVGVIWAPreis2", sdText, nullptr},
    {"EBayVGVIPreis3", sdText, nullptr},
    {"EBayVGVIWAPreis3", sdText, nullptr},
    {"EBayVGVAPreis1", sdText, nullptr},
    {"EBayVGVAWAPreis1", sdText, nullptr},
    {"EBayVGVAPreis2", sdText, nullptr},
    {"EBayVGVAWAPreis2", sdText, nullptr},
    {"EBayVGVAPreis3", sdText, nullptr},
    {"EBayVGVAWAPreis3", sdText, nullptr},
    {"EBayVGZMPaypal", sdText, nullptr},
    {"EBayVersandEMailBetreff", sdText, "Versandstatus f\374r den Artikel \"#ARTIKELBEZEICHNUNG\""},
    // Other windows (5)
    {"ZoomMemoNoHeader", sdBool, nullptr},
    {"ImpSpecAdrDir", sdText, nullptr},
    {"ImpSpecArtDir", sdText, nullptr},
    {"LastExport", sdDateTime, nullptr},
    {"LastSeriesAction", sdDateTime, nullptr},
    // The call monitor (22)
    {"KLWSymbol", sdBool, "N"},
    {"KLWAskOnClose", sdBool, "J"},
    {"KLWAutopopup", sdBool, "J"},
    {"KLWAutoClose", sdBool, "N"},
    {"KLWAutoCloseCon", sdBool, "N"},
    {"KLWAutoCloseConOut", sdBool, "N"},
    {"KLWSwitchIncoming", sdBool, "J"},
    {"KLWSwitchConnect", sdBool, "J"},
    {"KLWSwitchBack", sdBool, "J"},
    {"KLWAnrufProtokoll", sdBool, "N"},
    {"KLWTimeForProtokoll", sdInteger, "10"},
    {"KLWUseCapi", sdBool, "N"},
    {"KLWTapiDevice", sdText, nullptr},
    {"KLWOrtskennzahl", sdText, nullptr},
    {"KLWLandesvorwahl", sdText, "49"},
    {"KLWTrimNull", sdBool, "N"},
    {"KLWAddNull", sdBool, "N"},
    {"KLWFuehrendeNummer", sdInteger, "0"},
    {"KLWAbweichung", sdInteger, "0"},
    {"KLWBlackinFilter", sdBool, "N"},
    {"KLWBlackoutFilter", sdBool, "N"},
    {"KLWFltAnrufart", sdInteger, "0"},
    // Telephony (6)
    {"TelTimeout", sdBool, "J"},
    {"KlingelwarteStart", sdBool, nullptr},
    {"KlingelwarteStop", sdBool, nullptr},
    {"TelDetailedStatus", sdBool, nullptr},
    {"TelTimeoutValue", sdInteger, "60"},
    {"TelAmtskennziffer", sdText, nullptr},
    // Serial letters and bank statement matching (7)
    {"SeriesLetterDefaults.Unicode", sdBool, "J"},
    {"HBCIColorZuordVoll", sdInteger, "16777215"},
    {"HBCIColorZuordZuviel", sdInteger, "14737651"},
    {"HBCIColorZuordZuwenig", sdInteger, "14024661"},
    {"HBCIColorZuordKeine", sdInteger, "14548991"},
    {"HBCIMaxZeilen", sdInteger, "2"},
    {"HBCIFinAdminKontaktNameSelektion", sdText, nullptr},
    // Accounting windows (12)
    {"FibuKontoOptionenErweitert", sdBool, nullptr},
    {"FibuBuchungsmodusAuswahl", sdBool, "J"},
    {"FibuVorlagenVerwenden", sdBool, "J"},
    {"FibuBetragOhneKommaEingeben", sdBool, nullptr},
    {"FibuKontolisteSplitterPos", sdInteger, "190"},
    {"FibuKontolisteActivePage", sdInteger, nullptr},
    {"FibuKontenplanSplitterPos", sdInteger, "220"},
    {"FibuKontenplanActivePage", sdInteger, nullptr},
    {"FibuBuchungseingabePlus", sdInteger, "107"},
    {"FibuBuchungseingabeEnter", sdInteger, "13"},
    {"FibuBuchungsmodus", sdText, "EinnahmeAusgabe"},
    {"FibuElsterZertifikat", sdText, nullptr},
};

// Puts CR LF between the lines and none after the last, so {"a", "", "b"} becomes "a\r\n\r\nb"
// with the empty entry as a blank line. An empty list gives an empty text. The entries are
// appended as C strings, so none may be null.
std::string JoinLines(std::initializer_list<const char*> Lines) {
    std::string text;
    // Testing text.empty() instead of this flag would lose a break when the first line is empty:
    // {"", "x"} has to give "\r\nx", yet the text is still empty when "x" is reached.
    bool first = true;
    for (const char* line : Lines) {
        if (!first)
            text += "\r\n";
        text += line;
        first = false;
    }
    return text;
}

} // namespace

// Hands out the file's own vector by reference, without a copy, and the reference stays good while
// the program runs. The vector is filled during static initialisation, so a static object of
// another source file can't rely on its rows in its own constructor.
const std::vector<TSetupDefault>& UserSetupDefaults() {
    return UserList;
}

// Builds the list anew on each call and returns it by value, so a caller may change its copy
// freely. The order of the appends is the order of writing. The rows add up as 1 + 16 + 5 + 1 + 5
// + 6 = 34, the number the header gives; a key added here changes that number too.
std::vector<std::pair<std::string, std::string>> UserSetupBinDefaults() {
    // An address template of six lines, from the form of address down to postcode and town. The
    // brackets and the # names are stored as they stand; nothing in this function expands them.
    std::vector<std::pair<std::string, std::string>> list = {
        {"AdrClpbdCopy",
         JoinLines({"[[#Anrede]]", "[#Vorname ]#Name", "[[#Name2]]", "[[#Name3]]", "[[#Strasse]]", "[[#PLZ #Ort]]"})}};
    // Two kinds times eight areas make 16 keys with an empty text. The kind is the outer loop, so
    // "DokumentePfadKun" to "DokumentePfadOPBst" come first, followed by "DokumenteToolsKun" to
    // "DokumenteToolsOPBst". A new area in the inner list therefore adds two keys, one for each
    // kind. The std::string around the first part is needed because two plain character pointers
    // can't be added.
    for (const char* kind : {"Pfad", "Tools"})
        for (const char* area : {"Kun", "Lfr", "Mab", "Art", "Atr", "Bst", "OPAtr", "OPBst"})
            list.emplace_back(std::string("Dokumente") + kind + area, "");
    // Keys without a preset text are still listed, with an empty one, so that they reach
    // WriteStringDefault like the others instead of being left out.
    for (const char* key :
         {"EBayUserData", "EBayUserDataJson", "EBayToken", "EBayVGZahlungshinweise", "EBayVGRuecknahmeAngaben"})
        list.emplace_back(key, "");
    // The empty middle entry makes the blank line after the salutation:
    // "#BRIEFANREDE\r\n\r\nvielen Dank ...". The hex escape \xFC ends correctly here because the r
    // after it is no hex digit; before a letter from a to f it would swallow that letter.
    list.emplace_back(
        "EBayVersandEMailBody",
        JoinLines({"#BRIEFANREDE", "", "vielen Dank f\xFCr Ihre Zahlung, die Ware hat heute unser Haus verlassen."}));
    // The texts that go with the KLW options of the SETUP list: "KLWBlackinFilter" and
    // "KLWBlackoutFilter" are Booleans there, while "KLWBlackinList" and "KLWBlackoutList" are
    // kept here as text.
    for (const char* key :
         {"KLWCapiMSN", "KLWMSNMapping", "KLWBlackinList", "KLWBlackoutList", "KLWBemerkungsWortliste"})
        list.emplace_back(key, "");
    list.emplace_back("TelDangerousTel", "");
    // One line of comma-separated pairs, with the foreign field name on the left and the address
    // column on the right, as in Nachname=NAME. A pair that contains a blank is quoted as a whole,
    // name and column together, as in "Telefon privat=TELEFON2"; without the quotes a comma-text
    // reader would split it at the blank. The umlauts are octal escapes because these end after
    // three digits: written in hex, \xE4 would take in the f of "ftl." and \xDF the e of
    // "Strasse", and the literal would no longer mean the same characters.
    list.emplace_back("PWXMapping",
                      "Anrede=ANREDE,E-Mail=EMAIL,\"Fax gesch\344ftl.=FAX\",Geburtstag=GEBURTSTAG,"
                      "\"Homepage gesch\344ftlich=INTERNET\",Konto=NRKTO,Kundennr.=NR,Land/Region=LAND,"
                      "Mobiltelefon=TELEFON3,Nachname=NAME,Notizen=BEMERKUNG,Ort=ORT,PLZ=PLZ,Stra\337e=STRASSE,"
                      "\"Telefon gesch\344ftlich=TELEFON1\",\"Telefon privat=TELEFON2\",Vorname=VORNAME");
    list.emplace_back("PWXUserFields", "");
    // The direction is the reverse of PWXMapping: the column is on the left and the pattern that
    // fills it on the right. A pattern can join several fields, so GRUPPE takes #Hauptwarengruppe,
    // a blank and #Warengruppe, and is quoted for that blank. The #13 inside the TEXT pattern is
    // stored as the three characters #, 1 and 3, not as a control character.
    list.emplace_back("DatanormMapping",
                      "BEZEICHNUNG=#Kurztext1,\"TEXT=#Kurztext1#13#Kurztext2\",MENGENEINHEIT=#Mengeneinheit,"
                      "\"GRUPPE=#Hauptwarengruppe #Warengruppe\",FREIFELD1=#Matchcode,EAN=#EANNummer,"
                      "FREIFELD3=#Rabattgruppe,FREIFELD4=#AlternativNummer");
    list.emplace_back("DlgFavorites", "");
    list.emplace_back("SaveAttachHistory", "");
    return list;
}

// Passes the fixed list on by reference; ordinary and computed rows take the same way through
// WriteDefaults. ComputedDefault is given only the key, so renaming a computed key in the list
// calls for the same change there.
void TVZSetup::SetUserDefaults() {
    WriteDefaults(UserSetupDefaults());
}

// The binary store has no kinds and no computed rows: each pair goes out as text, in list order,
// with a separate WriteStringDefault call for every key.
void TVZSetupBin::SetUserDefaults() {
    // The loop keeps the returned vector alive until it ends, so the references key and text stay
    // valid in the body. That holds because the call itself is the range; a reference to a part of
    // the temporary would not extend its life in the same way.
    for (const auto& [key, text] : UserSetupBinDefaults())
        WriteStringDefault(key, text);
}
