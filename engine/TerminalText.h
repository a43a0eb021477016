#pragma once
// Texts from outside (a server's labels and file names, a status line) on a
// terminal: one text, one line, and nothing the terminal would act on. Line
// breaks become " / "; every other control character (C0, DEL, and C1 in
// UTF-8) is shown escaped ("\x1b", "\u009b"), so an ESC sequence cannot clear
// the screen or fake a line. Everything else passes as it is.

#include <string>
#include <string_view>

namespace obl {

std::string TerminalLine(std::string_view text);

}  // namespace obl
