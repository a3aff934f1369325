# cmake -D build=DIR -D prefix=DIR -D bindir=REL -D mandir=REL -D datadir=REL -D golden=FILE -D gzip=GZIP
#   -P install_test.cmake
# Installs the build into a scratch prefix, looks for what must be there, and
# runs the installed program.
file(REMOVE_RECURSE ${prefix})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${build} --prefix ${prefix}
	OUTPUT_QUIET RESULT_VARIABLE result)
if(NOT result EQUAL 0)
	message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

foreach(file ${bindir}/times-table ${mandir}/man1/times-table.1.gz
		${datadir}/doc/times-table/copyright ${datadir}/doc/times-table/changelog.gz
		${datadir}/applications/times-table.desktop
		${datadir}/icons/hicolor/scalable/apps/times-table.svg)
	if(NOT EXISTS ${prefix}/${file})
		message(FATAL_ERROR "not installed: ${file}")
	endif()
endforeach()

# Debian's changelog is plain text, without the Markdown of CHANGELOG.md.
execute_process(COMMAND ${gzip} -dc ${prefix}/${datadir}/doc/times-table/changelog.gz
	OUTPUT_VARIABLE changelog RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR changelog STREQUAL "" OR changelog MATCHES "`")
	message(FATAL_ERROR "the installed changelog is not plain text (gzip: ${result}):\n${changelog}")
endif()

execute_process(COMMAND ${prefix}/${bindir}/times-table INPUT_FILE /dev/null
	OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE result)
file(READ ${golden} table)
if(NOT result EQUAL 0 OR NOT out STREQUAL table OR NOT err STREQUAL "")
	message(FATAL_ERROR "the installed program ran with status ${result}, wrote\n${out}\nand said\n${err}")
endif()
