// The diagnosis log: its exact lines against a fixed clock, escaping and well-formedness,
// redaction, the integrity check of diagnosys.ini, the file's fallbacks and threads.
#include "DatabaseFixture.h"
#include "TestLog.h"
#include "Runtime/kxStr.h"
#include "database/diagnosysobj.h"
#include "database/prgdataobj.h"
#include "platform/jcl/JclDebug.h"
#include "platform/vcl/DB.h"
#include "platform/vcl/DBClient.h"
#include "platform/win/CodePage.h"

#include <QString>
#include <QXmlStreamReader>

#include <thread>

namespace {

class Diagnosys : public SuiteFolders {
protected:
    std::string logs;

    void SetUp() override {
        SuiteFolders::SetUp();
        logs = root + "/logs";
        std::filesystem::create_directories(logs);
        TDiagnosys::SetLogFolder(logs);
        vcl::SetNowSource([] { return vcl::EncodeDate(2024, 5, 1) + vcl::EncodeTime(12, 0, 0, 0); });
        PrgData()->SetProduktVersion(pvKW40);
    }
    void TearDown() override {
        vcl::SetNowSource(nullptr);
        TDiagnosys::SetLogFolder(ProcessLogFolder());
        SuiteFolders::TearDown();
    }
    std::vector<std::string> LogFiles() const {
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(logs))
            files.push_back(entry.path().filename().string());
        std::sort(files.begin(), files.end());
        return files;
    }
    std::string Head() const {
        const std::string computer = DiagnosysEscape(GetComputerNameForTests());
        return "<?xml version=\"1.0\" encoding=\"windows-1252\" standalone=\"yes\"?>\r\n"
               "<Log Datum=\"01.05.2024 12:00:00\" Name=\"Velanti Klingelwarte  4.0\" Build=\"" +
               vcl::DateToStr(PrgData()->BuildDate) + "\" Computername=\"" + computer +
               "\" Zeit=\"12:00:00 000\">\r\n"
               " <Databaseinfo Zeit=\"12:00:00 000\">\r\n"
               "  <DB-Server Zeit=\"12:00:00 000\" />\r\n"
               "  <DB-Name Zeit=\"12:00:00 000\" />\r\n"
               "  <PfadZurServerDB Zeit=\"12:00:00 000\" />\r\n"
               "  <UsedDataIniPfad Zeit=\"12:00:00 000\" />\r\n"
               " </Databaseinfo>\r\n";
    }
};

} // namespace

TEST_F(Diagnosys, TheLinesOfTheFileByteForByte) {
    {
        TDiagnosys log;
        EXPECT_EQ(LogFiles().size(), 0u); // nothing until the first write
        log.Add("A", "", "x<y");
        log.Add("A", "", "");
        log.BeginElement("B", "Nr=\"1\"");
        log.AddText("T", "", "l1\r\nl2");
        log.EndElement("B");
        log.EndElement("Log");
        log.EndElement("X"); // at depth 0: no indentation, the depth stays 0
        EXPECT_EQ(log.Depth(), 0);
        log.Add("E", "", "\xE4\x80\x01");
        EXPECT_EQ(log.LogFileName(), logs + "/DGS 20240501 120000.xml");
    }
    EXPECT_EQ(Read(logs + "/DGS 20240501 120000.xml"),
              Head() + " <A Zeit=\"12:00:00 000\">x&lt;y</A>\r\n"
                       " <A Zeit=\"12:00:00 000\" />\r\n"
                       " <B Nr=\"1\" Zeit=\"12:00:00 000\">\r\n"
                       "  <T Zeit=\"12:00:00 000\">\r\n"
                       "   l1\r\n"
                       "   l2\r\n"
                       "  </T>\r\n"
                       " </B>\r\n"
                       "</Log>\r\n"
                       "</X>\r\n"
                       "<E Zeit=\"12:00:00 000\">&#xe4;&#x20ac;\\x01</E>\r\n"
                       "</Log>\r\n");
}

