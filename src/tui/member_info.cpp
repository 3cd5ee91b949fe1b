#include "tui/member_info.h"

#include <memory>
#include <utility>
#include <vector>

#include "common/cp437.h"
#include "tui/member_view.h"

namespace sb {

namespace {

// The name of the file on disk as the line shows it: a control character
// would be taken for one by the console, so it shows as the listing shows
// one.
std::string ShownName(std::string_view name) {
  std::string shown(name);
  for (char& c : shown)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = Cp437NoGlyph;
  return shown;
}

}  // namespace

std::string PlaceLine(std::string_view inside, std::size_t width) {
  std::string line = " " + std::string(inside);
  if (line.size() <= width) return line;
  constexpr std::string_view Cut = " ...";
  if (width <= Cut.size()) return std::string(Cut.substr(0, width));
  return std::string(Cut) + std::string(inside.substr(inside.size() - (width - Cut.size())));
}

void ShowMemberInfo(const host::ByteSource& archive, std::uint64_t member, const InfoPlace& place,
                    const InfoWindowStyle& style, const decode::Limits& limits) {
  const std::string outer = place.Depth == 0 ? ShownName(place.Inside) : place.Inside;
  MemberText text;
  if (place.Depth >= MemberInfoDepth) {
    // Not decoded at all: the walk alone names the member.
    text = MemberNames(archive, member);
    std::string name = text.Name.empty() ? std::string("The member") : text.Name;
    text.Reason =
        name + ": more than " + std::to_string(MemberInfoDepth) + " archives deep, not examined";
  } else {
    // The wait window stays open while the bytes are examined.
    ShowWait();
    text = DecodeMemberText(archive, member, limits, MemberInfoBound, true);
  }
  InfoPlace inner{outer + "//" + (text.Name.empty() ? std::string("?") : text.Name),
                  place.Depth + 1};
  if (!text.Reason.empty()) {
    if (WaitWindow().IsOpen) CloseWait();
    // One line, as the view of the member has it, cut where a long name
    // would make it wrap.
    std::vector<std::string> lines{PlaceLine(inner.Inside, FileInfoRowWidth),
                                   FitRow(" " + text.Reason, FileInfoRowWidth)};
    ShowFileInfoLines(lines, text.FileName, style);
    return;
  }
  auto bytes =
      std::make_shared<const std::vector<std::uint8_t>>(text.Bytes.begin(), text.Bytes.end());
  text.Bytes = std::string();
  ShowInfoOf(host::ByteSource::Memory(std::move(bytes), text.FileName), text.FileName, style,
             nullptr, inner, limits);
}

}  // namespace sb
