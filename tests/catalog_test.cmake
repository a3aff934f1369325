# The message catalogs' checks, one for each CHECK:
#
# cmake -D check=languages -D po_dir=DIR -P catalog_test.cmake
#   LINGUAS names one language for each LANG.po in DIR, and no other.
# cmake -D check=template -D pot=FILE -D made=FILE -D source_dir=DIR -P catalog_test.cmake -- XGETTEXT...
#   The template FILE is current against the sources: the xgettext command
#   after "--", run in DIR, makes MADE, which is to differ from FILE in its
#   creation date at most. The source tree is left as it is.
# cmake -D check=catalog -D msgfmt=PATH -D msgcmp=PATH -D po=FILE -D pot=FILE -P catalog_test.cmake
#   The catalog FILE compiles with msgfmt --check, translates every
#   message, and has every message of the template.
if(check STREQUAL "languages")
	file(STRINGS ${po_dir}/LINGUAS languages REGEX "^[^#]")
	file(GLOB catalogs RELATIVE ${po_dir} ${po_dir}/*.po)
	list(TRANSFORM catalogs REPLACE "[.]po$" "")
	list(SORT languages)
	list(SORT catalogs)
	if(NOT languages STREQUAL catalogs)
		message(FATAL_ERROR "LINGUAS names ${languages}, and the catalogs are ${catalogs}")
	endif()
elseif(check STREQUAL "template")
	set(command "")
	set(after_dashes FALSE)
	math(EXPR last "${CMAKE_ARGC} - 1")
	foreach(i RANGE ${last})
		if(after_dashes)
			list(APPEND command "${CMAKE_ARGV${i}}")
		elseif(CMAKE_ARGV${i} STREQUAL "--")
			set(after_dashes TRUE)
		endif()
	endforeach()
	get_filename_component(made_dir ${made} DIRECTORY)
	file(MAKE_DIRECTORY ${made_dir})
	file(REMOVE ${made})
	execute_process(COMMAND ${command} WORKING_DIRECTORY ${source_dir} RESULT_VARIABLE result)
	if(NOT result EQUAL 0)
		message(FATAL_ERROR "xgettext failed: ${result}")
	endif()
	foreach(name pot made)
		file(READ ${${name}} ${name}_text)
		string(REGEX REPLACE "\n\"POT-Creation-Date: [^\n]*\n" "\n" ${name}_text "${${name}_text}")
	endforeach()
	if(NOT pot_text STREQUAL made_text)
		execute_process(COMMAND diff -u ${pot} ${made} ERROR_QUIET)
		message(FATAL_ERROR "${pot} is not current against the sources; make it again with "
			"cmake --build --preset default --target pot")
	endif()
elseif(check STREQUAL "catalog")
	execute_process(COMMAND ${msgfmt} --check --statistics -o - ${po}
		OUTPUT_QUIET ERROR_VARIABLE statistics RESULT_VARIABLE result)
	string(STRIP "${statistics}" statistics)
	if(NOT result EQUAL 0 OR NOT statistics MATCHES "^[0-9]+ translated messages?[.]$")
		message(FATAL_ERROR "${po}: msgfmt, status ${result}: ${statistics}")
	endif()
	execute_process(COMMAND ${msgcmp} ${po} ${pot}
		OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE result)
	if(NOT result EQUAL 0)
		message(FATAL_ERROR "${po} lacks messages of ${pot}: msgcmp, status ${result}:\n${out}${err}")
	endif()
else()
	message(FATAL_ERROR "No such check: ${check}")
endif()
