/*
 * Supplies the default settings and writes them into the two stores, SETUP for short values and
 * SETUPBIN for long ones. SetDefaults runs the base class first and then branches on the user:
 * "SYS" gets the system-wide tables, another user the user defaults. A SETUP row goes through
 * WriteDefaults, which takes its text from DefaultText or, when the row is marked as computed,
 * from ComputedDefault. SETUPBIN texts come from SystemSetupBinDefaults. Defaults fill missing
 * keys and leave stored values alone. The tables are constant, and the order of the SETUP rows
 * matters because SetSystemDefaults splits them at FirstStart.
 */
#include "datamodel/VZSetup.h"

#include "controls/kxGraphics.h"
#include "database/DVSoft.h"
#include "database/prgdataobj.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Registry.h"
#include "platform/win/CodePage.h"

#include <algorithm>
#include <cmath>

namespace {

// ---- The system-wide SETUP list ---------------------------------------------------------

const std::vector<TSetupDefault> SystemList = {
    // Mandator and first start (2)
    {"FirstStart", sdBool, "J"},
    {"MandantID", sdText, nullptr, true},
    // Company data (16)
    {"FirmaName", sdText, nullptr},
    {"FirmaArt", sdText, nullptr},
    {"FirmaStrasse", sdText, nullptr},
    {"FirmaLand", sdText, nullptr},
    {"FirmaPLZ", sdText, nullptr},
    {"FirmaOrt", sdText, nullptr},
    {"FirmaTelefon", sdText, nullptr},
    {"FirmaTelefon2", sdText, nullptr},
    {"FirmaTelefax", sdText, nullptr},
    {"FirmaEMail", sdText, nullptr},
    {"FirmaInternet", sdText, nullptr},
    {"FirmaUstIdNr", sdText, nullptr},
    {"FirmaSteuernr", sdText, nullptr},
    {"FirmaHRNr", sdText, nullptr},
    {"FirmaGeschaeftsfuehrer", sdText, nullptr},
    {"FirmaGerichtsstand", sdText, nullptr},
    // Maintenance intervals (7)
    {"LastGFix", sdInteger, nullptr},
    {"NextGFix", sdInteger, nullptr},
    {"LastBackup", sdInteger, nullptr},
    {"NextBackup", sdInteger, nullptr},
    {"BackupIntervall", sdInteger, "5"},
    {"GFixIntervall", sdInteger, "8"},
    {"WebupdateIntervall", sdInteger, "7"},
    // Suppliers (21)
    {"LfrNameToSuchbegriff", sdBool, nullptr},
    {"LfrName2ToSuchbegriff", sdBool, nullptr},
    {"LfrFibuKtoDoppelte", sdBool, nullptr},
    {"LfrFibuKtoAnz", sdBool, "J"},
    {"LfrFibuKtoVorgArt", sdText, "K"},
    {"LfrFibuKtoDifferenz", sdText, "0"},
    {"LfrFibuKtoDiffGrenze", sdText, "3333"},
    {"LfrFibuKtoNr", sdText, nullptr},
    {"LfrFibuKtoSamKtoNr", sdText, nullptr},
    {"LfrFibuKtoVon", sdText, "0"},
    {"LfrFibuKtoBis", sdText, "999999"},
    {"LfrFreifeld1", sdText, "Branche"},
    {"LfrFreifeld2", sdText, "Lieferzeit"},
    {"LfrFreifeld3", sdText, "Freifeld 3"},
    {"LfrFreifeld4", sdText, "Freifeld 4"},
    {"LfrFreifeld5", sdText, "Kontakt \374ber"},
    {"LfrFreifeld6", sdText, "Zuverl\xE4ssig?"},
    {"LfrFreifeld7", sdText, "Anzahl Mitarb."},
    {"LfrFreifeld8", sdText, "Freifeld 8"},
    {"LfrFreifeld9", sdText, "Freifeld 9"},
    {"LfrFreifeld10", sdText, "Freifeld 10"},
    // Employees (12)
    {"MabNameToSuchbegriff", sdBool, nullptr},
    {"MabName2ToSuchbegriff", sdBool, nullptr},
    {"MabFreifeld1", sdText, "Freifeld 1"},
    {"MabFreifeld2", sdText, "Ledig"},
    {"MabFreifeld3", sdText, "Kinder"},
    {"MabFreifeld4", sdText, "Religionszugeh."},
    {"MabFreifeld5", sdText, "Schulabschlu\xDF"},
    {"MabFreifeld6", sdText, "Ausbildung"},
    {"MabFreifeld7", sdText, "Freifeld 7"},
    {"MabFreifeld8", sdText, "Freifeld 8"},
    {"MabFreifeld9", sdText, "Freifeld 9"},
    {"MabFreifeld10", sdText, "Freifeld 10"},
    // Articles (38)
    {"ArtNrGross", sdBool, nullptr},
    {"ArtBezText", sdBool, "J"},
    {"ArtVKNeuberechnen", sdBool, nullptr},
    {"ArtBestDivPreiseinheit", sdBool, nullptr},
    {"ArtVerfuegbarMitBestellt", sdBool, "J"},
    {"ArtMultiBezeichnung", sdBool, nullptr},
    {"ArtAlign", sdText, "R"},
    {"ArtText1", sdText, "Text 1"},
    {"ArtText2", sdText, "Text 2"},
    {"ArtText3", sdText, "Text 3"},
    {"ArtText4", sdText, "Text 4"},
    {"ArtText5", sdText, "Text 5"},
    {"ArtText6", sdText, nullptr},
    {"ArtText7", sdText, nullptr},
    {"ArtText8", sdText, nullptr},
    {"ArtFreifeld1", sdText, "Gr\xF6\337e"},
    {"ArtFreifeld2", sdText, "Freifeld 2"},
    {"ArtFreifeld3", sdText, "Freifeld 3"},
    {"ArtFreifeld4", sdText, "Ersatzartikel"},
    {"ArtFreifeld5", sdText, "Freifeld 5"},
    {"ArtFreifeld6", sdText, "Freifeld 6"},
    {"ArtFreifeld7", sdText, "Hersteller"},
    {"ArtFreifeld8", sdText, "Freifeld 8"},
    {"ArtFreifeld9", sdText, "Freifeld 9"},
    {"ArtFreifeld10", sdText, "Freifeld 10"},
    {"ArtFreifeld11", sdText, "Freifeld 11"},
    {"ArtFreifeld12", sdText, "Freifeld 12"},
    {"ArtFreifeld13", sdText, "Freifeld 13"},
    {"ArtFreifeld14", sdText, "Freifeld 14"},
    {"ArtFreifeld15", sdText, "Freifeld 15"},
    {"ArtFreifeld16", sdText, "Freifeld 16"},
    {"ArtFreifeld17", sdText, "Freifeld 17"},
    {"ArtFreifeld18", sdText, "Freifeld 18"},
    {"ArtFreifeld19", sdText, "Freifeld 19"},
    {"ArtFreifeld20", sdText, "Freifeld 20"},
    {"ArtStLstFreifeld1", sdText, "Freifeld 1"},
    {"ArtStLstFreifeld2", sdText, "Freifeld 2"},
    {"ArtStLstFreifeld3", sdText, "Freifeld 3"},
    // Customers, contact persons and contacts (27)
    {"KunUmsatzAnzeigen", sdBool, "J"},
    {"KunRabattgruppenAnzeigen", sdBool, "J"},
    {"KunDublettenEMailCheck", sdBool, "J"},
    {"KunNameToSuchbegriff", sdBool, nullptr},
    {"KunName2ToSuchbegriff", sdBool, nullptr},
    {"KunFibuKtoDoppelte", sdBool, "J"},
    {"KunFibuKtoAnz", sdBool, "J"},
    {"KunFibuKtoVorgArt", sdText, "K"},
    {"KunFibuKtoDifferenz", sdText, "10000"},
    {"KunFibuKtoDiffGrenze", sdText, "10000"},
    {"KunFibuKtoNr", sdText, "10001"},
    {"KunFibuKtoSamKtoNr", sdText, "10000"},
    {"KunFibuKtoVon", sdText, "0"},
    {"KunFibuKtoBis", sdText, "7000000"},
    {"KunFreifeld1", sdText, "Freifeld 1"},
    {"KunFreifeld2", sdText, "Interessen"},
    {"KunFreifeld3", sdText, "H\xE4ndler"},
    {"KunFreifeld4", sdText, "Kontakt \374ber"},
    {"KunFreifeld5", sdText, "Kontakt-Art"},
    {"KunFreifeld6", sdText, "Branche"},
    {"KunFreifeld7", sdText, "Anzahl Mitarb."},
    {"KunFreifeld8", sdText, "Freifeld 8"},
    {"KunFreifeld9", sdText, "Freifeld 9"},
    {"KunFreifeld10", sdText, "Freifeld 10"},
    {"AnsprechFreifeld1", sdText, "Freifeld1"},
    {"KontaktFreifeld1", sdText, "Ma\xDFnahme"},
    {"KontaktFreifeld2", sdText, "Freifeld2"},
    // Sales documents (53)
    {"AtrVersandkostenWarnung", sdBool, nullptr},
    {"AtrVersandkostenAutoAdd", sdBool, nullptr},
    {"AtrKunKontaktAktual", sdBool, "J"},
    {"AtrNrReadOnly", sdBool, nullptr},
    {"AtrABOPBuchen", sdBool, nullptr},
    {"AtrLSOPBuchen", sdBool, nullptr},
    {"AtrSkontoArtikel", sdBool, nullptr},
    {"AtrRueckstandsverwaltung", sdBool, nullptr},
    {"AtrANSernrEing", sdBool, nullptr},
    {"AtrABSernrEing", sdBool, nullptr},
    {"AtrLSSernrEing", sdBool, nullptr},
    {"AtrRGSernrEing", sdBool, "J"},
    {"AtrRBSernrEing", sdBool, "J"},
    {"AtrGSSernrEing", sdBool, nullptr},
    {"AtrANSernrBuch", sdBool, nullptr},
    {"AtrABSernrBuch", sdBool, nullptr},
    {"AtrLSSernrBuch", sdBool, nullptr},
    {"AtrRGSernrBuch", sdBool, "J"},
    {"AtrRBSernrBuch", sdBool, "J"},
    {"AtrGSSernrBuch", sdBool, nullptr},
    {"AtrPrtSernrToText", sdBool, "J"},
    {"AtrPrtSernrGroup", sdBool, nullptr},
    {"AtrGedrTypenAnzeigen", sdBool, nullptr},
    {"AtrVertreterNrAnzeigen", sdBool, "J"},
    {"AtrFirmenlogoTextShow", sdBool, nullptr},
    {"AtrFirmenlogoGrafikShow", sdBool, nullptr},
    {"AtrAutomSperre", sdInteger, nullptr},
    {"AtrAboUpdateStatusDatum", sdInteger, nullptr},
    {"AtrANName", sdText, "Angebot"},
    {"AtrABName", sdText, "Auftragsbest."},
    {"AtrLSName", sdText, "Lieferschein"},
    {"AtrRGName", sdText, "Rechnung"},
    {"AtrRBName", sdText, "Barrechnung"},
    {"AtrGSName", sdText, "Gutschrift"},
    {"AtrSRName", sdText, "Sammelrg."},
    {"AtrANMenBuchen", sdText, "N"},
    {"AtrABMenBuchen", sdText, "N"},
    {"AtrLSMenBuchen", sdText, "B"},
    {"AtrRGMenBuchen", sdText, "B"},
    {"AtrRBMenBuchen", sdText, "B"},
    {"AtrGSMenBuchen", sdText, "B"},
    {"AtrRGOPBuchen", sdText, "J"},
    {"AtrRBOPBuchen", sdText, "B"},
    {"AtrGSOPBuchen", sdText, "J"},
    {"AtrFreifeld1", sdText, "Vermerk"},
    {"AtrFreifeld2", sdText, "Bestellart"},
    {"AtrFreifeld3", sdText, "Bearbeiter"},
    {"AtrFreifeld4", sdText, "Kommission"},
    {"AtrFreifeld5", sdText, "Freifeld 5"},
    {"AtrFreifeld6", sdText, "Freifeld 6"},
    {"AtrFreifeld7", sdText, "Freifeld 7"},
    {"AtrFreifeld8", sdText, "Freifeld 8"},
    {"AtrposFreifeld1", sdText, "Freifeld 1"},
    // Order import (28)
    {"AtrXMLImpAuftragnrUebern", sdBool, nullptr},
    {"AtrXMLImpKunAdrNrUebern", sdBool, "J"},
    {"AtrXMLImpKunAdrReadOnly", sdBool, nullptr},
    {"AtrXMLImpLfrAdrNrUebern", sdBool, "J"},
    {"AtrXMLImpLfrAdrReadOnly", sdBool, nullptr},
    {"AtrXMLImpArtikelNeu", sdBool, nullptr},
    {"AtrXMLImpArtikelExists", sdBool, nullptr},
    {"AtrXMLImpAdrSuchenPLZ", sdBool, "J"},
    {"AtrXMLImpAdrSuchenStrasse", sdBool, "J"},
    {"AtrXMLImpAdrSuchenVorname", sdBool, "J"},
    {"AtrXMLImpAdrSuchenName", sdBool, "J"},
    {"AtrXMLImpAdrSuchenFirma", sdBool, "J"},
    {"AtrXMLImpAdrSuchenEMail", sdBool, "J"},
    {"AtrXMLImpAdrSuchen", sdBool, "J"},
    {"AtrXMLImpAtrAdrFromKunde", sdBool, nullptr},
    {"AtrXMLImpAdrNummernkreis", sdBool, nullptr},
    {"AtrXMLImpAtrNummernkreis", sdBool, nullptr},
    {"AtrXMLImpAutoTeillieferungOnAB", sdBool, nullptr},
    {"AtrXMLImpAtrArt", sdInteger, "4"},
    {"AtrXMLImpAdrSuchenStrassez", sdInteger, nullptr},
    {"AtrXMLImpAdrSuchenVornamez", sdInteger, nullptr},
    {"AtrXMLImpAdrSuchenNamez", sdInteger, nullptr},
    {"AtrXMLImpAdrSuchenFirmaz", sdInteger, nullptr},
    {"AtrXMLImpAmazonAtrID", sdInteger, "1"},
    {"AtrXMLImpKunAdrNrArt", sdText, "N"},
    {"AtrXMLImpKunAdrNrModus", sdText, "J"},
    {"AtrXMLImpLfrAdrNrArt", sdText, "N"},
    {"AtrXMLImpLfrAdrNrModus", sdText, "J"},
    // Tax rates, export on printing, reminders (22)
    {"StSatzKontenCheck", sdBool, "J"},
    {"AtrExpBeiDrucken", sdBool, nullptr},
    {"AtrExpBeiDruckenSendDefAN", sdBool, "J"},
    {"AtrExpBeiDruckenSendDefAB", sdBool, "J"},
    {"AtrExpBeiDruckenSendDefLS", sdBool, "J"},
    {"AtrExpBeiDruckenSendDefRG", sdBool, nullptr, true},
    {"AtrExpBeiDruckenSendDefRB", sdBool, "J"},
    {"AtrExpBeiDruckenSendDefGS", sdBool, "J"},
    {"MahnFirmenlogoTextShow", sdBool, nullptr},
    {"MahnFirmenlogoGrafikShow", sdBool, nullptr},
    {"AtrExpBeiDruckenNoMailDefAN", sdInteger, nullptr},
    {"AtrExpBeiDruckenNoMailDefAB", sdInteger, nullptr},
    {"AtrExpBeiDruckenNoMailDefLS", sdInteger, nullptr},
    {"AtrExpBeiDruckenNoMailDefRG", sdInteger, nullptr, true},
    {"AtrExpBeiDruckenNoMailDefRB", sdInteger, nullptr},
    {"AtrExpBeiDruckenNoMailDefGS", sdInteger, nullptr},
    {"AtrExpBeiDruckenDefAN", sdInteger, nullptr},
    {"AtrExpBeiDruckenDefAB", sdInteger, nullptr},
    {"AtrExpBeiDruckenDefLS", sdInteger, nullptr},
    {"AtrExpBeiDruckenDefRG", sdInteger, nullptr, true},
    {"AtrExpBeiDruckenDefRB", sdInteger, nullptr},
    {"AtrExpBeiDruckenDefGS", sdInteger, nullptr},
    // Purchase documents (49)
    {"BstLfrKontaktAktual", sdBool, nullptr},
    {"BstNrReadOnly", sdBool, nullptr},
    {"BstBEOPBuchen", sdBool, nullptr},
    {"BstWEOPBuchen", sdBool, "J"},
    {"BstSTOPBuchen", sdBool, nullptr},
    {"BstSOOPBuchen", sdBool, nullptr},
    {"BstEROPBuchen", sdBool, "J"},
    {"BstSkontoArtikel", sdBool, nullptr},
    {"BstRueckstandsverwaltung", sdBool, nullptr},
    {"BstBASernrEing", sdBool, nullptr},
    {"BstBESernrEing", sdBool, "J"},
    {"BstWESernrEing", sdBool, "J"},
    {"BstSTSernrEing", sdBool, "J"},
    {"BstSOSernrEing", sdBool, "J"},
    {"BstERSernrEing", sdBool, "J"},
    {"BstBASernrBuch", sdBool, "J"},
    {"BstBESernrBuch", sdBool, "J"},
    {"BstWESernrBuch", sdBool, "J"},
    {"BstSTSernrBuch", sdBool, "J"},
    {"BstSOSernrBuch", sdBool, "J"},
    {"BstERSernrBuch", sdBool, "J"},
    {"BstPrtSernrToText", sdBool, "J"},
    {"BstPrtSernrGroup", sdBool, nullptr},
    {"BstFirmenlogoTextShow", sdBool, nullptr},
    {"BstFirmenlogoGrafikShow", sdBool, nullptr},
    {"BstExpBeiDruckenSendDef", sdBool, nullptr},
    {"BstExpBeiDruckenBA", sdInteger, nullptr},
    {"BstExpBeiDruckenBE", sdInteger, nullptr},
    {"BstBAName", sdText, "Bestellanfrage"},
    {"BstBEName", sdText, "Bestellung"},
    {"BstWEName", sdText, "Wareneingang"},
    {"BstSTName", sdText, "Bestell-Storno"},
    {"BstSOName", sdText, "Sonstiges"},
    {"BstERName", sdText, "Eingangsrg."},
    {"BstBAMenBuchen", sdText, "N"},
    {"BstBEMenBuchen", sdText, "R"},
    {"BstWEMenBuchen", sdText, "B"},
    {"BstSTMenBuchen", sdText, "B"},
    {"BstSOMenBuchen", sdText, "B"},
    {"BstERMenBuchen", sdText, "B"},
    {"BstFreifeld1", sdText, "Bestellvermerk"},
    {"BstFreifeld2", sdText, "Bestellart"},
    {"BstFreifeld3", sdText, "freies Feld 3"},
    {"BstFreifeld4", sdText, "freies Feld 4"},
    {"BstFreifeld5", sdText, "freies Feld 5"},
    {"BstFreifeld6", sdText, "freies Feld 6"},
    {"BstFreifeld7", sdText, "freies Feld 7"},
    {"BstFreifeld8", sdText, "freies Feld 8"},
    {"BstposFreifeld1", sdText, "Freifeld 1"},
    // Serial numbers and tasks (5)
    {"ArtsernrFreifeld1", sdText, "Freifeld 1"},
    {"ArtsernrFreifeld2", sdText, "Freifeld 2"},
    {"TaskFreifeld1", sdText, "Freifeld 1"},
    {"TaskFreifeld2", sdText, "Freifeld 2"},
    {"TaskFreifeld3", sdText, "Freifeld 3"},
    // Letters, currency and decimals (14)
    {"RoundRappen", sdBool, nullptr},
    {"DezStMenge", sdInteger, "2"},
    {"DezStGewicht", sdInteger, "2"},
    {"DezStPreis", sdInteger, "2"},
    {"DezStGPreis", sdInteger, "2"},
    {"DezStMengeDruck", sdInteger, "2"},
    {"DezStGewichtDruck", sdInteger, "2"},
    {"DezStPreisDruck", sdInteger, "2"},
    {"DezStGPreisDruck", sdInteger, "2"},
    {"DezStRound", sdInteger, "2"},
    {"FensterAbsender", sdText, "Musterfirma GmbH   Musterweg 17   23456 Musterhausen"},
    {"BezSteuer", sdText, "MwSt."},
    {"Waehrung", sdText, "Euro"},
    {"Eurokurs", sdText, nullptr, true},
    // Bank accounts (17)
    {"CheckBLZ", sdBool, "J"},
    {"BLZStellen", sdInteger, "8"},
    {"Bank1", sdText, "Deutsche Bank Musterhausen"},
    {"BLZ1", sdText, nullptr, true},   // sample digits of the presets
    {"KtoNr1", sdText, nullptr, true}, // sample digits of the presets
    {"BIC1", sdText, nullptr},
    {"IBAN1", sdText, nullptr},
    {"Bank2", sdText, "Volksbank Schlo\xDF-Rabenstein"},
    {"BLZ2", sdText, nullptr, true},   // sample digits of the presets
    {"KtoNr2", sdText, nullptr, true}, // sample digits of the presets
    {"BIC2", sdText, nullptr},
    {"IBAN2", sdText, nullptr},
    {"Bank3", sdText, "Postbank Hannover"},
    {"BLZ3", sdText, nullptr, true},   // sample digits of the presets
    {"KtoNr3", sdText, nullptr, true}, // sample digits of the presets
    {"BIC3", sdText, nullptr},
    {"IBAN3", sdText, nullptr},
    // Collective invoice, internet and countries (13)
    {"FTPPassive", sdBool, nullptr},
    {"AtrSamRGTextZeile", sdText, "Lieferschein Nr. [#AUFTRAGNR] vom #DATUM"},
    {"skInternetConnect", sdText, "PH"},
    {"FTPProxyHost", sdText, nullptr},
    {"FTPProxyUser", sdText, nullptr},
    {"FTPProxyPassword", sdText, nullptr},
    {"FTPProxyPort", sdText, nullptr},
    {"HTTPProxyHost", sdText, nullptr},
    {"HTTPProxyUser", sdText, nullptr},
    {"HTTPProxyPassword", sdText, nullptr},
    {"HTTPProxyPort", sdText, nullptr},
    {"LandInland", sdText, "D"},
    {"LandEUAusland", sdText, "A,L,NL,B,FR,F,E,I,DK,EE,LV,LT,MT,PL,SK,SL,CZ,HU,CY"},
    // Accounting, export and bank transfers (92)
    {"FibuBelegInkrementEinnahme", sdBool, nullptr},
    {"FibuBelegInkrementAusgabe", sdBool, nullptr},
    {"FibuBuchZusammenfassen", sdBool, nullptr},
    {"BKAktiv", sdBool, "J"},
    {"FibuAssiAktivierenOK", sdBool, nullptr},
    {"FibuRGUebergabe", sdBool, "J"},
    {"FibuZEUebergabe", sdBool, "J"},
    {"FibuBEUebergabe", sdBool, "J"},
    {"FibuZAUebergabe", sdBool, "J"},
    {"FibuDebitKreditKtoAutom", sdBool, "J"},
    {"EuroFibuKtoAutomAnlegen", sdBool, "J"},
    {"EuroFibuKtoAutomAktual", sdBool, "J"},
    {"FibuBucheSkonto", sdBool, "J"},
    {"FibuBucheUstSkonti", sdBool, "J"},
    {"FibuUStVAErinnerungAktiv", sdBool, nullptr},
    {"FibuZMErinnerungAktiv", sdBool, nullptr},
    {"EuroFibuMandantNr", sdInteger, nullptr},
    {"EuroFibuStapelNr", sdInteger, nullptr},
    {"FibuBelegMaxLaenge", sdInteger, "8"},
    {"DatevKLen", sdInteger, "4"},
    {"DatevAbrechnungsnr", sdInteger, "1"},
    {"DatevAbrechnungsjahr", sdInteger, "2008"},
    {"BKUBZahlungstermin", sdInteger, "2"},
    {"FibuLetzteAenderung", sdInteger, nullptr},
    {"EuroFibuZahlZielNr", sdInteger, "1"},
    {"FibuUStVAErinnerungID", sdInteger, nullptr},
    {"FibuZMErinnerungID", sdInteger, nullptr},
    {"FibuAktiv", sdText, "N"},
    {"FibuVersteuerung", sdText, "S"},
    {"EuroFibuMandantName", sdText, nullptr},
    {"EuroFibuStapelName", sdText, nullptr},
    {"FibuNaechsterBelegEinnahme", sdText, nullptr},
    {"FibuNaechsterBelegAusgabe", sdText, nullptr},
    {"FibuNaechsterBelegBilanzierer", sdText, nullptr},
    {"FibuRGBeleg", sdText, "[#AUFTRAGNR]"},
    {"FibuRGBuchtext", sdText, "RG: #RGNR vom #RGDATUM #KDNNR #SUCHBEGRIFF"},
    {"FibuZEBeleg", sdText, "[#AUFTRAGNR]"},
    {"FibuZEBuchtext", sdText, "ZE: #RGNR vom #RGDATUM #KDNNR #SUCHBEGRIFF"},
    {"FibuBEBeleg", sdText, "[#AUFTRAGNR]"},
    {"FibuBEBuchtext", sdText, "BE: #RGNR vom #RGDATUM #KDNNR #SUCHBEGRIFF"},
    {"FibuZABeleg", sdText, "[#AUFTRAGNR]"},
    {"FibuZABuchtext", sdText, "ZA: #RGNR vom #RGDATUM #KDNNR #SUCHBEGRIFF"},
    {"Bu_GeldKto", sdText, nullptr},
    {"Bu_AufwGeldKto", sdText, nullptr},
    {"Bu_GeldKtoBar", sdText, nullptr},
    {"DatevPfad", sdText, nullptr},
    {"DatevSachbearbeiter", sdText, "4"},
    {"DatevMandantnr", sdText, "2"},
    {"DatevBeraternr", sdText, "1"},
    {"BKProgramm", sdText, nullptr},
    {"BKLAAusgabePfad", sdText, nullptr},
    {"BKLAVerwendungszweck1", sdText, "RgNr #AUFTRAGNR vom #RGDATUM"},
    {"BKLAVerwendungszweck2", sdText, "KdNr [#KUNDENNR]"},
    {"BKLAAuftraggeber", sdText, nullptr},
    {"BKLAKtoNr", sdText, nullptr},
    {"BKLABLZ", sdText, nullptr},
    {"BKLAIBAN", sdText, nullptr},
    {"BKLABIC", sdText, nullptr},
    {"BKUBAusgabePfad", sdText, nullptr},
    {"BKUBVerwendungszweck1", sdText, "RgNr #AUFTRAGNR vom #RGDATUM"},
    {"BKUBVerwendungszweck2", sdText, "KdNr [#KUNDENNR]"},
    {"BKUBGSVerwendungszweck1", sdText, "Gutschrift #AUFTRAGNR vom #DATUM"},
    {"BKUBGSVerwendungszweck2", sdText, "KdNr [#KUNDENNR]"},
    {"BKUBAuftraggeber", sdText, nullptr},
    {"BKUBKtoNr", sdText, nullptr},
    {"BKUBBLZ", sdText, nullptr},
    {"BKUBIBAN", sdText, nullptr},
    {"BKUBBIC", sdText, nullptr},
    {"PfadBuchhaltung", sdText, nullptr, true},
    {"Bu_ErlKto", sdText, "8400"},
    {"Bu_ErlKtoBar", sdText, "8100"},
    {"Bu_AufwKto", sdText, "4000"},
    {"FibuPaypalGebuehrKto", sdText, "4970"},
    {"FibuKunKtoMahngebuehr", sdText, nullptr},
    {"FibuKunKtoMahnzinsen", sdText, nullptr},
    {"FibuLfrKtoMahngebuehr", sdText, nullptr},
    {"FibuLfrKtoMahnzinsen", sdText, nullptr},
    {"FibuGueltigkeitspruefungToleranz", sdText, "0,01"},
    {"FibuUStVAErinnerungZyklus", sdText, "Monatlich"},
    {"FibuUStVAErinnerungFrist", sdText, "5"},
    {"FibuUStVAErinnerungMitarbeiter", sdText, "1"},
    {"FibuUStVAErinnerungMitarbeiterExtended", sdText, "ADM"},
    {"FibuUStVAErinnerungLastCreated", sdText, nullptr},
    {"FibuZMErinnerungZyklus", sdText, "Monatlich"},
    {"FibuZMErinnerungFrist", sdText, "5"},
    {"FibuZMErinnerungMitarbeiter", sdText, "1"},
    {"FibuZMErinnerungMitarbeiterExtended", sdText, "ADM"},
    {"FibuZMErinnerungLastCreated", sdText, nullptr},
    {"BKLALetztesDatum", sdDateTime, nullptr},
    {"BKLALetztesMinSkipDatum", sdDateTime, nullptr},
    {"BKUBLetztesDatum", sdDateTime, nullptr},
    {"BKUBGSLetztesDatum", sdDateTime, nullptr},
    // Web update (3)
    {"WebUpdCounter", sdInteger, nullptr},
    {"WebUpdBL3Counter", sdInteger, nullptr},
    {"WebUpdAboStart", sdDateTime, nullptr, true},
    // eBay (12)
    {"EBayUsePE", sdBool, "J"},
    {"EBayArtikelReservieren", sdBool, "J"},
    {"EBayUseXMLAPIForData", sdBool, nullptr},
    {"EBayDataLastCheck", sdInteger, nullptr},
    {"EBayAktualisierungsIntervall", sdInteger, "1"},
    {"EBayVersandkostenArtikel", sdInteger, nullptr},
    {"EBayCountry", sdText, "DE"},
    {"EBayTransactionUnknownItem", sdText, "A"},
    {"EBayStatusVersendet", sdText, "N"},
    {"EBayFTPHost", sdText, nullptr},
    {"EBayFTPUsername", sdText, nullptr},
    {"EBayFTPPassword", sdText, nullptr},
    // Import (4)
    {"ImpArtSubgroups", sdBool, nullptr},
    {"ImpAdrSubgroups", sdBool, nullptr},
    {"ImpArtSubgroupsTrenner", sdText, "/"},
    {"ImpAdrSubgroupsTrenner", sdText, "/"},
    // Matching of bank statement entries (26)
    {"HBCINichtErledigt", sdBool, nullptr},
    {"HBCIBetragNotwendig", sdBool, "J"},
    {"HBCIWorteIgnorieren", sdBool, "J"},
    {"HBCIGewichtAtrNr", sdInteger, "4"},
    {"HBCIGewichtKdNr", sdInteger, "2"},
    {"HBCIGewichtName", sdInteger, "1"},
    {"HBCIGewichtBLZ", sdInteger, "1"},
    {"HBCIGewichtKtoNr", sdInteger, "1"},
    {"HBCIGewichtKontoinhaber", sdInteger, "1"},
    {"HBCIGewichtBetrag", sdInteger, "3"},
    {"HBCIGewichtEbay", sdInteger, nullptr},
    {"HBCIGewichtEbayName", sdInteger, nullptr},
    {"HBCIGewichtEbayArtNr", sdInteger, nullptr},
    {"HBCIGewichtShopLoginName", sdInteger, nullptr},
    {"HBCIGewichtShopAuftragsNr", sdInteger, nullptr},
    {"HBCIGewichtZuordnenAb", sdInteger, "7"},
    {"HBCIMindestgewicht", sdInteger, "3"},
    {"HBCIAnzahlTage", sdInteger, "365"},
    {"HBCIAnzahlVorschlaege", sdInteger, "10"},
    {"HBCIGewichtVorname", sdInteger, "1"},
    {"HBCIGewichtName2", sdInteger, "1"},
    {"HBCIGewichtName3", sdInteger, "1"},
    {"HBCIMaxAbweichungBetrag", sdInteger, nullptr},
    {"HBCIWortlaengeVergleich", sdInteger, "4"},
    {"HBCIWorteIgnoreList", sdText, "GMBH,HERR,FRAU"},
    {"HBCIVersionBankliste", sdDateTime, nullptr},
    // Accounting year and tax office (17)
    {"FibuAssiAktivierenZeigen", sdBool, "J"},
    {"FibuBuchungsJahr", sdInteger, nullptr, true},
    {"FibuBuchungFreifeld1", sdText, "Freifeld1"},
    {"FibuKontoForderungen", sdText, nullptr},
    {"FibuKonto_Verbindlichkeiten", sdText, nullptr},
    {"FibuElsterName", sdText, nullptr},
    {"FibuElsterNameAP", sdText, nullptr},
    {"FibuElsterSteuerNr", sdText, nullptr},
    {"FibuElsterPLZ", sdText, nullptr},
    {"FibuElsterOrt", sdText, nullptr},
    {"FibuElsterBeruf", sdText, nullptr},
    {"FibuElsterVorwahl", sdText, nullptr},
    {"FibuElsterRufnummer", sdText, nullptr},
    {"FibuElsterStrasse", sdText, nullptr},
    {"FibuElsterHausNr", sdText, nullptr},
    {"FibuLetzteKorrektur", sdText, nullptr},
    {"FibuElsterSendeart", sdText, "C"},
};

// The head and foot texts of the sales documents.
constinit const vcl::TResStringRec SAtrANKopf{"Wir bieten Ihnen hiermit gemäß Ihrer Anfrage wie folgt an:"};
// constinit makes the compiler refuse a record that would need construction at run time. The
// records are therefore complete before SystemBinList, a vector filled at program start, stores
// their addresses.
constinit const vcl::TResStringRec SAtrABKopf{"Wir bestätigen Ihnen hiermit gemäß Ihrer Bestellung wie folgt:"};
constinit const vcl::TResStringRec SAtrLSKopf{"Wir liefern Ihnen hiermit gemäß Ihrer Bestellung wie folgt:"};
constinit const vcl::TResStringRec SAtrRGKopf{"Wir berechnen Ihnen hiermit gemäß Ihrer Bestellung wie folgt:"};
// Same wording as SAtrRGKopf but a record of its own: AtrRBKopf points here, so either text can be
// changed without touching the other.
constinit const vcl::TResStringRec SAtrRBKopf{"Wir berechnen Ihnen hiermit gemäß Ihrer Bestellung wie folgt:"};
constinit const vcl::TResStringRec SAtrGSKopf{"Sie erhalten hiermit folgendes gutgeschrieben:"};
constinit const vcl::TResStringRec SAtrANFuss{
    "Wir hoffen, daß Ihnen unser Angebot zusagt und verbleiben mit freundlichen Grüßen."};
// This foot and the three after it carry the same words for AB, LS, RG and RB. They are four
// records because each SETUPBIN key points to its own.
constinit const vcl::TResStringRec SAtrABFuss{"Wir danken für Ihren Auftrag und verbleiben mit freundlichen Grüßen."};
constinit const vcl::TResStringRec SAtrLSFuss{"Wir danken für Ihren Auftrag und verbleiben mit freundlichen Grüßen."};
constinit const vcl::TResStringRec SAtrRGFuss{"Wir danken für Ihren Auftrag und verbleiben mit freundlichen Grüßen."};
// The row of AtrGSFuss names no resource, so that key starts with an empty text although its head,
// AtrGSKopf, has one.
constinit const vcl::TResStringRec SAtrRBFuss{"Wir danken für Ihren Auftrag und verbleiben mit freundlichen Grüßen."};

// A SETUPBIN default: a preset list, a resource text or a fixed text (empty by default).
struct TSetupBinDefault {
    // Doubles as the list name when WebSearches is set: the key is then passed to WebSearchPreset
    // and must match the first macro argument of the preset rows letter for letter.
    const char* Key;
    // Points to a record of static lifetime and is not owned. It is looked at only when
    // WebSearches is false; null passes the choice on to Text.
    const vcl::TResStringRec* Resource = nullptr;
    // Last in the order of sources. Null, the initial value, leaves the default text empty.
    const char* Text = nullptr;
    // Takes precedence over the two pointers: when it is true, neither is read.
    bool WebSearches = false;
};

// Rows are filled by position, so a new field belongs at the end of the struct, where the short
// rows keep their meaning. A row with the key alone gives an empty text and is still needed: it
// lets a must-exist lookup find the key once the defaults are written, instead of telling the user
// that it is missing. The order here is the order of the writes.
const std::vector<TSetupBinDefault> SystemBinList = {
    {"AdrTelSuche", nullptr, nullptr, true},
    {"ArtWebSuche", nullptr, nullptr, true},
    {"AtrFirmenlogoText"},
    {"AtrANKopf", &SAtrANKopf},
    {"AtrABKopf", &SAtrABKopf},
    {"AtrLSKopf", &SAtrLSKopf},
    {"AtrRGKopf", &SAtrRGKopf},
    {"AtrRBKopf", &SAtrRBKopf},
    {"AtrGSKopf", &SAtrGSKopf},
    {"AtrANFuss", &SAtrANFuss},
    {"AtrABFuss", &SAtrABFuss},
    {"AtrLSFuss", &SAtrLSFuss},
    {"AtrRGFuss", &SAtrRGFuss},
    {"AtrRBFuss", &SAtrRBFuss},
    {"AtrGSFuss"},
    {"AtrLL"},
    {"BstBAKopf"},
    {"BstBEKopf"},
    {"BstWEKopf"},
    {"BstSTKopf"},
    {"BstSOKopf"},
    {"BstERKopf"},
    {"BstBAFuss"},
    {"BstBEFuss"},
    {"BstWEFuss"},
    {"BstSTFuss"},
    {"BstSOFuss"},
    {"BstERFuss"},
    {"BstLL"},
    {"EBaySysData"},
    {"EBaySysDataJson"},
    {"EBayFTPPfad"},
    {"EBayFTPUrl"},
};

// ---- Presets of the installation (configuration data) ----------------------------------

struct TWebSearch {
    // Made from the first macro argument by the preprocessor, so a preset row gives it as a bare
    // word without quotes.
    const char* List;
    // Converted to ANSI by WebSearchPreset before it becomes the part left of the equals sign. An
    // equals sign inside the label would move the point at which the line is split.
    const char* Label; // UTF-8
    // Joined to the label as it stands, without conversion, so a character outside ASCII would
    // have to be in the ANSI code page already. Equals signs may occur here, since a name=value
    // line is split at the first one.
    const char* Template;
};

// The preset file holds rows of two kinds and is included twice, once per table. Here
// KX_WEB_SEARCH expands to an initialiser and KX_SAMPLE_DIGITS to nothing; the array further down
// does it the other way round. Both macros must be defined at each inclusion, or the rows of the
// other kind would remain in the array as plain source. Both are undefined afterwards so that the
// next inclusion can give them a new meaning.
const TWebSearch WebSearches[] = {
#define KX_WEB_SEARCH(List, Label, Template) {#List, Label, Template},
#define KX_SAMPLE_DIGITS(Key, Digits)
#include "datamodel/VZSetupPresets.def"
#undef KX_WEB_SEARCH
#undef KX_SAMPLE_DIGITS
};

struct TSampleDigits {
    // The SETUP key, again made from a bare macro argument. ComputedDefault compares it with the
    // key of the row, case included.
    const char* Key;
    // Kept and returned as text, so a leading zero survives.
    const char* Digits;
};

// Backs the rows marked as sample digits in SystemList, for example BLZ1 and KtoNr1, which carry
// no value themselves. Such a row without a partner here runs through ComputedDefault into its
// exception, so a new one needs an entry in the preset file as well.
const TSampleDigits SampleDigits[] = {
#define KX_WEB_SEARCH(List, Label, Template)
#define KX_SAMPLE_DIGITS(Key, Digits) {#Key, Digits},
#include "datamodel/VZSetupPresets.def"
#undef KX_WEB_SEARCH
#undef KX_SAMPLE_DIGITS
};

// The path of the accounting program: HKEY_LOCAL_MACHINE "Software\Velanti\Rolvo\4.0" value
// "Pfad", opened without being made; empty when the key or the value is missing.
std::string AccountingPath() {
    vcl::TRegistry registry;
    registry.SetRootKey(win::HKEY_LOCAL_MACHINE);
    // An empty path counts as a default and not as an error: WriteDefaults stores it under
    // PfadBuchhaltung. Once that row exists the registry is no longer asked, so a path that
    // appears there later does not reach the setting this way.
    if (!registry.OpenKeyReadOnly("Software\\Velanti\\Rolvo\\4.0"))
        return {};
    return registry.ValueExists("Pfad") ? registry.ReadString("Pfad") : std::string();
}

// Gives the text of a row that is not computed. A value in the row wins whatever the kind:
// DezStPreis carries "2" and gives 2. Without one the kind decides: AtrSkontoArtikel, an sdBool,
// gives N; LastGFix, an sdInteger, gives 0; FirmaName, an sdText, gives an empty text.
std::string DefaultText(const TSetupDefault& D) {
    // Tests the pointer and not the text: an empty literal would be returned as it is, while null
    // leaves the choice to the kind.
    if (D.Value)
        return D.Value;
    switch (D.Kind) {
    case sdBool:
        return "N";
    case sdInteger:
        return "0";
    case sdDateTime:
        // Zero is the start of the TDateTime count, 30 December 1899; BKLALetztesDatum, for one,
        // starts with it. The German settings are passed so that the text does not follow the
        // regional settings of the machine that writes the row.
        return vcl::DateTimeToStr(0, vcl::TFormatSettings::German());
    // sdText ends here, as would a kind added later without a case of its own.
    default:
        return {};
    }
}

} // namespace

