// Running the archivers of "archive.dat" and, through ShellExec, any other
// program: the one place where the system starts another program. The
// command runs through "/bin/sh -c"; every value put into a template is
// quoted as one shell word, so that no file name can change what the
// command does. What the program prints is written to the log, never to
// the terminal.
#ifndef KELVO_DATA_ARCHIVER_H_
#define KELVO_DATA_ARCHIVER_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace kelvo {

// Packs (direction adPack) or unpacks (adUnpack) with the archiver for type
// (or, when type is empty, for the archive's extension): "%1" is archive,
// "%2" files, "%3" work_dir. The command runs in work_dir. Returns the
// command that ran, empty when none did (no archiver or template, the
// "@TEXTDIZ" extraction, or a value refused as unsafe). Whether the program
// succeeded shows in what it made, not here.
std::string RunArchiver(const std::string& work_dir, const std::string& archive,
                        const std::string& type, const std::string& files, uint8_t direction);

// Runs command through "/bin/sh -c" in start_dir (empty, or a directory that
// cannot be entered: the current one) and waits for it. Its output goes to
// the log at level 3. Returns its exit code; a command that could not start
// gives a non-zero code (127, or 65535 when no process could be made) and
// a log line.
uint16_t ShellExec(const std::string& start_dir, const std::string& command);

// Building blocks, shared with tests.
// value as one single-quoted shell word ("'" written as '\'').
std::string ShellQuote(std::string_view value);
// A value refused for a placeholder: a control character, one of
// & | < > ^ " %, or a leading "-" that an archiver would take for an option.
bool IsUnsafeArchiverValue(std::string_view value);
// The command from a template: "%1".."%3" become the values, quoted for
// where they stand (outside quotes, or inside '...' or "..."); "%" with any
// other character is dropped with it. An empty value outside quotes
// becomes no word at all.
std::string BuildArchiverCommand(std::string_view tmpl, const std::string& p1,
                                 const std::string& p2, const std::string& p3);

}  // namespace kelvo

#endif  // KELVO_DATA_ARCHIVER_H_
