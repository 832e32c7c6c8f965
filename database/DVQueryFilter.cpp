/*
 * Builds the where condition of a query from a list of typed filters, fills the parameters that
 * condition refers to, and keeps the filter values as name=value lines. FilterSQL asks each filter
 * that is not manual for its text: the base class writes the null conditions, then the kind adds
 * its value condition if the filter is active. A string filter chooses there between a literal and
 * a parameter and remembers the choice, so FilterSQL has to run before SetParams, with the same
 * mode and unchanged values. Setting a value also decides whether the filter is active and marks
 * the owning list as changed.
 */
#include "database/DVQueryFilter.h"

#include "Runtime/kxMsgHook.h"
#include "Runtime/kxStr.h"
#include "database/DVDBDialect.h"
#include "platform/vcl/SqlTimSt.h"

#include <cmath>
#include <cstdio>

namespace {

// Mode 2 with dots: "abc.." starts with abc, "..abc" ends with abc, "abc." is abc exactly.
void ApplyDotRule(uint8_t& Mode, std::string& Text) {
    // In the other modes dots are ordinary characters of the search text.
    if (Mode != 2)
        return;
    // The pair at the end is tested before the single dot, otherwise "abc.." would lose one dot
    // and become an exact search for "abc.". It also wins over a pair in front: "..abc.." becomes
    // "..abc" in mode 1. A text of dots alone, "." or "..", ends up empty.
    if (Text.size() >= 2 && Text.compare(Text.size() - 2, 2, "..") == 0) {
        Text.erase(Text.size() - 2);
        Mode = 1;
    } else if (Text.compare(0, 2, "..") == 0) {
        Text.erase(0, 2);
        Mode = 3;
    } else if (!Text.empty() && Text.back() == '.') {
        Text.pop_back();
        Mode = 0;
    }
}

std::string ChangeByParamMode(const std::string& Text, TFilterParamUpperTrim Mode) {
    switch (Mode) {
    case fputTrim:
        return Trim(Text);
    case fputUpper:
        return AnsiUpperCase(Text);
    case fputTrimUpper:
        return AnsiUpperCase(Trim(Text));
    default:
        return Text;
    }
}

// Where the value takes "%": in front / behind.
bool PercentInFront(uint8_t Mode, bool HasWildcard) {
    // Without wildcards only "ending with" needs a "%", because modes 1 and 2 are then written
    // with the dialect's own starting-with and containing conditions. With wildcards every mode
    // but exact is built as a like pattern and needs its own "%".
    return HasWildcard ? (Mode == 2 || Mode == 3) : Mode == 3;
}
bool PercentBehind(uint8_t Mode, bool HasWildcard) {
    return HasWildcard && (Mode == 1 || Mode == 2);
}

// The outer parentheses keep the "or" together when the list joins conditions with " and ".
std::string EmptyOrNullCondition(const std::string& F) {
    return "(" + F + "='' or " + F + " is NULL)";
}

} // namespace

