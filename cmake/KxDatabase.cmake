# The database client libraries of the native driver layer, and the CTest fixtures that
# start a private server of each kind for the tests that need one.

find_path(KX_IBASE_INCLUDE ibase.h REQUIRED)
find_library(KX_FBCLIENT fbclient REQUIRED)
pkg_check_modules(KX_PQ REQUIRED IMPORTED_TARGET libpq)
pkg_check_modules(KX_MARIADB REQUIRED IMPORTED_TARGET libmariadb)
if(NOT TARGET KxDb::fbclient)
    add_library(KxDb::fbclient UNKNOWN IMPORTED)
    set_target_properties(KxDb::fbclient PROPERTIES IMPORTED_LOCATION ${KX_FBCLIENT}
                                                    INTERFACE_INCLUDE_DIRECTORIES ${KX_IBASE_INCLUDE})
endif()

# Where the fixtures leave the connection settings of the servers they started.
set(KX_DB_SERVER_DIR ${CMAKE_BINARY_DIR}/testenv/dbservers CACHE INTERNAL "")

# kx_db_fixtures(): one setup and one cleanup test per server kind (postgresql, mariadb,
# firebird), all of the one fixture "db_servers" that a test requires to have them running.
function(kx_db_fixtures)
    set(script ${PROJECT_SOURCE_DIR}/tests/fixtures/db/dbserver)
    foreach(kind postgresql mariadb firebird)
        add_test(NAME db_server_${kind}_start COMMAND bash ${script} start ${kind} ${KX_DB_SERVER_DIR})
        add_test(NAME db_server_${kind}_stop COMMAND bash ${script} stop ${kind} ${KX_DB_SERVER_DIR})
        set_tests_properties(db_server_${kind}_start PROPERTIES FIXTURES_SETUP db_servers TIMEOUT 120)
        set_tests_properties(db_server_${kind}_stop PROPERTIES FIXTURES_CLEANUP db_servers TIMEOUT 60)
    endforeach()
endfunction()
