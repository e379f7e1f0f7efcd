# Install layout. The program looks for DUV2.CTL in its own directory, and an ordinary user cannot
# write into a system bin directory, so the program itself lives in lib/duv2/ beside a control
# file that is there from the start; bin/duv2 is a relative symbolic link to it (the program
# finds its directory through the link's target). duv2cmd, the command processor, is an ordinary
# program in bin/, where the program finds it when COMSPEC is unset.
set(DUV2_PROGRAM_DIR lib/duv2)
# The installed control file is the one for Debian's archivers; the built-in default that the
# program writes where none exists names OS/2 archivers.
set(duv2_control_file ${PROJECT_SOURCE_DIR}/examples/linux/DUV2.CTL)

install(TARGETS duv2 RUNTIME DESTINATION ${DUV2_PROGRAM_DIR} COMPONENT programs)
install(TARGETS duv2cmd RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT programs)
# Manual pages and the changelog are installed compressed, as man and Debian expect them; -n
# keeps the source's name and time out of the compressed file, so that a build is reproducible.
find_program(DUV2_GZIP gzip REQUIRED)
set(duv2_compressed)
foreach(source man/duv2.1 man/duv2cmd.1 packaging/debian/changelog)
  set(copy ${PROJECT_BINARY_DIR}/compressed/${source})
  add_custom_command(
    OUTPUT ${copy}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/${source} ${copy}
    COMMAND ${DUV2_GZIP} -9nf ${copy}
    DEPENDS ${PROJECT_SOURCE_DIR}/${source}
    VERBATIM)
  list(APPEND duv2_compressed ${copy}.gz)
endforeach()
add_custom_target(duv2_compressed_files ALL DEPENDS ${duv2_compressed})
install(FILES ${PROJECT_BINARY_DIR}/compressed/man/duv2.1.gz
              ${PROJECT_BINARY_DIR}/compressed/man/duv2cmd.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT programs)

# The copyright file says how the libraries came into the programs: a static program carries
# them, and names the Debian source package and version of each, as the licences of some want
# their sources to be found.
set(duv2_linked_note)
if(DUV2_STATIC_PROGRAMS AND NOT DUV2_SANITIZE)
  find_program(DUV2_DPKG_QUERY dpkg-query)
  set(duv2_static_files)
  foreach(library archive nettle acl lzma zstd lz4 bz2 z)
    list(APPEND duv2_static_files ${DUV2_STATIC_LIB_${library}})
  endforeach()
  foreach(option -print-file-name=libc.a -print-file-name=libstdc++.a -print-libgcc-file-name
                 -print-file-name=libgcc_eh.a)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} ${option} OUTPUT_VARIABLE file
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
    list(APPEND duv2_static_files ${file})
  endforeach()
  set(duv2_sources)
  foreach(file IN LISTS duv2_static_files)
    file(REAL_PATH ${file} real)
    set(owner "")
    if(DUV2_DPKG_QUERY)
      execute_process(COMMAND ${DUV2_DPKG_QUERY} -S ${real} OUTPUT_VARIABLE owner ERROR_QUIET
                      OUTPUT_STRIP_TRAILING_WHITESPACE)
    endif()
    if(NOT owner MATCHES "^([^:, ]+)")
      message(STATUS "The copyright file leaves out the source of ${file}: no package holds it")
      continue()
    endif()
    execute_process(
      COMMAND ${DUV2_DPKG_QUERY} -W "-f=\${source:Package} \${source:Version}" ${CMAKE_MATCH_1}
      OUTPUT_VARIABLE source OUTPUT_STRIP_TRAILING_WHITESPACE)
    list(APPEND duv2_sources "${source}")
  endforeach()
  list(REMOVE_DUPLICATES duv2_sources)
  list(SORT duv2_sources)
  list(JOIN duv2_sources ", " duv2_sources)
  set(duv2_linked_note
      "The programs duv2 and duv2cmd are linked statically: besides their own code they carry "
      "the libraries listed below, each under its own licence. They were built with the Debian "
      "source packages ${duv2_sources}. Those packages' copyright files give every detail.")
else()
  set(duv2_linked_note
      "This build of duv2 and duv2cmd uses the libraries listed below as shared libraries, each "
      "under its own licence.")
endif()
# Wrapped as a field of the copyright file: lines under 80 characters, each after one blank.
string(JOIN "" duv2_linked_note ${duv2_linked_note})
string(REPLACE " " ";" duv2_words "${duv2_linked_note}")
set(DUV2_LINKED_NOTE)
set(duv2_line)
foreach(word IN LISTS duv2_words)
  string(LENGTH "${duv2_line} ${word}" length)
  if(duv2_line AND length GREATER 78)
    string(APPEND DUV2_LINKED_NOTE "${duv2_line}\n ")
    set(duv2_line ${word})
  elseif(duv2_line)
    string(APPEND duv2_line " ${word}")
  else()
    set(duv2_line ${word})
  endif()
endforeach()
string(APPEND DUV2_LINKED_NOTE "${duv2_line}")
configure_file(packaging/debian/copyright.in ${PROJECT_BINARY_DIR}/debian/copyright @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/compressed/packaging/debian/changelog.gz
              ${PROJECT_BINARY_DIR}/debian/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT programs)
