/*
 * Checks both halves of the message coder with strings and in-memory messages. Rule tables feed
 * parameterized suites: a row's fields go through one TEST_P body, which compares the coder's
 * answer with the row's expected value. Decoding covers file names, part types, UUE begin lines
 * and the boundary stack that a TkxMessage carries. Encoding looks up a registry entry by name,
 * creates an encoder from it and collects the written chunks in a string list.
 */
#include "ProfileScope.h"

#include "NetAcc/kxMessage.h"
#include "NetAcc/kxMessageCoder.h"
#include "Runtime/kxException.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct FilenameCase {
    // Becomes the suffix of the test's name, so it may hold only letters, digits and underscores
    // and must be unique within its table.
    const char* Name;
    std::string Disposition;
    std::string ContentType;
    bool MakeName;
    std::string Expected;
};

void PrintTo(const FilenameCase& c, std::ostream* os) {
    *os << c.Name;
}

class Filenames : public testing::TestWithParam<FilenameCase> {
protected:
    void SetUp() override {
        // 13:14:15.016 is 131415016, hexadecimal 7D53BE8.
        vcl::SetNowSource([] { return vcl::EncodeDate(2026, 12, 27) + vcl::EncodeTime(13, 14, 15, 16); });
    }
    // The clock source is not tied to the fixture object; unless it is cleared here, later tests
    // would still see the fixed time.
    void TearDown() override { vcl::SetNowSource(nullptr); }
};

TEST_P(Filenames, AsDetermined) {
    EXPECT_EQ(DetermineFilename(GetParam().Disposition, GetParam().ContentType, GetParam().MakeName),
              GetParam().Expected);
}

// The expected names are bytes, not converted text: %C3%AF stays the two bytes C3 AF, and =E4 in
// the encoded word stays the single byte E4. Continued RFC 2231 pieces are decoded and joined, so
// a%20b and c.txt give "a bc.txt". Escapes with bad or missing hex digits, such as %zz and a final
// %4, are kept as written.
INSTANTIATE_TEST_SUITE_P(
    Rules, Filenames,
    testing::Values(
        FilenameCase{"quoted", "attachment; filename=\"report.pdf\"", "application/pdf", true, "report.pdf"},
        // An unquoted value ends at the next parameter.
        FilenameCase{"unquoted_before_a_parameter", "attachment; filename=a.pdf; size=123", "application/pdf", true,
                     "a.pdf"},
        FilenameCase{"name_of_the_content_type", "", "application/pdf; name=\"x.pdf\"", true, "x.pdf"},
        FilenameCase{"no_extension_gets_the_types", "attachment; filename=\"page\"", "text/html", true, "page.htm"},
        FilenameCase{"rfc2231_utf8_bytes_as_they_are", "attachment; filename*=UTF-8''na%C3%AFve.txt", "text/plain",
                     true, "na\xC3\xAFve.txt"},
        FilenameCase{"rfc2231_continued", "attachment; filename*0*=ISO-8859-1''a%20b; filename*1*=c.txt",
                     "text/plain", true, "a bc.txt"},
        FilenameCase{"encoded_word", "attachment; filename=\"=?ISO-8859-1?Q?B=E4r.txt?=\"", "text/plain", true,
                     "B\xE4r.txt"},
        FilenameCase{"disposition_notification", "", "message/disposition-notification", true,
                     "Disposition-Notification.txt"},
        FilenameCase{"rfc822", "", "message/rfc822", true, "RFC-Message.eml"},
        FilenameCase{"applefile", "", "application/applefile; name=x.dat", true, "x (Applefile).dat"},
        FilenameCase{"made_name", "attachment", "text/html", true, "7D53BE8.htm"},
        FilenameCase{"no_made_name", "inline", "text/plain", false, ""},
        FilenameCase{"malformed_escape_kept", "attachment; filename*=UTF-8''a%zzb%4", "text/plain", true, "a%zzb%4"}),
    [](const testing::TestParamInfo<FilenameCase>& info) { return std::string(info.param.Name); });

