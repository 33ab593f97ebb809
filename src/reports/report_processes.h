// The process of the top lists, run once by the dispatch on top: a procedure
// without arguments or result that reads its own INI section.
#ifndef KELVO_REPORTS_REPORT_PROCESSES_H_
#define KELVO_REPORTS_REPORT_PROCESSES_H_

namespace kelvo {

void GenerateTopLists();

}  // namespace kelvo

#endif  // KELVO_REPORTS_REPORT_PROCESSES_H_
