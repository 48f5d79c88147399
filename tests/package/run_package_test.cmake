# Script of the package test (cmake -P): install, check what was installed and
# what the library exports, then build outside programs against the installed
# copy only, as a new user would: through find_package with the build's
# compiler and with clang++, the programs of the README among them, and the
# README's minimal program once more through pkg-config on a plain command
# line; run them.
cmake_minimum_required(VERSION 3.16)

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}")
  endif()
  message(STATUS "${what}: ok")
endfunction()

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
run("install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

# What was installed: the versioned library, and no header of the tests or of
# the platform's inside.
file(GLOB_RECURSE uninstalled ${prefix}/include/*TestHooks.h ${prefix}/include/*TraceCapture.h
  ${prefix}/include/*Engine.h)
if(uninstalled)
  message(FATAL_ERROR "headers only tests or the library itself use were installed: ${uninstalled}")
endif()
file(GLOB sonamed ${prefix}/lib*/libalarmdb.so.[0-9])
if(NOT sonamed)
  message(FATAL_ERROR "no libalarmdb.so.<version> installed")
endif()
get_filename_component(libdir ${sonamed} DIRECTORY)

# Every installed header marks its declarations exported; the names they
# declare are what the library may export.
file(GLOB_RECURSE headers ${prefix}/include/*.h)
set(exported_words "")
set(exported_namespaces "")
set(hidden_namespaces "")
foreach(header ${headers})
  file(READ ${header} text)
  string(FIND "${text}" "#pragma GCC visibility push(default)" push)
  string(FIND "${text}" "#pragma GCC visibility pop" pop REVERSE)
  if(push EQUAL -1 OR pop LESS push)
    message(FATAL_ERROR "${header} does not wrap its declarations in "
      "#pragma GCC visibility push(default) ... pop: the library would not export them")
  endif()
  math(EXPR length "${pop} - ${push}")
  string(SUBSTRING "${text}" ${push} ${length} declared)
  string(SUBSTRING "${text}" 0 ${push} before)
  string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*" words "${declared}")
  list(APPEND exported_words ${words})
  string(REGEX MATCHALL "namespace [A-Za-z_][A-Za-z0-9_]* {" opened "${declared}")
  list(APPEND exported_namespaces ${opened})
  string(REGEX MATCHALL "namespace [A-Za-z_][A-Za-z0-9_]* {" opened "${before}")
  list(APPEND hidden_namespaces ${opened})
endforeach()
list(REMOVE_DUPLICATES exported_words)
list(TRANSFORM exported_namespaces REPLACE "namespace ([A-Za-z0-9_]+) {" "\\1")
list(TRANSFORM hidden_namespaces REPLACE "namespace ([A-Za-z0-9_]+) {" "\\1")
if(hidden_namespaces AND exported_namespaces)
  list(REMOVE_ITEM hidden_namespaces ${exported_namespaces})
endif()

# What the library exports: only those names (and the standard library's
# templates and operators made for them); no test hook, no namespace of its
# inside. Each symbol's owner comes from its mangled name.
execute_process(COMMAND ${NM} -D --defined-only ${sonamed}
  COMMAND awk -f ${CMAKE_CURRENT_LIST_DIR}/symbol_owners.awk
  RESULT_VARIABLE rc OUTPUT_VARIABLE owned ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR owned STREQUAL "")
  message(FATAL_ERROR "nm -D ${sonamed} failed: ${err}")
endif()
string(REPLACE "\n" ";" owned "${owned}")
set(strays "")
foreach(line ${owned})
  string(REGEX REPLACE "\t.*" "" owner "${line}")
  string(REGEX REPLACE ".*\t" "" symbol "${line}")
  if(symbol MATCHES "testhooks|_GLOBAL__N")
    list(APPEND strays ${symbol})
  elseif(owner MATCHES "^(std|__gnu_cxx|operator)$")
    continue()
  elseif(NOT owner IN_LIST exported_words OR owner IN_LIST hidden_namespaces)
    list(APPEND strays ${symbol})
  endif()
endforeach()
if(strays)
  list(SUBLIST strays 0 20 shown)
  execute_process(COMMAND c++filt ${shown} OUTPUT_VARIABLE shown)
  list(LENGTH strays count)
  message(FATAL_ERROR "the installed library exports ${count} symbols that no installed header "
    "declares (test hooks, anonymous namespaces, the library's inside), e.g.:\n${shown}")
endif()

# SQLite and libpq are the library's own business: neither the CMake package
# nor the pkg-config file asks a caller for them.
file(GLOB package_files ${libdir}/cmake/alarmdb/*.cmake)
foreach(file ${package_files} ${libdir}/pkgconfig/alarmdb.pc)
  file(STRINGS ${file} asked REGEX "SQLite::|PostgreSQL::|dependency\\((SQLite3|PostgreSQL)|^(Requires|Libs|Cflags).*(sqlite|libpq|-lpq|postgresql)")
  if(asked)
    message(FATAL_ERROR "${file} asks a caller for a private dependency (SQLite or libpq):\n${asked}")
  endif()
endforeach()

# The README's programs, each C++ block that opens with "// <name>.cc".
set(readme_programs ${WORK_DIR}/readme)
file(MAKE_DIRECTORY ${readme_programs})
run("take the programs from the README" awk -v dir=${readme_programs}
  -f ${CMAKE_CURRENT_LIST_DIR}/readme_programs.awk ${SOURCE_DIR}/README.md)
foreach(program alarm_minimal alarm_postgres)
  if(NOT EXISTS ${readme_programs}/${program}.cc)
    message(FATAL_ERROR "the README holds no program ${program}.cc")
  endif()
endforeach()

# The outside programs, with the build's compiler and with clang++. The clang++
# build of a sanitized library stops at the headers: its programs would load
# two sanitizer runtimes.
find_program(CLANGXX clang++)
if(NOT CLANGXX)
  message(FATAL_ERROR "clang++ not found (scripts/deps.sh installs it)")
endif()
string(REPLACE ";" " " flags "${SANITIZER_FLAGS}")
set(compilers ${CXX} ${CLANGXX})
list(REMOVE_DUPLICATES compilers)
foreach(compiler ${compilers})
  get_filename_component(tag ${compiler} NAME)
  set(build ${WORK_DIR}/build-${tag})
  set(programs ON)
  set(compiler_flags "${flags}")
  if(NOT compiler STREQUAL CXX)
    set(compiler_flags "")
    if(SANITIZER_FLAGS)
      set(programs OFF)
    endif()
  endif()
  # A caller needs neither SQLite's nor libpq's development files.
  run("configure the outside program (${tag})" ${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${build}
    -DCMAKE_CXX_COMPILER=${compiler} -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_BUILD_TYPE=${BUILD_TYPE}
    "-DCMAKE_CXX_FLAGS=${compiler_flags}" "-DCMAKE_EXE_LINKER_FLAGS=${compiler_flags}"
    -DCMAKE_DISABLE_FIND_PACKAGE_SQLite3=ON -DCMAKE_DISABLE_FIND_PACKAGE_PostgreSQL=ON
    -DREADME_PROGRAMS=${readme_programs} -DBUILD_PROGRAMS=${programs})
  run("build the outside program (${tag})" ${CMAKE_COMMAND} --build ${build} -j 3)
  if(NOT programs)
    continue()
  endif()
  foreach(program alarm_consumer_cmake alarm_consumer_pkgconfig alarm_minimal)
    run("${program} (${tag})" ${build}/${program} ${WORK_DIR}/${program}-${tag}.db)
  endforeach()
  # The PostgreSQL program on the test server, in a database of its own.
  if(DEFINED ENV{ALARMDB_TEST_PGHOST} AND NOT "$ENV{ALARMDB_TEST_PGHOST}" STREQUAL "")
    set(port 5432)
    if(DEFINED ENV{ALARMDB_TEST_PGPORT})
      set(port $ENV{ALARMDB_TEST_PGPORT})
    endif()
    set(server "host=$ENV{ALARMDB_TEST_PGHOST} port=${port} user=postgres")
    set(pg_database alarmdb_package_${tag})
    string(REGEX REPLACE "[^a-z0-9_]" "_" pg_database "${pg_database}")
    run("create ${pg_database}" psql "${server} dbname=postgres" -q -c
      "drop database if exists ${pg_database}" -c "create database ${pg_database}")
    execute_process(COMMAND ${build}/alarm_postgres "${server} dbname=${pg_database}"
      RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    execute_process(COMMAND psql "${server} dbname=postgres" -q -c
      "drop database if exists ${pg_database} with (force)")
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "alarm_postgres (${tag}) failed (${rc}):\n${out}")
    endif()
    message(STATUS "alarm_postgres (${tag}): ok\n${out}")
  endif()
endforeach()

# The minimal program as the README builds it: pkg-config on a plain command
# line, and the library's folder as the program's run path.
execute_process(COMMAND ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${libdir}/pkgconfig
  pkg-config --cflags --libs alarmdb RESULT_VARIABLE rc OUTPUT_VARIABLE pc_flags)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "pkg-config --cflags --libs alarmdb failed")
endif()
separate_arguments(pc_flags UNIX_COMMAND "${pc_flags}")
run("build alarm_minimal with pkg-config" ${CXX} -std=c++17 ${SANITIZER_FLAGS}
  ${readme_programs}/alarm_minimal.cc ${pc_flags} -Wl,-rpath,${libdir}
  -o ${WORK_DIR}/alarm_minimal_pc)
run("alarm_minimal built with pkg-config" ${WORK_DIR}/alarm_minimal_pc ${WORK_DIR}/pc.db)
file(REMOVE_RECURSE ${WORK_DIR})
