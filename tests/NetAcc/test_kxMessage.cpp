/*
 * Checks that messages are taken apart into text parts, attachments and related parts, and put
 * together again. Most tests load a text through the helper Read, which stores attachments as
 * files in a folder, then compare the part lists, file names and file bytes. Others work on the
 * part collections directly or drive TkxMimeMsgDecoder without a whole message. In the last
 * section Python is the peer in both directions: it writes messages that are read here, and reads
 * one that is written here, with SHA-256 sums standing for the contents.
 */
#include "MessageFolder.h"
#include "ProfileScope.h"
#include "PythonPeer.h"

#include "NetAcc/kxHashMD.h"
#include "NetAcc/kxMessage.h"
#include "Runtime/kxException.h"
#include "Runtime/kxFileCtrl.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

std::string FileBytes(const std::string& Path) {
    // Binary mode keeps CR and LF as they are stored. A file that cannot be opened reads as an
    // empty string, so a missing file shows up as a difference in content.
    std::ifstream in(Path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Reads a message from text; attachments go to a fresh folder.
struct Read {
    TkxMessage Message{nullptr};
    std::string Folder;
    Read(const std::string& Text, const std::string& Terminator = {}, bool KeepDots = true,
         const std::string& FolderName = "read") {
        Folder = FreshFolder(FolderName);
        // Has to be set before LoadFromStream, which already applies it to the lines as they are
        // read.
        Message.KeepLeadingDots = KeepDots;
        vcl::TStringStream source(Text);
        Message.LoadFromStream(&source, Folder, Terminator);
    }
    TkxMessagePart* Attachment(int32_t i) { return PartItem(&Message.Attachments, i); }
    // The cast is not checked at run time; it holds because TextParts has TkxTextPart items. The
    // pointer belongs to Message and ends with this Read.
    TkxTextPart* Text(int32_t i) { return static_cast<TkxTextPart*>(PartItem(&Message.TextParts, i)); }
};

TEST(MessageParts, ABarePartCannotBeMadeAndAssignsOnlyToParts) {
    TkxMessageParts parts(vcl::CollectionItemClass<TkxAttachment>());
    try {
        TkxMessagePart bare(&parts);
        FAIL() << "made";
    } catch (const EkxCanNotCreateMessagePart& e) {
        EXPECT_EQ(e.Message(), "TkxMessagePart kann nicht erzeugt werden. Verwenden Sie abgeleitete Klassen. ");
    }
    // The constructor raised after being handed the collection, and no half-made item may stay
    // behind in it.
    EXPECT_EQ(parts.Count(), 0);
    auto* part = static_cast<TkxAttachment*>(parts.Add());
    part->ContentType = "image/png";
    vcl::TStringList strings;
    EXPECT_THROW(strings.Assign(part), vcl::EConvertError);
    auto* other = static_cast<TkxAttachment*>(parts.Add());
    other->Assign(part);
    EXPECT_EQ(other->ContentType, "image/png");
}

// A text part made an attachment: a file of its own in the private temporary folder, a
// name unique among the collection's parts.
TEST(MessageParts, ATextPartBecomesAnAttachmentWithUniqueNames) {
    std::string temp = ApplicationTempPath();
    // Files left by an aborted run are removed first, so the test sees just its own. The path is
    // joined without a separator because ApplicationTempPath ends in one.
    std::filesystem::remove(temp + "Attach.htm");
    std::filesystem::remove(temp + "Attach[1].htm");
    TkxMessageParts texts(vcl::CollectionItemClass<TkxTextPart>());
    auto* text = static_cast<TkxTextPart*>(texts.Add());
    text->ContentType = "text/html";
    text->Body.Add("<p>one</p>");
    text->Body.Add("<p>two</p>");
    TkxMessageParts attachments(vcl::CollectionItemClass<TkxAttachment>());
    auto* first = static_cast<TkxAttachment*>(attachments.Add());
    first->Assign(text);
    auto* second = static_cast<TkxAttachment*>(attachments.Add());
    second->Assign(text);
    EXPECT_EQ(first->StoredFile, temp + "Attach.htm");
    EXPECT_EQ(second->StoredFile, temp + "Attach[1].htm");
    EXPECT_EQ(first->FileName, "Attach.htm");
    EXPECT_EQ(second->FileName, "Attach[1].htm");
    // Each line of the body gets a CRLF in the file, the last one too, and the checksum is the MD5
    // of exactly these bytes.
    EXPECT_EQ(FileBytes(first->StoredFile), "<p>one</p>\r\n<p>two</p>\r\n");
    EXPECT_EQ(first->Checksum, TkxHashMD5().DigestTextAsHex("<p>one</p>\r\n<p>two</p>\r\n"));
    // The attachment does not own the file made for it, so the test deletes both files itself.
    EXPECT_FALSE(first->OwnsStoredFile);
    std::filesystem::remove(first->StoredFile);
    std::filesystem::remove(second->StoredFile);
}

struct CharsetCase {
    const char* Name;
    const char* CharSet;
    TkxNetAccProfile Profile;
    std::string Body;
    std::string Python; // how Python decodes the encoded bytes, as UTF-8
};

void PrintTo(const CharsetCase& c, std::ostream* os) {
    *os << c.Name;
}

class TextEncoding : public testing::TestWithParam<CharsetCase> {};

// The encoded bytes decoded by Python's codecs give the text back.
TEST_P(TextEncoding, PythonDecodesTheText) {
    // Set before the part is filled and encoded, because the profile decides what the bytes of
    // Body mean: Windows-1252 under CallMonitor, but already UTF-8 in the ComServer case.
    TProfileScope profile(GetParam().Profile);
    TkxMessageParts texts(vcl::CollectionItemClass<TkxTextPart>());
    auto* text = static_cast<TkxTextPart*>(texts.Add());
    text->CharSet = GetParam().CharSet;
    text->ContentTransfer = "base64";
    text->Body.Add(GetParam().Body);
    vcl::TMemoryStream out;
    text->Encode(&out, false);
    std::string encoded(reinterpret_cast<char*>(out.Memory()), size_t(out.Size()));
    std::string hex;
    // Through unsigned char, as a negative char would be widened to an int and print as ffffffe4
    // instead of e4. Hex also carries the line ends of the base64 text on a command line, and
    // Python's b64decode skips them.
    for (unsigned char c : encoded) {
        char b[3];
        std::snprintf(b, sizeof b, "%02x", c);
        hex += b;
    }
    // The two arguments are parted by a blank: sys.argv[1] is the hex, sys.argv[2] the charset.
    // Python's answer is hex of UTF-8, so it does not depend on the console's encoding.
    std::string decoded = RunPython("import base64,sys\nprint(base64.b64decode(bytes.fromhex(sys.argv[1]))"
                                    ".decode(sys.argv[2]).encode('utf-8').hex())\n",
                                    hex + " " + GetParam().CharSet);
    EXPECT_EQ(FromHex(decoded), GetParam().Python);
}

// FC, DF and 80 are the Windows-1252 bytes of ü, ß and €. For utf-8 and utf-7 they have to be
// converted. Under ComServer the body holds C3 BC and C3 9F already, and a second conversion would
// spoil them. For iso-8859-1 the letters have the same codes, so the bytes go out unchanged.
INSTANTIATE_TEST_SUITE_P(
    Charsets, TextEncoding,
    testing::Values(CharsetCase{"utf8", "utf-8", TkxNetAccProfile::CallMonitor, "Gr\xFC\xDF" "e \x80", "Grüße €"},
                    CharsetCase{"utf7", "utf-7", TkxNetAccProfile::CallMonitor, "Gr\xFC\xDF" "e + 1", "Grüße + 1"},
                    CharsetCase{"utf8_already_in_the_com_server", "utf-8", TkxNetAccProfile::ComServer,
                                "Gr\xC3\xBC\xC3\x9F" "e", "Grüße"},
                    CharsetCase{"latin1_as_it_is", "iso-8859-1", TkxNetAccProfile::CallMonitor, "Gr\xFC\xDF" "e",
                                "Grüße"}),
    [](const testing::TestParamInfo<CharsetCase>& info) { return std::string(info.param.Name); });

// One message with several awkward spots: text before the first and after the last boundary, a
// line that starts with two dots, and a file name with a path and no closing quote. Two later
// tests edit it by searching for "--XX--" and for the file name, so both must stay findable and
// unique.
const std::string kMixed = "From: a@example.org\r\n"
                           "Subject: Test\r\n"
                           "MIME-Version: 1.0\r\n"
                           "Content-Type: multipart/mixed; boundary=\"XX\"\r\n"
                           "\r\n"
                           "preamble\r\n"
                           "--XX\r\n"
                           "Content-Type: text/plain; charset=iso-8859-1\r\n"
                           "Content-Transfer-Encoding: quoted-printable\r\n"
                           "\r\n"
                           "Gr=FC=DFe\r\n"
                           "..dotted\r\n"
                           "--XX\r\n"
                           "Content-Type: application/octet-stream\r\n"
                           "Content-Transfer-Encoding: base64\r\n"
                           "Content-Disposition: attachment; filename=\"../../etc/evil\r\n"
                           "\r\n"
                           "AAECAw==\r\n"
                           "--XX--\r\n"
                           "epilogue\r\n";

TEST(MessageReader, PartsOfAMultipartMessage) {
    Read r(kMixed);
    ASSERT_EQ(r.Message.TextParts.Count(), 1);
    // The escapes =FC and =DF become single bytes, with no change of charset. Both dots stay
    // because Read keeps leading dots by default. Preamble and epilogue are in no part.
    EXPECT_EQ(r.Text(0)->Body.Text(), "Gr\xFC\xDF" "e\r\n..dotted\r\n");
    EXPECT_EQ(r.Text(0)->CharSet, "iso-8859-1");
    ASSERT_EQ(r.Message.Attachments.Count(), 1);
    // A name from mail is never a path: the last component, stored in the folder.
    EXPECT_EQ(r.Attachment(0)->FileName, "evil.bin");
    EXPECT_EQ(r.Attachment(0)->StoredFile, r.Folder + "/evil.bin");
    EXPECT_EQ(FileBytes(r.Attachment(0)->StoredFile), std::string("\0\1\2\3", 4));
    EXPECT_EQ(static_cast<TkxAttachment*>(r.Attachment(0))->Checksum,
              TkxHashMD5().DigestTextAsHex(std::string("\0\1\2\3", 4)));
}

TEST(MessageReader, AttachmentsOfOneNameGetUniqueFiles) {
    std::string twice = kMixed;
    // The closing boundary is replaced by one more part and a new closing boundary. Its content
    // "BAU=" is the bytes 4 and 5. Its name "evil" would become "evil.bin" like that of the first
    // part, so it gets "[1]" before the extension.
    twice.replace(twice.find("--XX--"), 6,
                  "--XX\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n"
                  "Content-Disposition: attachment; filename=\"evil\"\r\n\r\nBAU=\r\n--XX--");
    Read r(twice);
    ASSERT_EQ(r.Message.Attachments.Count(), 2);
    EXPECT_EQ(r.Attachment(1)->FileName, "evil[1].bin");
    EXPECT_EQ(FileBytes(r.Attachment(1)->StoredFile), std::string("\4\5", 2));
}

// A name no file system takes whole keeps its start and its extension.
TEST(MessageReader, ALongNameIsCutToAFileName) {
    std::string text = kMixed;
    // 14 is the length of "../../etc/evil". The new name has 200 letters and ".pdf", 204
    // characters in all, and comes back with 80: the first 76 letters and the extension. The added
    // quote closes the one left open in kMixed.
    text.replace(text.find("../../etc/evil"), 14, std::string(200, 'a') + ".pdf\"");
    Read r(text);
    ASSERT_EQ(r.Message.Attachments.Count(), 1);
    EXPECT_EQ(r.Attachment(0)->FileName, std::string(76, 'a') + ".pdf");
    EXPECT_EQ(FileBytes(r.Attachment(0)->StoredFile), std::string("\0\1\2\3", 4));
}

// A POP3 transcript: dot-stuffed lines and the "." that ends it.
TEST(MessageReader, TerminatorAndLeadingDots) {
    const std::string pop = "Subject: x\r\n\r\n..one\r\ntwo\r\n.\r\nnot read\r\n";
    // With KeepLeadingDots off the first of two dots goes, so "..one" becomes ".one". The line
    // that is a single dot ends the message and is in neither text, and what follows it is not
    // read.
    Read unstuffed(pop, ".", false);
    ASSERT_EQ(unstuffed.Message.TextParts.Count(), 1);
    EXPECT_EQ(unstuffed.Text(0)->Body.Text(), ".one\r\ntwo\r\n");
    Read kept(pop, ".", true);
    EXPECT_EQ(kept.Text(0)->Body.Text(), "..one\r\ntwo\r\n");
}

TEST(MessageReader, APartHeaderEndedByTheTerminator) {
    Read r("MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: text/plain\r\n."
           "\r\n",
           ".");
    // The terminator came before the blank line that would have closed the part's header, so no
    // part is made from it, not even an empty one.
    EXPECT_EQ(r.Message.TextParts.Count(), 0);
    EXPECT_EQ(r.Message.Attachments.Count(), 0);
}

// The UUE block as this library's encoder writes it.
std::string UUEBlock(const std::string& Data, const std::string& Name) {
    std::unique_ptr<TkxMsgEncoder> encoder(FindEncoder("UUE")->EncoderClass(nullptr));
    encoder->Filename = Name;
    // The decimal number 644, whose digits are the file mode as a UUE "begin" line shows it; an
    // octal literal would be the number 420.
    encoder->PermissionCode = 644;
    vcl::TStringList lines;
    EncodeFrom(encoder.get(), Data, 0, &lines);
    std::string block;
    // Joined without adding anything: the encoder's lines already carry their own line ends.
    for (int32_t i = 0; i < lines.Count(); ++i)
        block += lines.Strings(i);
    return block;
}

// 52 bytes, more than the 45 that a full UUE line holds, so the block has a full and a partial
// data line.
const std::string kCat = std::string(50, 'C') + "at";

TEST(MessageReader, AUUEBlockInAPlainBody) {
    const std::string text = "Subject: uue\r\n\r\nbefore\r\n" + UUEBlock(kCat, "cat.txt") + "after\r\n";
    Read r(text);
    ASSERT_EQ(r.Message.Attachments.Count(), 1);
    EXPECT_EQ(r.Attachment(0)->FileName, "cat.txt");
    EXPECT_EQ(FileBytes(r.Attachment(0)->StoredFile), kCat);
    // The block splits the body: the text before it and the text after it become separate parts,
    // and none of the block's own lines remain in either.
    ASSERT_EQ(r.Message.TextParts.Count(), 2);
    EXPECT_EQ(r.Text(0)->Body.Text(), "before\r\n");
    EXPECT_EQ(r.Text(1)->Body.Text(), "after\r\n");
}

// Ends without its "end" or terminator: the reading stops at the end of the source.
TEST(MessageReader, TruncatedBlocksEndAtTheEndOfTheSource) {
    std::string block = UUEBlock(kCat, "cut.txt");
    // Cut just before the zero-length line, which is written as a backquote, so that line and
    // "end" are both gone. The data lines are whole, and all 52 bytes must still arrive.
    Read uue("Subject: uue\r\n\r\n" + block.substr(0, block.find("`\r\nend")));
    ASSERT_EQ(uue.Message.Attachments.Count(), 1);
    EXPECT_EQ(FileBytes(uue.Attachment(0)->StoredFile), kCat);
    Read mime("MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n"
              "Content-Type: text/plain\r\n\r\nno end");
    ASSERT_EQ(mime.Message.TextParts.Count(), 1);
    // The source stops without a line end, but the body is kept as lines and so its text ends with
    // one.
    EXPECT_EQ(mime.Text(0)->Body.Text(), "no end\r\n");
}

// Sent 8bit, an attachment keeps its bytes and its own line ends.
TEST(MessageReader, EightBitAttachmentsByteForByte) {
    // Holds a CRLF, a lone LF, a lone CR and a last line without an end, which reading by lines
    // could easily level. The CRLF in front of "--b--" belongs to the boundary and must not end up
    // in the file.
    const std::string data = "line\xE4\r\nunix\nmac\rlast";
    Read r("MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n"
           "Content-Type: application/octet-stream\r\nContent-Transfer-Encoding: 8bit\r\n"
           "Content-Disposition: attachment; filename=raw.bin\r\n\r\n" +
           data + "\r\n--b--\r\n");
    ASSERT_EQ(r.Message.Attachments.Count(), 1);
    EXPECT_EQ(FileBytes(r.Attachment(0)->StoredFile), data);
}

// A body line whose middle is a boundary of the stack ends nothing without its dashes.
TEST(MessageReader, ABodyLineLikeABoundaryStaysInThePart) {
    // With the one-letter boundary "b", the line "xxbxx" has that letter just where the name would
    // stand after two dashes. Comparing from the third character alone would end the part here and
    // lose "rest".
    Read r("MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n"
           "Content-Type: text/plain\r\n\r\nxxbxx\r\nrest\r\n--b--\r\n");
    ASSERT_EQ(r.Message.TextParts.Count(), 1);
    EXPECT_EQ(r.Text(0)->Body.Text(), "xxbxx\r\nrest\r\n");
}

// The registration server reads an IMAP literal: ")" then the tagged reply ends it.
TEST(MessageReader, TheComServersEndOfALiteral) {
    TProfileScope profile(TkxNetAccProfile::ComServer);
    TkxMessage message(nullptr);
    TkxMimeMsgDecoder decoder(&message);
    vcl::TStringStream source("one\r\ntwo)\r\nA001 OK done\r\nnever\r\n");
    decoder.SourceStream = &source;
    // The source lives on the stack, so the decoder must not free it.
    decoder.OwnsSourceStream = false;
    decoder.ReadHeader();
    TkxCodingStream body;
    TkxDecodeResult result = decoder.ReadBody(&body, ")", "A001");
    EXPECT_TRUE(result.MsgEnd);
    // The ")" is cut from the end of "two)" while the line itself stays in the body. The line
    // tagged A001 ends the reading and is not part of the text, nor is what follows. ReadHeader
    // was called before, yet "one" is still there for the body.
    EXPECT_EQ(body.DataString(), "one\r\ntwo\r\n");
    vcl::TStringStream alone("one\r\n)\r\nA001 OK\r\n");
    TkxMimeMsgDecoder second(&message);
    second.SourceStream = &alone;
    second.OwnsSourceStream = false;
    TkxCodingStream out;
    EXPECT_TRUE(second.ReadBody(&out, ")", "A001").MsgEnd);
    // A ")" on a line of its own is dropped with that line, so no empty line is added.
    EXPECT_EQ(out.DataString(), "one\r\n");
}

// ---- Python as the peer ----

// Python writes messages and tells, part by part, what it reads in them: kind, file name
// and SHA-256 of the decoded bytes (text parts with their line ends made LF and the last
// one dropped, as this library keeps text as lines).
const char* kPythonWrites = R"PY(
import hashlib, os, random, sys
from email.message import EmailMessage
from email import policy
folder = sys.argv[1]
random.seed(3)
def norm(b, text):
    return b.replace(b"\r\n", b"\n").rstrip(b"\n") if text else b
def walk(msg, name):
    out = []
    for part in msg.walk():
        if part.is_multipart():
            continue
        payload = part.get_payload(decode=True)
        fn = part.get_filename() or ""
        text = part.get_content_maintype() == "text" and not fn
        kind = "text" if text else ("inline" if part.get("Content-ID") else "attachment")
        out.append("%s %s %s %s" % (name, kind, fn or "-", hashlib.sha256(norm(payload, text)).hexdigest()))
    return out
lines = []
m = EmailMessage(policy=policy.SMTP)
m["Subject"] = "mixed"
m.set_content("Gr\u00fc\u00dfe\nzweite Zeile =\n" * 30, cte="quoted-printable")
m.add_attachment(bytes(random.getrandbits(8) for _ in range(5000)), maintype="application", subtype="pdf",
                 filename="report.pdf")
open(os.path.join(folder, "m1.eml"), "wb").write(m.as_bytes())
lines += walk(m, "m1.eml")
m = EmailMessage(policy=policy.SMTP)
m["Subject"] = "alternative in mixed"
m.set_content("plain text\n")
m.add_alternative("<p>html \u00e4</p>\n", subtype="html", cte="base64")
m.add_attachment(bytes(range(256)) * 20, maintype="application", subtype="octet-stream", filename="data.bin")
m.add_attachment(b"\x89PNG" + bytes(100), maintype="image", subtype="png", filename="pic.png", cid="<pic@x>",
                 disposition="inline")
open(os.path.join(folder, "m2.eml"), "wb").write(m.as_bytes())
lines += walk(m, "m2.eml")
m = EmailMessage(policy=policy.SMTP)
m["Subject"] = "single"
m.set_content("nur Text \u20ac\n", charset="utf-8", cte="base64")
open(os.path.join(folder, "m3.eml"), "wb").write(m.as_bytes())
lines += walk(m, "m3.eml")
print("\n".join(lines))
)PY";

std::string Sha256(const std::string& Path) {
    std::string sha = RunPython("import hashlib,sys\nprint(hashlib.sha256(open(sys.argv[1],'rb').read()).hexdigest())\n",
                                Path);
    // Cuts the line end that Python's print adds, as the sum is put into longer strings.
    return sha.substr(0, sha.find('\n'));
}

std::string SaveTemp(const std::string& Folder, const std::string& Name, const std::string& Data) {
    std::string path = Folder + "/" + Name;
    // The temporary stream is closed at the end of this statement, so the file is complete when
    // the path is returned. An existing file of that name is overwritten, which lets callers use
    // the name "t" again and again.
    std::ofstream(path, std::ios::binary) << Data;
    return path;
}

// Does in C++ what norm does in the Python script: a CR goes only if an LF follows, then all LFs
// at the end go. "a\r\nb\r\n\r\n" becomes "a\nb", and a lone CR stays.
std::string Normalised(std::string Text) {
    std::string out;
    for (size_t i = 0; i < Text.size(); ++i)
        if (!(Text[i] == '\r' && i + 1 < Text.size() && Text[i + 1] == '\n'))
            out += Text[i];
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

TEST(MessagePeer, PythonsMessagesGiveTheSamePartsAndBytes) {
    std::string folder = FreshFolder("python_messages");
    std::istringstream manifest(RunPython(kPythonWrites, folder));
    std::map<std::string, std::vector<std::string>> expected;
    std::string file, kind, name, sha;
    // Four words per line parted by blanks, which is why the script prints "-" for a part without
    // a file name: an empty field would shift the rest.
    while (manifest >> file >> kind >> name >> sha)
        expected[file].push_back(kind + " " + name + " " + sha);
    // Also catches a Python run that failed, since an empty manifest would otherwise leave nothing
    // to compare.
    ASSERT_EQ(expected.size(), 3u);
    std::string scratch = FreshFolder("python_scratch");
    for (const auto& [eml, parts] : expected) {
        std::string text = FileBytes(folder + "/" + eml);
        Read r(text, {}, true, "python_parts");
        std::vector<std::string> ours;
        // Both sides hash the text after the transfer encoding is undone and before any charset is
        // converted, so a UTF-8 part has to be in Body with its UTF-8 bytes.
        for (int32_t i = 0; i < r.Message.TextParts.Count(); ++i)
            ours.push_back("text - " + Sha256(SaveTemp(scratch, "t", Normalised(r.Text(i)->Body.Text()))));
        // The script calls a part "inline" when it has a Content-ID, and such parts are expected
        // in RelatedParts. A picture filed in the wrong list therefore fails by its label even if
        // its bytes are right.
        for (auto [list, label] : {std::pair{&r.Message.Attachments, "attachment"},
                                   std::pair{&r.Message.RelatedParts, "inline"}})
            for (int32_t i = 0; i < list->Count(); ++i) {
                TkxMessagePart* part = PartItem(list, i);
                ours.push_back(std::string(label) + " " + part->FileName + " " + Sha256(part->StoredFile));
            }
        std::vector<std::string> theirs = parts;
        // Here the parts come list by list, in Python in the order of the message, so both are
        // sorted before they are compared.
        std::sort(ours.begin(), ours.end());
        std::sort(theirs.begin(), theirs.end());
        EXPECT_EQ(ours, theirs) << eml;
    }
}

// What this library writes, Python reads with the same parts and bytes; a line of an 8bit
// part that equals the first boundary makes the writer take the next one.
TEST(MessagePeer, PythonReadsOurMessages) {
    std::string folder = FreshFolder("our_messages");
    std::string binary;
    for (int i = 0; i < 3000; ++i)
        binary += char(i * 31);
    std::string binaryPath = SaveTemp(folder, "source.bin", binary);
    // The middle line is two dashes and "----=_NextPart_0000001_AEC", the writer's first choice.
    // It has to be sent 8bit to appear literally in the message, where it would end the part too
    // early; the writer must notice and go on to 0000002.
    std::string clashPath = SaveTemp(folder, "clash.txt", "a\r\n------=_NextPart_0000001_AEC\r\nb");
    TkxMessage message(nullptr);
    message.Headers.Add("Subject: ours");
    message.Headers.Add("From: kx@example.org");
    auto* text = static_cast<TkxTextPart*>(message.TextParts.Add());
    text->ContentType = "text/plain";
    text->CharSet = "utf-8";
    text->ContentTransfer = "quoted-printable";
    text->Body.Add("Gr\xFC\xDF" "e");
    text->Body.Add("zweite Zeile");
    auto* attachment = static_cast<TkxAttachment*>(message.Attachments.Add());
    attachment->ContentType = "application/octet-stream";
    attachment->ContentTransfer = "base64";
    attachment->FileName = "source.bin";
    attachment->StoredFile = binaryPath;
    auto* clash = static_cast<TkxAttachment*>(message.Attachments.Add());
    clash->ContentType = "application/octet-stream";
    clash->ContentTransfer = "8bit";
    clash->FileName = "clash.txt";
    clash->StoredFile = clashPath;
    vcl::TMemoryStream out;
    message.SaveToStream(&out);
    EXPECT_EQ(message.WrittenBoundary, "----=_NextPart_0000002_AEC");
    std::string written(reinterpret_cast<char*>(out.Memory()), size_t(out.Size()));
    std::string emlPath = SaveTemp(folder, "ours.eml", written);
    std::string python = RunPython(R"PY(
import hashlib, sys
from email import message_from_binary_file, policy
m = message_from_binary_file(open(sys.argv[1], "rb"), policy=policy.compat32)
print(m["Subject"])
for part in m.walk():
    if part.is_multipart():
        continue
    data = part.get_payload(decode=True)
    if part.get_content_maintype() == "text" and not part.get_filename():
        data = data.decode(part.get_content_charset()).encode("cp1252").replace(b"\r\n", b"\n").rstrip(b"\n")
    print(part.get_filename() or "-", hashlib.sha256(data).hexdigest())
)PY",
                                   emlPath);
    // The script decodes the text by its charset, writes it as cp1252, turns CRLF into LF and
    // strips the end. The UTF-8 that was sent thus comes back as the bytes put into Body.
    std::string textBytes = "Gr\xFC\xDF" "e\nzweite Zeile";
    // Python's parser makes the line ends of a part sent 8bit LF (a named deviation of the
    // peer): the bytes are compared so.
    std::string clashLf = SaveTemp(folder, "clash_lf.txt", "a\n------=_NextPart_0000001_AEC\nb");
    // Not sorted, unlike in the other direction: the text must come first and the attachments in
    // the order they were added. The line "ours" is the subject, and "-" marks the text part,
    // which has no file name.
    std::string expected = "ours\n- " + Sha256(SaveTemp(folder, "t", textBytes)) + "\nsource.bin " +
                           Sha256(binaryPath) + "\nclash.txt " + Sha256(clashLf) + "\n";
    EXPECT_EQ(python, expected) << written;
}

} // namespace
