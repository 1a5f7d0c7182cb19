// Text bound for a terminal, a row of tab-separated cells or a log line, made
// to stay on its one line: control characters (below 0x20, and 0x7F) are
// written as \t, \n, \r or \xHH, and a backslash as \\, so that a file name
// can neither start a line of its own, forge a cell, nor send a terminal
// control sequence. Windows show names as they are and do not use this.
#pragma once

#include <string>
#include <string_view>

namespace qv {

// Appends `text` to `out` in its escaped form.
void AppendEscaped(std::string& out, std::string_view text);

// `text` in its escaped form.
std::string Escaped(std::string_view text);

// A log entry in its escaped form: its final CR LF, when it has one, stays
// the line end.
void AppendEscapedLogLine(std::string& out, std::string_view line);

}  // namespace qv
