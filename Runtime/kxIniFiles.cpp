/*
 * Keeps settings in ini files through the Windows profile functions. The base class converts typed
 * values to and from text and passes them through the virtual ReadString and WriteString, which
 * TkxIniFile implements on the file itself. Lists of candidate sections and keys are probed pair
 * by pair with a marker as the default, which tells a missing key from an empty value. An object
 * holds just the file name and the error mode, not the content, while the sub-section separator is
 * shared by all objects. Failed writes end in WriteFailed and follow the error mode, but a failed
 * section erase raises in every mode.
 */
#include "Runtime/kxIniFiles.h"

#include "Runtime/kxMsgHook.h"
#include "platform/win/File.h"
#include "platform/win/Profile.h"

#include <exception>

namespace {

constinit const vcl::TResStringRec SIniWriteError{"Nach %s kann nicht geschrieben werden."};
constinit const vcl::TResStringRec SStringsNotInitialized{"TStrings sind nicht initialisiert"};

// The value a candidate read passes to the profile function to tell a missing key from
// any stored value.
constexpr std::string_view kMissing = "\x1A";
// What a candidate Boolean read takes for "no number here".
constexpr int32_t kNoNumber = 98989898;

const char kHexDigits[] = "0123456789ABCDEF";

std::string WriteErrorText(const std::string& FileName) {
    return vcl::Format(vcl::LoadResString(SIniWriteError), {FileName});
}

// Gives -1 for a character that is no hexadecimal digit, so DecodeHex can reject both digits of a
// pair with one sign test.
int HexValue(char C) {
    if (C >= '0' && C <= '9')
        return C - '0';
    if (C >= 'A' && C <= 'F')
        return C - 'A' + 10;
    if (C >= 'a' && C <= 'f')
        return C - 'a' + 10;
    return -1;
}

// Length / 2 bytes of hexadecimal digits (an odd last digit is ignored); false when a
// character is no hexadecimal digit.
bool DecodeHex(const std::string& Text, std::string& Bytes) {
    // The division drops an odd last digit: "4A6F7" gives two bytes, 4A and 6F.
    Bytes.resize(Text.size() / 2);
    for (size_t i = 0; i < Bytes.size(); ++i) {
        const int high = HexValue(Text[2 * i]), low = HexValue(Text[2 * i + 1]);
        // Bytes already has its final size here and may be partly filled, so its content counts
        // only when the result is true.
        if (high < 0 || low < 0)
            return false;
        Bytes[i] = char(high * 16 + low);
    }
    // An odd last character adds no byte but must still be a digit: "4A7" gives the single byte 74
    // (4 * 16 + 10), while "4Ax" is refused as a whole.
    return Text.size() % 2 == 0 || HexValue(Text.back()) >= 0;
}

std::string EncodeHex(const std::string& Bytes) {
    std::string text;
    text.reserve(Bytes.size() * 2);
    // The unsigned type matters: a byte such as 0xE4 held in a signed char would be negative and
    // give a negative table index after the shift. Here it gives indexes 14 and 4, thus "E4".
    for (unsigned char c : Bytes) {
        text += kHexDigits[c >> 4];
        text += kHexDigits[c & 15];
    }
    return text;
}

// Strings inside BeginUpdate and EndUpdate for the life of the object.
class TUpdateScope {
public:
    // Holds a plain pointer without owning it, so Strings must outlive the scope. The destructor
    // also runs when an exception leaves the block, which keeps BeginUpdate and EndUpdate paired.
    explicit TUpdateScope(vcl::TStrings* Strings) : FStrings(Strings) { FStrings->BeginUpdate(); }
    // A copy would call EndUpdate a second time for one BeginUpdate.
    TUpdateScope(const TUpdateScope&) = delete;
    TUpdateScope& operator=(const TUpdateScope&) = delete;
    ~TUpdateScope() { FStrings->EndUpdate(); }

private:
    vcl::TStrings* FStrings;
};

// A null list raises whatever the error mode, since the mode is not consulted here.
void CheckStrings(const vcl::TStrings* Strings) {
    if (!Strings)
        throw vcl::Exception(SStringsNotInitialized);
}

// Names is already complete when Strings is cleared, so a read that raises earlier leaves the
// caller's list as it was.
void AddAll(vcl::TStrings* Strings, const std::vector<std::string>& Names) {
    TUpdateScope update(Strings);
    Strings->Clear();
    for (const std::string& name : Names)
        Strings->Add(name);
}

// The key of a raw section line ("key=value" or a bare key), without its blanks.
std::string LineKey(const std::string& Line) {
    // Without an equals sign find gives npos, and substr then takes the whole line as the key.
    // "Width = 5" gives "Width".
    return Trim(std::string_view(Line).substr(0, Line.find('=')));
}

// Adds a section's raw lines to Merged: a key already there takes the new line; within
// one section only the first of equal keys counts, as the profile functions read it.
void MergeLines(std::vector<std::string>& Merged, const std::vector<std::string>& Lines) {
    // Starts empty with each call, so repeats are judged within one section, while Merged carries
    // over between calls. Lines A=1, B=2 followed by a second call with b=3, C=4 leave A=1, b=3,
    // C=4: the later section wins but takes the older line's place.
    std::vector<std::string> seen;
    for (const std::string& line : Lines) {
        const std::string key = LineKey(line);
        bool repeated = false;
        for (const std::string& s : seen)
            repeated = repeated || AnsiSameText(s, key);
        if (repeated)
            continue;
        seen.push_back(key);
        bool replaced = false;
        for (std::string& m : Merged) {
            if (AnsiSameText(LineKey(m), key)) {
                m = line;
                replaced = true;
                break;
            }
        }
        if (!replaced)
            Merged.push_back(line);
    }
}

// A typed read of Text: Default for an empty text or one that Convert cannot read.
template <class TConvert> double converted(const std::string& Text, double Default, TConvert Convert) {
    // An empty text covers both a missing key and an empty value, because the typed reads pass ""
    // as the default of ReadString.
    if (Text.empty())
        return Default;
    try {
        return Convert(Text);
    } catch (const vcl::EConvertError&) {
        // Only a conversion error is turned into Default; any other exception passes on to the
        // caller.
        return Default;
    }
}

bool FileExists(const std::string& FileName) {
    // A directory of that name does not count as a file, and neither does a path whose attributes
    // cannot be read.
    const win::DWORD attributes = win::GetFileAttributesA(FileName.c_str());
    return attributes != win::INVALID_FILE_ATTRIBUTES && !(attributes & win::FILE_ATTRIBUTE_DIRECTORY);
}

} // namespace