TEST(DiagnosysEscape, EveryByte) {
    for (int b = 0; b < 256; ++b) {
        const std::string text(1, char(b));
        const std::string escaped = DiagnosysEscape(text);
        if (b >= 0x80) {
            char expected[16];
            std::snprintf(expected, sizeof expected, "&#x%x;", unsigned(win::Cp1252ToUnicode(uint8_t(b))));
            EXPECT_EQ(escaped, expected) << b;
        } else if (b < 0x20 && b != 9 && b != 10 && b != 13) {
            char expected[8];
            std::snprintf(expected, sizeof expected, "\\x%02x", b);
            EXPECT_EQ(escaped, expected) << b;
        } else if (std::string("<>\"&'").find(char(b)) != std::string::npos) {
            EXPECT_EQ(escaped.front(), '&') << b;
        } else {
            EXPECT_EQ(escaped, text) << b;
        }
    }
    EXPECT_EQ(DiagnosysEscape("<>\"&'"), "&lt;&gt;&quot;&amp;&apos;");
    EXPECT_EQ(DiagnosysEscape("\x80"), "&#x20ac;");
    EXPECT_EQ(DiagnosysEscape("\xE4"), "&#xe4;");
}

TEST_F(Diagnosys, HostileTextsKeepTheFileWellFormedAndSecretsOut) {
    const std::string hostile = "x]]></SQL><Evil/> & \"q\" \x01\x1F \x80\x9F";
    {
        TDiagnosys log;
        log.AddText("SQL", "", hostile);
        log.Add("V", "Name=\"" + DiagnosysEscape("a\"b<") + "\"", hostile);
        vcl::TParams params;
        params.CreateParam(vcl::ftString, "BENUTZER.PASSWORT", vcl::ptInput)->SetAsString("geheim1");
        params.CreateParam(vcl::ftString, "HTTPProxyPassword", vcl::ptInput)->SetAsString("geheim2");
        params.CreateParam(vcl::ftString, "api_token", vcl::ptInput)->SetAsString("geheim3");
        params.CreateParam(vcl::ftString, "Name\"<x", vcl::ptInput)->SetAsString(hostile);
        params.CreateParam(vcl::ftString, "LEER", vcl::ptInput);
        params.CreateParam(vcl::ftBlob, "BILD", vcl::ptInput)->SetAsBlob("bytes");
        log.AddParams(&params);
        vcl::Exception e(hostile);
        log.AddException(e, hostile);
    }
    const std::string bytes = Read(logs + "/DGS 20240501 120000.xml");
    for (const char* secret : {"geheim1", "geheim2", "geheim3"})
        EXPECT_EQ(bytes.find(secret), std::string::npos) << secret;
    EXPECT_EQ(bytes.find("BILD"), std::string::npos); // blobs are skipped
    EXPECT_NE(bytes.find(">(NULL)</Param>"), std::string::npos);

    QXmlStreamReader xml(QString::fromUtf8(win::AnsiToUtf8(bytes).c_str()));
    std::vector<std::string> elements;
    std::string sqlText;
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement) {
            elements.push_back(xml.name().toString().toStdString());
            if (xml.name() == QLatin1String("SQL"))
                sqlText = win::Utf8ToAnsi(xml.readElementText().toStdString());
        }
    }
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(std::count(elements.begin(), elements.end(), "Evil"), 0);
    EXPECT_EQ(std::count(elements.begin(), elements.end(), "Param"), 5);
    EXPECT_EQ(sqlText, "x]]></SQL><Evil/> & \"q\" \\x01\\x1f \x80\x9F"); // the reader sees the text again
}

TEST_F(Diagnosys, ACodeIsAddedOnceAndTheStackNamesTheThrower) {
    jcl::JclStartExceptionTracking();
    {
        TDiagnosys log;
        try {
            throw vcl::EDBClient("Datensatz gesperrt", 7);
        } catch (vcl::EDBClient& e) {
            log.AddException(e, "erstes Mal");
            log.AddException(e, "zweites Mal");
            EXPECT_EQ(e.Message(), "Datensatz gesperrt (Code:7)");
        }
    }
    jcl::JclStopExceptionTracking();
    const std::string bytes = Read(logs + "/DGS 20240501 120000.xml");
    EXPECT_NE(bytes.find("<Classname Zeit=\"12:00:00 000\">EDBClient</Classname>"), std::string::npos);
    EXPECT_NE(bytes.find("<Message Zeit=\"12:00:00 000\">Datensatz gesperrt (Code:7)</Message>"), std::string::npos);
    EXPECT_NE(bytes.find("<Bemerkung Zeit=\"12:00:00 000\">zweites Mal</Bemerkung>"), std::string::npos);
    EXPECT_NE(bytes.find("<Stackdump"), std::string::npos);
    EXPECT_NE(bytes.find("ACodeIsAddedOnceAndTheStackNamesTheThrower"), std::string::npos);
}

