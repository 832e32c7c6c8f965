/*
 * Holds the designed database schema as constant lists in memory and copies it into a meta
 * connection. The column list is expanded by macros into tables whose entries also carry the
 * addresses of the probe variables; keys, indices and triggers sit in lists of their own and are
 * tied to a table by nothing but its name. LoadSuiteCatalogue walks the tables and gathers the
 * matching rows of those lists for each, reading designed values and not the probe variables. Each
 * list is built on its first use and stays constant afterwards, so pointers into it remain valid
 * while the program runs.
 */
#include "datamodel/vzcatalog.h"

#include "database/DVMetaData.h"
#include "datamodel/vzbaseobj.h"

#include <memory>

namespace {

// The list is order-dependent: a table line opens a new entry at the end of t, and the column
// lines after it go into t.back(). A column line before the first table line would call back() on
// an empty vector, which is undefined.
std::vector<TCatalogTable> MakeCatalogTables() {
    std::vector<TCatalogTable> t;
// Stores the address of the table's probe variable, not its value, so a later change of the
// variable shows through the catalogue without a rebuild.
#define KX_TABLE(T) t.push_back({#T, &T##_Exists, {}});
// Helper for the three text macros below. The column name becomes a string and is also pasted into
// the variable names: T = A and F = B give "B", &A_B_Exists, &A_B_Size and &A_B_UTF8. A text
// column therefore needs all three variables declared, or the expansion does not compile.
#define KX_TEXT(T, F, Type, Size, Initial, Flags)                                                                      \
    t.back().Fields.push_back(                                                                                         \
        {#F, Type, Size, Initial, Flags, false, &T##_##F##_Exists, &T##_##F##_Size, &T##_##F##_UTF8, nullptr});
// Size is passed twice because the size variable starts at the designed length here; only
// KX_ACCOUNT lets the two differ.
#define KX_VARCHAR(T, F, Size, Flags) KX_TEXT(T, F, dvftVarchar, Size, Size, Flags)
#define KX_CHAR(T, F, Size, Flags) KX_TEXT(T, F, dvftChar, Size, Size, Flags)
// Designed length and start value are separate. LoadSuiteCatalogue hands Size to the meta table,
// so Initial has no influence on the column it declares there.
#define KX_ACCOUNT(T, F, Size, Initial, Flags) KX_TEXT(T, F, dvftVarchar, Size, Initial, Flags)
// A memo has no length, hence 0 and 0 and a null SizeVariable, but it still has a UTF8 variable.
#define KX_MEMO(T, F, Flags)                                                                                           \
    t.back().Fields.push_back({#F, dvftMemo, 0, 0, Flags, false, &T##_##F##_Exists, nullptr, &T##_##F##_UTF8, nullptr});
// For columns that are neither text nor memo: both SizeVariable and UTF8 are null, so code that
// walks the fields must test these pointers before it reads through them.
#define KX_COLUMN(T, F, Type, Flags)                                                                                   \
    t.back().Fields.push_back({#F, Type, 0, 0, Flags, false, &T##_##F##_Exists, nullptr, nullptr, nullptr});
// A removed column stays in the list with type dvftNone and Deleted set, and even its Exists
// pointer is null. Code that walks the fields has to check Deleted or the pointer first.
#define KX_DELETED(T, F)                                                                                               \
    t.back().Fields.push_back({#F, dvftNone, 0, 0, 0, true, nullptr, nullptr, nullptr, nullptr});
// Changes the column added last, so the label line must directly follow the line of its own
// column; anywhere else it would label a different one.
#define KX_LABEL(T, F) t.back().Fields.back().DisplayLabel = &T##_##F##_DisplayLabel;
#include "datamodel/vzcatalog.def"
#undef KX_TEXT
    return t;
}

} // namespace

// Linear search, case-sensitive. The result points into Fields, so it holds only as long as that
// vector is neither changed nor destroyed.
const TCatalogColumn* TCatalogTable::FindField(const std::string& Name) const {
    for (const TCatalogColumn& c : Fields)
        if (Name == c.Field)
            return &c;
    return nullptr;
}

// A function-local static: built once on the first call, with the language guarding against two
// threads building it together. Callers get a reference to the one list, not a copy.
const std::vector<TCatalogTable>& CatalogTables() {
    static const std::vector<TCatalogTable> tables = MakeCatalogTables();
    return tables;
}

const TCatalogTable* FindCatalogTable(const std::string& Name) {
    for (const TCatalogTable& t : CatalogTables())
        if (Name == t.TableName)
            return &t;
    return nullptr;
}

// Rows of one table keep their order in its Keys, with the primary key first. The rule columns are
// on delete, then on update: deleting an ADRESSEN row also deletes its ANSPRECH rows, whereas
// KONTAKTE rows stay and get a null ADRESSENLFDNR. Primary and unique keys have an empty Desttable
// and rrNone twice. A table name that matches no catalogue table raises no error; its row is
// simply never picked up.
const std::vector<TCatalogKey>& CatalogKeys() {
    static const std::vector<TCatalogKey> keys = {
    {"ARTIKEL", "ARTIKEL_PK", ktPrimaryKey, "LFDNR", "", rrNone, rrNone},
    {"OFFPOS", "OFFPOS_PK", ktPrimaryKey, "LFDNR", "", rrNone, rrNone},
    {"FIBU", "FIBU_PK", ktPrimaryKey, "LFDNR", "", rrNone, rrNone},
    {"FIBUARCHIV", "FIBUARCHIV_PK", ktPrimaryKey, "LFDNR", "", rrNone, rrNone},
    {"AUFTRAG", "AUFTRAG_PK", ktPrimaryKey, "LFDNR", "", rrNone, rrNone},
    {"ADRESSEN", "ADRESSEN_PK", ktPrimaryKey, "LFDNR", "", rrNone, rrNone},
    {"ADRESSEN", "ADRESSEN_UK", ktUnique, "NR,ART", "", rrNone, rrNone},
    {"ADRESSEN", "ADRESSEN_LFDNRZWEITADRESSE_FK", ktForeignKey, "LFDNRZWEITADRESSE", "ADRESSEN", rrSetNull, rrNone},
    {"ADRESSEN", "ADRESSEN_VERTRETERLFDNR_FK", ktForeignKey, "VERTRETERLFDNR", "ADRESSEN", rrSetNull, rrNone},
    {"ADRESSEN", "ADRESSEN_PRIVATFUER_FK", ktForeignKey, "PRIVATFUER", "BENUTZER", rrSetNull, rrCascade},
    {"ADRESSEN", "ADRESSEN_PRIVATBENUTZERGR_FK", ktForeignKey, "PRIVATBENUTZERGRUPPELFDNR", "BENUTZERGRUPPEN", rrSetNull, rrCascade},
    {"ANSPRECH", "ANSPRECH_PK", ktPrimaryKey, "LFDNR", "", rrNone, rrNone},
    {"ANSPRECH", "ANSPRECH_ADRESSENLFDNR_FK", ktForeignKey, "ADRESSENLFDNR", "ADRESSEN", rrCascade, rrCascade},
    {"KONTAKTE", "KONTAKTE_PK", ktPrimaryKey, "LFDNR", "", rrNone, rrNone},
    {"KONTAKTE", "KONTAKTE_ADRESSENLFDNR_FK", ktForeignKey, "ADRESSENLFDNR", "ADRESSEN", rrSetNull, rrCascade},
    {"KONTAKTE", "KONTAKTE_AUFTRAGLFDNR_FK", ktForeignKey, "AUFTRAGLFDNR", "AUFTRAG", rrSetNull, rrCascade},
    {"GRUPPEN", "GRUPPEN_PK", ktPrimaryKey, "LFDNR", "", rrNone, rrNone},
    {"GRUPPEN", "GRUPPEN_VATERLFDNR_FK", ktForeignKey, "VATERLFDNR", "GRUPPEN", rrSetNull, rrCascade},
    {"LAENDER", "LAENDER_PK", ktPrimaryKey, "LFDNR", "", rrNone, rrNone},
    {"LAENDER", "LAENDER_UK", ktUnique, "LANDESKUERZEL", "", rrNone, rrNone},
    {"BRANREDE", "BRANREDE_PK", ktPrimaryKey, "LFDNR", "", rrNone, rrNone},
    {"BRANREDE", "BRANREDE_ANREDE_UK", ktUnique, "ANREDE", "", rrNone, rrNone},
    {"BENUTZER", "BENUTZER_PK", ktPrimaryKey, "LFDNR", "", rrNone, rrNone},
    {"BENUTZER", "BENUTZER_UK", ktUnique, "KUERZEL", "", rrNone, rrNone},
    {"BENUTZER", "BENUTZER_MALFDNR_FK", ktForeignKey, "MITARBEITERLFDNR", "ADRESSEN", rrSetNull, rrCascade},
    {"GRZUORD", "GRZUORD_PK", ktPrimaryKey, "LFDNR", "", rrNone, rrNone},
    {"GRZUORD", "GRZUORD_UK", ktUnique, "KUNDENLFDNR,GRUPPELFDNR", "", rrNone, rrNone},
    {"GRZUORD", "GRZUORD_KUNDENLFDNR_FK", ktForeignKey, "KUNDENLFDNR", "ADRESSEN", rrCascade, rrCascade},
    {"GRZUORD", "GRZUORD_GRUPPELFDNR_FK", ktForeignKey, "GRUPPELFDNR", "GRUPPEN", rrCascade, rrCascade},
    {"KLWPROTOKOLL", "KLWPROTOKOLL_PK", ktPrimaryKey, "LFDNR", "", rrNone, rrNone},
    {"KLWPROTOKOLL", "KLWPROTOKOLL_ADRESSENLFDNR_FK", ktForeignKey, "ADRESSENLFDNR", "ADRESSEN", rrSetNull, rrCascade},
    {"KLWPROTOKOLL", "KLWPROTOKOLL_ANSPRECHLFDNR_FK", ktForeignKey, "ANSPRECHLFDNR", "ANSPRECH", rrSetNull, rrCascade},
    {"KLWPROTOKOLL", "KLWPROTOKOLL_BENUTZERLFDNR_FK", ktForeignKey, "BENUTZERLFDNR", "BENUTZER", rrSetNull, rrCascade},
    {"ADRESSENEMAILADR", "ADRESSENEMAILADR_PK", ktPrimaryKey, "LFDNR", "", rrNone, rrNone},
    {"ADRESSENEMAILADR", "ADRESSENEMAILADR_UK", ktUnique, "ADRESSENLFDNR,EMAIL", "", rrNone, rrNone},
    {"ADRESSENEMAILADR", "ADRESSENEMAILADR_ADRLFDNR_FK", ktForeignKey, "ADRESSENLFDNR", "ADRESSEN", rrCascade, rrCascade},
    {"ADRESSENBENUTZERZUORD", "ADRESSENBENUTZERZUORD_PK", ktPrimaryKey, "LFDNR", "", rrNone, rrNone},
    {"ADRESSENBENUTZERZUORD", "ADRESSENBENUTZERZUORD_UK", ktUnique, "ADRESSENLFDNR,BENUTZERLFDNR", "", rrNone, rrNone},
    {"ADRESSENBENUTZERZUORD", "ADRESSENBENUTZERZUORD_ALFDNR_FK", ktForeignKey, "ADRESSENLFDNR", "ADRESSEN", rrCascade, rrCascade},
    {"ADRESSENBENUTZERZUORD", "ADRESSENBENUTZERZUORD_BLFDNR_FK", ktForeignKey, "BENUTZERLFDNR", "BENUTZER", rrCascade, rrCascade},
    {"BENUTZERGRUPPEN", "BENUTZERGRUPPEN_PK", ktPrimaryKey, "LFDNR", "", rrNone, rrNone},
    {"BENUTZERGRUPPEN", "BENUTZERGRUPPEN_UK", ktUnique, "NAME", "", rrNone, rrNone},
    {"BENUTZERGRUPPENZUORD", "BENUTZERGRUPPENZUORD_PK", ktPrimaryKey, "LFDNR", "", rrNone, rrNone},
    {"BENUTZERGRUPPENZUORD", "BENUTZERGRUPPENZUORD_UK", ktUnique, "BENUTZERLFDNR,BENUTZERGRUPPENLFDNR", "", rrNone, rrNone},
    {"BENUTZERGRUPPENZUORD", "BENUTZERGRUPPENZUORD_BLFDNR_FK", ktForeignKey, "BENUTZERLFDNR", "BENUTZER", rrCascade, rrCascade},
    {"BENUTZERGRUPPENZUORD", "BENUTZERGRUPPENZUORD_BGLFDNR_FK", ktForeignKey, "BENUTZERGRUPPENLFDNR", "BENUTZERGRUPPEN", rrCascade, rrCascade},
    {"MARK", "MARK_PK", ktPrimaryKey, "LFDNR", "", rrNone, rrNone},
    {"MARK", "MARK_OFFPOSLFDNR_FK", ktForeignKey, "MOFFPOSLFDNR", "OFFPOS", rrCascade, rrCascade},
    {"MARK", "MARK_ADRESSENLFDNR_FK", ktForeignKey, "MADRESSENLFDNR", "ADRESSEN", rrCascade, rrCascade},
    {"MARK", "MARK_ARTIKELLFDNR_FK", ktForeignKey, "MARTIKELLFDNR", "ARTIKEL", rrCascade, rrCascade},
    {"MARK", "MARK_ATRBSTLFDNR_FK", ktForeignKey, "MATRBSTLFDNR", "AUFTRAG", rrCascade, rrCascade},
    {"MARK", "MARK_FIBULFDNR_FK", ktForeignKey, "MFIBULFDNR", "FIBU", rrCascade, rrCascade},
    {"MARK", "MARK_FIBUARCHIVELFDNR_FK", ktForeignKey, "MFIBUARCHIVLFDNR", "FIBUARCHIV", rrCascade, rrCascade},
    {"MARK", "MARK_KONTAKTELFDNR_FK", ktForeignKey, "MKONTAKTELFDNR", "KONTAKTE", rrCascade, rrCascade},
    {"MARK", "MARK_ANSPRECHLFDNR_FK", ktForeignKey, "MANSPRECHLFDNR", "ANSPRECH", rrCascade, rrCascade},
    {"MARK", "MARK_GRUPPENEXCLLFDNR_FK", ktForeignKey, "MGRUPPENEXCLLFDNR", "GRUPPEN", rrCascade, rrCascade},
    {"SETUP", "SETUP_PK", ktPrimaryKey, "LFDNR", "", rrNone, rrNone},
    {"SETUP", "SETUP_UK", ktUnique, "BENUTZERKUERZEL,SCHLUESSEL", "", rrNone, rrNone},
    {"SETUPBIN", "SETUPBIN_PK", ktPrimaryKey, "LFDNR", "", rrNone, rrNone},
    {"SETUPBIN", "SETUPBIN_UK", ktUnique, "BENUTZERKUERZEL,SCHLUESSEL", "", rrNone, rrNone},
    {"TERMINE", "TERMINE_PK", ktPrimaryKey, "LFDNR", "", rrNone, rrNone},
    {"TERMINE", "TERMINE_VATERLFDNR_FK", ktForeignKey, "VATERLFDNR", "TERMINE", rrCascade, rrCascade},
    {"TERMINE", "TERMINE_BENUTZER_FK", ktForeignKey, "BENUTZERLFDNR", "BENUTZER", rrSetNull, rrCascade},
    {"TERMINE", "TERMINE_FUERBENUTZER_FK", ktForeignKey, "FUERBENUTZERLFDNR", "BENUTZER", rrSetNull, rrCascade},
    };
    return keys;
}

// Field is the bare column; the UPPER and collation wrapping comes from IndexExpression. That is
// why ADRESSEN can list NR three times: plain, upper-cased, and upper-cased with the collation,
// which give three different expressions.
const std::vector<TCatalogIndex>& CatalogIndices() {
    static const std::vector<TCatalogIndex> indices = {
    {"ADRESSEN", "NR_IDX", "NR", false, false, false},
    {"ADRESSEN", "NAME_IDX", "NAME", true, false, false},
    {"ADRESSEN", "NAME2_IDX", "NAME2", true, false, false},
    {"ADRESSEN", "SUCHBEGRIFF_IDX", "SUCHBEGRIFF", true, false, false},
    {"ADRESSEN", "ADRESSEN_BLZ_IDX", "BLZ", false, false, false},
    {"ADRESSEN", "ADRESSEN_BANKKTONR_IDX", "BANKKTONR", false, false, false},
    {"ADRESSEN", "ADRESSEN_KONTOINHABER_IDX", "KONTOINHABER", false, false, false},
    {"ADRESSEN", "ADRESSEN_VORLAGEAM_DIDX", "VORLAGEAM", false, false, true},
    {"ADRESSEN", "ADRESSEN_NRKTO_IDX", "NRKTO", false, false, false},
    {"ADRESSEN", "ADRESSEN_EMAIL_IDX", "EMAIL", false, false, false},
    {"ADRESSEN", "ADRESSEN_ART_IDX", "ART", false, false, false},
    {"ADRESSEN", "ADRESSEN_UNR_IDX", "NR", true, false, false},
    {"ADRESSEN", "ADRESSEN_UCNR_IDX", "NR", true, true, false},
    {"ANSPRECH", "ANSPRECH_VORLAGEAM_DIDX", "VORLAGEAM", false, false, true},
    {"ANSPRECH", "ANSPRECH_EMAIL_IDX", "EMAIL", false, false, false},
    {"KONTAKTE", "KONTAKTE_VORLAGEAM_DIDX", "VORLAGEAM", false, false, true},
    {"BENUTZER", "BENUTZER_KUERZEL_IDX", "KUERZEL", false, false, false},
    {"ADRESSENEMAILADR", "ADREMAILADR_EMAIL_IDX", "EMAIL", false, false, false},
    };
    return indices;
}

// Each of the three tables has a pair, one for insert and one for update, so that both ways of
// writing a row are covered. A row holds the name and the firing time, not the trigger's body.
const std::vector<TCatalogTrigger>& CatalogTriggers() {
    static const std::vector<TCatalogTrigger> triggers = {
    {"ADRESSEN", "TRG_BI0_ADRESSEN", ttBeforeInsert},
    {"ADRESSEN", "TRG_BU0_ADRESSEN", ttBeforeUpdate},
    {"ANSPRECH", "TRG_BI0_ANSPRECH", ttBeforeInsert},
    {"ANSPRECH", "TRG_BU0_ANSPRECH", ttBeforeUpdate},
    {"ADRESSENEMAILADR", "TRG_BI0_ADRESSENEMAILADR", ttBeforeInsert},
    {"ADRESSENEMAILADR", "TRG_BU0_ADRESSENEMAILADR", ttBeforeUpdate},
    };
    return triggers;
}

// With a step of 1, GEN_ATRANNR at 1000 gives 1001 first, and a generator at 0 gives 1. Equal
// starts, such as GEN_ATRANNR and GEN_BSTBANR, do not affect each other, as each generator counts
// for itself.
const std::vector<TCatalogGenerator>& CatalogGenerators() {
    static const std::vector<TCatalogGenerator> generators = {
        {"GEN_LFDNR", 0},      {"GEN_KUNNR", 0},      {"GEN_LFRNR", 0},      {"GEN_MABNR", 0},
        {"GEN_ARTNR", 0},      {"GEN_ATRANNR", 1000}, {"GEN_ATRABNR", 2000}, {"GEN_ATRLSNR", 3000},
        {"GEN_ATRRGNR", 4000}, {"GEN_ATRRBNR", 8000}, {"GEN_ATRGSNR", 9000}, {"GEN_BSTBANR", 1000},
        {"GEN_BSTBENR", 2000}, {"GEN_BSTWENR", 4000}, {"GEN_BSTSTNR", 3000}, {"GEN_BSTSONR", 5000},
        {"GEN_BSTERNR", 6000},
    };
    return generators;
}

// The repeated name is kept on purpose of the count: the loader makes one meta procedure for each
// entry, so a name alone does not identify a single one.
const std::vector<const char*>& CatalogProcedures() {
    static const std::vector<const char*> procedures = {
        "PRC_ADRESSGRUPPEN",      "PRC_MAILBAUMREKURSION",    "PRC_MAILBAUMROOT",
        "PRC_MAILBAUMROOT",       "PRC_MAILBAUMMOVETOTRASH",  "PRC_MAILBAUM_STAMM",
        "PRC_BGTEXTBAUS_LFDNRS",  "PRC_FILLAPPPRNTEMP",       "PRC_EMAILEXIST",
        "PRC_EMAILEXIST_ALL",     "PRC_SETUPWRITEVALUE",      "PRC_MAILBAUMSETPRIVATEPUBLIC",
        "PRC_NEW_ADDRESSGROUPLINK", "PRC_NEW_ADDRESSGROUPLINK2", "PRC_NEW_KEYWORD",
        "PRC_NEW_KEYWORD2",       "PRC_SETLAGERBESTAND",      "PRC_RESETLAGERBESTAND",
        "PRC_ADRESSBENUTZERZUORD", "PRC_TERMINKATEGORIEN",    "PRC_ADRESSENEMAILADR",
        "PRC_ARTIKELGRUPPEN",     "PRC_IMAPBAUM_STAMM",
    };
    return procedures;
}

// Collated counts only together with Upper. NR_IDX gives "NR", NAME_IDX gives "UPPER(NAME)" and
// ADRESSEN_UCNR_IDX gives "UPPER(NR COLLATE ISO8859_1)".
std::string IndexExpression(const TCatalogIndex& Index) {
    if (!Index.Upper)
        return Index.Field;
    return std::string("UPPER(") + Index.Field + (Index.Collated ? " COLLATE ISO8859_1" : "") + ")";
}

// Connection must not be null. Meant for one call per connection: the external functions are
// appended without a look at what is already there.
void LoadSuiteCatalogue(TDVMetaConnection* Connection) {
    // Must come first, because the tables and procedures below copy their version from it.
    Connection->DefaultVer = "VZ11";
    for (const TCatalogGenerator& g : CatalogGenerators())
        Connection->Generators.Add(std::string(g.Name) + "=" + std::to_string(g.Start));
    // FREE_IT makes the server release the string the function allocated; STRLEN returns an
    // integer by value and so goes without. The three string functions are declared for at most 80
    // characters, STRLEN for 32767.
    static const char* const udfs[][2] = {
        {"LTRIM", "DECLARE EXTERNAL FUNCTION LTRIM CSTRING(80) RETURNS CSTRING(80) FREE_IT "
                  "ENTRY_POINT 'IB_UDF_ltrim' MODULE_NAME 'ib_udf'"},
        {"RTRIM", "DECLARE EXTERNAL FUNCTION RTRIM CSTRING(80) RETURNS CSTRING(80) FREE_IT "
                  "ENTRY_POINT 'IB_UDF_rtrim' MODULE_NAME 'ib_udf'"},
        {"STRLEN", "DECLARE EXTERNAL FUNCTION STRLEN CSTRING(32767) RETURNS INTEGER BY VALUE "
                   "ENTRY_POINT 'IB_UDF_strlen' MODULE_NAME 'ib_udf'"},
        {"SUBSTR", "DECLARE EXTERNAL FUNCTION SUBSTR CSTRING(80), SMALLINT, SMALLINT RETURNS CSTRING(80) FREE_IT "
                   "ENTRY_POINT 'IB_UDF_substr' MODULE_NAME 'ib_udf'"},
    };
    for (const auto& udf : udfs) {
        auto item = std::make_unique<TDVMTUDF>();
        item->UDFName = udf[0];
        item->Sourcecode = udf[1];
        Connection->UDFs.push_back(std::move(item));
    }
    for (const TCatalogTable& t : CatalogTables()) {
        // Made without an owner component; passing the connection is what ties the table to it, so
        // nothing is deleted here.
        auto* table = new TDVMetaTable(nullptr, Connection);
        table->TableName = t.TableName;
        table->DefaultVer = Connection->DefaultVer;
        for (const TCatalogColumn& c : t.Fields) {
            TDVMTField* f = table->Fields.Add(c.Field, c.Fieldtype, c.Size);
            // The flags are bits and can be combined: a value of 3 sets isNotNull and autonull and
            // leaves isBoolean false.
            f->isNotNull = (c.Flags & cfNotNull) != 0;
            f->autonull = (c.Flags & cfAutonull) != 0;
            f->isBoolean = (c.Flags & cfBoolean) != 0;
            f->Deleted = c.Deleted;
        }
        // The std::string makes this a comparison of text; two const char pointers would be
        // compared by address.
        for (const TCatalogKey& k : CatalogKeys())
            if (t.TableName == std::string(k.Table)) {
                auto key = std::make_unique<TDVMTKey>();
                key->Keyname = k.Keyname;
                key->KeyType = k.KeyType;
                key->Fields = k.Fields;
                // The target is stored as a name, so it need not be loaded yet. No table order
                // could ensure that anyway: ADRESSEN refers to BENUTZER and BENUTZER to ADRESSEN.
                key->Desttable = k.Desttable;
                // Works because every table named as a target has LFDNR as its primary key in the
                // list. A foreign key to another column would need a new field in TCatalogKey.
                key->Destfields = k.KeyType == ktForeignKey ? "LFDNR" : "";
                key->OnDelete = k.OnDelete;
                key->OnUpdate = k.OnUpdate;
                table->Keys.push_back(std::move(key));
            }
        for (const TCatalogIndex& i : CatalogIndices())
            if (t.TableName == std::string(i.Table)) {
                auto index = std::make_unique<TDVMTIndex>();
                index->Indexname = i.Indexname;
                // For an upper-cased index this is an expression, not a column name; ComputedBy
                // tells the two apart and must be set along with it.
                index->Fields = IndexExpression(i);
                index->ComputedBy = i.Upper;
                index->Descending = i.Descending;
                table->Indices.push_back(std::move(index));
            }
        for (const TCatalogTrigger& tr : CatalogTriggers())
            if (t.TableName == std::string(tr.Table)) {
                auto trigger = std::make_unique<TDVMTTrigger>();
                trigger->Triggername = tr.Triggername;
                // The meta trigger takes a set of types; the catalogue supplies exactly one.
                trigger->TriggerTypes = TDVTriggerTypes{tr.TriggerType};
                table->Triggers.push_back(std::move(trigger));
            }
    }
    for (const char* name : CatalogProcedures()) {
        auto* procedure = new TDVMetaProcedure(nullptr, Connection);
        procedure->Procedurename = name;
        procedure->DefaultVer = Connection->DefaultVer;
    }
}
