#pragma once
// Lines of any length from standard input, whether a pipe, a file or a console.
#include <cstddef>
#include <cstdio>

// Reads one line into *buffer, grown (with realloc) as needed and kept by the caller between
// calls; the line end, if any, is kept. Returns the number of bytes read, or -1 at the end of the
// input. A Windows console's or pipe's "\r\n" arrives as "\n" (text mode); a "\r" that gets
// through is the caller's to drop.
long readInputLine(std::FILE* in, char** buffer, std::size_t* capacity);

#ifdef __EMSCRIPTEN__
#include <string>

// The WebAssembly program's lines come as messages (line_input_emscripten.cpp). The program
// without threads searches on the thread that reads them and looks at them during its search: the
// first line waiting, if any, and its removal; letInputArrive gives the messages a turn to come,
// sleeping for that many milliseconds.
bool peekInputLine(std::string& line);
void dropInputLine();
void letInputArrive(int milliseconds);
bool inputHasEnded();  // no line waits and none will come
#endif