// Mode and text are changed only in local copies, so the caller's values keep their dots and
// SetDVQueryFilterStringParameter derives the same result from them again. ValueKind and
// HasWildcard are pure outputs; what they held before is overwritten on every path.
std::string GetDVQueryFilterStringFilter(uint8_t Mode, const std::string& FieldExpr, int32_t Size,
                                         const std::string& ParamName, const std::string& Text, bool AllowWildcards,
                                         TFilterQueryUpperTrim QueryUpperTrim, TFilterParamUpperTrim ParamUpperTrim,
                                         uint8_t& ValueKind, bool& HasWildcard, bool ForceLiteral,
                                         TDBaseType DBaseType) {
    std::string text = Text;
    ApplyDotRule(Mode, text);
    HasWildcard = false;
    // Reached for an empty text and for one that held only the dots of the dot rule. ValueKind 2
    // makes the parameter setter do nothing, which is needed because this condition names no
    // parameter.
    if (text.empty()) {
        ValueKind = 2;
        return EmptyOrNullCondition(FieldExpr);
    }
    const std::string v = ChangeByParamMode(text, ParamUpperTrim);
    // A text with one of these characters goes through a parameter instead of a literal, unless
    // ForceLiteral is set.
    const bool special = v.find_first_of("\"':`\xB4") != std::string::npos;
    // Tested on the changed text and only if wildcards are allowed; otherwise "%" and "_" do not
    // turn the condition into a like pattern built here.
    HasWildcard = AllowWildcards && v.find_first_of("%_") != std::string::npos;

    // Firebird's containing ignores case itself.
    const bool bareContaining = Mode == 2 && !HasWildcard;
    // The column is wrapped to match what ChangeByParamMode did to the value: if only the value
    // were in upper case, a column holding "Abc" would not equal "ABC".
    std::string column = FieldExpr;
    switch (QueryUpperTrim) {
    case fqutTrim:
        column = "trim(" + FieldExpr + ")";
        break;
    case fqutUpper:
        // A containing search with wildcards becomes a like, which does compare case, so upper()
        // is left out only for the bare form.
        column = bareContaining ? FieldExpr : "upper(" + FieldExpr + ")";
        break;
    case fqutTrimUpper:
        column = bareContaining ? "trim(" + FieldExpr + ")" : "trim(upper(" + FieldExpr + "))";
        break;
    default:
        break;
    }

    if (ForceLiteral || !special) {
        ValueKind = 2;
    } else {
        // Counts the characters the parameter would need with its "%" signs included. Example:
        // "it's" in mode 3 has 4 characters plus one "%", so 5. With Size 5 the parameter carries
        // "%it's" (kind 1); with Size 4 it carries only "it's", and the "%" is added in the SQL
        // text (kind 0).
        int32_t pattern = int32_t(v.size());
        if (HasWildcard)
            pattern += Mode == 2 ? 2 : (Mode == 1 || Mode == 3) ? 1 : 0;
        else if (Mode == 3)
            pattern += 1;
        // Size is the length the parameter can hold; an equal length still fits.
        ValueKind = Size >= pattern ? 1 : 0;
    }

    // Uses the mode after the dot rule, so "..abc" given in mode 2 takes its "%" in front only.
    const bool front = Mode != 0 && PercentInFront(Mode, HasWildcard);
    const bool behind = Mode != 0 && PercentBehind(Mode, HasWildcard);
    std::string value;
    // For "it's" in mode 3 with ParamName NAME, kind 1 gives :NAME and kind 0 gives '%'||(:NAME).
    // In both cases the database compares with the same pattern.
    if (ValueKind == 2)
        value = DVSQLLiteral((front ? "%" : "") + v + (behind ? "%" : ""));
    else if (ValueKind == 1)
        value = ":" + ParamName;
    else
        value = std::string(front ? "'%'||" : "") + "(:" + ParamName + ")" + (behind ? "||'%'" : "");

    // These two forms carry no "%" in the value, since PercentInFront and PercentBehind return
    // false for modes 1 and 2 without wildcards.
    if (!HasWildcard && Mode == 1)
        return DVDBDialectOf(DBaseType).StartingWithSQL(column, value);
    if (!HasWildcard && Mode == 2)
        return DVDBDialectOf(DBaseType).ContainingSQL(column, value);
    // Left are exact matches, mode 3 and all wildcard searches. Exact with a wildcard is a like
    // without added "%": "a_c" matches three characters, not a longer text that starts with them.
    return column + (HasWildcard || Mode == 3 ? " like " : "=") + value;
}

// Needs the same mode, text and trim setting as the call that built the condition, and the
// ValueKind and HasWildcard it returned. With other values the parameter would not fit the SQL
// text.
void SetDVQueryFilterStringParameter(vcl::TParams* Params, uint8_t Mode, const std::string& ParamName,
                                     const std::string& Text, uint8_t ValueKind, TFilterParamUpperTrim ParamUpperTrim,
                                     bool HasWildcard) {
    // The condition holds a literal or the empty-or-null test, so there is no parameter to look
    // up.
    if (ValueKind == 2)
        return;
    std::string text = Text;
    ApplyDotRule(Mode, text);
    std::string v = ChangeByParamMode(text, ParamUpperTrim);
    // Kind 0 has its "%" signs in the SQL already; adding them here as well would put them in
    // twice.
    if (ValueKind == 1 && Mode != 0)
        v = (PercentInFront(Mode, HasWildcard) ? "%" : "") + v + (PercentBehind(Mode, HasWildcard) ? "%" : "");
    Params->ParamByName(ParamName)->SetAsString(v);
}

