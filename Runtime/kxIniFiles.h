// The runtime's ini files: the abstract TkxCustomIniFile with reads over several candidate
// sections and keys, an error mode and sub-sections; TkxIniFile on the profile functions;
// four one-call routines; and TkxHashedMemIni, the in-memory settings cache.
//
// Stored forms: Booleans "0" and "1", integers in decimal, rectangles "l;t;r;b", dates,
// times, date-times and floats in the class library's default formats, binary data as
// upper-case hexadecimal digits, two per byte. Values of any length are read and written
// whole, and key and section lists have no size limit.
//
// Error modes: 1 shows the error in a message box (through the runtime's message-box
// hook), 2 raises it (the default), any other value ignores it. Reads never fail for
// missing files, sections or keys: they give their defaults.
#pragma once

#include "Runtime/kxClasses.h"
#include "Runtime/kxStr.h"
#include "platform/vcl/Classes.h"
#include "platform/vcl/SysUtils.h"
#include "platform/vcl/System.h"

#include <cstdint>
#include <string>
#include <vector>

// Candidate sections or keys, tried in order. A braced list of string literals is
// ambiguous beside the one-name forms, so such a list is spelt TkxIniNames{"A", "B"}.
using TkxIniNames = std::vector<std::string>;

// What joins a parent and a child section name; every constructor of an ini file sets it
// to "\".
std::string& SubSectionSeparator();

class TkxCustomIniFile : public vcl::TObject {
public:
    explicit TkxCustomIniFile(const std::string& FileName);
    ~TkxCustomIniFile() override = default;

    const std::string& FileName() const { return FFileName; }
    uint8_t ErrorMode() const { return FErrorMode; }
    void SetErrorMode(uint8_t Value) { FErrorMode = Value; }

    // Adds (without clearing Strings) the sections below Section, in file order: their
    // names relative to Section or in full, all descendants or the direct children only.
    // An empty Section takes every section.
    virtual void ReadSubSections(const std::string& Section, vcl::TStrings* Strings, bool Relative, bool Recurse);
    // The first of the candidate (section, key) pairs, sections first, that the file holds
    // gives the value; else Default. With EmptyIsDefault an empty value gives a non-empty
    // Default too.
    virtual std::string ReadString(const TkxIniNames& Sections, const TkxIniNames& Idents, const std::string& Default,
                                   bool EmptyIsDefault = false) = 0;
    virtual std::string ReadString(const TkxIniNames& Sections, const std::string& Ident, const std::string& Default,
                                   bool EmptyIsDefault = false) = 0;
    virtual std::string ReadString(const std::string& Section, const std::string& Ident, const std::string& Default,
                                   bool EmptyIsDefault = false) = 0;
    // Writes into the first candidate pair that the file holds, else into the first
    // section and key.
    virtual void WriteString(const TkxIniNames& Sections, const TkxIniNames& Idents, const std::string& Value) = 0;
    virtual void WriteString(const TkxIniNames& Sections, const std::string& Ident, const std::string& Value) = 0;
    virtual void WriteString(const std::string& Section, const std::string& Ident, const std::string& Value) = 0;
    virtual std::string ReadBinaryString(const std::string& Section, const std::string& Ident,
                                         const std::string& Default);
    virtual std::string ReadBinaryString(const std::string& Section, const std::string& Ident);
    virtual void WriteBinaryString(const std::string& Section, const std::string& Ident, const std::string& Value);
    virtual int32_t ReadInteger(const TkxIniNames& Sections, const std::string& Ident, int32_t Default);
    virtual int32_t ReadInteger(const std::string& Section, const std::string& Ident, int32_t Default);
    virtual void WriteInteger(const TkxIniNames& Sections, const TkxIniNames& Idents, int32_t Value);
    virtual void WriteInteger(const TkxIniNames& Sections, const std::string& Ident, int32_t Value);
    virtual void WriteInteger(const std::string& Section, const std::string& Ident, int32_t Value);
    virtual int64_t ReadInt64(const TkxIniNames& Sections, const std::string& Ident, int64_t Default);
    virtual int64_t ReadInt64(const std::string& Section, const std::string& Ident, int64_t Default);
    virtual void WriteInt64(const std::string& Section, const std::string& Ident, int64_t Value);
    virtual TRect ReadRect(const std::string& Section, const std::string& Ident, const TRect& Default);
    virtual void WriteRect(const std::string& Section, const std::string& Ident, const TRect& Rect);
    virtual bool ReadBool(const std::string& Section, const std::string& Ident, bool Default);
    virtual bool ReadBool(const TkxIniNames& Sections, const std::string& Ident, bool Default);
    // The first pair whose value reads as a number other than 98989898 decides (not 0 is
    // true); values that are no number count as missing.
    virtual bool ReadBool(const TkxIniNames& Sections, const TkxIniNames& Idents, bool Default);
    virtual void WriteBool(const TkxIniNames& Sections, const TkxIniNames& Idents, bool Value);
    virtual void WriteBool(const TkxIniNames& Sections, const std::string& Ident, bool Value);
    virtual void WriteBool(const std::string& Section, const std::string& Ident, bool Value);
    // Decodes the value's hexadecimal digits into Stream: a memory stream receives them at
    // its position, which stays where it was (the stream grows where the bytes pass its
    // end); any other stream gets them written at its position. The number of bytes; 0
    // for an empty value or one holding anything but hexadecimal digits.
    virtual int32_t ReadBinaryStream(const std::string& Section, const std::string& Ident, vcl::TStream* Stream);
    // The bytes from the stream's position to its end.
    virtual void WriteBinaryStream(const std::string& Section, const std::string& Ident, vcl::TStream* Stream);
    // The typed reads give Default for an empty value or one that does not convert.
    virtual double ReadDate(const std::string& Section, const std::string& Ident, double Default);
    virtual void WriteDate(const std::string& Section, const std::string& Ident, double Value);
    virtual double ReadDateTime(const std::string& Section, const std::string& Ident, double Default);
    virtual void WriteDateTime(const std::string& Section, const std::string& Ident, double Value);
    virtual double ReadFloat(const std::string& Section, const std::string& Ident, double Default);
    virtual void WriteFloat(const std::string& Section, const std::string& Ident, double Value);
    virtual double ReadTime(const std::string& Section, const std::string& Ident, double Default);
    virtual void WriteTime(const std::string& Section, const std::string& Ident, double Value);
    // The key names of a section, in file order.
    virtual void ReadSection(const std::string& Section, vcl::TStrings* Strings) = 0;
    // Replaces a section's content by the lines of Strings.
    virtual void WriteSection(const std::string& Section, vcl::TStrings* Strings) = 0;
    virtual void ReadSections(vcl::TStrings* Strings) = 0;
    // All descendants with full names.
    virtual void ReadSubSections(const std::string& Section, vcl::TStrings* Strings);
    // Names relative to Section.
    virtual void ReadSubSections(const std::string& Section, vcl::TStrings* Strings, bool Recurse);
    // name=value lines of a section; a key with an empty value gives no line.
    virtual void ReadSectionValues(const std::string& Section, vcl::TStrings* Strings, bool ClearFirst) = 0;
    virtual void EraseSection(const std::string& Section) = 0;
    virtual void RenameSection(const std::string& OldSection, const std::string& NewSection) = 0;
    virtual void DeleteKey(const std::string& Section, const std::string& Ident) = 0;
    virtual void UpdateFile() = 0;