// Gives a reference to one static string, so an assignment through it changes how every ini object
// splits section names.
std::string& SubSectionSeparator() {
    static std::string separator = "\\";
    return separator;
}

// ---- TkxCustomIniFile ---------------------------------------------------------------

TkxCustomIniFile::TkxCustomIniFile(const std::string& FileName) : FFileName(FileName) {
    // This also resets the separator for objects that already exist, so a caller who wants a
    // different one must set it after the last construction, the temporary objects of the one-call
    // routines included.
    SubSectionSeparator().assign(1, '\\');
}

void TkxCustomIniFile::ReadSubSections(const std::string& Section, vcl::TStrings* Strings, bool Relative,
                                       bool Recurse) {
    CheckStrings(Strings);
    vcl::TStringList sections;
    // Collected in a list of its own because ReadSections clears its target, while the caller's
    // Strings must keep its lines.
    ReadSections(&sections);
    const std::string& separator = SubSectionSeparator();
    TUpdateScope update(Strings);
    for (int32_t i = 0; i < sections.Count(); ++i) {
        const std::string name = sections[i];
        std::string rest = name;
        if (!Section.empty()) {
            // For Section "App", the name "App" is too short (3 against 4 characters) and "Apple"
            // has an "l" where the separator belongs, so both are skipped; "App\View" passes. The
            // length test must come first, because compare raises when its start lies beyond the
            // end of the name.
            if (name.size() < Section.size() + separator.size() || !StartsText(Section, name, false) ||
                name.compare(Section.size(), separator.size(), separator) != 0)
                continue;
            rest = name.substr(Section.size() + separator.size());
        }
        // With Recurse off, a rest such as "View\Grid" is a grandchild and is left out. An empty
        // separator is found in any text, so without the test for it every section would be
        // dropped.
        if (!Recurse && !separator.empty() && rest.find(separator) != std::string::npos)
            continue;
        Strings->Add(Relative ? rest : name);
    }
}

