/*
 * Writes each examination as one JSON object on a line of its own, appended to the caller's
 * string. For an archive, BeginArchive opens the object and its member array, Member adds to the
 * array and End closes both, so the string holds an unfinished object between those calls. For
 * anything else End writes the whole object. The field helpers put a comma before what they add
 * and so need a field in front of them; code page 437 texts are turned into UTF-8 on the way.
 */
#include "examine/json_record.h"

#include <optional>
#include <string_view>
#include <utility>

#include "archive/archive_lines.h"
#include "archive/archive_test.h"
#include "archive/comment_lines.h"
#include "common/cp437.h"
#include "common/helpers.h"
#include "examine/examination.h"
#include "examine/json_text.h"

namespace sb {

namespace {

std::string_view SecurityName(SecurityMark mark) {
  switch (mark) {
    case SecurityMark::Authenticity:
      return "authenticity";
    case SecurityMark::Envelope:
      return "envelope";
    case SecurityMark::None:
      break;
  }
  return "none";
}

// A regular file's type is not written, so that its record stays as it was.
std::string_view EntryTypeName(EntryType type) {
  switch (type) {
    case EntryType::Link:
      return "link";
    case EntryType::HardLink:
      return "hard_link";
    case EntryType::Special:
      return "special";
    case EntryType::File:
      break;
  }
  return "file";
}

// Starts without a comma, as the caller separates the members. The name comes first because each
// later field brings its own comma.
void AppendJsonMember(std::string& out, const ArchiveEntry& entry,
                      const decode::Outcome* test = nullptr) {
  out += "{\"name\":";
  // The reader's UTF-8 name wins; without one the code page 437 name is converted.
  AppendJsonString(out, entry.Utf8Name.empty() ? Cp437ToUtf8(entry.Name.view()) : entry.Utf8Name);
  bool exact = true;
  AppendJsonText(out, "stored_path",
                 entry.Encoding == NameEncoding::Utf8 ? HostNameUtf8(entry.StoredPath, exact)
                                                      : Cp437ToUtf8(entry.StoredPath));
  AppendJsonText(out, "stored_path_encoding",
                 entry.Encoding == NameEncoding::Utf8 ? "utf-8" : "cp437");
  AppendJsonNumber(out, "orig_size", entry.OrigSize);
  AppendJsonNumber(out, "comp_size", entry.CompSize);
  AppendJsonText(out, "method", Cp437ToUtf8(TrimRight(entry.Method.view())));
  AppendJsonNumber(out, "method_code", entry.MethodCode);
  // With both times present the DOS stamp, asked last, replaces the host time. The raw values are
  // written as well, each under its own key, so neither is lost.
  std::optional<std::string> time;
  if (entry.HostTime) time = UnixTimeIso(*entry.HostTime);
  if (entry.DosStamp) time = DosStampIso(*entry.DosStamp);
  out += ",\"time\":";
  if (time) {
    AppendJsonString(out, *time);
  } else {
    out += "null";
  }
  if (entry.DosStamp) AppendJsonNumber(out, "dos_stamp", *entry.DosStamp);
  if (entry.HostTime) AppendJsonNumber(out, "host_time", *entry.HostTime);
  out += ",\"crc\":";
  // A width of 0 means that the entry has no CRC, which gives null. Width 16 is written as four
  // digits, such as "1a2b", and other widths as eight.
  if (entry.Crc.Width == 0) {
    out += "null";
  } else {
    std::string hex;
    AppendHex(hex, entry.Crc.Value, entry.Crc.Width == 16 ? 4 : 8, HexCase::Lower);
    AppendJsonString(out, hex);
  }
  AppendJsonNumber(out, "crc_bits", entry.Crc.Width);
  AppendJsonText(out, "security", SecurityName(entry.Security));
  AppendJsonBool(out, "encrypted", entry.Encrypted);
  AppendJsonBool(out, "deleted", entry.Deleted);
  if (entry.Type != EntryType::File) AppendJsonText(out, "type", EntryTypeName(entry.Type));
  // A member that was not tested has no test field at all, not a null one.
  if (test != nullptr) {
    out += ",\"test\":{\"result\":";
    AppendJsonString(out, decode::ResultName(test->result));
    // The detail may hold the archive's bytes (an LHA method's name).
    AppendJsonText(out, "detail", Cp437ToUtf8(test->detail));
    out += '}';
  }
  out += '}';
}

// The counts of a test by result, and its verdict.
void AppendJsonTest(std::string& out, const TestReport& test) {
  out += ",\"test\":{\"verdict\":";
  AppendJsonString(out, VerdictName(test.Verdict));
  AppendJsonNumber(out, "members", static_cast<std::int64_t>(test.Members));
  // Each result gets a field named after it, zero counts too, so the set of keys does not change
  // with the archive.
  for (std::size_t index = 0; index < ResultCount; ++index) {
    auto result = static_cast<decode::Result>(index);
    AppendJsonNumber(out, decode::ResultName(result),
                     static_cast<std::int64_t>(test.Counts[index]));
  }
  out += '}';
}

// ,"comment":{"text":...,"hex":...,"cut":false}: the comment's bytes as
// code page 437 text and as they are; a comment that could not be read
// has its reason instead of them.
void AppendJsonComment(std::string& out, const ArchiveComment& comment) {
  // text, hex and cut are written in every case; unread follows them only when there is a reason.
  out += ",\"comment\":{\"text\":";
  AppendJsonString(out, CommentUtf8(comment.Bytes));
  AppendJsonText(out, "hex", HexBytes(comment.Bytes));
  AppendJsonBool(out, "cut", comment.Cut);
  if (!comment.Unread.empty()) AppendJsonText(out, "unread", Cp437ToUtf8(comment.Unread));
  out += '}';
}

// A kind's facts as the fields of a JSON object, a comma before each but
// the first; texts from code page 437, a group as an object of its own.
class JsonFacts final : public FactsWriter {
 public:
  explicit JsonFacts(std::string& out) : out_(out) {}
  using FactsWriter::Number;
  // This override would hide any other Number overloads of the base; the using declaration above
  // keeps them callable.
  void Number(std::string_view key, std::uint64_t value) override {
    Key(key);
    out_ += std::to_string(value);
  }
  void Text(std::string_view key, std::string_view cp437) override {
    // Leaves before Key, so that an empty text makes neither a key nor a stray comma.
    if (cp437.empty()) return;
    Key(key);
    AppendJsonString(out_, Cp437ToUtf8(cp437));
  }
  void BeginGroup(std::string_view key) override {
    Key(key);
    out_ += '{';
    first_ = true;
  }
  void EndGroup() override {
    out_ += '}';
    // The group itself was a field of the enclosing object, so whatever follows needs a comma.
    // That is why one flag is enough for nested groups: a=1, group g with b=2, then c=3 gives
    // "a":1,"g":{"b":2},"c":3.
    first_ = false;
  }

