#include "database/DVDBTypes.h"

#include "tests/database/DbProviders.h"

#include <gtest/gtest.h>

#include <string>

using dbtest::Family;
using dbtest::Server;

namespace {

// MariaDB keeps dates that are no dates: its zero date, and any day of a month under
// ALLOW_INVALID_DATES. The framework's field reads them without an error.
TEST(LiveStamps, MariaDBDatesThatAreNoDatesReadAsEmpty) {
    KX_CONNECT_OR_SKIP(Server::MariaDB, params, conn);
    dbtest::Recreate(*conn, "ST_BAD", "create table ST_BAD (ID integer not null primary key, T datetime)");
    conn->ExecuteDirect("set session sql_mode = concat(@@sql_mode, ',ALLOW_INVALID_DATES')");
    conn->ExecuteDirect("insert into ST_BAD values (1, '0000-00-00 00:00:00'), (2, '2023-02-30 10:00:00'), "
                        "(3, '2024-03-12 15:30:00')");
    DVDBTypesInitialization();
    for (Family family : {Family::DBX, Family::Uni}) {
        auto provider = dbtest::OpenProvider(family, Server::MariaDB, params);
        auto q = provider->CreateQuery("select T from ST_BAD order by ID", true);
        q->Open();
        vcl::TDataSet* ds = q->DataSet;
        auto* field = dynamic_cast<TDVSQLTimeStampField*>(ds->FieldByName("T"));
        if (family == Family::Uni && !field) {
            // The UniDAC family makes date-time fields of these columns.
            ds->Close();
            continue;
        }
        ASSERT_NE(field, nullptr) << dbtest::FamilyName(family);
        EXPECT_EQ(field->AsDateTime(), 0);
        EXPECT_EQ(field->Text(), "");
        ds->Next();
        EXPECT_EQ(field->AsDateTime(), 0);
        EXPECT_TRUE(field->AsVariant().IsNull());
        EXPECT_EQ(field->Text(), "");
        EXPECT_EQ(field->AsSQLTimeStamp(), vcl::NullSQLTimeStamp);
        vcl::TSQLTimeStamp raw;
        ASSERT_TRUE(field->GetStamp(raw));
        EXPECT_EQ(raw.Day, 30);
        ds->Next();
        EXPECT_EQ(field->Text(), "12.03.2024 15:30:00");
        ds->Close();
    }
}

} // namespace