// Hands out the table itself, not a copy. It is filled at program start, so the initialiser of a
// global object in another source file must not rely on it. In its texts an umlaut or sharp s
// followed by a letter from a to f is written in octal: "\374ber" ends the escape after three
// digits, whereas "\xFCber" would draw the b and the e into the number.
const std::vector<TSetupDefault>& SystemSetupDefaults() {
    return SystemList;
}

// ProductIndex chooses the pattern and ProductCode fills it in. With the code XY, index 1 gives
// XYFirstStart and FibutransferXY, index 2 gives XYFirstStart alone.
std::vector<std::string> ProductSetupKeys(uint8_t ProductIndex, const std::string& ProductCode) {
    if (ProductIndex == 1)
        return {ProductCode + "FirstStart", "Fibutransfer" + ProductCode};
    if (ProductIndex == 2)
        return {ProductCode + "FirstStart"};
    // Another index has no keys of its own. The empty list makes the loop in SetSystemDefaults
    // write nothing, so the caller needs no test.
    return {};
}

// Collects the rows of one list by scanning the whole table. They come out in the order of the
// preset file, where rows of different lists may be mixed. An unknown list name gives an empty
// result and no error; its SETUPBIN key would then get an empty text.
std::vector<std::string> WebSearchPreset(const std::string& List) {
    std::vector<std::string> lines;
    for (const TWebSearch& s : WebSearches)
        if (List == s.List)
            lines.push_back(win::Utf8ToAnsi(s.Label) + "=" + s.Template);
    return lines;
}

