// The processes of echomail and nodelists, each run once by the dispatch
// on top: procedures without arguments or result that read their own INI
// section.
#ifndef KELVO_ECHOMAIL_ECHO_PROCESSES_H_
#define KELVO_ECHOMAIL_ECHO_PROCESSES_H_

namespace kelvo {

void ImportEchoMail();
void ExportEchoMail();
void MergeNodeLists();

}  // namespace kelvo

#endif  // KELVO_ECHOMAIL_ECHO_PROCESSES_H_
