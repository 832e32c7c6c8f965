// The business rules of addresses: the defaults of a new address, the phone search index on
// every write, the display columns, and the filter options that become the conditions of the
// where clause (deleted addresses, kind, name and e-mail searches that look into the contact
// persons and the extra e-mail addresses, group, bank and town present, private addresses,
// the sales representative); numbering a new address and taking over a template's groups.
#pragma once

#include "datamodel/Adressen.h"
#include "datamodel/vzbaseobj.h"

#include <cstdint>
#include <optional>
#include <string>

class TCustomAdressen : public TBaseAdressen {
public:
    using TBaseAdressen::TBaseAdressen;

    // ---- Filter options (a change makes the next open build its SQL again)
    // The kind filter (one ART code), also the kind of a new address.
    const std::string& Art() const { return FArt; }
    void SetArt(const std::string& Value);
    // Only addresses assigned to this group in GRZUORD; 0 is off.
    int64_t GruppeLfdnr() const { return FGruppeLfdnr; }
    void SetGruppeLfdnr(int64_t Value);
    bool HasBank() const { return FHasBank; }
    void SetHasBank(bool Value);
    bool HasOrt() const { return FHasOrt; }
    void SetHasOrt(bool Value);
    // The private-address rule for the program's user.
    bool PrivatFilter() const { return FPrivatFilter; }
    void SetPrivatFilter(bool Value);
    // The full-text search text for the address's contact persons.
    const std::string& VolltextAP() const { return FVolltextAP; }
    void SetVolltextAP(const std::string& Value);
    // Deleted addresses too, and the kind compared without regard to case.
    bool MitGeloeschten() const { return FMitGeloeschten; }
    void SetMitGeloeschten(bool Value);
    // Only addresses whose VERTRETERLFDNR is this object's LFDNR; none is off.
    TDVDBObject* Vertreter() const { return FVertreter; }
    void SetVertreter(TDVDBObject* Value);
    // Every post stamps LETZTERKONTAKT with today's date.
    bool SetLetzterKontakt = false;

    // ---- Numbering
    // Appends a new address, numbers and posts it with the generator (when given), takes
    // over the template's groups (copyGroups), leaves it in edit state; the template's LFDNR
    // or 0.
    virtual int64_t AppendWithNumber(const vcl::IPtr<IDVDBGenerator>& Generator, bool FromTemplate, bool CopyGroups);
    // The address whose group assignments a new one takes over; none here.
    virtual int64_t GetTemplateLfdnr();
    // NR := the generator's next value, right-aligned to the column, then posts; a number
    // that the unique key on NR and ART refuses is replaced by the next one, at most
    // MaxNumberAttempts times; then the last refusal is raised with the row still being
    // inserted or edited. Any other error is raised at once.
    void AssignNextNumber(const vcl::IPtr<IDVDBGenerator>& Generator);
    static constexpr int MaxNumberAttempts = 100;
    // Copies the group assignments of the address Source to this one.
    void CopyGroupAssignments(int64_t Source);

    void ResetState() override;
    std::string GetFullTextSQL() override;
    void BuildWhere() override;
    void SetFilterParams(vcl::TParams* Params) override;
    void LoadFilter(const vcl::TStrings& Lines) override;
    void SaveFilter(vcl::TStrings& Lines) override;
    void ClearFilter() override;
    void CopyFilter(TDVDBObject* Other) override;
    void UseSingleDS() override;

protected:
    void DoNewRecord() override;
    void DoCalcFields() override;
    void DoBeforePost() override;

private:
    // What the last BuildWhere wrote of one string condition, for its parameter.
    struct TStringCondition {
        std::string ParamName;
        uint8_t ValueKind = 0;
        bool HasWildcard = false;
    };
    // One of the name and e-mail searches: the filter's text on the address's column and
    // on the contact persons' (and the extra e-mail addresses').
    struct TSearchConditions {
        bool Written = false;
        std::string Text;
        std::vector<TStringCondition> Parts;
    };

    std::string StringCondition(const std::string& Column, int32_t Size, const std::string& ParamName,
                                const std::string& Text, std::vector<TStringCondition>& Parts) const;
    void AddSearch(const char* FilterName, TDVQueryFilterStringItem* Filter, const std::string& Column, int32_t Size,
                   int32_t ContactSize, int32_t EMailSize, TSearchConditions& Written);
    void SetSearchParams(vcl::TParams* Params, const TSearchConditions& Search) const;
    void ForgetWrittenConditions();
    // A column's text, empty when the live database lacks the column.
    std::string TextOf(const char* OutputName) const;

    std::string FArt;
    int64_t FGruppeLfdnr = 0;
    bool FHasBank = false;
    bool FHasOrt = false;
    bool FPrivatFilter = false;
    std::string FVolltextAP;
    bool FMitGeloeschten = false;
    TDVDBObject* FVertreter = nullptr;

    // What the last BuildWhere wrote, valid until the next one.
    TSearchConditions FEMail, FName, FVorname;
    bool FGruppeWritten = false;
    bool FVertreterWritten = false;
    std::optional<TPrivatAdressenCondition> FPrivatWritten;
};
