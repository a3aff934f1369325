# Loaded after CMake's rules for Apple's compilers. Those ask the linker
# for -v, to learn how the compiler links, and zig's linker takes no -v.
foreach(lang C CXX)
	set(CMAKE_${lang}_VERBOSE_FLAG "-v")
endforeach()
