#include "echomail/echo_tosser.h"

#include <algorithm>

#include "common/dates.h"
#include "common/paths.h"
#include "common/strings.h"
#include "data/archive.h"
#include "data/archiver.h"
#include "data/link_file.h"
#include "data/system_config.h"
#include "echomail/bad_mail.h"
#include "echomail/bundle_stage.h"
#include "echomail/create_area.h"
#include "echomail/direct_netmail.h"
#include "echomail/export_message.h"
#include "echomail/fix_request.h"
#include "echomail/inbound_files.h"
#include "echomail/outbound_files.h"
#include "echomail/outbound_names.h"
#include "echomail/store_message.h"
#include "runner/globals.h"
#include "runner/status.h"

namespace kelvo {
namespace {

constexpr int kProgressEvery = 20;
// Packets up to this size are read ahead whole; a larger one is read as it
// is tossed, so that it costs bounded memory.
constexpr int64_t kMaxPrefetchBytes = 8 * 1024 * 1024;
constexpr const char* kNetmailTagText = "NETMAIL";
const char* const kPacketMasks[2] = {"*.pkt", "*.PKT"};

std::string BaseTitle(const TMsgBaseRec& base) { return StripPipe(base.Name.Str()); }

}  // namespace

TEchoTosser::TEchoTosser(const TImportSettings& settings, TPKTDupe& dupes, TEchoMailLinks& links,
                         TForwardJournal& forwards)
    : Settings(settings),
      Dupes(dupes),
      Links(links),
      Batch(Bases, dupes, links, forwards, Totals) {}

TResult TEchoTosser::Open(const std::string& journal_file) { return Batch.Open(journal_file); }

void TEchoTosser::Finish() {
  Prefetch.Stop();
  Reader.ClosePacket();
  Batch.Release();
  if (TResult closed = Bases.CloseAll(); !closed)
    WriteLog(1, '!', "  " + closed.Text() + "; the next run recounts what the base holds");
  if (TResult closed = Batch.Close(); !closed)
    WriteLog(1, '!', "  " + closed.Text() + "; the next run reads it as it was");
}

void TEchoTosser::SetDupeBase(const TMsgBaseRec& base) {
  HaveDupeBase = true;
  DupeBase = base;
}

void TEchoTosser::SetBadBase(const TMsgBaseRec& base) {
  HaveBadBase = true;
  BadBase = base;
}

// --- inbound directories and bundles

void TEchoTosser::ImportDirectory(const std::string& dir, bool unsecure) {
  Unsecure = unsecure;
  WriteLog(3, '!', "  Import from " + dir);
  for (const std::string& name : InboundFiles(dir, false)) {
    if (Batch.Broken()) break;
    switch (InboundKind(name)) {
      case ikPacket: TossPacket(dir + name); break;
      case ikBundle: ImportBundle(dir, name); break;
      default: WriteLog(3, '!', "  Unknown inbound file " + name); break;
    }
  }
  Batch.Release();
}

// The archive type of the node whose ArcMail name for one of our addresses
// the bundle has; empty when none matches or it sends raw packets.
std::string TEchoTosser::BundleArcType(const std::string& name) {
  std::string base = StripExt(name);
  for (const TEchoMailLinkRec& link : Links) {
    std::string type;
    for (int j = 0; j < kMaxAkas; ++j) {
      const TNetAddress& ours = Config.NetAddress[j];
      if (ours.IsZero()) continue;
      if (SameText(ArcMailName(link.Node.Address, ours), base)) {
        type = link.Node.ArcType.Str();
        break;
      }
    }
    if (!type.empty()) return type;
  }
  return "";
}

void TEchoTosser::ImportBundle(const std::string& dir, const std::string& name) {
  std::string type = BundleArcType(name);
  if (type.empty()) type = SignatureArcType(ArchiveSignature(dir + name));
  if (type.empty()) {
    WriteLog(2, '!', "  Cannot find arctype for " + name + "; skipping");
    return;
  }
  // Nobody waits for the bases while the archiver runs.
  Batch.Release();
  if (Batch.Broken()) return;
  ProcessResult("Extracting " + name, false);
  std::string stage = NewBundleStage(name);
  if (stage.empty()) {
    WriteLog(1, '!', "  Cannot make a directory in " + BundleStageRoot() + " to unpack " + name);
    return;
  }
  std::string cmd = RunArchiver(stage, dir + name, type, kPacketMasks[0], adUnpack);
  WriteLog(3, '-', "  " + cmd);
  if (!UnpackUpperCase(stage, dir + name, type)) {
    WriteLog(1, '!', "  Cannot add the upper-case packets of " + name + " to " + stage + "; " + name +
                         " waits in the inbound");
    RemoveBundleStage(stage);
    return;
  }
  if (InboundFiles(stage, true).empty()) {
    WriteLog(2, '!', "  Unable to extract bundle; skipping");
    RemoveBundleStage(stage);
    return;
  }
  // From the mark on, the packets in the stage are the bundle: it goes, and
  // a run that stops now tosses them from there the next time.
  TResult marked = MarkBundleStage(stage, dir + name);
  if (marked) marked = TResult::Of(CurrentEnv()->DeleteFile(dir + name), "delete", dir + name);
  if (!marked) {
    // Unmarked, or marked with the bundle still there: the stage goes, and
    // the bundle waits in the inbound to be unpacked again.
    WriteLog(1, '!', "  " + marked.Text() + "; " + name + " waits in the inbound");
    RemoveBundleStage(stage);
    return;
  }
  TossStaged(stage, dir, name);
}

// Some archivers (arj) match member names by case, and bundles made on DOS
// name their packets in upper case; one bundle may hold both kinds. The
// packets are asked for in lower case first, then in upper case: into the
// stage itself when the first brought nothing, else into a stage of its own,
// from which what the first did not bring is added (an archiver that ignores
// case brings the same packets twice). False when a packet could not be
// added: the bundle must not go.
bool TEchoTosser::UnpackUpperCase(const std::string& stage, const std::string& bundle,
                                  const std::string& type) {
  if (InboundFiles(stage, true).empty()) {
    std::string cmd = RunArchiver(stage, bundle, type, kPacketMasks[1], adUnpack);
    WriteLog(3, '-', "  " + cmd);
    return true;
  }
  std::string aside = NewBundleStage(JustFile(bundle));
  if (aside.empty()) return false;
  std::string cmd = RunArchiver(aside, bundle, type, kPacketMasks[1], adUnpack);
  WriteLog(3, '-', "  " + cmd);
  bool added = true;
  for (const std::string& p : InboundFiles(aside, true)) {
    if (FileExist(stage + p)) continue;
    if (CurrentEnv()->RenameFile(aside + p, stage + p) != kIoOk) added = false;
  }
  RemoveBundleStage(aside);
  return added;
}

void TEchoTosser::ResumeBundles(const std::string& unsecure_dir) {
  for (const std::string& stage : BundleStages()) {
    if (Batch.Broken()) return;
    std::string bundle = StagedBundle(stage);
    // Unmarked: the unpacking never finished, and the bundle is still there.
    // Marked with the bundle still there: the run stopped before it deleted
    // it. A bundle of the same name that came in since is another one: it
    // stays, and is unpacked after this stage is tossed.
    if (bundle.empty() || (StagedBundleStillThere(stage) && !DeleteFile(bundle))) {
      RemoveBundleStage(stage);
      continue;
    }
    std::string dir = JustPath(bundle);
    Unsecure = dir == unsecure_dir;
    WriteLog(2, '+', "  Packets of " + bundle + " left from an earlier run");
    TossStaged(stage, dir, JustFile(bundle));
  }
}

void TEchoTosser::TossStaged(const std::string& stage, const std::string& dir,
                             const std::string& bundle) {
  for (const std::string& p : InboundFiles(stage, true)) {
    if (Batch.Broken()) break;
    FileInfo info;
    if (CurrentEnv()->GetFileInfo(stage + p, &info, false) != kIoOk || !info.is_regular) {
      WriteLog(2, '!', "  " + p + " in " + bundle + " is no plain file; skipped");
      // A stage that keeps it is thrown away with it once its packets are tossed.
      if (!DeleteFile(stage + p)) WriteLog(2, '!', "  Cannot delete " + stage + p);
      continue;
    }
    if (TossPacket(stage + p) != poRefused) continue;
    // A refused packet stays in the inbound, like any other.
    std::string kept = MoveToFreeName(stage + p, dir);
    if (kept.empty())
      WriteLog(1, '!', "  Cannot move " + p + " of " + bundle + " into " + dir + "; it waits in " + stage);
    else
      WriteLog(2, '!', "  " + p + " of " + bundle + " stays in " + dir + " as " + JustFile(kept));
  }
  Batch.Release();
  // Packets kept for a later run (a base that failed) wait in the stage.
  if (InboundFiles(stage, true).empty()) RemoveBundleStage(stage);
}

// --- packets

// An old type 2 packet may carry no zone at all: the sender's is that of
// the configured node with its net and node, the destination's that of our
// address with them, and either is else our first address's zone.
void TEchoTosser::TakeMissingZones() {
  const uint16_t home = Config.NetAddress[0].Zone;
  TPktHeader& h = Reader.PktHeader;
  if (Reader.PktOrig.Zone == 0) {
    TEchoNodeRec node{};
    uint16_t zone = home;
    if (FindNodeInAnyZone(Reader.PktOrig, node)) zone = node.Address.Zone;
    Reader.PktOrig.Zone = zone;
    h.QMOrigZone = h.OrigZone = Reader.PktOrig.Zone;
  }
  if (Reader.PktDest.Zone == 0) {
    Reader.PktDest.Zone = home;
    for (const TNetAddress& ours : Config.NetAddress) {
      if (!ours.IsZero() && ours.Net == Reader.PktDest.Net && ours.Node == Reader.PktDest.Node &&
          ours.Point == Reader.PktDest.Point) {
        Reader.PktDest.Zone = ours.Zone;
        break;
      }
    }
    h.QMDestZone = h.DestZone = Reader.PktDest.Zone;
  }
}

bool TEchoTosser::PacketAccepted(const std::string& name) {
  TakeMissingZones();
  Aka = FindAKA(Reader.PktDest);
  if (Aka == -1) {
    WriteLog(2, '!', "  " + name + " does not match an AKA (" + AddrToStr(Reader.PktDest) + ")");
    return false;
  }
  ProcessResult("Importing " + name + " (" + AddrToStr(Reader.PktOrig) + " to " +
                    AddrToStr(Reader.PktDest) + ")",
                false);
  const TFound sender = LookupNodeByAddress(AddrToStr(Reader.PktOrig), Sender);
  if (sender == TFound::kFailed) {
    // A node taken for a stranger would lose its echomail: the packet
    // waits for a run that can read the list.
    WriteLog(1, '!', "  Cannot read " + EchoNodesFileName() + " (error " +
                         IntToStr(LastFileError) + "); " + name + " waits");
    return false;
  }
  SenderKnown = sender == TFound::kFound;
  std::string expected = SenderKnown ? Sender.PktPassword.Str() : "";
  if ((!Reader.PktPass.empty() || !expected.empty()) && !SameText(Reader.PktPass, expected)) {
    WriteLog(1, '!', "  Invalid PKT password");
    return false;
  }
  return true;
}

TEchoTosser::TPacketOutcome TEchoTosser::TossPacket(const std::string& file) {
  std::string name = JustFile(file);
  if (!Reader.OpenPacket(file)) {
    WriteLog(3, '!', "   " + name + " is not valid PKT");
    return poRefused;
  }
  if (!PacketAccepted(name)) {
    Reader.ClosePacket();
    return poRefused;
  }
  FileInfo info;
  // A packet that cannot be looked at gets a fresh record (size and time 0).
  if (CurrentEnv()->GetFileInfo(file, &info) != kIoOk) info = FileInfo();
  Batch.BeginPacket(file, info);
  PacketFile = file;
  PacketIdentity = file + " " + IntToStr(info.size) + " " + IntToStr(info.mtime);

  HaveCurrent = false;
  CurrentTag.clear();
  uint32_t msg = 0;
  int counter = kProgressEvery;
  const bool ahead =
      TossThreads(Settings.Threads) > 1 && Prefetch.Start(file, Reader, kMaxPrefetchBytes);
  auto next = [&]() { return ahead ? Prefetch.Next(Reader) : Reader.ReadMessage(); };
  while (!Batch.PacketStopped() && next()) {
    if (counter % kProgressEvery == 0)
      ProcessProgress(ahead ? Prefetch.Position() : Reader.PacketPosition(), Reader.PacketSize());
    ++counter;
    ++msg;
    if (Batch.Handled(msg)) continue;
    switch (HandleMessage(msg)) {
      case moHandled: Batch.MessageDone(msg, false); break;
      case moAnswered: Batch.MessageDone(msg, true); break;
      case moFailed: Batch.MessageFailed(msg); break;
    }
    if (Batch.Full()) Batch.EndBatch();
  }
  Prefetch.Stop();
  Reader.ClosePacket();
  ProcessProgress(1, 1);
  bool kept = false;
  EndPacket(file, &kept);
  return kept ? poKept : poTossed;
}

// The packet goes once all its messages are done; otherwise it stays, and
// its record says how far it got.
void TEchoTosser::EndPacket(const std::string& file, bool* kept) {
  const std::string name = JustFile(file);
  *kept = !Batch.EndPacket();
  if (*kept) {
    if (Batch.Broken())
      WriteLog(1, '!', "  " + name + " is kept for the next run");
    else
      WriteLog(1, '!', "  " + name + " is kept: " + IntToStr(Batch.FailedCount()) +
                           (Batch.PacketStopped() ? " or more" : "") +
                           " message(s) could not be stored");
    return;
  }
  if (TResult gone = TResult::Of(CurrentEnv()->DeleteFile(file), "delete", file); !gone) {
    // Every message is handled: a later run that finds it skips them all.
    WriteLog(1, '!', "  " + gone.Text());
    Batch.PacketStays();
    return;
  }
  Batch.PacketGone();
}

// --- messages

TEchoTosser::TMsgOutcome TEchoTosser::HandleMessage(uint32_t msg) {
  if (Twit()) return moHandled;
  if (Reader.AreaTag == kNetmailTagText) return HandleNetmail(msg);
  return HandleEchomail(msg);
}

bool TEchoTosser::Twit() {
  if (Settings.Twit.empty()) return false;
  std::string from = UpperCase(Reader.FromName), to = UpperCase(Reader.ToName);
  std::string orig = AddrToStr(Reader.MsgOrig);
  for (const std::string& entry : Settings.Twit) {
    if (entry == from || entry == to || entry == orig) {
      WriteLog(2, '+', "  Twit filter " + entry + " in " + Reader.AreaTag);
      return true;
    }
  }
  return false;
}

TEchoTosser::TMsgOutcome TEchoTosser::HandleNetmail(uint32_t msg) {
  if (FindAKA(Reader.MsgDest) == -1) return RouteNetmail(msg);
  // The requester is the packet's sender as well as the message's origin.
  // A rescan opens bases of its own: none may be locked here meanwhile.
  // The batch goes out first, so that a reply never goes behind a store
  // that failed and cut the packet's progress.
  Batch.Release();
  if (Batch.PacketStopped()) return moFailed;
  TResult reply;
  if (ProcessFixRequest(Reader, Totals.ForwardedNet, Totals.ForwardedEcho,
                        TFixRequestSource{Reader.PktOrig, Unsecure}, &reply)) {
    Bases.ForgetLinks();
    // A reply that could not be written (logged): the request waits, and
    // is served again by a later run.
    return reply ? moAnswered : moFailed;
  }
  TMsgBaseRec base;
  const TFound netmail_base = LookupNetmailBase(Reader.MsgDest.Zone, base);
  if (netmail_base == TFound::kFailed) {
    // Unread, there would seem to be no netmail base: the message waits.
    WriteLog(1, '!', "    Cannot read " + MsgBasesFileName() + " (error " +
                         IntToStr(LastFileError) + ")");
    return moFailed;
  }
  if (netmail_base == TFound::kNone) {
    WriteLog(2, '!', "  No netmail base for zone " + IntToStr(Reader.MsgDest.Zone) + ": netmail from " +
                         Reader.FromName + " to " + Reader.ToName);
    return KeepBad(msg, "no netmail base");
  }
  for (const std::string& entry : Settings.Forward) {
    if (SameText(StripBoth(WordGet(1, entry, ';')), Reader.ToName))
      Reader.ToName = StripBoth(WordGet(2, entry, ';')).substr(0, kPktToNameMax);
  }
  HaveCurrent = false;
  TStored stored;
  if (!Store(base, msg, pkOther, true, "", Settings.StripSeenBy, &Totals.Net, &stored)) return moFailed;
  WriteLog(2, '+', "  Netmail from " + Reader.FromName + " to " + Reader.ToName);
  return moHandled;
}

TEchoTosser::TMsgOutcome TEchoTosser::RouteNetmail(uint32_t msg) {
  const std::string what = Reader.ToName + "@" + AddrToStr(Reader.MsgDest);
  std::string via;
  if (PassedHereBefore(&via)) {
    WriteLog(2, '!', "  Netmail loop: " + what + " has passed this system before (" + via + ")");
    return KeepBad(msg, "routing loop");
  }
  TEchoNodeRec node{};
  bool found = FindNodeByAddress(AddrToStr(Reader.MsgDest), node) ||
               FindRouteNode(Reader.MsgDest, node);
  if (!found || node.Active == 0) {
    WriteLog(2, '!', "  No netmail route " + what);
    return KeepBad(msg, "no route");
  }
  if (node.Address == Reader.PktOrig || (SenderKnown && node.Index == Sender.Index)) {
    WriteLog(2, '!', "  Netmail loop: " + what + " would go back to " + AddrToStr(node.Address) +
                         ", where it came from");
    return KeepBad(msg, "routing loop");
  }
  // The batch goes out first, so that a route never goes behind a store
  // that failed and cut the packet's progress.
  Batch.Commit(false);
  if (Batch.PacketStopped()) return moFailed;
  WriteLog(2, '+', "  Route (" + AddrToStr(Reader.MsgOrig) + " to " + AddrToStr(Reader.MsgDest) +
                       ") via " + AddrToStr(node.Address));
  // The packet header is re-addressed to the via node for this message only.
  TPktHeader saved = Reader.PktHeader;
  TPktHeader& h = Reader.PktHeader;
  h.QMDestZone = node.Address.Zone;
  h.DestNet = node.Address.Net;
  h.DestNode = node.Address.Node;
  h.DestPoint = node.Address.Point;
  h.OrigZone = h.QMOrigZone;
  h.DestZone = h.QMDestZone;
  TResult routed = WriteDirectNetmail(node, Reader, true);
  Reader.PktHeader = saved;
  if (!routed) {
    WriteLog(1, '!', "  " + routed.Text() + "; the netmail waits in its packet");
    return moFailed;
  }
  ++Totals.Net;
  return moAnswered;
}

TEchoTosser::TMsgOutcome TEchoTosser::HandleEchomail(uint32_t msg) {
  const std::string& tag = Reader.AreaTag;
  if (Unsecure) {
    WriteLog(3, '!', "  Skip unsecure echomail in " + tag);
    return KeepBad(msg, "unsecure inbound");
  }
  // Only configured nodes bring echomail, and only into their own areas.
  if (!SenderKnown) {
    WriteLog(2, '!', "  Skip echomail in " + tag + " from " + AddrToStr(Reader.PktOrig) +
                         ": not a configured node");
    return KeepBad(msg, "not a configured node");
  }
  if (Dupes.IsDupe(Reader.DupeKey)) {
    WriteLog(3, '!', "  Duplicate message found in " + tag);
    if (HaveDupeBase) {
      HaveCurrent = false;
      TStored stored;
      if (!Store(DupeBase, msg, pkOther, false, DupeKludge(Reader), Settings.StripSeenBy, &Totals.Dupes,
                 &stored))
        return moFailed;
    } else {
      ++Totals.Dupes;
    }
    return moHandled;
  }
  bool failed = false;
  std::string why;
  TMsgBaseRec base;
  if (!FindArea(base, &failed, &why)) return failed ? moFailed : KeepBad(msg, why);
  const std::vector<int32_t>& linked = Bases.Links(base);
  int32_t sender = Sender.Index;
  if (std::find(linked.begin(), linked.end(), sender) == linked.end()) {
    WriteLog(2, '!', "  Skip echomail in " + tag + " from " + AddrToStr(Reader.PktOrig) +
                         ": not linked to the area");
    return KeepBad(msg, "not linked");
  }
  TStored stored;
  if (!Store(base, msg, pkEchoMail, false, "", Settings.StripSeenBy, &Totals.Echo, &stored))
    return moFailed;
  Forward(base, stored);
  return moHandled;
}

// The base of the message's area, created when allowed; false (with
// *failed when it could not be created, else *why) when there is none.
bool TEchoTosser::FindArea(TMsgBaseRec& base, bool* failed, std::string* why) {
  const std::string& tag = Reader.AreaTag;
  if (HaveCurrent && !CurrentTag.empty() && tag == CurrentTag) {
    base = Current;
    return true;
  }
  const TFound known = Bases.FindByTag(tag, base);
  if (known == TFound::kFailed) {
    // Unread, every area would look new: the message waits for a run that
    // can read the list.
    WriteLog(1, '!', "    Cannot read " + MsgBasesFileName() + " (error " +
                         IntToStr(LastFileError) + ")");
    *failed = true;
    return false;
  }
  if (known == TFound::kNone) {
    WriteLog(2, '!', "    Area " + tag + " does not exist");
    *why = "unknown area";
    if (!Settings.AutoCreate || tag.empty()) return false;
    if (!NewAreaRecord(tag, Aka, &base)) {
      WriteLog(1, '!', "    Cannot read " + MsgBasesFileName() + " to add area " + tag);
      *failed = true;
      return false;
    }
    if (AreaFilesExist(base, tag)) {
      WriteLog(2, '!', "    Skip create area; datafiles exist: " + tag);
      *why = "area files without a base";
      return false;
    }
    if (!AppendMsgBase(base)) {
      WriteLog(1, '!', "    Cannot add area " + tag + " to " + MsgBasesFileName());
      *failed = true;
      return false;
    }
    if (!AddLink(base, Sender.Index))
      WriteLog(1, '!', "    Cannot link " + AddrToStr(Sender.Address) + " to " + tag);
    Bases.Added(base);
    WriteLog(2, '+', "    Created area " + tag);
  }
  WriteLog(3, '+', "    Got TAG " + base.EchoTag.Str() + " for " + tag);
  HaveCurrent = true;
  CurrentTag = tag;
  Current = base;
  return true;
}

bool TEchoTosser::Store(const TMsgBaseRec& base, uint32_t msg, TPendingKind kind, bool netmail,
                        const std::string& kludge, bool strip_seenby, int64_t* counter,
                        TStored* stored) {
  const std::string path = MsgBasePath(base);
  Batch.MakeRoom(base);
  if (Batch.PacketStopped()) return false;
  // The base stays locked until the batch is out, so the number taken now
  // is the one the save gives the message.
  TResult why;
  TJamBase* jam = Bases.OpenLocked(base, &why);
  if (!jam) {
    WriteLog(1, '!', "  " + why.Text() + " (" + BaseTitle(base) + "); the message waits in its packet");
    return false;
  }
  Batch.Locked();
  int64_t number = jam->NextMsgNumber();
  if (kind == pkEchoMail && LogWants(3)) {
    WriteLog(3, '+', "    Import #" + IntToStr(number) + " to " + base.EchoTag.Str());
  }

  const size_t before = jam->DeferredBytes();
  int rc = StoreMessage(jam, Reader, netmail, kludge, strip_seenby);
  if (rc != 0) {
    WriteLog(1, '!', "  Cannot store message in " + BaseTitle(base) + " (" + IoCodeText(rc) +
                         "); it waits in its packet");
    Batch.StoreFailed(base);
    return false;
  }
  stored->Jam = jam;
  stored->Number = jam->GetMsgNumber();
  // An echomail key counts from now on, and joins the ring once the
  // message is out.
  const bool held = kind == pkEchoMail;
  if (held) Dupes.Hold(Reader.DupeKey);
  Batch.AddStore(path, msg, static_cast<uint32_t>(stored->Number),
                 DateTimeToUnix(PacketMessageWritten(Reader)), kind, Reader.DupeKey, counter, held,
                 jam->DeferredBytes() - std::min(before, jam->DeferredBytes()));
  return true;
}

// A refused message (its reason logged already) is kept for the sysop to
// look at and toss again: in the bad-mail base, whole (SEEN-BY too), with a
// BAD kludge naming its area, packet and reason; without one, in a packet of
// its own in "bad/" beside the inbound. Never also stored anywhere else.
TEchoTosser::TMsgOutcome TEchoTosser::KeepBad(uint32_t msg, const std::string& why) {
  if (HaveBadBase) {
    HaveCurrent = false;
    TStored stored;
    if (!Store(BadBase, msg, pkOther, Reader.AreaTag == kNetmailTagText, BadKludge(Reader, why),
               false, &Totals.Bad, &stored))
      return moFailed;
    WriteLog(2, '!', "  Kept in the bad mail base " + BaseTitle(BadBase) + " (" + why + ")");
    return moHandled;
  }
  std::string raw, kept;
  TResult r = ReadRawMessage(PacketFile, Reader, &raw);
  if (r) r = WriteBadPacket(Reader, raw, PacketIdentity + " " + IntToStr(msg), &kept);
  if (!r) {
    WriteLog(1, '!', "  " + r.Text() + ": a refused message (" + why + ") waits in its packet");
    return moFailed;
  }
  ++Totals.Bad;
  WriteLog(2, '!', "  Kept in " + kept + " (" + why + ")");
  return moHandled;
}

// A Via line of the netmail names one of our addresses (FTS-4009): it was
// routed here before. *via is that line.
bool TEchoTosser::PassedHereBefore(std::string* via) const {
  for (const std::string& line : Reader.Lines) {
    if (line.compare(0, 5, "\x01Via ") != 0) continue;
    TNetAddress a{};
    if (StrToAddr(WordGet(2, line), a) && FindAKA(a) != -1) {
      *via = line.substr(1);
      return true;
    }
  }
  return false;
}

// The message goes to the other nodes linked to the area: the one the save
// gave its number, even when the seeks would pass over it (an empty To). It
// is composed now, while the base holds it, and written once it is stored.
void TEchoTosser::Forward(const TMsgBaseRec& base, const TStored& stored) {
  // Nobody to send it to (a leaf, whose only link is the sender): it is
  // not even read back.
  if (base.NetType != ntNetMail && !HasEchoReceiver(Links, Bases.Links(base), Reader.PktOrig)) return;
  TJamBase& jam = *stored.Jam;
  if (!jam.SeekExactNumber(stored.Number) || !jam.LoadCurrentMsg()) {
    // Counted as handled, it would never be forwarded: its batch waits in
    // the packet for the next run.
    Batch.ForwardFailed(TResult::Fail(jam.LastError != kIoOk ? jam.LastError : kIoDiskRead,
                                      "read #" + IntToStr(stored.Number) + " of", MsgBasePath(base)));
    return;
  }
  if (base.NetType == ntNetMail) {
    ExportMessage(base, jam, Links, Bases.Links(base), Totals.ForwardedNet, Totals.ForwardedEcho);
    return;
  }
  std::unique_ptr<TPreparedExport> prepared = Batch.SpareForward();
  PrepareEchoExport(base, jam, Links, Bases.Links(base), *prepared);
  // The copies carry the date field as it came.
  prepared->Msg.CarryDateField(Reader.MsgHeader.DateTime);
  Batch.SetForward(std::move(prepared));
}

}  // namespace kelvo
