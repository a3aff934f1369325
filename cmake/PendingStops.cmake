# How the wait learns of a stop signal: from a descriptor that shows it
# pending without taking it, where the compiler finds Linux's signalfd; else
# from its handler, which records it. The strict POSIX build has POSIX alone
# in view, so it takes the handler's way. The BSDs' and macOS's kqueue could
# show a pending signal too; nothing here runs them, so they take the
# handler's way as well.
if(NOT TIMES_TABLE_STRICT_POSIX)
	include(CheckCXXSymbolExists)
	check_cxx_symbol_exists(signalfd sys/signalfd.h TIMES_TABLE_HAVE_SIGNALFD)
endif()
if(TIMES_TABLE_HAVE_SIGNALFD AND NOT TIMES_TABLE_STRICT_POSIX)
	set(TIMES_TABLE_PENDING_STOPS signalfd)
	target_sources(times-table PRIVATE src/pending_stops_linux.cpp)
else()
	set(TIMES_TABLE_PENDING_STOPS handler)
	target_sources(times-table PRIVATE src/pending_stops_posix.cpp)
endif()
