#include "control/default_control_file.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "control/banner.h"
#include "control/control_tables.h"
#include "os2/directory.h"
#include "os2/file_move.h"
#include "os2/file_ref.h"
#include "os2/io_error.h"
#include "os2/text_file.h"

namespace {

// The built-in archivers, in the order ArchiverEntry holds their fields. Texts, not ShortStrings:
// only a first start writes them, and every other start would build 90 ShortStrings for nothing.
struct BuiltInArchiver {
  std::string_view Type;
  std::string_view AddCmd;
  std::string_view ExtractCmd;
  std::string_view TestCmd;
  std::string_view ListCmd;
};

constexpr BuiltInArchiver kArchivers[] = {
    {"ZIP", "ZIP.EXE -r9o $D$N$E *.*", "UNZIP.EXE $D$N$E", "UNZIP.EXE -t $D$N$E",
     "UNZIP.EXE -v $D$N$E"},
    {"ARJ", "ARJ.EXE a -r $D$N$E", "ARJ.EXE x -v -c -y $D$N$E", "ARJ.EXE t $D$N$E",
     "ARJ.EXE l $D$N$E"},
    {"LZH", "LHA.EXE a -r -d $D$N$E", "LHA.EXE x /cm /m1 $D$N$E", "LHA.EXE t $D$N$E",
     "LHA.EXE l $D$N$E"},
    {"SQZ", "", "SQZ.EXE e /o1 $D$N$E", "SQZ.EXE t $D$N$E", "SQZ.EXE l $D$N$E"},
    {"HPK", "", "HPACK.EXE x -on $D$N$E", "HPACK.EXE t $D$N$E", "HPACK.EXE v $D$N$E"},
    {"HAP", "", "PAH3.EXE e $D$N$E", "", "PAH3.EXE l $D$N$E"},
    {"ARC", "", "PKXARC.EXE $D$N$E", "PKXARC.EXE -t $D$N$E", "PKXARC.EXE -v $D$N$E"},
    {"MD", "", "MDCD.EXE r $D$N$E", "", "MDCD.EXE f $D$N$E"},
    {"PAK", "", "PAK.EXE e /wo $D$N$E", "PAK.EXE t $D$N$E", "PAK.EXE v $D$N$E"},
    {"ZOO", "", "ZOO.EXE e $D$N$E", "ZOO.EXE -test $D$N$E", "ZOO.EXE l $D$N$E"},
    {"UC2", "", "UC.EXE es $D$N$E", "UC.EXE t $D$N$E", "UC.EXE vs $D$N$E"},
    {"DWC", "", "DWC.EXE x $D$N$E", "DWC.EXE t $D$N$E", "DWC.EXE l $D$N$E"},
    {"HYP", "", "HYPER.EXE -x $D$N$E", "", "HYPER.EXE -v $D$N$E"},
    {"LIM", "", "LIMIT.EXE e -n $D$N$E", "LIMIT.EXE t $D$N$E", "LIMIT.EXE l $D$N$E"},
    {"AIN", "", "AIN.EXE x $D$N$E", "AIN.EXE t $D$N$E", "AIN.EXE l $D$N$E"},
    {"GFB", "", "GIFBLAST.EXE -d $D$N$E", "", ""},
    {"RAR", "RAR2.EXE a -r $D$N$E", "RAR2.EXE x $D$N$E", "RAR2.EXE t $D$N$E", "RAR2.EXE l $D$N$E"},
    {"PUT", "", "GET.EXE $D$N$E", "", ""},
};

// The box on the right of help lines 11 to 22, in code page 437.
constexpr char kDoubleDownRight = '\xC9';   // top left corner
constexpr char kDoubleHorizontal = '\xCD';  // top and bottom edges
constexpr char kDoubleDownLeft = '\xBB';    // top right corner
constexpr char kDoubleVertical = '\xBA';    // the sides
constexpr char kDividerLeft = '\xC7';       // a single line meeting the double left side
constexpr char kSingleHorizontal = '\xC4';  // dividers
constexpr char kDividerRight = '\xB6';      // a single line meeting the double right side
constexpr char kDoubleUpRight = '\xC8';     // bottom left corner
constexpr char kDoubleUpLeft = '\xBC';      // bottom right corner

constexpr int kBoxInside = 33;
constexpr std::size_t kBoxTextWidth = 31;

// The three text rows of the box: a title, the author and the rights notice.
constexpr std::string_view kBoxTitle = "  DUV2 by the DUV2 developers  ";
constexpr std::string_view kBoxAuthor = "Written by the DUV2 developers ";
constexpr std::string_view kBoxRights = " (C) 2026 the DUV2 developers  ";
static_assert(kBoxTitle.size() == kBoxTextWidth && kBoxAuthor.size() == kBoxTextWidth &&
              kBoxRights.size() == kBoxTextWidth);

ShortString BoxEdge(char left, char fill, char right) {
  ShortString edge(left);
  for (int i = 0; i < kBoxInside; ++i)
    edge += ShortString(fill);
  return edge + ShortString(right);
}

ShortString BoxText(std::string_view text) {
  return ShortString(kDoubleVertical) + " " + ShortString(text) + " " +
         ShortString(kDoubleVertical);
}

constexpr std::string_view kBlankColumn = "                                        ";

// Help lines 1 to 22. Lines 11 to 22 are 40 columns of text and a 35-column box.
void HelpTexts(ShortString (&lines)[22]) {
  const ShortString divider = BoxEdge(kDividerLeft, kSingleHorizontal, kDividerRight);
  lines[0] = "Uporaba: DUV file.ext dir/arc [stikala]";
  lines[1] = "";
  lines[2] = "         DUV file.ext dir             = dearhiviraj";
  lines[3] = "         DUV file.ext dir -X          = dearhiviraj";
  lines[4] = "         DUV file.ext arc -R          = rearhiviraj";
  lines[5] = "         DUV file.ext -T              = testiraj arhiv";
  lines[6] = "         DUV file.ext -L              = preglej arhiv";
  lines[7] = "";
  lines[8] = "Stikala:";
  lines[9] = "";
  lines[10] = ShortString("         -R  = rearhiviraj              ") +
              BoxEdge(kDoubleDownRight, kDoubleHorizontal, kDoubleDownLeft);
  lines[11] = ShortString("         -T  = test arhiva              ") + BoxText(kBoxTitle);
  lines[12] = ShortString("         -L  = izpis datotek iz arhiva  ") + divider;
  lines[13] = ShortString("         -X  = dearhiviraj (default)    ") + BoxText(kBoxAuthor);
  lines[14] = ShortString(kBlankColumn) + divider;
  lines[15] = ShortString("Primer:                                 ") +
              "\xBA \xFE rearhivira  \xFE dodajamo lahko  \xBA";
  lines[16] = ShortString(kBlankColumn) + "\xBA \xFE dearhivira    podoro do 65535 \xBA";
  lines[17] = ShortString("        DUV MELKIVAR.ZIP C:\\UNPACK      ") +
              "\xBA \xFE pregleduje    arhivov         \xBA";
  lines[18] = ShortString("        DUV MELKIVAR.ZIP C:\\UNPACK -X   ") +
              "\xBA \xFE testira     \xFE hiter           \xBA";
  lines[19] = ShortString("        DUV MELKIVAR.ZIP RAR -R         ") +
              BoxEdge(kDoubleVertical, kSingleHorizontal, kDividerRight);
  lines[20] = ShortString("        DUV MELKIVAR.ZIP -T             ") + BoxText(kBoxRights);
  lines[21] = ShortString("        DUV MELKIVAR.ZIP -L             ") +
              BoxEdge(kDoubleUpRight, kDoubleHorizontal, kDoubleUpLeft);
}

ShortString Quoted(std::string_view key, const ShortString& value) {
  return ShortString(key) + " \"" + value + "\"";
}

// The file being written under its private name.
struct PartFile {
  TextFile Text;
  ShortString Name;
};

void RemovePart(PartFile& part) {
  if (part.Text.Mode != TextMode::kClosed)
    CloseText(part.Text);
  TakeIoError();
  FileRef file;
  AssignFile(file, part.Name);
  EraseFile(file);
  TakeIoError();
}

// A failed step leaves no trace: the private file goes, and the run-time error reports the code
// of the step that failed, not that of the clean-up.
void CheckStep(PartFile& part) {
  if (PendingIoError == 0)
    return;
  const std::int32_t code = TakeIoError();
  RemovePart(part);
  PendingIoError = code;
  CheckIo();
}

void WriteLine(PartFile& part, const ShortString& line) {
  WriteText(part.Text, line);
  WriteLineEnd(part.Text);
  CheckStep(part);
}

}  // namespace