std::string DVDateTimeToFloatStr(vcl::TDateTime Value) {
    // The longest text of this format, such as -1.2345678901234567e-308, has 24 characters, so 40
    // are enough.
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", Value);
    std::string result = text;
    // LoadFromStrings of the date filter reads the text with StrToFloatDef, which expects the
    // separator of the format settings; with another one the saved date would be read as 0.
    for (char& c : result)
        if (c == '.')
            c = vcl::FormatSettings().DecimalSeparator;
    return result;
}

// ---- TDVQueryFilterBaseItem -----------------------------------------------------------

TDVQueryFilterBaseItem::TDVQueryFilterBaseItem(std::string AName, std::string AFieldExpr)
    : FName(std::move(AName)), FFieldExpr(std::move(AFieldExpr)) {}

// Signals only a real change of the flag. A setter that changes a value while the flag stays the
// same therefore has to call Changed itself.
void TDVQueryFilterBaseItem::SetActive(bool Value) {
    if (FActive == Value)
        return;
    FActive = Value;
    Changed();
}

void TDVQueryFilterBaseItem::SetIsNull(bool Value) {
    if (FIsNull == Value)
        return;
    FIsNull = Value;
    Changed();
}

void TDVQueryFilterBaseItem::SetIsNotNull(bool Value) {
    if (FIsNotNull == Value)
        return;
    FIsNotNull = Value;
    Changed();
}

// A filter has no list until it is appended, so it can be set up beforehand without signalling
// anything.
void TDVQueryFilterBaseItem::Changed() {
    if (FList)
        FList->SetChanged(true);
}

TDBaseType TDVQueryFilterBaseItem::DBaseType() const {
    return FList ? FList->DBaseType() : dbtFirebird;
}

void TDVQueryFilterBaseItem::Clear() {
    SetActive(false);
    SetIsNull(false);
    SetIsNotNull(false);
}

// The overrides copy their value directly and call this last. The activity thus comes from the
// source and is not worked out again from the value: a number filter switched on by hand with
// value 0 stays active in the copy.
void TDVQueryFilterBaseItem::Assign(const TDVQueryFilterBaseItem& Source) {
    SetActive(Source.FActive);
    SetIsNull(Source.FIsNull);
    SetIsNotNull(Source.FIsNotNull);
}

// Clears Text first because the list passes the same string to one filter after another. An
// override has to call this before adding its own condition, or the text of the previous filter
// would remain. If both flags are set, the not-null condition replaces the null one. Neither
// depends on the filter being active.
void TDVQueryFilterBaseItem::AddSQL(uint8_t, std::string& Text) {
    Text.clear();
    if (FIsNull)
        Text = FFieldExpr + " is NULL";
    if (FIsNotNull)
        Text = "not " + FFieldExpr + " is NULL";
}

// Both conditions are alternatives: with "T.NR is NULL" in Text and "T.NR=5" in V the result is
// "(T.NR is NULL or T.NR=5)". The parentheses keep the "or" inside this filter when the list adds
// " and ".
void TDVQueryFilterBaseItem::AddValueCondition(std::string& Text, const std::string& V) {
    if (V.empty())
        return;
    Text = Text.empty() ? V : "(" + Text + " or " + V + ")";
}

// The key is name and suffix without anything between them, so a suffix brings its own dot: NR
// with ".IsNull" gives NR.IsNull.
std::string TDVQueryFilterBaseItem::LineValue(const vcl::TStrings& Lines, const std::string& Suffix) const {
    return Lines.Values(FName + Suffix);
}

void TDVQueryFilterBaseItem::SetLine(vcl::TStrings& Lines, const std::string& Suffix, const std::string& Value) const {
    Lines.SetValues(FName + Suffix, Value);
}

// Any text but "J", a missing line included, switches the flag off, so loading also resets what
// was set before.
void TDVQueryFilterBaseItem::LoadFromStrings(const vcl::TStrings& Lines) {
    SetIsNull(LineValue(Lines, ".IsNull") == "J");
    SetIsNotNull(LineValue(Lines, ".IsNotNull") == "J");
}

// Kinds that write their value into the SQL text keep this empty version.
void TDVQueryFilterBaseItem::SetParams(vcl::TParams*, uint8_t) {}

