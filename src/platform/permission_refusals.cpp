/*
 * Passes a refused name to the installed report once, until SetPermissionReport starts afresh.
 */
#include "platform/permission_refusals.h"

#include <set>

namespace kelvo {

namespace {

PermissionReport g_report = nullptr;

std::set<std::string>& Reported() {
  static std::set<std::string> names;
  return names;
}

}  // namespace

void SetPermissionReport(PermissionReport report) {
  g_report = report;
  Reported().clear();
}

void NotePermissionRefused(const std::string& name) {
  // Recorded before the call, so a report meeting the same refusal stays silent.
  if (g_report == nullptr || !Reported().insert(name).second) return;
  g_report(name);
}

}  // namespace kelvo
