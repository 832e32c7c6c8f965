/*
 * Turns a list of filter rows into the condition of an SQL query, fills the query's parameters,
 * and saves and loads the rows as name=value text. A row names its parameters after its position
 * in the list and SetParams looks them up by the same names, so the list must not change between
 * FilterSQL and SetParams. Both do nothing while the list is inactive. Rows written as SQL pass
 * through ReplaceFilterFunctions, which puts values in place of {$...} macros; these are worked
 * out when the SQL text is built, not when the query runs.
 */
#include "database/DVFilterItems.h"

#include "Runtime/kxDateUtils.h"
#include "Runtime/kxStr.h"
#include "database/DVDBDialect.h"
#include "database/DVDBTypes.h"
#include "database/DVQueryFilter.h"
#include "database/kxVZBLConnection.h"
#include "database/prgdataobj.h"
#include "platform/vcl/SqlTimSt.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <limits>

namespace {

constinit const vcl::TResStringRec SBeginsWith{" beginnt mit "};
constinit const vcl::TResStringRec SEndsWith{" endet mit "};
constinit const vcl::TResStringRec SContains{" enthält "};
constinit const vcl::TResStringRec SIsNull{" ist Null"};
constinit const vcl::TResStringRec SIsEmptyOrNull{" ist leer oder Null"};
constinit const vcl::TResStringRec SLinkAnd{"und"};
constinit const vcl::TResStringRec SLinkOr{"oder"};
constinit const vcl::TResStringRec SLinkAndNot{"und nicht"};
constinit const vcl::TResStringRec SLinkOrNot{"oder nicht"};
constinit const vcl::TResStringRec SBraceError{"Klammerfehler!"};

// Indexed by a row's Op, which SaveToText stores as a number, so reordering the entries would
// change the meaning of saved filters. The four like entries differ only in the wildcards
// RowValueText adds, and the two null tests get their full text in FilterSQL.
const char* const OperatorSQL[] = {"=",      "<>",     ">",      "<",      ">=",       "<=",
                                   " like ", " like ", " like ", " like ", " is null", " is null"};
const char* const LinkSQL[] = {"and", "or", "and not", "or not"};
// These counts bound the numbers read from saved text before they are used as an index or a type;
// they have to follow the tables when an entry is added.
constexpr uint8_t OperatorCount = 12;
constexpr uint8_t ValueTypeCount = 8;
constexpr uint8_t LinkCount = 4;

// The last microsecond of D's day, so that a bound of that day finds every row of it.
vcl::TSQLTimeStamp EndOfDayStamp(vcl::TDateTime D) {
    vcl::TSQLTimeStamp stamp = vcl::DateTimeToSQLTimeStamp(std::trunc(D));
    stamp.Hour = 23;
    stamp.Minute = 59;
    stamp.Second = 59;
    // Fractions count from 0, so the highest one within a second is one below the number per
    // second.
    stamp.Fractions = vcl::SQLTimeStampFractionsPerSecond - 1;
    return stamp;
}

// Judges by the fields of the converted timestamp instead of the fraction of the floating-point
// date, so the answer agrees with what a timestamp parameter would hold.
bool HasTimeOfDay(vcl::TDateTime D) {
    const vcl::TSQLTimeStamp stamp = vcl::DateTimeToSQLTimeStamp(D);
    return stamp.Hour || stamp.Minute || stamp.Second || stamp.Fractions;
}

std::string Flag(bool Value) {
    return Value ? "1" : "";
}

// Zero becomes empty text, as false does in Flag. LoadFromText reads an empty or absent entry as 0
// or false, so such values need no entry of their own.
std::string IntText(int64_t Value) {
    return Value ? std::to_string(Value) : "";
}

} // namespace

const char* DVFilterOperatorSQL(uint8_t Op) {
    return Op < OperatorCount ? OperatorSQL[Op] : "";
}

// Operators 0 to 6 are shown as their SQL text, and so is an unknown one, which comes out empty.
std::string DVFilterOperatorCaption(uint8_t Op) {
    switch (Op) {
    case 7:
        return vcl::LoadResString(SBeginsWith);
    case 8:
        return vcl::LoadResString(SEndsWith);
    case 9:
        return vcl::LoadResString(SContains);
    case 10:
        return vcl::LoadResString(SIsNull);
    case 11:
        return vcl::LoadResString(SIsEmptyOrNull);
    default:
        return DVFilterOperatorSQL(Op);
    }
}

