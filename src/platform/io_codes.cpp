/*
 * Gives an I/O code as a reason followed by its number in brackets, for people to read.
 */
#include "platform/io_codes.h"

#include <cstdint>

namespace kelvo {

// Codes without a case of their own keep the general reason: kIoLocked gives "Runtime error (32)".
// Only the low 16 bits of the number are printed, so 65535 shows as -1.
std::string IoCodeText(int code) {
  const char* reason = "Runtime error";
  switch (code) {
    case 0: reason = "Normal"; break;
    case kIoFileNotFound: reason = "File not found"; break;
    case kIoPathNotFound: reason = "Path not found"; break;
    case kIoAccessDenied: reason = "Access denied"; break;
    case kIoDiskRead: reason = "Disk read error"; break;
    case kIoDiskWrite: reason = "Disk write error"; break;
    case kIoNotAssigned: reason = "File not assigned"; break;
    case kIoNotOpen:
    case kIoNotOpenForInput:
    case kIoNotOpenForOutput: reason = "File not open"; break;
    case kIoMathOverflow: reason = "Math overflow"; break;
    case kIoCorruptedMemory: reason = "Corrupted memory"; break;
    default: break;
  }
  // The exit status of the shutdown line is a 16-bit word, shown signed.
  return std::string(reason) + " (" + std::to_string(static_cast<int16_t>(code)) + ")";
}

}  // namespace kelvo
