// The I/O result codes of the whole program, in the numbering that the exit
// status, the shutdown log line and LastFileError use. errno values are
// mapped to these by the platform layer.
#ifndef KELVO_PLATFORM_IO_CODES_H_
#define KELVO_PLATFORM_IO_CODES_H_

#include <string>

namespace kelvo {

enum IoCode : int {
  kIoOk = 0,
  kIoFileNotFound = 2,
  kIoPathNotFound = 3,
  kIoTooManyOpenFiles = 4,
  kIoAccessDenied = 5,
  kIoInvalidHandle = 6,
  kIoNotSameDevice = 17,
  // A lock another program holds (a sharing violation): the one refusal
  // that is worth waiting for. The Env reports it for a lock it cannot take
  // on an open or a byte range; the retrying family waits on it and, when
  // the retries run out, reports access denied (5) like any other refusal.
  kIoLocked = 32,
  kIoNoMoreFiles = 18,
  kIoDiskRead = 100,
  kIoDiskWrite = 101,
  kIoNotAssigned = 102,
  kIoNotOpen = 103,
  kIoNotOpenForInput = 104,
  kIoNotOpenForOutput = 105,
  kIoInvalidNumber = 106,
  kIoMathOverflow = 215,
  kIoCorruptedMemory = 216,
};

// The code with its reason, as the log says it: "Disk write error (101)".
std::string IoCodeText(int code);

}  // namespace kelvo

#endif  // KELVO_PLATFORM_IO_CODES_H_
