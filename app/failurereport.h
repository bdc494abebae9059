#ifndef SHAPEKIT_APP_FAILUREREPORT_H
#define SHAPEKIT_APP_FAILUREREPORT_H

// How the command reports the error that ended its run.

#include <cstdio>
#include <exception>
#include <ios>
#include <new>
#include <ostream>
#include <stdexcept>
#include <string>
#include <typeinfo>

#include "support/exception.h"
#include "support/fileerror.h"

// Writes the exception being handled to err; called from a catch block. An
// error of the system is written in its printed form; any other exception as
// "Exception raised:" and "  What: " with a description and its own text. Then
// "  File: " + file when the run was loading or saving a file (a file error's
// own file name when file is empty), then "  " + note when a note is given
// (how the file differs from the first one), and "  Reason: " with the
// system's reason when a file error carries one. Never throws: when even the
// report fails, a fixed line goes to the C standard error stream.
inline void reportFailure(std::ostream& err, const std::string& file,
                          const std::string& note = std::string()) noexcept {
    try {
        std::string name = file;
        std::string reason;
        try {
            throw;
        } catch (const Exception& e) {
            err << e;
            if (const FileError* f = dynamic_cast<const FileError*>(&e)) {
                if (name.empty()) name = f->getFile();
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
        if (!name.empty()) err << "  File: " << name << '\n';
        if (!note.empty()) err << "  " << note << '\n';
        if (!reason.empty()) err << "  Reason: " << reason << '\n';
        err << std::flush;
    } catch (...) {
        std::fputs("Exception raised:\n  What: Unknown error\n", stderr);
    }
}

#endif
