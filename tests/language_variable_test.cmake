# cmake -D program=FILE [-D run=COMMAND] -D locales=DIR -D po_dir=DIR [-D c_library=musl]
#       -P language_variable_test.cmake
# The language a write error is said in, by LANGUAGE and the locale, for
# the installed PROGRAM, run by RUN (an emulator) when given, with the
# test locales in LOCPATH. In the C and
# POSIX locales, in any encoding, the program speaks English whatever
# LANGUAGE says: it decides so itself, since glibc 2.36 reads LANGUAGE in
# C.UTF-8 and glibc 2.41 does not. Elsewhere glibc's gettext takes LANGUAGE
# first; musl's reads no LANGUAGE, so there the locale alone decides.
cmake_policy(VERSION 3.25)

# translation(LANG VAR): the translation of "write error" in po/LANG.po,
# or the English text for "en".
function(translation lang var)
	if(lang STREQUAL "en")
		set(${var} "write error" PARENT_SCOPE)
		return()
	endif()
	file(READ ${po_dir}/${lang}.po catalog)
	if(NOT catalog MATCHES "\nmsgid \"write error\"\nmsgstr \"([^\"]+)\"")
		message(FATAL_ERROR "${po_dir}/${lang}.po translates no \"write error\"")
	endif()
	set(${var} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()

# Each case: its name, the language with glibc, the language with musl,
# then its settings.
set(cases
	"LanguageInCUtf8|en|en|LANG=C.UTF-8|LANGUAGE=de"
	"LanguageInMessagesInCUtf8|en|en|LANG=de_DE.UTF-8|LC_MESSAGES=C.UTF-8|LANGUAGE=fr"
	"MessagesBeforeCUtf8|de|de|LANG=C.UTF-8|LC_MESSAGES=de_DE.UTF-8"
	"LanguageInTheCLocale|en|en|LANGUAGE=de"
	"LanguageInThePosixLocale|en|en|LANG=POSIX|LANGUAGE=de"
	"LanguageBeforeLang|fr|de|LANG=de_DE.UTF-8|LANGUAGE=fr")

# run(VAR SETTINGS...): what the program says on standard error in VAR, and
# its status in VAR_status, with these settings alone of the locale's.
function(run var)
	execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=LANGUAGE --unset=LC_ALL
			--unset=LC_MESSAGES --unset=LANG LOCPATH=${locales} ${ARGN} ${run} ${program}
		INPUT_FILE /dev/null OUTPUT_FILE /dev/full ERROR_VARIABLE said RESULT_VARIABLE result)
	set(${var} "${said}" PARENT_SCOPE)
	set(${var}_status "${result}" PARENT_SCOPE)
endfunction()

# In English, the whole line is as in the C locale: the C library's reason
# after it too, which LANGUAGE must not translate either.
run(english)
set(failures "")
foreach(case IN LISTS cases)
	string(REPLACE "|" ";" fields "${case}")
	list(POP_FRONT fields name with_glibc with_musl)
	if(c_library STREQUAL "musl")
		set(lang ${with_musl})
	else()
		set(lang ${with_glibc})
	endif()
	translation(${lang} expected)
	run(said ${fields})
	string(FIND "${said}" "times-table: ${expected}: " at)
	if(NOT said_status EQUAL 1 OR NOT at EQUAL 0)
		string(APPEND failures "${name} (${fields}): status ${said_status}, said \"${said}\", "
			"not \"times-table: ${expected}: ...\"\n")
	elseif(lang STREQUAL "en" AND NOT said STREQUAL english)
		string(APPEND failures "${name} (${fields}): said \"${said}\", "
			"not \"${english}\" as in the C locale\n")
	endif()
endforeach()
if(failures)
	message(FATAL_ERROR "${failures}")
endif()