void TDVQueryFilterBaseItem::SaveToStrings(vcl::TStrings& Lines) const {
    if (!FActive)
        return;
    if (FIsNull)
        SetLine(Lines, ".IsNull", "J");
    if (FIsNotNull)
        SetLine(Lines, ".IsNotNull", "J");
}

// ---- The string kinds -----------------------------------------------------------------

TDVQueryFilterTextItem::TDVQueryFilterTextItem(std::string AName, std::string AFieldExpr, int32_t ASize)
    : TDVQueryFilterBaseItem(std::move(AName), std::move(AFieldExpr)), FSize(ASize) {}

// Replacing "abc" by "abd" leaves the filter active, so SetActive signals nothing and the call of
// Changed is what tells the list. To search for empty fields, SetActive(true) has to follow
// SetValue with an empty text, because SetValue switches the filter off.
void TDVQueryFilterTextItem::SetValue(const std::string& Value) {
    FValue = Value;
    SetActive(!Value.empty());
    Changed();
}

void TDVQueryFilterTextItem::Clear() {
    TDVQueryFilterBaseItem::Clear();
    FValue.clear();
}

// Either string kind accepts the value of the other, as both derive from this class. Any other
// kind passes on its flags only. Size and trim settings stay those of the target.
void TDVQueryFilterTextItem::Assign(const TDVQueryFilterBaseItem& Source) {
    if (auto* other = dynamic_cast<const TDVQueryFilterTextItem*>(&Source)) {
        FValue = other->FValue;
        Changed();
    }
    TDVQueryFilterBaseItem::Assign(Source);
}

void TDVQueryFilterTextItem::LoadFromStrings(const vcl::TStrings& Lines) {
    TDVQueryFilterBaseItem::LoadFromStrings(Lines);
    // The activity has no line of its own; it follows from the value, and a missing line gives an
    // inactive filter.
    SetValue(LineValue(Lines, ""));
}

void TDVQueryFilterTextItem::SaveToStrings(vcl::TStrings& Lines) const {
    TDVQueryFilterBaseItem::SaveToStrings(Lines);
    if (Active())
        SetLine(Lines, "", FValue);
}

TDVQueryFilterStringItem::TDVQueryFilterStringItem(std::string AName, std::string AFieldExpr, int32_t ASize,
                                                   TFilterQueryUpperTrim AQueryUpperTrim,
                                                   TFilterParamUpperTrim AParamUpperTrim)
    : TDVQueryFilterTextItem(std::move(AName), std::move(AFieldExpr), ASize), FQueryUpperTrim(AQueryUpperTrim),
      FParamUpperTrim(AParamUpperTrim) {}

void TDVQueryFilterStringItem::Clear() {
    TDVQueryFilterTextItem::Clear();
    FAllowWildcards = false;
}

// Stores ValueKind and HasWildcard for SetParams. A change of value or mode after this call makes
// them stale until the SQL is built again.
void TDVQueryFilterStringItem::AddSQL(uint8_t Mode, std::string& Text) {
    TDVQueryFilterBaseItem::AddSQL(Mode, Text);
    if (Active())
        AddValueCondition(Text, GetDVQueryFilterStringFilter(Mode, FieldExpr(), FSize, Name(), FValue,
                                                             FAllowWildcards, FQueryUpperTrim, FParamUpperTrim,
                                                             FValueKind, FHasWildcard, false, DBaseType()));
}

void TDVQueryFilterStringItem::SetParams(vcl::TParams* Params, uint8_t Mode) {
    if (Active())
        SetDVQueryFilterStringParameter(Params, Mode, Name(), FValue, FValueKind, FParamUpperTrim, FHasWildcard);
}

// Depends on the value alone, so AddSQL and SetParams reach the same decision without storing it.
// An empty value gives false, which fits the empty-or-null condition that has no parameter.
bool TDVQueryFilterSimpleStringItem::UsesParam() const {
    return FValue.find_first_of("':`\xB4") != std::string::npos;
}