    // The section holds at least one key.
    bool SectionExists(const std::string& Section);
    bool ValueExists(const std::string& Section, const std::string& Ident);
    // The value as the file holds it, or Default (without its trailing blanks).
    std::string ReadRaw(const std::string& Section, const std::string& Ident, const std::string& Default);
    // Called from the handler that caught E: mode 1 shows E's message, mode 2 raises E
    // again, any other mode does nothing.
    void HandleError(const vcl::Exception& E);

private:
    std::string FFileName;
    uint8_t FErrorMode = 2;
};

class TkxIniFile : public TkxCustomIniFile {
public:
    using TkxCustomIniFile::TkxCustomIniFile;

    std::string ReadString(const TkxIniNames& Sections, const TkxIniNames& Idents, const std::string& Default,
                           bool EmptyIsDefault = false) override;
    std::string ReadString(const TkxIniNames& Sections, const std::string& Ident, const std::string& Default,
                           bool EmptyIsDefault = false) override;
    std::string ReadString(const std::string& Section, const std::string& Ident, const std::string& Default,
                           bool EmptyIsDefault = false) override;
    void WriteString(const TkxIniNames& Sections, const TkxIniNames& Idents, const std::string& Value) override;
    void WriteString(const TkxIniNames& Sections, const std::string& Ident, const std::string& Value) override;
    // A failure follows the error mode with "Nach <file> kann nicht geschrieben werden.".
    void WriteString(const std::string& Section, const std::string& Ident, const std::string& Value) override;
    void ReadSection(const std::string& Section, vcl::TStrings* Strings) override;
    // Raises when Strings is missing; erases the section first. A failed write follows
    // the error mode.
    void WriteSection(const std::string& Section, vcl::TStrings* Strings) override;
    void ReadSections(vcl::TStrings* Strings) override;
    void ReadSectionValues(const std::string& Section, vcl::TStrings* Strings, bool ClearFirst) override;
    // Raises on failure whatever the error mode.
    void EraseSection(const std::string& Section) override;
    // Merges OldSection's lines into NewSection (NewSection's own values win) and erases
    // OldSection. Lines are copied as the file holds them, keys with empty values
    // included; renaming a section to its own name (in any case) changes nothing.
    void RenameSection(const std::string& OldSection, const std::string& NewSection) override;
    // A failure follows the error mode.
    void DeleteKey(const std::string& Section, const std::string& Ident) override;
    // Writes are on disk when they return; kept for callers that flush.
    void UpdateFile() override;

private:
    // Shows, raises or ignores a failed write by the error mode.
    void WriteFailed();
};

// One call on a temporary TkxIniFile with the given error mode.
std::string IniReadString(const std::string& FileName, const std::string& Section, const std::string& Ident,
                          const std::string& Default, bool EmptyIsDefault, uint8_t ErrorMode);
void IniWriteString(const std::string& FileName, const std::string& Section, const std::string& Ident,
                    const std::string& Value, uint8_t ErrorMode);
bool IniReadBool(const std::string& FileName, const std::string& Section, const std::string& Ident, bool Default,
                 uint8_t ErrorMode);
// Over the files that exist, in order: a later file's value overrides an earlier one's.
bool IniReadBool(const TkxIniNames& FileNames, const std::string& Section, const std::string& Ident, bool Default,
                 uint8_t ErrorMode);
void IniDeleteKey(const std::string& FileName, const std::string& Section, const std::string& Ident, uint8_t ErrorMode);

// The suite connection's in-memory settings cache.
class TkxHashedMemIni : public TkxHashedStringList {
public:
    using TkxHashedStringList::TkxHashedStringList;

    // Deletes the line of that name, when there is one.
    virtual void DeleteName(const std::string& Name);
};
