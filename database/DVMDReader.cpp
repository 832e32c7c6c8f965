/*
 * Reads the live schema from the system catalogues with one reader class for each kind of
 * database, chosen by GetDVMDReader. A reader's ReadMetaData first clears and fills the tables
 * with their columns; indices, keys and triggers then look up their table by name and skip rows
 * whose table is not there, so this order must stay. The readers send their queries through
 * ReadRows, which runs a callback for the current row, and the callback takes its values with Text
 * and Int. Since the one FQuery serves all of this, a callback must not start another ReadRows.
 */
#include "database/DVMDReader.h"

#include "Runtime/kxStr.h"
#include "database/diagnosysobj.h"
#include "platform/db/Driver.h"
#include "platform/vcl/DB.h"

// The query is made once without SQL; ReadRows gives it a new text for each read.
TDVMDBaseReader::TDVMDBaseReader(TDVDBProvider* Provider)
    : FProvider(Provider), FQuery(Provider->CreateQuery("", false)) {}

// Row gets no argument: it reads the current record through Text, Int and IsNull, which look at
// the same FQuery. An empty result calls Row not at all.
void TDVMDBaseReader::ReadRows(const std::string& SQL, const std::function<void()>& Row) {
    FQuery->SetSQL(SQL);
    vcl::TDataSet* data = FQuery->DataSet;
    try {
        FQuery->Open();
        for (; !data->Eof(); data->Next())
            Row();
    } catch (...) {
        // The data set is closed before the error goes on, because the Firebird reader may catch
        // it and use the same query again for a second try.
        data->Close();
        throw;
    }
    data->Close();
}

// A missing column gives the same empty text as a null. The reads without sources rely on this:
// their row code still asks for the column that was cut from the SQL. Trimming takes off the
// blanks with which Firebird pads its catalogue names, so that names compare equal.
std::string TDVMDBaseReader::Text(const std::string& Column) const {
    const vcl::TField* field = FQuery->DataSet->FindField(Column);
    return field && !field->IsNull() ? Trim(field->AsString()) : std::string();
}

// Unlike Text, this needs the column to be in the result, as FieldByName raises an error
// otherwise. Null counts as 0, so a null RDB$NULL_FLAG means nullable and a null
// RDB$TRIGGER_INACTIVE means active.
int32_t TDVMDBaseReader::Int(const std::string& Column) const {
    const vcl::TField* field = FQuery->DataSet->FieldByName(Column);
    return field->IsNull() ? 0 : field->AsInteger();
}

// Tells a null from a real 0 or empty text, which Int and Text give back alike.
bool TDVMDBaseReader::IsNull(const std::string& Column) const {
    return FQuery->DataSet->FieldByName(Column)->IsNull();
}

// Upper case on this side matches the upper() around the catalogue column in the queries, so the
// case of the configured database name does not matter.
std::string TDVMDBaseReader::QuotedDatabase() const {
    // The sessions run with standard strings: doubled quotes are the whole escaping.
    return QuotedStr(UpperCase(FProvider->GetDatabase()));
}

std::string TDVMDBaseReader::CleanSource(const std::string& Text) {
    // One pass: blanks are held back until it is clear whether a line break follows.
    std::string out;
    out.reserve(Text.size());
    size_t blanks = 0;
    for (char c : Text) {
        if (c == ' ') {
            ++blanks;
            continue;
        }
        // Blanks before a line break are dropped, others are written out: "a  \r\n  b" becomes
        // "a\r\n  b". Only the space counts as a blank; a tab is an ordinary character and also
        // keeps the blanks before it.
        if (c != '\r' && c != '\n')
            out.append(blanks, ' ');
        blanks = 0;
        out += c;
    }
    // Blanks at the very end have no line break after them and are kept.
    out.append(blanks, ' ');
    return out;
}

// Maps the codes of RDB$FIELD_TYPE by storage type alone. Codes 7, 8 and 16 may also hold NUMERIC
// or DECIMAL, and 261 may be a text blob; ReadFields corrects these by sub type afterwards. An
// unlisted code gives dvftNone.
TDVFieldTypes TDVMDBaseReader::FieldTypeOf(int32_t TypeCode) {
    switch (TypeCode) {
    case 7:
        return dvftSmallint;
    case 8:
        return dvftInteger;
    case 10:
        return dvftFloat;
    case 12:
        return dvftDate;
    case 13:
        return dvftTime;
    case 14:
        return dvftChar;
    case 16:
        return dvftBigInt;
    case 27:
        return dvftDouble;
    case 35:
        return dvftTimestamp;
    case 37:
        return dvftVarchar;
    case 261:
        return dvftBlob;
    default:
        return dvftNone;
    }
}

// The comparison is exact apart from outer blanks. Any other rule, such as RESTRICT or NO ACTION,
// and an empty text give rrNone.
TDVReferenceRules TDVMDBaseReader::ReferenceRuleOf(const std::string& Text) {
    std::string rule = Trim(Text);
    if (rule == "CASCADE")
        return rrCascade;
    if (rule == "SET NULL")
        return rrSetNull;
    if (rule == "SET DEFAULT")
        return rrSetDefault;
    return rrNone;
}

