# Where the program goes when installed, and the packages made of that: on
# Windows a ZIP with the README beside the program's folder, elsewhere the
# usual tree with the manual page.
install(TARGETS times-table RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(WIN32)
	install(FILES README.md DESTINATION .)
	set(CPACK_GENERATOR ZIP)
else()
	# Installed compressed, as Debian's policy asks and every man reads.
	find_program(TIMES_TABLE_GZIP gzip REQUIRED)
	set(manual ${CMAKE_CURRENT_BINARY_DIR}/times-table.1.gz)
	add_custom_command(OUTPUT ${manual}
		COMMAND ${TIMES_TABLE_GZIP} -9n -c ${PROJECT_SOURCE_DIR}/src/times-table.1 > ${manual}
		DEPENDS src/times-table.1
		VERBATIM)
	add_custom_target(manual-page ALL DEPENDS ${manual})
	install(FILES ${manual} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
	set(CPACK_GENERATOR DEB TGZ)
endif()

set(TIMES_TABLE_MAINTAINER "times-table developers <times-table@example.org>"
	CACHE STRING "Who the packages name as their maintainer")

set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VENDOR "times-table developers")
set(CPACK_PACKAGE_CONTACT ${TIMES_TABLE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${PROJECT_DESCRIPTION})
set(CPACK_PACKAGE_DESCRIPTION "A console program that writes the lower-triangular multiplication
table of the numbers 1 to 9 and then waits for a key, so that a console
window opened for it stays open until the table has been read.")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
