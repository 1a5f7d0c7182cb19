// Text bound for a terminal, a row of tab-separated cells or a log line, made
// to stay on its one line and to show what it holds: control characters
// (below 0x20, and 0x7F) are written as \t, \n, \r or \xHH, a backslash as
// \\, the C1 controls U+0080-U+009F as the \xHH of their two bytes, every
// byte that is not part of valid UTF-8 as \xHH, and the characters that end
// a line or turn the direction of the text around it (U+2028, U+2029,
// U+202A-U+202E, U+2066-U+2069) as \u{XXXX}. So a file name can neither start
// a line of its own, forge a cell, send a terminal control sequence, nor
// show its characters in another order. Valid text in any script stays as it
// is. Every escape reads back to exactly the bytes it stands for. Windows
// show names as they are and do not use this.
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
