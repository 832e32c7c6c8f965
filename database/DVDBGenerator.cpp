/*
 * Draws, peeks at and sets the values of a database sequence through SQL taken from the provider's
 * dialect. NextID and FreezeID each keep one prepared statement and run it again on each call,
 * while SetValue builds a new one because the value is part of its text. The kept statements hold
 * the name and the provider they were made with, so changing either one drops both.
 */
#include "database/DVDBGenerator.h"

#include "database/DVDBDialect.h"

#include <cctype>
#include <limits>

namespace {

// The name goes into SQL: only letters, digits, "_" and "$", starting with a letter.
bool IsPlainIdentifier(const std::string& Name) {
    if (Name.empty() || !std::isalpha(static_cast<unsigned char>(Name[0])))
        return false;
    for (char c : Name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '$')
            return false;
    return true;
}

int32_t CheckedInt32(int64_t Value) {
    // 2147483648 raises EIntOverflow here, where a bare cast would turn it into a negative key.
    if (Value < std::numeric_limits<int32_t>::min() || Value > std::numeric_limits<int32_t>::max())
        throw vcl::EIntOverflow("Der Generatorwert " + std::to_string(Value) + " passt nicht in eine Ganzzahl");
    return int32_t(Value);
}

} // namespace

TDVDBProvider& TDVDBGenerator::CheckProvider() const {
    if (!FProvider)
        throw vcl::EArgumentException("Der Generator " + FName + " hat keinen Provider");
    return *FProvider;
}

void TDVDBGenerator::SetName(const std::string& Value) {
    std::string name;
    for (char c : Value)
        name += char(std::toupper(static_cast<unsigned char>(c)));
    // The check comes before any member changes, so a refused name leaves the old name and its
    // statements in use.
    if (!IsPlainIdentifier(name))
        throw vcl::EArgumentException("Ung\xFCltiger Generatorname '" + Value + "'");
    FName = name;
    FNextQuery.reset();
    FFreezeQuery.reset();
}

void TDVDBGenerator::SetProvider(TDVDBProvider* Value) {
    FProvider = Value;
    FNextQuery.reset();
    FFreezeQuery.reset();
}

int64_t TDVDBGenerator::ReadFirst(std::unique_ptr<TDVDBQuery>& Query, const std::string& SQL) {
    // SQL counts only when the statement is first made; later calls ignore it and run the kept
    // text.
    if (!Query) {
        Query = CheckProvider().CreateQuery(SQL, false);
        Query->SetPrepared(true);
    }
    vcl::TDataSet* ds = Query->DataSet;
    ds->Open();
    try {
        vcl::TField* first = ds->Fields()->Fields(0);
        if (ds->Eof() || first->IsNull()) {
            ds->Close();
            throw vcl::EDatabaseError("Der Generator " + FName + " hat keinen Wert geliefert");
        }
        int64_t value = first->AsLargeInt();
        // The next Open runs the statement afresh only because the data set is closed after each
        // read.
        ds->Close();
        return value;
    } catch (...) {
        ds->Close();
        throw;
    }
}

int32_t TDVDBGenerator::NextID() {
    const TDVDBDialect& dialect = DVDBDialectOf(CheckProvider().DBaseType());
    return CheckedInt32(ReadFirst(FNextQuery, dialect.GeneratorNextSQL(FName)));
}

int32_t TDVDBGenerator::FreezeID() {
    const TDVDBDialect& dialect = DVDBDialectOf(CheckProvider().DBaseType());
    // The offset is added in 64 bits, before the range check, so the sum cannot wrap.
    return CheckedInt32(ReadFirst(FFreezeQuery, dialect.GeneratorPeekSQL(FName)) + dialect.GeneratorPeekOffset());
}

void TDVDBGenerator::SetValue(int32_t Value) {
    TDVDBProvider& provider = CheckProvider();
    const TDVDBDialect& dialect = DVDBDialectOf(provider.DBaseType());
    std::string sql = dialect.GeneratorSetSQL(FName, Value);
    if (!dialect.GeneratorSetIsSelect()) {
        provider.ExecSQL(sql);
        return;
    }
    auto query = provider.CreateQuery(sql, false);
    vcl::TDataSet* ds = query->DataSet;
    ds->Open();
    // No row and a Null both count as a refusal by the database.
    bool refused = ds->Eof() || ds->Fields()->Fields(0)->IsNull();
    ds->Close();
    if (refused)
        throw vcl::EDatabaseError("Der Generator " + FName + " kann nicht auf " + std::to_string(Value) +
                                  " zur\xFC" "ckgesetzt werden: die Datenbank vergibt nur h\xF6" "here Werte");
}

vcl::IPtr<IDVDBGenerator> GetDVDBGenerator(TDVDBProvider* Provider, const std::string& Name) {
    vcl::IPtr<IDVDBGenerator> generator(new TDVDBGenerator);
    generator->SetProvider(Provider);
    // A bad name fails here, but a null provider is noticed only at the first draw, peek or set.
    generator->SetName(Name);
    return generator;
}
