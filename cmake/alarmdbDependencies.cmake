# The packages the library and its installed headers depend on, found the same
# way by the build and by the installed package: one line per package.
# alarmdb_dependency is find_package(... REQUIRED) in the build and
# find_dependency in the installed package.
list(APPEND CMAKE_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR})
alarmdb_dependency(Threads)
alarmdb_dependency(SQLite3)
alarmdb_dependency(ACE)