// Compares exactly in every match mode; dots and "%" have no special meaning here.
void TDVQueryFilterSimpleStringItem::AddSQL(uint8_t Mode, std::string& Text) {
    TDVQueryFilterBaseItem::AddSQL(Mode, Text);
    if (!Active())
        return;
    if (FValue.empty())
        AddValueCondition(Text, EmptyOrNullCondition(FieldExpr()));
    else if (UsesParam())
        AddValueCondition(Text, FieldExpr() + "=:" + Name());
    else
        AddValueCondition(Text, FieldExpr() + "=" + DVSQLLiteral(FValue));
}

void TDVQueryFilterSimpleStringItem::SetParams(vcl::TParams* Params, uint8_t) {
    if (Active() && UsesParam())
        Params->ParamByName(Name())->SetAsString(FValue);
}

// ---- TDVQueryFilterIntItem ------------------------------------------------------------

void TDVQueryFilterIntItem::SetValue(int64_t Value) {
    // Zero counts as "no filter". To search for 0, call SetActive(true) after SetValue(0); AddSQL
    // then writes "=0".
    FValue = Value;
    SetActive(Value != 0);
    Changed();
}

void TDVQueryFilterIntItem::Clear() {
    TDVQueryFilterBaseItem::Clear();
    FValue = 0;
    FZeroIsNull = false;
    FOrNull = false;
}

void TDVQueryFilterIntItem::Assign(const TDVQueryFilterBaseItem& Source) {
    if (auto* other = dynamic_cast<const TDVQueryFilterIntItem*>(&Source)) {
        FValue = other->FValue;
        Changed();
    }
    TDVQueryFilterBaseItem::Assign(Source);
}

void TDVQueryFilterIntItem::AddSQL(uint8_t Mode, std::string& Text) {
    TDVQueryFilterBaseItem::AddSQL(Mode, Text);
    if (!Active())
        return;
    const std::string& f = FieldExpr();
    const std::string n = std::to_string(FValue);
    if (FZeroIsNull && FValue == 0)
        AddValueCondition(Text, f + " is NULL");
    else if (FOrNull)
        AddValueCondition(Text, "(" + f + "=" + n + " or " + f + " is NULL)");
    else
        AddValueCondition(Text, f + "=" + n);
}

void TDVQueryFilterIntItem::LoadFromStrings(const vcl::TStrings& Lines) {
    TDVQueryFilterBaseItem::LoadFromStrings(Lines);
    // A missing line or a text that is no number gives 0 and so an inactive filter.
    SetValue(vcl::StrToIntDef(LineValue(Lines, ""), 0));
}

void TDVQueryFilterIntItem::SaveToStrings(vcl::TStrings& Lines) const {
    TDVQueryFilterBaseItem::SaveToStrings(Lines);
    if (Active())
        SetLine(Lines, "", std::to_string(FValue));
}

// ---- TDVQueryFilterBoolItem -----------------------------------------------------------

namespace {
// The index is the state that AddSQL switches on, and the codes are what saved filters contain. A
// new state goes at the end, together with BoolStateCount and a case in AddSQL; reordering would
// change the meaning of saved lines.
const char* const BoolStateCodes[] = {"", "J", "N", "NJ", "NN", "IN", "NIN"};
constexpr uint8_t BoolStateCount = 7;
} // namespace

void TDVQueryFilterBoolItem::SetState(uint8_t Value) {
    // An unknown state becomes 0, which also keeps the index into BoolStateCodes within the table
    // when saving.
    FState = Value < BoolStateCount ? Value : 0;
    SetActive(FState != 0);
    Changed();
}

void TDVQueryFilterBoolItem::Clear() {
    TDVQueryFilterBaseItem::Clear();
    FState = 0;
}

void TDVQueryFilterBoolItem::Assign(const TDVQueryFilterBaseItem& Source) {
    if (auto* other = dynamic_cast<const TDVQueryFilterBoolItem*>(&Source)) {
        // The two literals travel with the state, because the same state with other literals would
        // select other rows.
        FState = other->FState;
        FTrueValue = other->FTrueValue;
        FFalseValue = other->FFalseValue;
        Changed();
    }
    TDVQueryFilterBaseItem::Assign(Source);
}