const char* DVFilterLinkSQL(uint8_t Link) {
    return Link < LinkCount ? LinkSQL[Link] : "";
}

std::string DVFilterLinkCaption(uint8_t Link) {
    // In the order of LinkSQL, since the same Link number indexes both.
    static const vcl::TResStringRec* const captions[] = {&SLinkAnd, &SLinkOr, &SLinkAndNot, &SLinkOrNot};
    return Link < LinkCount ? vcl::LoadResString(*captions[Link]) : "";
}

// ---- TDVFilterItem --------------------------------------------------------------------

void TDVFilterItem::Assign(const TDVFilterItem& Source) {
    // FList is left out on purpose: the copy stays a member of its own list, and its parameter
    // names follow its position there.
    Link = Source.Link;
    AsSQL = Source.AsSQL;
    BeginBraces = Source.BeginBraces;
    EndBraces = Source.EndBraces;
    Negate = Source.Negate;
    FieldName = Source.FieldName;
    TableName = Source.TableName;
    ValueType = Source.ValueType;
    UpperField = Source.UpperField;
    TrimField = Source.TrimField;
    Op = Source.Op;
    Value = Source.Value;
    UpperValue = Source.UpperValue;
    SQLText.Assign(&Source.SQLText);
}

// The suffix that keeps the parameter names of different rows apart. A row outside a list uses 0.
std::string TDVFilterItem::Number() const {
    return std::to_string(FList ? FList->IndexOf(this) : 0);
}

bool TDVFilterItem::IsValid() const {
    if (AsSQL)
        return SQLText.Count() > 0;
    return !TableName.empty() && !FieldName.empty();
}

// Finds a ")" that comes before its "(". For "a) or (b" the depth falls to -1 at the first ")" and
// the result is true, although the braces balance in number; inside the pair FilterSQL puts around
// the text, that ")" would close the outer brace. Braces within quotes are ignored, and a doubled
// quote flips the state twice and so changes nothing.
bool TDVFilterItem::HasBraceError() const {
    if (!AsSQL)
        return false;
    bool inLiteral = false;
    int32_t depth = 0;
    for (char c : Trim(SQLText.Text())) {
        if (c == '\'')
            inLiteral = !inLiteral;
        else if (!inLiteral && c == '(')
            ++depth;
        else if (!inLiteral && c == ')' && --depth < 0)
            return true;
    }
    return false;
}

// Adds the wildcards the like operators need: "abc" with UpperValue becomes "ABC%" for operator 7,
// "%ABC" for 8 and "%ABC%" for 9. Operator 6 gets none, so the user's own pattern is used as
// typed.
std::string TDVFilterItem::RowValueText() const {
    std::string text = UpperValue ? AnsiUpperCase(Value) : Value;
    if (Op == 8 || Op == 9)
        text = "%" + text;
    if (Op == 7 || Op == 9)
        text += "%";
    return text;
}

std::string TDVFilterItem::FilterSQL() const {
    if (!IsValid())
        return "";
    const std::string n = Number();
    // Negative brace counts can come from a loaded text. Without the lower bound of 0, the
    // conversion to size_t would ask for a gigantic string.
    std::string sql(size_t(std::max(BeginBraces, 0)), '(');
    if (AsSQL) {
        if (HasBraceError())
            sql = vcl::LoadResString(SBraceError);
        else
            sql += "(" + ReplaceFilterFunctions(Trim(SQLText.Text())) + ")";
    } else {
        if (Negate)
            sql += "not ";
        const std::string plain = TableName.empty() ? FieldName : TableName + "." + FieldName;
        std::string column = plain;
        if (UpperField)
            column = "upper(" + column + ")";
        if (TrimField)
            column = "trim(" + column + ")";
        // The own pair of braces holds the "or" of this test together; otherwise a preceding "not"
        // or a neighbouring "and" would bind to its first half only.
        if (Op == 11)
            sql += "(";
        sql += column;
        if (Op == 10)
            sql += " is null";
        else if (Op == 11)
            sql += ValueType != 0 ? " is null)" : " is null or " + plain + "='')";
        else if (ValueType == 1 && Op == 0)
            sql += " between :DVFilterVon" + n + " and :DVFilterBis" + n;
        else if (ValueType == 4)
            sql += DVFilterOperatorSQL(Op) + DVSQLLiteral(RowValueText());
        else
            sql += DVFilterOperatorSQL(Op) + (":DVFilter" + n);
    }
    sql.append(size_t(std::max(EndBraces, 0)), ')');
    return sql;
}

