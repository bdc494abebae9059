#ifndef SHAPEKIT_TESTS_COMMON_ERRORTESTING_H
#define SHAPEKIT_TESTS_COMMON_ERRORTESTING_H

// The one check of an error of the system: its exact class, where and what
// texts, and where asked, its file name and the calls that passed it on.
//
//   expectError<SizeError>([&] { v.mean(); }, "T Vector<T>::mean() const", "This vector is empty.");
//   expectError<FileWriteError>(save, where, what, inFile(path));
//   expectError<Exception>(call, where, what, withCalls({"Matrix<T> Matrix<T>::pinverse() const"}));
//   expectError<TypeError>(c.call, c.where, c.what, labelled(c.name));  // a row of a table
//   expectError<SizeError>(call, anyText, "This shape contains no vertex");  // where not pinned

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "support/exception.h"
#include "support/fileerror.h"

namespace testkit {

// Given for a where or what text, accepts any: for a check that pins only
// the other one.
inline const std::string anyText = std::string("\0any text", 9);

// What an error must carry besides its class and texts, and the label shown
// with every failure.
struct ErrorDetail {
    std::string label;
    bool checkFile = false;
    std::string file;
    bool checkReason = false;
    std::string reason;
    bool checkCalls = false;
    std::vector<std::string> calls;

    ErrorDetail& inFile(const std::string& f) {
        checkFile = true;
        file = f;
        return *this;
    }
    // The system's reason carried by a file error.
    ErrorDetail& withReason(const std::string& r) {
        checkReason = true;
        reason = r;
        return *this;
    }
    // The signatures appended to the call chain, in order (none: {}; anyText
    // for one that is not pinned).
    ErrorDetail& withCalls(const std::vector<std::string>& c) {
        checkCalls = true;
        calls = c;
        return *this;
    }
};

inline ErrorDetail labelled(const std::string& label) {
    ErrorDetail d;
    d.label = label;
    return d;
}
inline ErrorDetail inFile(const std::string& file) { return ErrorDetail().inFile(file); }
inline ErrorDetail withCalls(const std::vector<std::string>& calls) { return ErrorDetail().withCalls(calls); }

// What a call raised: nothing, or an error of the system with its class and
// texts (an exception of any other kind passes through).
struct Raised {
    const std::type_info* type = nullptr;
    std::string where, what, chain;
    std::vector<std::string> calls;  // the texts appended to the chain
    bool isFileError = false;
    std::string file, reason;

    explicit operator bool() const { return type != nullptr; }
};

template <class F>
Raised raisedBy(F&& call) {
    Raised r;
    try {
        call();
    } catch (const Exception& e) {
        r.type = &typeid(e);
        r.where = e.getWhere();
        r.what = e.getWhat();
        r.chain = e.callStack();
        // Each appended call is a line "[k] " + text after the first.
        std::size_t start = r.chain.find('\n');
        for (int k = 1; k <= e.getCallCount() && start != std::string::npos; ++k) {
            const std::size_t end = r.chain.find('\n', start + 1);
            const std::string line = r.chain.substr(start + 1, end == std::string::npos ? end : end - start - 1);
            const std::string number = "[" + std::to_string(k) + "] ";
            r.calls.push_back(line.compare(0, number.size(), number) == 0 ? line.substr(number.size()) : line);
            start = end;
        }
        if (const FileError* f = dynamic_cast<const FileError*>(&e)) {
            r.isFileError = true;
            r.file = f->getFile();
            r.reason = f->getReason();
        }
    }
    return r;
}

// Checks that r is an error of exactly the class E with these texts.
template <class E>
void expectRaised(const Raised& r, const std::string& where, const std::string& what,
                  const ErrorDetail& detail = ErrorDetail()) {
    static_assert(std::is_base_of<Exception, E>::value, "an error class of the system");
    std::optional<::testing::ScopedTrace> trace;
    if (!detail.label.empty()) trace.emplace(__FILE__, __LINE__, detail.label);
    if (!r) {
        ADD_FAILURE() << "no error raised; expected where '" << where << "', what '" << what << "'";
        return;
    }
    EXPECT_TRUE(*r.type == typeid(E)) << "error of another class, where '" << r.where << "', what '" << r.what
                                      << "'";
    if (where != anyText) {
        EXPECT_EQ(r.where, where);
    }
    if (what != anyText) {
        EXPECT_EQ(r.what, what);
    }
    if (detail.checkFile) {
        EXPECT_TRUE(r.isFileError) << "not a file error";
        EXPECT_EQ(r.file, detail.file);
    }
    if (detail.checkReason) {
        EXPECT_TRUE(r.isFileError) << "not a file error";
        EXPECT_EQ(r.reason, detail.reason);
    }
    if (detail.checkCalls) {
        // As the error prints it: "[0] " + where, then "[k] " + the k-th call.
        EXPECT_EQ(r.calls.size(), detail.calls.size()) << r.chain;
        std::string chain = "[0] " + r.where + "\n";
        for (std::size_t k = 0; k < detail.calls.size(); ++k) {
            const bool any = detail.calls[k] == anyText && k < r.calls.size();
            chain += (k > 0 ? "\n[" : "[") + std::to_string(k + 1) + "] " + (any ? r.calls[k] : detail.calls[k]);
        }
        EXPECT_EQ(r.chain, chain);
    }
}

// Runs call and checks that it raises exactly the class E with these texts.
template <class E, class F>
void expectError(F&& call, const std::string& where, const std::string& what,
                 const ErrorDetail& detail = ErrorDetail()) {
    expectRaised<E>(raisedBy(call), where, what, detail);
}

// The check of one error class, to store in a row of a table of cases whose
// rows raise different classes:
//   {"absent", [&] { t.getValue<float>("g", 0); }, errorCheck<NameError>, where, what}
//   c.expect(c.call, c.where, c.what, labelled(c.label));
using ErrorCheck = void (*)(const std::function<void()>&, const std::string&, const std::string&,
                            const ErrorDetail&);
template <class E>
constexpr ErrorCheck errorCheck = &expectError<E, const std::function<void()>&>;

}  // namespace testkit

#endif
