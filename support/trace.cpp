/*
 * Prints the call trace to standard output. The per-name entry counts and the nesting depth live
 * in file-local globals, so enterFunction and leaveFunction must come in matched pairs to keep the
 * indentation right.
 */
#include "support/trace.h"

#include <iostream>
#include <map>

namespace {

std::map<std::string, int> countMap;
int depth = 0;

}  // namespace

void traceIndent() {
    for (int i = 0; i < depth; ++i) std::cout << "|   ";
}

void Trace::enterFunction(const std::string& name) {
    traceIndent();
    // operator[] creates a zero count for a new name, so the first entry prints [1].
    const int count = ++countMap[name];
    std::cout << "ENTER> " << name << " [" << count << "]" << std::endl;
    ++depth;
}

void Trace::leaveFunction(const std::string& name) {
    --depth;
    traceIndent();
    std::cout << "LEAVE> " << name << std::endl;
}

void Trace::print(const std::string& text) {
    traceIndent();
    std::cout << "PRINT> " << text << std::endl;
}

void Trace::eval(const std::string& expression) {
    traceIndent();
    std::cout << "EVAL> " << expression << " = ";
}

void OBSOLETE(const std::string& call, const std::string& replacement) {
    traceIndent();
    std::cout << "*** WARNING: Obsolete call to " << call << std::endl;
    std::cout << "***   Replace by call to: " << replacement << std::endl;
}
