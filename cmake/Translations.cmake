# The program's texts in the user's language, through gettext: wherever the
# C library or libintl has it and msgfmt is there to compile the catalogs,
# never for Windows, whose wait is the command interpreter's own, nor for
# macOS, which has no libintl of its own. One
# catalog for each language po/LINGUAS names, compiled from po/LANG.po and
# installed as LOCALEDIR/LANG/LC_MESSAGES/times-table.mo.
if(WIN32 OR APPLE)
	set(TIMES_TABLE_TRANSLATIONS OFF)
else()
	find_package(Intl)
	find_program(TIMES_TABLE_MSGFMT msgfmt)
	if(Intl_FOUND AND TIMES_TABLE_MSGFMT)
		set(translations_found ON)
	else()
		set(translations_found OFF)
	endif()
	option(TIMES_TABLE_TRANSLATIONS "The prompt and the error message in the user's language"
		${translations_found})
	if(TIMES_TABLE_TRANSLATIONS AND NOT translations_found)
		message(FATAL_ERROR "Translations need gettext's libintl and msgfmt. "
			"On Debian: apt-get install gettext. Or configure with -DTIMES_TABLE_TRANSLATIONS=OFF.")
	endif()
	if(NOT translations_found)
		if(TIMES_TABLE_REQUIRE_ALL)
			message(FATAL_ERROR "Translations need gettext's libintl and msgfmt, and "
				"TIMES_TABLE_REQUIRE_ALL is on. On Debian: apt-get install gettext")
		endif()
		message(STATUS "Translations are off: gettext was not found (apt-get install gettext)")
	endif()
endif()

if(NOT TIMES_TABLE_TRANSLATIONS)
	target_sources(times-table PRIVATE src/messages_none.cpp)
	return()
endif()

target_sources(times-table PRIVATE src/messages_gettext.cpp)
target_link_libraries(times-table PRIVATE Intl::Intl)
file(RELATIVE_PATH localedir_from_bindir ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LOCALEDIR})
target_compile_definitions(times-table PRIVATE
	TIMES_TABLE_LOCALEDIR="${CMAKE_INSTALL_FULL_LOCALEDIR}"
	TIMES_TABLE_LOCALEDIR_FROM_BINDIR="${localedir_from_bindir}")

file(STRINGS ${PROJECT_SOURCE_DIR}/po/LINGUAS TIMES_TABLE_LANGUAGES REGEX "^[^#]")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/po/LINGUAS)
set(catalogs "")
foreach(lang IN LISTS TIMES_TABLE_LANGUAGES)
	set(catalog ${CMAKE_CURRENT_BINARY_DIR}/po/${lang}/times-table.mo)
	add_custom_command(OUTPUT ${catalog}
		COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/po/${lang}
		COMMAND ${TIMES_TABLE_MSGFMT} --check -o ${catalog} ${PROJECT_SOURCE_DIR}/po/${lang}.po
		DEPENDS po/${lang}.po
		VERBATIM)
	list(APPEND catalogs ${catalog})
	install(FILES ${catalog} DESTINATION ${CMAKE_INSTALL_LOCALEDIR}/${lang}/LC_MESSAGES)
endforeach()
add_custom_target(catalogs ALL DEPENDS ${catalogs})
# Built with the program, so that cmake --install after a build of the
# program alone finds every file it installs.
add_dependencies(times-table catalogs)

# The template of every catalog, from the texts the sources hand to
# translated(): cmake --build --preset default --target pot. The catalogs'
# test makes it the same way, with TIMES_TABLE_POT_COMMAND, into the build
# tree, and compares. Run in the source tree, followed by -o and the file.
find_program(TIMES_TABLE_XGETTEXT xgettext)
if(TIMES_TABLE_XGETTEXT)
	set(TIMES_TABLE_POT_COMMAND ${TIMES_TABLE_XGETTEXT} --keyword=translated --language=C++
		--from-code=UTF-8 --package-name=${PROJECT_NAME} --package-version=${PROJECT_VERSION}
		--add-comments=TRANSLATORS: --add-location=file
		"--copyright-holder=The times-table developers"
		src/main.cpp src/wait_for_key_posix.cpp)
	add_custom_target(pot
		COMMAND ${TIMES_TABLE_POT_COMMAND} -o po/times-table.pot
		WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
		VERBATIM)
elseif(TIMES_TABLE_REQUIRE_ALL)
	message(FATAL_ERROR "The catalogs' template is made with xgettext, which was not found "
		"(apt-get install gettext)")
else()
	message(STATUS "The catalogs' template cannot be made: xgettext was not found (apt-get install gettext)")
endif()