// Firebird packs the phase and up to three actions into one number. After adding 1, the lowest bit
// is the phase (0 before, 1 after), and three pairs of bits above it hold an action each: 1
// insert, 2 update, 3 delete, 0 unused. Type 1 gives 2: before insert. Type 17 gives 18, binary
// 10010: phase 0, first pair 1, second pair 2, so before insert or update.
TDVTriggerTypes TDVMDBaseReader::TriggerTypesOf(int32_t TriggerType) {
    static const TDVTriggerType before[] = {ttNone, ttBeforeInsert, ttBeforeUpdate, ttBeforeDelete};
    static const TDVTriggerType after[] = {ttNone, ttAfterInsert, ttAfterUpdate, ttAfterDelete};
    const int32_t t = TriggerType + 1;
    const TDVTriggerType* phase = (t & 1) ? after : before;
    TDVTriggerTypes types;
    // The shifts 1, 3 and 5 reach the three pairs; the value of a pair is the index into the
    // phase's array.
    for (int shift = 1; shift <= 5; shift += 2) {
        int action = (t >> shift) & 3;
        if (action != 0)
            types.Include(phase[action]);
    }
    return types;
}

// ---------------------------------------------------------------------------------------
// Firebird / InterBase

namespace {

// Sorted by relation, as ReadFields begins a new table whenever the name changes. The outer joins
// keep columns without character set or collation, such as numbers. A collation id is unique only
// within its character set, so that join compares both ids.
constexpr const char* FbFieldsSQL =
    "select RDB$RELATION_FIELDS.RDB$FIELD_NAME,RDB$RELATION_FIELDS.RDB$RELATION_NAME,RDB$RELATION_FIELDS.RDB$NULL_FLAG,"
    "RDB$FIELDS.RDB$FIELD_TYPE,RDB$FIELDS.RDB$FIELD_SUB_TYPE,RDB$FIELDS.RDB$CHARACTER_LENGTH,RDB$FIELDS.RDB$FIELD_"
    "PRECISION,RDB$FIELDS.RDB$FIELD_SCALE,RDB$COLLATIONS.RDB$COLLATION_NAME, RDB$CHARACTER_SETS.RDB$CHARACTER_SET_NAME "
    "from RDB$RELATION_FIELDS inner join RDB$FIELDS on RDB$RELATION_FIELDS.RDB$FIELD_SOURCE = RDB$FIELDS.RDB$FIELD_NAME "
    "left outer join RDB$COLLATIONS on RDB$RELATION_FIELDS.RDB$COLLATION_ID = RDB$COLLATIONS.RDB$COLLATION_ID and "
    "RDB$FIELDS.RDB$CHARACTER_SET_ID = RDB$COLLATIONS.RDB$CHARACTER_SET_ID left outer join RDB$CHARACTER_SETS on "
    "RDB$FIELDS.RDB$CHARACTER_SET_ID = RDB$CHARACTER_SETS.RDB$CHARACTER_SET_ID where "
    "(RDB$RELATION_FIELDS.RDB$SYSTEM_FLAG<>1 or RDB$RELATION_FIELDS.RDB$SYSTEM_FLAG is NULL) order by "
    "RDB$RELATION_FIELDS.RDB$RELATION_NAME,RDB$RELATION_FIELDS.RDB$FIELD_NAME";

// Gives one row for each column of an index, in key order. The outer join keeps expression
// indices, which have no segments, with a null column name. Names beginning with RDB$, which
// Firebird makes up itself for constraints without a name, are left out.
constexpr const char* FbIndicesSQL =
    "select RDB$INDICES.RDB$INDEX_NAME,RDB$INDICES.RDB$RELATION_NAME,RDB$INDICES.RDB$INDEX_TYPE,RDB$INDEX_SEGMENTS.RDB$"
    "FIELD_NAME,RDB$INDICES.RDB$EXPRESSION_SOURCE from RDB$INDICES left outer join RDB$INDEX_SEGMENTS on "
    "RDB$INDICES.RDB$INDEX_NAME=RDB$INDEX_SEGMENTS.RDB$INDEX_NAME where (RDB$INDICES.RDB$SYSTEM_FLAG<>1 or "
    "RDB$INDICES.RDB$SYSTEM_FLAG is NULL) and not RDB$INDICES.RDB$INDEX_NAME starting with 'RDB$' order by "
    "RDB$INDICES.RDB$RELATION_NAME,RDB$INDICES.RDB$INDEX_NAME,RDB$INDEX_SEGMENTS.RDB$FIELD_POSITION";

// The inner join over the index name keeps only constraints backed by an index, so check and
// not-null constraints drop out. The segment position gives the column order of a key.
constexpr const char* FbKeysSQL =
    "select RDB$RELATION_CONSTRAINTS.RDB$CONSTRAINT_NAME,RDB$RELATION_CONSTRAINTS.RDB$CONSTRAINT_TYPE,RDB$RELATION_"
    "CONSTRAINTS.RDB$RELATION_NAME,RDB$INDEX_SEGMENTS.RDB$FIELD_NAME from RDB$RELATION_CONSTRAINTS inner join "
    "RDB$INDEX_SEGMENTS on RDB$RELATION_CONSTRAINTS.RDB$INDEX_NAME=RDB$INDEX_SEGMENTS.RDB$INDEX_NAME order by "
    "RDB$RELATION_CONSTRAINTS.RDB$RELATION_NAME,RDB$RELATION_CONSTRAINTS.RDB$CONSTRAINT_NAME,RDB$INDEX_SEGMENTS.RDB$"
    "FIELD_POSITION";

// Links a foreign key to the name of the primary or unique constraint it points to. The relation
// name is that of the foreign key's own table, not of the referenced one.
constexpr const char* FbReferencesSQL =
    "select RDB$REF_CONSTRAINTS.RDB$CONSTRAINT_NAME,RDB$REF_CONSTRAINTS.RDB$CONST_NAME_UQ,RDB$REF_CONSTRAINTS.RDB$"
    "UPDATE_RULE,RDB$REF_CONSTRAINTS.RDB$DELETE_RULE,RDB$RELATION_CONSTRAINTS.RDB$RELATION_NAME from "
    "RDB$REF_CONSTRAINTS left outer join RDB$RELATION_CONSTRAINTS on "
    "RDB$REF_CONSTRAINTS.RDB$CONSTRAINT_NAME=RDB$RELATION_CONSTRAINTS.RDB$CONSTRAINT_NAME order by "
    "RDB$RELATION_CONSTRAINTS.RDB$RELATION_NAME";

// ReadTriggers cuts "RDB$TRIGGER_SOURCE," out of this text by exact match, so the column's
// spelling and the comma after it must change in both places together.
constexpr const char* FbTriggersSQL =
    "select RDB$TRIGGER_NAME,RDB$RELATION_NAME,RDB$TRIGGER_SEQUENCE,RDB$TRIGGER_TYPE,RDB$TRIGGER_SOURCE,RDB$TRIGGER_"
    "INACTIVE from RDB$TRIGGERS where RDB$SYSTEM_FLAG=0 or RDB$SYSTEM_FLAG is NULL order by "
    "RDB$RELATION_NAME,RDB$TRIGGER_NAME";

// ReadProcedures cuts two columns out by exact text: the procedure source with the comma after it,
// and the default source, which is last, with the comma before it. Sorting by procedure and
// parameter number lets it group the rows and keep the order of the parameters.
constexpr const char* FbProceduresSQL =
    "select RDB$PROCEDURES.RDB$PROCEDURE_NAME,RDB$PROCEDURES.RDB$PROCEDURE_SOURCE,RDB$PROCEDURE_PARAMETERS.RDB$"
    "PARAMETER_NAME,RDB$PROCEDURE_PARAMETERS.RDB$PARAMETER_TYPE,RDB$FIELDS.RDB$FIELD_TYPE,RDB$FIELDS.RDB$FIELD_SUB_"
    "TYPE,RDB$FIELDS.RDB$CHARACTER_LENGTH,RDB$FIELDS.RDB$FIELD_PRECISION,RDB$FIELDS.RDB$FIELD_SCALE,RDB$FIELDS.RDB$"
    "DEFAULT_SOURCE from RDB$PROCEDURES inner join RDB$PROCEDURE_PARAMETERS on RDB$PROCEDURES.RDB$PROCEDURE_NAME = "
    "RDB$PROCEDURE_PARAMETERS.RDB$PROCEDURE_NAME inner join RDB$FIELDS on RDB$PROCEDURE_PARAMETERS.RDB$FIELD_SOURCE = "
    "RDB$FIELDS.RDB$FIELD_NAME order by RDB$PROCEDURES.RDB$PROCEDURE_NAME,RDB$PROCEDURE_PARAMETERS.RDB$PARAMETER_"
    "NUMBER";

constexpr const char* FbGeneratorsSQL = "select RDB$GENERATOR_NAME from RDB$GENERATORS where RDB$SYSTEM_FLAG=0 or "
                                        "RDB$SYSTEM_FLAG is NULL order by RDB$GENERATOR_NAME";
constexpr const char* FbUDFsSQL = "select RDB$FUNCTION_NAME from RDB$FUNCTIONS where RDB$SYSTEM_FLAG=0 or "
                                  "RDB$SYSTEM_FLAG is NULL order by RDB$FUNCTION_NAME";

// Removes the first occurrence only. When Part is not found the text comes back unchanged, and the
// second read would then meet the same broken column again.
std::string without(std::string Text, const std::string& Part) {
    const size_t at = Text.find(Part);
    if (at != std::string::npos)
        Text.erase(at, Part.size());
    return Text;
}

// Only a driver error of this kind allows the second read; any other exception gives false and is
// passed on.
bool isTransliteration(const std::exception& E) {
    const auto* error = dynamic_cast<const db::EDbError*>(&E);
    return error && error->Kind() == db::ErrorKind::Transliteration;
}

// A text of stored sources that cannot be read in the connection's character set: the step
// is read once more without them (nothing evaluates them), the catalogue stays as it is.
template <class Step> void readWithoutBrokenSources(Step step, const char* What) {
    try {
        step(true);
    } catch (std::exception& e) {
        if (!isTransliteration(e))
            throw;
        // The log entry is the only trace that the sources are missing from the result, since the
        // second read ends normally.
        DGS()->AddException(e, std::string("ReadMetaData: ") + What + " ohne Quelltext gelesen");
        // The step runs from its start again, so it must first empty what the failed run left
        // behind; ReadTriggers and ReadProcedures do so. An error in this second run goes to the
        // caller.
        step(false);
    }
}

// Builds the type text for a procedure's parameter list, where no field item exists to hold the
// parts. An unknown type gives an empty text.
std::string fbTypeText(int32_t Type, int32_t SubType, int32_t Length, int32_t Precision, int32_t Scale) {
    // The catalogue stores the scale as a negative number: precision 15 and scale -2 become
    // "(15,2)".
    const std::string numeric = "(" + std::to_string(Precision) + "," + std::to_string(-Scale) + ")";
    switch (Type) {
    case 7:
    case 8:
    case 16:
        // The three integer storage types also carry exact decimals; only the sub type tells
        // NUMERIC (1) and DECIMAL (2) from a plain integer.
        if (SubType == 1)
            return "NUMERIC" + numeric;
        if (SubType == 2)
            return "DECIMAL" + numeric;
        return Type == 7 ? "SMALLINT" : Type == 8 ? "INTEGER" : "INT64";
    case 10:
        return "FLOAT";
    case 12:
        return "DATE";
    case 13:
        return "TIME";
    case 14:
        return "CHAR(" + std::to_string(Length) + ")";
    case 27:
        return "DOUBLE";
    case 35:
        return "TIMESTAMP";
    case 37:
        return "VARCHAR(" + std::to_string(Length) + ")";
    case 261:
        return SubType != 0 ? "BLOB SUB TYPE 1" : "BLOB";
    default:
        return {};
    }
}

// Used for Firebird and PostgreSQL, whose catalogues name these constraints alike. The match is
// exact, so the text must come trimmed, as Text gives it.
TDVKeyTypes keyTypeOf(const std::string& Text) {
    if (Text == "PRIMARY KEY")
        return ktPrimaryKey;
    if (Text == "FOREIGN KEY")
        return ktForeignKey;
    if (Text == "UNIQUE")
        return ktUnique;
    return ktNone;
}

} // namespace

