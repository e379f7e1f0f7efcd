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
install(FILES man/duv2.1 man/duv2cmd.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT programs)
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
set(CPACK_PACKAGE_CONTACT "DUV2 maintainers <duv2@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "front end for external archivers")
set(CPACK_PACKAGE_DESCRIPTION
    "DUV2 extracts, tests and lists archives and converts them from one type to another by \
running the archivers that its control file names, through its own command processor duv2cmd, \
which runs DOS-style command lines with Linux programs.")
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
# The archivers the installed control file runs: the common types first, then those of the types
# a user meets less often.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "zip, unzip, p7zip-full, libarchive-tools, zstd, lz4, xz-utils, bzip2")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS
    "arj, lhasa, unar, lzip, ncompress, cabextract, rpm, bash-completion")
configure_file(${PROJECT_SOURCE_DIR}/cmake/conffiles.in ${PROJECT_BINARY_DIR}/debian/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/debian/conffiles)
include(CPack)
