# The RPM's tests, for the native program and for a cross-compiled one
# alike: its fields and files read back with rpm, and the package installed
# by rpm into an empty root, where its program runs, under the emulator
# for another CPU. Included where the build makes an RPM and rpm is there
# to read it; the German prompt is checked where the tests compiled the
# locales.
find_program(TIMES_TABLE_RPM rpm)
if(NOT TIMES_TABLE_RPM)
	if(TIMES_TABLE_REQUIRE_ALL)
		message(FATAL_ERROR "The RPM's tests need rpm (apt-get install rpm)")
	endif()
	message(STATUS "The RPM's tests are off: rpm was not found (apt-get install rpm)")
	return()
endif()

set(cpack_settings -D cpack=${CMAKE_CPACK_COMMAND} -D config=${PROJECT_BINARY_DIR}/CPackConfig.cmake
	-D rpm=${TIMES_TABLE_RPM})
add_test(NAME rpm-package
	COMMAND ${CMAKE_COMMAND} ${cpack_settings} -D dir=${PROJECT_BINARY_DIR}/rpm-package
		-D arch=${CMAKE_SYSTEM_PROCESSOR} -P ${PROJECT_SOURCE_DIR}/tests/rpm_package_test.cmake)

set(install_settings -D golden=${PROJECT_SOURCE_DIR}/tests/table.txt)
get_target_property(emulator times-table CROSSCOMPILING_EMULATOR)
if(NOT emulator)
	set(emulator "")
endif()
if(TIMES_TABLE_TRANSLATIONS)
	list(APPEND install_settings -D linguas=${PROJECT_SOURCE_DIR}/po/LINGUAS)
	if(TARGET test-locales)
		list(APPEND install_settings -D locales=${PROJECT_BINARY_DIR}/tests/locales)
	endif()
endif()
add_test(NAME rpm-install
	COMMAND ${CMAKE_COMMAND} ${cpack_settings} -D dir=${PROJECT_BINARY_DIR}/rpm-install
		${install_settings} "-Drun=${emulator}" -P ${PROJECT_SOURCE_DIR}/tests/rpm_install_test.cmake)
set_tests_properties(rpm-install PROPERTIES SKIP_REGULAR_EXPRESSION "skipped: rpm installs")
# Each moves the build's install manifest aside while CPack writes its own.
set_tests_properties(rpm-package rpm-install PROPERTIES RESOURCE_LOCK install-manifest)
