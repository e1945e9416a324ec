# `cmake --install` and the Debian package (scripts/package.sh) of a station:
#
#   <prefix>/opt/zor/               the programs directory: every program and
#                                   shared module of the build's bin/ folder,
#                                   its mod files and config/ folders, and a
#                                   sample image; read-only for operators
#   <prefix>/usr/bin/               wrappers that set ZOR_PROGRAMS and ZOR_HOME
#   <prefix>/usr/share/...          the desktop entry and icon of ZOR
#   <prefix>/lib/udev/rules.d/      the rules for the phones' USB serial ports and
#                                   the device map's service
#   <prefix>/lib/systemd/system/    zor-devmap.service; <prefix>/etc/zor/devmap.conf
#   /var/lib/zor                    the data directory, made by the package
#
# The prefix defaults to "/" so that an install is the tree the package
# holds; DESTDIR or --prefix put it elsewhere (the wrappers find the programs
# relative to themselves).
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
  set(CMAKE_INSTALL_PREFIX / CACHE PATH "Installation prefix" FORCE)
endif()
set(ZOR_INSTALL_PROGRAMS_DIR opt/zor CACHE STRING "Programs directory, relative to the prefix")
set(ZOR_INSTALL_DATA_DIR /var/lib/zor CACHE PATH "Data directory of an installed station")
set(ZOR_GROUP zor CACHE STRING "Group of the station's operators")
# The phones' vendor:product ids, the same as the phone ids of the device-map
# configuration; a station adds its own in /etc/udev/rules.d.
set(ZOR_PHONE_USB_IDS "1209:0001" CACHE STRING "Phones' USB ids, vendor:product;...")

set(ZOR_PACKAGING_BINARY_DIR ${CMAKE_BINARY_DIR}/packaging)
set(ZOR_PACKAGING_SOURCE_DIR ${PROJECT_SOURCE_DIR}/packaging)