// Pairs each key of SystemBinList with its finished text. One source is used per row, tried in the
// order WebSearches, Resource, Text. The result is built anew at each call and belongs to the
// caller.
std::vector<std::pair<std::string, std::string>> SystemSetupBinDefaults() {
    std::vector<std::pair<std::string, std::string>> list;
    for (const TSetupBinDefault& d : SystemBinList) {
        std::string text;
        if (d.WebSearches) {
            // The list object is used for its comma text, the form that ReadStrings takes apart
            // again. Lines with blanks, commas or quotes are put in quotes: the lines a b=1 and
            // c=2 become "a b=1",c=2. Joining them with plain commas would break such a line into
            // pieces when it is read back.
            vcl::TStringList lines;
            for (const std::string& line : WebSearchPreset(d.Key))
                lines.Add(line);
            text = lines.CommaText();
        } else if (d.Resource) {
            // Loaded here and not while SystemBinList is filled, so the table itself holds nothing
            // but the pointer.
            text = vcl::LoadResString(*d.Resource);
        } else if (d.Text) {
            text = d.Text;
        }
        // Runs for a row without a source too, so that its key reaches the store with the empty
        // text it began with.
        list.emplace_back(d.Key, text);
    }
    return list;
}

// The comparison serves as an index into BoolJN, false as 0 and true as 1. The bound is exclusive:
// a width of 1024 gives entry 0, 1025 gives entry 1.
std::string ShowNBAufgabenDefault(int32_t ScreenWidth) {
    return BoolJN[ScreenWidth > 1024];
}

