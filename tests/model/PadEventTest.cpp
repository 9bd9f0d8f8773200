/*
 * Tests the messages exchanged between pad and host: how PadEvent, HostMessage and HostEvent are
 * read from text, written back and, for PadEvent, summed up in a line for people. Tables carry
 * most of the cases. The summary table runs twice, the second time under a locale with a decimal
 * comma, and the short-line table holds PadEvent's quick reader to the results of the general one.
 * An unknown kind is accepted by PadEvent and HostMessage but refused by HostEvent.
 */
#include "model/HostEvent.h"
#include "model/HostMessage.h"
#include "model/PadEvent.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>

using namespace corvane;

namespace {

// Empty both when the text is not JSON and when a field is refused, so the tests below cannot tell
// the two apart.
std::optional<PadEvent> read(const std::string& text) { return json::decodeText<PadEvent>(text); }

std::string summaryOf(const std::string& text)
{
    auto e = read(text);
    // No summary in the table looks like this marker, so a line that fails to decode shows up as a
    // plain mismatch.
    if (!e)
        return "<undecodable>";
    return e->summary();
}

// One line as received and the exact summary expected for it.
struct SummaryCase {
    const char* line;
    const char* summary;
};

// Text is summed up by its length and pairing without its code, so neither content shows. Length
// counts characters as a reader sees them: the flag and the accented e make 2, though each is two
// code points. Scroll distances are cut toward zero, so -2.7 gives -2, and 1e300 stops at the
// largest 64-bit integer. Values get two decimals: 0.125 lies exactly between two results and
// gives 0.12, and -0.001 keeps its sign as -0.00. A missing number counts as 0.
const SummaryCase kSummaries[] = {
    {R"({"kind":"hello","name":"iPad"})", "接続: iPad"},
    {R"({"kind":"hello"})", "接続: ?"},
    {R"({"kind":"keyDown","keyCode":8,"modifiers":["command"]})", "↓⌘C"},
    {R"({"kind":"keyUp","keyCode":8,"modifiers":["command","shift"]})", "↑⇧⌘C"},
    {R"({"kind":"keyTap","keyCode":8,"modifiers":["command"]})", "⌘C"},
    {R"({"kind":"keyDown"})", "↓A"}, // absent key code counts as 0
    {R"({"kind":"keyTap","keyCode":65535})", "#65535"},
    {R"({"kind":"text","text":"hunter2"})", "文字（7 文字）"},
    {R"({"kind":"text","text":"🇯🇵e\u0301"})", "文字（2 文字）"},
    {R"({"kind":"text"})", "文字（0 文字）"},
    {R"({"kind":"openApp","name":"Safari"})", "開く: Safari"},
    {R"({"kind":"openApp"})", "開く: "},
    {R"({"kind":"media","media":"volumeUp"})", "音量 +"},
    {R"({"kind":"media","media":"volumeDown"})", "音量 \u2212"},
    {R"({"kind":"media","media":"mute"})", "消音"},
    {R"({"kind":"media","media":"playPause"})", "再生 / 一時停止"},
    {R"({"kind":"media","media":"next"})", "次の曲"},
    {R"({"kind":"media","media":"previous"})", "前の曲"},
    {R"({"kind":"media"})", "メディア"},
    {R"({"kind":"scroll","dx":-2.7,"dy":3.9})", "スクロール -2,3"},
    {R"({"kind":"scroll","dy":-0.5})", "スクロール 0,0"},
    {R"({"kind":"scroll","dx":1e300,"dy":-1e300})", "スクロール 9223372036854775807,-9223372036854775808"},
    {R"({"kind":"obs","obs":{"op":"setScene","target":"Main"}})", "OBS: シーン切り替え Main"},
    {R"({"kind":"obs","obs":{"op":"toggleRecord"}})", "OBS: 録画 開始/停止"},
    {R"({"kind":"obs","obs":{"op":"pauseRecord"}})", "OBS: 録画 一時停止"},
    {R"({"kind":"obs","obs":{"op":"toggleStream"}})", "OBS: 配信 開始/停止"},
    {R"({"kind":"obs","obs":{"op":"toggleMic"}})", "OBS: マイク ミュート"},
    {R"({"kind":"obs","obs":{"op":"toggleDesktopAudio"}})", "OBS: デスクトップ音声 ミュート"},
    {R"({"kind":"obs","obs":{"op":"toggleMute","target":"Mic/Aux"}})", "OBS: 音源を指定してミュート Mic/Aux"},
    {R"({"kind":"obs","obs":{"op":"saveReplay"}})", "OBS: リプレイ保存"},
    {R"({"kind":"obs","obs":{"op":"toggleVirtualCam"}})", "OBS: 仮想カメラ"},
    {R"({"kind":"obs"})", "OBS: "},
    {R"({"kind":"releaseAll"})", "全部離す"},
    {R"({"kind":"pair","code":"1234"})", "ペアリング"},
    {R"({"kind":"ping"})", "ping"},
    {R"({"kind":"configUpload"})", "設定を受け取る"},
    {R"({"kind":"configEdit","revision":12})", "設定の直し（版 12 から）"},
    {R"({"kind":"configEdit"})", "設定の直し（版 0 から）"},
    {R"({"kind":"controlDown","controlId":"A1"})", "↓ A1"},
    {R"({"kind":"controlUp","controlId":"A1"})", "↑ A1"},
    {R"({"kind":"controlValue","value":0.5,"controlId":"A1"})", "値 0.50 A1"},
    {R"({"kind":"controlValue"})", "値 0.00 "},
    {R"({"kind":"controlValue","value":-0.001,"controlId":"x"})", "値 -0.00 x"},
    {R"({"kind":"controlValue","value":0.125,"controlId":"x"})", "値 0.12 x"},
    {R"({"kind":"controlValue","value":1e20,"controlId":"x"})", "値 100000000000000000000.00 x"},
    {R"({"kind":"controlStep","steps":-3,"controlId":"D1"})", "回す -3 D1"},
    {R"({"kind":"wave"})", "知らない指示"},
};

// Shared by the two tests below, so the same table is checked under the default locale and under
// the German one.
void expectSummaries()
{
    for (const auto& c : kSummaries)
        EXPECT_EQ(summaryOf(c.line), c.summary) << c.line;
}

TEST(PadEventSummary, MatchesTheTable) { expectSummaries(); }

// The process locale (Qt sets it from the environment) must not change the decimal point.
TEST(PadEventSummary, IgnoresACommaDecimalLocale)
{
    // The compiled locale lives here, and the directory is removed when the test ends.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QProcess localedef;
    // Compiles the locale on the spot, so the test does not depend on which locales the machine
    // has installed. It does need the localedef tool and its source data.
    localedef.start("localedef", {"-c", "-i", "de_DE", "-f", "UTF-8", dir.filePath("de_DE.UTF-8")});
    ASSERT_TRUE(localedef.waitForFinished(60000));
    ASSERT_EQ(localedef.exitCode(), 0) << localedef.readAllStandardError().toStdString();

    // The C library looks for locales in this directory, so it has to be set before the setlocale
    // call that names de_DE.UTF-8.
    qputenv("LOCPATH", dir.path().toLocal8Bit());
    // A null argument only asks for the current locale. The answer is copied because a later
    // setlocale call may overwrite the returned buffer.
    std::string before = std::setlocale(LC_NUMERIC, nullptr);
    ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr);
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.2f", 0.5);
    EXPECT_STREQ(probe, "0,50"); // the locale really is in effect

