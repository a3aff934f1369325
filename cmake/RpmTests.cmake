# The RPM's tests, for the native program and for a cross-compiled one
# alike: its fields and files read back with rpm, what rpmlint says of it,
# and the package installed by rpm into an empty root, where its program
# runs, under the emulator for another CPU. Included where the build makes an RPM and rpm is there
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
set(linguas "")
if(TIMES_TABLE_TRANSLATIONS)
	set(linguas ${PROJECT_SOURCE_DIR}/po/LINGUAS)
endif()
add_test(NAME rpm-package
	COMMAND ${CMAKE_COMMAND} ${cpack_settings} -D dir=${PROJECT_BINARY_DIR}/rpm-package
		-D arch=${CMAKE_SYSTEM_PROCESSOR} -D linguas=${linguas}
		-P ${PROJECT_SOURCE_DIR}/tests/rpm_package_test.cmake)
set_tests_properties(rpm-package PROPERTIES FIXTURES_SETUP rpm-package RESOURCE_LOCK cpack)

# What rpmlint says of the RPM that rpm-package made.
find_program(TIMES_TABLE_RPMLINT rpmlint)
if(TIMES_TABLE_RPMLINT)
	add_test(NAME rpm-lint
		COMMAND ${CMAKE_COMMAND} -D rpmlint=${TIMES_TABLE_RPMLINT}
			-D rcfile=${PROJECT_SOURCE_DIR}/data/times-table.rpmlintrc
			-D dir=${PROJECT_BINARY_DIR}/rpm-package -D docs=${PROJECT_SOURCE_DIR}/docs/packaging.md
			-D objdump=${CMAKE_OBJDUMP} -D program=$<TARGET_FILE:times-table>
			-P ${PROJECT_SOURCE_DIR}/tests/rpm_lint_test.cmake)
	set_tests_properties(rpm-lint PROPERTIES FIXTURES_REQUIRED rpm-package)
elseif(TIMES_TABLE_REQUIRE_ALL)
	message(FATAL_ERROR "The RPM's check by rpmlint needs rpmlint (apt-get install rpmlint)")
else()
	message(STATUS "The RPM's check by rpmlint is off: rpmlint was not found (apt-get install rpmlint)")
endif()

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
set_tests_properties(rpm-install PROPERTIES SKIP_REGULAR_EXPRESSION "skipped: rpm installs"
	RESOURCE_LOCK cpack)