// Params must already hold the names from this row's FilterSQL, because ParamByName raises on a
// name it cannot find. The cases here have to mirror those there: rows written as SQL, null tests
// and incomplete rows have no parameter and are left out first.
void TDVFilterItem::SetParams(vcl::TParams* Params) const {
    if (AsSQL || Op == 10 || Op == 11 || !IsValid())
        return;
    const std::string n = Number();
    const vcl::TDateTime d = vcl::StrToFloatDef(Value, 0);
    // A date is kept as the text of a floating-point number whose whole part is the day. With
    // "45000.5" the lower bound is 45000, that day's midnight, and the upper bound the last moment
    // of the same day, so the time in the value plays no part.
    if (ValueType == 1 && Op == 0) {
        Params->ParamByName("DVFilterVon" + n)->SetAsDateTime(std::trunc(d));
        Params->ParamByName("DVFilterBis" + n)->SetAsSQLTimeStamp(EndOfDayStamp(d));
        return;
    }
    // A date without a time stands for midnight. For "<=" that would drop nearly all rows of the
    // named day, so the bound moves to the day's end; a date with a time is used as entered.
    if (ValueType == 1 && (Op == 3 || Op == 5) && !HasTimeOfDay(d)) {
        Params->ParamByName("DVFilter" + n)->SetAsSQLTimeStamp(EndOfDayStamp(d));
        return;
    }
    if (ValueType == 4 || ValueType == 5 || ValueType >= ValueTypeCount)
        return;
    vcl::TParam* param = Params->ParamByName("DVFilter" + n);
    switch (ValueType) {
    case 0:
        param->SetAsString(RowValueText());
        break;
    case 1:
        param->SetAsDateTime(d);
        break;
    case 2:
        // Types 2 and 7 both keep "1" for true in Value; they differ in the column they are
        // compared with, J/N text here and 1/0 as a number for type 7.
        param->SetAsString(Value == "1" ? "J" : "N");
        break;
    case 3:
        BcdToParam(param, FmtStrToBcdDef(Value, vcl::TBcd()));
        break;
    case 6: {
        const int64_t v = vcl::StrToInt64Def(Value, 0);
        // Read as 64 bits first so that 3000000000, which does not fit 32 bits, raises instead of
        // wrapping to a negative number. Text that is no number counts as 0.
        if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
            throw vcl::ERangeError("Fehler bei Bereichsprüfung");
        param->SetAsInteger(int32_t(v));
        break;
    }
    case 7:
        param->SetAsInteger(Value == "1" ? 1 : 0);
        break;
    default:
        break;
    }
}

// ---- TDVFilterItems -------------------------------------------------------------------

TDVFilterItem* TDVFilterItems::Add() {
    auto* item = new TDVFilterItem;
    // Number needs this link. Without it every row would be number 0 and their parameters would
    // share one name.
    item->FList = this;
    AddOwned(item);
    return item;
}

TDVFilterItem* TDVFilterItems::Items(int32_t Index) const {
    // The cast relies on the list holding nothing but the TDVFilterItem objects that Add puts in.
    return static_cast<TDVFilterItem*>(TDVItemList::Items(Index));
}

std::string TDVFilterItems::FilterSQL() const {
    if (!Active)
        return "";
    std::string sql;
    for (int32_t i = 0; i < Count(); ++i) {
        const TDVFilterItem* item = Items(i);
        // The link belongs to the row it precedes, so the first row's link is not used.
        if (i > 0)
            sql += std::string(" ") + DVFilterLinkSQL(item->Link) + " ";
        sql += item->FilterSQL();
    }
    return sql;
}

void TDVFilterItems::SetParams(vcl::TParams* Params) const {
    // The same test as in FilterSQL: an inactive filter wrote no parameters, so looking for them
    // would fail.
    if (!Active)
        return;
    for (int32_t i = 0; i < Count(); ++i)
        Items(i)->SetParams(Params);
}

