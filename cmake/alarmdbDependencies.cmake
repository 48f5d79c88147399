# The packages the library and its installed headers depend on, found the same
# way by the build and by the installed package: one line per package. An
# outside target named in a platform_library call needs its package here, and
# then reaches callers of alarmdb::alarmdb with nothing more to add.
# alarmdb_dependency is find_package(... REQUIRED) in the build and
# find_dependency in the installed package.
list(PREPEND CMAKE_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR})

alarmdb_dependency(Threads)
alarmdb_dependency(SQLite3)
alarmdb_dependency(PostgreSQL)
alarmdb_dependency(ACE)