// One point more than the given size, but held at 10: 8 gives 9, 9 gives 10 and 10 stays 10. A
// size above 10 therefore comes out smaller than it went in, 12 as 10.
int32_t FixedEditFontSizeOf(int32_t PointSize) {
    return std::min(PointSize + 1, 10);
}

// Gives the name and the point size of the default font of a Windows release. The size has to be
// derived, because the font record is read for its height and not for points.
TSetupDialogFont SetupDialogFont(TkxWindowsVersion Version) {
    // The Windows programs sharing the rows take the point size at 96 dpi.
    const TkxFontProp font = DefaultFontOfRelease(Version);
    // Height is expected to be negative, the Windows sign for a character height, so the minus
    // makes the size positive. A height of -11 gives 11 * 72 / 96 = 8.25, rounded to 8; -13 gives
    // 9.75, rounded to 10. lround returns long, and the cast keeps the braces from refusing a
    // narrowing conversion where long is wider than 32 bits.
    return {font.Name, int32_t(std::lround(-font.Height * 72.0 / 96.0))};
}

// ---- TVZSetup -------------------------------------------------------------------------

void TVZSetup::SetDefaults() {
    // Comes first, so for a key that both would write the value of the base class stands:
    // WriteDefaults skips a key that is already there.
    TSetup::SetDefaults();
    // The comparison is exact, so SYS in capitals is the one name that leads to the system-wide
    // list. The branches are alternatives: a run for a user writes none of the rows of SystemList.
    if (User() == "SYS")
        SetSystemDefaults();
    else
        SetUserDefaults();
}

