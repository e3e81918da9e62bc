# Install rules of the suite. A program's own CMakeLists adds one line:
#   larkloom_install_program(lmclient COMPONENT client [DAEMON] [HELP page.html ...])
# which installs the program into bin/ (a DAEMON into sbin/, its manual page in section 8), and by
# its name, when they exist:
#   dist/desktop/<program>.desktop and dist/icons/<program>.svg   (desktop entry and icon)
#   dist/man/<program>.h2m                                        (manual page, help2man from --help)
#   dist/completion/<program>                                     (bash completion)
# A systemd unit: larkloom_install_unit(loomsited.service.in COMPONENT server).
include(GNUInstallDirs)

set(LARKLOOM_DIST_DIR ${PROJECT_SOURCE_DIR}/dist)
set(LARKLOOM_INSTALL_HELPDIR ${CMAKE_INSTALL_DATADIR}/larkloom/help)
# The programs find their help pages from their own folder, so an installed tree runs from any prefix.
file(RELATIVE_PATH LARKLOOM_HELP_FROM_BINDIR /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${LARKLOOM_INSTALL_HELPDIR})

# The windows show the version as "d.dd" and help file names take three digits: one digit each.
foreach(part MAJOR MINOR PATCH)
  if(NOT PROJECT_VERSION_${part} MATCHES "^[0-9]$")
    message(FATAL_ERROR "project(VERSION) needs one digit in each of its three parts, not ${PROJECT_VERSION}")
  endif()
endforeach()
set(LARKLOOM_CLIENT_VERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}${PROJECT_VERSION_PATCH}")

configure_file(${CMAKE_CURRENT_LIST_DIR}/suite.h.in ${PROJECT_BINARY_DIR}/generated/larkloom/suite.h @ONLY)
add_library(larkloom_suite INTERFACE)
target_include_directories(larkloom_suite INTERFACE ${PROJECT_BINARY_DIR}/generated)

option(LARKLOOM_BUILD_MANUALS "Build the manual pages (needs help2man)" ON)
if(LARKLOOM_BUILD_MANUALS)
  find_program(HELP2MAN help2man REQUIRED)
  find_program(GZIP gzip REQUIRED)
endif()

# Builds <program>.<section>.gz from the program's --help and --version and the sections of the
# .h2m file (cmake/manualpage.cmake).
function(larkloom_add_manual target h2m section component)
  set(page ${CMAKE_CURRENT_BINARY_DIR}/${target}.${section})
  add_custom_command(OUTPUT ${page}.gz
    COMMAND ${CMAKE_COMMAND} -DHELP2MAN=${HELP2MAN} -DPROGRAM=$<TARGET_FILE:${target}> -DH2M=${h2m}
      -DSECTION=${section} -DOUTPUT=${page} -P ${PROJECT_SOURCE_DIR}/cmake/manualpage.cmake
    COMMAND ${GZIP} -9nf ${page}
    DEPENDS ${target} ${h2m} ${PROJECT_SOURCE_DIR}/cmake/manualpage.cmake
    COMMENT "Manual page for ${target}"
    VERBATIM)
  add_custom_target(${target}_manual ALL DEPENDS ${page}.gz)
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section} COMPONENT ${component})
endfunction()

function(larkloom_install_program target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "DAEMON" "COMPONENT" "HELP")
  if(NOT arg_COMPONENT)
    message(FATAL_ERROR "larkloom_install_program(${target}) needs COMPONENT client or server")
  endif()
  if(arg_DAEMON)
    set(destination ${CMAKE_INSTALL_SBINDIR})
    set(section 8)
  else()
    set(destination ${CMAKE_INSTALL_BINDIR})
    set(section 1)
  endif()
  install(TARGETS ${target} RUNTIME DESTINATION ${destination} COMPONENT ${arg_COMPONENT})
  if(arg_HELP)
    install(FILES ${arg_HELP} DESTINATION ${LARKLOOM_INSTALL_HELPDIR} COMPONENT ${arg_COMPONENT})
  endif()
  set(desktop ${LARKLOOM_DIST_DIR}/desktop/${target}.desktop)
  if(EXISTS ${desktop})
    install(FILES ${desktop} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT ${arg_COMPONENT})
    install(FILES ${LARKLOOM_DIST_DIR}/icons/${target}.svg
      DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT ${arg_COMPONENT})
  endif()
  set(completion ${LARKLOOM_DIST_DIR}/completion/${target})
  if(EXISTS ${completion})
    install(FILES ${completion} DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
      COMPONENT ${arg_COMPONENT})
  endif()
  set(h2m ${LARKLOOM_DIST_DIR}/man/${target}.h2m)
  if(LARKLOOM_BUILD_MANUALS AND EXISTS ${h2m})
    larkloom_add_manual(${target} ${h2m} ${section} ${arg_COMPONENT})
  endif()
endfunction()

# Installs a systemd unit into lib/systemd/system under the prefix. @LARKLOOM_SBINDIR@ and
# @LARKLOOM_BINDIR@ in it become the installed programs' folders, taken when installing, so the
# package's unit names /usr/sbin and one installed by hand names its own prefix.
function(larkloom_install_unit source)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "COMPONENT" "")
  get_filename_component(name ${source} NAME)
  string(REGEX REPLACE "\\.in$" "" name ${name})
  get_filename_component(source ${source} ABSOLUTE)
  set(unit ${CMAKE_CURRENT_BINARY_DIR}/${name})
  install(CODE "
    set(LARKLOOM_SBINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_SBINDIR}\")
    set(LARKLOOM_BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    configure_file(\"${source}\" \"${unit}\" @ONLY)
  " COMPONENT ${arg_COMPONENT})
  install(FILES ${unit} DESTINATION lib/systemd/system COMPONENT ${arg_COMPONENT})
endfunction()
