/*
 * Two tables that the runner joins by name: it reads the switches in one order, marks the matching
 * entries, then runs those in the other order.
 */
#include "app/processes.h"

namespace kelvo {

const TProcessEntry kProcesses[16] = {
    {"Import_FIDONET.NA", Import_FIDONET_NA},
    {"Import_FILEBONE.NA", Import_FILEBONE_NA},
    {"FileToss", FileToss},
    {"Import_FILES.BBS", Import_FILES_BBS},
    {"MassUpload", MassUpload},
    {"GenerateTopLists", GenerateTopLists},
    {"GenerateAllFiles", GenerateAllFiles},
    {"ImportEchoMail", ImportEchoMail},
    {"ExportEchoMail", ExportEchoMail},
    {"PurgeMessageBases", PurgeMessageBases},
    {"PackMessageBases", PackMessageBases},
    {"PostTextFiles", PostTextFiles},
    {"LinkMessages", LinkMessages},
    {"Import_MessageBase", Import_MessageBase},
    {"MergeNodeLists", MergeNodeLists},
    {"PackFileBases", PackFileBases},
};

// Must hold the same names as kProcesses, spelled alike: an entry missing here is never switched
// on. FileToss is read fifteenth but runs third.
const char* const kSwitchReadingOrder[16] = {
    "Import_FIDONET.NA", "Import_MessageBase", "Import_FILEBONE.NA", "MassUpload",
    "GenerateTopLists",  "Import_FILES.BBS",   "GenerateAllFiles",   "ExportEchoMail",
    "ImportEchoMail",    "PurgeMessageBases",  "PackMessageBases",   "PostTextFiles",
    "LinkMessages",      "MergeNodeLists",     "FileToss",           "PackFileBases",
};

}  // namespace kelvo