void TDVQueryFilterBoolItem::AddSQL(uint8_t Mode, std::string& Text) {
    TDVQueryFilterBaseItem::AddSQL(Mode, Text);
    if (!Active())
        return;
    const std::string& f = FieldExpr();
    switch (FState) {
    case 1:
        AddValueCondition(Text, f + "=" + FTrueValue);
        break;
    case 2:
        AddValueCondition(Text, f + "=" + FFalseValue);
        break;
    // In SQL a comparison with NULL is never true, so "<>" alone would drop the rows without a
    // value. With 'J', 'N' and NULL in the column, state 2 finds only 'N', while state 3 finds 'N'
    // and NULL.
    case 3:
        AddValueCondition(Text, "(" + f + "<>" + FTrueValue + " or " + f + " is NULL)");
        break;
    case 4:
        AddValueCondition(Text, "(" + f + "<>" + FFalseValue + " or " + f + " is NULL)");
        break;
    case 5:
        AddValueCondition(Text, f + " is NULL");
        break;
    case 6:
        AddValueCondition(Text, "not " + f + " is NULL");
        break;
    default:
        break;
    }
}

void TDVQueryFilterBoolItem::LoadFromStrings(const vcl::TStrings& Lines) {
    TDVQueryFilterBaseItem::LoadFromStrings(Lines);
    const std::string code = LineValue(Lines, "");
    uint8_t state = 0;
    // Starts at 1 because the code of state 0 is the empty text; a missing line or an unknown code
    // leaves the state at 0.
    for (uint8_t i = 1; i < BoolStateCount; ++i)
        if (code == BoolStateCodes[i])
            state = i;
    // A filter saved without its literals compares with the letters of creation, not with
    // nothing (which would be no SQL at all).
    const std::string trueValue = LineValue(Lines, ".TrueValue");
    const std::string falseValue = LineValue(Lines, ".FalseValue");
    FTrueValue = trueValue.empty() ? "'J'" : trueValue;
    FFalseValue = falseValue.empty() ? "'N'" : falseValue;
    // The assignments to the literals signal nothing themselves; SetState calls Changed for them
    // too, even if the state stays the same.
    SetState(state);
}

void TDVQueryFilterBoolItem::SaveToStrings(vcl::TStrings& Lines) const {
    TDVQueryFilterBaseItem::SaveToStrings(Lines);
    if (!Active())
        return;
    SetLine(Lines, "", BoolStateCodes[FState]);
    SetLine(Lines, ".TrueValue", FTrueValue);
    SetLine(Lines, ".FalseValue", FFalseValue);
}

// ---- BCD bounds -----------------------------------------------------------------------

TDVQueryFilterBcdItem::TDVQueryFilterBcdItem(std::string AName, std::string AFieldExpr, const char* AOperator,
                                             const char* AParamPrefix, const char* AKeySuffix)
    : TDVQueryFilterBaseItem(std::move(AName), std::move(AFieldExpr)), FOperator(AOperator),
      FParamPrefix(AParamPrefix), FKeySuffix(AKeySuffix) {}

// A zero bound means no bound, and the filter is switched off.
void TDVQueryFilterBcdItem::SetValue(const vcl::TBcd& Value) {
    FValue = Value;
    SetActive(!IsZero(Value));
    Changed();
}

void TDVQueryFilterBcdItem::Clear() {
    TDVQueryFilterBaseItem::Clear();
    FValue = vcl::TBcd();
}

void TDVQueryFilterBcdItem::Assign(const TDVQueryFilterBaseItem& Source) {
    if (auto* other = dynamic_cast<const TDVQueryFilterBcdItem*>(&Source)) {
        FValue = other->FValue;
        Changed();
    }
    TDVQueryFilterBaseItem::Assign(Source);
}

// The prefix keeps the two bounds of one column apart: for T.PREIS they give "T.PREIS>=:VONPREIS"
// and "T.PREIS<=:BISPREIS", so both can be active in one query. SetParams has to form the same
// parameter name.
void TDVQueryFilterBcdItem::AddSQL(uint8_t Mode, std::string& Text) {
    TDVQueryFilterBaseItem::AddSQL(Mode, Text);
    if (Active())
        AddValueCondition(Text, FieldExpr() + FOperator + ":" + FParamPrefix + Name());
}

void TDVQueryFilterBcdItem::SetParams(vcl::TParams* Params, uint8_t) {
    if (Active())
        BcdToParam(Params->ParamByName(FParamPrefix + Name()), FValue);
}

