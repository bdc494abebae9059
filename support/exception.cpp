/*
 * Keeps the raising operation's where text, the message and a numbered chain of re-raising calls,
 * and prints all three. The copy constructor carries the chain and its count, so a rethrown copy
 * goes on numbering where the original stopped.
 */
#include "support/exception.h"

Exception::Exception() : what("Undocumented error"), callCount(0) {}

Exception::Exception(const Exception& e)
    : where(e.where), what(e.what), callChain(e.callChain), callCount(e.callCount) {}

Exception::~Exception() = default;

void Exception::setWhere(const std::string& w) { where = w; }
const std::string& Exception::getWhere() const { return where; }
void Exception::setWhat(const std::string& w) { what = w; }
const std::string& Exception::getWhat() const { return what; }

void Exception::addWhere(const std::string& text) {
    ++callCount;
    // Entries after the first are joined by a line break: addWhere("f") then addWhere("g") give
    // "[1] f", a newline, "[2] g".
    if (callCount > 1) callChain += '\n';
    callChain += "[" + std::to_string(callCount) + "] " + text;
}

void Exception::addCall(const std::string& text) { addWhere(text); }

std::string Exception::callStack() const { return "[0] " + where + "\n" + callChain; }

std::ostream& operator<<(std::ostream& os, const Exception& e) {
    os << "Exception raised:" << std::endl;
    os << "  What: " << e.getWhat() << std::endl;
    os << "  Where: " << e.getWhere() << std::endl;
    os << "  " << e.callStack() << std::endl;
    return os;
}