// The tables come first because the next three steps attach to them. Only triggers and procedures
// hold stored sources, so only they run through readWithoutBrokenSources; an error in any other
// step ends the whole read and leaves Data partly filled.
void TDVMDFirebirdReader::ReadMetaData(TDVMDIstData* Data) {
    // The list owns its tables and they own their columns, indices and keys, so this clears those
    // too; ReadIndices and ReadKeys start from empty lists.
    Data->Tables()->Clear();
    ReadFields(Data);
    ReadIndices(Data);
    ReadKeys(Data);
    readWithoutBrokenSources([&](bool withSource) { ReadTriggers(Data, withSource); }, "Trigger");
    readWithoutBrokenSources([&](bool withSource) { ReadProcedures(Data, withSource); }, "Prozeduren");
    Data->Generators()->Clear();
    ReadRows(FbGeneratorsSQL, [&] { Data->Generators()->Add(Text("RDB$GENERATOR_NAME")); });
    Data->UDFs()->Clear();
    ReadRows(FbUDFsSQL, [&] { Data->UDFs()->Add(Text("RDB$FUNCTION_NAME")); });
}

void TDVMDFirebirdReader::ReadFields(TDVMDIstData* Data) {
    TDVMDIstTableItem* table = nullptr;
    ReadRows(FbFieldsSQL, [&] {
        const std::string relation = Text("RDB$RELATION_NAME");
        // Compares with the last table only, which is enough because the rows are sorted by
        // relation; unsorted rows would add the same table twice.
        if (!table || table->Name != relation)
            table = Data->Tables()->Add(relation);
        TDVMDIstFieldItem* field = table->Fields()->Add(Text("RDB$FIELD_NAME"));
        field->NotNull = Int("RDB$NULL_FLAG") == 1;
        const int32_t type = Int("RDB$FIELD_TYPE");
        const int32_t subType = Int("RDB$FIELD_SUB_TYPE");
        field->FieldType = FieldTypeOf(type);
        // A NUMERIC(9,2) column, for example, is stored as type 8 with sub type 1 and scale -2; it
        // becomes dvftNumeric with Precision 9 and Scale 2. A plain integer has sub type 0 and
        // keeps both at 0.
        if (type == 7 || type == 8 || type == 16) {
            if (subType == 1)
                field->FieldType = dvftNumeric;
            else if (subType == 2)
                field->FieldType = dvftDecimal;
            if (subType > 0) {
                field->Precision = Int("RDB$FIELD_PRECISION");
                field->Scale = -Int("RDB$FIELD_SCALE");
            }
        }
        const bool text = type == 14 || type == 37;
        if (text)
            field->Size = Int("RDB$CHARACTER_LENGTH");
        // Blobs of sub type 1 hold text and become memos; the others stay dvftBlob from
        // FieldTypeOf.
        if (type == 261 && subType == 1)
            field->FieldType = dvftMemo;
        if (text || (type == 261 && subType == 1)) {
            field->Collation = Text("RDB$COLLATION_NAME");
            field->CharacterSet = Text("RDB$CHARACTER_SET_NAME");
        }
    });
}