void TDVQueryFilterBcdItem::LoadFromStrings(const vcl::TStrings& Lines) {
    TDVQueryFilterBaseItem::LoadFromStrings(Lines);
    // The suffix separates the lines of the two bounds in the same way, as PREISVon and PREISBis.
    SetValue(FieldStrToBcd(LineValue(Lines, FKeySuffix)));
}

void TDVQueryFilterBcdItem::SaveToStrings(vcl::TStrings& Lines) const {
    TDVQueryFilterBaseItem::SaveToStrings(Lines);
    if (Active())
        SetLine(Lines, FKeySuffix, BcdToFieldStr(FValue));
}

// ---- Date bounds ----------------------------------------------------------------------

TDVQueryFilterDateItem::TDVQueryFilterDateItem(std::string AName, std::string AFieldExpr, const char* AOperator,
                                               const char* AKeySuffix)
    : TDVQueryFilterBaseItem(std::move(AName), std::move(AFieldExpr)), FOperator(AOperator), FKeySuffix(AKeySuffix) {}

void TDVQueryFilterDateItem::SetValue(vcl::TDateTime Value) {
    FValue = Value;
    // The whole part of a date-time is the day and the fraction the time. A time without a day,
    // such as 0.5 for noon, therefore does not activate the filter, while 45000.5 does.
    SetActive(std::trunc(Value) != 0);
    Changed();
}

void TDVQueryFilterDateItem::Clear() {
    TDVQueryFilterBaseItem::Clear();
    FValue = 0;
}

void TDVQueryFilterDateItem::Assign(const TDVQueryFilterBaseItem& Source) {
    if (auto* other = dynamic_cast<const TDVQueryFilterDateItem*>(&Source)) {
        FValue = other->FValue;
        Changed();
    }
    TDVQueryFilterBaseItem::Assign(Source);
}

void TDVQueryFilterDateItem::AddSQL(uint8_t Mode, std::string& Text) {
    TDVQueryFilterBaseItem::AddSQL(Mode, Text);
    // The value is part of the SQL text, so this kind has no SetParams of its own, and a new date
    // always needs the SQL to be built again.
    if (Active())
        AddValueCondition(Text, FieldExpr() + FOperator +
                                    DVDBDialectOf(DBaseType()).TimeStampLiteral(vcl::DateTimeToSQLTimeStamp(FValue)));
}

void TDVQueryFilterDateItem::LoadFromStrings(const vcl::TStrings& Lines) {
    TDVQueryFilterBaseItem::LoadFromStrings(Lines);
    // Reads what DVDateTimeToFloatStr wrote; a missing or unreadable text gives 0 and so an
    // inactive filter.
    SetValue(vcl::StrToFloatDef(LineValue(Lines, FKeySuffix), 0));
}

void TDVQueryFilterDateItem::SaveToStrings(vcl::TStrings& Lines) const {
    TDVQueryFilterBaseItem::SaveToStrings(Lines);
    if (Active())
        SetLine(Lines, FKeySuffix, DVDateTimeToFloatStr(FValue));
}

// ---- TDVQueryFilterList ---------------------------------------------------------------

void TDVQueryFilterList::Append(std::unique_ptr<TDVQueryFilterBaseItem> Item) {
    // Item must not be null. The plain pointer back to the list stays valid because the list owns
    // the filter and cannot be copied.
    Item->FList = this;
    FItems.push_back(std::move(Item));
}

namespace {
std::string NameOr(const std::string& ParamName, const std::string& Column) {
    return ParamName.empty() ? Column : ParamName;
}
} // namespace

TDVQueryFilterStringItem* TDVQueryFilterList::AddStringFilter(const std::string& Alias, const std::string& Column,
                                                              int32_t Size, TFilterQueryUpperTrim QueryUpperTrim,
                                                              TFilterParamUpperTrim ParamUpperTrim,
                                                              const std::string& ParamName) {
    return Add(std::make_unique<TDVQueryFilterStringItem>(NameOr(ParamName, Column), Alias + "." + Column, Size,
                                                          QueryUpperTrim, ParamUpperTrim));
}

TDVQueryFilterSimpleStringItem* TDVQueryFilterList::AddSimpleStringFilter(const std::string& Alias,
                                                                          const std::string& Column, int32_t Size,
                                                                          const std::string& ParamName) {
    return Add(std::make_unique<TDVQueryFilterSimpleStringItem>(NameOr(ParamName, Column), Alias + "." + Column, Size));
}

