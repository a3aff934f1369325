# The warnings every target of the project is built with. Whether they are
# errors is CMAKE_COMPILE_WARNING_AS_ERROR's to say.
if(NOT TARGET times-table-warnings)
	add_library(times-table-warnings INTERFACE)
	target_compile_options(times-table-warnings INTERFACE
		-Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow
		-Wold-style-cast -Wcast-qual -Wformat=2 -Wundef)
endif()