TEST(FilenameHeaders, IsoPercentFormAndThunderbird) {
    // The literal is split after \xDF because a hex escape takes in all hex digits that follow,
    // and the e of "e.txt" is one.
    EXPECT_EQ(DecodeFilenameHeader("ISO-8859-1''Gr%FC%DFe.txt"), "Gr\xFC\xDF" "e.txt");
    EXPECT_EQ(DecodeFilenameHeader("plain.txt"), "plain.txt");
    // Without the two quotes that close the character set and language, the result is empty rather
    // than the text after the equals sign.
    EXPECT_EQ(ConvertThunderbirdAttachment("*=no-quotes.txt"), "");
    EXPECT_EQ(ConvertThunderbirdAttachment("*=UTF-8''end%"), "end%");
}

struct TypeCase {
    const char* Name;
    std::string ContentType, Disposition, ContentID;
    TkxMsgPartType Type;
};

void PrintTo(const TypeCase& c, std::ostream* os) {
    *os << c.Name;
}

class PartTypes : public testing::TestWithParam<TypeCase> {};

TEST_P(PartTypes, AsClassified) {
    TkxMessage message(nullptr);
    TkxMimeMsgDecoder decoder(&message);
    CheckAndSetType(&decoder, GetParam().ContentType, GetParam().Disposition, GetParam().ContentID);
    EXPECT_EQ(decoder.PartType, GetParam().Type);
}

// A content ID outranks the disposition for the image and the PDF: with an ID both become
// mptInline, even the PDF that is declared an attachment. The HTML text with an ID stays mptText,
// while a name parameter turns text into an attachment.
INSTANTIATE_TEST_SUITE_P(
    Rules, PartTypes,
    testing::Values(TypeCase{"multipart", "multipart/mixed; boundary=x", "", "", mptMultipart},
                    TypeCase{"inline_text", "text/plain", "inline", "", mptText},
                    TypeCase{"inline_image", "image/png", "inline", "", mptAttachment},
                    TypeCase{"inline_image_with_id", "image/png", "inline", "<a@b>", mptInline},
                    TypeCase{"attachment", "application/pdf", "attachment; filename=\"r.pdf\"", "", mptAttachment},
                    TypeCase{"attachment_with_id", "application/pdf", "attachment; filename=\"r.pdf\"", "<id>",
                             mptInline},
                    TypeCase{"text_with_a_name", "text/plain; name=\"a.txt\"", "", "", mptAttachment},
                    TypeCase{"message", "message/rfc822", "", "", mptAttachment},
                    TypeCase{"text_with_id", "text/html", "", "<id>", mptText},
                    TypeCase{"plain_text", "text/plain", "", "", mptText}),
    [](const testing::TestParamInfo<TypeCase>& info) { return std::string(info.param.Name); });

struct StartCase {
    const char* Name;
    std::string Line;
    bool Starts;
    std::string FileName;
};

void PrintTo(const StartCase& c, std::ostream* os) {
    *os << c.Name;
}

class UUEStarts : public testing::TestWithParam<StartCase> {};

TEST_P(UUEStarts, BeginLines) {
    TkxMessage message(nullptr);
    std::unique_ptr<TkxMsgDecoder> decoder(FindDecoder("UUE")->CheckForStart(&message, GetParam().Line));
    EXPECT_EQ(decoder != nullptr, GetParam().Starts);
    if (decoder) {
        EXPECT_EQ(decoder->FileName, GetParam().FileName);
        EXPECT_EQ(decoder->PartType, mptAttachment);
    }
}