// Writes each row under keys that end with its number, such as FieldName0 and Op0. An empty list
// gives empty text, without even the Active entry.
std::string TDVFilterItems::SaveToText() const {
    if (Count() == 0)
        return "";
    vcl::TStringList lines;
    lines.SetValues("Count", std::to_string(Count()));
    lines.SetValues("Active", Active ? "J" : "N");
    int32_t level = 0;
    for (int32_t i = 0; i < Count(); ++i) {
        const TDVFilterItem* item = Items(i);
        const std::string n = std::to_string(i);
        const vcl::TDateTime d = vcl::StrToFloatDef(item->Value, 0);
        // Level is the depth inside the row: its opening braces count before the value is written
        // and its closing ones after. Two rows that open one brace in the first and close it in
        // the second both get Level 1. LoadFromText needs it only when a text has no brace
        // entries.
        level += item->BeginBraces;
        lines.SetValues("BeginBraces" + n, item->BeginBraces > 0 ? std::to_string(item->BeginBraces) : "");
        lines.SetValues("Level" + n, IntText(level));
        level -= item->EndBraces;
        lines.SetValues("Link" + n, IntText(item->Link));
        lines.SetValues("AsSQL" + n, Flag(item->AsSQL));
        lines.SetValues("Not" + n, Flag(item->Negate));
        lines.SetValues("FieldName" + n, item->FieldName);
        lines.SetValues("TableName" + n, item->TableName);
        lines.SetValues("ValueType" + n, IntText(item->ValueType));
        lines.SetValues("UpperField" + n, Flag(item->UpperField));
        lines.SetValues("TrimField" + n, Flag(item->TrimField));
        lines.SetValues("Op" + n, IntText(item->Op));
        lines.SetValues("Value" + n, item->Value);
        // Value is stored again under a key for its type, with dates and numbers in readable form.
        // LoadFromText prefers that key when it is filled, so a change to one side has to be made
        // on the other too.
        switch (item->ValueType) {
        case 0:
        case 4:
            lines.SetValues("SValue" + n, item->Value);
            break;
        case 1:
            if (d != 0)
                lines.SetValues("DValue" + n, vcl::DateTimeToStr(d));
            break;
        case 2:
        case 7:
            lines.SetValues("BValue" + n, Flag(item->Value == "1"));
            break;
        case 3:
            if (d != 0)
                lines.SetValues("NValue" + n, vcl::FloatToStr(d));
            break;
        case 6:
            lines.SetValues("IValue" + n, IntText(vcl::StrToInt64Def(item->Value, 0)));
            break;
        default:
            break;
        }
        lines.SetValues("UpperValue" + n, Flag(item->UpperValue));
        // Comma text puts all lines of the SQL on one, as a line break inside a value would split
        // the entry.
        lines.SetValues("SQLText" + n, item->SQLText.CommaText());
        lines.SetValues("EndBraces" + n, item->EndBraces > 0 ? std::to_string(item->EndBraces) : "");
    }
    return lines.Text();
}

// Replaces the present rows. Numbers out of range fall back to 0, and an absent Active entry
// counts as active.
void TDVFilterItems::LoadFromText(const std::string& Text) {
    Clear();
    if (Text.empty())
        return;
    vcl::TStringList lines;
    lines.SetText(Text);
    Active = lines.Values("Active") != "N";
    // 9999 marks an absent or unreadable count; no rows are loaded then.
    const int32_t count = vcl::StrToIntDef(lines.Values("Count"), 9999);
    if (count == 9999)
        return;
    // A text cannot hold more rows than lines, whatever its count says.
    const int32_t rows = std::clamp(count, 0, lines.Count());
    bool braceLines = false;
    int32_t running = 0;
    for (int32_t i = 0; i < rows; ++i) {
        const std::string n = std::to_string(i);
        auto value = [&](const char* key) { return lines.Values(key + n); };
        TDVFilterItem* item = Add();
        // Once a row has a brace entry, Level is ignored for it and all later rows. Earlier rows
        // of a text from SaveToText have Level 0, so nothing is counted twice.
        braceLines = braceLines || !value("BeginBraces").empty() || !value("EndBraces").empty();
        if (braceLines) {
            item->BeginBraces = vcl::StrToIntDef(value("BeginBraces"), 0);
        } else {
            // The older format keeps the nesting depth at each row.
            const int32_t level = vcl::StrToIntDef(value("Level"), 0);
            // Turns depths into braces by the difference to the row before. Levels 0, 1, 1, 0 give
            // the second row one opening brace and, on reaching the fourth, the third row one
            // closing brace. That is why the closing count goes to the previous row, whose own
            // entry has already been read.
            if (level > running)
                item->BeginBraces = level - running;
            else if (level < running && i > 0)
                Items(i - 1)->EndBraces = running - level;
            running = level;
        }
        const int32_t link = vcl::StrToIntDef(value("Link"), 0);
        item->Link = link >= 0 && link < LinkCount ? uint8_t(link) : 0;
        item->Negate = value("Not") == "1";
        // The two "not" links are split into the plain link and Negate: 3, "or not", becomes 1,
        // "or", with Negate set. After loading, Link is 0 or 1.
        if (item->Link >= 2) {
            item->Link -= 2;
            item->Negate = true;
        }
        item->AsSQL = value("AsSQL") == "1";
        item->FieldName = value("FieldName");
        item->TableName = value("TableName");
        const int32_t valueType = vcl::StrToIntDef(value("ValueType"), 0);
        item->ValueType = valueType >= 0 && valueType < ValueTypeCount ? uint8_t(valueType) : 0;
        item->UpperField = value("UpperField") == "1";
        item->TrimField = value("TrimField") == "1";
        const int32_t op = vcl::StrToIntDef(value("Op"), 0);
        item->Op = op >= 0 && op < OperatorCount ? uint8_t(op) : 0;
        item->Value = value("Value");
        switch (item->ValueType) {
        case 0:
        case 4:
            if (!value("SValue").empty())
                item->Value = value("SValue");
            break;
        case 1:
            if (!value("DValue").empty())
                item->Value = DVDateTimeToFloatStr(vcl::StrToDateTimeDef(value("DValue"), 0));
            break;
        case 2:
        case 7:
            if (!value("BValue").empty())
                item->Value = value("BValue");
            break;
        case 3:
            if (!value("NValue").empty())
                item->Value = vcl::FloatToStr(vcl::StrToFloatDef(value("NValue"), 0));
            break;
        case 6:
            if (!value("IValue").empty())
                item->Value = std::to_string(vcl::StrToInt64Def(value("IValue"), 0));
            break;
        default:
            break;
        }
        item->UpperValue = value("UpperValue") == "1";
        item->SQLText.SetCommaText(value("SQLText"));
        item->EndBraces = vcl::StrToIntDef(value("EndBraces"), 0);
    }
    // The older format closes what is still open after the last row.
    if (!braceLines && running > 0 && Count() > 0)
        Items(Count() - 1)->EndBraces += running;
}

