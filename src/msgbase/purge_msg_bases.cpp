// PurgeMessageBases: marks old and surplus messages deleted in every
// message base, by the age and count limits of its record (MaxMsgsAge
// days, MaxMsgs messages). The space is given back by the pack. A base is
// locked while it is purged, so that its counters are read once and
// written once, and no other JAM software changes it half way.
//
// The count the purge goes by is the one of the index, counted under the
// lock: the header info's count is corrected when it disagrees, never
// trusted (other tossers write garbage there, and a purge killed before
// its unlock leaves the count it started from). A message whose header is
// marked deleted while its index entry still points at it (a delete that
// stopped half way) has its entry cleared and is not purged again.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/dates.h"
#include "common/strings.h"
#include "data/msg_base.h"
#include "data/record_file.h"
#include "msgbase/jam_base.h"
#include "msgbase/open_base.h"
#include "msgbase/msg_processes.h"
#include "runner/status.h"

namespace kelvo {

namespace {

// The header of the current message when it is one to purge: false when
// it cannot be read or is deleted already. A deleted one whose index entry
// is still there (a delete that stopped half way) is finished here.
bool LoadLiveHeader(TJamBase& jam) {
  if (!jam.LoadCurrentHeader()) return false;
  if (!jam.HasDeletedFlag()) return true;
  // One that fails stays half deleted; the next purge finishes it.
  (void)jam.DeleteCurrent();
  return false;
}

// Messages more than max_age days old; the age counts whole days between
// the written date and today.
int64_t PurgeByAge(TJamBase& jam, uint16_t max_age) {
  WriteLog(2, '+', "    Purge by age: " + IntToStr(max_age));
  const int32_t today = TodayJulian();
  int64_t purged = 0;
  jam.SeekFromNumber(1);
  while (jam.HasCurrentMsg()) {
    if (LoadLiveHeader(jam)) {
      const TDateTimeRec written = jam.GetWritten();
      const int32_t age = today - DateToJulian(written.Year, written.Month, written.Day);
      if (age > max_age) {
        WriteLog(3, '!', "    Purge #" + IntToStr(jam.GetMsgNumber()) + " date " +
                             jam.GetWrittenText() + " days " + IntToStr(age));
        if (jam.DeleteCurrent()) ++purged;
      }
    }
    jam.SeekNextMsg();
  }
  return purged;
}

// The lowest-numbered messages until no more than max_msgs are active.
int64_t PurgeByCount(TJamBase& jam, uint16_t max_msgs) {
  jam.SeekFromNumber(1);
  WriteLog(2, '+', "    Purge by msgs: Max " + IntToStr(max_msgs) + " Cur " +
                       IntToStr(jam.ActiveMsgCount()));
  int64_t purged = 0;
  while (jam.HasCurrentMsg() && jam.ActiveMsgCount() > max_msgs) {
    if (LoadLiveHeader(jam)) {
      WriteLog(3, '!', "    Purge #" + IntToStr(jam.GetMsgNumber()));
      if (jam.DeleteCurrent()) ++purged;
    }
    jam.SeekNextMsg();
  }
  return purged;
}

}  // namespace

void PurgeMessageBases() {
  ProcessName("Purging Message Bases", true);
  ProcessStatus(psWorking, false);
  int64_t total = 0;

  std::vector<TMsgBaseRec> records;
  if (ReadAllRecords(MsgBasesFileName(), &records)) {
    for (size_t i = 0; i < records.size(); ++i) {
      const TMsgBaseRec& base = records[i];
      ProcessResult(base.Name.Str(), false);
      ProcessProgress(static_cast<int64_t>(i + 1), static_cast<int64_t>(records.size()));
      std::unique_ptr<TJamBase> jam = OpenOrCreateBase(base);
      if (!jam) continue;
      int64_t purged = 0;
      // One lock over the whole purge: the deletes inside only nest in it.
      uint32_t was = 0;
      TResult locked = jam->LockHeader();
      if (locked) locked = jam->RecountActiveMsgs(&was);
      if (locked) {
        if (was != jam->ActiveMsgCount()) {
          WriteLog(2, '!', "    Header info counts " + IntToStr(was) + " active messages, the index " +
                               IntToStr(jam->ActiveMsgCount()) + ": corrected");
        }
        if (base.MaxMsgsAge > 0) purged += PurgeByAge(*jam, base.MaxMsgsAge);
        if (base.MaxMsgs > 0) purged += PurgeByCount(*jam, base.MaxMsgs);
        const TResult unlocked = jam->UnlockHeader();
        if (!unlocked) {
          WriteLog(1, '!', "    Header info not written (error " + IntToStr(unlocked.Code()) + ")");
        }
      } else {
        const int code = locked.Code();
        (void)jam->UnlockHeader();  // nothing was changed under the lock
        WriteLog(2, '!', "    Base locked (error " + IntToStr(code) + ")");
      }
      jam->CloseBase();
      total += purged;
      WriteLog(2, '+', "    Purged " + IntToStr(purged));
    }
  }

  ProcessResult("Purged |15" + IntToStr(total) + " |07messages", true);
  ProcessStatus(psDone, true);
}

}  // namespace kelvo
