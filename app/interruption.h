#ifndef SHAPEKIT_APP_INTERRUPTION_H
#define SHAPEKIT_APP_INTERRUPTION_H

// How the command ends when it is interrupted.

#include <signal.h>

#include <initializer_list>

#include "support/outputfile.h"

namespace interruption {

// Removes the temporary of the output file being written, then ends the
// process by the same signal, as it would have ended without the handler.
// Installed with SA_RESETHAND and SA_NODEFER: the signal's default action
// is back and the signal unblocked on entry, so raising it ends the process
// at once. Only async-signal-safe calls.
inline void endOnSignal(int number) {
    OutputFile::removePendingTemporary();
    ::raise(number);
}

// Makes the signals that end a run from outside (SIGINT from the terminal,
// SIGTERM, SIGHUP when the terminal is closed, SIGQUIT) remove the temporary
// of the output file being written before they end the process. A signal
// that the process was started with ignored stays ignored. SIGKILL cannot be
// handled: it may leave the temporary.
inline void removeTemporaryOnInterruption() {
    for (const int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        struct sigaction previous;
        if (::sigaction(number, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = endOnSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND | SA_NODEFER;
        ::sigaction(number, &action, nullptr);
    }
}

}  // namespace interruption

#endif
