#include "datamodel/vzcatalog.h"

#include "datamodel/vzbaseobj.h"

namespace {

std::vector<TCatalogTable> MakeCatalogTables() {
    std::vector<TCatalogTable> t;
#define KX_TABLE(T) t.push_back({#T, &T##_Exists, {}});
#define KX_TEXT(T, F, Type, Size, Initial, Flags)                                                                      \
    t.back().Fields.push_back(                                                                                         \
        {#F, Type, Size, Initial, Flags, false, &T##_##F##_Exists, &T##_##F##_Size, &T##_##F##_UTF8, nullptr});
#define KX_VARCHAR(T, F, Size, Flags) KX_TEXT(T, F, dvftVarchar, Size, Size, Flags)
#define KX_CHAR(T, F, Size, Flags) KX_TEXT(T, F, dvftChar, Size, Size, Flags)
#define KX_ACCOUNT(T, F, Size, Initial, Flags) KX_TEXT(T, F, dvftVarchar, Size, Initial, Flags)
#define KX_MEMO(T, F, Flags)                                                                                           \
    t.back().Fields.push_back({#F, dvftMemo, 0, 0, Flags, false, &T##_##F##_Exists, nullptr, &T##_##F##_UTF8, nullptr});
#define KX_COLUMN(T, F, Type, Flags)                                                                                   \
    t.back().Fields.push_back({#F, Type, 0, 0, Flags, false, &T##_##F##_Exists, nullptr, nullptr, nullptr});
#define KX_DELETED(T, F)                                                                                               \
    t.back().Fields.push_back({#F, dvftNone, 0, 0, 0, true, nullptr, nullptr, nullptr, nullptr});
#define KX_LABEL(T, F) t.back().Fields.back().DisplayLabel = &T##_##F##_DisplayLabel;
#include "datamodel/vzcatalog.def"
#undef KX_TEXT
    return t;
}

} // namespace

const TCatalogColumn* TCatalogTable::FindField(const std::string& Name) const {
    for (const TCatalogColumn& c : Fields)
        if (Name == c.Field)
            return &c;
    return nullptr;
}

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