// The permission must have exactly three digits, so 0, 64 and 0644 are refused. The word begin
// matches in either case, and the rest of the line is the file name, blanks included.
INSTANTIATE_TEST_SUITE_P(Lines, UUEStarts,
                         testing::Values(StartCase{"begin_644", "begin 644 file.txt", true, "file.txt"},
                                         StartCase{"capital_begin", "BEGIN 600 a b.txt", true, "a b.txt"},
                                         StartCase{"permission_0", "begin 0 x", false, ""},
                                         StartCase{"two_digits", "begin 64 x", false, ""},
                                         StartCase{"four_digits", "begin 0644 x", false, ""},
                                         StartCase{"no_begin", "start 644 x", false, ""}),
                         [](const testing::TestParamInfo<StartCase>& info) { return std::string(info.param.Name); });

TEST(DecoderRegistry, UnknownNamesRaise) {
    EXPECT_NE(FindDecoder("Base64"), nullptr);
    try {
        FindDecoder("yenc");
        // FAIL records the failure and returns from the test instead of throwing, so the handler
        // below does not swallow it.
        FAIL() << "found";
    } catch (const EkxException& e) {
        EXPECT_EQ(e.Message(), "Botschafts-Decoder nicht gefunden: yenc");
    }
}

TEST(BoundaryEnd, NeedsDashesAtBothEnds) {
    TkxMessage message(nullptr);
    message.MIMEBoundary.Push("outer");
    message.MIMEBoundary.Push("inner");
    TkxMimeMsgDecoder decoder(&message);
    EXPECT_EQ(decoder.Boundary, "inner");
    EXPECT_TRUE(decoder.IsBoundaryEnd("--inner--"));
    // The end line of an enclosing boundary counts as well as that of the decoder's own, and
    // blanks after it do not matter. Without the closing dashes, as in "--outer", a line ends
    // nothing.
    EXPECT_TRUE(decoder.IsBoundaryEnd("--outer--  "));
    EXPECT_FALSE(decoder.IsBoundaryEnd("xxouterxx"));
    EXPECT_FALSE(decoder.IsBoundaryEnd("--outer"));
    EXPECT_FALSE(decoder.IsBoundaryEnd(""));
}

struct BoundaryCase {
    const char* Name;
    std::string ContentType;
    std::string Boundary;
};

void PrintTo(const BoundaryCase& c, std::ostream* os) {
    *os << c.Name;
}

class FindBoundaries : public testing::TestWithParam<BoundaryCase> {};

TEST_P(FindBoundaries, FromTheContentType) {
    EXPECT_EQ(TkxMimeBoundary::FindBoundary(GetParam().ContentType), GetParam().Boundary);
}

// Quotes protect blanks and equals signs, so "a b=c" comes back whole. An unquoted value ends at a
// semicolon, but also at ! or %, which turns ab!cd into ab. Blanks and the byte A0 before the
// value are skipped.
INSTANTIATE_TEST_SUITE_P(
    Table, FindBoundaries,
    testing::Values(BoundaryCase{"quoted", "multipart/mixed; boundary=\"a b=c\"", "a b=c"},
                    BoundaryCase{"unquoted_before_semicolon", "multipart/mixed; boundary=abc; x=y", "abc"},
                    BoundaryCase{"absent", "multipart/mixed", ""},
                    BoundaryCase{"capital_key", "multipart/mixed; Boundary=Q1", "Q1"},
                    BoundaryCase{"cut_at_bang", "multipart/mixed; boundary=ab!cd", "ab"},
                    BoundaryCase{"cut_at_percent", "multipart/mixed; boundary=ab%cd", "ab"},
                    BoundaryCase{"leading_blanks_and_nbsp", "multipart/mixed; boundary= \xA0\"x\"", "x"}),
    [](const testing::TestParamInfo<BoundaryCase>& info) { return std::string(info.param.Name); });

