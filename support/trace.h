#ifndef SHAPEKIT_SUPPORT_TRACE_H
#define SHAPEKIT_SUPPORT_TRACE_H

#include <string>

// Indented call trace on standard output. Each nesting level indents by
// "|   "; every line end flushes. The state (per-name entry counts and the
// nesting depth) is process-wide and unguarded.
class Trace {
public:
    // "ENTER> name [k]" with k the number of entries of name so far, then
    // one level deeper.
    static void enterFunction(const std::string& name);
    // One level up, then "LEAVE> name" at the indentation of the enter line.
    static void leaveFunction(const std::string& name);
    // "PRINT> text".
    static void print(const std::string& text);
    // "EVAL> expression = " without a line end: the caller writes the value
    // and ends the line.
    static void eval(const std::string& expression);
};

// The indentation of the current depth; nothing for a negative depth.
void traceIndent();

// Warns that `call` is obsolete and names `replacement`.
void OBSOLETE(const std::string& call, const std::string& replacement);

#endif
