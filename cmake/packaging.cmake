# Packages: a Debian package on Linux (cpack -G DEB), a ZIP on Windows (cpack). Both carry
# stripped programs; the .deb its copyright file and changelog where Debian wants them, the ZIP
# a README and the license as text files with CR LF line ends.
set(CPACK_PACKAGE_NAME number-tools)
set(CPACK_PACKAGE_CONTACT "Number tools maintainers <maintainers@number-tools.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "exact command-line number tools: popcount_upto and power_base_sum")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "\
popcount_upto reads a hexadecimal number N and a count k and prints how many
integers from 0 to N have exactly k one-bits, modulo 998244353.
.
power_base_sum reads a count n and n integers, narrows each to 32 bits,
replaces each perfect power by the base of its largest exponent (2 to 29),
and prints the sum and the number of values that are no perfect power.
.
Both read standard input, refuse malformed input with a one-line message and
exit status 1, and check every write.")
set(CPACK_DEBIAN_PACKAGE_SECTION math)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
# The package installs the one component that everything is in, by name, so that its staging
# install keeps a manifest of its own (install_manifest_Unspecified.txt) and leaves
# install_manifest.txt to cmake --install: the list that removes an install from source.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};Unspecified;/")

if(STATIC AND NOT WIN32)
  # The tarball of the static build: the programs, their pages, README.md and LICENSE, in one
  # folder named for the version and the architecture, to run where it is unpacked.
  set(CPACK_GENERATOR TGZ)
  set(CPACK_PACKAGE_FILE_NAME
      ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR})
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  install(FILES README.md LICENSE DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_PACKAGE_NAME})
elseif(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  configure_file(packaging/README-windows.txt.in README.txt @ONLY NEWLINE_STYLE CRLF)
  configure_file(LICENSE LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/README.txt ${CMAKE_CURRENT_BINARY_DIR}/LICENSE.txt
          DESTINATION .)
else()
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(docdir ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_PACKAGE_NAME})
  configure_file(packaging/changelog.in changelog @ONLY)
  add_custom_command(OUTPUT copyright changelog.gz
    COMMAND ${CMAKE_COMMAND} -DLICENSE=${PROJECT_SOURCE_DIR}/LICENSE -DOUT=copyright
            -P ${PROJECT_SOURCE_DIR}/cmake/debian-copyright.cmake
    COMMAND ${GZIP} -9nc ${CMAKE_CURRENT_BINARY_DIR}/changelog > changelog.gz
    DEPENDS LICENSE ${CMAKE_CURRENT_BINARY_DIR}/changelog cmake/debian-copyright.cmake VERBATIM)
  add_custom_target(package_docs ALL DEPENDS copyright changelog.gz)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
          DESTINATION ${docdir})
  if(CMAKE_CROSSCOMPILING)
    # dpkg-shlibdeps cannot read another architecture's libraries, so the dependencies are
    # named here, as objdump shows them (the libraries NEEDED, the newest symbol versions):
    # the C library's symbols of version 2.34 at most, and on riscv64 libgcc_s too. The
    # suite checks that Depends names every library the programs need.
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.34)")
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${DEBIAN_ARCH})
    if(CMAKE_SYSTEM_PROCESSOR STREQUAL riscv64)
      set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.34), libgcc-s1 (>= 3.4)")
    endif()
  endif()
endif()
include(CPack)
