// TFileListRec is one entry of a file base's ".dir" listing (121 bytes, no
// header), whose description lines are stored in the base's ".des" file: a
// byte stream of length-prefixed lines, an entry's lines consecutive from
// its DescPtr. Entries are never removed in place: a deleted entry keeps its
// place with flfDeleted set and DfxEmpty in its ".dfx" slot until the pack.
#ifndef KELVO_DATA_FILE_LIST_H_
#define KELVO_DATA_FILE_LIST_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/pstring.h"
#include "common/result.h"

namespace kelvo {

class TFileBuffer;
struct TFileBaseRec;

enum TFileListFlags : uint8_t {
  flfOffline = 1,  // the file is not in the base directory
  flfDeleted = 4,  // skipped by every reader, removed by the next pack
};

#pragma pack(push, 1)
struct TFileListRec {
  PStr<70> FileName;        // 0: no directory
  int32_t Size;             // 71
  uint32_t DateTime;        // 75: DOS packed, when the entry was made
  PStr<30> Uploader;        // 79
  uint8_t Flags;            // 110: TFileListFlags
  uint8_t Reserved111[5];
  uint32_t DescPtr;         // 116: offset of the first line in ".des"
  uint8_t DescLines;        // 120: 0 = no description
};
#pragma pack(pop)

static_assert(sizeof(TFileListRec) == 121);
static_assert(offsetof(TFileListRec, Size) == 71);
static_assert(offsetof(TFileListRec, DateTime) == 75);
static_assert(offsetof(TFileListRec, Uploader) == 79);
static_assert(offsetof(TFileListRec, Flags) == 110);
static_assert(offsetof(TFileListRec, Reserved111) == 111);
static_assert(offsetof(TFileListRec, DescPtr) == 116);
static_assert(offsetof(TFileListRec, DescLines) == 120);

// The name a file is kept and listed under: name itself when it fits
// FileName; otherwise its start, "~", the CRC of the whole name (letter
// case aside) in 8 hexadecimal digits, and its extensions (the longest end
// of at most 16 characters that begins with a "."), 70 characters in all.
// A name always gives the same result, so a file sent again under its long
// name is found under the name it was kept under.
std::string ListedFileName(const std::string& name);
// A file of a base's directory dir (ending in "/"), named name there, kept
// under the name it is listed by: a name that does not fit is renamed to
// ListedFileName. That name; empty when the file could not be renamed (a
// file of that name is there already, or the rename failed).
std::string KeepUnderListedName(const std::string& dir, const std::string& name);

// Reads count description lines from offset of an open ".des" file (record
// size 1). False when the file ends before the last line is whole; *lines
// then holds the whole lines before it.
bool ReadDescLines(TFileBuffer& des, uint32_t offset, uint8_t count,
                   std::vector<std::string>* lines);
// The same, opening and closing the ".des" file by name.
bool ReadDescLines(const std::string& des_file, uint32_t offset, uint8_t count,
                   std::vector<std::string>* lines);
// The lines as ".des" stores them: a length byte and the characters of
// each, cut to 255.
std::string DescLineBytes(const std::vector<std::string>& lines);
// Writes the lines at the current position of an open ".des" file (record
// size 1). A failure names the file and the write's code.
TResult WriteDescLines(TFileBuffer& des, const std::vector<std::string>& lines);
// Appends the lines (each cut to 255 characters) to the ".des" file,
// creating it when missing; *offset is where the first line went (the size
// before the append). A failure when not every line was written.
TResult AppendDescLines(const std::string& des_file, const std::vector<std::string>& lines,
                        uint32_t* offset);

// The ".dfx" values of the ".dir" entries from the 0-based position first
// on (DfxEmpty for deleted ones), in order. An add that stopped between its
// ".dir" entry and its ".dfx" value (a crash) leaves such entries past the
// end of ".dfx"; the duplicate checks count them too.
std::vector<uint64_t> DirDfxValues(const TFileBaseRec& base, int64_t first);
// The same into *values; false when ".dir" exists but cannot be read.
bool DirDfxValues(const TFileBaseRec& base, int64_t first, std::vector<uint64_t>* values);

// A listing append is whole or absent. The sizes of the three listing
// files of a base before an append, so that one that fails half way (a
// full disk) is cut back to them.
struct TListingSizes {
  int64_t Dir = 0, Des = 0, Dfx = 0;
};
TListingSizes ListingSizes(const TFileBaseRec& base);
// Cuts each listing file that is longer than sizes back to them; the
// first file that could not be cut is the failure (the others are cut
// all the same).
TResult CutListingBack(const TFileBaseRec& base, const TListingSizes& sizes);
// Before a process appends to a listing, it cuts off what an append that
// was cut off (a full disk, a kill) left at its ends: a part of an entry
// at the end of ".dir" (with the description lines written for it, past
// the descriptions of the whole entries), and at the end of ".dfx" a part
// of a value and the values past the last whole entry. Otherwise an
// append would land behind the torn entry, and every later entry would be
// read shifted. A failure when the listing could not be read or cut: it
// must not be appended to then.
TResult MendListingTail(const TFileBaseRec& base);

// The listing file an add could not write.
enum class TListingStep { kDes, kDir, kDfx };
// Adds a file to the listing of base, after mending a torn tail: its
// description lines to ".des" (setting DescPtr and DescLines), the entry to
// ".dir", its checksum to ".dfx". A failure when one of them could not be
// written (*failed_step names it); what the add wrote is cut back then, so
// the file is not listed at all.
TResult AddFileToBase(const TFileBaseRec& base, TFileListRec& entry,
                      const std::vector<std::string>& desc, TListingStep* failed_step = nullptr);
// Marks the entry at the 0-based position deleted: writes it back with
// flfDeleted, deletes Path + FileName of the file and puts DfxEmpty into
// its ".dfx" slot. A failure when the entry could not be written back (a
// file or slot left over is only space: logged here, not a failure).
TResult DeleteListedFile(const TFileBaseRec& base, int64_t position, TFileListRec& entry);

}  // namespace kelvo

#endif  // KELVO_DATA_FILE_LIST_H_
