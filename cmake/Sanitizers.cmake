# The sanitizers every target of the project is built with, when any: a
# list for -fsanitize=, such as address,undefined. Each finding ends the run.
set(TIMES_TABLE_SANITIZERS "" CACHE STRING "Sanitizers to build with, as for -fsanitize=")
if(NOT TARGET times-table-sanitizers)
	add_library(times-table-sanitizers INTERFACE)
	if(TIMES_TABLE_SANITIZERS)
		target_compile_options(times-table-sanitizers INTERFACE
			-fsanitize=${TIMES_TABLE_SANITIZERS} -fno-sanitize-recover=all
			-fno-omit-frame-pointer)
		target_link_options(times-table-sanitizers INTERFACE
			-fsanitize=${TIMES_TABLE_SANITIZERS})
	endif()
endif()