void TDVMDFirebirdReader::ReadIndices(TDVMDIstData* Data) {
    ReadRows(FbIndicesSQL, [&] {
        TDVMDIstTableItem* table = Data->Tables()->Find(Text("RDB$RELATION_NAME"));
        if (!table)
            return;
        const std::string name = Text("RDB$INDEX_NAME");
        TDVMDIstIndexItem* index = table->Indices()->Find(name);
        // An index of several columns comes in several rows: the first creates the item, later
        // ones find it and add their column, giving for example "A,B".
        if (!index) {
            index = table->Indices()->Add(name);
            index->Descending = Int("RDB$INDEX_TYPE") == 1;
        }
        const std::string column = Text("RDB$FIELD_NAME");
        // A row without a column name belongs to an expression index, whose expression is taken
        // instead.
        if (!column.empty()) {
            ConCatSepStr(index->Fields, column, ",");
            return;
        }
        std::string expression = Text("RDB$EXPRESSION_SOURCE");
        // Takes off the outer brackets of the stored expression: "(UPPER(NAME))" becomes
        // "UPPER(NAME)". The length check also keeps front() and back() away from an empty text.
        if (expression.size() >= 2 && expression.front() == '(' && expression.back() == ')')
            expression = expression.substr(1, expression.size() - 2);
        index->Fields = expression;
        index->Computed = true;
    });
}