 private:
  // The key is written unescaped, so it must hold no quote, backslash or control character.
  void Key(std::string_view key) {
    if (!first_) out_ += ',';
    first_ = false;
    out_ += '"';
    out_ += key;
    out_ += "\":";
  }

  std::string& out_;
  bool first_ = true;
};

// The system's messages are UTF-8 or ASCII; a message that is not is made so.
std::string HostNameUtf8Exact(std::string_view text) {
  bool exact = true;
  return HostNameUtf8(text, exact);
}

// A member's own fields after its path: "member":[...],"depth":N.
void AppendJsonChain(std::string& out, const MemberOrigin& inside) {
  // The depth is the length of the chain: SETUP.ARJ then MUSIC.MOD gives depth 2.
  out += ",\"member\":[";
  for (std::size_t i = 0; i < inside.Chain.size(); ++i) {
    if (i > 0) out += ',';
    AppendJsonString(out, inside.Chain[i]);
  }
  out += ']';
  AppendJsonNumber(out, "depth", static_cast<std::int64_t>(inside.Chain.size()));
}

// How a member came out of its archive: "test":{"result":...}, and why one
// was not examined.
void AppendJsonDecoded(std::string& out, const MemberOrigin& inside) {
  // Reason is UTF-8 already and goes out as it is, while the decoder's detail below is code page
  // 437 and is converted.
  if (!inside.Reason.empty()) AppendJsonText(out, "reason", inside.Reason);
  out += ",\"test\":{\"result\":";
  AppendJsonString(out, decode::ResultName(inside.Decoded.result));
  AppendJsonText(out, "detail", Cp437ToUtf8(inside.Decoded.detail));
  out += '}';
}

}  // namespace

void AppendJsonFacts(std::string& out, const FactList& facts) {
  out += ",\"facts\":{";
  // A new JsonFacts for each object starts with no comma due; if WriteTo writes nothing, the
  // result is an empty object.
  JsonFacts fields(out);
  facts.WriteTo(fields);
  out += '}';
}

JsonRecordWriter::JsonRecordWriter(std::string& out, std::size_t growBytes,
                                   std::function<void()> grown)
    : out_(out), growBytes_(growBytes), grown_(std::move(grown)) {}

// Writes the fields that all records share and leaves the object open. It runs once a record: from
// BeginArchive for an archive, from End for the rest.
void JsonRecordWriter::Begin(const Examination& examination) {
  out_ += "{\"version\":";
  out_ += std::to_string(JsonVersion);
  out_ += ',';
  AppendJsonPath(out_, examination.Path);
  if (examination.Inside != nullptr) AppendJsonChain(out_, *examination.Inside);
  AppendJsonText(out_, "what", ExaminedName(examination.What));
}

// Reads nothing of the listing but Kind, since Examine fills in the other fields after the walk.
void JsonRecordWriter::BeginArchive(const Examination& examination) {
  Begin(examination);
  out_ += ",\"archive\":{\"kind\":";
  AppendJsonString(out_, examination.Archive->Kind->Name);
  out_ += ",\"members\":[";
  // Reset here because one writer serves many records in turn.
  firstMember_ = true;
}

void JsonRecordWriter::Member(const ArchiveEntry& entry, const decode::Outcome* test) {
  if (!firstMember_) out_ += ',';
  firstMember_ = false;
  AppendJsonMember(out_, entry, test);
  // Called between whole members, where grown_ may empty the string: the writer keeps no position
  // in it, only whether a comma is due. If the string is left full, the call comes again after
  // each further member.
  if (out_.size() >= growBytes_ && grown_) grown_();
}

void JsonRecordWriter::End(const Examination& examination) {
  std::string& out = out_;
  // The listing decides, not What. BeginArchive must have run for this record, as the bracket
  // closed here and the shared fields come from it.
  if (const std::optional<ArchiveListing>& listing = examination.Archive) {
    out += ']';
    AppendJsonText(out, "compressor", Cp437ToUtf8(listing->Compressor));
    AppendJsonBool(out, "secured", listing->Secured);
    AppendJsonBool(out, "self_extracting", listing->SelfExtracting);
    AppendJsonBool(out, "has_paths", listing->HasPaths);
    out += ",\"volume_label\":";
    if (listing->VolumeLabel) {
      AppendJsonString(out, Cp437ToUtf8(*listing->VolumeLabel));
    } else {
      out += "null";
    }
    out += ",\"property_lines\":[";
    bool first = true;
    // Property lines and the Tested line share one array and one comma flag, so the commas are
    // right even if there are no property lines.
    auto line = [&](const std::string& cp437) {
      if (!first) out += ',';
      first = false;
      AppendJsonString(out, Cp437ToUtf8(cp437));
    };
    for (const std::string& property : listing->PropertyLines) line(property);
    if (listing->Test) line(listing->Test->TestedLine);
    out += ']';
    // Only a walk that did not end complete says how it ended, so that the
    // records of sound archives stay as they were.
    if (listing->Walk != WalkEnd::Complete) AppendJsonText(out, "walk", WalkEndName(listing->Walk));
    if (listing->Test) AppendJsonTest(out, *listing->Test);
    // Only an archive with a comment has the field, so that the records of
    // the others stay as they were.
    if (listing->Comment) AppendJsonComment(out, *listing->Comment);
    out += '}';
    // Written after the archive object is closed: the test inside it tells of the archive's own
    // members, this one of how the archive came out of the one around it.
    if (examination.Inside != nullptr) AppendJsonDecoded(out, *examination.Inside);
    out += "}\n";
    return;
  }
  Begin(examination);
  switch (examination.What) {
    case Examined::Missing:
      // A missing name always has an error field, with a fixed text where the system gave none;
      // the cases below leave the field out instead.
      AppendJsonText(out, "error",
                     examination.Error.empty() ? std::string("No such file or directory")
                                               : HostNameUtf8Exact(examination.Error));
      break;
    case Examined::Unreadable:
    case Examined::Link:
      if (!examination.Error.empty())
        AppendJsonText(out, "error", HostNameUtf8Exact(examination.Error));
      break;
    case Examined::File: {
      // What File relies on the identification being there, as Examine sets it before End.
      const Identification& found = *examination.File;
      AppendJsonText(out, "kind", found.Name);
      out += ",\"lines\":[";
      bool first = true;
      for (std::size_t number = 1; number <= DescriptionLineCount; ++number) {
        if (found.Lines[number].empty()) continue;
        if (!first) out += ',';
        first = false;
        AppendJsonString(out, Cp437ToUtf8(found.Lines[number].view()));
      }
      out += ']';
      AppendJsonFacts(out, found.Facts);
      break;
    }
    case Examined::Archive:
    case Examined::Directory:
    case Examined::Special:
    // Has no fields of its own here; its reason comes from AppendJsonDecoded below.
    case Examined::NotExamined:
      break;
  }
  if (examination.Inside != nullptr) AppendJsonDecoded(out, *examination.Inside);
  out += "}\n";
}

}  // namespace sb