# Every program and shared module built into the program directory, found by
# walking the source folders (tests and benchmarks left out), so a module that
# joins the build joins the package without an edit here.
function(zor_collect_program_targets directory result)
  set(found "")
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      get_target_property(output ${target} RUNTIME_OUTPUT_DIRECTORY)
    elseif(type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY")
      get_target_property(output ${target} LIBRARY_OUTPUT_DIRECTORY)
    else()
      continue()
    endif()
    if(output STREQUAL ZOR_PROGRAM_DIR)
      list(APPEND found ${target})
    endif()
  endforeach()
  get_property(children DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(child IN LISTS children)
    if(NOT child MATCHES "^${PROJECT_SOURCE_DIR}/(tests|bench)(/|$)")
      zor_collect_program_targets(${child} more)
      list(APPEND found ${more})
    endif()
  endforeach()
  set(${result} ${found} PARENT_SCOPE)
endfunction()

zor_collect_program_targets(${PROJECT_SOURCE_DIR} ZOR_PROGRAM_TARGETS)
install(TARGETS ${ZOR_PROGRAM_TARGETS}
        RUNTIME DESTINATION ${ZOR_INSTALL_PROGRAMS_DIR}
        LIBRARY DESTINATION ${ZOR_INSTALL_PROGRAMS_DIR})
# Files the build copies into the program directory: the mod files and the
# framework's file-type folders. Settings, logs and traces a run may have
# left there are not the build's and stay behind.
install(DIRECTORY ${ZOR_PROGRAM_DIR}/ DESTINATION ${ZOR_INSTALL_PROGRAMS_DIR}
        FILES_MATCHING PATTERN "*.mod" REGEX "/config/.*[^/]$"
        PATTERN "Backup" EXCLUDE PATTERN "log" EXCLUDE)

# A small sample image, so an installed station can be tried at once:
#   zorcli check /opt/zor/samples/sample.bin --mode com+usb
# Sanitizer builds are never packaged and do not make it.
if(TARGET phonesim AND ZOR_SANITIZE STREQUAL "")
  set(ZOR_SAMPLE_IMAGE ${CMAKE_BINARY_DIR}/samples/sample.bin)
  add_custom_command(OUTPUT ${ZOR_SAMPLE_IMAGE}
    COMMAND phonesim --make-image ${ZOR_SAMPLE_IMAGE} --mode com+usb --image-kib 64
    DEPENDS phonesim VERBATIM)
  add_custom_target(zor_sample_image ALL DEPENDS ${ZOR_SAMPLE_IMAGE})
  install(FILES ${ZOR_SAMPLE_IMAGE} DESTINATION ${ZOR_INSTALL_PROGRAMS_DIR}/samples)
endif()

# The programs on the PATH, through wrappers that name both directories.
file(RELATIVE_PATH ZOR_PROGRAMS_FROM_BIN /usr/bin /${ZOR_INSTALL_PROGRAMS_DIR})
foreach(ZOR_WRAPPED ZOR zorcli zortest phonesim zor-devmap)
  if(TARGET ${ZOR_WRAPPED})
    configure_file(${ZOR_PACKAGING_SOURCE_DIR}/zor-wrapper.sh.in
                   ${ZOR_PACKAGING_BINARY_DIR}/bin/${ZOR_WRAPPED} @ONLY
                   FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                    WORLD_READ WORLD_EXECUTE)
    install(PROGRAMS ${ZOR_PACKAGING_BINARY_DIR}/bin/${ZOR_WRAPPED} DESTINATION usr/bin)
  endif()
endforeach()

if(TARGET ZOR)
  configure_file(${ZOR_PACKAGING_SOURCE_DIR}/zor.desktop.in
                 ${ZOR_PACKAGING_BINARY_DIR}/zor.desktop @ONLY)
  install(FILES ${ZOR_PACKAGING_BINARY_DIR}/zor.desktop DESTINATION usr/share/applications)
  install(FILES ${ZOR_PACKAGING_SOURCE_DIR}/zor.svg
          DESTINATION usr/share/icons/hicolor/scalable/apps)
endif()

# Two lines a phone id: the USB device for ModemManager's device-wide check,
# its serial ports for the port-wide one and for the group.
set(ZOR_UDEV_PHONE_RULES "")
foreach(id IN LISTS ZOR_PHONE_USB_IDS)
  if(NOT id MATCHES "^([0-9a-f][0-9a-f][0-9a-f][0-9a-f]):([0-9a-f][0-9a-f][0-9a-f][0-9a-f])$")
    message(FATAL_ERROR "ZOR_PHONE_USB_IDS: '${id}' is not vendor:product in lower-case hex")
  endif()
  string(APPEND ZOR_UDEV_PHONE_RULES
    "SUBSYSTEM==\"usb\", ENV{DEVTYPE}==\"usb_device\", ATTR{idVendor}==\"${CMAKE_MATCH_1}\", "
    "ATTR{idProduct}==\"${CMAKE_MATCH_2}\", ENV{ID_MM_DEVICE_IGNORE}=\"1\"\n"
    "SUBSYSTEM==\"tty\", ATTRS{idVendor}==\"${CMAKE_MATCH_1}\", "
    "ATTRS{idProduct}==\"${CMAKE_MATCH_2}\", ENV{ID_MM_DEVICE_IGNORE}=\"1\", "
    "GROUP=\"${ZOR_GROUP}\", MODE=\"0660\"\n")
endforeach()
string(STRIP "${ZOR_UDEV_PHONE_RULES}" ZOR_UDEV_PHONE_RULES)
configure_file(${ZOR_PACKAGING_SOURCE_DIR}/udev/60-zor-ports.rules.in
               ${ZOR_PACKAGING_BINARY_DIR}/udev/60-zor-ports.rules @ONLY)
install(FILES ${ZOR_PACKAGING_BINARY_DIR}/udev/60-zor-ports.rules DESTINATION lib/udev/rules.d)

# The device map from udev: its service, the rule that starts it with the
# first USB serial device, and its configuration (kept across upgrades).
if(TARGET zor-devmap)
  install(FILES ${ZOR_PACKAGING_SOURCE_DIR}/70-zor-devmap.rules DESTINATION lib/udev/rules.d)
  install(FILES ${ZOR_PACKAGING_SOURCE_DIR}/zor-devmap.service DESTINATION lib/systemd/system)
  install(FILES ${ZOR_PACKAGING_SOURCE_DIR}/devmap.conf DESTINATION etc/zor)
  file(WRITE ${ZOR_PACKAGING_BINARY_DIR}/deb/conffiles "/etc/zor/devmap.conf\n")
  set(ZOR_DEB_CONFFILES ${ZOR_PACKAGING_BINARY_DIR}/deb/conffiles)
endif()

# The Debian package: zor_<version>_<arch>.deb, its library dependencies
# found by dpkg-shlibdeps.
configure_file(${ZOR_PACKAGING_SOURCE_DIR}/deb/postinst.in ${ZOR_PACKAGING_BINARY_DIR}/deb/postinst
               @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                                      GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "ZOR station maintainers <zor@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Phone download station with a phone test framework")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Downloads firmware into up to ten phones at once over serial and USB serial ports, merges "
  "images, reads flash back and backs up calibration data: the operator's GUI ZOR, the "
  "headless zorcli, the phone test framework's modules and a phone simulator.")
set(CPACK_PACKAGING_INSTALL_PREFIX /)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "adduser")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "udev")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${ZOR_PACKAGING_BINARY_DIR}/deb/postinst ${ZOR_DEB_CONFFILES})
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/packages)
include(CPack)