    expectSummaries();

    // The locale belongs to the whole process, so the old one is put back for the tests that
    // follow.
    std::setlocale(LC_NUMERIC, before.c_str());
    qunsetenv("LOCPATH");
}

TEST(PadEvent, LenientAndStrictReading)
{
    auto wave = read(R"({"kind":"wave","device":"watch"})");
    ASSERT_TRUE(wave);
    EXPECT_EQ(wave->kind, PadEvent::Kind::unknown);
    EXPECT_EQ(wave->device, PadConfig::DeviceClass::unknown);
    // The words wave and watch are lost on reading and both come out as unknown. Keys are written
    // in alphabetical order, not in the order of the input.
    EXPECT_EQ(json::dumpCompact(wave->encode()), R"({"device":"unknown","kind":"unknown"})");

    // Leniency covers only unknown words for kind and device. A number in either place is refused,
    // and so is an unknown word for a media key, a modifier or an OBS operation. A kind has to be
    // present and the message has to be an object.
    const char* failing[] = {
        R"({"kind":"media","media":"eject"})",
        R"({"kind":"keyDown","keyCode":8,"modifiers":["hyper"]})",
        R"({"kind":"obs","obs":{"op":"explode"}})",
        R"({"kind":"obs","obs":{"target":"Main"}})",
        R"({"kind":"keyDown","keyCode":70000})",
        R"({"kind":"keyDown","keyCode":-1})",
        R"({"kind":"keyDown","keyCode":8.5})",
        R"({"kind":"configEdit","revision":2.5})",
        R"({"kind":"controlStep","steps":9223372036854775808})",
        R"({"kind":"controlValue","value":"0.5"})",
        R"({"kind":"hello","device":3})",
        R"({"kind":"ping","token":7})",
        R"({"kind":7})",
        R"({"kind":null})",
        R"({"name":"no kind"})",
        R"(["kind","ping"])",
        R"("ping")",
        // a configuration that its own reader refuses fails the whole message
        R"({"kind":"configEdit","revision":3,"config":{"schemaVersion":1,"revision":3,"autoSwitch":false,
            "profiles":[{"id":"P","name":"p","apps":[],"pages":[{"id":"G","name":"1","layouts":[],
            "controls":[{"id":"B","kind":"button","title":"t","action":{"kind":"shortcut",
            "keys":{"keyCode":1,"modifiers":["hyper"]}}}]}]}]}})",
    };
    for (const char* line : failing)
        EXPECT_FALSE(read(line)) << line;

    // Accepted despite its oddities: a null token reads as absent, 2.0 reads as the integer 2, and
    // the undeclared key is ignored.
    auto lax = read(R"({"kind":"hello","token":null,"protocolVersion":2.0,"extra":{"x":[1,2]}})");
    ASSERT_TRUE(lax);
    EXPECT_FALSE(lax->token);
    EXPECT_EQ(lax->protocolVersion, 2);
}

