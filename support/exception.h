#ifndef SHAPEKIT_SUPPORT_EXCEPTION_H
#define SHAPEKIT_SUPPORT_EXCEPTION_H

#include <ostream>
#include <string>

// Root of the system's error family. Deliberately not derived from
// std::exception: callers catch these classes by name.
//
// An error carries a where text (the signature of the raising operation),
// a what text (the message) and a numbered call chain that operations
// re-raising the error append to.
class Exception {
public:
    Exception();
    Exception(const Exception& e);
    Exception& operator=(const Exception& e) = default;
    virtual ~Exception();

    void setWhere(const std::string& where);
    const std::string& getWhere() const;
    void setWhat(const std::string& what);
    const std::string& getWhat() const;

    // Appends "[k] " + text as the next entry of the call chain.
    void addWhere(const std::string& text);
    // Same as addWhere.
    void addCall(const std::string& text);
    // "[0] " + where, a newline, then the call chain.
    std::string callStack() const;
    int getCallCount() const { return callCount; }

private:
    std::string where;
    std::string what;
    std::string callChain;
    int callCount;
};

// "Exception raised:", "  What: ...", "  Where: ...", "  " + callStack(),
// each followed by a flushing line end.
std::ostream& operator<<(std::ostream& os, const Exception& e);

// The one way to raise an error: default-construct the class, set where and
// what, throw by value.
template <class E>
[[noreturn]] void throwError(const std::string& where, const std::string& what) {
    E e;
    e.setWhere(where);
    e.setWhat(what);
    throw e;
}

// The same for the file errors, which also carry the file name and, where
// the operating system gave one, the reason of the failure.
template <class E>
[[noreturn]] void throwFileError(const std::string& where, const std::string& what,
                                 const std::string& file, const std::string& reason = std::string()) {
    E e;
    e.setWhere(where);
    e.setWhat(what);
    e.setFile(file);
    e.setReason(reason);
    throw e;
}

#endif
