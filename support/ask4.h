#ifndef SHAPEKIT_SUPPORT_ASK4_H
#define SHAPEKIT_SUPPORT_ASK4_H

#include <string>

// Console prompts: each writes "<Input> " + question + ": " to standard output
// without a line end, then reads one answer from standard input with the
// stream's formatted extraction. A failed read is not reported and leaves the
// stream in its failed state; the result is then "" (ask4string) or 0.

// One whitespace-delimited word.
std::string ask4string(const std::string& question);
int ask4int(const std::string& question);
unsigned int ask4uint(const std::string& question);
float ask4float(const std::string& question);

#endif