void TDVMDFirebirdReader::ReadKeys(TDVMDIstData* Data) {
    ReadRows(FbKeysSQL, [&] {
        TDVMDIstTableItem* table = Data->Tables()->Find(Text("RDB$RELATION_NAME"));
        if (!table)
            return;
        const std::string name = Text("RDB$CONSTRAINT_NAME");
        TDVMDIstKeyItem* key = table->Keys()->Find(name);
        if (!key) {
            key = table->Keys()->Add(name);
            // The type is the same in all rows of a constraint, so the first row sets it; the
            // columns are added for each row.
            key->KeyType = keyTypeOf(Text("RDB$CONSTRAINT_TYPE"));
        }
        ConCatSepStr(key->Fields, Text("RDB$FIELD_NAME"), ",");
    });
    TDVMDIstTableItems* tables = Data->Tables();
    // A second pass, because a foreign key copies the column list of the key it refers to, which
    // may belong to a table later in the order. All keys must be complete before this starts.
    ReadRows(FbReferencesSQL, [&] {
        TDVMDIstTableItem* table = tables->Find(Text("RDB$RELATION_NAME"));
        TDVMDIstKeyItem* key = table ? table->Keys()->Find(Text("RDB$CONSTRAINT_NAME")) : nullptr;
        if (!key)
            return;
        const std::string unique = Text("RDB$CONST_NAME_UQ");
        // The row names the referenced constraint but not its table, so the tables are searched
        // for it. Constraint names are unique in a Firebird database, so the first hit is the
        // right one; without a hit RefTable and RefFields stay empty.
        for (int32_t i = 0; i < tables->Count(); ++i) {
            if (TDVMDIstKeyItem* referenced = tables->Items(i)->Keys()->Find(unique)) {
                key->RefTable = tables->Items(i)->Name;
                key->RefFields = referenced->Fields;
                break;
            }
        }
        key->UpdateRule = ReferenceRuleOf(Text("RDB$UPDATE_RULE"));
        key->DeleteRule = ReferenceRuleOf(Text("RDB$DELETE_RULE"));
    });
}

