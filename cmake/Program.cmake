# SPDX-License-Identifier: MIT

# tallyfen_add_program(NAME ID id [SOURCES file...] [LIBS target...])
#
# Adds a program of the tree: the library NAME_form of its window (from SOURCES, linking LIBS,
# so the tests and other programs link the same code), the executable NAME from main.cpp, and
# its installation with its desktop files: the launcher entry, the AppStream metainfo and the
# icons of data/, all named by the reverse-DNS id ID; the icon's PNGs are compiled in too. main.cpp gets the id as TALLYFEN_APP_ID.
# Without SOURCES, main.cpp links LIBS itself.

include(GNUInstallDirs)

cmake_path(SET TALLYFEN_DATA_DIR NORMALIZE "${CMAKE_CURRENT_LIST_DIR}/../data")

function(tallyfen_add_program name)
  cmake_parse_arguments(P "" "ID" "SOURCES;LIBS" ${ARGN})
  if(NOT P_ID)
    message(FATAL_ERROR "tallyfen_add_program(${name}) needs ID")
  endif()

  set(libs ${P_LIBS})
  if(P_SOURCES)
    add_library(${name}_form STATIC ${P_SOURCES})
    target_link_libraries(${name}_form PUBLIC ${P_LIBS})
    set(libs ${name}_form)
  endif()
  qt_add_executable(${name} main.cpp)
  target_link_libraries(${name} PRIVATE ${libs})
  target_compile_definitions(${name} PRIVATE TALLYFEN_APP_ID="${P_ID}")
  # The icon compiled in, for when the icon theme lacks it (runtime::ProgramIcon).
  set(icons)
  foreach(size IN ITEMS 16 32 48 64 128 256)
    list(APPEND icons ${TALLYFEN_DATA_DIR}/icons/${size}x${size}/${P_ID}.png)
  endforeach()
  qt_add_resources(${name} ${name}_icon PREFIX /tallyfen/icons BASE ${TALLYFEN_DATA_DIR}/icons
                   FILES ${icons})

  install(TARGETS ${name})
  set(data ${TALLYFEN_DATA_DIR})
  set(share ${CMAKE_INSTALL_DATADIR})
  install(FILES ${data}/${P_ID}.desktop DESTINATION ${share}/applications)
  install(FILES ${data}/${P_ID}.metainfo.xml DESTINATION ${share}/metainfo)
  install(FILES ${data}/icons/${P_ID}.svg DESTINATION ${share}/icons/hicolor/scalable/apps)
  foreach(size IN ITEMS 16 32 48 64 128 256)
    install(FILES ${data}/icons/${size}x${size}/${P_ID}.png
            DESTINATION ${share}/icons/hicolor/${size}x${size}/apps)
  endforeach()
endfunction()