TEST(PadEvent, RoundTripsEveryField)
{
    PadEvent e;
    e.kind = PadEvent::Kind::configEdit;
    e.keyCode = 65535;
    e.modifiers = {{PadModifier::command, PadModifier::control}};
    e.dx = -1.5;
    e.dy = 2;
    e.text = "こんにちは";
    e.name = "iPad";
    e.media = MediaKey::playPause;
    e.obs = OBSCommand{OBSCommand::Op::toggleMute, "Mic/Aux"};
    e.protocolVersion = 2;
    e.deviceId = "D";
    e.token = "T";
    e.code = "0042";
    e.device = PadConfig::DeviceClass::padLandscape;
    e.revision = 9;
    PadConfig config;
    config.revision = 9;
    config.profiles.emplace_back("P1");
    e.config = config;
    e.controlId = "C";
    e.value = 0.25;
    e.steps = -4;

    Json j = e.encode();
    // Kind and the 18 fields set above make 19. A field added to PadEvent should be set here too,
    // or the round trip below will not exercise it.
    EXPECT_EQ(j.size(), 19u);
    // The list keeps the order it was given, command before control, unlike the label in a
    // summary, which sorts them.
    EXPECT_EQ(j["modifiers"], Json::parse(R"(["command","control"])"));
    EXPECT_EQ(PadEvent::decode(j), e);
    EXPECT_EQ(json::dumpCompact(PadEvent{PadEvent::Kind::ping}.encode()), R"({"kind":"ping"})");
}

