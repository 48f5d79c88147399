# The packages the installed headers use, found the same way by the build and
# by the installed package: one line per package. A public package named in a
# platform_library call needs its line here, and then reaches callers of
# alarmdb::alarmdb with nothing more to add. Packages only the library's own
# code uses (SQLite, libpq) are private: the build finds them itself, and a
# caller needs neither their development files nor their include folders.
# alarmdb_dependency is find_package(... REQUIRED) in the build and
# find_dependency in the installed package.
list(PREPEND CMAKE_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR})

alarmdb_dependency(Threads)
alarmdb_dependency(ACE)
