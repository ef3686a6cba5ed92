#pragma once
// The runtime-error report: one message box for a failure no procedure handles itself.
// OK returns to the failing procedure; Cancel ends the process at once with exit code 255.

#include <functional>
#include <string>
#include <string_view>

namespace tw {

// Error numbers used by the program (descriptions in errorDescription).
namespace err {
inline constexpr int kOutOfMemory = 7;
inline constexpr int kSubscriptOutOfRange = 9;
inline constexpr int kInternalError = 51;
inline constexpr int kFileNotFound = 53;
inline constexpr int kDeviceIoError = 57;
inline constexpr int kFileAlreadyExists = 58;
inline constexpr int kDiskFull = 61;
inline constexpr int kTooManyFiles = 67;
inline constexpr int kPermissionDenied = 70;
inline constexpr int kPathFileAccessError = 75;
inline constexpr int kPathNotFound = 76;
}  // namespace err

// The description of an error number ("Permission denied"); empty for an unknown number.
std::string_view errorDescription(int number);

// The report's text, CR LF line breaks:
// "Untrapped Error #70 (Permission denied)" CR LF "has occurred following execution of LOADCRMF"
// CR LF CR LF "Press OK to continue, Cancel to terminate". The procedure name is padded to 8.
std::string runtimeErrorText(int number, std::string_view procedure);

// Shows the report's box (caption "Tarnwick", warning icon, OK and Cancel); true for OK.
class ErrorReportPort {
public:
    virtual ~ErrorReportPort() = default;
    virtual bool showReport(std::string_view text) = 0;
};

// Reports runtime errors through the port and ends the process when the user cancels.
class RuntimeErrors {
public:
    using Terminate = std::function<void(int exitCode)>;
    // By default Cancel calls std::_Exit(255): nothing more happens, no file is written.
    explicit RuntimeErrors(ErrorReportPort& port, Terminate terminate = {});

    // Shows the report for error `number` raised in `procedure`; returns only after OK (or
    // when a test's terminate function returns).
    void report(int number, std::string_view procedure);

private:
    ErrorReportPort& port_;
    Terminate terminate_;
};

}  // namespace tw