// The short lines are read straight from the text; whatever that reading takes, it reads as the
// general reader does, and what it declines still reads through readLine.
TEST(PadEvent, ShortLinesReadAsTheGeneralReaderReadsThem)
{
    // When short_ is true, readShortLine must take the line itself; otherwise it must decline by
    // returning empty, even if the general reader would accept it.
    struct Case {
        const char* line;
        bool short_;
    };
    // The quick reader takes compact objects with plain ASCII strings and simple numbers. Blanks,
    // escapes, exponents, repeated keys and other fields such as text are left to the general
    // reader. Numbers have a limit as well: 15 digits before the point are taken and 16 are
    // declined.
    const Case cases[] = {
        {R"({"kind":"controlDown","controlId":"T1"})", true},
        {R"({"kind":"controlUp","controlId":"T1"})", true},
        {R"({"controlId":"F 2","value":0.7071067811865476,"kind":"controlValue"})", true},
        {R"({"kind":"controlValue","controlId":"F","value":1})", true},
        {R"({"kind":"controlValue","controlId":"F","value":-0})", true},
        {R"({"kind":"controlValue","controlId":"F","value":-0.0})", true},
        {R"({"kind":"controlValue","controlId":"F","value":123456789012345.12345678901234567})", true},
        {R"({"kind":"controlStep","controlId":"K","steps":-3})", true},
        {R"({"kind":"controlStep","controlId":"","steps":0})", true},
        {R"({"kind":"ping"})", true},
        {R"({"kind":"nonsense","controlId":"T1"})", false},        // unknown kinds read leniently there
        {R"({"controlId":"T1"})", false},                          // no kind: not a message
        {R"({"kind":"controlDown","controlId":"T\"1"})", false},   // escapes
        {R"({"kind":"controlDown","controlId":"ボタン"})", false},  // beyond ASCII
        {R"({"kind":"controlDown", "controlId":"T1"})", false},    // blanks
        {R"({"kind":"controlDown","controlId":"A","controlId":"B"})", false}, // the last one counts
        {R"({"kind":"controlValue","controlId":"F","value":1e-3})", false},
        {R"({"kind":"controlValue","controlId":"F","value":1234567890123456})", false},
        {R"({"kind":"controlValue","controlId":"F","value":01})", false},
        {R"({"kind":"controlValue","controlId":"F","value":null})", false},
        {R"({"kind":"controlValue","controlId":"F","value":"1"})", false},
        {R"({"kind":"controlStep","controlId":"K","steps":2.0})", false}, // 2, read there
        {R"({"kind":"controlStep","controlId":"K","steps":2.5})", false}, // refused there
        {R"({"kind":"controlDown","controlId":"T1","text":"x"})", false},
        {R"({"kind":"controlDown","controlId":"T1"}x)", false},
        {R"({"kind":"controlDown","controlId":"T1"})" "\r", false},
        {R"({"kind":"controlDown","controlId":"T1",})", false},
        {R"({"kind":"controlDown","controlId":"T1")", false},
        {"{}", false},
        {"", false},
    };
    // Used only in failure messages; a dash stands for no event.
    auto text = [](const std::optional<PadEvent>& e) { return e ? json::dumpCompact(e->encode()) : "-"; };
    for (const auto& c : cases) {
        const auto fast = PadEvent::readShortLine(c.line);
        EXPECT_EQ(fast.has_value(), c.short_) << c.line;
        const auto general = read(c.line);
        // A declined line has nothing to compare here. A taken one has to equal the general
        // reading, which also fails if the quick reader accepts a line that the general one
        // refuses.
        if (fast) {
            EXPECT_TRUE(fast == general) << c.line << " read as " << text(fast) << ", there as " << text(general);
        }
        // Checked for every row, malformed ones included: there both sides are empty.
        EXPECT_TRUE(PadEvent::readLine(c.line) == general) << c.line;
    }
    // Agreement between two readers would not show an error they share, so one line is also
    // checked against written-out values.
    const auto value = PadEvent::readShortLine(R"({"kind":"controlValue","controlId":"F","value":-0.25})");
    ASSERT_TRUE(value);
    EXPECT_EQ(value->kind, PadEvent::Kind::controlValue);
    EXPECT_EQ(value->controlId, "F");
    EXPECT_EQ(value->value, -0.25);
    EXPECT_FALSE(value->steps);
}