TEST(BoundaryStack, PushAndPop) {
    TkxMimeBoundary stack;
    stack.Pop("");
    stack.Push("");
    EXPECT_EQ(stack.Boundary(), "");
    stack.Push("x");
    stack.Push("y");
    stack.Push("z");
    // A line without closing dashes removes nothing, and the count of 3 also shows that the empty
    // push was not stored. "--y--" then takes y out of the middle, leaving z before x, newest
    // first. An empty argument removes the top entry, here z.
    stack.Pop("--y");
    EXPECT_EQ(stack.BoundaryList.Count(), 3);
    stack.Pop("--y--");
    EXPECT_EQ(stack.BoundaryList.Text(), "z\r\nx\r\n");
    stack.Pop("");
    EXPECT_EQ(stack.Boundary(), "x");
}

// ---- Encoders ----

std::vector<std::string> EncodeLines(const std::string& Name, const std::string& Source, int32_t Permission = 660,
                                     const std::string& Filename = {}) {
    std::unique_ptr<TkxMsgEncoder> encoder(FindEncoder(Name)->EncoderClass(nullptr));
    encoder->PermissionCode = Permission;
    encoder->Filename = Filename;
    vcl::TStringList lines;
    // The list gets one entry per chunk written, line ends included, so an entry may span several
    // lines: the UUE trailer arrives as a single "`\r\nend\r\n".
    EncodeFrom(encoder.get(), Source, 0, &lines);
    std::vector<std::string> out;
    for (int32_t i = 0; i < lines.Count(); ++i)
        out.push_back(lines.Strings(i));
    return out;
}

TEST(Encoders, Base64LinesOf57Bytes) {
    EXPECT_EQ(EncodeLines("base64", std::string(57, 'a')).size(), 1u);
    // 57 bytes are 19 groups of three, which give 76 characters, and the line end makes 78.
    EXPECT_EQ(EncodeLines("base64", std::string(57, 'a'))[0].size(), 78u);
    auto two = EncodeLines("base64", std::string(58, 'a'));
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[1], "YQ==\r\n");
    EXPECT_TRUE(EncodeLines("base64", "").empty());
}

TEST(Encoders, UUEBeginDataAndEnd) {
    EXPECT_EQ(EncodeLines("UUE", ""), (std::vector<std::string>{"begin 660 \r\n", "`\r\nend\r\n"}));
    auto lines = EncodeLines("UUE", "Cat", 644, "a.txt");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "begin 644 a.txt\r\n");
    // The first character is the byte count plus 32, so 3 gives #. The bits of Cat split into 16,
    // 54, 5 and 52; adding 32 to each gives 0, V, % and T.
    EXPECT_EQ(lines[1], "#0V%T\r\n");
    // No control character of the name reaches the begin line.
    EXPECT_EQ(EncodeLines("UUE", "x", 644, "a\r\nb\tc.txt")[0], "begin 644 abc.txt\r\n");
}

TEST(Encoders, QuotedPrintableEndsWithOneMoreLineEnd) {
    auto lines = EncodeLines("quoted-printable", "Gr\xFC\xDF" "e");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Gr=FC=DFe");
    EXPECT_EQ(lines[1], "\r\n");
}

TEST(Encoders, EightBitInBlocksOf8192) {
    // Blocks are cut by size, not at line ends: 20000 - 2 * 8192 = 3616. The sizes also show that
    // a lone line feed is not widened.
    auto lines = EncodeLines("7BIT", std::string(20000, '\n'));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].size(), 8192u);
    EXPECT_EQ(lines[2].size(), 3616u);
}

TEST(Encoders, OutputWithNowhereToGoRaises) {
    std::unique_ptr<TkxMsgEncoder> encoder(FindEncoder("8bit")->EncoderClass(nullptr));
    // EncodeFrom cannot write to a plain TObject, so the first call raises. With OnWriteEnc
    // assigned, the same encoder and object deliver the text to the handler.
    vcl::TObject nowhere;
    EXPECT_THROW(EncodeFrom(encoder.get(), "text", 0, &nowhere), EkxMessageException);
    std::string got;
    encoder->OnWriteEnc = [&](vcl::TObject*, const std::string& text) { got += text; };
    EncodeFrom(encoder.get(), "text", 0, &nowhere);
    EXPECT_EQ(got, "text");
    // An unknown name gives null here, while FindDecoder raises, so callers of FindEncoder have to
    // check the result.
    EXPECT_EQ(FindEncoder("binary"), nullptr);
}

