# cmake -D page=FILE -D ms=MS -P rest_of_key_documented_test.cmake
# PAGE, docs/behaviour.md, gives the time that the rest of a key may take
# once, and as the program's constant has it: MS milliseconds.
file(READ ${page} text)
set(words "rest of a key may take ([0-9]+) ms")
string(REPLACE " " "[ \n]+" pattern "${words}")
string(REGEX MATCHALL "${pattern}" given "${text}")
list(LENGTH given times)
if(NOT times EQUAL 1 OR NOT given MATCHES "${pattern}" OR NOT CMAKE_MATCH_1 EQUAL ms)
	message(FATAL_ERROR "${page} says \"${given}\", "
		"not once that the rest of a key may take ${ms} ms")
endif()