void TkxCustomIniFile::ReadSubSections(const std::string& Section, vcl::TStrings* Strings) {
    ReadSubSections(Section, Strings, false, true);
}

void TkxCustomIniFile::ReadSubSections(const std::string& Section, vcl::TStrings* Strings, bool Recurse) {
    ReadSubSections(Section, Strings, true, Recurse);
}

std::string TkxCustomIniFile::ReadBinaryString(const std::string& Section, const std::string& Ident,
                                               const std::string& Default) {
    // Default applies to a missing key alone. A key that exists but is empty or holds no valid
    // hexadecimal text gives an empty string.
    if (!ValueExists(Section, Ident))
        return Default;
    vcl::TMemoryStream stream;
    const int32_t n = ReadBinaryStream(Section, Ident, &stream);
    // The new stream starts at position 0, so the n decoded bytes lie at the start of its memory.
    // The explicit length keeps null bytes inside the data.
    return std::string(reinterpret_cast<const char*>(stream.Memory()), size_t(n));
}

std::string TkxCustomIniFile::ReadBinaryString(const std::string& Section, const std::string& Ident) {
    return ReadBinaryString(Section, Ident, "");
}

void TkxCustomIniFile::WriteBinaryString(const std::string& Section, const std::string& Ident,
                                         const std::string& Value) {
    vcl::TStringStream stream(Value);
    WriteBinaryStream(Section, Ident, &stream);
}

int32_t TkxCustomIniFile::ReadInteger(const TkxIniNames& Sections, const std::string& Ident, int32_t Default) {
    // The first pair that exists decides, even when its text is no number: the result is then
    // Default and later sections are not tried. ReadBool over lists differs, as it goes on to the
    // next pair.
    return StrToIntDef(ReadString(Sections, Ident, "", false), Default);
}

int32_t TkxCustomIniFile::ReadInteger(const std::string& Section, const std::string& Ident, int32_t Default) {
    return StrToIntDef(ReadString(Section, Ident, "", false), Default);
}

void TkxCustomIniFile::WriteInteger(const TkxIniNames& Sections, const TkxIniNames& Idents, int32_t Value) {
    WriteString(Sections, Idents, vcl::IntToStr(Value));
}

void TkxCustomIniFile::WriteInteger(const TkxIniNames& Sections, const std::string& Ident, int32_t Value) {
    WriteString(Sections, Ident, vcl::IntToStr(Value));
}

void TkxCustomIniFile::WriteInteger(const std::string& Section, const std::string& Ident, int32_t Value) {
    WriteString(Section, Ident, vcl::IntToStr(Value));
}

int64_t TkxCustomIniFile::ReadInt64(const TkxIniNames& Sections, const std::string& Ident, int64_t Default) {
    return StrToInt64Def(ReadString(Sections, Ident, "", false), Default);
}

int64_t TkxCustomIniFile::ReadInt64(const std::string& Section, const std::string& Ident, int64_t Default) {
    return StrToInt64Def(ReadString(Section, Ident, "", false), Default);
}

void TkxCustomIniFile::WriteInt64(const std::string& Section, const std::string& Ident, int64_t Value) {
    WriteString(Section, Ident, vcl::IntToStr(Value));
}

TRect TkxCustomIniFile::ReadRect(const std::string& Section, const std::string& Ident, const TRect& Default) {
    return StrToRectDef(ReadString(Section, Ident, "", false), Default);
}

void TkxCustomIniFile::WriteRect(const std::string& Section, const std::string& Ident, const TRect& Rect) {
    WriteString(Section, Ident, RectToStr(Rect));
}