void WriteDefaultControlFile(const ShortString& path) {
  // A file written in place and cut short by a full disk or a crash would be read as the whole
  // configuration on every later start; only a complete file may ever carry the name.
  PartFile part;
  part.Name = PrivateNameBeside(path);
  AssignText(part.Text, part.Name);
  OpenTextWrite(part.Text);
  CheckStep(part);

  WriteLine(part, "%");
  WriteLine(part, "% " + ShortString(kBanner));
  WriteLine(part, "%");
  WriteLine(part, Quoted("TMPDIR", ShortString(kBuiltInTempDir)));
  for (int i = 0; i < 3; ++i)
    WriteLine(part, "%");
  for (const BuiltInArchiver& archiver : kArchivers) {
    WriteLine(part, Quoted("ARC_E", archiver.Type));
    WriteLine(part, Quoted("ARC_A", archiver.AddCmd));
    WriteLine(part, Quoted("ARC_X", archiver.ExtractCmd));
    WriteLine(part, Quoted("ARC_T", archiver.TestCmd));
    WriteLine(part, Quoted("ARC_L", archiver.ListCmd));
    for (int i = 0; i < 3; ++i)
      WriteLine(part, "%");
  }
  ShortString help[22];
  HelpTexts(help);
  for (const ShortString& line : help)
    WriteLine(part, Quoted("HlpMsg", line));
  WriteLine(part, "%");
  WriteLine(part, "%");
  WriteLine(part, Quoted("Msg01", ShortString(kBuiltInMsg01)));
  WriteLine(part, Quoted("Msg02", ShortString(kBuiltInMsg02)));
  WriteLine(part, Quoted("Msg03", ShortString(kBuiltInMsg03)));
  WriteLine(part, Quoted("Msg04", ShortString(kBuiltInMsg04)));
  WriteLine(part, "%");
  WriteLine(part, "%");
  WriteLine(part, "% The End");
  CloseText(part.Text);
  CheckStep(part);

  MoveFile(part.Name, path);
  if (PendingIoError != 0 && FileExists(path)) {
    // Another start wrote the file first. Theirs stands, with the same defaults; ours goes.
    TakeIoError();
    RemovePart(part);
    return;
  }
  CheckStep(part);
}