// Gives the text of a row marked as computed, whose value depends on the machine, the clock, other
// settings or the presets. The keys are tested one after another and the first match returns. A
// row newly marked as computed needs a branch here or an entry in SampleDigits. WriteDefaults asks
// only for a missing key, so a value that differs from call to call is fixed once it is stored.
std::string TVZSetup::ComputedDefault(const std::string& Key) {
    // The id is made on demand, while no row exists; later runs find the key and keep it. Filling
    // it into the table would make one at each program start, needed or not.
    if (Key == "MandantID")
        return DoublePackedGUID();
    // Derived from the key without a document suffix, so a choice stored there carries over to RG.
    // That key is not a row of SystemList; with nothing stored under it the fallback true picks
    // entry 1 of BoolJN. The sibling keys for AN, AB, LS, RB and GS take a fixed J from the table
    // instead.
    if (Key == "AtrExpBeiDruckenSendDefRG")
        return BoolJN[ReadBoolDef("AtrExpBeiDruckenSendDef", true)];
    // The same scheme for a number: 3 stored under AtrExpBeiDruckenNoMailDef becomes 3 here.
    // Nothing stored becomes 0, which is also what the sibling rows get from DefaultText.
    if (Key == "AtrExpBeiDruckenNoMailDefRG")
        return vcl::IntToStr(ReadIntegerDef("AtrExpBeiDruckenNoMailDef", 0));
    if (Key == "AtrExpBeiDruckenDefRG")
        return vcl::IntToStr(ReadIntegerDef("AtrExpBeiDruckenDef", 0));
    // The German settings give 1,95583 with a comma on every machine, the same notation as the
    // 0,01 of FibuGueltigkeitspruefungToleranz.
    if (Key == "Eurokurs")
        return vcl::FloatToStr(1.95583, vcl::TFormatSettings::German());
    if (Key == "PfadBuchhaltung")
        return AccountingPath();
    // The moment at which the row is first written, not that of a later start. The text has the
    // day first, so whoever parses it has to use the German settings too.
    if (Key == "WebUpdAboStart")
        return vcl::DateTimeToStr(vcl::Now(), vcl::TFormatSettings::German());
    // Taken from the clock when the row is first written: a database set up in 2026 gets 2026.
    // WriteDefaults does not move it on in the following year, because the key is then present.
    if (Key == "FibuBuchungsJahr") {
        uint16_t year = 0, month = 0, day = 0;
        vcl::DecodeDate(vcl::Now(), year, month, day);
        return vcl::IntToStr(year);
    }
    // Serves the bank rows BLZ1 to BLZ3 and KtoNr1 to KtoNr3. Finding nothing is not yet an error
    // here, since the keys below are still to be tested.
    for (const TSampleDigits& s : SampleDigits)
        if (Key == s.Key)
            return s.Digits;
    // There may be no screen object, so it is tested before its monitor is asked. The width then
    // counts as 0, which is below the bound and gives entry 0 of BoolJN. Neither this key nor the
    // font keys after it are rows of SystemList.
    if (Key == "ShowNBAufgabenVZ9")
        return ShowNBAufgabenDefault(vcl::Screen ? vcl::Screen->PrimaryMonitor()->Width() : 0);
    // Worked out once for the five font keys below, after the other keys have returned. Labels and
    // edit fields share one name and one size; FixedEditFontSize alone goes on through
    // FixedEditFontSizeOf. A dialog font of 8 points thus gives 8, 8 and 9.
    const TSetupDialogFont font = SetupDialogFont(GetWindowsVersion());
    if (Key == "LabelFontName" || Key == "EditFontName")
        return font.Name;
    if (Key == "LabelFontSize" || Key == "EditFontSize")
        return vcl::IntToStr(font.Size);
    if (Key == "FixedEditFontSize")
        return vcl::IntToStr(FixedEditFontSizeOf(font.Size));
    // A computed key that has no branch is a mistake in a table, so it is raised and not stored as
    // an empty text. The exception leaves WriteDefaults in the middle: the rows before this key
    // have been handled, those after it have not.
    throw vcl::EArgumentException("Setup: kein Vorgabewert f\xFCr " + Key);
}

