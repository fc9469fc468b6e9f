#pragma once
// Debug Log File: a copy of the conversation, every line read and written, each with the time to
// the millisecond and its direction, so that a user can send the log of a game that went wrong.
#include <string>
#include <string_view>

// Starts logging to path, appending; an empty path or "<empty>" stops it. A path that cannot be
// opened leaves the log as it was: false, with *why saying what the system said.
bool setDebugLog(std::string_view path, std::string* why);

// Appends the lines of text (several lines, or one without its newline) as read (in) or written
// (out), flushed at once. Does nothing while no log is open. A write that fails (a full disk)
// closes the log: that call returns the one protocol line that says so, for the caller to send;
// every other call returns "".
std::string debugLogLines(bool in, std::string_view text);