void TDVFilterItems::AssignFrom(const TDVFilterItems& Other) {
    Clear();
    for (int32_t i = 0; i < Other.Count(); ++i)
        Add()->Assign(*Other.Items(i));
    Active = Other.Active;
}

// ---- Macros ---------------------------------------------------------------------------

namespace {

// The position selects the calculation in MacroValue: 0 and 1 are the user, 2 to 7 move a date by
// a count, 8 to 20 index the table in DateFunction shifted by 8, and 21 to 23 return a plain
// number. A name inserted in the middle shifts all of these.
const std::array<const char*, 24> MacroNames = {
    "BenutzerLfdnr",    "BenutzerKuerzel",  "IncDay",          "DecDay",         "IncMonth",
    "DecMonth",         "IncYear",          "DecYear",         "EndOfDay",       "WeekStartDate",
    "WeekEndDate",      "WeekEndDateTime",  "MonthStartDate",  "MonthEndDate",   "MonthEndDateTime",
    "QuarterStartDate", "QuarterEndDate",   "QuarterEndDateTime", "YearStartDate", "YearEndDate",
    "YearEndDateTime",  "WeekOf",           "MonthOf",         "YearOf"};

// Position of Pattern in Text at or after From, ignoring the case of ASCII letters.
size_t FindText(const std::string& Text, const std::string& Pattern, size_t From) {
    // The start is capped at the text's length, since an iterator past the end must not be formed.
    // toupper needs unsigned values, because a negative char is outside its domain.
    auto it = std::search(Text.begin() + std::ptrdiff_t(std::min(From, Text.size())), Text.end(), Pattern.begin(),
                          Pattern.end(), [](char a, char b) {
                              return std::toupper(static_cast<unsigned char>(a)) ==
                                     std::toupper(static_cast<unsigned char>(b));
                          });
    return it == Text.end() ? std::string::npos : size_t(it - Text.begin());
}

std::string CurrentUserKuerzel() {
    return ProgramSettings ? GetKuerzel(ProgramSettings->GetUserInfo()) : "";
}

vcl::TDateTime MacroDate(const std::string& Text) {
    return IsoStrToDateTime(ParseDate(Trim(Text)), -1);
}

vcl::TDateTime MovedDate(size_t Index, int32_t Count, vcl::TDateTime Date) {
    switch (Index) {
    case 2:
        return IncDay(Count, Date);
    case 3:
        return DecDay(Count, Date);
    case 4:
        return IncMonth(Count, Date);
    case 5:
        return DecMonth(Count, Date);
    case 6:
        return IncYear(Count, Date);
    default:
        return DecYear(Count, Date);
    }
}

std::string DateFunction(size_t Index, vcl::TDateTime D) {
    using TDateFunction = vcl::TDateTime (*)(vcl::TDateTime);
    // Must keep the order of MacroNames from EndOfDay to YearEndDateTime, as it is indexed by
    // position minus 8.
    static const TDateFunction functions[] = {
        EndOfDay,         WeekStartDate,  WeekEndDate,        WeekEndDateTime, MonthStartDate,
        MonthEndDate,     MonthEndDateTime, QuarterStartDate, QuarterEndDate,  QuarterEndDateTime,
        YearStartDate,    YearEndDate,    YearEndDateTime};
    switch (Index) {
    case 21:
        return std::to_string(WeekOfDate(D));
    case 22:
        return std::to_string(MonthOfDate(D));
    case 23:
        return std::to_string(YearOfDate(true, D));
    default:
        return DateTimeToIsoStr(functions[Index - 8](D));
    }
}

// The value of macro Index whose arguments run from A to the closing "}" at E.
std::string MacroValue(size_t Index, const std::string& Text, size_t A, size_t E) {
    if (Index == 0)
        return std::to_string(PrgData()->UserLfdnr);
    if (Index == 1)
        return CurrentUserKuerzel();
    const std::string args = Text.substr(A, E - A);
    const size_t close = args.find(')');
    // These macros take a date and a count. For "CURRENT_DATE,3)" the comma is at 12 and the
    // length is 15, so one character from 13 is taken: "3", without the closing brace. A missing
    // count means 1 and a missing date means now, so {$IncDay} is this time tomorrow.
    if (Index <= 7) {
        const size_t comma = args.find(',');
        std::string countText;
        size_t dateEnd = close == std::string::npos ? args.size() : close;
        if (comma != std::string::npos) {
            countText = Trim(args.substr(comma + 1, args.size() >= comma + 2 ? args.size() - comma - 2 : 0));
            dateEnd = comma;
        }
        const vcl::TDateTime date = MacroDate(args.substr(0, dateEnd));
        return DateTimeToIsoStr(MovedDate(Index, vcl::StrToIntDef(countText, 1), date));
    }
    return DateFunction(Index, MacroDate(close == std::string::npos ? "" : args.substr(0, close)));
}

} // namespace

