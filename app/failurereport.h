#ifndef SHAPEKIT_APP_FAILUREREPORT_H
#define SHAPEKIT_APP_FAILUREREPORT_H

// How the command reports the error that ended its run.

#include <cstdio>
#include <exception>
#include <ios>
#include <new>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <typeinfo>

#include "support/exception.h"
#include "support/fileerror.h"
#include "support/fileformaterror.h"

namespace failurereport {

// text as the report shows it on one line of a terminal: printable ASCII as
// itself (a backslash doubled), every other byte (a control character, a
// byte of a UTF-8 sequence or a byte-order mark) as \xhh.
inline std::string shown(const std::string& text) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (const char c : text) {
        const unsigned char b = static_cast<unsigned char>(c);
        if (b == '\\') out += "\\\\";
        else if (b >= 0x20 && b < 0x7f) out += c;
        else out += {'\\', 'x', digits[b >> 4], digits[b & 15]};
    }
    return out;
}

}  // namespace failurereport

// Writes the exception being handled to err; called from a catch block. An
// error of the system is written in its printed form; any other exception as
// "Exception raised:" and "  What: " with a description and its own text.
// Then "  File: " + file when the run was loading or saving a file (an empty
// path included), else a file error's own file name when it has one. For a
// file format error that tells where the file went wrong, "  Line: " and the
// line, "  Text: " and the text found there when there is some (bytes that
// would not show as themselves written as \xhh), and its remark on the
// layout. Then "  " + note when a note is given (how the file differs from
// the first one), and "  Reason: " with the system's reason when a file error
// carries one. Never throws: when even the report fails, a fixed line goes to
// the C standard error stream.
inline void reportFailure(std::ostream& err, const std::optional<std::string>& file,
                          const std::string& note = std::string()) noexcept {
    try {
        std::optional<std::string> name = file;
        std::string reason;
        const FileFormatError* format = nullptr;
        try {
            throw;
        } catch (const FileFormatError& e) {
            err << e;
            if (!name && !e.getFile().empty()) name = e.getFile();
            format = &e;
            reason = e.getReason();
        } catch (const Exception& e) {
            err << e;
            if (const FileError* f = dynamic_cast<const FileError*>(&e)) {
                if (!name && !f->getFile().empty()) name = f->getFile();
                reason = f->getReason();
            }
        } catch (const std::exception& e) {
            const char* what = "Internal error";
            if (dynamic_cast<const std::bad_alloc*>(&e)) what = "Out of memory";
            else if (dynamic_cast<const std::bad_cast*>(&e)) what = "A shape is not of the kind the operation needs";
            else if (dynamic_cast<const std::ios_base::failure*>(&e)) what = "Input or output failure";
            else if (dynamic_cast<const std::length_error*>(&e)) what = "Size beyond what can be held";
            err << "Exception raised:\n  What: " << what << " (" << e.what() << ")\n";
        } catch (...) {
            err << "Exception raised:\n  What: Unknown error\n";
        }
        if (name) err << "  File: " << *name << '\n';
        if (format) {
            if (format->getLine() > 0) err << "  Line: " << format->getLine() << '\n';
            if (!format->getText().empty()) err << "  Text: " << failurereport::shown(format->getText()) << '\n';
            if (!format->getRemark().empty()) err << "  " << format->getRemark() << '\n';
        }
        if (!note.empty()) err << "  " << note << '\n';
        if (!reason.empty()) err << "  Reason: " << reason << '\n';
        err << std::flush;
    } catch (...) {
        std::fputs("Exception raised:\n  What: Unknown error\n", stderr);
    }
}

#endif
