#include "process.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/syscall.h>
#include <unistd.h>

std::optional<std::chrono::milliseconds> cpu_time_of(pid_t pid)
{
	std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
	std::string line;
	std::getline(stat, line);
	// Fields 14 and 15, user and system time in clock ticks, counted from
	// after the name in parentheses, which may hold blanks.
	auto end_of_name = line.rfind(')');
	if (end_of_name == std::string::npos)
		return std::nullopt;
	std::istringstream fields(line.substr(end_of_name + 2));
	std::string skip;
	for (int field = 3; field < 14; field++)
		fields >> skip;
	long user = 0, system = 0;
	if (!(fields >> user >> system))
		return std::nullopt;
	return std::chrono::milliseconds((user + system) * 1000 / sysconf(_SC_CLK_TCK));
}

std::optional<bool> sleeps_in_read(pid_t pid, int fd)
{
	// The number of the call the process sleeps in, then its arguments in
	// hexadecimal; "running" while it runs. Only a process that the reader
	// may trace tells it.
	std::ifstream file("/proc/" + std::to_string(pid) + "/syscall");
	std::string call, first;
	if (!(file >> call))
		return std::nullopt;
	if (call == "running" || !(file >> first))
		return false;
	return call == std::to_string(SYS_read) &&
	       std::strtol(first.c_str(), nullptr, 16) == static_cast<long>(fd);
}