TEST(Encoders, MultipartBoundaries) {
    EXPECT_EQ(GetMultiPartBoundary(-1), "");
    EXPECT_EQ(GetMultiPartBoundary(0), "----=_NextPart_0000001_AEC");
    EXPECT_EQ(GetMultiPartBoundary(9), "----=_NextPart_0000010_AEC");
}

struct ContentTypeCase {
    const char* Name;
    int Texts, Related, Attachments;
    bool Notification;
    std::string ContentType;
};

void PrintTo(const ContentTypeCase& c, std::ostream* os) {
    *os << c.Name;
}

class MessageContentTypes : public testing::TestWithParam<ContentTypeCase> {};

TEST_P(MessageContentTypes, FromTheParts) {
    const ContentTypeCase& c = GetParam();
    TkxMessage message(nullptr);
    // Both fields start filled, so the case without parts shows them being cleared, not merely
    // left empty.
    message.ContentType = "text/plain";
    message.CharSet = "utf-8";
    for (int i = 0; i < c.Texts; ++i) {
        auto* part = static_cast<TkxTextPart*>(message.TextParts.Add());
        part->ContentType = "text/html";
        part->ContentTransfer = "quoted-printable";
    }
    for (int i = 0; i < c.Related; ++i)
        message.RelatedParts.Add();
    for (int i = 0; i < c.Attachments; ++i)
        static_cast<TkxAttachment*>(message.Attachments.Add())->ContentType =
            c.Notification ? "message/disposition-notification" : "application/pdf";
    FindEncoder("base64")->SetMessageContentType(&message);
    EXPECT_EQ(message.ContentType, c.ContentType);
    if (c.Texts == 0 && c.Related == 0 && c.Attachments == 0) {
        EXPECT_EQ(message.CharSet, "");
        EXPECT_EQ(message.ContentTransferEncoding, "");
    }
    if (c.Texts == 1 && c.Related == 0 && c.Attachments == 0) {
        EXPECT_EQ(message.ContentTransferEncoding, "quoted-printable");
    }
}

// The quotes are required: the boundary contains an equals sign, which MIME allows in a parameter
// value only inside quotes.
const std::string B = "\"----=_NextPart_0000001_AEC\"";
// An attachment gives multipart/mixed, or multipart/report if it is a disposition notification.
// Without one, a related part gives multipart/related, where a second text adds the type
// parameter. With texts alone, two give multipart/alternative and one passes on its own type.
INSTANTIATE_TEST_SUITE_P(
    Table, MessageContentTypes,
    testing::Values(
        ContentTypeCase{"one_attachment", 1, 0, 1, false, "multipart/mixed; boundary=" + B},
        ContentTypeCase{"notification", 1, 0, 1, true,
                        "multipart/report; boundary=" + B + "; report-type=disposition-notification"},
        ContentTypeCase{"related_one_text", 1, 1, 0, false, "multipart/related; boundary=" + B},
        ContentTypeCase{"related_two_texts", 2, 1, 0, false,
                        "multipart/related; type=\"multipart/alternative\"; boundary=" + B},
        ContentTypeCase{"alternative", 2, 0, 0, false, "multipart/alternative; boundary=" + B},
        ContentTypeCase{"nothing", 0, 0, 0, false, ""},
        ContentTypeCase{"one_text", 1, 0, 0, false, "text/html"}),
    [](const testing::TestParamInfo<ContentTypeCase>& info) { return std::string(info.param.Name); });

} // namespace