bool TkxCustomIniFile::ReadBool(const std::string& Section, const std::string& Ident, bool Default) {
    // Default travels as 1 or 0 through the integer read, so a text that is no number gives
    // Default back. Any number but 0 is true, "2" as well as "1".
    return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

bool TkxCustomIniFile::ReadBool(const TkxIniNames& Sections, const std::string& Ident, bool Default) {
    return ReadBool(Sections, TkxIniNames{Ident}, Default);
}

bool TkxCustomIniFile::ReadBool(const TkxIniNames& Sections, const TkxIniNames& Idents, bool Default) {
    for (const std::string& section : Sections) {
        for (const std::string& ident : Idents) {
            // Reads pair by pair instead of using the list form of ReadString, so that a value
            // that is no number does not end the search. With "yes" in the first section and "0"
            // in the second, the first read gives kNoNumber and the second decides: false.
            const int32_t value = ReadInteger(section, ident, kNoNumber);
            if (value != kNoNumber)
                return value != 0;
        }
    }
    return Default;
}

void TkxCustomIniFile::WriteBool(const TkxIniNames& Sections, const TkxIniNames& Idents, bool Value) {
    WriteString(Sections, Idents, Value ? "1" : "0");
}

void TkxCustomIniFile::WriteBool(const TkxIniNames& Sections, const std::string& Ident, bool Value) {
    WriteString(Sections, Ident, Value ? "1" : "0");
}

void TkxCustomIniFile::WriteBool(const std::string& Section, const std::string& Ident, bool Value) {
    WriteString(Section, Ident, Value ? "1" : "0");
}

int32_t TkxCustomIniFile::ReadBinaryStream(const std::string& Section, const std::string& Ident, vcl::TStream* Stream) {
    const std::string text = ReadString(Section, Ident, "", false);
    std::string bytes;
    // Returns before Stream is touched. A single digit such as "F" is valid but decodes to no
    // byte, so it gives 0 too.
    if (text.empty() || !DecodeHex(text, bytes) || bytes.empty())
        return 0;
    const int32_t count = int32_t(bytes.size());
    if (auto* memory = dynamic_cast<vcl::TMemoryStream*>(Stream)) {
        // WriteBuffer moves the position past the new bytes; putting it back lets the caller read
        // them at once without seeking.
        const int64_t position = memory->Position();
        memory->WriteBuffer(bytes.data(), count);
        memory->SetPosition(position);
    } else {
        vcl::TMemoryStream temporary;
        temporary.WriteBuffer(bytes.data(), count);
        // CopyFrom reads from the current position, which stands at the end after the write, so
        // the temporary stream must be rewound first. The target stream is left behind the copied
        // bytes.
        temporary.SetPosition(0);
        Stream->CopyFrom(&temporary, count);
    }
    return count;
}

void TkxCustomIniFile::WriteBinaryStream(const std::string& Section, const std::string& Ident, vcl::TStream* Stream) {
    const int64_t count = Stream->Size() - Stream->Position();
    // A position beyond the end makes count negative, and converted to size_t that would become a
    // huge length. It is taken as 0, and an empty value is written. With 10 bytes and position 4,
    // the remaining 6 bytes become 12 digits.
    std::string bytes(size_t(count > 0 ? count : 0), '\0');
    if (!bytes.empty())
        Stream->ReadBuffer(bytes.data(), int32_t(bytes.size()));
    WriteString(Section, Ident, EncodeHex(bytes));
}

double TkxCustomIniFile::ReadDate(const std::string& Section, const std::string& Ident, double Default) {
    return converted(ReadString(Section, Ident, "", false), Default,
                     [](const std::string& s) { return vcl::StrToDate(s); });
}

void TkxCustomIniFile::WriteDate(const std::string& Section, const std::string& Ident, double Value) {
    WriteString(Section, Ident, vcl::DateToStr(Value));
}

double TkxCustomIniFile::ReadDateTime(const std::string& Section, const std::string& Ident, double Default) {
    return converted(ReadString(Section, Ident, "", false), Default,
                     [](const std::string& s) { return vcl::StrToDateTime(s); });
}

void TkxCustomIniFile::WriteDateTime(const std::string& Section, const std::string& Ident, double Value) {
    WriteString(Section, Ident, vcl::DateTimeToStr(Value));
}

double TkxCustomIniFile::ReadFloat(const std::string& Section, const std::string& Ident, double Default) {
    return converted(ReadString(Section, Ident, "", false), Default,
                     [](const std::string& s) { return vcl::StrToFloat(s); });
}

void TkxCustomIniFile::WriteFloat(const std::string& Section, const std::string& Ident, double Value) {
    WriteString(Section, Ident, vcl::FloatToStr(Value));
}

double TkxCustomIniFile::ReadTime(const std::string& Section, const std::string& Ident, double Default) {
    return converted(ReadString(Section, Ident, "", false), Default,
                     [](const std::string& s) { return vcl::StrToTime(s); });
}

void TkxCustomIniFile::WriteTime(const std::string& Section, const std::string& Ident, double Value) {
    WriteString(Section, Ident, vcl::TimeToStr(Value));
}

bool TkxCustomIniFile::SectionExists(const std::string& Section) {
    vcl::TStringList keys;
    // The test counts keys, so a section that consists of its header alone is taken as absent.
    ReadSection(Section, &keys);
    return keys.Count() > 0;
}

bool TkxCustomIniFile::ValueExists(const std::string& Section, const std::string& Ident) {
    // Compares key names instead of reading the value, so a key with an empty value still exists.
    for (const std::string& name : win::ProfileKeyNames(Section, FFileName))
        if (AnsiSameText(name, Ident))
            return true;
    return false;
}

std::string TkxCustomIniFile::ReadRaw(const std::string& Section, const std::string& Ident,
                                      const std::string& Default) {
    std::string_view fallback = Default;
    // Strips blanks only, not tabs, and only from the default, not from a stored value. The marker
    // kMissing holds no blank, so it passes unchanged and the callers' comparison with it works.
    while (!fallback.empty() && fallback.back() == ' ')
        fallback.remove_suffix(1);
    return win::ProfileString(Section, Ident, fallback, FFileName);
}

void TkxCustomIniFile::HandleError(const vcl::Exception& E) {
    switch (FErrorMode) {
    case 1:
        RuntimeMessageBox(E.Message(), "", MB_TOPMOST | MB_ICONERROR);
        break;
    case 2:
        // Raising the current exception again keeps its real type, which a copy made from E would
        // lose. Outside a handler there is none, and a plain vcl::Exception with the same message
        // takes its place.
        if (std::exception_ptr current = std::current_exception())
            std::rethrow_exception(current);
        throw vcl::Exception(E.Message());
    default:
        break;
    }
}

// ---- TkxIniFile ---------------------------------------------------------------------

std::string TkxIniFile::ReadString(const TkxIniNames& Sections, const TkxIniNames& Idents, const std::string& Default,
                                   bool EmptyIsDefault) {
    try {
        for (const std::string& section : Sections) {
            for (const std::string& ident : Idents) {
                const std::string value = ReadRaw(section, ident, std::string(kMissing));
                if (value == kMissing)
                    continue;
                // The first pair found ends the search even when its value is empty;
                // EmptyIsDefault then puts Default in its place rather than trying the next pair.
                return (EmptyIsDefault && value.empty() && !Default.empty()) ? Default : value;
            }
        }
    } catch (const vcl::Exception& e) {
        HandleError(e);
    }
    // Reached when no pair exists, and also after an error that HandleError has shown or ignored.
    return Default;
}

std::string TkxIniFile::ReadString(const TkxIniNames& Sections, const std::string& Ident, const std::string& Default,
                                   bool EmptyIsDefault) {
    return ReadString(Sections, TkxIniNames{Ident}, Default, EmptyIsDefault);
}

std::string TkxIniFile::ReadString(const std::string& Section, const std::string& Ident, const std::string& Default,
                                   bool EmptyIsDefault) {
    // A missing key gives Default as ReadRaw trims it, without trailing blanks, whereas the
    // candidate form above returns it unchanged.
    const std::string value = ReadRaw(Section, Ident, Default);
    return (EmptyIsDefault && value.empty() && !Default.empty()) ? Default : value;
}

void TkxIniFile::WriteString(const TkxIniNames& Sections, const TkxIniNames& Idents, const std::string& Value) {
    for (const std::string& section : Sections) {
        for (const std::string& ident : Idents) {
            // Probes in the order of ReadString, so a value is updated where a later read will
            // find it. For sections A, B and keys X, Y the order is A/X, A/Y, B/X, B/Y.
            if (ReadRaw(section, ident, std::string(kMissing)) != kMissing) {
                WriteString(section, ident, Value);
                return;
            }
        }
    }
    // With either list empty the loops do nothing, and front() on an empty vector is undefined, so
    // this case must leave before the fallback write.
    if (Sections.empty() || Idents.empty()) {
        WriteFailed(); // no pair to write into
        return;
    }
    WriteString(Sections.front(), Idents.front(), Value);
}

void TkxIniFile::WriteString(const TkxIniNames& Sections, const std::string& Ident, const std::string& Value) {
    WriteString(Sections, TkxIniNames{Ident}, Value);
}

void TkxIniFile::WriteString(const std::string& Section, const std::string& Ident, const std::string& Value) {
    if (!win::WritePrivateProfileStringA(Section.c_str(), Ident.c_str(), Value.c_str(), FileName().c_str()))
        WriteFailed();
}

// Outside mode 2 this returns normally, so the writing methods give their caller no sign of the
// failure and code after them goes on.
void TkxIniFile::WriteFailed() {
    switch (ErrorMode()) {
    case 1:
        RuntimeMessageBox(WriteErrorText(FileName()), "", MB_ICONERROR | MB_TOPMOST);
        break;
    case 2:
        throw vcl::Exception(WriteErrorText(FileName()));
    default:
        break;
    }
}

void TkxIniFile::ReadSection(const std::string& Section, vcl::TStrings* Strings) {
    CheckStrings(Strings);
    AddAll(Strings, win::ProfileKeyNames(Section, FileName()));
}

void TkxIniFile::WriteSection(const std::string& Section, vcl::TStrings* Strings) {
    CheckStrings(Strings);
    // EraseSection raises in every mode, so a file that cannot be written may raise here even when
    // the error mode says to show or ignore.
    if (SectionExists(Section))
        EraseSection(Section);
    std::string list;
    for (int32_t i = 0; i < Strings->Count(); ++i) {
        if (i > 0)
            list += "\r\n";
        list += Strings->Strings(i);
    }
    // The section function reads strings up to an empty one, so the text needs two closing nulls.
    // Lines A=1 and B=2 become one string joined by a line break, followed by the nulls.
    list.append(2, '\0');
    if (!win::WritePrivateProfileSectionA(Section.c_str(), list.c_str(), FileName().c_str())) {
        WriteFailed();
        return;
    }
    // A key that bears the section's own name is not kept: in section "Paths", a line "Paths=x" is
    // removed again after the write. RenameSection writes through here, so the same holds for it.
    if (ValueExists(Section, Section))
        DeleteKey(Section, Section);
}

void TkxIniFile::ReadSections(vcl::TStrings* Strings) {
    CheckStrings(Strings);
    AddAll(Strings, win::ProfileSectionNames(FileName()));
}

void TkxIniFile::ReadSectionValues(const std::string& Section, vcl::TStrings* Strings, bool ClearFirst) {
    CheckStrings(Strings);
    // The keys are fetched before Strings is cleared, so a read that raises leaves the list
    // untouched.
    const std::vector<std::string> keys = win::ProfileKeyNames(Section, FileName());
    TUpdateScope update(Strings);
    if (ClearFirst)
        Strings->Clear();
    // SetValues replaces the line of a name already in the list. Without ClearFirst, lines of
    // other names stay, and a key with an empty value removes an older line of its name.
    for (const std::string& key : keys)
        Strings->SetValues(key, ReadString(Section, key, "", false));
}

void TkxIniFile::EraseSection(const std::string& Section) {
    // A null key name makes the profile function remove the whole section, header included.
    if (!win::WritePrivateProfileStringA(Section.c_str(), nullptr, nullptr, FileName().c_str()))
        throw vcl::Exception(WriteErrorText(FileName()));
}

void TkxIniFile::RenameSection(const std::string& OldSection, const std::string& NewSection) {
    // Erasing the old name afterwards would erase the section itself.
    if (AnsiSameText(Trim(OldSection), Trim(NewSection)))
        return;
    std::vector<std::string> merged;
    // The old section goes first, because MergeLines lets the later call win and NewSection's
    // values must prevail. Both must be read before WriteSection, which erases NewSection.
    MergeLines(merged, win::ProfileSection(OldSection, FileName()));
    MergeLines(merged, win::ProfileSection(NewSection, FileName()));
    // When neither section has lines there is nothing to write, but the old section is still
    // erased below.
    if (!merged.empty()) {
        vcl::TStringList lines;
        for (const std::string& line : merged)
            lines.Add(line);
        WriteSection(NewSection, &lines);
    }
    EraseSection(OldSection);
}

void TkxIniFile::DeleteKey(const std::string& Section, const std::string& Ident) {
    // The null value removes the key itself; an empty string would leave it in the file with an
    // empty value.
    if (!win::WritePrivateProfileStringA(Section.c_str(), Ident.c_str(), nullptr, FileName().c_str()))
        WriteFailed();
}

void TkxIniFile::UpdateFile() {
    // Three null arguments ask Windows to flush its cached copy of the file. The result is not
    // looked at, so no error mode applies.
    win::WritePrivateProfileStringA(nullptr, nullptr, nullptr, FileName().c_str());
}

// ---- One-call routines --------------------------------------------------------------

std::string IniReadString(const std::string& FileName, const std::string& Section, const std::string& Ident,
                          const std::string& Default, bool EmptyIsDefault, uint8_t ErrorMode) {
    TkxIniFile ini(FileName);
    // A new object starts in mode 2, so the mode must be set before the first access for a failure
    // to follow the caller's choice.
    ini.SetErrorMode(ErrorMode);
    return ini.ReadString(Section, Ident, Default, EmptyIsDefault);
}

void IniWriteString(const std::string& FileName, const std::string& Section, const std::string& Ident,
                    const std::string& Value, uint8_t ErrorMode) {
    TkxIniFile ini(FileName);
    ini.SetErrorMode(ErrorMode);
    ini.WriteString(Section, Ident, Value);
}

bool IniReadBool(const std::string& FileName, const std::string& Section, const std::string& Ident, bool Default,
                 uint8_t ErrorMode) {
    TkxIniFile ini(FileName);
    ini.SetErrorMode(ErrorMode);
    return ini.ReadBool(Section, Ident, Default);
}

bool IniReadBool(const TkxIniNames& FileNames, const std::string& Section, const std::string& Ident, bool Default,
                 uint8_t ErrorMode) {
    // Each file's result becomes the default for the next. With Default false, a first file
    // holding 1 and a second without the key, the result stays true; a third file holding 0 would
    // make it false.
    bool result = Default;
    for (const std::string& fileName : FileNames)
        if (FileExists(fileName))
            result = IniReadBool(fileName, Section, Ident, result, ErrorMode);
    return result;
}

void IniDeleteKey(const std::string& FileName, const std::string& Section, const std::string& Ident,
                  uint8_t ErrorMode) {
    TkxIniFile ini(FileName);
    ini.SetErrorMode(ErrorMode);
    ini.DeleteKey(Section, Ident);
}

// ---- TkxHashedMemIni ----------------------------------------------------------------

void TkxHashedMemIni::DeleteName(const std::string& Name) {
    // A negative index means that no line has this name, and nothing happens then. One call
    // removes one line, the one IndexOfName finds.
    const int32_t index = IndexOfName(Name);
    if (index >= 0)
        Delete(index);
}
