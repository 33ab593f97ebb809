// The processes of the message bases, each run once by the dispatch
// on top: procedures without arguments or result that read their own INI
// section.
#ifndef KELVO_MSGBASE_MSG_PROCESSES_H_
#define KELVO_MSGBASE_MSG_PROCESSES_H_

namespace kelvo {

void Import_FIDONET_NA();
void PurgeMessageBases();
void PackMessageBases();
void PostTextFiles();
void LinkMessages();
void Import_MessageBase();

}  // namespace kelvo

#endif  // KELVO_MSGBASE_MSG_PROCESSES_H_