void TDVMDFirebirdReader::ReadTriggers(TDVMDIstData* Data, bool WithSource) {
    // Needed for the second run after a broken source: triggers added before the error would
    // otherwise appear twice.
    for (int32_t i = 0; i < Data->Tables()->Count(); ++i)
        Data->Tables()->Items(i)->Triggers()->Clear();
    const std::string sql = WithSource ? FbTriggersSQL : without(FbTriggersSQL, "RDB$TRIGGER_SOURCE,");
    ReadRows(sql, [&] {
        TDVMDIstTableItem* table = Data->Tables()->Find(Text("RDB$RELATION_NAME"));
        // Triggers that belong to no table in the list, such as database triggers with their null
        // relation, are passed over.
        if (!table)
            return;
        TDVMDIstTriggerItem* trigger = table->Triggers()->Add(Text("RDB$TRIGGER_NAME"));
        trigger->Position = Int("RDB$TRIGGER_SEQUENCE");
        // Without the source column Text gives an empty text, so Source is empty and the other
        // values are read as usual.
        trigger->Source = CleanSource(Text("RDB$TRIGGER_SOURCE"));
        trigger->Active = Int("RDB$TRIGGER_INACTIVE") == 0;
        trigger->TriggerTypes = TriggerTypesOf(Int("RDB$TRIGGER_TYPE"));
    });
}

void TDVMDFirebirdReader::ReadProcedures(TDVMDIstData* Data, bool WithSource) {
    TDVMDIstProcedureItems* procedures = Data->Procedures();
    procedures->Clear();
    // Without sources the parameters' defaults, stored sources too, stay out as well.
    const std::string sql =
        WithSource ? FbProceduresSQL
                   : without(without(FbProceduresSQL, "RDB$PROCEDURES.RDB$PROCEDURE_SOURCE,"), ",RDB$FIELDS.RDB$DEFAULT_SOURCE");
    // Begins at null in each call, so a second run never touches an item that the Clear above has
    // deleted.
    TDVMDIstProcedureItem* procedure = nullptr;
    ReadRows(sql, [&] {
        const std::string name = Text("RDB$PROCEDURE_NAME");
        // The rows are one per parameter and repeat the procedure's name and source; the item is
        // made and its source cleaned once, at the first row.
        if (!procedure || procedure->Name != name) {
            procedure = procedures->Add(name);
            procedure->Source = CleanSource(Text("RDB$PROCEDURE_SOURCE"));
        }
        // Gives for example "NAME VARCHAR(50)"; a stored default follows after a blank, in the
        // words of the catalogue.
        std::string declaration =
            Text("RDB$PARAMETER_NAME") + " " +
            fbTypeText(Int("RDB$FIELD_TYPE"), Int("RDB$FIELD_SUB_TYPE"), Int("RDB$CHARACTER_LENGTH"),
                       Int("RDB$FIELD_PRECISION"), Int("RDB$FIELD_SCALE"));
        const std::string defaultSource = Text("RDB$DEFAULT_SOURCE");
        if (!defaultSource.empty())
            declaration += " " + defaultSource;
        // Parameter type 0 is an input, any other value an output. Both lists are comma-separated
        // and keep the order of the query.
        ConCatSepStr(Int("RDB$PARAMETER_TYPE") != 0 ? procedure->OutParams : procedure->InParams, declaration, ",");
    });
}

// ---------------------------------------------------------------------------------------
// MySQL

namespace {

// All integer widths, bigint among them, become dvftInteger. Types not listed, such as double or
// time, give dvftNone.
TDVFieldTypes mySqlTypeOf(const std::string& DataType, const std::string& ColumnType) {
    const std::string type = LowerCase(DataType);
    if (type == "varchar")
        return dvftVarchar;
    if (type == "char")
        return dvftChar;
    if (type == "longtext" || type == "text")
        return dvftMemo;
    if (type == "datetime" || type == "timestamp")
        return dvftTimestamp;
    if (type == "date")
        return dvftDate;
    if (type == "decimal")
        return dvftDecimal;
    if (type == "blob" || type == "longblob")
        return dvftBlob;
    // DATA_TYPE says just "tinyint"; the display width stands only in COLUMN_TYPE. So "tinyint(1)"
    // is a Boolean, while "tinyint(4)" is an integer.
    if (type == "bigint" || type == "int" || type == "tinyint" || type == "smallint")
        return SameText(ColumnType, "tinyint(1)", false) ? dvftBoolean : dvftInteger;
    return dvftNone;
}

} // namespace