TEST_F(Diagnosys, IntegrityCheckOnceAndActive) {
    const std::string commands = "Q1=select 1 from rdb$database\r\nQ2=update x set y = 1\r\n";
    const int64_t sum = StrToOrd(commands);
    const std::string ini = program + "diagnosys.ini";
    struct Case {
        const char* name;
        std::string text;
        bool failed;
    } cases[] = {
        {"no commands: no check", "[Debug]\r\nActive=1\r\n", false},
        {"the right sum", "[Init]\r\nCS=" + std::to_string(sum) + "\r\n[Debug]\r\nActive=1\r\n[SQL-Commands]\r\n" + commands,
         false},
        {"a wrong sum", "[Init]\r\nCS=" + std::to_string(sum + 1) + "\r\n[Debug]\r\nActive=1\r\n[SQL-Commands]\r\n" + commands,
         true},
        {"scrambled values are summed plain",
         "[Init]\r\nCS=" + std::to_string(sum) + "\r\n[SQL]\r\nCSQL=1\r\n[Debug]\r\nActive=1\r\n[SQL-Commands]\r\nQ1=" +
             Encrypt("select 1 from rdb$database") + "\r\nQ2=" + Encrypt("update x set y = 1") + "\r\n",
         false},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(logs);
        std::filesystem::create_directories(logs);
        boxes.clear();
        Write(ini, c.text);
        TDiagnosys log;
        log.ReadIniFile(ini);
        EXPECT_EQ(log.Active, true) << c.name;
        EXPECT_EQ(!boxes.empty() && boxes[0] == "Diagnosys Fehler #1", c.failed) << c.name;
        EXPECT_EQ(LogFiles().size(), c.failed ? 0u : 1u) << c.name; // Active opened the log, unless it failed
    }
    // Once: the file goes away after it was read.
    Write(ini, "[Init]\r\nOnce=1\r\n[Debug]\r\nSQL=1\r\n");
    TDiagnosys log;
    log.ReadIniFile(ini);
    EXPECT_TRUE(log.SQL);
    EXPECT_FALSE(std::filesystem::exists(ini));
    EXPECT_TRUE(std::filesystem::exists(program + "DGS20240501120000.ok"));
    TDiagnosys next;
    next.ReadIniFile(ini);
    EXPECT_FALSE(next.SQL);
}

TEST_F(Diagnosys, AFileThatCannotBeMadeIsReportedOnceAndNeverFailsTheCaller) {
    std::filesystem::remove_all(logs);
    Write(logs, "a file where the folder should be");
    TDiagnosys log;
    EXPECT_NO_THROW(log.Add("A", "", "1"));
    EXPECT_NO_THROW(log.Add("A", "", "2"));
    EXPECT_EQ(log.LogFileName(), "");
    EXPECT_EQ(std::count_if(boxes.begin(), boxes.end(),
                            [](const std::string& box) { return box.find("Die Protokolldatei") == 0; }),
              1);
}

TEST_F(Diagnosys, ANameTakenInTheSameSecondGetsASuffix) {
    {
        TDiagnosys first;
        first.Add("A", "", "1");
        TDiagnosys second;
        second.Add("A", "", "2");
        EXPECT_NE(first.LogFileName(), second.LogFileName());
    }
    EXPECT_EQ(LogFiles(), (std::vector<std::string>{"DGS 20240501 120000-2.xml", "DGS 20240501 120000.xml"}));
    struct stat st {};
    ASSERT_EQ(::stat((logs + "/DGS 20240501 120000.xml").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(Diagnosys, EightThreadsWriteCompleteLines) {
    constexpr int kThreads = 8, kLines = 250;
    {
        TDiagnosys log;
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&log, t] {
                for (int i = 0; i < kLines; ++i) {
                    log.Add("L", "T=\"" + std::to_string(t) + "\"", std::to_string(i));
                    log.NextObjectNumber();
                }
            });
        for (auto& thread : threads)
            thread.join();
        EXPECT_EQ(log.ObjectCounter(), kThreads * kLines);
    }
    std::istringstream lines(Read(logs + "/DGS 20240501 120000.xml"));
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        if (line.find("<L ") == std::string::npos)
            continue;
        ++count;
        EXPECT_EQ(line.rfind(" <L T=\"", 0), 0u) << line;
        EXPECT_EQ(line.substr(line.size() - 5), "</L>\r") << line;
    }
    EXPECT_EQ(count, kThreads * kLines);
}
