# Read by cpack for every generator it runs.
# CPack quietly drops the shared-library dependencies when dpkg-shlibdeps is
# missing; a package without them installs cleanly and then fails to start.
if(CPACK_GENERATOR STREQUAL "DEB")
  cmake_policy(PUSH)
  cmake_policy(SET CMP0109 NEW) # a program must be executable to count as found
  find_program(ZORVI_DPKG_SHLIBDEPS dpkg-shlibdeps)
  cmake_policy(POP)
  if(NOT ZORVI_DPKG_SHLIBDEPS)
    message(FATAL_ERROR
      "dpkg-shlibdeps (Debian package dpkg-dev) is needed to derive the package's dependencies")
  endif()
endif()