// Resolves the two keywords and turns empty text into the current date and time; anything else
// comes back unchanged for the caller to convert. The keywords are recognised by comparing hashes.
std::string ParseDate(const std::string& Text) {
    const uint32_t hash = HashOf(Text, true);
    if (Text.empty() || hash == HashOf("CURRENT_TIMESTAMP", true))
        return DateTimeToIsoStr(vcl::Now());
    if (hash == HashOf("CURRENT_DATE", true))
        return DateToIsoStr(vcl::Now());
    return Text;
}

// Works through the text once for each macro name, in table order. The "(" or "}" after the name
// is part of the search, which keeps {$WeekEndDate from matching the start of {$WeekEndDateTime.
std::string ReplaceFilterFunctions(const std::string& Text) {
    std::string text = Text;
    for (size_t index = 0; index < MacroNames.size(); ++index) {
        const std::string head = std::string("{$") + MacroNames[index];
        size_t from = 0;
        for (;;) {
            size_t p = FindText(text, head + "(", from);
            if (p == std::string::npos)
                p = FindText(text, head + "}", from);
            if (p == std::string::npos)
                break;
            size_t a = p + head.size();
            if (a < text.size() && text[a] == '(')
                ++a;
            size_t e = text.find('}', a);
            // An argument that is itself a macro is resolved first. In
            // {$IncDay({$EndOfDay(CURRENT_DATE)},3)} the first "}" ends the inner macro; once that
            // is replaced by its date, the search for "}" is repeated and finds the outer one.
            if (e != std::string::npos && text.compare(a, 2, "{$") == 0) {
                text.replace(a, e - a + 1, ReplaceFilterFunctions(text.substr(a, e - a + 1)));
                e = text.find('}', a);
            }
            const std::string value = e == std::string::npos ? "" : MacroValue(index, text, a, e);
            // Empty means that the closing "}" is missing or that the user has no short name.
            // Moving on by one character is what lets the loop end.
            if (value.empty()) {
                // Left as it is; the search goes on behind it.
                from = p + 1;
                continue;
            }
            text.replace(p, e - p + 1, value);
            // Continues behind the inserted value, so it is not searched again for the same macro.
            from = p + value.size();
        }
    }
    return text;
}
