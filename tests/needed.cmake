# SPDX-License-Identifier: MIT
# cmake -DPROGRAM=FILE -DOBJDUMP=objdump -P needed.cmake: fails when the program would load, as
# it starts, a library the class book opens only on first use (minizip, libxlsxwriter, qpdf;
# classbook/lazylibs.cpp): named in its dynamic section, or brought in by one that is.
set(lazy "lib(minizip|xlsxwriter|qpdf)\\.so")
execute_process(COMMAND ${OBJDUMP} -p ${PROGRAM} OUTPUT_VARIABLE dump RESULT_VARIABLE status)
string(REGEX MATCHALL "NEEDED +[^\n]+" needed "${dump}")
# A dump that names no Qt was not read: the check would pass on nothing.
if(NOT status EQUAL 0 OR NOT needed MATCHES "libQt6Core\\.so")
  message(FATAL_ERROR "${PROGRAM}: its dynamic section could not be read")
endif()
foreach(entry IN LISTS needed)
  if(entry MATCHES "${lazy}")
    message(FATAL_ERROR "${PROGRAM}: ${entry}; it is opened on first use and must not be linked")
  endif()
endforeach()
execute_process(COMMAND ldd ${PROGRAM} OUTPUT_VARIABLE loaded RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT loaded MATCHES "libQt6Core\\.so")
  message(FATAL_ERROR "${PROGRAM}: ldd could not list what it loads")
endif()
string(REGEX MATCHALL "[^\t\n ]*${lazy}[^\n]*" found "${loaded}")
if(found)
  message(FATAL_ERROR "${PROGRAM} loads as it starts: ${found}")
endif()
