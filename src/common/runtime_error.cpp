/*
 * Turns an error number and a procedure name into a message, shows it through a port and acts on
 * the answer. The report takes its wording from the number's description; a false answer runs the
 * terminate function, while a true one returns to the caller.
 */
#include "common/runtime_error.h"

#include <cstdlib>
#include <utility>

namespace tw {

std::string_view errorDescription(int number) {
    switch (number) {
        case 5:
            return "Illegal function call";
        case 6:
            return "Overflow";
        case 7:
            return "Out of memory";
        case 9:
            return "Subscript/Pointer out of range";
        case 11:
            return "Division by zero";
        case 24:
            return "Device timeout";
        case 51:
            return "Internal error";
        case 52:
            return "Bad file name or number";
        case 53:
            return "File not found";
        case 54:
            return "Bad file mode";
        case 55:
            return "File is open";
        case 57:
            return "Device I/O error";
        case 58:
            return "File already exists";
        case 61:
            return "Disk full";
        case 62:
            return "Input past end";
        case 63:
            return "Bad record number";
        case 64:
            return "Bad file name";
        case 67:
            return "Too many files";
        case 68:
            return "Device unavailable";
        case 69:
            return "Comm error";
        case 70:
            return "Permission denied";
        case 71:
            return "Disk not ready";
        case 72:
            return "Disk media error";
        case 74:
            return "Rename across disks";
        case 75:
            return "Path/file access error";
        case 76:
            return "Path not found";
        case 99:
            return "Object error";
        // An unknown number leaves the parentheses empty, as in "Untrapped Error #8 ()".
        default:
            return {};
    }
}

std::string runtimeErrorText(int number, std::string_view procedure) {
    std::string text = "Untrapped Error #";
    text += std::to_string(number);
    text += " (";
    text += errorDescription(number);
    text += ")\r\nhas occurred following execution of ";
    text += procedure;
    // "SAVE" gets 4 spaces and a name of 8 or more stays whole; without this test the unsigned
    // subtraction would wrap to a huge count.
    if (procedure.size() < 8) {
        text.append(8 - procedure.size(), ' ');
    }
    text += "\r\n\r\nPress OK to continue, Cancel to terminate";
    return text;
}

// The port is held by reference, so it must outlive this object.
RuntimeErrors::RuntimeErrors(ErrorReportPort& port, Terminate terminate)
    : port_(port), terminate_(std::move(terminate)) {
    // Calling an empty std::function throws, so the default is filled in here; _Exit runs no
    // destructors or atexit handlers.
    if (!terminate_) {
        terminate_ = [](int exitCode) { std::_Exit(exitCode); };
    }
}

void RuntimeErrors::report(int number, std::string_view procedure) {
    if (!port_.showReport(runtimeErrorText(number, procedure))) {
        terminate_(255);
    }
}

}  // namespace tw