// Covers the kinds whose constructor takes just the name and the field expression; Int, for
// example, gives AddIntFilter, which returns a TDVQueryFilterIntItem. The string kinds need more
// arguments and are written out above.
#define KX_ADD_FILTER(Kind)                                                                                            \
    TDVQueryFilter##Kind##Item* TDVQueryFilterList::Add##Kind##Filter(                                                 \
        const std::string& Alias, const std::string& Column, const std::string& ParamName) {                          \
        return Add(std::make_unique<TDVQueryFilter##Kind##Item>(NameOr(ParamName, Column), Alias + "." + Column));     \
    }
KX_ADD_FILTER(Int)
KX_ADD_FILTER(Bool)
KX_ADD_FILTER(GEBcd)
KX_ADD_FILTER(LEBcd)
KX_ADD_FILTER(GEDate)
KX_ADD_FILTER(LEDate)
#undef KX_ADD_FILTER

void TDVQueryFilterList::ClearAll() {
    // Clearing an inactive filter may signal nothing, so the list is marked as changed below in
    // any case. The manual flag of each filter is kept.
    for (auto& item : FItems)
        item->Clear();
    FChanged = true;
}

void TDVQueryFilterList::ClearLinkObjFilters() {
    for (auto& item : FItems)
        item->ClearLinkObj();
    FChanged = true;
}

// Returns the first match in creation order, or null. The two bounds of one column usually share a
// name, so the second one is not found this way.
TDVQueryFilterBaseItem* TDVQueryFilterList::FindByName(const std::string& Name) const {
    for (auto& item : FItems)
        if (SameText(item->Name(), Name, false))
            return item.get();
    return nullptr;
}

bool TDVQueryFilterList::CopyFrom(const TDVQueryFilterList& Other) {
    // Set before the loop so that a copy that stops halfway is marked as well; the filters copied
    // until then keep their new values.
    FChanged = true;
    for (int32_t i = 0; i < Other.Count(); ++i) {
        const TDVQueryFilterBaseItem* source = Other.Items(i);
        TDVQueryFilterBaseItem* target = nullptr;
        // The same position is tried first because names can repeat. With a lower bound PREIS at 0
        // and an upper bound PREIS at 1 in both lists, each finds its partner, whereas FindByName
        // would return the lower bound for both.
        if (i < Count() && SameText(Items(i)->Name(), source->Name(), false))
            target = Items(i);
        else
            target = FindByName(source->Name());
        if (target) {
            // Filters of this list that the other one lacks are not touched and keep their values.
            target->Assign(*source);
        } else if (source->Active()) {
            RuntimeMessageBox("CopyFilter: " + source->Name() + " nicht gefunden.", "", 0);
            return false;
        }
    }
    return true;
}

// Returns only the joined conditions, without the word "where", and an empty text if no filter has
// one. Though const, it changes the filters: the string kind records how it passes its value.
std::string TDVQueryFilterList::FilterSQL(uint8_t Mode) const {
    std::string result;
    std::string text;
    for (auto& item : FItems) {
        if (item->Manual())
            continue;
        item->AddSQL(Mode, text);
        if (text.empty())
            continue;
        if (!result.empty())
            result += " and ";
        result += text;
    }
    return result;
}

// Leaves out the manual filters just as FilterSQL does, since their parameters do not occur in its
// text.
void TDVQueryFilterList::SetParams(vcl::TParams* Params, uint8_t Mode) const {
    for (auto& item : FItems)
        if (!item->Manual())
            item->SetParams(Params, Mode);
}

// Manual filters are loaded too, and a filter without lines is reset, so the lines describe the
// complete state of the values.
void TDVQueryFilterList::LoadFromStrings(const vcl::TStrings& Lines) {
    for (auto& item : FItems)
        item->LoadFromStrings(Lines);
}

// Inactive filters write nothing and remove nothing. Lines should therefore hold no entries of an
// earlier save, or an old value would come back on loading.
void TDVQueryFilterList::SaveToStrings(vcl::TStrings& Lines) const {
    for (auto& item : FItems)
        item->SaveToStrings(Lines);
}
