// Query definitions of the tests, built in code as the data module builds its own: the call
// log (three tables, two left outer joins, prefixes, an alias, an internal field) with its
// designed tables, and a small address definition with a join add-on.
#pragma once

#include "database/DVDBTypes.h"
#include "database/DVMetaData.h"
#include "database/DVQuery.h"

#include <string>
#include <vector>

namespace querytest {

struct FieldDef {
    const char* Name;
    TDVFieldTypes Type;
    int32_t Size = 0;
    bool Key = false;
    bool Time = false;
    const char* Alias = "";
};

// The data-set field a business object makes for a column of that kind.
inline vcl::TField* MakeField(const FieldDef& f) {
    vcl::TField* field;
    switch (f.Type) {
    case dvftVarchar:
        field = new vcl::TStringField(nullptr);
        field->SetSize(f.Size);
        break;
    case dvftTimestamp:
        field = new TDVSQLTimeStampField(nullptr);
        break;
    case dvftMemo:
        field = new vcl::TMemoField(nullptr);
        break;
    case dvftDecimal:
        field = new TDVFmtBcdField(nullptr);
        field->SetSize(2);
        break;
    default:
        field = new vcl::TIntegerField(nullptr);
    }
    return field;
}

// The field of the column named Name (if the list has it), under the given output name on DataSet.
inline void AddFieldFor(const std::vector<FieldDef>& Fields, const std::string& Name, const std::string& OutputName,
                        vcl::TDataSet* DataSet) {
    for (const FieldDef& f : Fields)
        if (Name == f.Name) {
            vcl::TField* field = MakeField(f);
            field->SetFieldName(OutputName);
            field->SetDataSet(DataSet);
        }
}

inline TDVMetaTable* AddMetaTable(TDVMetaConnection& connection, const char* name, const std::vector<FieldDef>& fields) {
    auto* table = new TDVMetaTable(nullptr, &connection);
    table->TableName = name;
    for (const FieldDef& f : fields) {
        TDVMTField* m = table->Fields.Add(f.Name, f.Type, f.Size);
        if (f.Type == dvftDecimal) {
            m->Precision = 15;
            m->Scale = 2;
        }
    }
    return table;
}

inline TDVQueryTable* AddQueryTable(TDVQuery& query, const char* name, const char* alias, const char* prefix,
                                    const std::vector<FieldDef>& fields) {
    TDVQueryTable* table = query.Tables.Add();
    table->TableName = name;
    table->Aliasname = alias;
    table->Prefix = prefix;
    for (const FieldDef& f : fields) {
        TDVQueryField* q = table->Fields.Add(f.Name, f.Alias);
        q->PrimaryKey = f.Key;
        q->Time = f.Time;
    }
    return table;
}

inline const std::vector<FieldDef>& KLWProtokollFields() {
    static const std::vector<FieldDef> fields{
        {"LFDNR", dvftInteger, 0, true},     {"ANRUFART", dvftVarchar, 1},    {"DATUM", dvftTimestamp},
        {"DAUER", dvftTimestamp},            {"RUFNUMMER", dvftVarchar, 40},  {"NAME", dvftVarchar, 80},
        {"ZUGEORDNET", dvftVarchar, 1},      {"ADRESSENLFDNR", dvftInteger},  {"BENUTZERLFDNR", dvftInteger},
        {"BEMERKUNG", dvftMemo},             {"KONTAKTANGELEGT", dvftVarchar, 1},
        {"ANGELEGTAM", dvftTimestamp},       {"GEAENDERTAM", dvftTimestamp, 0, false, true},
        {"GEAENDERTVON", dvftVarchar, 3}};
    return fields;
}

inline const std::vector<FieldDef>& AdressenFields() {
    static const std::vector<FieldDef> fields{{"LFDNR", dvftInteger, 0, true}, {"NR", dvftVarchar, 20},
                                               {"VORNAME", dvftVarchar, 40},    {"NAME", dvftVarchar, 80},
                                               {"NAME2", dvftVarchar, 5},       {"ORT", dvftVarchar, 40}};
    return fields;
}

inline const std::vector<FieldDef>& BenutzerFields() {
    static const std::vector<FieldDef> fields{{"LFDNR", dvftInteger, 0, true}, {"KUERZEL", dvftVarchar, 3}};
    return fields;
}

// The designed tables the definitions read.
inline void AddMetaTables(TDVMetaConnection& connection, const std::string& suffix = "") {
    AddMetaTable(connection, ("KLWPROTOKOLL" + suffix).c_str(), KLWProtokollFields());
    AddMetaTable(connection, ("ADRESSEN" + suffix).c_str(), AdressenFields());
    AddMetaTable(connection, ("BENUTZER" + suffix).c_str(), BenutzerFields());
}

// dvqKLWProtokoll: KLWPROTOKOLL, ADRESSEN (prefix ADR, refilled by ADRESSENLFDNR) and
// BENUTZER BEN (prefix BEN) with LFDNR and KUERZEL. Tests on a shared database give the
// table names a suffix of their own.
inline TDVQuery* AddKLWProtokoll(TDVMetaConnection& connection, const std::string& suffix = "") {
    auto* query = new TDVQuery(nullptr, &connection);
    query->SetName("dvqKLWProtokoll");
    const std::string log = "KLWPROTOKOLL" + suffix, adressen = "ADRESSEN" + suffix;
    AddQueryTable(*query, log.c_str(), "", "", KLWProtokollFields());
    TDVQueryTable* adr = AddQueryTable(*query, adressen.c_str(), "", "ADR", AdressenFields());
    adr->Nickname = "Adresse";
    adr->SelectType = stLeftOuterJoin;
    adr->lonTable = log;
    adr->lonField = "ADRESSENLFDNR";
    adr->ronTable = adressen;
    adr->ronField = "LFDNR";
    adr->FillBack = 1;
    TDVQueryTable* ben = AddQueryTable(*query, ("BENUTZER" + suffix).c_str(), "BEN", "BEN", BenutzerFields());
    ben->SelectType = stLeftOuterJoin;
    ben->lonTable = log;
    ben->lonField = "BENUTZERLFDNR";
    ben->ronTable = "BEN";
    ben->ronField = "LFDNR";
    TDVQueryInternalField clc;
    clc.FieldName = "clcADRNAME";
    clc.Fieldtype = dvftVarchar;
    clc.Size = 100;
    clc.OrderBy = "UPPER(" + adressen + ".NAME), " + adressen + ".VORNAME";
    query->InternalFields.push_back(clc);
    return query;
}

} // namespace querytest