// Handles the rows one at a time in list order. A run over a store that already holds the keys
// writes nothing, so it can be repeated at will.
void TVZSetup::WriteDefaults(const std::vector<TSetupDefault>& List) {
    // Presence is tested before the text is made. ComputedDefault may read the registry, make an
    // id or look up other settings, and none of that should happen for a key that has its value.
    for (const TSetupDefault& d : List)
        if (IndexOfKey(d.Key, false) < 0)
            WriteStringDefault(d.Key, d.Computed ? ComputedDefault(d.Key) : DefaultText(d));
}

// Writes the rows in three steps because the product's keys are not part of the table and have to
// go in between two of its rows.
void TVZSetup::SetSystemDefaults() {
    const std::vector<TSetupDefault>& list = SystemSetupDefaults();
    // The product's keys follow FirstStart, the list's first key but one.
    auto firstStart = std::find_if(list.begin(), list.end(),
                                   [](const TSetupDefault& d) { return std::string(d.Key) == "FirstStart"; });
    // The braces copy a range of rows into a temporary vector, here the rows up to and including
    // FirstStart; while that row heads the list, this is a single one. The list must contain
    // FirstStart: without it find_if returns the end, and adding 1 would step outside the vector.
    WriteDefaults({list.begin(), firstStart + 1});
    // These names depend on the running product, so they cannot be rows of a constant table. They
    // start as true, whereas an sdBool row without a value starts as N.
    for (const std::string& key : ProductSetupKeys(PrgData()->ProductIndex, PrgData()->ProductCode))
        WriteBoolDefault(key, true);
    // Begins exactly where the first range ended, so no row is left out or handled twice. With
    // FirstStart at index 0 the ranges are row 0 and the rows from 1 on.
    WriteDefaults({firstStart + 1, list.end()});
}

// ---- TVZSetupBin ----------------------------------------------------------------------

void TVZSetupBin::SetDefaults() {
    TSetupBin::SetDefaults();
    // FindKey writes the defaults when a key that must exist is missing, and tells the user if it
    // is missing even then. A SETUPBIN key read in that way therefore needs a row among the
    // defaults of the user it is read for.
    if (User() == "SYS")
        SetSystemDefaults();
    else
        SetUserDefaults();
}

// Offers each row of SystemBinList to the store in list order. Unlike WriteDefaults it makes no
// presence test of its own, because WriteStringDefault leaves a stored value alone. The texts are
// built before the first write, web searches and resources included, even when a single key is
// missing.
void TVZSetupBin::SetSystemDefaults() {
    for (const auto& [key, text] : SystemSetupBinDefaults())
        WriteStringDefault(key, text);
}