// Reads tables and columns only: the indices, keys and triggers of the new tables stay empty. The
// rows must come sorted by table, as a change of name begins a new item.
void TDVMDMySQLReader::ReadMetaData(TDVMDIstData* Data) {
    Data->Tables()->Clear();
    const std::string sql = "select COLUMN_NAME,TABLE_NAME,IS_NULLABLE,DATA_TYPE,CHARACTER_MAXIMUM_LENGTH,NUMERIC_"
                            "PRECISION,NUMERIC_SCALE,COLLATION_NAME, COLUMN_TYPE from INFORMATION_SCHEMA.COLUMNS where "
                            "UPPER(TABLE_SCHEMA)=" +
                            QuotedDatabase() + " order by TABLE_NAME,COLUMN_NAME";
    TDVMDIstTableItem* table = nullptr;
    ReadRows(sql, [&] {
        const std::string tableName = Text("TABLE_NAME");
        if (!table || table->Name != tableName)
            table = Data->Tables()->Add(tableName);
        TDVMDIstFieldItem* field = table->Fields()->Add(Text("COLUMN_NAME"));
        field->NotNull = SameText(Text("IS_NULLABLE"), "NO", false);
        field->FieldType = mySqlTypeOf(Text("DATA_TYPE"), Text("COLUMN_TYPE"));
        // Size, precision and collation are filled by the mapped type; for the other types they
        // keep their defaults, so an int column has Precision 0 although the catalogue reports
        // one.
        switch (field->FieldType) {
        case dvftVarchar:
        case dvftChar:
            field->Size = Int("CHARACTER_MAXIMUM_LENGTH");
            field->Collation = Text("COLLATION_NAME");
            break;
        case dvftMemo:
            field->Collation = Text("COLLATION_NAME");
            break;
        case dvftDecimal:
            field->Precision = Int("NUMERIC_PRECISION");
            field->Scale = Int("NUMERIC_SCALE");
            break;
        default:
            break;
        }
    });
    // Nothing is read into these three lists; clearing them removes what an earlier read into the
    // same object left.
    Data->Procedures()->Clear();
    Data->Generators()->Clear();
    Data->UDFs()->Clear();
}

// ---------------------------------------------------------------------------------------
// PostgreSQL

namespace {

// Pairs a udt_name of the PostgreSQL catalogue with the field type it is read as.
struct PgType {
    const char* Name;
    TDVFieldTypes Type;
};

// The catalogue's type names; the second half are the types the suite's schema uses
// besides those of the first.
constexpr PgType PgTypes[] = {
    {"int4", dvftInteger},  {"varchar", dvftVarchar}, {"text", dvftMemo},      {"numeric", dvftDecimal},
    {"timestamp", dvftTimestamp}, {"bytea", dvftBlob}, {"bpchar", dvftChar},   {"int2", dvftSmallint},
    {"int8", dvftBigInt},   {"date", dvftDate},       {"time", dvftTime},      {"bool", dvftBoolean},
    {"float4", dvftFloat},  {"float8", dvftDouble},   {"timestamptz", dvftTimestamp},
};

// The pointer leads into the constant table, so it stays valid and is not to be freed; nullptr
// means an unknown type.
const PgType* pgTypeOf(const std::string& Name) {
    for (const PgType& type : PgTypes)
        if (SameText(Name, type.Name, false))
            return &type;
    return nullptr;
}

} // namespace

// Fields come first, as the index and key steps look up their tables by name. Sequences are taken
// as generators, from the schema public only, like the tables; procedures and UDFs are just
// emptied.
void TDVMDPostgreSQLReader::ReadMetaData(TDVMDIstData* Data) {
    Data->Tables()->Clear();
    ReadFields(Data);
    ReadIndices(Data);
    ReadKeys(Data);
    Data->Procedures()->Clear();
    Data->Generators()->Clear();
    ReadRows("select sequence_name from information_schema.sequences  where upper(sequence_catalog)=" +
                 QuotedDatabase() + " and sequence_schema='public'order by sequence_name",
             [&] { Data->Generators()->Add(Text("sequence_name")); });
    Data->UDFs()->Clear();
}

void TDVMDPostgreSQLReader::ReadFields(TDVMDIstData* Data) {
    TDVMDIstTableItem* table = nullptr;
    std::string unknown;
    ReadRows("select table_name,column_name,udt_name,character_maximum_length,numeric_precision,numeric_scale,is_"
             "nullable from information_schema.columns where upper(table_catalog)=" +
                 QuotedDatabase() + " and table_schema='public' order by table_name,column_name",
             [&] {
                 const std::string tableName = Text("table_name");
                 if (!table || table->Name != tableName)
                     table = Data->Tables()->Add(tableName);
                 TDVMDIstFieldItem* field = table->Fields()->Add(Text("column_name"));
                 field->NotNull = SameText(Text("is_nullable"), "NO", false);
                 const std::string udt = Text("udt_name");
                 const PgType* type = pgTypeOf(udt);
                 if (!type) {
                     // Collects one line per unknown column, so that a single log entry can name
                     // them all. The field is already in its table and stays there with dvftNone.
                     ConCatSepStr(unknown, "Unbekannter Datentyp: " + udt + " (" + tableName + "." + field->Name + ")",
                                  "\r\n");
                     return;
                 }
                 field->FieldType = type->Type;
                 if (field->FieldType == dvftVarchar || field->FieldType == dvftChar)
                     field->Size = Int("character_maximum_length");
                 else if (field->FieldType == dvftDecimal) {
                     // A numeric column declared without precision has nulls here, so both values
                     // become 0.
                     field->Precision = Int("numeric_precision");
                     field->Scale = Int("numeric_scale");
                 }
             });
    // One entry for all of them, no box: an unattended start must not wait for a click.
    if (!unknown.empty())
        DGS()->Add("ReadMetaData", "", unknown);
}

