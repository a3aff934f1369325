# The RPM's tests, for the native program and for a cross-compiled one
# alike: its fields and files read back with rpm. Included where the build
# makes an RPM.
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
