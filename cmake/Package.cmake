# Installing (`cmake --install build --prefix PREFIX`) and the Debian package
# (`make package`). Programs go to bin/; libvcl.so (with its FLTK back end)
# and UpDate.so to a folder of
# their own, lib/mirsal-station/: libvcl.so is private to this product and its
# name must not stand among the system's libraries. The installed programs find
# it by their run path, so they run from any prefix without LD_LIBRARY_PATH; the
# host finds UpDate.so there when it is not beside the program.
set(STATION_LIBDIR lib/mirsal-station)

set(station_programs station-host upd-unzip upd-7z upd-pack)
foreach(program ${station_programs})
  # Installed, libvcl.so is in its own folder; in the build tree, beside.
  set_target_properties(${program} PROPERTIES INSTALL_RPATH "$ORIGIN/../${STATION_LIBDIR};$ORIGIN")
  install(TARGETS ${program} RUNTIME DESTINATION bin)
endforeach()
# UpDate.so needs libvcl.so from its own folder, as in the build tree; so
# does libvcl.so its FLTK back end, libvcl-fltk.so.
install(TARGETS vcl vcl-fltk UpDate LIBRARY DESTINATION ${STATION_LIBDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME mirsal-station)
set(CPACK_PACKAGE_VERSION 0.9.0)
set(CPACK_PACKAGE_VENDOR "Raltex")
set(CPACK_PACKAGE_CONTACT "Mirsal station support <support@raltex.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Mirsal station plug-in: update installer and error report, with a stand-in host")
set(CPACK_PACKAGE_DESCRIPTION
    "UpDate.so adds two commands to the station control program's settings menu:
install a software update from an encrypted package (*.Ov9) and create a
password-protected 7z error report. station-host stands in for the control
program; upd-unzip and upd-7z are command-line tools over the same readers;
upd-pack makes and checks (signed) update packages.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# Library dependencies as dpkg-shlibdeps finds them; the 7-Zip library is
# loaded at run time, so no tool sees it: it is named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/bin)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "p7zip-full")
set(CPACK_STRIP_FILES ON)
include(CPack)