// Primary-key and unique indices are left out by the query, and so are tables whose names begin
// with "pg_". The column join covers the first five key positions of an index, with one row for
// each column found.
void TDVMDPostgreSQLReader::ReadIndices(TDVMDIstData* Data) {
    ReadRows("select ic.relname indexname,tc.relname tablename,pg_attribute.attname fieldname,pg_index.indoption[0] "
             "indextype from pg_index inner join pg_class ic on pg_index.indexrelid=ic.oid inner join pg_class tc on "
             "pg_index.indrelid=tc.oid inner join pg_attribute on pg_attribute.attnum in (indkey[0], indkey[1], "
             "indkey[2], indkey[3], indkey[4]) and pg_attribute.attrelid=tc.oid where not tc.relname like 'pg_%' and "
             "pg_index.indisunique!='t' and pg_index.indisprimary!='t'",
             [&] {
                 TDVMDIstTableItem* table = Data->Tables()->Find(Text("tablename"));
                 if (!table)
                     return;
                 const std::string name = Text("indexname");
                 TDVMDIstIndexItem* index = table->Indices()->Find(name);
                 if (!index) {
                     index = table->Indices()->Add(name);
                     // indoption adds 1 for descending and 2 for nulls first. A plain DESC puts
                     // nulls first, which makes 3; an ascending index normally has 0. The option
                     // of the first column decides for the whole index.
                     index->Descending = Int("indextype") == 3;
                 }
                 ConCatSepStr(index->Fields, Text("fieldname"), ",");
             });
}

// Needs no second pass as in the Firebird reader: the joins over the referential constraint bring
// the referenced table and column in the same row. Those columns are null for primary and unique
// keys. Check constraints are excluded in the query.
void TDVMDPostgreSQLReader::ReadKeys(TDVMDIstData* Data) {
    ReadRows(
        "select tc.constraint_name,tc.constraint_type,tc.table_name,kcu.column_name,rc.update_rule,rc.delete_rule,ccu."
        "table_name fktable_name,ccu.column_name fkfield from information_schema.table_constraints tc left outer join "
        "information_schema.key_column_usage kcu on tc.constraint_catalog = kcu.constraint_catalog and "
        "tc.constraint_schema = kcu.constraint_schema and tc.constraint_name = kcu.constraint_name left outer join "
        "information_schema.referential_constraints rc on tc.constraint_catalog = rc.constraint_catalog and "
        "tc.constraint_schema = rc.constraint_schema and tc.constraint_name = rc.constraint_name left outer join "
        "information_schema.constraint_column_usage ccu on rc.unique_constraint_catalog = ccu.constraint_catalog and "
        "rc.unique_constraint_schema = ccu.constraint_schema and rc.unique_constraint_name = ccu.constraint_name where "
        "upper(tc.constraint_catalog)=" +
            QuotedDatabase() + " and tc.constraint_type<>'CHECK'order by tc.table_name,tc.constraint_name",
        [&] {
            TDVMDIstTableItem* table = Data->Tables()->Find(Text("table_name"));
            if (!table)
                return;
            const std::string name = Text("constraint_name");
            TDVMDIstKeyItem* key = table->Keys()->Find(name);
            if (!key) {
                key = table->Keys()->Add(name);
                const std::string type = Text("constraint_type");
                key->KeyType = keyTypeOf(type);
                // Rules and reference are taken from the first row of a foreign key; for the other
                // key types they keep their defaults.
                if (key->KeyType == ktForeignKey) {
                    key->UpdateRule = ReferenceRuleOf(Text("update_rule"));
                    key->DeleteRule = ReferenceRuleOf(Text("delete_rule"));
                    key->RefTable = Text("fktable_name");
                    key->RefFields = Text("fkfield");
                }
            }
            ConCatSepStr(key->Fields, Text("column_name"), ",");
        });
}

namespace {
// %d receives the number of the database type, as there is no name for it at this place.
constinit const vcl::TResStringRec SNoSchemaReader{"Für die Datenbankart %d gibt es keinen Schema-Leser"};
}

// Firebird and InterBase share one reader, as both use the RDB$ system tables. The caller owns the
// new reader through the returned pointer. A database type without a reader raises a database
// error, so the result is never null.
vcl::IPtr<IDVMDReader> GetDVMDReader(TDVDBProvider* Provider) {
    switch (Provider->DBaseType()) {
    case dbtMySQL:
        return vcl::IPtr<IDVMDReader>(new TDVMDMySQLReader(Provider));
    case dbtPostgreSQL:
        return vcl::IPtr<IDVMDReader>(new TDVMDPostgreSQLReader(Provider));
    case dbtFirebird:
    case dbtInterbase:
        return vcl::IPtr<IDVMDReader>(new TDVMDFirebirdReader(Provider));
    }
    vcl::DatabaseError(vcl::Format(vcl::LoadResString(SNoSchemaReader), {int32_t(Provider->DBaseType())}));
}