TEST(HostMessage, WritesOnlyWhatIsPresent)
{
    EXPECT_EQ(json::dumpCompact(HostMessage{HostMessage::Kind::pong}.encode()), R"({"kind":"pong"})");

    HostMessage status{HostMessage::Kind::status};
    // The first entry sets only its middle member, value; the second sets nothing and is still
    // written, as an empty object. Its key comes first in the output because keys are sorted.
    status.status = StatusMap{{"system.volume", {std::nullopt, 0.5, std::nullopt}}, {"obs.recording", {}}};
    EXPECT_EQ(json::dumpCompact(status.encode()),
              R"({"kind":"status","status":{"obs.recording":{},"system.volume":{"value":0.5}}})");

    HostMessage full{HostMessage::Kind::hello};
    full.name = "desk";
    full.os = "mac";
    full.bundleId = "firefox";
    full.obs = OBSStatus{};
    full.protocolVersion = 2;
    full.token = "tok";
    full.message = "「番号」が違います";
    full.config = PadConfig{};
    full.status = StatusMap{};
    full.hostId = "ABC";
    Json j = full.encode();
    // Kind and ten fields make 11. The default OBSStatus and PadConfig and the empty StatusMap
    // count too: a field is written when it is present, even if it holds nothing.
    EXPECT_EQ(j.size(), 11u);
    EXPECT_EQ(HostMessage::decode(j), full);
    // Covers the entry with no members, which has to survive reading as an entry and not vanish.
    EXPECT_EQ(HostMessage::decode(status.encode()), status);
}

TEST(HostMessage, ReadsKindLeniently)
{
    // An unknown kind does not stop the rest of the message from being read: the status entry
    // still arrives.
    auto m = json::decodeText<HostMessage>(R"({"kind":"surprise","status":{"a":{"on":true}}})");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->kind, HostMessage::Kind::unknown);
    EXPECT_EQ(m->status->at("a").on, true);
    // Only the kind is lenient. A state's on has to be a Boolean, so 1 is refused, and status has
    // to be an object, not a list.
    EXPECT_FALSE(json::decodeText<HostMessage>(R"({"kind":"status","status":{"a":{"on":1}}})"));
    EXPECT_FALSE(json::decodeText<HostMessage>(R"({"kind":"status","status":[]})"));
}

TEST(HostEvent, ReadsKindStrictly)
{
    HostEvent e{HostEvent::Kind::frontApp, "Firefox", std::nullopt, "firefox", std::nullopt};
    EXPECT_EQ(json::dumpCompact(e.encode()), R"({"bundleId":"firefox","kind":"frontApp","name":"Firefox"})");
    EXPECT_EQ(json::decodeText<HostEvent>(json::dumpCompact(e.encode())), e);
    // Although pong is a HostMessage kind, it is refused here, and so is the word unknown itself:
    // this type has no fallback kind.
    EXPECT_FALSE(json::decodeText<HostEvent>(R"({"kind":"pong"})"));
    EXPECT_FALSE(json::decodeText<HostEvent>(R"({"kind":"unknown"})"));
    EXPECT_FALSE(json::decodeText<HostEvent>(R"({"kind":"obsStatus","obs":{"connected":true}})"));
}

} // namespace
