# The RPM, for Fedora and openSUSE, where rpmbuild is there to make it: the
# same program, manual page, desktop entry, icon and catalogs as the .deb,
# laid out as those distributions lay out theirs. The licence is in
# /usr/share/licenses/times-table, marked %license, and each catalog is
# marked by its language with %lang. Debian's copyright file and changelog
# stay out: the licence and the RPM's own %changelog take their place.
# It carries a program linked with glibc, the C library of those
# distributions: a build with another makes no RPM.
include(CheckCXXSourceCompiles)
check_cxx_source_compiles("#include <cstdio>
#ifndef __GLIBC__
#error the C library is not glibc
#endif
int main() {}" TIMES_TABLE_GLIBC)
if(NOT TIMES_TABLE_GLIBC)
	message(STATUS "The RPM is off: the C library is not glibc")
	return()
endif()
find_program(TIMES_TABLE_RPMBUILD rpmbuild)
if(NOT TIMES_TABLE_RPMBUILD)
	if(TIMES_TABLE_REQUIRE_ALL)
		message(FATAL_ERROR "The RPM needs rpmbuild (apt-get install rpm)")
	endif()
	message(STATUS "The RPM is off: rpmbuild was not found (apt-get install rpm)")
	return()
endif()
list(APPEND CPACK_GENERATOR RPM)

# The licence goes in by a component of its own, which only the RPM
# installs: the .deb, the .tar.gz and cmake --install install everything
# else, and the RPM also leaves out the component of Debian's files.
install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/licenses/${PROJECT_NAME}
	COMPONENT rpm EXCLUDE_FROM_ALL)
set(CPACK_RPM_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL Unspecified rpm)

set(rpm_prefix /usr)
set(CPACK_RPM_USER_FILELIST
	"%license ${rpm_prefix}/${CMAKE_INSTALL_DATAROOTDIR}/licenses/${PROJECT_NAME}/LICENSE")
# The folders the files go in belong to the system's own packages
# (filesystem and hicolor-icon-theme): the RPM owns only its licence's.
set(shared_dirs ${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_MANDIR}/man1
	${CMAKE_INSTALL_DATAROOTDIR}/applications
	${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/scalable/apps
	${CMAKE_INSTALL_DATAROOTDIR}/licenses)
if(TIMES_TABLE_TRANSLATIONS)
	foreach(lang IN LISTS TIMES_TABLE_LANGUAGES)
		list(APPEND CPACK_RPM_USER_FILELIST
			"%lang(${lang}) ${rpm_prefix}/${CMAKE_INSTALL_LOCALEDIR}/${lang}/LC_MESSAGES/${PROJECT_NAME}.mo")
		list(APPEND shared_dirs ${CMAKE_INSTALL_LOCALEDIR}/${lang}/LC_MESSAGES)
	endforeach()
endif()
set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION "")
foreach(dir IN LISTS shared_dirs)
	while(NOT dir STREQUAL "")
		list(APPEND CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION ${rpm_prefix}/${dir})
		get_filename_component(dir ${dir} DIRECTORY)
	endwhile()
endforeach()
list(REMOVE_DUPLICATES CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION)

set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
set(CPACK_RPM_PACKAGE_ARCHITECTURE ${CMAKE_SYSTEM_PROCESSOR})
set(CPACK_RPM_PACKAGE_LICENSE MIT)
# RPM's summary starts with a capital letter.
set(CPACK_RPM_PACKAGE_SUMMARY ${PROJECT_DESCRIPTION})
set(CPACK_RPM_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_RPM_PACKAGE_GROUP "Productivity/Scientific/Math")
# Installed where the system's packages are, not relocatable: the program
# finds its catalogs relative to itself anyway.
set(CPACK_PACKAGE_RELOCATABLE OFF)

include(cmake/RpmChangelog.cmake)
rpm_changelog(${PROJECT_SOURCE_DIR}/CHANGELOG.md ${CMAKE_CURRENT_BINARY_DIR}/rpm-changelog
	${TIMES_TABLE_MAINTAINER} 1)
set(CPACK_RPM_CHANGELOG_FILE ${CMAKE_CURRENT_BINARY_DIR}/rpm-changelog)

# The program is stripped already, by CPack with the toolchain's strip;
# rpmbuild's own steps after the install would strip it again with this
# machine's, and compress the manual page again.
set(CPACK_RPM_SPEC_INSTALL_POST "%{nil}")
# The same bytes from the same commit: the build time and every file's
# time from SOURCE_DATE_EPOCH, which PackageTime.cmake always sets; a fixed
# build host; the payload compressed in one thread; and no links under
# /usr/lib/.build-id, which would be files of the package. The payload is
# in xz, which the rpm of every release of Fedora and openSUSE reads, so
# that the C library alone decides where the package installs.
set(CPACK_RPM_SPEC_MORE_DEFINE "%define _buildhost reproducible
%define use_source_date_epoch_as_buildtime 1
%define clamp_mtime_to_source_date_epoch 1
%define _binary_payload w6.xzdio
%define _build_id_links none
%define packager ${TIMES_TABLE_MAINTAINER}")