# The changelog's latest entry is the version packaged.
file(STRINGS packaging/debian/changelog duv2_changelog_top LIMIT_COUNT 1)
if(NOT duv2_changelog_top MATCHES "^duv2 \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/debian/changelog begins with \"${duv2_changelog_top}\", not with "
                      "an entry for version ${PROJECT_VERSION}")
endif()
# bash-completion loads a command's completion from this directory the first time it is needed.
install(FILES completion/duv2.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME duv2 COMPONENT programs)
# A pristine copy, to start a per-user control file from.
install(FILES ${duv2_control_file} DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples/linux
        COMPONENT programs)

# Links are made in the build tree and installed as links.
set(duv2_links_dir ${PROJECT_BINARY_DIR}/install-links)
file(MAKE_DIRECTORY ${duv2_links_dir}/bin ${duv2_links_dir}/package)
cmake_path(RELATIVE_PATH DUV2_PROGRAM_DIR BASE_DIRECTORY ${CMAKE_INSTALL_BINDIR}
           OUTPUT_VARIABLE duv2_bin_to_program_dir)
file(CREATE_LINK ${duv2_bin_to_program_dir}/duv2 ${duv2_links_dir}/bin/duv2 SYMBOLIC)
install(FILES ${duv2_links_dir}/bin/duv2 DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT programs)

# A plain install has the control file itself beside the program.
install(FILES ${duv2_control_file} DESTINATION ${DUV2_PROGRAM_DIR} COMPONENT control)

# The Debian package keeps it in /etc/duv2/ instead, as a configuration file that survives
# upgrades, and the program's directory holds a link to it. The link is relative
# (../../../etc/duv2/DUV2.CTL from /usr/lib/duv2/), so that it also resolves in a tree that
# dpkg -x unpacked somewhere else; an absolute link would point at the host's /etc there.
set(DUV2_PACKAGE_PREFIX /usr)
set(DUV2_PACKAGE_CONFIG_DIR /etc/duv2)
cmake_path(RELATIVE_PATH DUV2_PACKAGE_CONFIG_DIR
           BASE_DIRECTORY ${DUV2_PACKAGE_PREFIX}/${DUV2_PROGRAM_DIR}
           OUTPUT_VARIABLE duv2_program_dir_to_config_dir)
file(CREATE_LINK ${duv2_program_dir_to_config_dir}/DUV2.CTL ${duv2_links_dir}/package/DUV2.CTL
     SYMBOLIC)
install(FILES ${duv2_control_file} DESTINATION ${DUV2_PACKAGE_CONFIG_DIR}
        COMPONENT package_control EXCLUDE_FROM_ALL)
install(FILES ${duv2_links_dir}/package/DUV2.CTL DESTINATION ${DUV2_PROGRAM_DIR}
        COMPONENT package_control EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME duv2)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# The address that the project's commits carry.
set(CPACK_PACKAGE_CONTACT
    "DUV2 maintainers <maintainers@users.noreply.c-seed-fe7a6285.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "front end for external archivers")
# One line of the package's description each, as Debian wants them: under 80 characters.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
       "DUV2 extracts, tests and lists archives and converts them from one type to"
       "another by running the archivers that its control file names, through its"
       "own command processor duv2cmd, which runs DOS-style command lines with Linux"
       "programs.")
set(CPACK_PACKAGING_INSTALL_PREFIX ${DUV2_PACKAGE_PREFIX})
set(CPACK_PACKAGE_FILE_NAME duv2)
# cpack works in its current directory unless told otherwise; the package and its staging tree
# belong in the build tree, never in the sources.
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR})
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL programs package_control)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# Depends is what dpkg-shlibdeps finds the programs linked with: the static programs carry the C
# library and libarchive inside them and need none; a build with DUV2_STATIC_PROGRAMS off gets
# libarchive13 and libc6 this way.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Recommends and Suggests are the lists of packages.txt that name them, the file that also says
# what the build, the demo and the tests install.
function(duv2_package_list purpose out_var)
  file(STRINGS ${PROJECT_SOURCE_DIR}/packages.txt lines REGEX "^${purpose}:")
  set(packages)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^${purpose}:[ \t]*" "" line "${line}")
    string(REGEX REPLACE "[ \t]+" ";" words "${line}")
    list(APPEND packages ${words})
  endforeach()
  if(NOT packages OR "${packages}" MATCHES "@")
    message(FATAL_ERROR "packages.txt: \"${purpose}\" must be a plain list of packages")
  endif()
  list(JOIN packages ", " joined)
  set(${out_var} "${joined}" PARENT_SCOPE)
endfunction()
duv2_package_list(package-recommends CPACK_DEBIAN_PACKAGE_RECOMMENDS)
duv2_package_list(package-suggests CPACK_DEBIAN_PACKAGE_SUGGESTS)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/packages.txt)
# The programs are installed without their debug information; the build tree keeps it.
set(CPACK_STRIP_FILES ON)
# Why lintian's remarks on the static programs and on the link into /etc/ stand.
install(FILES packaging/debian/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME duv2 COMPONENT package_control EXCLUDE_FROM_ALL)
# cpack copies a control file with the mode it has, and configure_file would give it the mode of
# the source (0664 in a tree unpacked from git archive's tar); Debian wants 0644.
configure_file(${PROJECT_SOURCE_DIR}/cmake/conffiles.in ${PROJECT_BINARY_DIR}/debian/conffiles
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/debian/conffiles)
include(CPack)
